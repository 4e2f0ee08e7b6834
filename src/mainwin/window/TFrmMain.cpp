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
#include "platform/IniFile.h"
#include "platform/TitleFit.h"
#include "platform/WindowPlace.h"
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
#include "platform/Sjis.h"
#include "platform/Worker.h"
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

namespace {

constexpr const char* kCaption = "Zavel2 Message";
constexpr int kIconInformation = 0x40;
constexpr const char* kDockFile = "Dock.ini";
constexpr const char* kUrlHistoryFile = "UrlList.txt";
constexpr const char* kFindTitleHistoryFile = "FindTitleList.txt";
constexpr const char* kFindHistoryFile = "FindList.txt";
constexpr const char* kToolbarConfFile = "ToolbarConf.ini";
constexpr const char* kButtonFile = "Button.ini";
constexpr const char* kRowFile = "Row.ini";
// The names of the temporary folder's files that outlive the exit.
constexpr const char* kKeptTempFilesList = "KeptTempFiles.txt";
// How soon a close or a hand-over that met a running transfer is tried again.
constexpr int kLiveWaitRetryMs = 100;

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

constexpr QDockWidget::DockWidgetFeatures kPaneFeatures =
    QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
// The thread viewer never floats.
constexpr QDockWidget::DockWidgetFeatures kViewerFeatures =
    QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable;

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

// --- start-up work ---

void TFrmMain::WMStartDownload() {
    Cfg.StartupDone = true;
    TDownLoad::Start(this, [this] { RunStartup(); });
}

void TFrmMain::RunStartup() {
    struct Finished {
        TFrmMain* w;
        ~Finished() {
            if (w->PaneC) w->PaneC->setStartOpening(false);
            w->placeStartKeys();
            // A notice of the start still up has them first.
            w->startNotices_->startWorkDone();
            // A saved skin that was not found, and the plug-ins refused, are
            // told once the start-up's own status texts are over.
            std::string notice = skinFallbackNotice();
            if (w->Plugins && !w->Plugins->RefusalText.empty())
                notice += (notice.empty() ? "" : "  ") + w->Plugins->RefusalText;
            if (!notice.empty()) SetStatusText(notice, StatusPaneMain, 0, false);
            w->startupWorkDone_ = true;
            // Hand-overs that came while the work ran, in the order they came;
            // their threads come in front of the tabs the work opened.
            std::vector<handover::Payload> waiting = std::move(w->laterHandOvers_);
            w->laterHandOvers_.clear();
            for (const handover::Payload& payload : waiting) w->WMCopyData(payload);
            emit w->startupFinished();
        }
    } finished{this};
    // The pages the start opens take no keys: it places them at its end.
    if (PaneC) PaneC->setStartOpening(true);
    // The window is on screen with its first size: from now on the panes
    // keep the shares the user gives them.
    if (dockShares_) dockShares_->startTracking();
    if (!EnvReady || ShuttingDown || !model_) return;
    if (!droppedKeysNotice_.empty()) {
        const std::string notice = std::move(droppedKeysNotice_);
        droppedKeysNotice_.clear();
        uiMessageBox(kCaption, notice, mbOk);
        if (ShuttingDown) return;
    }
    tellWhatTheLastRunKept();
    if (PaneD) {
        PaneD->LoadBoardBookmarks();
        PaneD->SyncPanel();
    }
    const handover::Request args = handover::parseCommandLine(StartupArguments);
    startGivenAddresses_ = !args.urls.empty();
    if (args.logSaveOff) Cfg.Main.LogSave = false;
    // The addresses and the patrol of the command line; false once the
    // program is ending.
    const auto applyCommandLine = [this, &args] {
        for (const std::string& url : args.urls) {
            if (ShuttingDown) return false;
            model_->OpenUrl(url, 1, Cfg.Main.OnLine.get(), false, false);
        }
        if (args.patrol && !ShuttingDown) startPatrol();
        return !ShuttingDown;
    };
    // Without the main board list the reader is asked first whether to
    // fetch it: its refresh closes every tab, and only the list knows the
    // boards of the addresses given. They open once the question is
    // answered, in front.
    const bool boardListMissing = mainBoardListMissing(*model_);
    if (!boardListMissing && !applyCommandLine()) return;

    // An update waiting in a data folder is never moved or started from
    // here: the check only tells the user that a new version exists.
    if (Cfg.Main.AutoUpdate) {
        ShowStatusWork(utf8ToSjis("新バージョンをチェック中"), true);
        AutoUpdateTag = -1;
        if (!runAction("ActHelpAutoUpdate")) AutoUpdateTag = 0;
    } else {
        AutoUpdateTag = 0;
    }
    EndStatusWork();
    if (ShuttingDown || AutoUpdateTag == 1) return;

    if (boardListMissing) {
        const int answer = uiMessageBox(kCaption, utf8ToSjis("板一覧情報がありません。板一覧を更新します。"),
                                        mbOkCancel | kIconInformation);
        if (answer == idOk && !ShuttingDown) refreshBoardList();
        Cfg.StartupDone = true;
        // Whatever the answer, the addresses given open now, and the tabs
        // of the last run come back.
        if (ShuttingDown || !model_ || !applyCommandLine()) return;
    }
    restoreTabs(boardListMissing);
}

QDockWidget* TFrmMain::paneDock(int pane) const {
    QDockWidget* const docks[] = {FrmA, FrmB, FrmC, FrmD};
    return pane >= 0 && pane < 4 ? docks[pane] : nullptr;
}

bool TFrmMain::paneTakesStartKeys(int pane) const {
    const QDockWidget* dock = paneDock(pane);
    if (!dock || dock->isHidden() || dock->isFloating()) return false;
    // A pane with nothing to read by keys takes none: no list yet (none
    // restored, or one still on its way), no favourite board, an empty page
    // or a web page of the start. The keys go to the board tree, and a list
    // that comes later does not take them from there.
    switch (pane) {
    case 1: {
        const ThreadListPage* page = PaneB ? PaneB->activePage() : nullptr;
        return page && page->rowCount() > 0;
    }
    case 2: return PaneC && PaneC->GetActiveThread() && PaneC->GetActiveBrowser();
    case 3: return PaneD && PaneD->LsvBoardBM && PaneD->LsvBoardBM->topLevelItemCount() > 0;
    default: return true;
    }
}

void TFrmMain::placeStartKeys() {
    if (!EnvReady || ShuttingDown || !model_) return;
    // A thread of the command line in front keeps the keys it took, or
    // takes them once it shows.
    if (startGivenAddresses_ && PaneC && PaneC->GetActiveThread()) {
        keyPane_ = 2;
        if (PaneC->isAncestorOf(focusWidget())) return;
        runAction("ActShowActiveC");
        return;
    }
    int pane = Cfg.Main.KeyPane;
    if (!paneTakesStartKeys(pane)) pane = 0;
    if (!paneTakesStartKeys(pane)) {
        // Nowhere to put them (the board tree hidden or floating too): the
        // keys stay where the window system puts them, and the pane that
        // takes them in the run is still the one the exit remembers.
        keyPane_ = Cfg.Main.KeyPane >= 0 && Cfg.Main.KeyPane < 4 ? Cfg.Main.KeyPane : 0;
        return;
    }
    static const char* const commands[] = {"ActShowActiveA", "ActShowActiveB", "ActShowActiveC", "ActShowActiveD"};
    // Given while a box or the report of the start stands over the window,
    // they are the window's once it is active again.
    runAction(commands[pane]);
    keyPane_ = pane;
}

void TFrmMain::notePaneWithKeys(QWidget* now) {
    if (!now || keyPane_ < 0 || closedOnce) return;
    for (int i = 0; i < 4; ++i) {
        if (const QDockWidget* dock = paneDock(i); dock && dock->isAncestorOf(now)) {
            keyPane_ = i;
            return;
        }
    }
}

void TFrmMain::restoreTabs(bool afterBoardListQuestion) {
    if (Cfg.Main.StartTabRestore) {
        const bool whole = restoreTabHistory(Cfg.ConfPath, [this](const std::string& url) {
            if (!ShuttingDown && Ch2Obj) Ch2Obj->OpenUrl(url, 1, Cfg.Main.OnLine.get(), false, true);
        });
        if (ShuttingDown) return;
        if (!whole) return;
        unrestoredBoards_.clear();
        unrestoredThreads_.clear();
        // The first restored tab is the one in front; no blank page before it.
        if (PaneC->pageCount() > 0) {
            if (ThreadBrowserTab* first = PaneC->page(0)) first->activate();
            PaneC->PgcChange();
            return;
        }
    }
    if (ShuttingDown) return;
    // After the board-list question the start adds no page of its own in
    // front of a tab already open (a thread the command line gave): that
    // tab stays in front, with the keys.
    if (afterBoardListQuestion && PaneC->pageCount() > 0) return;
    openFirstPage();
}

void TFrmMain::openFirstPage() {
    // Pane C stays as the user left it: a hidden pane gets its page too.
    ThreadBrowserTab* tab = PaneC->AddThreadTab(0);
    if (!tab) return;
    const std::string info = PaneC->infoPageUrl();
    const bool showInfo = Cfg.Main.OnLine.get() && Cfg.Main.Infomation && !info.empty();
    PaneC->NavigateInTab(showInfo ? info : std::string("about:blank"), tab->browser());
}

void TFrmMain::refreshBoardList() {
    // The main network's list is what is missing, whichever network shows.
    // The user has just said yes: no dialog asks again. Its report is a
    // notice of the start: read and closed by keys before the window has
    // them, a thread the command line gave in front included.
    CommandHandlers->refreshMainBoardListAtStart();
}

// --- shut-down ---

void TFrmMain::closeEvent(QCloseEvent* e) {
    // A transfer the window waits for runs on the model's behalf: the window
    // closes once it is over, never under it.
    if (!closedOnce && keepingWindowLive()) {
        e->ignore();
        QTimer::singleShot(kLiveWaitRetryMs, this, &QWidget::close);
        return;
    }
    if (!closedOnce && EnvReady && model_ && !EndingBySignal) {
        // A post being written is not thrown away without asking.
        bool composing = false;
        for (TCh2Board* b : model_->AllBoards())
            for (const auto& t : b->Threads)
                if (t->Editor && t->Editor->isShowing()) composing = true;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TDlgEditor*>(top); editor && editor->isShowing()) composing = true;
        // A run that ends meanwhile (a signal, the session) closes the box
        // with its answer of no change; the close then goes on its way.
        if (composing &&
            uiMessageBox(kCaption, utf8ToSjis("書き込みウィンドが開いています。\n終了しても良いですか？"),
                         mbOkCancel | kIconInformation) != idOk &&
            !EndingBySignal) {
            e->ignore();
            return;
        }
    }
    if (!closedOnce) {
        closedOnce = true;
        // An outside editor still at work outlives the window: the next
        // start tells where its file is.
        if (!EndingBySignal) keepComposeWindowsForNextStart(false);
        // The compose windows close first, while their threads still live,
        // so that what they hold reaches Lastedit.txt and the histories.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TDlgEditor*>(top); editor && editor->isShowing()) {
                // At the reader's exit the reader let the texts go (Lastedit.txt
                // has the last); a copy kept for a logout that did not come goes.
                if (EndingBySignal) editor->closeAtEndOfRun();
                else editor->close();
            }
        FormClose();
    }
    QMainWindow::closeEvent(e);
    if (e->isAccepted()) emit windowClosed();
}

