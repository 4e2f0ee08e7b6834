#pragma once
// The URL bar TlbURL: a box to type or pick an address and a go button. A
// board opens in the thread-list pane, a thread in the viewer, anything else
// as a web page, all through the model's one router. The box's drop-down
// list is the URL history (UrlList.txt), most recent first, at most 20.
//
// Other parts of the window show an address in the box without opening it
// (showUrl): the board selected in the board tree, the row selected in a
// thread list, the thread or web page of the viewer's active tab.
//
// Only http, https and ftp addresses are opened; anything else typed is
// refused with a status text.
#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QToolButton;
class StringList;

class UrlBar : public QWidget {
    Q_OBJECT
public:
    // history: the lines of UrlList.txt, kept by the caller; the bar keeps
    // it and its drop-down list in step.
    UrlBar(StringList& history, QWidget* parent = nullptr);

    static constexpr int kMaxHistory = 20;

    QLabel* LblURL = nullptr;
    QComboBox* CmbURL = nullptr;
    QToolButton* ButURLEnter = nullptr;

    // Opens an address (Shift_JIS). By default the model's router: new tab
    // by the settings, fetch as Main.OnLine says, no preview, foreground.
    std::function<void(const std::string& url)> openUrl;
    // The address as it was opened (a board of the lists goes by the scheme
    // they give it). By default the model's router says.
    std::function<std::string(const std::string& url)> addressAsOpened;

    // The box shows url (Shift_JIS); nothing opens.
    void showUrl(const std::string& url);
    std::string boxText() const;

    void ButURLEnterClick();
    // The drop-down list anew from the history.
    void reloadHistory();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter: consumed; the go button is clicked when the text is longer
    // than 7 characters.
    void CmbURLKeyPress();
    // Delete while a drop-down item is selected removes it from the history.
    void CmbURLKeyDown();

    StringList& history_;
};
