#include "mainwin/window/TFrmMain.h"
#include "mainwin/window/ThemeApply.h"
#include "view/look/AviClip.h"
#include "view/look/Theme.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QPointer>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QBasicTimer>
#include <QStyle>
#include <QTimerEvent>
#include <QHelpEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "mainwin/bars/BoardButtonBar.h"
#include "mainwin/plugins/PluginMenu.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/WindowKeys.h"
#include "mainwin/window/DockLayout.h"
#include "mainwin/commands/MainCommandContext.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/MainSettingsHost.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/window/MainWindowShared.h"
#include "mainwin/panes/RssReaderLink.h"
#include "mainwin/commands/MessageFilter.h"
#include "mainwin/bars/UrlBar.h"
#include "view/find/FindBar.h"
#include "view/thread/TDlgKeyword.h"
#include "view/popup/LinkedPopup.h"
#include "view/popup/TFrmHint.h"
#include "mainwin/window/TDownLoad.h"
#include "mainwin/window/StartNotices.h"
#include "mainwin/window/TFrmMessBox.h"
#include "mainwin/window/WindowPlacement.h"
#include "platform/files/IniFile.h"
#include "platform/desktop/TitleFit.h"
#include "platform/desktop/WindowPlace.h"
#include "mainwin/panes/TabHistory.h"
#include "mainwin/app/TempFolder.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "view/popup/ImagePopup.h"
#include "mainwin/bars/MenuBuilder.h"
#include "mainwin/bars/ToolBars.h"
#include "view/look/MenuStyle.h"
#include "view/look/ThemedTabs.h"
#include "view/look/TreeImages.h"
#include "model/fetch/LoginService.h"
#include "posting/TDlgEditor.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "rss/TThRss.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/text/ColorHelpers.h"
#include "shared/files/KeptTempFiles.h"
#include "shared/files/SafePath.h"
#include "shared/files/Scrambler.h"
#include "shared/files/Skin.h"
#include "shared/desktop/StatusText.h"
#include "shared/desktop/ToolsMenu.h"
#include "view/render/PostRenderer.h"

using namespace mainwinshared;

namespace {

QDockWidget* makePane(QMainWindow* owner, const char* name, const QString& title, Qt::DockWidgetArea area) {
    auto* d = new QDockWidget(title, owner);
    d->setObjectName(QLatin1String(name));
    d->setWidget(new QWidget(d));
    owner->addDockWidget(area, d);
    return d;
}


bool isFolder(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).isDir();
}

// A skin folder holds a header template.
bool holdsHeader(const QDir& folder) {
    for (const QString& name : folder.entryList(QDir::Files)) {
        const QString lower = name.toLower();
        if (lower == QLatin1String("header.htm") || lower == QLatin1String("header.html")) return true;
    }
    return false;
}

}  // namespace

TFrmMain::TFrmMain(const std::string& dataRoot, QWidget* parent, TFrmC::BrowserFactory browsers)
    : QMainWindow(parent) {
    FormCreate(dataRoot, std::move(browsers));
}

TFrmMain::~TFrmMain() {
    disconnect(focusWatch_);
    // The panes are torn down after the window's own part: the board tree,
    // made active by the keys moving as they go, asks nothing of it then.
    if (PaneA) PaneA->windowClosing = [] { return true; };
    FormDestroy();
    model_.reset();
    if (modelUiHost() == UiHost) setModelUiHost(nullptr);
    if (statusBarSink() == this) setStatusBarSink(nullptr);
    if (messageBoxHost() == this) setMessageBoxHost(nullptr);
    if (messageWindowHost() == this) setMessageWindowHost(nullptr);
    if (settingsWindowHost() == this) setSettingsWindowHost(nullptr);
    setMainHttpClient(nullptr);
}

void TFrmMain::FormCreate(const std::string& dataRoot, TFrmC::BrowserFactory browsers) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Zavel2"));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    // No command is enabled or disabled by context during start-up.
    Commands = new CommandRegistry(this);
    Commands->detachUpdate();
    EditorBrowsers = browsers;
    createPanes(std::move(browsers));
    createStatusBar();

    MainPanes panes;
    panes.window = this;
    panes.FrmA = FrmA;
    panes.FrmB = FrmB;
    panes.FrmC = FrmC;
    panes.FrmD = FrmD;
    panes.boardTree = PaneA;
    panes.boardBar = TlbBoard;
    panes.threadLists = PaneB;
    panes.favouriteBoards = PaneD;
    panes.viewer = PaneC;
    panes.busyIndicator = AnmAvi;
    panes.busyClip = BusyClip;
    UiHost = new MainUiHost(panes, this);
    startNotices_ = new StartNotices(this);
    createCommands();
    createMenus();
    installWindowEvents();
    createUrlBar();
    Bars = new ToolBars(*this, *Commands);
    Bars->buildStatusTools(UiHost->bbsMenu(), PmnSkin);
    Bars->useContextMenu(makeToolBarMenu(*Commands, this));
    // Every menu in the theme's colours.
    installMenuStyle();

    setStatusBarSink(this);
    setMessageBoxHost(this);
    setMessageWindowHost(this);
    setSettingsWindowHost(this);
    setMainHttpClient(&IdhTitle);

    ShuttingDown = false;
    // A run of its own: what an earlier window's end stopped goes again.
    setRunEnding(false);
    Cfg.StartupDone = false;
    EnvReady = InitAppEnvironment(dataRoot, &UrlHistory);
    Cfg.EnvReady = EnvReady;
    if (!EnvReady) return;
    // What earlier runs kept in the temporary folder, for editors and the
    // reader, stays kept until it is taken back.
    openKeptTempFiles(Cfg.ConfPath + kKeptTempFilesList, Cfg.TempPath);
    UrlBox->reloadHistory();
    Cfg.Std2chSkin = false;
    Cfg.LastFindText.clear();
}

