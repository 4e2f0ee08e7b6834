#pragma once
// The two message routines every subsystem uses outside its own windows: a
// modal box with one OK button and a non-modal message window. Caption first,
// then text; an empty caption means the title "Zavel2 Message". Main thread
// only; workers call them from a synchronised step.
#include <string>

// Title of a message that comes without a caption.
inline constexpr const char* kDefaultMessageCaption = "Zavel2 Message";

// Shows text under caption with an OK button and returns when it is closed.
void ShowMessageBox(const std::string& caption, const std::string& text);

// Opens a new message window holding text, titled caption, and returns at
// once. Earlier windows stay open.
void ShowMessageWindow(const std::string& caption, const std::string& text);

// What the main window registers so that the message window gets its caption.
// Without one, the window host of the UI hooks shows the text alone.
struct MessageWindowHost {
    virtual ~MessageWindowHost() = default;
    virtual void showMessageWindow(const std::string& caption, const std::string& text) = 0;
};
// Not owned; nullptr unregisters.
void setMessageWindowHost(MessageWindowHost* host);
MessageWindowHost* messageWindowHost();
