/*
 * Shows what belongs to a hovered link, either in a frameless browser window or in one shared
 * plain label; ShowPopup chooses between them. A browser popup is measured from its plain text,
 * placed near the cursor, shown, given its document, and kept transparent until the browser has
 * it. Popups can nest: each knows its parent and its child, and closeEvent undoes these links,
 * closes the child and hands the focus back. Links followed inside a popup are passed to the pane
 * that opened it.
 */
#include "view/popup/TFrmHint.h"
#include "view/popup/ImagePopup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "model/objects/ModelHelpers.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/Browser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/render/HtmlText.h"
#include "view/popup/PopupHtml.h"
#include "view/thread/TFrmC.h"
#include "view/look/WindowsLook.h"

namespace {

// Remembers whether Escape is down: Qt reports modifiers, not other keys.
class PopupKeyWatcher : public QObject {
public:
    bool escapeDown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat is left out, so the flag changes only with a real press or release.
            if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
                escapeDown = event->type() == QEvent::KeyPress;
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            // A release that happens in another program is not seen here, and Escape would still
            // seem held on return.
            escapeDown = false;
        }
        return QObject::eventFilter(watched, event);
    }
};

PopupKeyWatcher* keyWatcher()
{
    static QPointer<PopupKeyWatcher> watcher;
    // The application owns the watcher. When it goes the QPointer turns null, so a later
    // application gets a new one; without an application the result is null.
    if (!watcher && qApp) {
        watcher = new PopupKeyWatcher;
        watcher->setParent(qApp);
        qApp->installEventFilter(watcher);
    }
    return watcher;
}

QFont hintFont()
{
    return fontFromCell(Cfg.HintFont);
}

int countOf(std::string_view text, std::string_view what)
{
    int n = 0;
    // Each search starts behind the last match, so what must not be empty, or the loop would not
    // move on.
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

QPointer<QLabel>& hintLabel()
{
    // Null until ResHintWindow makes the label, and again once it is deleted. HidePlainHint and
    // plainHintShowing read it here so that they do not create one.
    static QPointer<QLabel> label;
    return label;
}

}  // namespace

PopupInput& popupInput()
{
    static PopupInput input{
        [] { return QGuiApplication::queryKeyboardModifiers(); },
        [] { return QCursor::pos(); },
        [] {
            PopupKeyWatcher* w = keyWatcher();
            return w && w->escapeDown;
        },
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
    };
    // Called each time, not just when input is built, so that the watcher also appears if the
    // first call came before the application existed.
    keyWatcher();
    return input;
}

int postPopupTextWidth(int paneWidth)
{
    // A pane 600 wide gives 530; anything below 170 gives the floor of 100.
    return std::max(100, paneWidth - 70);
}

QRect postPopupRect(const PostPopupPlacement& p)
{
    const int textWidth = postPopupTextWidth(p.paneWidth);
    int width = p.measured.width() + 50;
    int extra = 0;
    // Whole-number division: in a pane 600 wide, text measured at 600 gives 650 / 530 = 1, so
    // fontPoints is added to the height once and the width becomes 535. abs keeps the addition
    // positive when the font size is negative.
    if (width > textWidth + 5) {
        extra = std::abs((width / textWidth) * p.fontPoints);
        width = textWidth + 5;
    }
    const int height = p.lineFeeds + p.measured.height() + 96 * p.images + extra;
    // With ownerIsPaneB the popup opens downwards from the cursor; otherwise it ends 2 pixels
    // above it, before the offsets are added.
    const int top = p.ownerIsPaneB ? p.cursor.y() : p.cursor.y() - height - 2;
    const QRect wanted(p.cursor.x() - 10 + p.offsetLeft, top + p.offsetTop, width, height);
    // Above the screen it loses height rather than cover the link it shows.
    QRect r = keepPopupOnScreen(wanted, p.screen, PastTheTop::Cut, kPopupTopGap);
    // Cutting at the top can leave hardly any height, so at least 20 pixels are kept.
    r.setHeight(std::max(r.height(), 20));
    return r;
}