void TFrmMain::createCommands() {
    CommandHandlers = new MainCommands(*this, *Commands);
    CommandHandlers->bindHandlers();
    Commands->setContextProvider([this] { return commandContext(); });
    Commands->installOn(this);
    // The pane commands' marks follow the panes however they are shown or hidden.
    const std::pair<QDockWidget*, const char*> paneMarks[] = {
        {FrmA, "ActShowApain"}, {FrmB, "ActShowBpain"}, {FrmC, "ActShowCpain"}, {FrmD, "ActShowDpain"}};
    for (const auto& [dock, name] : paneMarks) {
        QAction* mark = Commands->action(name);
        connect(dock, &QDockWidget::visibilityChanged, mark, [dock, mark] { mark->setChecked(!dock->isHidden()); });
    }
}

CommandContext TFrmMain::commandContext() const {
    CommandSources s;
    s.model = model_.get();
    s.FrmA = FrmA;
    s.FrmB = FrmB;
    s.FrmC = FrmC;
    s.FrmD = FrmD;
    s.boardTree = PaneA;
    s.threadLists = PaneB;
    s.viewer = PaneC;
    s.keywordWindowOpen = !KeywordWindow.isNull();
    return MakeCommandContext(s);
}

void TFrmMain::createMenus() {
    auto submenu = [this](QMenu* parent, const char* objectName, const char* caption) {
        QMenu* m = parent ? parent->addMenu(QString::fromUtf8(caption)) : menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QLatin1String(objectName));
        return m;
    };
    MnuFile = submenu(nullptr, "MnuFile", "ファイル(&F)");
    Commands->addCommands(MnuFile, {"ActFileLogUtil", "ActFileImport", "ActFileOpenDat", "ActFileKakikomi", "-",
                                    "ActFileOutputDat", "ActFileInputDat", "-", "ActFileExit"});
    MnuCtrl = submenu(nullptr, "MnuCtrl", "コントロール(&C)");
    Commands->addCommands(MnuCtrl, {"ActCtrlOnline", "ActCtrlLogsave", "ActCtrlLogin", "ActCtrlMouseGestureMode", "-",
                                    "ActCtrlFind", "ActCtrlRoundAll", "ActCtrlNetworkStop", "-", "ActCtrlRoundStore",
                                    "-", "ActCtrlConf"});
    MnuBoardList = submenu(nullptr, "MnuBoardList", "板一覧(&B)");
    // The networks' radio items, shared with the tray menu.
    QAction* bbs = MnuBoardList->addMenu(UiHost->bbsMenu());
    bbs->setObjectName(QStringLiteral("MnuBoardListBbs"));
    Commands->addCommands(MnuBoardList, {"ActBoardlistOpen", "-", "ActBoardlistAdd", "ActBoardlistRefresh"});
    MnuThreadList = submenu(nullptr, "MnuThreadList", "スレッド一覧(&L)");
    Commands->addCommands(MnuThreadList, {"ActThreadListOpen", "ActThreadListOpenEX", "ActThreadListReShow",
                                          "ActThreadListRefresh", "ActThreadListBrowserEX", "ActThreadListMakeThread",
                                          "-", "ActThreadListReZavel", "ActThreadListZavelAuto",
                                          "ActThreadZavelConfig"});
    MnuThread = submenu(nullptr, "MnuThread", "スレッド(&T)");
    Commands->addCommands(MnuThread, {"ActThreadReShow", "ActThreadRenew", "ActThreadReget", "ActThreadBrowser",
                                      "ActThreadEdit", "ActThreadGoNo", "ActThreadLogDalete", "-",
                                      "ActThreadFrontpage", "ActThreadNextpage", "ActThreadPageClose",
                                      "ActThreadPageCloseAll", "-"});
    QMenu* hiding = submenu(MnuThread, "MnuThreadZavel", "あぼ～ん(&A)");
    Commands->addCommands(hiding, {"ActThreadReZavel", "ActThreadZavelAuto", "ActThreadZavelQuery", "-",
                                   "ActThreadZavelConfig"});
    Commands->addCommands(MnuThread, {"-", "ActThreadExtract", "ActThreadSave", "ActThreadAddBrocra",
                                      "ActThreadMobile"});
    MnuRSS = submenu(nullptr, "MnuRSS", "RSSリーダー(&R)");
    Commands->addCommands(MnuRSS, {"ActRSSEntry", "ActRSSRefreshAll"});
    MnuShow = submenu(nullptr, "MnuShow", "表示(&S)");
    Commands->addCommands(MnuShow, {"ActShowApain", "ActShowBpain", "ActShowCpain", "ActShowDpain"});
    Commands->addCommands(submenu(MnuShow, "MnuShowActive", "アクティブ(&T)"),
                          {"ActShowActiveA", "ActShowActiveB", "ActShowActiveC", "ActShowActiveD"});
    Commands->addCommands(MnuShow, {"ActShowDockFixed", "-"});
    Commands->addCommands(submenu(MnuShow, "MnuShowToolBar", "ツールバー(&O)"),
                          {"ActShowBarM", "ActShowBarURL", "ActShowBarBut", "ActShowBarA", "ActShowBarBBS",
                           "ActShowBarB", "ActShowBarBFind", "ActShowBarC", "ActShowBarThTitle", "ActShowBarFind"});
    Commands->addCommands(submenu(MnuShow, "MnuShowTab", "スレッド一覧タブ(&P)"),
                          {"ActShowTabStockList", "ActShowTabFindList"});
    Commands->addCommands(MnuShow, {"ActShowIEHint", "-"});
    MnuShowTheme = submenu(MnuShow, "MnuShowTheme", "テーマ(&M)");
    auto refillThemes = [this] {
        fillThemeMenu(MnuShowTheme, Cfg.ThemePath, Cfg.Theme.ThemeName,
                      [this](QAction* item) { chooseTheme(*Commands, this, item); });
    };
    refillThemes();
    connect(MnuShowTheme, &QMenu::aboutToShow, this, refillThemes);
    Commands->addCommands(MnuShow, {"-", "ActShowCustomize", "ActShowKeylist", "ActShowReset"});
    MnuGear = submenu(nullptr, "MnuGear", "ツール(&G)");
    Commands->addCommands(MnuGear, {"ActGearConf", "ActGearSkinview", "ActGearNtp"});
    // Before the separator: the outside tools' items after it are rebuilt.
    Plugins = new PluginMenu(MnuGear, this);
    MnuGearSep = MnuGear->addSeparator();
    MnuGearSep->setObjectName(QStringLiteral("MnuGearSep"));
    PmnSkin = submenu(nullptr, "PmnSkin", "スキン(&K)");
    skinGroup_ = new QActionGroup(this);
    skinGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    MnuHelp = submenu(nullptr, "MnuHelp", "ヘルプ(&H)");
    Commands->addCommands(MnuHelp, {"ActHelpHelp", "ActHelpZavel", "ActHelpMonazilla", "ActHelpInfo",
                                    "ActHelpAutoUpdate", "-", "ActHelpAbout", "ActHelpTest"});
    fillPaneMenus();
}

