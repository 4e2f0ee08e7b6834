// The thread viewer's find bar and reading marks, and the post menu's
// commands that hand a post or a selection to them: the mark command, the
// jump button with its drop-down menu, the scrapbook, saving a post's
// pictures and the timing test of an Alt-held open.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/UrlHelpers.h"
#include "view/browser/Browser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/find/FindBar.h"
#include "view/find/PageFind.h"
#include "view/look/CommandImages.h"
#include "view/marks/ThreadMarks.h"
#include "view/popup/ImageFetch.h"
#include "view/thread/Scrapbook.h"
#include "view/thread/TFrmC.h"
#include "view/thread/TThBrowsing.h"
#include "view/thread/ThumbnailList.h"

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The literals here are UTF-8 while the status bar is handed Shift-JIS, so the text is converted
// on the way. A message built from other encodings can't go through here.
void say(const char* utf8) { SetStatusText(utf8ToSjis(utf8), StatusPaneMain, 0, false); }

// The most marks the drop-down menus list.
constexpr size_t kMaxMarkItems = 1000;

}  // namespace

// Builds the bar, its commands and the jump button's menu. It has to run before any method that
// touches the marks, because setMarkJumpState and PmnShiorPopup use ActResGoMark, PmnShior and
// PmnShiorClear without a null check.
void TFrmC::createFindBar(QVBoxLayout* layout)
{
    TlbFind = new FindBar(this);
    // The bar gets a function rather than a browser pointer, so each search asks for the tab that
    // is active at that moment.
    TlbFind->activeBrowser = [this] { return GetActiveBrowser(); };
    // A replaceable hook, which MnuResSaveImageClick calls for the target. Folder and name are
    // joined with no separator, so the folder must end in one. Both arguments and the answer are
    // in the disk's file name encoding; a cancelled dialog gives an empty string.
    chooseImageSaveFile = [this](const std::string& folder, const std::string& name) {
        const QString start = QFile::decodeName(folder.c_str()) + QFile::decodeName(name.c_str());
        return QFile::encodeName(
                   QFileDialog::getSaveFileName(this, q("このレスの画像を保存"), start, q("すべてのファイル(*.*)")))
            .toStdString();
    };
    layout->addWidget(TlbFind);

    ActResMark = new QAction(q("しおり(&M)"), this);
    ActResMark->setObjectName(QStringLiteral("ActResMark"));
    ActResMark->setToolTip(q("しおり"));
    ActResMark->setIcon(commandImage(90));
    connect(ActResMark, &QAction::triggered, this, [this] { ActResMarkExecute(); });

    ActResScrapbook = new QAction(q("スクラップブック(&B)"), this);
    ActResScrapbook->setObjectName(QStringLiteral("ActResScrapbook"));
    ActResScrapbook->setToolTip(q("スクラップブック"));
    // The scrapbook command stays out of sight, as does its list.
    ActResScrapbook->setVisible(false);
    connect(ActResScrapbook, &QAction::triggered, this, [this] { ActResScrapbookExecute(); });

    ActResGoMark = new QAction(q("しおりにジャンプ(&J)"), this);
    ActResGoMark->setObjectName(QStringLiteral("ActResGoMark"));
    ActResGoMark->setIcon(commandImage(90));
    connect(ActResGoMark, &QAction::triggered, this, [this] { ActResGoMarkExecute(); });

    PmnShior = new QMenu(this);
    PmnShior->setObjectName(QStringLiteral("PmnShior"));
    PmnShiorClear = PmnShior->addMenu(q("クリア"));
    PmnShiorClear->setObjectName(QStringLiteral("PmnShiorClear"));
    PmnShiorClear->menuAction()->setToolTip(q("クリア"));
    QAction* clearAll = PmnShiorClear->addAction(q("しおりを全てクリア"));
    clearAll->setObjectName(QStringLiteral("PmnShiorClearAll"));
    connect(clearAll, &QAction::triggered, this, [this] { PmnShiorClearAllClick(); });
    QAction* extract = PmnShior->addAction(q("しおりを抽出表示(&X)"));
    extract->setObjectName(QStringLiteral("PmnShiorExtract"));
    extract->setToolTip(q("しおりを抽出表示"));
    connect(extract, &QAction::triggered, this, [this] { PmnShiorExtractClick(); });
    // The items are rebuilt at each opening, so the menu follows the active tab and its index file
    // without being told of changes.
    connect(PmnShior, &QMenu::aboutToShow, this, [this] { PmnShiorPopup(); });

    TlbFind->ButResGoMark->setDefaultAction(ActResGoMark);
    TlbFind->ButResGoMark->setMenu(PmnShior);
    // The button face triggers ActResGoMark at once; only the arrow beside it opens the menu.
    TlbFind->ButResGoMark->setPopupMode(QToolButton::MenuButtonPopup);
    setMarkJumpState(false, std::string());
}

