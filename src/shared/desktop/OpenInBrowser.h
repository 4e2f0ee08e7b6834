#pragma once
// Opening a URL that is neither a board nor a thread: a link in a post, a web
// page, an RSS item. Settings and the modifier keys held choose between a tab
// of the built-in browser and an outside browser. Only http, https and ftp
// URLs are opened at all (ftp always in the outside browser, which the
// built-in one cannot show); anything else is dropped silently. An outside
// browser or desktop opener that cannot take the URL is said in the status
// bar (shared/desktop/OutsideLaunch). Main thread only.
#include <functional>
#include <string>

// Opens url by Cfg.Main.ZavelBrowser (built-in), inverted while Shift is held.
// Built-in: a new tab right after the active one. Outside: the program of
// Cfg.Main.ExecBrowser when that file exists, else the system's handler.
void OpenUrlInBrowser(const std::string& url);

// Opens an RSS item's link by Cfg.Main.ZavelBrowserRSS, inverted while Ctrl is
// held. Built-in: a new tab when Cfg.Main.NewTabOpenRSS (inverted while Shift
// is held) is set, when the active tab shows a thread or when there is no
// tab; otherwise the active tab. Outside: as above with Cfg.Main.ExecBrowserRSS.
void OpenRssUrlInBrowser(const std::string& url);

// The same with the modifier keys given instead of read.
void OpenUrlInBrowserWithKeys(const std::string& url, bool shiftHeld);
void OpenRssUrlInBrowserWithKeys(const std::string& url, bool ctrlHeld, bool shiftHeld);

// True for a URL that may go to a browser: scheme http, https or ftp (any case).
bool IsBrowsableUrl(const std::string& url);

// Hands a file (path in the file system's encoding) or a mailto: address
// (Shift_JIS) to the desktop's own program (OpenWithDesktop). When the
// desktop has none, or it refuses, the status bar says so, naming what could
// not be opened. Returns false when that is known at once.
bool OpenFileWithDesktop(const std::string& path);
bool OpenMailWithDesktop(const std::string& mailtoUrl);

// How a URL leaves for an outside browser.
struct OutsideBrowserLaunch {
    enum Kind { Refused, SystemHandler, Program } kind = Refused;
    std::string program;  // Program: the browser's path (Shift_JIS, as configured)
    std::string url;      // handed over as one argument, unchanged
};
// Refused for a URL that is not browsable or begins with "-"; Program when
// program names an existing file; else SystemHandler.
OutsideBrowserLaunch planOutsideBrowserLaunch(const std::string& url, const std::string& program);

// What the thread viewer registers so that URLs can open in its tabs.
struct BuiltinBrowserHost {
    virtual ~BuiltinBrowserHost() = default;
    // Adds a tab right after the active one, activates it, navigates its
    // browser to url and gives it the focus.
    virtual void openInNewTab(const std::string& url) = 0;
    // Navigates the active tab's browser to url and gives it the focus.
    virtual void openInActiveTab(const std::string& url) = 0;
    // True when there is an active tab and it shows a web page or nothing
    // (no thread).
    virtual bool activeTabShowsWebPage() const = 0;
};
// Not owned; nullptr unregisters. Without a host, built-in openings go to the
// outside browser instead.
void setBuiltinBrowserHost(BuiltinBrowserHost* host);
BuiltinBrowserHost* builtinBrowserHost();

// Replaces the step that starts an outside browser (tests); an empty function
// restores the real one.
void setOutsideBrowserLauncher(std::function<void(const OutsideBrowserLaunch&)> launcher);