void TFrmMain::writeTabHistory(std::vector<std::string>& failed) {
    std::vector<std::string> boards;
    for (int i = 0; i < PaneB->Pgc->count(); ++i) {
        const BoardListPage* page = PaneB->Pgc->boardPage(i);
        if (page && page->pageKind() > 0)
            if (const TCh2Board* b = page->board()) boards.push_back(b->Url);
    }
    std::vector<ThreadTabEntry> tabs;
    {
        for (int i = 0; i < PaneC->pageCount(); ++i) {
            ThreadTab* tab = PaneC->page(i);
            if (!tab) continue;
            ThreadTabEntry entry;
            if (const TCh2Thread* t = tab->thread()) {
                entry.isThread = true;
                entry.threadUrl = t->GetUrl(0, false);
            } else {
                entry.location = tab->locationUrl();
            }
            tabs.push_back(entry);
        }
    }
    const std::string boardFile = Cfg.ConfPath + kBoardHistoryFile;
    const std::string threadFile = Cfg.ConfPath + kThreadHistoryFile;
    if (!saveHistoryLines(boardFile, keepUnrestoredLines(unrestoredBoards_, boards))) failed.push_back(boardFile);
    const std::string info = PaneC->infoPageUrl();
    const std::vector<std::string> threads = threadHistoryLines(tabs, Cfg.Main.StartTabRestoreBsc, info);
    if (!saveHistoryLines(threadFile, keepUnrestoredLines(unrestoredThreads_, threads))) failed.push_back(threadFile);
}

