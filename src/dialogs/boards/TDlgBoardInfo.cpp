/*
 * Builds a three-page window and fills each page at its own moment: the sign on the first show,
 * the two texts each time their tab is chosen. A text fetch takes a request number, runs as a
 * background job on copies of what it needs, and posts its result back to where the widgets may be
 * touched. The posted part drops itself when the window has gone or a later request has been made.
 * SignPage has to be set before the first show, and fetch, CacheFolder and InfoBoard before a text
 * page is chosen.
 */
#include "dialogs/boards/TDlgBoardInfo.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QPointer>
#include <QShortcut>

#include "dialogs/boards/BoardInfoPages.h"
#include "model/fetch/BoardFileFetch.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "posting/EditorFiles.h"
#include "posting/TDlgEditor.h"
#include "shared/desktop/StatusText.h"
#include "shared/settings/Settings.h"
#include "view/browser/ServerTextView.h"

TDlgBoardInfo* DlgBoardInfo = nullptr;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

ServerTextView* serverTextView(QWidget* parent, const char* name)
{
    auto* view = new ServerTextView(parent);
    view->setObjectName(QString::fromLatin1(name));
    return view;
}

}  // namespace

TDlgBoardInfo::TDlgBoardInfo(QWidget* owner, const std::string& boardName, const std::string& boardUrl)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), boardName_(boardName), boardUrl_(boardUrl)
{
    setObjectName(QStringLiteral("DlgBoardInfo"));
    // Closing leads to deletion, which is why the posted results hold a QPointer and ButRegetClick
    // copies what it still needs.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    ButClose = new QToolButton(bar);
    ButClose->setObjectName(QStringLiteral("ButClose"));
    ButClose->setText(q("閉じる"));
    ButClose->setToolTip(q("閉じる"));
    ButReget = new QToolButton(bar);
    ButReget->setObjectName(QStringLiteral("ButReget"));
    ButReget->setText(q("再取得"));
    ButReget->setToolTip(q("再取得"));
    bar->addWidget(ButClose);
    bar->addWidget(ButReget);
    column->addWidget(bar);
    connect(ButClose, &QToolButton::clicked, this, &QWidget::close);
    // Esc closes it like its close button, wherever the focus is in it: a
    // page takes every key it is given, so the key is matched before.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    connect(ButReget, &QToolButton::clicked, this, [this] { ButRegetClick(); });

    Pgc = new QTabWidget(this);
    CwbPic = serverTextView(Pgc, "CwbPic");
    CwbLocal = serverTextView(Pgc, "CwbLocal");
    MemSetting = new QPlainTextEdit(Pgc);
    MemSetting->setObjectName(QStringLiteral("MemSetting"));
    MemSetting->setReadOnly(true);
    Pgc->addTab(CwbPic, q("看板"));
    Pgc->addTab(CwbLocal, q("ローカルルール"));
    Pgc->addTab(MemSetting, QStringLiteral("SETTING.TXT"));
    column->addWidget(Pgc, 1);
    connect(Pgc, &QTabWidget::currentChanged, this, [this] { PgcChange(); });
}

void TDlgBoardInfo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes again whenever the window is shown after being hidden. Without this check
    // the saved place would override where the user has moved it, and the local rules would be
    // blanked.
    if (placed_)
        return;
    placed_ = true;
    const auto& b = Cfg.BoardInfoTop;
    // A width or height of 0 means no usable size was saved; the window then keeps the size its
    // layout gives it.
    if (b.Form_Width > 0 && b.Form_Height > 0)
        resize(b.Form_Width, b.Form_Height);
    restoreWindowPlace(*this, QPoint(b.Form_Left, b.Form_Top));
    ShowBoardSignPage();
}

void TDlgBoardInfo::ShowBoardSignPage()
{
    setWindowTitle(sjisToQString(boardName_));
    CwbPic->showHtml(SignPage);
    CwbLocal->setUrl(QUrl(QStringLiteral("about:blank")));
}

// The sign page needs no branch, as ShowBoardSignPage has already filled it. The other two start a
// fresh fetch on each choice, even when an earlier one is still running.
void TDlgBoardInfo::PgcChange()
{
    if (Pgc->currentWidget() == CwbLocal)
        ShowLocalRules();
    else if (Pgc->currentWidget() == MemSetting)
        ShowSettingTxt();
}