QRect plainHintRect(QSize size, QPoint cursor, const QRect& screen)
{
    return keepPopupOnScreen(QRect(QPoint(cursor.x(), cursor.y() - size.height()), size), screen);
}

// ---------------------------------------------------------------------------

namespace {
// The longest a popup waits for its document before it shows anyway.
constexpr int kRevealLimitMs = 1000;
}  // namespace

std::string LastHoverLink;
// While true, a closing popup leaves the focus and LastHoverLink as they are.
bool TFrmHint::OpeningLink = false;

TFrmHint::TFrmHint(TFrmC* pane, QWidget* owner, int x, int y, std::string content, std::string plainText, int kind)
    : QWidget(pane ? pane->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      PopupKind(kind),
      CursorX(x),
      CursorY(y),
      Content(std::move(content)),
      PlainText(std::move(plainText)),
      pane_(pane)
{
    // Closing deletes the window, so pointers to it must be dropped by then; closeEvent does that
    // for the parent and the pane.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Zavel2"));
    resize(342, 135);
    // An owner that is a popup becomes parent_. One that is neither a popup nor the pane sets
    // ownerIsPaneB_, and a null owner sets neither.
    parent_ = dynamic_cast<TFrmHint*>(owner);
    ownerIsPaneB_ = owner && !parent_ && owner != static_cast<QWidget*>(pane);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (pane)
        browser_ = pane->newBrowser();
    if (browser_) {
        // A browser that is not a widget gets no place in the layout, but its handlers are still
        // set.
        browserWidget_ = dynamic_cast<QWidget*>(browser_.get());
        if (browserWidget_) {
            layout->addWidget(browserWidget_);
            setFocusProxy(browserWidget_);
        }
        browser_->OnStatusTextChange = [this](Browser& b, const std::string& text) {
            if (pane_)
                pane_->popupStatusTextChange(*this, b, text);
        };
        // Without a pane nobody can judge the address, so the navigation is refused.
        browser_->OnBeforeNavigate2 = [this](Browser& b, BeforeNavigateEvent& ev) {
            if (pane_)
                pane_->popupBeforeNavigate(*this, b, ev);
            else
                ev.cancel = true;
        };
        browser_->OnNewWindow2 = [this](Browser& b, NewWindowEvent& ev) {
            ev.cancel = true;
            if (pane_)
                pane_->popupNewWindow(*this, b, ev);
        };
        browser_->OnContextMenu = [this](Browser& b, int x, int y) {
            return pane_ && pane_->browserContextMenu(b, x, y);
        };
        browser_->OwnerFocus = [this] {
            raise();
            activateWindow();
        };
    }

    Action1 = new QAction(QStringLiteral("\u00d7"), this);
    Action1->setToolTip(QString::fromUtf8("閉じる"));
    Action1->setShortcut(QKeySequence(Qt::Key_Delete));
    // Delete closes the popup only while the focus is in it or in one of its children.
    Action1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(Action1);
    connect(Action1, &QAction::triggered, this, [this] { close(); });
    ActNoClose = new QAction(QString::fromUtf8("自動クローズ禁止(&C)"), this);
    ActNoClose->setToolTip(QString::fromUtf8("自動クローズ禁止"));
    ActNoClose->setCheckable(true);
    // setChecked does not emit triggered, so a new popup starts unpinned without changing
    // Cfg.HtmlHint.NoClose.
    ActNoClose->setChecked(false);
    connect(ActNoClose, &QAction::triggered, this, [](bool on) { Cfg.HtmlHint.NoClose = on; });
    ButClose = new QToolButton(this);
    ButClose->setDefaultAction(Action1);
    ButClose->setFixedSize(16, 16);
    ButClose->setAutoRaise(true);

    // For other kinds Content is a picture's address and must stay as given.
    if (PopupKind == 0 && IsPopupFragment(Content))
        Content = WrapPopupFragment(Content);
}

TFrmHint::~TFrmHint()
{
    // The browser widget belongs to the unique_ptr, not to the layout.
    if (browserWidget_)
        browserWidget_->setParent(nullptr);
    browser_.reset();
}

bool TFrmHint::pinned() const
{
    return ActNoClose && ActNoClose->isChecked();
}

void TFrmHint::showPopup()
{
    if (PopupKind != 0) {
        // Pictures have one window of their own, for tabs and popups alike,
        // with its size and time limits: this popup only hands the address on.
        ShowImagePopup(Content, QPoint(CursorX, CursorY), pane_);
        // With Closing set, closeEvent does nothing but accept. The close waits for the event
        // loop, so the object still exists when this call returns.
        Closing = true;
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    const int images = countOf(Content, "<img src=");
    DocumentHtml = Content;
    PostPopupPlacement p;
    p.paneWidth = pane_ ? pane_->width() : 600;
    const QFont font = hintFont();
    const QFontMetrics metrics(font);
    // The size comes from the plain text, wrapped at the width postPopupRect works with; the
    // height of 100000 is only there so as not to limit it.
    const QRect measured = metrics.boundingRect(QRect(0, 0, postPopupTextWidth(p.paneWidth), 100000),
                                                Qt::TextWordWrap | Qt::TextExpandTabs, sjisToQString(PlainText));
    p.measured = measured.size();
    p.lineFeeds = countOf(PlainText, "\n");
    p.images = images;
    p.fontPoints = Cfg.HintFont.Size;
    p.cursor = QPoint(CursorX, CursorY);
    p.screen = screenAreaAt(p.cursor);
    p.ownerIsPaneB = ownerIsPaneB_;
    p.offsetTop = Cfg.Frm_C.HintVertical;
    p.offsetLeft = Cfg.Frm_C.HintHorizon;
    setGeometry(postPopupRect(p));
    show();
    WriteDocument();
    revealWhenWritten();
}

void TFrmHint::revealWhenWritten()
{
    // Until the browser has the document the window would show an empty
    // frame over whatever lies behind it: it stays see-through until then.
    if (!browser_)
        return;
    setWindowOpacity(0.0);
    // The callback may run after the popup has gone, hence the guarded pointer; the timer below is
    // dropped together with its context object.
    QPointer<TFrmHint> self = this;
    browser_->afterPending([self] {
        if (self)
            self->setWindowOpacity(1.0);
    });
    // Never left invisible, should the browser drop the wait.
    QTimer::singleShot(kRevealLimitMs, this, [this] { setWindowOpacity(1.0); });
}

void TFrmHint::WriteDocument()
{
    if (!browser_)
        return;
    browser_->openDocument();
    browser_->write(DocumentHtml);
    browser_->closeDocument();
}

void TFrmHint::SetPopupText(const std::string& text)
{
    // The window keeps its size and place; only the document changes.
    Content = RewrapPopupText(text);
    DocumentHtml = Content;
    WriteDocument();
    if (pane_)
        FocusBrowser(pane_->GetActiveBrowser());
}


void TFrmHint::enterEvent(QEnterEvent* event)
{
    Entered = true;
    // The pointer has come back from the nested popup, so that one closes. A nested popup the
    // pointer has not entered yet stays open.
    if (ChildPopup && ChildPopup->Entered) {
        if (!ChildPopup->Closing)
            ChildPopup->close();
        ChildPopup = nullptr;
    }
    QWidget::enterEvent(event);
}

void TFrmHint::closeEvent(QCloseEvent* event)
{
    if (Closing) {
        event->accept();
        return;
    }
    // Set before the nested popup is closed below: its closeEvent then sees a closing parent and
    // does not move the focus there.
    Closing = true;
    // Nothing may refer to a popup that goes.
    if (parent_) {
        if (parent_->ChildPopup == this)
            parent_->ChildPopup = nullptr;
    } else if (pane_ && pane_->HintPopup == this) {
        pane_->HintPopup = nullptr;
        // However it went (the pointer left the window, the program lost
        // the focus), the link it showed shows it again when hovered; a
        // link that is replacing it sets its own.
        if (!OpeningLink)
            LastHoverLink.clear();
    }
    if (ChildPopup) {
        if (!ChildPopup->Closing)
            ChildPopup->close();
        ChildPopup = nullptr;
    }
    if (!OpeningLink) {
        if (parent_ && !parent_->Closing)
            FocusBrowser(parent_->browser());
        else if (!parent_ && pane_)
            FocusBrowser(pane_->GetActiveBrowser());
    }
    event->accept();
}

void TFrmHint::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QWidget* area = browserWidget_ ? browserWidget_ : this;
    const QRect r = area->geometry();
    // right() is the last pixel inside, hence the + 1. In an area 342 wide starting at 0 the
    // button stands at 304 and, being 16 wide, ends 22 pixels short of the edge.
    ButClose->move(r.right() + 1 - 38, r.top() + 5);
    ButClose->raise();
}

// ---------------------------------------------------------------------------

TFrmHint* ShowPopup(TFrmC* pane, QWidget* owner, const std::string& html, const std::string& plainText)
{
    const bool shift = popupInput().modifiers() & Qt::ShiftModifier;
    const QPoint cursor = popupInput().cursorPos();
    // Shift reverses the setting: IEHint on without Shift, or off with Shift, gives the browser
    // popup; the other two cases give the plain hint.
    if (Cfg.Frm_C.IEHint != shift) {
        if (trimText(html).empty())
            return nullptr;
        HidePlainHint();
        auto* popup = new TFrmHint(pane, owner, cursor.x(), cursor.y(), html, plainText, 0);
        popup->showPopup();
        FocusBrowser(popup->browser());
        return popup;
    }
    std::string text = plainText;
    // One final line feed is dropped, or the hint would be measured with an empty last line.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    ShowPlainHint(text, cursor);
    return nullptr;
}

void ClosePopup(TFrmHint* popup)
{
    // A popup for which sizeable() holds is left open, and one already closing is not closed
    // again.
    if (popup && !popup->sizeable() && !popup->Closing)
        popup->close();
}

QLabel* ResHintWindow()
{
    QPointer<QLabel>& label = hintLabel();
    if (!label) {
        label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setMargin(2);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("ResHintWindow"));
        // The label has no parent to delete it, so its end is tied to that of the application.
        if (qApp)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, label, &QObject::deleteLater);
    }
    return label;
}

