#pragma once
// The hover popup: a small frameless, stay-on-top window holding one
// browser (made by the thread-viewer pane's browser factory, so it shares
// the tabs' profile and has page scripts off). It shows a page of posts or
// a marked fragment (kind 0, post popup) or a picture (kinds 1 and 2, image
// popups).
//
// Popups form one chain outwards from the thread-viewer pane: the pane keeps
// at most one top popup (TFrmC::HintPopup) and every popup at most one child
// (ChildPopup). A popup closes its child when it closes, so closing one
// closes every popup further out; coming back into a popup from a child the
// pointer had entered closes that child. A popup frees itself once closed;
// hold it by QPointer.
//
// ShowPopup picks between a post popup and the plain-text hint window
// (ResHintWindow: a plain-text label, never rich text), by Frm_C.IEHint and
// Shift.
//
// Main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class Browser;
class QAction;
class QLabel;
class QPixmap;
class QToolButton;
class TFrmC;

// What the popups read of the keyboard and the pointer; tests replace them.
struct PopupInput {
    std::function<Qt::KeyboardModifiers()> modifiers;  // default: the keyboard's modifiers now
    std::function<QPoint()> cursorPos;                 // default: QCursor::pos()
    std::function<bool()> escapeHeld;                  // default: Escape is down
    std::function<bool()> applicationActive;           // default: the application is the active one
};
PopupInput& popupInput();

// Where a post popup goes. measured: the plain text's size as laid out with
// the popup font in a width of paneWidth - 70; lineFeeds: its line feeds;
// images: "<img src=" in the content; fontPoints: the popup font's size.
struct PostPopupPlacement {
    QSize measured;
    int lineFeeds = 0;
    int images = 0;
    int paneWidth = 0;
    int fontPoints = 9;
    QPoint cursor;
    QRect screen;  // the free area of the screen under the pointer
    bool ownerIsPaneB = false;
    int offsetTop = 0;   // Frm_C.HintVertical
    int offsetLeft = 0;  // Frm_C.HintHorizon
};
// The layout width a post popup's text is measured in (pane width - 70,
// never below 100 so that a very narrow pane still gets a readable popup).
int postPopupTextWidth(int paneWidth);
// The post popup's place: just above the pointer (at it, for pane B), left
// edge 10 left of it, moved by the offsets, then kept on the screen by the
// popups' rule (keepPopupOnScreen): cut from the top, its bottom kept, where
// it would stand above the screen.
QRect postPopupRect(const PostPopupPlacement& p);
// The plain hint's place: left at the pointer, bottom at the pointer, kept
// on the screen by the popups' rule (moved down to the top edge when it
// would stand above it).
QRect plainHintRect(QSize size, QPoint cursor, const QRect& screen);

class TFrmHint : public QWidget {
public:
    // owner: the thread-viewer pane, a popup (the new one is its child), or
    // any other widget (the thread-list pane: the popup opens below the
    // pointer). pane is the thread-viewer pane whose HintPopup a top popup
    // is, and whose browser factory makes the browser. The caller shows it.
    TFrmHint(TFrmC* pane, QWidget* owner, int x, int y, std::string content, std::string plainText, int kind);
    ~TFrmHint() override;

    TFrmC* pane() const { return pane_; }
    TFrmHint* parentPopup() const { return parent_; }
    Browser* browser() const { return browser_.get(); }

    QPointer<TFrmHint> ChildPopup;
    int PopupKind = 0;  // 0 post popup, 1 image popup, 2 enlarged image popup
    int CursorX = 0;
    int CursorY = 0;
    std::string ImageFileName;
    std::string Content;
    std::string PlainText;
    std::string DocumentHtml;
    std::string LastLink;  // the link last handled by this popup's status-text handler
    bool Entered = false;
    bool Closing = false;

    QAction* Action1 = nullptr;     // "×": close (Del)
    QAction* ActNoClose = nullptr;  // pins the popup
    QToolButton* ButClose = nullptr;

    bool pinned() const;
    // Image popups are the sizeable kinds; ClosePopup spares them.
    bool sizeable() const { return PopupKind != 0; }

    // Sizes and places a post popup, shows it and writes its document.
    // An image popup (kind 1) hands its address to the image popup window.
    void showPopup();
    // New content for a popup that stays open (a pinned one): same size and
    // place, new document.
    void SetPopupText(const std::string& text);
    // Shows the window once the document is in its browser.
    void revealWhenWritten();
    void WriteDocument();

    // Set while a link from a popup is being opened: closing popups then
    // leaves the focus alone.
    static bool OpeningLink;

protected:
    void enterEvent(QEnterEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<TFrmC> pane_;
    QPointer<TFrmHint> parent_;
    bool ownerIsPaneB_ = false;
    std::unique_ptr<Browser> browser_;
    QWidget* browserWidget_ = nullptr;
};

// Shows html as a post popup owned by owner, or plainText in the plain hint
// window (Frm_C.IEHint, Shift inverting it). Returns the popup, or null for
// the plain hint or a blank html.
TFrmHint* ShowPopup(TFrmC* pane, QWidget* owner, const std::string& html, const std::string& plainText);
// Closes a post popup; leaves null, image popups and popups already closing.
void ClosePopup(TFrmHint* popup);

// The plain-text hint window (created on first use).
QLabel* ResHintWindow();
// Shows text (Shift_JIS) in it with its bottom-left corner at cursor.
void ShowPlainHint(const std::string& text, QPoint cursor);
void HidePlainHint();
bool plainHintShowing();

// The lower-cased link the showing popup or plain hint was opened for; ""
// when none.
extern std::string LastHoverLink;