// Sets the jump button and the status pane together, so that they can't disagree. The number is
// Shift-JIS text and is ignored when enabled is false, which is why callers then pass an empty
// string.
void TFrmC::setMarkJumpState(bool enabled, const std::string& number)
{
    ActResGoMark->setEnabled(enabled);
    if (enabled) {
        ActResGoMark->setToolTip(q("しおりにジャンプ") + QLatin1Char('\n') + q("Res：") + sjisToQString(number));
        SetStatusText(number, StatusPaneSub3, 0, true);
    } else {
        ActResGoMark->setToolTip(q("しおり未設定"));
        // "-" leaves the pane as it is.
        SetStatusText("-", StatusPaneSub3, 0, false);
    }
}

void TFrmC::ActResMarkExecute()
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread)
        return;
    // The index file is changed first and the button then follows the state that comes back. When
    // saving fails, the button keeps showing the earlier state.
    const MarkJumpState state = ToggleMark(thread->IndexFilePath(), MenuResNumber);
    if (!state.ok) {
        say("しおりを保存できませんでした。");
        return;
    }
    setMarkJumpState(state.enabled, state.newest);
}

void TFrmC::ActResGoMarkExecute()
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread)
        return;
    // The target is read from the index file at the time of the jump, not taken from the tooltip.
    // An empty answer means there is no mark to go to, and the page stays where it is.
    const std::string newest = NewestMarkLine(thread->IndexFilePath());
    if (!newest.empty())
        ScrollToAnchor(GetActiveBrowser(), newest);
}

void TFrmC::PmnShiorPopup()
{
    // The items of the last opening go; the fixed ones stay.
    for (QMenu* menu : {PmnShior, PmnShiorClear})
        for (QAction* a : menu->actions())
            if (a->property("markItem").toBool()) {
                // actions() returns a copy of the list, so removing while looping doesn't disturb
                // the loop. removeAction takes the item out of sight now; deleteLater frees it
                // once control is back in the event loop. Otherwise old items would pile up as
                // children of the menu.
                menu->removeAction(a);
                a->deleteLater();
            }
    TCh2Thread* thread = GetActiveThread();
    // One item per marked post, however many lines name it.
    std::vector<int> marks = thread ? MarkNumbers(thread->IndexFilePath()) : std::vector<int>();
    // A hand-made .idx may name more posts than a menu can show: the first
    // ones by number, and a line that tells how many more there are.
    const size_t more = marks.size() > kMaxMarkItems ? marks.size() - kMaxMarkItems : 0;
    // With 1200 marks, more is 200 and the first 1000 stay; with 1000 or fewer, more is 0 and the
    // size doesn't change.
    marks.resize(marks.size() - more);
    // Both insertion points are taken after the old items are gone, so neither can be an action
    // about to be deleted. Inserting each item before the same fixed action keeps the order of the
    // list: marks 3 and 8 give 3, 8, separator, then the clear submenu. A null point would append
    // at the end.
    QAction* beforeMain = PmnShiorClear->menuAction();
    QAction* beforeClear = PmnShiorClear->actions().isEmpty() ? nullptr : PmnShiorClear->actions().front();
    for (const int m : marks) {
        const QString caption = q("Res：") + QString::number(m);
        auto* go = new QAction(caption, PmnShior);
        go->setToolTip(caption);
        go->setData(m);
        // This property is what the next opening looks for when it removes old items. An item
        // added without it would stay in the menu and appear again beside its successor.
        go->setProperty("markItem", true);
        connect(go, &QAction::triggered, this, [this, m] { MarkItemClick(m); });
        PmnShior->insertAction(beforeMain, go);
        auto* clear = new QAction(caption, PmnShiorClear);
        clear->setToolTip(caption);
        clear->setData(m);
        clear->setProperty("markItem", true);
        connect(clear, &QAction::triggered, this, [this, m] { ClearMarkItemClick(m); });
        PmnShiorClear->insertAction(beforeClear, clear);
    }
    // Without marks neither menu gets a separator, so the fixed items don't start below an empty
    // group.
    if (!marks.empty()) {
        for (auto [menu, before] : {std::pair{PmnShior, beforeMain}, std::pair{PmnShiorClear, beforeClear}}) {
            if (more > 0) {
                auto* rest = new QAction(q("ほかに ") + QString::number(more) + q(" 件のしおりがあります（表示していません）"),
                                         menu);
                // The line only informs, so it can't be chosen and has no handler.
                rest->setEnabled(false);
                rest->setProperty("markItem", true);
                menu->insertAction(before, rest);
            }
            auto* separator = new QAction(menu);
            separator->setSeparator(true);
            separator->setProperty("markItem", true);
            menu->insertAction(before, separator);
        }
    }
}

void TFrmC::MarkItemClick(int m)
{
    // The active tab may have changed to one without a thread, where a post number has no meaning.
    if (GetActiveThread())
        ScrollToAnchor(GetActiveBrowser(), std::to_string(m));
}

void TFrmC::ClearMarkItemClick(int m)
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread)
        return;
    const MarkJumpState state = ClearMark(thread->IndexFilePath(), m);
    // Clearing one mark may leave others, so the button takes the returned state instead of simply
    // being switched off.
    if (state.ok)
        setMarkJumpState(state.enabled, state.newest);
}