void TFrmMain::stopWorkers() {
    if (!model_) return;
    // Workers hold the boards and threads they work on; keep them listed
    // here until they are done.
    std::vector<std::shared_ptr<TCh2Board>> boards;
    std::vector<std::shared_ptr<TCh2Thread>> threads;
    for (TCh2Board* b : model_->AllBoards()) {
        boards.push_back(b->shared_from_this());
        for (const auto& t : b->Threads) threads.push_back(t);
        b->TerminateWorker();
    }
    // Feed workers stop their fetch at once; each still ends through its end
    // step on this thread, which the loop below runs.
    TThRss::TerminateAll();
    // A worker that has handed back its thread or board still ends on its
    // own thread and is deleted by a step it queues here: waited for too,
    // so that no thread outlives the run.
    auto busy = [&] {
        for (const auto& b : boards)
            if (b->Worker.load()) return true;
        for (const auto& t : threads)
            if (ThreadBusy(*t)) return true;
        return UiHost->busyCount() > 0 || Worker::liveCount() > 0;
    };
    QElapsedTimer waited;
    waited.start();
    while (busy() && waited.elapsed() < kWorkerStopTimeoutMs) {
        runPendingSynchronized();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(5);
    }
    if (busy()) qWarning("workers still running at shut-down; they drop their work once the model is gone");
}

