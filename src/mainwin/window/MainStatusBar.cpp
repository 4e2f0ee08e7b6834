// The main window's status bar, whose panes show what the program says and
// where the pointer rests, and the message boxes and windows it opens for
// the rest of the program.
#include <QApplication>
#include <QBasicTimer>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>

#include "mainwin/window/MainWindowShared.h"
#include "mainwin/window/StartNotices.h"
#include "mainwin/window/TFrmMain.h"
#include "mainwin/window/TFrmMessBox.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/TitleFit.h"
#include "shared/text/ColorHelpers.h"
#include "view/look/AviClip.h"

using namespace mainwinshared;

namespace {

// The tip of a status text: its lines broken at blanks only, each no wider
// than maxWidth where its words allow, so that a path or an address in it is
// never split; the text is shown as it is, never read as markup (it may
// carry a server's words).
QString wholeTextTip(const QString& text, const QFontMetrics& metrics, int maxWidth) {
    QStringList lines;
    QString line;
    int from = 0;
    while (from < text.size()) {
        // A word and the blanks after it.
        int end = from;
        while (end < text.size() && text[end] != u' ' && text[end] != u'\u3000') ++end;
        while (end < text.size() && (text[end] == u' ' || text[end] == u'\u3000')) ++end;
        const QString word = text.mid(from, end - from);
        if (!line.isEmpty() && metrics.horizontalAdvance((line + word).trimmed()) > maxWidth) {
            lines.push_back(line.trimmed());
            line.clear();
        }
        line += word;
        from = end;
    }
    if (!line.trimmed().isEmpty()) lines.push_back(line.trimmed());
    const QString escaped = lines.join(u'\n').toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"white-space:pre\">") + escaped + QStringLiteral("</p>");
}

// A pane of the status bar. A text wider than the pane is cut at its edge
// (a message naming a path, in a narrow window): the pointer resting on it
// then shows the whole text, while another window is active too. The
// toolkit asks for tips in the active window only; for an inactive one the
// pane waits for the pointer to rest itself, as long as the toolkit would.
class StatusPanel : public QLabel {
public:
    explicit StatusPanel(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::ToolTip:
            showWholeText(static_cast<QHelpEvent*>(e)->globalPos());
            return true;
        case QEvent::Enter:
        case QEvent::MouseMove:
            if (QGuiApplication::mouseButtons() == Qt::NoButton && !window()->isActiveWindow()) {
                const auto* at = dynamic_cast<const QSinglePointEvent*>(e);
                restAt_ = at ? at->globalPosition().toPoint() : QCursor::pos();
                rest_.start(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this), this);
            }
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            rest_.stop();
            break;
        case QEvent::Timer:
            if (static_cast<QTimerEvent*>(e)->timerId() == rest_.timerId()) {
                rest_.stop();
                // Still resting there (a leave stops the wait); an active
                // window has the toolkit's own tip.
                if (!window()->isActiveWindow()) showWholeText(restAt_);
                return true;
            }
            break;
        default:
            break;
        }
        return QLabel::event(e);
    }

private:
    void showWholeText(const QPoint& at) {
        const QString shown = text();
        if (!shown.isEmpty() && fontMetrics().horizontalAdvance(shown) > contentsRect().width()) {
            const QScreen* on = screen();
            const int maxWidth = std::max(400, on ? on->availableGeometry().width() / 2 : 0);
            QToolTip::showText(at, wholeTextTip(shown, QFontMetrics(QToolTip::font()), maxWidth), this);
        } else {
            QToolTip::hideText();
        }
    }

    QBasicTimer rest_;
    QPoint restAt_;
};