void TDlgBoardInfo::ShowLocalRules()
{
    // The test for "/head.txt" makes sure the board address ended with a slash: "board/" gives
    // "board/head.txt" and passes, "board" gives "boardhead.txt" and is refused, as is an empty
    // address. A refusal leaves the page as it was.
    const std::string url = boardUrl_.empty() ? std::string() : boardUrl_ + "head.txt";
    if (url.find("/head.txt") == std::string::npos || !fetch)
        return;
    // Choosing the page twice quickly gives requests 1 and 2. When the answer to 1 arrives,
    // localRequest_ is already 2, so it cannot overwrite the newer text.
    const int request = ++localRequest_;
    QPointer<TDlgBoardInfo> self(this);
    // The job gets its own copies of fetch, the folder and the known charset, so the worker reads
    // no member of the window while the main thread may change it.
    jobs_.run([self, request, url, fetch = fetch, folder = CacheFolder,
               known = KnownBoardCharset(InfoBoard)](const BackgroundJobs::Job& job) {
        BoardInfoAnswer answer = fetch(BoardInfoPart::Head, url, known, job.cancelCheck());
        // Where the server gives no rules to show, those kept from an
        // earlier opening are shown, and said to be.
        KeptBoardCopy kept;
        kept.text = KeptBoardTextFor(BoardText::Head, answer, folder);
        job.post([self, request, answer = std::move(answer), kept = std::move(kept)] {
            if (!self)
                return;
            // This stands before the request check on purpose: an answer too old to be shown still
            // tells which charset the board writes in.
            LearnBoardCharset(self->InfoBoard, answer.toldCharset());
            if (request != self->localRequest_)
                return;
            const BoardTextShown shown = ShownBoardText(BoardText::Head, answer, kept, false);
            self->localHtml_ = LocalRulePage(self->boardName_, shown);
            self->CwbLocal->showHtml(self->localHtml_);
            SetStatusText(ShownBoardStatusText(BoardText::Head, shown), StatusPaneMain, 0, false);
        });
    });
}

void TDlgBoardInfo::ShowSettingTxt()
{
    // An empty board address needs no case of its own here: it leaves plain "SETTING.TXT", which
    // has no slash before it and fails the test below. Unlike the local rules, a refusal is told
    // on the page.
    const std::string url = boardUrl_ + "SETTING.TXT";
    if (url.find("/SETTING.TXT") == std::string::npos || !fetch) {
        MemSetting->setPlainText(q("取得出来ませんでした。"));
        return;
    }
    const int request = ++settingRequest_;
    QPointer<TDlgBoardInfo> self(this);
    jobs_.run([self, request, url, fetch = fetch, folder = CacheFolder,
               known = KnownBoardCharset(InfoBoard)](const BackgroundJobs::Job& job) {
        BoardInfoAnswer answer = fetch(BoardInfoPart::Settings, url, known, job.cancelCheck());
        const std::string keptOnDisk = KeptBoardTextFor(BoardText::Settings, answer, folder);
        job.post([self, request, url, answer = std::move(answer), keptOnDisk] {
            if (!self)
                return;
            LearnBoardCharset(self->InfoBoard, answer.toldCharset());
            if (request != self->settingRequest_)
                return;
            // A kept copy is looked up only when the fetch failed. The text from disk was already
            // read by the job, so the main thread does not wait for that file.
            const KeptBoardCopy kept = answer.ok ? KeptBoardCopy() : KeptSettingTxt(url, keptOnDisk);
            const BoardTextShown shown = ShownBoardText(BoardText::Settings, answer, kept, true);
            self->MemSetting->setPlainText(sjisToQString(ShownBoardPlainText(shown)));
            SetStatusText(ShownBoardStatusText(BoardText::Settings, shown), StatusPaneMain, 0, false);
        });
    });
}

void TDlgBoardInfo::ButRegetClick()
{
    // The kept head.txt and pictures stay until what replaces them has come:
    // the command fetches every part again and replaces each one that came.
    const std::function<void()> again = reopen;
    // The copy of reopen is taken before this, since the member goes with the window. The zero
    // timer has no context object, so it still fires after the window is gone, once control is
    // back in the event loop.
    close();
    if (again)
        QTimer::singleShot(0, again);
}

void TDlgBoardInfo::closeEvent(QCloseEvent* event)
{
    // Joining comes first, so no worker is still running when the window is freed. The place and
    // size saved next are what showEvent reads at the next opening.
    jobs_.cancelAndJoin();
    Cfg.BoardInfoTop.Form_Top = windowPlace(*this).y();
    Cfg.BoardInfoTop.Form_Left = windowPlace(*this).x();
    Cfg.BoardInfoTop.Form_Width = width();
    Cfg.BoardInfoTop.Form_Height = height();
    QWidget::closeEvent(event);
}
