#include "view/thread/TFrmC.h"
#include "shared/desktop/OpenInBrowser.h"
#include "view/find/PageFind.h"
#include "view/thread/ThreadMemoPanel.h"
#include "view/thread/ThumbnailList.h"
#include "view/popup/TFrmHint.h"
#include "view/popup/PopupHtml.h"

#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "model/fetch/DatLine.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "view/look/MultiRowTabBar.h"
#include "view/look/ThemedTabs.h"
#include "shared/desktop/StatusText.h"
#include "shared/files/Skin.h"
#include "view/browser/Browser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/render/PostContainment.h"
#include "view/render/PostRenderer.h"
#include "view/render/RenderContext.h"
#include "view/render/SkinTemplate.h"
#include "view/popup/StoredPostWindow.h"
#include "view/thread/TThBrows.h"
#include "view/browser/WebEngineBrowser.h"

namespace {

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Two left-button releases on the tab row within this time renew.
constexpr int64_t kTabDoubleClickMs = 600;
// Pushing the last release this far back makes the next one a first click.
constexpr int64_t kTabClickForget = 6000;
// Fixed tab width when tabs do not size to their text.
constexpr int kFixedTabWidth = 130;

QString tabText(const std::string& sjis)
{
    // A tab caption has no mnemonic.
    return sjisToQString(sjis).replace(QLatin1Char('&'), QLatin1String("&&"));
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

}  // namespace

void ThreadViewerWindow::openMailer(const std::string& url)
{
    OpenMailWithDesktop(url);
}

void ThreadViewerWindow::openSettingsPage(int page)
{
    Cfg.ConfPageIndex = std::clamp(page, 0, 13);
    runCommand("ActCtrlConf");
}

// ---------------------------------------------------------------------------
// A page: its sheet in the tab widget, its browser and the thread it shows.

class TFrmC::Page final : public ThreadBrowserTab {
public:
    Page(TFrmC* owner, std::unique_ptr<Browser> browser) : owner_(owner)
    {
        sheet_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(sheet_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        browser_ = std::move(browser);
        if (auto* widget = dynamic_cast<QWidget*>(browser_.get())) {
            layout->addWidget(widget);
            sheet_->setFocusProxy(widget);
        }
    }
    ~Page() override
    {
        // The browser goes before the sheet that holds it.
        browser_.reset();
        sheet_.reset();
    }

    TCh2Thread* thread() const override { return thread_.get(); }
    void setThread(TCh2Thread* thread) override
    {
        thread_ = thread ? thread->shared_from_this() : nullptr;
        if (browser_)
            browser_->setTag(thread);
    }
    bool readingPlace(int& top, ReadingAnchor& anchor) const override
    {
        if (!browser_)
            return false;
        // A released document has no place of its own: the kept one counts.
        if (released_ && thread_) {
            top = thread_->ScrollTop;
            anchor = thread_->TopAnchor;
        } else {
            top = browser_->scrollTop();
            anchor = browser_->readingAnchor();
        }
        return true;
    }
    int tabImage() const override { return image_; }
    void setTabImage(int image) override
    {
        image_ = image;
        if (owner_)
            owner_->refreshTab(this);
    }
    void setCaption(const std::string& caption) override
    {
        caption_ = caption;
        if (owner_)
            owner_->refreshTab(this);
    }
    std::string locationUrl() const override { return browser_ ? browser_->locationUrl() : std::string(); }
    void activate() override
    {
        if (owner_)
            owner_->activatePage(this);
    }
    void focusDocument() override { FocusBrowser(browser_.get()); }
    Browser* browser() const override { return browser_.get(); }
    bool closed() const override { return owner_ == nullptr; }
    void shownAnotherThread() override
    {
        if (owner_)
            owner_->pageShowsAnotherThread(this);
    }

    QWidget* sheet() const { return sheet_.get(); }
    const std::string& caption() const { return caption_; }
    // The document was given back; releasedOpen: it was still open then.
    bool released_ = false;
    bool releasedOpen_ = false;
    // Opened by the program's start (its first page, a tab of the last
    // run): its page coming takes the keys from no other pane, until the
    // reader sends it elsewhere.
    bool openedByStart_ = false;
    // The page has left the pane; it lives on only for a step that holds it.
    void detach()
    {
        owner_ = nullptr;
        if (sheet_) {
            sheet_->hide();
            sheet_->setParent(nullptr);
        }
    }

private:
    TFrmC* owner_;
    std::unique_ptr<QWidget> sheet_;
    std::unique_ptr<Browser> browser_;
    std::shared_ptr<TCh2Thread> thread_;
    std::string caption_;
    int image_ = ThreadTabImage::Normal;
};

// ---------------------------------------------------------------------------

std::unique_ptr<Browser> makeWebEngineBrowser()
{
    return std::make_unique<WebEngineBrowser>();
}

TFrmC::TFrmC(QWidget* parent, BrowserFactory factory) : QWidget(parent), factory_(std::move(factory))
{
    if (!factory_)
        factory_ = makeWebEngineBrowser;
    TickCount = steadyMs;
    LastTabClick = TickCount() - kTabClickForget;
    setObjectName(QStringLiteral("FrmC"));
    setWindowTitle(sjisToQString(utf8ToSjis("Cペイン")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ButThreadTitle = new QToolButton(this);
    ButThreadTitle->setObjectName(QStringLiteral("ButThreadTitle"));
    ButThreadTitle->setAutoRaise(true);
    ButThreadTitle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ButThreadTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(ButThreadTitle, &QToolButton::clicked, this, [this] {
        ButThreadTitleClick(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    });
    layout->addWidget(ButThreadTitle);
    createFindBar(layout);

    stack_ = new QStackedWidget(this);
    damyChild = new QWidget(stack_);
    Pgc = new ThemedTabWidget(&Cfg.ThemeColors.FormC, stack_);
    Pgc->setObjectName(QStringLiteral("Pgc"));
    Pgc->setMovable(true);
    Pgc->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    Pgc->tabBar()->installEventFilter(this);
    stack_->addWidget(damyChild);
    stack_->addWidget(Pgc);
    stack_->setCurrentWidget(damyChild);
    layout->addWidget(stack_, 1);

    connect(Pgc, &QTabWidget::currentChanged, this, [this](int) {
        // The memo belongs to the tab it was opened on, however the tab changed.
        if (PnlThMemo)
            PnlThMemo->hide();
        if (PnlThumbnailList) {
            PnlThumbnailList->hide();
            PnlThumbnailList->ThumbnailUrls.clear();
        }
        if (quiet_ == 0)
            PgcChange();
    });

    PnlThMemo = new ThreadMemoPanel(this);
    PnlThMemo->onWidthChanged = [this] { placeMemoPanel(); };

    MnuTab = new QMenu(this);
    MnuTabShowThreadProperty = MnuTab->addAction(sjisToQString(utf8ToSjis("プロパティ(&P)")));
    connect(MnuTabShowThreadProperty, &QAction::triggered, this, [this] {
        if (TCh2Thread* thread = GetActiveThread())
            thread->ShowProperty();
    });
    connect(MnuTab, &QMenu::aboutToShow, this,
            [this] { MnuTabShowThreadProperty->setEnabled(GetActiveThread() != nullptr); });
    connect(Pgc->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { MnuTab->popup(Pgc->tabBar()->mapToGlobal(pos)); });
}

TFrmC::~TFrmC()
{
    if (builtinBrowserHost() == this)
        setBuiltinBrowserHost(nullptr);
    if (browserFocusHost() == this)
        setBrowserFocusHost(nullptr);
    if (modelUiHost() == this)
        setModelUiHost(nullptr);
    ++quiet_;
    // The panels outlive this part of the pane by a little: a width box that
    // loses the focus as the window goes must not call back into it.
    if (PnlThMemo)
        PnlThMemo->onWidthChanged = nullptr;
    if (PnlThumbnailList)
        PnlThumbnailList->onPlace = nullptr;
    for (const std::shared_ptr<Page>& page : pages_) {
        // The threads stay with the model; they forget the tab.
        if (TCh2Thread* thread = page->thread(); thread && thread->Browser == page.get())
            thread->Browser = nullptr;
        if (Ch2Obj) {
            for (TCh2Board* board : Ch2Obj->AllBoards())
                for (const auto& thread : board->Threads)
                    if (thread->Browser == page.get())
                        thread->Browser = nullptr;
        }
        Pgc->removeTab(Pgc->indexOf(page->sheet()));
        page->detach();
    }
    pages_.clear();
}

void TFrmC::setViewerWindow(ThreadViewerWindow* window)
{
    window_ = window ? window : &defaultWindow_;
}

void TFrmC::setIconProvider(std::function<QIcon(int)> provider)
{
    iconProvider_ = std::move(provider);
    for (const std::shared_ptr<Page>& page : pages_)
        refreshTab(page.get());
}

// ---------------------------------------------------------------------------
// Pages

int TFrmC::pageCount() const
{
    return Pgc->count();
}

TFrmC::Page* TFrmC::pageAt(int index) const
{
    QWidget* sheet = Pgc->widget(index);
    if (!sheet)
        return nullptr;
    for (const std::shared_ptr<Page>& page : pages_)
        if (page->sheet() == sheet)
            return page.get();
    return nullptr;
}

ThreadBrowserTab* TFrmC::page(int index) const
{
    return pageAt(index);
}

int TFrmC::activePageIndex() const
{
    return Pgc->currentIndex();
}

TFrmC::Page* TFrmC::activePage() const
{
    return pageAt(Pgc->currentIndex());
}

int TFrmC::indexOfPage(const ThreadTab* tab) const
{
    for (const std::shared_ptr<Page>& page : pages_)
        if (page.get() == tab)
            return Pgc->indexOf(page->sheet());
    return -1;
}

std::string TFrmC::pageCaption(int index) const
{
    const Page* page = pageAt(index);
    return page ? page->caption() : std::string();
}

std::vector<ThreadBrowserTab*> TFrmC::recentPages() const
{
    return {RecentPages.begin(), RecentPages.end()};
}

std::shared_ptr<TFrmC::Page> TFrmC::sharedPage(const Page* page) const
{
    for (const std::shared_ptr<Page>& p : pages_)
        if (p.get() == page)
            return p;
    return nullptr;
}

std::shared_ptr<ThreadBrowserTab> TFrmC::tabHandle(const ThreadTab* tab) const
{
    for (const std::shared_ptr<Page>& p : pages_)
        if (p.get() == tab)
            return p;
    return nullptr;
}

bool TFrmC::openedByStart(const Browser& browser) const
{
    const Page* page = pageOfBrowser(browser);
    return page && page->openedByStart_;
}

void TFrmC::forgetOpenedByStart(const Browser& browser)
{
    if (Page* page = pageOfBrowser(browser))
        page->openedByStart_ = false;
}

TFrmC::Page* TFrmC::pageOfBrowser(const Browser& browser) const
{
    for (const std::shared_ptr<Page>& page : pages_)
        if (page->browser() == &browser)
            return page.get();
    return nullptr;
}

ThreadBrowserTab* TFrmC::tabOfBrowser(const Browser& browser) const
{
    return pageOfBrowser(browser);
}

ThreadBrowserTab* TFrmC::activeTab() const
{
    return activePage();
}

Browser* TFrmC::GetActiveBrowser() const
{
    Page* page = activePage();
    return page ? page->browser() : nullptr;
}

TCh2Thread* TFrmC::GetActiveThread() const
{
    Page* page = activePage();
    return page ? page->thread() : nullptr;
}

void TFrmC::setCurrentQuietly(int index)
{
    ++quiet_;
    Pgc->setCurrentIndex(index);
    --quiet_;
}

void TFrmC::showPages(bool on)
{
    stack_->setCurrentWidget(on ? static_cast<QWidget*>(Pgc) : damyChild);
}

void TFrmC::touchRecent(Page* page)
{
    RecentPages.erase(std::remove(RecentPages.begin(), RecentPages.end(), page), RecentPages.end());
    RecentPages.insert(RecentPages.begin(), page);
}

void TFrmC::activatePage(Page* page)
{
    const int index = Pgc->indexOf(page->sheet());
    if (index < 0)
        return;
    setCurrentQuietly(index);
    touchRecent(page);
    restorePage(page);
    releaseIdlePages();
    LastTabClick = TickCount() - kTabClickForget;
}

void TFrmC::refreshTab(Page* page)
{
    const int index = Pgc->indexOf(page->sheet());
    if (index < 0)
        return;
    Pgc->setTabText(index, tabText(page->caption()));
    Pgc->setTabIcon(index, iconProvider_ ? iconProvider_(page->tabImage()) : QIcon());
}

ThreadBrowserTab* TFrmC::AddThreadTab(int index)
{
    showPages(true);
    // The ready browser has its empty page loaded already: setting up a page
    // in the engine is the longest wait before a new tab can show a thread.
    std::unique_ptr<Browser> ready = std::move(spareBrowser_);
    const bool wasReady = ready != nullptr;
    auto page = std::make_shared<Page>(this, wasReady ? std::move(ready) : factory_());
    page->openedByStart_ = startOpening_;
    Browser* browser = page->browser();
    browser->OnBeforeNavigate2 = [this](Browser& b, BeforeNavigateEvent& ev) { damyChildBeforeNavigate2(b, ev); };
    browser->OnNewWindow2 = [this](Browser& b, NewWindowEvent& ev) { damyChildNewWindow2(b, ev); };
    browser->OnDocumentComplete = [this](Browser& b, const std::string& url) { damyChildDocumentComplete(b, url); };
    browser->OnTitleChange = [this](Browser& b, const std::string& title) { damyChildTitleChange(b, title); };
    browser->OnLinkClick = [this](Browser& b, const LinkClickEvent& click) { damyChildLinkClick(b, click); };
    browser->OnStatusTextChange = [this](Browser& b, const std::string& text) { damyChildStatusTextChange(b, text); };
    browser->OnContextMenu = [this](Browser& b, int x, int y) { return browserContextMenu(b, x, y); };

    index = std::clamp(index, 0, Pgc->count());
    pages_.push_back(page);
    ++quiet_;
    Pgc->insertTab(index, page->sheet(), QString());
    Pgc->setCurrentIndex(index);
    --quiet_;
    refreshTab(page.get());
    RecentPages.insert(RecentPages.begin(), page.get());
    if (!wasReady)
        browser->navigate(kBlankPageUrl);
    releaseIdlePages();
    scheduleSpareBrowser();
    return page.get();
}

std::vector<std::shared_ptr<TCh2Thread>> TFrmC::freeThreadsOf(Page* page)
{
    // The thread shown, and a thread that is about to be shown here (its
    // display worker has not taken the tab yet): both go with the tab.
    std::vector<std::shared_ptr<TCh2Thread>> doomed;
    if (TCh2Thread* shown = page->thread())
        doomed.push_back(shown->shared_from_this());
    if (Ch2Obj) {
        for (TCh2Board* board : Ch2Obj->AllBoards())
            for (const auto& thread : board->Threads)
                if (thread->Browser == page && std::find(doomed.begin(), doomed.end(), thread) == doomed.end())
                    doomed.push_back(thread);
    }
    for (const std::shared_ptr<TCh2Thread>& thread : doomed) {
        if (!thread->Freed)
            thread->Free();
        if (thread->Browser == page)
            thread->Browser = nullptr;
    }
    page->setThread(nullptr);
    return doomed;
}

bool TFrmC::pageReleased(int index) const
{
    const Page* page = pageAt(index);
    return page && page->released_;
}

void TFrmC::releaseIdlePages()
{
    // A thread tab's document costs the engine far more than the thread's
    // stored posts cost us, so tabs the user has not looked at lately keep
    // only those and the scroll offset.
    const Page* active = activePage();
    int live = 0;
    for (Page* page : RecentPages) {
        TCh2Thread* thread = page->thread();
        if (!thread || page->released_)
            continue;
        if (++live <= kLiveThreadTabs || page == active)
            continue;
        Browser* browser = page->browser();
        // Not while a display worker writes into it or may soon, not a
        // document that shows anything but all the stored posts (an
        // extraction empties them), and never a web page.
        if (thread->Freed || thread->DisplayWorker.load() || thread->Browser != page || !browser ||
            browser->locationUrl() != kBlankPageUrl || Cfg.ExtractMode.get() >= 0)
            continue;
        {
            std::lock_guard<std::recursive_mutex> lock(thread->ListLock);
            if (thread->PostHtml.count() == 0)
                continue;
        }
        KeepBrowserReadingPlace(browser, *thread);
        page->releasedOpen_ = browser->documentOpen();
        page->released_ = true;
        browser->openDocument();
        browser->closeDocument();
    }
}

void TFrmC::restorePage(Page* page)
{
    if (!page || !page->released_)
        return;
    page->released_ = false;
    TCh2Thread* thread = page->thread();
    Browser* browser = page->browser();
    if (!thread || thread->Freed || !browser)
        return;
    // The document as a showing without new posts writes it.
    OpenThreadDocument(*browser, thread->PostCount);
    const std::string headerHtml = SkinHeaderHtml(thread);
    browser->write(headerHtml);
    std::string html;
    int written = 0;
    // The last fetch's new posts come back in the new-post template, as the
    // document had them.
    const int newFrom = browser->newPostsFrom;
    std::string newHtml;
    PostGroups groups(CurrentSkinAllowsPostGroups() ? browser->postGroupTag() : std::string(),
                      browser->packsPostGroups());
    {
        std::lock_guard<std::recursive_mutex> lock(thread->ListLock);
        EnsurePostHtml(*thread);
        for (int i : StoredPostsToWrite(thread->PostHtml.count(), thread->PostCount, Cfg.Frm_C.MaxResShow.get(), false)) {
            if (newFrom >= 0 && i >= newFrom && i < thread->DatLines.count())
                continue;
            groups.add(html, thread->PostHtml[i], i + 1);
            ++written;
        }
        groups.finish(html);
        if (newFrom >= 0 && newFrom < thread->DatLines.count()) {
            PostRenderPass pass(*thread, SkinNewResKind, renderSettingsSnapshot(), refreshRenderContext());
            for (int i = newFrom; i < thread->DatLines.count(); ++i)
                pass.renderInto(newHtml, i + 1, thread->DatLines[i]);
        }
    }
    browser->write(html);
    // As the display worker marks it: a later renew goes on from here.
    if (Cfg.Frm_C.HtmlWriteType.get() == 0 && Cfg.Frm_C.MaxResShow.get() == 0 && Cfg.ExtractMode.get() < 0) {
        browser->markEnd();
        browser->markedHeader = headerHtml;
        browser->markedPosts = written;
    }
    browser->newPostsFrom = newFrom < 0 || newHtml.empty() ? -1 : newFrom;
    if (!newHtml.empty())
        browser->write(newHtml);
    if (!page->releasedOpen_) {
        browser->write(SkinFooterHtml(thread));
        browser->closeDocument();
    }
    SetBrowserReadingPlace(browser, *thread);
}

void TFrmC::CloseThreadTab(int index)
{
    const int count = Pgc->count();
    if (index >= count || index < -1 || count == 0)
        return;
    Page* page = index == -1 ? activePage() : pageAt(index);
    if (!page)
        return;
    std::shared_ptr<Page> hold = sharedPage(page);
    // A picture save started on this tab ends with it.
    if (PnlThumbnailList && PnlThumbnailList->saving() && imageSaveTab_ == page)
        PnlThumbnailList->stopSave();
    // What the tab held (a long thread's posts and their HTML, the page)
    // leaves its pages in the allocator's pools: given back once gone.
    std::vector<std::weak_ptr<const void>> gone;
    for (const std::shared_ptr<TCh2Thread>& thread : freeThreadsOf(page))
        gone.push_back(thread);

    if (Cfg.Frm_C.LastTabInfo && count < 2) {
        // The last tab stays, as the information tab: the program's own
        // page, or the blank page when the information page is turned off.
        SetThreadTitle("", "");
        page->setTabImage(ThreadTabImage::Normal);
        const std::string info = Cfg.Main.Infomation ? infoPageUrl() : std::string();
        page->setCaption(utf8ToSjis("インフォメーション"));
        page->browser()->navigate(info.empty() ? std::string(kBlankPageUrl) : info);
    } else {
        RecentPages.erase(std::remove(RecentPages.begin(), RecentPages.end(), page), RecentPages.end());
        ++quiet_;
        Pgc->removeTab(Pgc->indexOf(page->sheet()));
        --quiet_;
        page->detach();
        pages_.erase(std::remove(pages_.begin(), pages_.end(), hold), pages_.end());
        gone.push_back(hold);
        if (!RecentPages.empty())
            setCurrentQuietly(Pgc->indexOf(RecentPages.front()->sheet()));
    }

    if (Pgc->count() > 0) {
        PgcChange();
    } else {
        showPages(false);
        SetThreadTitle("", "");
        RecentPages.clear();
    }
    // The list is the active thread's: with no thread left in sight (the
    // last tab became the information tab, or none is left) it goes, and
    // its command's mark with it.
    if (!GetActiveThread() && PnlThumbnailList) {
        PnlThumbnailList->hide();
        PnlThumbnailList->ThumbnailUrls.clear();
    }
    memoryReturn_->afterGone(std::move(gone));
}

void TFrmC::PgcChange()
{
    Page* page = activePage();
    if (!page)
        return;
    // The memo belongs to the tab it was opened on.
    PnlThMemo->hide();
    touchRecent(page);
    LastTabClick = TickCount() - kTabClickForget;
    restorePage(page);
    releaseIdlePages();

    if (TCh2Thread* thread = page->thread(); thread && !thread->Freed) {
        // A thread tab: the in-page search starts over. (The start puts
        // the keys where they belong at its end, whichever tab took them.)
        ResetFindBookmark();
        thread->RefreshState();
        return;
    }

    // A web page, a blank page or the information tab.
    const std::string url = page->browser()->locationUrl();
    const std::string& caption = page->caption();
    ThreadStateInfo info;
    info.caption = caption;
    info.windowCaption = caption.empty() ? std::string("Zavel2") : "Zavel2 - " + caption;
    info.memoImage = fileExists(Cfg.LogPath + "Information.mem") ? 73 : 72;
    info.markEnabled = false;
    info.markHint = utf8ToSjis("しおり未設定");
    info.bookmark = {utf8ToSjis("お気に入りに登録(&A)"), utf8ToSjis("お気に入りに登録"), 52, false};
    info.store = {utf8ToSjis("スレッド倉庫に入れる(&S)"), utf8ToSjis("スレッド倉庫に入れる"), 54, false};
    info.url = url;
    window_->showUrl(url);
    window_->setMainCaption(info.windowCaption);
    SetThreadTitle(caption, "");
    setMarkJumpState(false, std::string());
    window_->showWebPageState(info);
    FocusBrowser(page->browser());
}

void TFrmC::ShowMemoPanel(bool on)
{
    if (!on || Pgc->count() == 0) {
        PnlThMemo->hide();
        return;
    }
    TCh2Thread* thread = GetActiveThread();
    PnlThMemo->openFor(MemoFileOfTab(thread ? thread->MemoFilePath() : std::string()));
    PnlThMemo->show();
    placeMemoPanel();
    PnlThMemo->raise();
}

bool TFrmC::memoPanelShowing() const
{
    return !PnlThMemo->isHidden();
}

void TFrmC::placeAtRightEdge(QWidget* panel, int width)
{
    // From the top of the tabs down, its right edge on the pane's.
    const int top = Pgc->mapTo(this, QPoint(0, 0)).y();
    panel->setGeometry(this->width() - width, top, width, std::max(0, height() - top - 2));
}

void TFrmC::placeMemoPanel()
{
    if (!PnlThMemo->isHidden())
        placeAtRightEdge(PnlThMemo,
                         std::clamp(Cfg.Frm_C.MemoWidth, ThreadMemoPanel::kMinWidth, ThreadMemoPanel::kMaxWidth));
}

void TFrmC::placeThumbnailList()
{
    if (!PnlThumbnailList)
        return;
    if (!PnlThumbnailList->isHidden())
        placeAtRightEdge(PnlThumbnailList, std::clamp(Cfg.Frm_C.ThumbnailListWidth, ThumbnailListPanel::kMinWidth,
                                                      ThumbnailListPanel::kMaxWidth));
    // The progress of a save stays in sight, also without the list.
    if (PnlThumbnailList->PnlDownload && !PnlThumbnailList->PnlDownload->isHidden())
        PnlThumbnailList->placeDownloadPanel();
}

void TFrmC::ShowThumbnailList(bool on)
{
    if (!on || Pgc->count() == 0) {
        if (PnlThumbnailList) {
            PnlThumbnailList->ThumbnailUrls.clear();
            PnlThumbnailList->hide();
        }
        return;
    }
    thumbnailPanel();
    Cfg.Frm_C.ThumbnailListWidth = std::max(Cfg.Frm_C.ThumbnailListWidth, ThumbnailListPanel::kMinWidth);
    PnlThumbnailList->UpdThumbnailList->blockSignals(true);
    PnlThumbnailList->UpdThumbnailList->setValue(Cfg.Frm_C.ThumbnailListWidth);
    PnlThumbnailList->UpdThumbnailList->blockSignals(false);
    PnlThumbnailList->show();
    placeThumbnailList();
    PnlThumbnailList->raise();
    PnlThumbnailList->ThumbnailUrls.clear();
    BuildThumbnailList();
}

ThumbnailListPanel* TFrmC::thumbnailPanel()
{
    if (!PnlThumbnailList) {
        PnlThumbnailList = new ThumbnailListPanel(this, factory_());
        // A save belongs to the tab it was started on: closing that tab stops it.
        PnlThumbnailList->onSaveStarted = [this] { imageSaveTab_ = activePage(); };
        PnlThumbnailList->onReload = [this] { BuildThumbnailList(); };
        PnlThumbnailList->onPlace = [this] { placeThumbnailList(); };
        PnlThumbnailList->onJump = [this](const std::string& number) {
            if (Browser* browser = GetActiveBrowser())
                ScrollToAnchor(browser, number);
        };
        PnlThumbnailList->onSettings = [this] { window_->openSettingsPage(kImageSettingsPage); };
        PnlThumbnailList->onHoverPost = [this](const std::string& number) { showListPostPopup(number); };
        PnlThumbnailList->onPicture = [this](const std::string& url, bool ctrl) {
            if (ctrl)
                OpenUrlInBrowser(url);
            else
                window_->showImageLink(url);
        };
    }
    return PnlThumbnailList;
}

void TFrmC::showListPostPopup(const std::string& number)
{
    // The list always opens an HTML popup, whatever the popup setting says.
    TCh2Thread* thread = GetActiveThread();
    if (!thread || thread->Freed || number.empty() || number.size() > 6 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    const int n = std::stoi(number);
    std::string plain;
    {
        std::lock_guard<std::recursive_mutex> hold(thread->ListLock);
        if (n < 1 || n > thread->DatLines.count())
            return;
        plain = "\n" + DatLineToText(n, thread->DatLines[n - 1]);
    }
    const std::string html = MakePopupHtml(*thread, number + ",");
    TFrmHint* open = HintPopup;
    if (open && open->isVisible() && open->pinned()) {
        open->SetPopupText(html);
        return;
    }
    if (open && !open->Closing)
        open->close();
    HidePlainHint();
    const QPoint cursor = popupInput().cursorPos();
    auto* popup = new TFrmHint(this, this, cursor.x(), cursor.y(), html, plain, 0);
    popup->showPopup();
    HintPopup = popup;
    FocusBrowser(PnlThumbnailList->browser());
}

void TFrmC::pageShowsAnotherThread(Page* page)
{
    // The list is the active thread's: only the active tab's change matters
    // (a background tab's thread is listed when its tab becomes active).
    if (page != activePage() || !thumbnailListShowing())
        return;
    PnlThumbnailList->ThumbnailUrls.clear();
    BuildThumbnailList();
}

bool TFrmC::thumbnailListShowing() const
{
    return PnlThumbnailList && !PnlThumbnailList->isHidden();
}

void TFrmC::BuildThumbnailList()
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread || !PnlThumbnailList)
        return;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::recursive_mutex> hold(thread->ListLock);
        lines = thread->DatLines.lines();
    }
    PnlThumbnailList->WriteThumbnailHtml(BuildThumbnailHtml(lines, Cfg.HtmlHint.ImageExt,
                                                            Cfg.Frm_C.ThumlistImageWidth,
                                                            PnlThumbnailList->ThumbnailUrls));
}

void TFrmC::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMemoPanel();
    placeThumbnailList();
}

void TFrmC::ApplyTabSettings()
{
    const FrmCSettings& s = Cfg.Frm_C;
    Pgc->setTabPosition(s.TabPos ? QTabWidget::South : QTabWidget::North);
    // 0 buttons and 1 flat buttons draw without a frame, 2 as tabs; any
    // other value keeps the style.
    if (s.TabStyle == 0 || s.TabStyle == 1)
        Pgc->setDocumentMode(true);
    else if (s.TabStyle == 2)
        Pgc->setDocumentMode(false);
    Pgc->tabBar()->setStyleSheet(s.TabAutoSize ? QString()
                                               : QStringLiteral("QTabBar::tab { width: %1px; }").arg(kFixedTabWidth));
    setTabsMultiLine(Pgc, s.TabMultiLine);
    if (Pgc->count() > 0)
        PgcChange();
}

void TFrmC::NavigateInTab(const std::string& url, Browser* browser)
{
    if (!browser) {
        if (Pgc->count() == 0)
            AddThreadTab(0);
        browser = GetActiveBrowser();
    }
    if (!browser)
        return;
    if (browser->tag()) {
        ThreadBrowserTab* tab = AddThreadTab(activePageIndex() + 1);
        browser = tab->browser();
    }
    browser->navigate(url);
}

std::string TFrmC::GetLinkAtCursor() const
{
    Browser* browser = GetActiveBrowser();
    if (!browser)
        return {};
    const BrowserLink& link = browser->hoveredLink();
    return link.url.empty() ? link.href : link.url;
}

std::string TFrmC::GetActiveLink(Browser* browser) const
{
    if (!browser || !activePage())
        return {};
    return sjisReplaceAll(browser->activeLinkHref(), "&amp;", "&", true);
}

void TFrmC::SetThreadTitle(const std::string& caption, const std::string& hint)
{
    titleCaption_ = caption;
    titleHint_ = hint;
    ButThreadTitle->setText(tabText(caption));
    ButThreadTitle->setToolTip(sjisToQString(hint));
}

std::string TFrmC::threadTitleCaption() const
{
    return titleCaption_;
}

std::string TFrmC::threadTitleHint() const
{
    return titleHint_;
}

// ---------------------------------------------------------------------------
// Mouse

void TFrmC::TabMouseRelease(int index, Qt::MouseButton button, bool shift)
{
    const int64_t now = TickCount();
    if (index < 0 || index >= Pgc->count()) {
        LastTabClick = now;
        return;
    }
    if (button == Qt::LeftButton) {
        if (now - LastTabClick < kTabDoubleClickMs) {
            LastTabClick = now - kTabClickForget;
            window_->renewActivePage();
        } else {
            LastTabClick = now;
        }
    } else if (button == Qt::MiddleButton) {
        if (shift) {
            Pgc->setCurrentIndex(index);
            window_->closeAllPages();
        } else {
            CloseThreadTab(index);
        }
        LastTabClick = TickCount() - kTabClickForget;
    }
}

void TFrmC::WheelOnTabs(int delta)
{
    const int count = Pgc->count();
    const int current = Pgc->currentIndex();
    if (count > 0 && current >= 0 && delta != 0) {
        const int step = delta < 0 ? 1 : -1;
        for (int n = 1; n < count; ++n) {
            const int i = ((current + step * n) % count + count) % count;
            if (Pgc->tabBar()->isTabVisible(i)) {
                setCurrentQuietly(i);
                break;
            }
        }
    }
    PgcChange();
}

void TFrmC::ButThreadTitleClick(bool shift)
{
    TCh2Thread* thread = GetActiveThread();
    if (!thread || thread->Freed || !thread->Board || !Ch2Obj)
        return;
    Ch2Obj->OpenUrl(thread->Board->Url, Cfg.Frm_B.NewTabOpen ? 1 : 0, shift, false, false);
}

bool TFrmC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Pgc->tabBar()) {
        QTabBar* bar = Pgc->tabBar();
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            const int index = tabIndexAt(bar, e->position().toPoint());
            const bool shift = e->modifiers().testFlag(Qt::ShiftModifier);
            const Qt::MouseButton button = e->button();
            // Closing a tab must not happen under the tab bar's own handler.
            if (button == Qt::MiddleButton) {
                QMetaObject::invokeMethod(this, [this, index, shift] { TabMouseRelease(index, Qt::MiddleButton, shift); },
                                          Qt::QueuedConnection);
                return true;
            }
            TabMouseRelease(index, button, shift);
        } else if (event->type() == QEvent::Wheel) {
            // The tab row changes tabs with the wheel only when the setting
            // says so; it never scrolls them by itself.
            if (Cfg.Main.WheelTabChange)
                WheelOnTabs(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The model's side

std::string TFrmC::infoPageUrl()
{
    return Cfg.InfoPageUrl;
}

bool TFrmC::startDisplayWorker(TCh2Thread& thread, ThreadTab* tab, const std::string& fileName, int jumpTo,
                               bool fetch, int, bool preview, bool background)
{
    std::shared_ptr<ThreadBrowserTab> handle = tab ? tabHandle(tab) : nullptr;
    // A worker may add to the document: it has to be there first.
    if (handle)
        restorePage(static_cast<Page*>(handle.get()));
    if (!handle && fileName.empty())
        // Nowhere to show it: the new posts are fetched and stored all the same.
        return startPlainThreadFetch(thread, tab, fileName, jumpTo, fetch, 0, preview, background);
    return TThBrows::Start(thread, handle, fileName, jumpTo, fetch, preview, background);
}

void TFrmC::showThreadState(TCh2Thread& thread)
{
    const ThreadStateInfo info = threadStateInfo(thread);
    // The address box follows the thread shown, whatever put it there last.
    window_->showUrl(info.url);
    SetThreadTitle(info.caption, info.titleHint);
    setMarkJumpState(info.markEnabled, info.markNumber);
}

void TFrmC::openInNewTab(const std::string& url)
{
    ThreadBrowserTab* tab = AddThreadTab(activePageIndex() + 1);
    tab->browser()->navigate(url);
    FocusBrowser(tab->browser());
}

void TFrmC::openInActiveTab(const std::string& url)
{
    if (Pgc->count() == 0)
        AddThreadTab(0);
    Browser* browser = GetActiveBrowser();
    if (!browser)
        return;
    browser->navigate(url);
    FocusBrowser(browser);
}

bool TFrmC::activeTabShowsWebPage() const
{
    Page* page = activePage();
    return page && !page->thread();
}

bool TFrmC::threadPaneShowing() const
{
    return isVisible();
}

bool TFrmC::mainWindowClosing() const
{
    return window_->mainWindowClosing();
}

void TFrmC::focusThreadPane()
{
    // The keys belong to the page of the active tab, as after a click into
    // it: the pane's own frame takes none of them (PageDown, End, Space and
    // the arrows would go nowhere). Without a page the pane holds the focus.
    if (Page* page = activePage(); page && page->sheet() && page->sheet()->focusProxy()) {
        page->sheet()->setFocus(Qt::OtherFocusReason);
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------

TFrmC* installThreadViewer(QDockWidget* dock, ThreadViewerWindow* window)
{
    auto* pane = new TFrmC(dock);
    pane->setViewerWindow(window);
    if (dock)
        dock->setWidget(pane);
    pane->ApplyTabSettings();
    setBuiltinBrowserHost(pane);
    setBrowserFocusHost(pane);
    return pane;
}