void TFrmMain::fillPaneMenus() {
    auto byName = [this](const char* name) { return Commands->findCommand(name); };
    PaneA->fillMenus(byName);
    PaneB->fillMenus(byName);
    // The tab menu's copy commands copy the page's board: those of the
    // command module, not the main list's, which copy the selected thread.
    for (const char* name : {"ActThreadListUrlCopy", "ActThreadListTitleCopy", "ActThreadListUrlCopyEX"}) {
        QAction* thread = Commands->action(name);
        if (PaneB->MnuThreadListTab->actions().contains(thread)) {
            PaneB->MnuThreadListTab->insertAction(thread, Commands->subAction(name));
            PaneB->MnuThreadListTab->removeAction(thread);
        }
    }
    // The thread viewer's tab menu: its commands before the property item.
    QMenu* tabs = PaneC->MnuTab;
    QAction* property = PaneC->MnuTabShowThreadProperty;
    auto insert = [this, tabs, property](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (std::string_view(name) == "-") {
                auto* line = new QAction(tabs);  // owned by the menu
                line->setSeparator(true);
                tabs->insertAction(property, line);
            } else if (QAction* a = Commands->findCommand(name)) {
                tabs->insertAction(property, a);
            }
        }
    };
    insert({"ActThreadPageClose", "ActThreadPageDeleteClose", "ActThreadPageCloseOther", "ActThreadPageCloseAll",
            "ActThreadReget", "ActFileSaveToHTML", "ActFileOpenDat", "ActThreadUrlCopy", "ActThreadTitleCopy",
            "ActThreadUrlCopyEX", "-"});
    auto* hiding = new QMenu(QStringLiteral("あぼ～ん(&A)"), tabs);
    Commands->addCommands(hiding, {"ActThreadReZavel", "ActThreadZavelAuto", "ActThreadZavelQuery", "-",
                                   "ActThreadZavelConfig"});
    tabs->insertMenu(property, hiding);
    insert({"-", "ActThreadAutoRenewConf", "ActThreadRock", "-", "ActThreadAddBrocra", "ActThreadMobile", "-"});
}

void TFrmMain::createUrlBar() {
    TlbURL = new QToolBar(QStringLiteral("URL"), this);
    TlbURL->setObjectName(QStringLiteral("TlbURL"));
    UrlBox = new UrlBar(UrlHistory, TlbURL);
    TlbURL->addWidget(UrlBox);
    addToolBar(Qt::TopToolBarArea, TlbURL);
    // The panes show what they select in the box.
    PaneA->showUrl = [this](const std::string& url) { showUrl(url); };
    PaneB->showUrl = [this](const std::string& url) { showUrl(url); };
    PaneD->showUrl = [this](const std::string& url) { showUrl(url); };
}