void ShowPlainHint(const std::string& text, QPoint cursor)
{
    QLabel* label = ResHintWindow();
    const QFont font = hintFont();
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(QString::fromStdString(Cfg.HintBackHtmlColor.empty()
                                                                         ? std::string("#FFFFE1")
                                                                         : Cfg.HintBackHtmlColor)));
    palette.setColor(QPalette::WindowText, QColor(QString::fromStdString(Cfg.HintFontHtmlColor.empty()
                                                                             ? std::string("#000000")
                                                                             : Cfg.HintFontHtmlColor)));
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    const QString shown = sjisToQString(text);
    label->setText(shown);
    const QRect measured = QFontMetrics(font).boundingRect(QRect(0, 0, 1024, 100000),
                                                           Qt::TextWordWrap | Qt::TextExpandTabs, shown);
    // With a margin of 2 this adds 6 each way, so text of 200 by 30 gives a label of 206 by 36.
    const QSize size = measured.size() + QSize(2 * label->margin() + 2, 2 * label->margin() + 2);
    label->setGeometry(plainHintRect(size, cursor, screenAreaAt(cursor)));
    label->show();
}

void HidePlainHint()
{
    if (QLabel* label = hintLabel())
        label->hide();
}

bool plainHintShowing()
{
    QLabel* label = hintLabel();
    return label && label->isVisible();
}
