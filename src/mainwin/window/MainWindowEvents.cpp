// The main window's small event handlers: files dropped on it, the
// application becoming active or inactive, and the hints of menu items
// (the status bar, or a post's text for a "Res：n" hint).
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>

#include <charconv>
#include <string>
#include <vector>

#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/TFrmMain.h"
#include "model/fetch/DatLine.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/BrowserHelpers.h"
#include "view/thread/TFrmC.h"
#include "view/popup/TFrmHint.h"

namespace {

// The local files of a drag, in the file system's own text.
std::vector<std::string> localFilesOf(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
}

}  // namespace

void TFrmMain::installWindowEvents() {
    setAcceptDrops(true);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TFrmMain::applicationStateChanged);
    // Cut in the destructor: the panes' own ends move the focus while the
    // window is already half gone.
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { notePaneWithKeys(now); });
}

void TFrmMain::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        ++activations_;
        AppActivate();
        return;
    }
    const unsigned since = activations_;
    QTimer::singleShot(kDeactivateSettleMs, this, [this, since] {
        if (activations_ == since) AppDeactivate();
    });
}

void TFrmMain::dragEnterEvent(QDragEnterEvent* e) {
    if (!localFilesOf(e->mimeData()).empty()) e->acceptProposedAction();
}

void TFrmMain::dragMoveEvent(QDragMoveEvent* e) {
    if (!localFilesOf(e->mimeData()).empty()) e->acceptProposedAction();
}

void TFrmMain::dropEvent(QDropEvent* e) {
    const std::vector<std::string> files = localFilesOf(e->mimeData());
    if (files.empty()) return;
    e->acceptProposedAction();
    WMDropFiles(files);
}

int TFrmMain::WMDropFiles(const std::vector<std::string>& files) {
    if (!EnvReady || ShuttingDown || !CommandHandlers) return 0;
    return CommandHandlers->dropFiles(files);
}

void TFrmMain::AppActivate() {
    if (MainClosing || !PaneC || FrmC->isHidden() || PaneC->pageCount() == 0) return;
    // The page takes back the keys it had; keys the reader left in another
    // pane (or that the start put there) stay where they are.
    if (!PaneC->isAncestorOf(focusWidget())) return;
    Browser* browser = PaneC->GetActiveBrowser();
    if (browser && isActiveWindow()) FocusBrowser(browser);
}

void TFrmMain::AppDeactivate() {
    if (PaneC && PaneC->HintPopup) ClosePopup(PaneC->HintPopup);
    HidePlainHint();
}

void TFrmMain::AppHint(const std::string& sjisHint) {
    // The long part of a hint is what the status bar shows.
    const size_t bar = sjisHint.find('|');
    const std::string hint = trimText(bar == std::string::npos ? sjisHint : sjisHint.substr(bar + 1));
    const std::string resMark = utf8ToSjis("Res：");
    if (hint.starts_with(resMark)) {
        // A post of the active thread, as plain text at the pointer.
        std::string digits;
        for (size_t at = 0; at < hint.size();) {
            if (sjisEqualNoCase(std::string_view(hint).substr(at, resMark.size()), resMark)) {
                at += resMark.size();
            } else {
                digits += hint[at++];
            }
        }
        digits = trimText(digits);
        int n = 0;
        const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (digits.empty() || fault != std::errc() || end != digits.data() + digits.size()) {
            ShowMessageBox("", "DisplayHint::A");
            return;
        }
        TCh2Thread* thread = PaneC ? PaneC->GetActiveThread() : nullptr;
        if (!thread || n < 1) return;
        std::string line;
        {
            std::lock_guard<std::recursive_mutex> hold(thread->ListLock);
            if (n > thread->DatLines.count()) return;
            line = thread->DatLines[n - 1];
        }
        std::string text = DatLineToText(n, line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        ShowPlainHint(text, QCursor::pos());
        return;
    }
    // A hint stands while the pointer rests on its item; the empty hint of
    // the pointer leaving takes away only that, never a message said since
    // (a command of the item that failed).
    if (hint.empty()) {
        ClearPointerHint(this);
        HidePlainHint();
    } else {
        ShowPointerHint(this, hint);
    }
}

bool TFrmMain::event(QEvent* e) {
    if (e->type() == QEvent::StatusTip) {
        // Hints go to the status bar's first pane (or become a post's text),
        // not over the whole status bar.
        AppHint(qstringToSjis(static_cast<QStatusTipEvent*>(e)->tip()));
        return true;
    }
    return QMainWindow::event(e);
}