void TFrmMain::showUrl(const std::string& url) {
    // What the panes show goes by the scheme it is fetched with: a favourite
    // or a list line under http of a board on https shows https.
    if (UrlBox) UrlBox->showUrl(Ch2Obj ? Ch2Obj->AddressAsOpened(url) : url);
}

void TFrmMain::createPanes(TFrmC::BrowserFactory browsers) {
    FrmA = makePane(this, "FrmA", QStringLiteral("Aペイン"), Qt::LeftDockWidgetArea);
    FrmB = makePane(this, "FrmB", QStringLiteral("Bペイン"), Qt::RightDockWidgetArea);
    FrmC = makePane(this, "FrmC", QStringLiteral("Cペイン"), Qt::RightDockWidgetArea);
    FrmD = makePane(this, "FrmD", QStringLiteral("Dペイン"), Qt::LeftDockWidgetArea);
    splitDockWidget(FrmB, FrmC, Qt::Vertical);
    splitDockWidget(FrmA, FrmD, Qt::Vertical);
    FrmC->setFeatures(kViewerFeatures);
    dockShares_ = new DockShares(this, FrmC, {FrmA, FrmB, FrmD});

    PaneA = installBoardTreePane(this, FrmA);
    TlbBoard = findChild<BoardButtonBar*>();

    PaneB = installThreadListPane(FrmB);
    linkPanes(PaneA, PaneB);
    PaneA->setIconProvider(treeImage);
    PaneA->setNetworkIconProvider([](int position) {
        // The main network, the other boards, the feeds.
        static const int pictures[] = {30, 32, 51};
        return position >= 0 && position < 3 ? treeImage(pictures[position]) : QIcon();
    });
    PaneB->setIconProvider(treeImage);
    // Tabs number their pictures in the tool pictures, not the tree's.
    PaneA->setTabIconProvider(toolImage);
    PaneB->setTabIconProvider(toolImage);
    PaneA->runCommand = [this](const std::string& name) { return runAction(name.c_str()); };
    PaneA->windowClosing = [this] { return MainClosing; };
    PaneB->runCommand = [this](const std::string& name) { return runAction(name.c_str()); };

    PaneD = installFavouriteBoardsPane(FrmD);
    PaneD->askText = [this](const std::string& caption, const std::string& prompt, std::string& text) {
        return CommandHandlers && CommandHandlers->askText && CommandHandlers->askText(caption, prompt, text);
    };
    PaneD->networkIcon = [](int kind) {
        // The main network, the other boards, the feeds, as the network box shows them.
        return kind == 0 ? treeImage(30) : kind == 99 ? treeImage(32) : kind == 50 ? treeImage(51) : QIcon();
    };
    PaneD->focusThreadList = [this] {
        if (FrmB->isVisible()) PaneB->setFocus();
    };
    PaneD->setMoveEnabled = [this](bool enabled) {
        for (const char* name : {"ActBbmUp", "ActBbmDown"})
            if (QAction* a = Commands->action(name)) a->setEnabled(enabled);
    };
    PaneD->shown = [this] {
        const std::pair<const char*, bool> marks[] = {
            {"ActBbmMulti", Cfg.Frm_D.MultiMode}, {"ActBbmAuto", Cfg.Frm_D.Auto}, {"ActBbmNoSmall", Cfg.Frm_D.NoSmall}};
        for (const auto& [name, on] : marks)
            if (QAction* a = Commands->action(name)) a->setChecked(on);
    };
    for (const char* name : {"ActBbmOpenBoard", "-", "ActBbmUp", "ActBbmDown", "ActBbmDelete", "-", "ActBbmMulti",
                             "ActBbmAuto", "ActBbmNoSmall"}) {
        if (std::string_view(name) == "-")
            PaneD->ActionToolBar1->addSeparator();
        else if (QAction* a = Commands->action(name))
            PaneD->ActionToolBar1->addAction(a);
    }

    if (browsers) {
        PaneC = new TFrmC(FrmC, std::move(browsers));
        FrmC->setWidget(PaneC);
        PaneC->setViewerWindow(this);
        PaneC->ApplyTabSettings();
        setBuiltinBrowserHost(PaneC);
        setBrowserFocusHost(PaneC);
    } else {
        PaneC = installThreadViewer(FrmC, this);
    }
    PaneC->setIconProvider(toolImage);
    // The scrapbook list shows its posts in the thread view's popup.
    PaneB->showScrapbookPost = [this](const std::string& url) { showScrapbookPost(url); };
    PaneB->closePostPopup = [this] {
        if (PaneC) ClosePopup(PaneC->HintPopup);
    };
}

void TFrmMain::showScrapbookPost(const std::string& url) {
    std::string host, board, datFile, dir, option;
    if (!PaneC || !Ch2Obj || Ch2Obj->ParseUrl(url, host, board, datFile, dir, option) != 2) return;
    const int n = TCh2Object::ToIntOrZero(option);
    if (n < 1) return;
    // Read from the thread's stored log; nothing is fetched or made.
    std::string html, plain;
    OtherThreadPopupTexts(host, board, datFile, n, n, PaneC->GetActiveThread(), html, plain);
    PaneC->HintPopup = ShowPopup(PaneC, PaneC, html, plain);
}