void TFrmMain::FormClose() {
    ShuttingDown = true;
    startNotices_->stop();
    if (AppMessage) qApp->removeEventFilter(AppMessage);
    if (!EnvReady || !shownOnce) return;  // settings never read: nothing to write back
    std::vector<std::string> failed;

    // The bands as they stand, before the panes are touched.
    if (!Bars->SaveColumns(Cfg.ConfPath + kRowFile)) failed.push_back(Cfg.ConfPath + kRowFile);
    if (!Bars->SaveLayout(Cfg.ConfPath + kToolbarConfFile)) failed.push_back(Cfg.ConfPath + kToolbarConfFile);
    if (Cfg.Main.StartTabRestore) writeTabHistory(failed);
    Plugins->unload();
    if (UiHost->selectedNetworkIndex() >= 0) Cfg.Main.StartBBS = UiHost->selectedNetworkIndex();
    MainClosing = true;

    // The widths of the active list when it shows threads of a board.
    if (ThreadListPage* page = PaneB->activePage()) {
        if (page->pageKind() >= 0) {
            const std::string line = page->columnWidthSet();
            if (Cfg.ColWidthList.indexOf(line) < 0) Cfg.ColWidthList.add(line);
        }
    }
    // The keyword window keeps its place in the settings as it closes.
    if (KeywordWindow) KeywordWindow->close();
    // The next start gives the keys where they are now.
    if (keyPane_ >= 0) Cfg.Main.KeyPane = keyPane_;
    if (AutoUpdateTag != 1 && !SaveConfig()) failed.push_back(Cfg.ConfPath + "Config.ini");
    if (Cfg.DolibSession != 0) ReleaseDolibSession();

    // Ending on a signal, the tidy runs only where it asks nothing: the
    // reader chooses what goes at another exit.
    if (AutoUpdateTag != 1 && Cfg.Frm_C.MaxLogSize > 0 && TidyLogs && !(EndingBySignal && Cfg.Frm_C.LogDeleteCheck)) {
        try {
            // Straight to the handler: the tidy runs whatever the command's state.
            CommandHandlers->ActThreadPageCloseAllExecute();
            ShowStatusWork(utf8ToSjis("ログファイルを整理中。"), true);
            TidyLogs();
            EndStatusWork();
        } catch (...) {
            // The tidy never stops the shut-down.
        }
    }

    // The layout is kept with every pane in it; their visibility is in Config.ini.
    for (QDockWidget* d : {FrmA, FrmB, FrmD}) d->setFeatures(kPaneFeatures);
    FrmC->setFeatures(kViewerFeatures);
    for (QDockWidget* d : {FrmC, FrmB, FrmA}) d->setVisible(true);
    if (!saveDockLayout(this, Cfg.ConfPath + kDockFile)) failed.push_back(Cfg.ConfPath + kDockFile);
    if (!UrlHistory.saveToFile(Cfg.ConfPath + kUrlHistoryFile)) failed.push_back(Cfg.ConfPath + kUrlHistoryFile);
    if (!PaneB->saveFindHistory(Cfg.ConfPath + kFindTitleHistoryFile))
        failed.push_back(Cfg.ConfPath + kFindTitleHistoryFile);
    if (PaneC && PaneC->TlbFind && !PaneC->TlbFind->saveHistory(Cfg.ConfPath + kFindHistoryFile))
        failed.push_back(Cfg.ConfPath + kFindHistoryFile);
    if (!saveKeptTempFiles()) failed.push_back(Cfg.ConfPath + kKeptTempFilesList);

    Cfg.Frm_C.LastTabInfo = false;
    CommandHandlers->ActThreadPageCloseAllExecute();
    stopWorkers();
    model_.reset();  // the networks write their own files
    if (modelUiHost() == UiHost) setModelUiHost(nullptr);

    for (QDockWidget* d : {FrmD, FrmC, FrmB, FrmA}) d->close();

    if (!failed.empty()) {
        std::string text = utf8ToSjis("次のファイルを保存できませんでした。");
        for (const std::string& f : failed) text += "\n" + f;
        ShowMessageBox("", text);
    }
}

void TFrmMain::FormDestroy() {
    if (!EnvReady) return;
    // An outside editor still at work, or a file the user was told is kept
    // there (by this run or an earlier one), outlives the exit. Where what
    // earlier runs kept is unknown, nothing goes.
    if (keptTempFilesKnown()) emptyTempFolder(Cfg.TempPath, Cfg.ExePath, keptTempFiles());
    if (shownOnce) FinishPostingLog(Cfg.ConfPath, Cfg.Main.KakikomiPass, Cfg.Main.KakikomiSave);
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