void TFrmC::PmnShiorClearAllClick()
{
    TCh2Thread* thread = GetActiveThread();
    // The button is switched off only if clearing succeeded; on failure it goes on offering the
    // marks.
    if (thread && ClearAllMarks(thread->IndexFilePath()))
        setMarkJumpState(false, std::string());
}

void TFrmC::PmnShiorExtractClick()
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread)
        return;
    const std::string path = thread->IndexFilePath();
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return;
    // Only the marked posts, for this one showing.
    Cfg.ExtractName = std::string();
    // The other criteria are emptied so that values left from an earlier extraction don't mix with
    // the list of marked posts. All of them must be set before ReShow, which receives none of them
    // as an argument. The early returns above leave them untouched.
    Cfg.ExtractMail = std::string();
    Cfg.ExtractId = std::string();
    Cfg.ExtractText = std::string();
    Cfg.ExtractResList = MarkedPostList(path);
    Cfg.ExtractMode = 0;
    Cfg.ExtractCaseSensitive = false;
    thread->ReShow(0);
}

// --- the selection menu's search items ---

void TFrmC::PmnExToFindThreadClick()
{
    // The click handler takes no argument, so the selection has to be in the bar's field before it
    // is called.
    TlbFind->setFindText(SelectedText);
    TlbFind->ButFindEnterClick();
}

void TFrmC::PmnExToFindWebClick()
{
    TlbFind->setFindText(SelectedText);
    TlbFind->ButFindGoogleClick();
}

// --- the scrapbook ---

void TFrmC::ActResScrapbookExecute()
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread || MenuResNumber < 1)
        return;
    if (!AppendScrapbookLine(ScrapbookPath(), ScrapbookLine(*thread, MenuResNumber)))
        say("スクラップブックに書き込めませんでした。");
}

// --- saving a post's pictures ---

void TFrmC::MnuResSaveImageClick()
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread)
        return;
    std::string line;
    {
        // The line is copied under the lock and the lock ends with this block, so it isn't held
        // while the file dialog waits for the user. Post numbers start at 1 and the list at 0:
        // post 1 is DatLines[0]. A number outside the list leaves the line empty.
        std::lock_guard lock(thread->ListLock);
        if (MenuResNumber >= 1 && MenuResNumber <= thread->DatLines.count())
            line = thread->DatLines[MenuResNumber - 1];
    }
    std::vector<std::string> urls;
    ExtractImageTags(line, true, Cfg.HtmlHint.ImageExt, Cfg.Frm_C.ThumlistImageWidth, urls);
    if (urls.empty())
        return;
    // One save at a time: asked before the folder is.
    if (PnlThumbnailList && PnlThumbnailList->refuseWhileSaving())
        return;
    if (PnlThumbnailList)
        PnlThumbnailList->ThumbnailUrls.insert(PnlThumbnailList->ThumbnailUrls.end(), urls.begin(), urls.end());
    const std::string folder = ImageSaveFolder();
    // Only the first picture's name is proposed, however many there are. With no hook set, the
    // result is the same as a cancelled dialog.
    const std::string chosen = chooseImageSaveFile ? chooseImageSaveFile(folder, ImageFileNameOfUrl(urls.front()))
                                                    : std::string();
    if (chosen.empty())
        return;
    // Only the folder of the answer counts: each picture keeps its own name.
    std::string target = QFile::encodeName(QFileInfo(QFile::decodeName(chosen.c_str())).absolutePath()).toStdString();
    if (target.empty())
        return;
    // absolutePath gives no closing slash: an answer of /data/pics/a.jpg becomes /data/pics, and
    // here /data/pics/. The dialog hook relies on such an ending when it joins folder and name.
    target += '/';
    KeepImageSaveFolder(target);
    // The progress panel in the middle of the pane, where the save can be stopped.
    thumbnailPanel()->startSave(urls, target, false, [this](int saved) {
        if (onImagesSaved)
            onImagesSaved(saved);
    });
}

// --- the timing test ---

bool TFrmC::startTimingTest(TCh2Thread& thread, ThreadTab* tab)
{
    // The worker gets a shared handle instead of the raw tab pointer. False is returned only when
    // the tab has no handle; a missing test file counts as handled and returns true.
    std::shared_ptr<ThreadBrowserTab> handle = tabHandle(tab);
    if (!handle)
        return false;
    auto* worker = new TThBrowsing(handle, TThBrowsing::testFilePath(), !window_->urlBoxText().empty());
    if (!worker->loaded()) {
        // This worker was never started, so it won't free itself and is deleted by hand.
        delete worker;
        // The message is UTF-8 and the path is in the disk's encoding, so each is converted to
        // Shift-JIS separately before they are joined.
        SetStatusText(utf8ToSjis("タイミングテストの test.dat がありません: ") + diskNameToSjis(TThBrowsing::testFilePath()),
                      StatusPaneMain, 0, false);
        return true;
    }
    // Set before start, since a short run could end first. From start on the worker owns itself,
    // and the pointer must not be used again.
    worker->setFreeOnTerminate(true);
    worker->start();
    return true;
}