namespace {
// How long a normal size must stay before it becomes the saved one.
constexpr int kNormalSizeSettleMs = 300;
// How often, and how far apart, a start waits for its window to be shown
// before it maximises it.
constexpr int kMaximizeTries = 100;
constexpr int kMaximizeRetryMs = 20;
}  // namespace

void TFrmMain::applyMainWindowBounds() {
    auto& m = Cfg.Main;
    const QList<QRect> screens = screenAreas();
    // No size saved yet: the first start takes most of the screen.
    const bool saved = IniFile(Cfg.ConfPath + "Config.ini").valueExists("Main", "Form_Width");
    // A saved place off every screen comes back onto one.
    const QRect wanted = !saved && !screens.isEmpty()
                             ? firstStartGeometry(screens.front())
                             : QRect(m.Form_Left, m.Form_Top, m.Form_Width > 0 ? m.Form_Width : 750,
                                     m.Form_Height > 0 ? m.Form_Height : 550);
    restoreWindowGeometry(*this, wanted);
    // The place as kept on a screen, and the size as asked unless a screen
    // made it smaller: the panes' minimum before they settle may make the
    // window larger for a moment, and that size is not the user's.
    const QRect r(geometry().topLeft(), wanted.size().boundedTo(geometry().size()));
    // What is shown is what the next start gives again.
    m.Form_Left = r.left();
    m.Form_Top = r.top();
    m.Form_Width = r.width();
    m.Form_Height = r.height();
}

void TFrmMain::collectLiveSettings() {
    commitNormalSize();
    Cfg.Main.WndState = shownMaximized() ? 1 : 0;
    // What the user chose, not what is on screen: while the window sits in
    // the tray (or the session is ending) every child of it reads as not
    // visible, and saving that would bring the next start up without them.
    Cfg.Main.ShowMenu = menuBar()->isVisibleTo(this);
    struct {
        QDockWidget* dock;
        PanePlacement* cells;
    } panes[] = {{FrmA, &Cfg.Frm_A}, {FrmB, &Cfg.Frm_B}, {FrmC, &Cfg.Frm_C}, {FrmD, &Cfg.Frm_D}};
    for (auto& p : panes) {
        p.cells->Show = p.dock->isVisibleTo(this);
        p.cells->Out = p.dock->isFloating();
        if (p.dock->isFloating()) {
            // The favourite-boards pane is saved where it was and at the
            // height it rolls down to, as it keeps them itself: a window the
            // window manager is still answering may read otherwise.
            QRect r = p.dock->geometry();
            if (p.dock == FrmD && PaneD) r = QRect(PaneD->floatingPlace(), QSize(r.width(), PaneD->unrolledHeight()));
            p.cells->Top = r.top();
            p.cells->Left = r.left();
            p.cells->Bottom = r.top() + r.height();
            p.cells->Right = r.left() + r.width();
        }
    }
}

void TFrmMain::applyPanePlacement() {
    struct {
        QDockWidget* dock;
        const PanePlacement* cells;
    } panes[] = {{FrmA, &Cfg.Frm_A}, {FrmB, &Cfg.Frm_B}, {FrmC, &Cfg.Frm_C}, {FrmD, &Cfg.Frm_D}};
    for (auto& p : panes) {
        if (!p.cells->Out || p.dock == FrmC) continue;
        // Floated and placed while hidden: a pane floated while shown is put
        // on the screen where it lay docked and moved after, and a busy
        // window manager may keep it at that first place. Whole on a screen,
        // at its saved size as far as the screen allows.
        p.dock->hide();
        p.dock->setAttribute(Qt::WA_DontShowOnScreen, false);
        p.dock->setFloating(true);
        const int w = p.cells->Right - p.cells->Left, h = p.cells->Bottom - p.cells->Top;
        const QRect saved(p.cells->Left, p.cells->Top, w, h);
        if (w <= 0 || h <= 0) continue;
        if (p.dock == FrmD && PaneD)
            PaneD->placeFloating(saved);
        else
            restoreWindowGeometry(*p.dock, saved, OnScreen::Whole);
    }
    // A floating pane is shown once the window is on its way to the screen:
    // one mapped before the window it belongs to is not known as that
    // window's by the window manager, which may then stack the window over
    // it, out of the reader's reach.
    for (auto& p : panes) {
        const bool later = p.cells->Show && p.dock->isFloating() && p.dock != FrmC;
        p.dock->setVisible(p.cells->Show && !later);
        if (later)
            QTimer::singleShot(0, this, [this, dock = QPointer<QDockWidget>(p.dock)] {
                if (!dock || ShuttingDown || MainClosing || !dock->isFloating()) return;
                // Without taking the keys from the window, as when it came with it.
                const bool quiet = dock->testAttribute(Qt::WA_ShowWithoutActivating);
                dock->setAttribute(Qt::WA_ShowWithoutActivating);
                dock->show();
                dock->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
            });
    }
    // A layout saved by hand-edited files may still float the viewer.
    if (FrmC->isFloating()) FrmC->setFloating(false);
    // A pane the saved layout floats without a rectangle of its own is held
    // to the same rule: a pane saved on a screen since taken away comes back.
    for (auto& p : panes)
        if (p.dock->isFloating() && !(p.cells->Out && p.cells->Right > p.cells->Left && p.cells->Bottom > p.cells->Top))
            keepWindowOnScreens(*p.dock);
}