QLabel* makePanel(QWidget* parent, const char* name, int minWidth) {
    auto* l = new StatusPanel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMinimumWidth(minWidth);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

void TFrmMain::createStatusBar() {
    PnlStBase = new QWidget(this);
    PnlStBase->setObjectName(QStringLiteral("PnlStBase"));
    auto* row = new QHBoxLayout(PnlStBase);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    PnlStMain = makePanel(PnlStBase, "PnlStMain", 200);
    PnlStMouse = makePanel(PnlStBase, "PnlStMouse", 80);
    PnlStSub1 = makePanel(PnlStBase, "PnlStSub1", 50);
    PnlStSub2 = makePanel(PnlStBase, "PnlStSub2", 50);
    PnlStSub3 = makePanel(PnlStBase, "PnlStSub3", 50);
    PnlStSub3->setText(QStringLiteral("-"));
    CGauge1 = new QProgressBar(PnlStBase);
    CGauge1->setObjectName(QStringLiteral("CGauge1"));
    CGauge1->setRange(0, 100);
    CGauge1->setValue(0);
    CGauge1->setFixedWidth(100);
    AnmAvi = new QProgressBar(PnlStBase);
    AnmAvi->setObjectName(QStringLiteral("AnmAvi"));
    AnmAvi->setRange(0, 0);  // runs without an end while shown
    AnmAvi->setTextVisible(false);
    AnmAvi->setFixedWidth(40);
    // The settings' AVI clip, when one is named, plays in the bar's place.
    BusyClip = new AviClipPlayer(PnlStBase);
    BusyClip->setFixedSize(40, 20);
    BusyClip->hide();
    row->addWidget(PnlStMain, 1);
    row->addWidget(PnlStMouse);
    row->addWidget(PnlStSub1);
    row->addWidget(PnlStSub2);
    row->addWidget(PnlStSub3);
    row->addWidget(CGauge1);
    row->addWidget(AnmAvi);
    row->addWidget(BusyClip);
    statusBar()->addWidget(PnlStBase, 1);
}

QLabel* TFrmMain::panel(int pane) const {
    switch (pane) {
    case 0: return PnlStMain;
    case 1: return PnlStMouse;
    case 2: return PnlStSub1;
    case 3: return PnlStSub2;
    case 4: return PnlStSub3;
    default: return nullptr;
    }
}

void TFrmMain::setPanelText(int pane, const std::string& sjisText) {
    if (QLabel* l = panel(pane)) l->setText(sjisToQString(sjisText));
}

void TFrmMain::setProgress(int percent) { CGauge1->setValue(std::clamp(percent, 0, 100)); }

void TFrmMain::setGaugeColor(uint32_t windowsColor) {
    if (windowsColor == gaugeColor) return;  // a style sheet costs; progress steps are many
    gaugeColor = windowsColor;
    CGauge1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }")
                               .arg(QString::fromLatin1(ColorToHtml(static_cast<int>(windowsColor & 0xFFFFFF)))));
}

void TFrmMain::refresh() { PnlStBase->repaint(); }

int TFrmMain::messageBox(const std::string& caption, const std::string& text, int buttons) {
    // Ending on a signal, nobody is there to answer: the message goes to
    // the error output, and the answer is the one that changes nothing.
    if (EndingBySignal) {
        std::fprintf(stderr, "zavel2: %s: %s\n", sjisToUtf8(caption.empty() ? kCaption : caption).c_str(),
                     sjisToUtf8(text).c_str());
        return uiNoAnswer(buttons);
    }
    // The box stands over the window that asked for it (the compose window,
    // a tool window), so that window gets the focus back when it is
    // answered; over this window when none of ours is active.
    QWidget* over = QApplication::activeWindow();
    if (!over || !over->isVisible() || over->windowType() == Qt::Popup || over->windowType() == Qt::ToolTip)
        over = this;
    // At the start, over the newest of its notices still up, which takes
    // the keys back once the box is answered.
    if (over == this)
        if (QWidget* notice = startNotices_->boxOwner()) over = notice;
    // On the heap: the window under it may go while it waits, and takes
    // the box with it.
    QPointer<QMessageBox> box = new QMessageBox(over);
    box->setWindowTitle(sjisToQString(caption));
    // Message texts often carry a server's words (a refusal, an error page):
    // they are shown as they are, never read as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(sjisToQString(text));
    switch (buttons & 0xF) {
    case mbOkCancel: box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case mbYesNoCancel: box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case mbYesNo: box->setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box->setStandardButtons(QMessageBox::Ok); break;
    }
    // The icon bits of the Windows flags: error, question, warning, information.
    switch (buttons & 0xF0) {
    case 0x10: box->setIcon(QMessageBox::Critical); break;
    case 0x20: box->setIcon(QMessageBox::Question); break;
    case 0x30: box->setIcon(QMessageBox::Warning); break;
    case 0x40: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    fitTitle(*box);
    const int answer = box->exec();
    delete box.data();
    startNotices_->boxAnswered();
    switch (answer) {
    case QMessageBox::Ok: return idOk;
    case QMessageBox::Yes: return idYes;
    case QMessageBox::No: return idNo;
    default: return idCancel;
    }
}

void TFrmMain::messageWindow(const std::string& text) { showMessageWindow(kDefaultMessageCaption, text); }

void TFrmMain::showMessageWindow(const std::string& caption, const std::string& text) {
    auto* w = new TFrmMessBox(this, text);  // frees itself when closed
    w->setWindowTitle(sjisToQString(caption.empty() ? std::string(kDefaultMessageCaption) : caption));
    FrmMessBox = w;
    w->show();
    // It comes up with the keys, as a window shown does, to be read and
    // closed by them: the window manager may otherwise leave them where
    // they were (with the main window, after a question box there closed),
    // and its letters would open the main window's menus.
    w->raise();
    w->activateWindow();
    startNotices_->add(w);
}

void TFrmMain::startNoticeShown(QWidget* notice) { startNotices_->add(notice); }