void TFrmMain::applyPaneATabCaptions() {
    static const QString captions[] = {QStringLiteral("板一覧"), QStringLiteral("お気に入り"),
                                       QStringLiteral("スレッド倉庫"), QStringLiteral("既得スレッド")};
    // Without captions the tabs are narrow, the same width each. The rule
    // sits on the strip itself, and before the captions change: the strip
    // sizes its tabs by its own style sheet only, and measures a tab again
    // when its caption changes.
    PaneA->Pgc->tabBar()->setStyleSheet(Cfg.Frm_A.ShowTabCaption ? QString()
                                                                 : QStringLiteral("QTabBar::tab { width: 28px; }"));
    QWidget* tabs[] = {PaneA->TabBoard, PaneA->TabBookmark, PaneA->TabStore, PaneA->TabGetThre};
    for (int i = 0; i < 4; ++i) {
        const int at = PaneA->Pgc->indexOf(tabs[i]);
        if (at < 0) continue;
        PaneA->Pgc->setTabText(at, Cfg.Frm_A.ShowTabCaption ? captions[i] : QString());
        PaneA->Pgc->setTabToolTip(at, captions[i]);
    }
}

void TFrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (shownOnce) return;
    shownOnce = true;
    FormShow();
}

void TFrmMain::FormShow() {
    Commands->detachUpdate();
    if (!EnvReady) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    Cfg.WndNormal = true;
    LoadConfig();
    // Until the theme is applied below, the panes take the built-in look;
    // the theme's tool pictures are in place before the bars are made.
    Cfg.ThemeColors = defaultLookThemeColors();
    LoadThemeButtons(true);
    RefreshCommandImages(*Commands);
    BusyClip->setFile(Cfg.Main.AviFile);
    ApplyProxySettings();
    // The user's keys (a line that names no key code ends the reading
    // there); the keys that cannot run are taken off below, once everything
    // that can hold a key is made.
    Commands->LoadShortCuts(Cfg.ConfPath + CommandRegistry::kShortCutFile);

    // The layout: the saved one, else the built-in one; then the panes'
    // own visibility and floating places. A pane that floats is put on the
    // screen once, where it is placed below: a layout that floats it would
    // show it first, and a window mapped, withdrawn and mapped again keeps
    // the window manager answering for each step, with places that are
    // no one's.
    const std::pair<QDockWidget*, bool> floats[] = {{FrmA, Cfg.Frm_A.Out}, {FrmB, Cfg.Frm_B.Out}, {FrmD, Cfg.Frm_D.Out}};
    for (const auto& [dock, out] : floats)
        if (out) dock->setAttribute(Qt::WA_DontShowOnScreen);
    if (!loadDockLayout(this, Cfg.ConfPath + kDockFile, dockShares_))
        buildDefaultDockLayout(this, FrmA, FrmB, FrmC, FrmD, dockShares_);
    applyPanePlacement();
    // The bars' buttons as customised, then their bands.
    ButtonsLoadedAtStart = Bars->LoadButtons(Cfg.ConfPath + kButtonFile);
    Bars->LoadLayout(Cfg.ConfPath + kToolbarConfFile);
    placePaneToolBars(*this);
    Bars->showDisplayLimits();
    applyPaneATabCaptions();
    setTabsMultiLine(PaneA->Pgc, Cfg.Frm_A.TabMultiLine);
    setTabsMultiLine(PaneB->Pgc, Cfg.Frm_B.TabMultiLine);
    menuBar()->setVisible(Cfg.Main.ShowMenu);

    // The model root, with its window host registered first: making the
    // networks fills the network menus.
    setModelUiHost(UiHost);
    linkRssReader(PaneA, PaneB);
    model_ = std::make_unique<TCh2Object>();
    installThreadRenderer();

    if (Cfg.ColWidthList.count() > 0 && PaneB->TabThreads)
        PaneB->TabThreads->setColumnWidthSet(Cfg.ColWidthList[Cfg.ColWidthList.count() - 1], false);
    PaneA->applySettings();
    PaneB->ApplyTabSettings();
    PaneC->ApplyTabSettings();
    // The lists' columns of the last run, kept with the bars' layout.
    if (std::filesystem::exists(Cfg.ConfPath + kToolbarConfFile)) Bars->LoadColumns(Cfg.ConfPath + kRowFile);
    LoadSkinMenu();
    LoadToolsMenu(MnuGear, MnuGearSep);
    LoadTheme(this);
    selectStartNetwork();

    // The tabs of the last run, until the start-up work has opened them.
    if (Cfg.Main.StartTabRestore) {
        readHistoryLines(Cfg.ConfPath + kBoardHistoryFile, unrestoredBoards_);
        readHistoryLines(Cfg.ConfPath + kThreadHistoryFile, unrestoredThreads_);
    }

    showUrl("");
    PaneB->loadFindHistory(Cfg.ConfPath + kFindTitleHistoryFile);
    if (PaneC && PaneC->TlbFind) PaneC->TlbFind->loadHistory(Cfg.ConfPath + kFindHistoryFile);

    WMStartDownload();

    RestorePostingLog(Cfg.ConfPath, Cfg.Main.KakikomiPass);
    // Plug-ins run with the program's rights: only when the user asked for them.
    if (Cfg.Main.PlugIn) Plugins->load(Cfg.ExePath + "PlugIns/", Cfg.ConfPath + "PluginLoading.txt");
    if (Cfg.StartWindowState == 2) {
        lastShownMaximized_ = true;
        maximizeOnceShown();
    }
    if (Cfg.Main.Tray == 2) UiHost->showTrayIcon();
    applyDockFixed(Cfg.Main.DockFixed);
    // The window is whole now: its bars as laid out, its panes, the model's
    // bars and menus, the plug-ins. A key that one of them, a menu or
    // another command holds would show beside its command and never run
    // it: it is not given, and the reader is told.
    if (const auto dropped = dropKeysThatCannotRun(*Commands, *this); !dropped.empty())
        droppedKeysNotice_ = droppedKeysMessage(*Commands, dropped, CommandRegistry::kShortCutFile);
    CommandHandlers->UpdateActionHints();
    CommandHandlers->showSettingMarks();
    // From here on the commands are enabled by what is active.
    Commands->attachUpdate();
    Commands->updateStates();
    AppMessage = new MessageFilter(*this);
    qApp->installEventFilter(AppMessage);
    // The panes and bars filled above can raise the window's smallest size
    // for a moment (tabs before they wrap, pages being switched), and a
    // window grown then never shrinks back: the saved size is given again
    // once they have settled.
    QTimer::singleShot(0, this, [this] {
        if (isMaximized() || isMinimized() || ShuttingDown) return;
        const auto& m = Cfg.Main;
        if (m.Form_Width > 0 && m.Form_Height > 0)
            restoreWindowGeometry(*this, QRect(geometry().topLeft(),
                                               QSize(m.Form_Width, m.Form_Height).expandedTo(minimumSizeHint())));
    });
    formShown_ = true;
    // A signal held while the window was being made ends the run now.
    if (EndingBySignal) QTimer::singleShot(0, this, &TFrmMain::endBySignal);
}

void TFrmMain::maximizeOnceShown() {
    // Asked for before the window is on the screen, the state is only a
    // property that a window manager may read or not: the window then comes
    // up full size but not maximised, and the next exit would save it as
    // normal. Asked once the window is shown, the window manager does it.
    QWindow* handle = windowHandle();
    if (ShuttingDown || isMinimized()) return;
    if (!handle || !handle->isExposed()) {
        if (++maximizeTries_ <= kMaximizeTries) QTimer::singleShot(kMaximizeRetryMs, this, [this] { maximizeOnceShown(); });
        else setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TFrmMain::applyDockFixed(bool fixed) {
    for (QDockWidget* d : {FrmA, FrmB, FrmD}) d->setFeatures(fixed ? QDockWidget::DockWidgetClosable : kPaneFeatures);
    FrmC->setFeatures(fixed ? QDockWidget::DockWidgetClosable : kViewerFeatures);
}

void TFrmMain::selectStartNetwork() {
    const int networks = static_cast<int>(UiHost->networkNames().size());
    if (networks == 0) return;
    if (Cfg.Main.StartBBS < 0 || Cfg.Main.StartBBS >= networks) Cfg.Main.StartBBS = 0;
    int index = Cfg.Main.StartBBSModeA;
    if (index == networks) index = Cfg.Main.StartBBS;  // the network used last
    if (index < 0 || index >= networks) index = 0;
    UiHost->selectNetwork(index);
}

void TFrmMain::LoadSkinMenu() {
    PmnSkin->clear();  // the items go with it, and out of their group
    auto addItem = [this](const QString& caption, const std::string& hint, bool checked) {
        QAction* item = PmnSkin->addAction(caption);
        item->setCheckable(true);
        item->setData(QByteArray::fromStdString(hint));
        item->setToolTip(caption);
        skinGroup_->addAction(item);
        item->setChecked(checked);
        connect(item, &QAction::triggered, this, [this, hint] { SelectSkin(hint); });
    };
    addItem(sjisToQString(kBuiltinSkinName), kBuiltinSkinName, Cfg.Skin.SelSkin.empty());
    QDir skins(QString::fromStdString(Cfg.SkinPath));
    for (const QString& name : skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.contains(QLatin1Char('.')) || name == QLatin1String("module")) continue;
        if (!holdsHeader(QDir(skins.filePath(name)))) continue;
        const std::string hint = qstringToSjis(name);
        addItem(name, hint, Cfg.Skin.SelSkin == hint);
    }
}

bool TFrmMain::SelectSkin(const std::string& name) {
    const std::string hint = name.empty() ? std::string(kBuiltinSkinName) : name;
    const bool builtin = hint == kBuiltinSkinName;
    if (!builtin && !isSafePathSegment(hint)) return false;
    QAction* match = nullptr;
    for (QAction* item : skinGroup_->actions()) {
        if (item->data().toByteArray().toStdString() == hint) {
            match = item;
            break;
        }
    }
    if (match) {
        match->setChecked(true);
    } else if (QAction* checked = skinGroup_->checkedAction()) {
        checked->setChecked(false);
    }
    LoadSkin(builtin ? std::string() : hint);
    // The active thread takes the new skin through its re-show command.
    runAction("ActThreadReShow");
    return true;
}

bool TFrmMain::runAction(const char* name) {
    // Through the command, so its enabling applies; false when it did not
    // run (unknown, disabled, no handler yet).
    return Commands->execute(name);
}

// --- what the thread viewer asks of the window ---

void TFrmMain::setMainCaption(const std::string& caption) { setWindowTitle(sjisToQString(caption)); }

void TFrmMain::showWebPageState(const ThreadStateInfo& info) {
    setWindowTitle(info.windowCaption.empty() ? QStringLiteral("Zavel2") : sjisToQString(info.windowCaption));
}

void TFrmMain::renewActivePage() { runAction("ActThreadRenew"); }

void TFrmMain::closeAllPages() { runAction("ActThreadPageCloseAll"); }

// A thumbnail clicked: its picture in the image popup at the pointer.
void TFrmMain::showImageLink(const std::string& imageUrl) { ShowImagePopup(imageUrl, QCursor::pos(), this); }

void TFrmMain::popupPostMenu(int postNumber) {
    if (!PaneC) return;
    PaneC->MnuResPopup(postNumber);
    PaneC->MnuRes->popup(QCursor::pos());
}

void TFrmMain::popupIdMenu() {
    if (!PaneC) return;
    PaneC->MnuIdPopup();
    PaneC->MnuId->popup(QCursor::pos());
}

void TFrmMain::replyToPost(int postNumber) {
    if (CommandHandlers) CommandHandlers->replyToPost(postNumber);
}

void TFrmMain::runCommand(const std::string& name) { runAction(name.c_str()); }

std::string TFrmMain::urlBoxText() const
{
    return UrlBox && UrlBox->CmbURL ? qstringToSjis(UrlBox->CmbURL->currentText()) : std::string();
}

// --- the second instance's hand-over ---

void TFrmMain::WMCopyData(const handover::Payload& payload) {
    // The text is a copy already; the sender waits until this returns.
    if (!EnvReady || ShuttingDown) return;
    if (!startupWorkDone_) {
        laterHandOvers_.push_back(payload);
        return;
    }
    // A transfer the window waits for runs: the hand-over comes after it.
    if (keepingWindowLive()) {
        QTimer::singleShot(kLiveWaitRetryMs, this, [this, payload] { WMCopyData(payload); });
        return;
    }
    UiHost->raiseWindow();
    const handover::Request r = handover::parseHandOver(payload);
    if (r.logSaveOff) Cfg.Main.LogSave = false;
    if (r.skinGiven && !r.skinName.empty() && isFolder(Cfg.SkinPath + sjisToDiskName(r.skinName)))
        SelectSkin(r.skinName);
    for (const std::string& url : r.urls) {
        if (ShuttingDown || !Ch2Obj) return;
        Ch2Obj->OpenUrl(url, 1, Cfg.Main.OnLine.get(), false, false);
    }
    if (r.patrol && !ShuttingDown) startPatrol();
}

void TFrmMain::startPatrol() {
    // The command shows the favourites from their root itself, and only
    // when there is something to patrol.
    runAction("ActCtrlRoundAll");
}

void TFrmMain::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    // Hidden in the tray, the window may be moved or sized to whatever the
    // window system makes of it; its normal bounds are those it was shown at.
    if (Cfg.WndNormal && windowState() == Qt::WindowNoState && isVisible()) {
        Cfg.Main.Form_Top = windowPlace(*this).y();
        Cfg.Main.Form_Left = windowPlace(*this).x();
    }
}

void TFrmMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (dockShares_ && isVisible()) dockShares_->windowResized();
    if (Cfg.WndNormal && windowState() == Qt::WindowNoState && isVisible()) {
        pendingNormalSize_ = size();
        const qint64 at = ++pendingNormalAt_;
        QTimer::singleShot(kNormalSizeSettleMs, this, [this, at] {
            if (at == pendingNormalAt_) commitNormalSize();
        });
    }
}

void TFrmMain::commitNormalSize() {
    if (pendingNormalSize_.isValid() && Cfg.WndNormal && windowState() == Qt::WindowNoState) {
        Cfg.Main.Form_Width = pendingNormalSize_.width();
        Cfg.Main.Form_Height = pendingNormalSize_.height();
    }
    pendingNormalSize_ = QSize();
}

bool TFrmMain::shownMaximized() const {
    return isVisible() && !isMinimized() ? isMaximized() : lastShownMaximized_;
}

void TFrmMain::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    // Minimised or withdrawn into the tray, a window may no longer be
    // reported maximised; it is still the state it comes back in.
    if (isVisible() && !isMinimized()) lastShownMaximized_ = isMaximized();
    // The size that came just before a maximise was the maximised one.
    if (windowState() != Qt::WindowNoState) {
        pendingNormalSize_ = QSize();
        ++pendingNormalAt_;
    }
    Cfg.WndNormal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    const auto* change = static_cast<QWindowStateChangeEvent*>(e);
    if (windowState() & Qt::WindowMinimized) {
        // Hidden only once the state change is over.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized() && !ShuttingDown) UiHost->minimizeToTray();
        });
    } else if (change->oldState() & Qt::WindowMinimized) {
        UiHost->restoredFromTray();
    }
}
