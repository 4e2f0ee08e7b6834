/*
 * Checks the rules that enable, show and mark commands, and the registry that applies those rules
 * to QActions. The rule tests fill a CommandContext, pass it with the design states to
 * ActManagerUpdate or AcmSubUpdate, and compare the resulting CommandStates by name. The registry
 * tests change the fixture's ctx, which its context provider hands out on request, and then run
 * commands by name, by QAction::trigger or by Qt events. Where a test changes ctx and acts without
 * calling updateStates, it relies on the registry refreshing the states itself before it decides.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QKeyEvent>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mainwin/commands/CommandState.h"
#include "model/objects/TCh2Net.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/ShortCutCode.h"
#include "support/TestSupport.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// One expected command state. A field left empty is not compared, so a row states only what its
// case is about and unrelated rules can change without touching it.
struct Expect {
    std::string_view name;
    std::optional<bool> enabled = std::nullopt;
    std::optional<bool> visible = std::nullopt;
    std::optional<bool> checked = std::nullopt;
};
// Holds a place in a row when a later field matters: {"ActCtrlRoundStore", any, false} demands a
// hidden command and says nothing about whether it is enabled.
constexpr std::optional<bool> any = std::nullopt;

// One row of a rule table: setUp edits a fresh base context, and expect lists the states the
// update must then give.
struct Case {
    const char* what;
    std::function<void(CommandContext&)> setUp;
    std::vector<Expect> expect;
};

// A context with every pane showing: the board list with nothing selected, a
// board page without a selected row, no thread tab, pane D docked.
CommandContext baseContext() {
    CommandContext c;
    // The base is the main network with some favourites. A count of zero would turn
    // ActCtrlRoundAll off in each case that does not set it.
    c.netKind = 0;
    c.favouriteCount = 3;
    c.boardPaneShowing = true;
    c.boardPaneTab = BoardPaneTab::BoardList;
    c.threadListPaneShowing = true;
    c.threadListTab = ThreadListTab::Board;
    c.threadPaneShowing = true;
    c.boardBookmarkPaneShowing = true;
    // The selection and tab fields are left as CommandContext builds them; the cases set those
    // they depend on.
    return c;
}

void check(const CommandStates& s, const std::vector<Expect>& expect) {
    for (const Expect& e : expect) {
        // Adds the command's name to a failure, since the comparisons below print only which flag
        // differed.
        SCOPED_TRACE(std::string(e.name));
        const CommandState& st = s[e.name];
        if (e.enabled) {
            EXPECT_EQ(st.enabled, *e.enabled) << "enabled";
        }
        if (e.visible) {
            EXPECT_EQ(st.visible, *e.visible) << "visible";
        }
        if (e.checked) {
            EXPECT_EQ(st.checked, *e.checked) << "checked";
        }
    }
}

// Runs one table against one update function. The list has to be the one whose names that function
// writes: the main catalogue for ActManagerUpdate, the module catalogue for AcmSubUpdate.
void runCases(const std::vector<Case>& cases, void (*update)(const CommandContext&, CommandStates&),
              std::span<const CommandEntry> list) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Context and states are rebuilt for each case, so the order of the rows has no influence,
        // and a command the update leaves alone shows its design state.
        CommandContext ctx = baseContext();
        c.setUp(ctx);
        CommandStates s = CommandStates::design(list);
        update(ctx, s);
        check(s, c.expect);
    }
}

TEST(ActManagerUpdate, NetworkAndBoardTreeRows) {
    // netKind 50 selects the RSS rows and 0 the main network. After that the page of pane A
    // decides, and last the selected node. In the board list, level 0 is a category and level 1 a
    // board: ActBoardlistOpen is off for the first and on for the second, while the open-all and
    // close-all folder commands go the other way.
    const std::vector<Case> cases{
        {"RSS reader: patrols gone, board-list commands give way to the RSS ones",
         [](CommandContext& c) { c.netKind = 50; },
         {{"ActCtrlRoundAll", false, false}, {"ActCtrlRoundStore", any, false},
          {"ActBoardlistRefresh", false, false}, {"ActBoardlistAdd", false, false},
          {"ActBoardlistOpen", any, false}, {"ActRssOpen", any, true}, {"ActRssPageOpen", any, true},
          {"ActRSSEntry", any, true}, {"ActRSSEdit", any, true}, {"ActRSSRefreshAll", true, true},
          {"ActRSSRefresh", true, true}}},
        {"main network with favourites",
         [](CommandContext&) {},
         {{"ActCtrlRoundAll", true, true}, {"ActCtrlRoundStore", any, true}, {"ActBoardlistRefresh", true, true},
          {"ActBoardlistAdd", true, true}, {"ActRssOpen", any, false}, {"ActRSSEntry", any, false},
          {"ActRSSRefreshAll", false, false}, {"ActRSSRefresh", false, false}}},
        {"no favourites: patrol of all is off",
         [](CommandContext& c) { c.favouriteCount = 0; },
         {{"ActCtrlRoundAll", false, true}}},
        {"board list, category node selected",
         [](CommandContext& c) { c.boardTreeLevel = 0; },
         {{"ActBoardlistOpen", false, true}, {"ActBoardlistOpenEX", false, true},
          {"ActBoardlistBrowser", false, true}, {"ActBoardlistAddBBM", false, false},
          {"ActBoardlistAllFolderOpen", true}, {"ActBoardlistAllFolderClose", true},
          {"ActBoardlistThreadOpen", false}, {"ActBoardlistFolder", any, false}, {"ActCtrlRound", false, false},
          {"ActBoardlistDelete", true, true}, {"ActBoardlistDeleteAll", false}}},
        {"board list, board node selected",
         [](CommandContext& c) { c.boardTreeLevel = 1; },
         {{"ActBoardlistOpen", true, true}, {"ActBoardlistBrowser", true, true},
          {"ActBoardlistAddBBM", true, true}, {"ActBoardlistAllFolderOpen", false},
          {"ActBoardlistThreadOpenEX", false}}},
        {"favourites, nothing selected",
         [](CommandContext& c) { c.boardPaneTab = BoardPaneTab::Favourites; },
         {{"ActCtrlRound", false, true}, {"ActBoardlistThreadOpen", true}, {"ActBoardlistThreadOpenEX", true},
          {"ActBoardlistFolder", any, true}, {"ActBoardlistAllFolderOpen", false},
          {"ActBoardlistRefresh", false, false}, {"ActBoardlistOpen", false, false},
          {"ActBoardlistBrowser", false, false}, {"ActBoardlistAddBBM", false, false},
          {"ActBoardlistDelete", true, true}, {"ActBoardlistDeleteAll", false}}},
        {"favourites, folder selected",
         [](CommandContext& c) {
             // A selected folder swaps two groups of commands: patrol and folder opening come on,
             // thread opening goes off. With nothing selected on this page it is the reverse.
             c.boardPaneTab = BoardPaneTab::Favourites;
             c.favStoreFolderSelected = true;
         },
         {{"ActCtrlRound", true, true}, {"ActBoardlistThreadOpen", false}, {"ActBoardlistAllFolderClose", true}}},
        {"store, folder selected: no patrol there",
         [](CommandContext& c) {
             // The same selection as in the favourites case, so the differing ActCtrlRound result
             // comes from the page alone.
             c.boardPaneTab = BoardPaneTab::Store;
             c.favStoreFolderSelected = true;
         },
         {{"ActCtrlRound", false, false}, {"ActBoardlistFolder", any, true}, {"ActBoardlistAllFolderOpen", true},
          {"ActBoardlistThreadOpen", false}}},
        {"fetched threads, a thread selected",
         [](CommandContext& c) {
             // Levels in this tree mean something else than in the board list: 1 is a thread and 0
             // a board.
             c.boardPaneTab = BoardPaneTab::FetchedThreads;
             c.fetchedTreeLevel = 1;
         },
         {{"ActBoardlistRefresh", true, true}, {"ActBoardlistAdd", false, false},
          {"ActBoardlistOpen", false, true}, {"ActBoardlistThreadOpen", true}, {"ActBoardlistAllFolderOpen", false},
          {"ActBoardlistDelete", true, true}, {"ActBoardlistDeleteAll", false}, {"ActBoardlistBrowser", false, false},
          {"ActBoardlistFolder", any, false}}},
        {"fetched threads, a board selected",
         [](CommandContext& c) {
             // A board can be opened, and its logs go through delete-all; the single delete is for
             // a selected thread.
             c.boardPaneTab = BoardPaneTab::FetchedThreads;
             c.fetchedTreeLevel = 0;
         },
         {{"ActBoardlistOpen", true, true}, {"ActBoardlistThreadOpen", false}, {"ActBoardlistDelete", false, true},
          {"ActBoardlistDeleteAll", true}}},
        {"pane A hidden counts as the fetched-threads page, whatever page it left",
         [](CommandContext& c) {
             // With the board list showing, level 1 would turn ActBoardlistAddBBM on. It is
             // expected off, which shows that the board list's selection no longer counts once the
             // pane is hidden.
             c.boardPaneShowing = false;
             c.boardTreeLevel = 1;
         },
         {{"ActBoardlistRefresh", true, true}, {"ActBoardlistAdd", false, false},
          {"ActBoardlistAddBBM", false, false}, {"ActBoardlistOpen", true, true}}},
        {"RSS reader on a hidden pane A still keeps the refresh",
         [](CommandContext& c) {
             // The RSS reader alone turns ActBoardlistRefresh off, as the first case shows. Here
             // the hidden pane's rule has the last word and turns it on again.
             c.netKind = 50;
             c.boardPaneShowing = false;
         },
         {{"ActBoardlistRefresh", true, true}, {"ActBoardlistOpen", any, true}, {"ActRSSRefresh", true, true}}},
    };
    runCases(cases, ActManagerUpdate, mainCommandCatalogue());
}

TEST(ActManagerUpdate, ThreadListPaneRows) {
    using T = ThreadListTab;
    // Builds the setUp for one page. The values are captured by copy because the returned lambda
    // runs after this call has ended.
    auto tab = [](T t, bool sel) {
        return [t, sel](CommandContext& c) {
            c.threadListTab = t;
            c.threadListRowSelected = sel;
        };
    };
    // The pages differ mainly in closing. Board, RSS and plain pages allow both closes, drafts and
    // search only the single one, favourites or store and fetched threads neither. Commands that
    // act on a thread, such as ActThreadListOpen, also need a selected row, so they are off on the
    // plain page although it can be closed.
    const std::vector<Case> cases{
        {"board page with a row", tab(T::Board, true),
         {{"ActFileInputDat", true}, {"ActThreadListBrowser", true}, {"ActThreadListMakeThread", true},
          {"ActThreadListRefresh", true}, {"ActThreadListReZavel", true}, {"ActThreadListInfo", true},
          {"ActThreadListOpenNext", true}, {"ActThreadListPageClose", true}, {"ActThreadListPageCloseAll", true},
          {"ActThreadListALittle", true}, {"ActThreadListOpen", true}, {"ActThreadListOpenEX", true},
          {"ActThreadListBrowserEX", true}, {"ActThreadListDelete", true}}},
        {"favourites or store: both closes off, next-new on", tab(T::FavouritesOrStore, true),
         {{"ActThreadListPageClose", false}, {"ActThreadListPageCloseAll", false}, {"ActThreadListOpenNext", true},
          {"ActThreadListALittle", false}, {"ActThreadListOpen", true}, {"ActFileInputDat", false},
          {"ActThreadListBrowser", false}}},
        {"fetched threads", tab(T::FetchedThreads, false),
         {{"ActThreadListPageClose", false}, {"ActThreadListPageCloseAll", false}, {"ActThreadListOpenNext", false},
          {"ActThreadListOpen", false}}},
        {"drafts: close on, close-all off", tab(T::Drafts, true),
         {{"ActThreadListPageClose", true}, {"ActThreadListPageCloseAll", false}, {"ActThreadListALittle", false},
          {"ActThreadListDelete", true}}},
        {"search: close on, close-all off", tab(T::Search, false),
         {{"ActThreadListPageClose", true}, {"ActThreadListPageCloseAll", false}, {"ActThreadListOpen", false}}},
        {"RSS page", tab(T::Rss, true),
         {{"ActThreadListBrowser", true}, {"ActThreadListRefresh", false}, {"ActThreadListPageCloseAll", true},
          {"ActThreadListALittle", true}, {"ActThreadListOpenNext", false}}},
        {"plain page without a row", tab(T::Plain, false),
         {{"ActThreadListPageClose", true}, {"ActThreadListPageCloseAll", true}, {"ActThreadListALittle", false},
          {"ActThreadListOpen", false}, {"ActThreadListBrowser", false}, {"ActThreadListInfo", false}}},
    };
    runCases(cases, ActManagerUpdate, mainCommandCatalogue());
}

TEST(ActManagerUpdate, ThreadViewerPaneRows) {
    // Builds the setUp for a number of tabs and the kind of the active one. The captures are
    // copies for the same reason as in the thread list's helper.
    auto pages = [](int n, bool thread, int posts, bool autoRenew = false) {
        return [=](CommandContext& c) {
            c.threadPageCount = n;
            c.activePageIsThread = thread;
            c.activeThreadPostCount = posts;
            c.activeThreadAutoRenew = autoRenew;
        };
    };
    // Three conditions build on one another. The tab count rules the tab commands: closing needs
    // one tab, moving between tabs or closing the others needs two. An active thread is needed for
    // ActThreadReShow and its like. Stored posts are needed besides for saving, extracting and
    // deleting the log. So pages(3, false, 0) gives next-page but no reshow, and pages(1, true, 0)
    // gives reshow but no save.
    const std::vector<Case> cases{
        {"no tab: every tab command off", pages(0, false, 0),
         {{"ActThreadFrontpage", false}, {"ActThreadNextpage", false}, {"ActThreadBrowser", false},
          {"ActThreadPageClose", false}, {"ActThreadMemo", false}, {"ActThreadRenew", false},
          {"ActThreadPageCloseAll", false}, {"ActThreadPageCloseOther", false}, {"ActThreadReShow", false},
          {"ActThreadBack", any, true}, {"ActThreadEdit", any, false}, {"ActThreadKeyword", any, false}}},
        {"one thread tab with posts", pages(1, true, 10),
         {{"ActThreadPageCloseAll", true}, {"ActThreadPageClose", true}, {"ActThreadPageCloseOther", false},
          {"ActThreadFrontpage", false}, {"ActThreadNextpage", false}, {"ActThreadSave", true},
          {"ActFileSaveToHTML", true}, {"ActFileOpenDat", true}, {"ActFileOutputDat", true},
          {"ActThreadEdit", any, true}, {"ActThreadKeyword", any, true}, {"ActThreadBack", any, false},
          {"ActThreadForward", any, false}, {"ActThreadUp", any, false}, {"ActThreadUrlCopyEX", true},
          {"ActThreadAutoRenewMode", true, any, false}}},
        {"two tabs", pages(2, true, 1),
         {{"ActThreadFrontpage", true}, {"ActThreadNextpage", true}, {"ActThreadPageCloseOther", true}}},
        {"thread without stored posts: the log commands stay off", pages(1, true, 0),
         {{"ActThreadSave", false}, {"ActThreadExtract", false}, {"ActThreadLogDalete", false},
          {"ActThreadPageDeleteClose", false}, {"ActFileSaveToHTML", false}, {"ActThreadReShow", true},
          {"ActThreadReget", true}, {"ActThreadScroll", true}, {"ActThreadGoNo", true}, {"ActThreadRock", true},
          {"ActThreadSetBookmark", true}, {"ActThreadImageThumbnail", true}, {"ActThreadRenew", true}}},
        {"web tab: thread commands off, history shown", pages(3, false, 0),
         {{"ActThreadReShow", false}, {"ActThreadSave", false}, {"ActThreadRock", false},
          {"ActThreadBack", any, true}, {"ActThreadEdit", any, false}, {"ActThreadRenew", true},
          {"ActThreadNextpage", true}, {"ActFileOpenDat", false}}},
        {"auto-renewing thread marks its command", pages(1, true, 5, true),
         {{"ActThreadAutoRenewMode", true, any, true}}},
        {"pane C hidden with tabs: thread commands off, tab commands by count",
         [](CommandContext& c) {
             // Two tabs and five posts would satisfy every condition of the thread commands, so
             // only the hidden pane can be what turns them off.
             c.threadPaneShowing = false;
             c.threadPageCount = 2;
             c.activePageIsThread = true;
             c.activeThreadPostCount = 5;
         },
         {{"ActThreadSave", false}, {"ActThreadReShow", false}, {"ActThreadEdit", any, false},
          {"ActThreadPageCloseOther", true}, {"ActThreadRenew", true}}},
        {"pane D floating", [](CommandContext& c) { c.boardBookmarkPaneFloating = true; },
         {{"ActBbmNoSmall", true}}},
        {"pane D docked", [](CommandContext&) {}, {{"ActBbmNoSmall", false}}},
    };
    runCases(cases, ActManagerUpdate, mainCommandCatalogue());
}

// Fills only the three flags; caption and image stay as CommandState builds them.
CommandState stateOf(bool enabled, bool visible, bool checked) {
    CommandState s;
    s.enabled = enabled;
    s.visible = visible;
    s.checked = checked;
    return s;
}

TEST(ActManagerUpdate, HiddenPanesAndUntouchedCommandsKeepTheirStates) {
    // Start from states no rule would give, then update with panes B, C
    // hidden-or-not and D hidden.
    CommandStates s = CommandStates::design(mainCommandCatalogue());
    // Commands that ActManagerUpdate has no rule for. A rule added for one of these names has to
    // take it off this list.
    const std::vector<std::string_view> untouched{
        "ActFileImport", "ActFileExit", "ActCtrlOnline", "ActCtrlLogin", "ActCtrlConf", "ActCtrlFind",
        "ActShowApain", "ActShowBarM", "ActHelpHelp", "ActThreadListOpenAll", "ActThreadListReShow",
        "ActThreadListUrlCopy", "ActThreadTitleCopy", "ActThreadZavelAuto", "ActThreadAutoRenewConf",
        "ActBbmOpenBoard", "ActBbmMulti", "ActGearSkinview"};
    // Disabled, hidden and yet marked is a combination unlikely to arise by itself, so a write to
    // any of the three flags would be seen.
    for (auto n : untouched) s[n] = stateOf(false, false, true);
    s["ActThreadListOpen"] = stateOf(false, true, false);
    // With pane D showing and docked, the rule would turn this off. The value set here contradicts
    // that, so its survival shows that the rule did not run.
    s["ActBbmNoSmall"].enabled = true;
    // An active thread would replace this mark with its own auto-renew state, which is false here.
    s["ActThreadAutoRenewMode"].checked = true;

    CommandContext ctx = baseContext();
    ctx.threadListPaneShowing = false;
    // A selected row would enable ActThreadListOpen if pane B were showing. The command was set to
    // disabled above, so a rule that ignored the hidden pane would be caught.
    ctx.threadListRowSelected = true;
    ctx.boardBookmarkPaneShowing = false;
    ctx.boardBookmarkPaneFloating = false;
    ctx.threadPageCount = 1;  // a web tab
    ActManagerUpdate(ctx, s);

    for (auto n : untouched) EXPECT_EQ(s[n], stateOf(false, false, true)) << n;
    EXPECT_FALSE(s["ActThreadListOpen"].enabled) << "pane B hidden: its commands keep their state";
    EXPECT_TRUE(s["ActBbmNoSmall"].enabled) << "pane D hidden: unchanged";
    EXPECT_TRUE(s["ActThreadAutoRenewMode"].checked) << "no thread tab: the mark stays";
}

TEST(ActManagerUpdate, UnknownNameInStatesThrows) {
    CommandStates s = CommandStates::design(mainCommandCatalogue());
    // An unknown name is an error rather than a new empty entry, so a misspelled name in a rule or
    // a table cannot pass unnoticed.
    EXPECT_THROW(s["ActNoSuchCommand"], std::out_of_range);
    EXPECT_THROW(s["ActFileLogUtil"], std::out_of_range) << "a command of the other list";
}

TEST(AcmSubUpdate, Rows) {
    // The board button needs the board list showing and takes a category as well as a board. The
    // address change also depends on the node: visible at level 1, hidden at level 0.
    const std::vector<Case> cases{
        {"library present", [](CommandContext& c) { c.ntpLibraryPresent = true; }, {{"ActGearNtp", true}}},
        {"library gone", [](CommandContext&) {}, {{"ActGearNtp", false}}},
        {"board list, board node", [](CommandContext& c) { c.boardTreeLevel = 1; },
         {{"ActBoardlistAddBoardButton", true, true}, {"ActBoardListUrlChange", any, true}}},
        {"board list, category node", [](CommandContext& c) { c.boardTreeLevel = 0; },
         {{"ActBoardlistAddBoardButton", true, true}, {"ActBoardListUrlChange", any, false}}},
        {"favourites page", [](CommandContext& c) { c.boardPaneTab = BoardPaneTab::Favourites; },
         {{"ActBoardlistAddBoardButton", false, false}}},
        {"pane A hidden", [](CommandContext& c) { c.boardPaneShowing = false; },
         {{"ActBoardlistAddBoardButton", false, false}}},
    };
    runCases(cases, AcmSubUpdate, subCommandCatalogue());

    // The address change keeps what the board-list page gave it.
    CommandStates s = CommandStates::design(subCommandCatalogue());
    CommandContext ctx = baseContext();
    ctx.boardTreeLevel = 0;
    AcmSubUpdate(ctx, s);
    // Has to hold first: had the command been visible already, the last check would say nothing
    // about keeping the state.
    ASSERT_FALSE(s["ActBoardListUrlChange"].visible);
    ctx.boardPaneTab = BoardPaneTab::Store;
    // Level 1 would make the command visible on the board list. The page is now the store, so the
    // earlier hidden state has to stand.
    ctx.boardTreeLevel = 1;
    AcmSubUpdate(ctx, s);
    EXPECT_FALSE(s["ActBoardListUrlChange"].visible);
}

// --- the registry -----------------------------------------------------------

struct RegistryFixture : ::testing::Test {
    CommandRegistry reg;
    // Tests edit this directly. The provider returns it by value, so an edit takes effect at the
    // registry's next request.
    CommandContext ctx = baseContext();
    int provided = 0;
    RegistryFixture() {
        reg.setContextProvider([this] {
            ++provided;
            return ctx;
        });
        // Without this the main list would stay in its design states: the automatic pass before a
        // command is run only happens while the update is attached.
        reg.attachUpdate();
    }
};

TEST_F(RegistryFixture, ActionsCarryTheCatalogue) {
    ASSERT_EQ(reg.mainActions().size(), 139u);
    ASSERT_EQ(reg.subActions().size(), 12u);
    // A plain QObject is enough as parent, since only object names and findChild are used.
    QObject window;
    reg.setParent(&window);
    EXPECT_EQ(window.findChild<QAction*>("ActThreadListOpen"), reg.action("ActThreadListOpen"));
    // Both lists have a command of this name. The module's action is found under dtmMenu instead,
    // which keeps a search by name from the window unambiguous.
    EXPECT_EQ(window.findChild<QAction*>("ActThreadListUrlCopy"), reg.action("ActThreadListUrlCopy"))
        << "the main list's command, not the module's namesake";
    EXPECT_NE(reg.subAction("ActThreadListUrlCopy"), reg.action("ActThreadListUrlCopy"));
    EXPECT_EQ(reg.dtmMenu()->findChild<QAction*>("ActThreadListUrlCopy"), reg.subAction("ActThreadListUrlCopy"));
    // findCommand also reaches the module list; this name stands only there.
    EXPECT_EQ(reg.findCommand("ActGearNtp"), reg.subAction("ActGearNtp"));
    // A QObject deletes its children. window ends with this body while reg lives until the fixture
    // is torn down, so the actions have to be released first.
    reg.setParent(nullptr);

    QAction* online = reg.action("ActCtrlOnline");
    EXPECT_EQ(online->text(), QStringLiteral("オンライン(&O)"));
    EXPECT_EQ(online->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    EXPECT_TRUE(online->isCheckable());
    EXPECT_EQ(CommandRegistry::imageIndexOf(online), 23);
    QAction* exit = reg.action("ActFileExit");
    // The hint 終了|終了させます is split at the '|' for Qt, while hintOf still returns it whole.
    EXPECT_EQ(exit->toolTip(), QStringLiteral("終了"));
    EXPECT_EQ(exit->statusTip(), QStringLiteral("終了させます"));
    EXPECT_EQ(CommandRegistry::hintOf(exit), QStringLiteral("終了|終了させます"));
    EXPECT_TRUE(reg.action("Action1")->isSeparator());
    // No update has run so far, so these are the start flags of the catalogue and not results of a
    // rule.
    EXPECT_FALSE(reg.action("ActBoardlistOpen")->isEnabled());
    EXPECT_TRUE(reg.action("ActShowBarFind")->isChecked());
    EXPECT_FALSE(reg.subAction("ActHelpTest")->isVisible());
}

TEST_F(RegistryFixture, DisabledCommandRunsNeitherFromExecuteNorFromItsTrigger) {
    int runs = 0;
    // The handler holds a reference to a local while reg outlives this body, so the command must
    // not be run after the test ends.
    reg.setHandler("ActThreadPageClose", [&] { ++runs; });
    QAction* a = reg.action("ActThreadPageClose");
    ASSERT_TRUE(a->isEnabled()) << "design state, before any update";

    ctx.threadPageCount = 0;
    a->trigger();  // the action still looks enabled; the update runs first
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(a->isEnabled());
    // execute reports whether the command ran. The false here and the unchanged count belong
    // together.
    EXPECT_FALSE(reg.execute("ActThreadPageClose"));
    EXPECT_EQ(runs, 0);

    ctx.threadPageCount = 1;
    // The action was disabled a moment ago. execute has to refresh the states before it looks at
    // them, or it would still refuse.
    EXPECT_TRUE(reg.execute("ActThreadPageClose"));
    EXPECT_EQ(runs, 1);
    // One trigger has to mean one run: the count goes from 1 to 2.
    a->trigger();
    EXPECT_EQ(runs, 2);
}

TEST_F(RegistryFixture, AutoCheckFlipsOnceAndOnlyWhenTheCommandRuns) {
    std::vector<bool> seen;
    // Records the mark as the handler finds it, which fixes the order: the flip comes first, the
    // handler second.
    reg.setHandler("ActThreadImageThumbnail", [&] { seen.push_back(reg.action("ActThreadImageThumbnail")->isChecked()); });
    QAction* a = reg.action("ActThreadImageThumbnail");

    ctx.threadPageCount = 1;
    ctx.activePageIsThread = true;
    a->trigger();
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_TRUE(a->isChecked());
    // The command was marked by the trigger, so this run clears it and the handler sees false.
    // Running by name flips the mark exactly as a click does.
    EXPECT_TRUE(reg.execute("ActThreadImageThumbnail"));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // Refused: the mark stays where it was.
    ctx.activePageIsThread = false;
    // Qt ignores trigger on a disabled action, so the action is enabled by hand to let the click
    // reach the registry, whose own update then refuses it.
    a->setEnabled(true);
    a->trigger();
    // Qt flips a checkable action before it emits triggered. A refused command therefore needs its
    // mark put back, here to the false left by the last run.
    EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(RegistryFixture, KeptMarkIsTheCurrentStateWhenTheHandlerRuns) {
    // The auto-renew command reads its mark as the thread's current state.
    std::vector<bool> seen;
    reg.setHandler("ActThreadAutoRenewMode", [&] { seen.push_back(reg.action("ActThreadAutoRenewMode")->isChecked()); });
    ctx.threadPageCount = 1;
    ctx.activePageIsThread = true;
    // The mark comes from this field. Qt also flips the checkable action on a trigger, so the
    // registry has to set the thread's real state before the handler reads it: true here, false on
    // the second run.
    ctx.activeThreadAutoRenew = true;
    reg.action("ActThreadAutoRenewMode")->trigger();
    ctx.activeThreadAutoRenew = false;
    reg.action("ActThreadAutoRenewMode")->trigger();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(RegistryFixture, CommandsWithoutHandlersSeparatorsAndUnknownNamesDoNothing) {
    QAction* online = reg.action("ActCtrlOnline");
    // A false result covers several causes: no handler, a separator, an unknown name or a disabled
    // command.
    EXPECT_FALSE(reg.execute("ActCtrlOnline"));
    EXPECT_FALSE(online->isChecked());
    // Goes through Qt's own flip, unlike execute above, so the mark has to be restored and not
    // merely left alone.
    online->trigger();
    EXPECT_FALSE(online->isChecked()) << "no handler: the mark does not move either";
    EXPECT_FALSE(reg.execute("Action1"));
    EXPECT_FALSE(reg.execute("ActNoSuchCommand"));
    // Handlers are accepted only for commands of the matching list; the result tells the caller
    // whether the name was taken.
    EXPECT_FALSE(reg.setHandler("Action1", [] {}));
    EXPECT_FALSE(reg.setHandler("ActFileLogUtil", [] {})) << "a command of the module list";
    EXPECT_TRUE(reg.setSubHandler("ActFileLogUtil", [] {}));
}

TEST_F(RegistryFixture, DetachedUpdateKeepsTheLastStates) {
    reg.detachUpdate();
    int runs = 0;
    reg.setHandler("ActThreadPageClose", [&] { ++runs; });
    reg.setHandler("ActBoardlistOpen", [&] { ++runs; });
    // Both values contradict the design states: with the update attached, the close would be
    // refused and the open allowed. The opposite results below show that ctx is not consulted.
    ctx.threadPageCount = 0;
    ctx.boardTreeLevel = 1;
    EXPECT_TRUE(reg.execute("ActThreadPageClose")) << "no automatic enabling before start-up attaches the update";
    EXPECT_FALSE(reg.execute("ActBoardlistOpen")) << "design state: disabled";
    EXPECT_EQ(runs, 1);
    // Attaching again reverses both answers without setting the handlers anew, so runs goes from 1
    // to 2 through the open alone.
    reg.attachUpdate();
    EXPECT_TRUE(reg.execute("ActBoardlistOpen"));
    EXPECT_FALSE(reg.execute("ActThreadPageClose"));
    EXPECT_EQ(runs, 2);
}

TEST_F(RegistryFixture, ModuleCommandsFollowTheirOwnUpdate) {
    int runs = 0;
    reg.setSubHandler("ActGearNtp", [&] { ++runs; });
    ctx.ntpLibraryPresent = false;
    // No refresh is requested here; executeSub brings the module's states up to date before it
    // decides, as the change of answer two lines on shows.
    EXPECT_FALSE(reg.executeSub("ActGearNtp"));
    ctx.ntpLibraryPresent = true;
    EXPECT_TRUE(reg.executeSub("ActGearNtp"));
    EXPECT_EQ(runs, 1);
    reg.detachUpdate();  // the main list's handler only
    ctx.ntpLibraryPresent = false;
    EXPECT_FALSE(reg.executeSub("ActGearNtp"));
}

TEST_F(RegistryFixture, FaultsEndAtTheEdge) {
    ctx.threadPageCount = 0;
    // Leaves a state behind that the failing pass below must not disturb.
    reg.updateStates();
    ASSERT_FALSE(reg.action("ActThreadRenew")->isEnabled());
    // Stands for a window that cannot describe itself at the moment. The exception must end inside
    // updateStates, since Qt's event code may be what called it.
    reg.setContextProvider([]() -> CommandContext { throw std::runtime_error("pane without its control"); });
    EXPECT_NO_THROW(reg.updateStates());
    EXPECT_FALSE(reg.action("ActThreadRenew")->isEnabled()) << "a failed pass changes nothing";

    reg.setContextProvider([this] { return ctx; });
    ctx.threadPageCount = 1;
    reg.setHandler("ActThreadRenew", [] { throw std::runtime_error("boom"); });
    // True means that the handler was started, not that it succeeded: the exception is swallowed
    // and the caller cannot tell from the result.
    EXPECT_TRUE(reg.execute("ActThreadRenew"));
}

TEST_F(RegistryFixture, CommandsRunOtherCommandsThroughExecute) {
    std::vector<std::string> order;
    reg.setHandler("ActThreadLogDalete", [&] { order.push_back("delete"); });
    reg.setHandler("ActThreadPageClose", [&] { order.push_back("close"); });
    // execute is entered again from inside a handler. Each inner command passes its own state
    // check, so a composite command cannot run a part that is off at that moment.
    reg.setHandler("ActThreadPageDeleteClose", [&] {
        reg.execute("ActThreadLogDalete");
        reg.execute("ActThreadPageClose");
    });
    ctx.threadPageCount = 1;
    ctx.activePageIsThread = true;
    ctx.activeThreadPostCount = 0;  // delete-and-close is off without posts
    EXPECT_FALSE(reg.execute("ActThreadPageDeleteClose"));
    // Three posts enable delete-and-close and the log deletion it calls; the open tab enables the
    // close.
    ctx.activeThreadPostCount = 3;
    EXPECT_TRUE(reg.execute("ActThreadPageDeleteClose"));
    EXPECT_EQ(order, (std::vector<std::string>{"delete", "close"}));
}

TEST_F(RegistryFixture, ShortCutFileLoadsExactNamesFirstLineFirst) {
    TempDir dir;
    const std::string path = dir.file("ShortCut.ini");
    // The lines cover a cleared key, a name in the wrong case, a new key, an unknown name, a
    // separator, a repeated name, the last command of the list, a value that is not a number and a
    // good line after it. For the repeated name the first line counts, so ActCtrlOnline ends at 0
    // and not at 99.
    writeFile(path,
              "ActCtrlOnline=0\r\n"
              "actctrlfind=0\r\n"
              "ActThreadSave=16467\r\n"
              "NoSuchCommand=5\r\n"
              "Action1=65\r\n"
              "ActCtrlOnline=99\r\n"
              "ActRSSRefresh=118\r\n"
              "ActThreadEdit=abc\r\n"
              "ActHelpHelp=0\r\n");
    // False reports a bad value, but the file is not rejected: the good lines before and after it
    // are applied.
    EXPECT_FALSE(reg.LoadShortCuts(path)) << "a value that is not a number";
    EXPECT_EQ(reg.shortCut("ActCtrlOnline"), 0);
    EXPECT_TRUE(reg.action("ActCtrlOnline")->shortcut().isEmpty());
    EXPECT_EQ(reg.shortCut("ActCtrlFind"), 24646) << "names compare exactly";
    // 16467 is 0x4000 + 0x53, or Ctrl+S.
    EXPECT_EQ(reg.shortCut("ActThreadSave"), 16467);
    EXPECT_EQ(reg.action("ActThreadSave")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(reg.shortCut("ActRSSRefresh"), 118) << "loading reaches the last entry too";
    EXPECT_EQ(reg.shortCut("Action1"), 0);
    EXPECT_EQ(reg.shortCut("ActThreadEdit"), 16453) << "a bad line leaves its command's key";
    EXPECT_EQ(reg.shortCut("ActHelpHelp"), 0) << "lines after a bad one still apply";

    // A missing file is not a failure; the keys simply stay as they are.
    EXPECT_TRUE(reg.LoadShortCuts(dir.file("missing.ini")));
    // The largest 16-bit value is 65535. Cut down to 16 bits, 70000 would become 4464 and bind an
    // unrelated key, so the line is refused and the command keeps 16455.
    writeFile(path, "ActThreadGoNo=70000\r\n");
    EXPECT_FALSE(reg.LoadShortCuts(path)) << "beyond a 16-bit key";
    EXPECT_EQ(reg.shortCut("ActThreadGoNo"), 16455);
}

TEST_F(RegistryFixture, ShortCutFileSavesEveryCommandButTheLast) {
    TempDir dir;
    const std::string path = dir.file("ShortCut.ini");
    reg.setShortCut("ActThreadSave", 16467);
    // The key is set so that its absence from the file cannot be put down to an empty value.
    reg.setShortCut("ActRSSRefresh", 118);
    ASSERT_TRUE(reg.SaveShortCuts(path));
    const std::string text = readFile(path);
    // The line is 15 characters plus the two of its line end, hence 17. A command without a key is
    // written too, as 0.
    EXPECT_EQ(text.substr(0, 17), "ActFileImport=0\r\n");
    // The line end in front ties the name to the start of a line, so a longer name ending the same
    // way would not match.
    EXPECT_NE(text.find("\r\nActCtrlOnline=24655\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nActThreadSave=16467\r\n"), std::string::npos);
    // The '=' matters: without it the search would find ActRSSRefreshAll, which is saved.
    EXPECT_EQ(text.find("\r\nActRSSRefresh="), std::string::npos);
    EXPECT_EQ(text.find("Action"), std::string::npos) << "no separator entries";
    EXPECT_NE(text.find("ActRSSRefreshAll=0\r\n"), std::string::npos);
    size_t lines = 0;
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    // 139 entries less 8 separators are 131 commands, and the last one is not written.
    EXPECT_EQ(lines, 130u);

    // A new registry starts from the default keys, so the 16467 it reports can only have come from
    // the file.
    CommandRegistry other;
    ASSERT_TRUE(other.LoadShortCuts(path));
    EXPECT_EQ(other.shortCut("ActThreadSave"), 16467);
}

TEST_F(RegistryFixture, DefaultKeysSpareTheCommandsTheTableLeavesOut) {
    const auto lines = CommandRegistry::defaultShortCutLines();
    // Of the 131 commands, the six named below are not in the table: 131 - 6 = 125.
    EXPECT_EQ(lines.size(), 125u);
    EXPECT_EQ(lines.front(), "ActFileImport=0");
    EXPECT_EQ(lines[1], "ActFileSaveToHTML=0");
    // Each name is compared with its '=' and only at the start of the line, since rfind with
    // position 0 looks nowhere else. That lets ActRSSRefreshAll pass while ActRSSRefresh would
    // fail.
    for (const std::string& l : lines)
        for (auto left : {"ActShowDockFixed=", "ActShowIEHint=", "ActBoardlistThreadOpenEX=",
                          "ActThreadListOpenAll=", "ActThreadSave=", "ActRSSRefresh="})
            EXPECT_NE(l.rfind(left, 0), 0u) << l;

    // Three situations in one load: a command the table leaves out keeps its key, a cleared
    // default comes back, and a key on a command the table lists with 0 is removed.
    reg.setShortCut("ActThreadSave", 16467);
    reg.setShortCut("ActCtrlOnline", 0);
    reg.setShortCut("ActFileExit", 0x4000 | 'Q');
    // The result lists keys taken away because of a clash. Clearing ActFileExit is not among them,
    // since its own table line did that.
    EXPECT_TRUE(reg.LoadDefaultShortCuts().empty());
    EXPECT_EQ(reg.shortCut("ActThreadSave"), 16467);
    EXPECT_EQ(reg.shortCut("ActCtrlOnline"), 24655);
    EXPECT_EQ(reg.shortCut("ActFileExit"), 0);

    // A key the table gives to another command is taken from one it leaves
    // out: two commands never share a key.
    const uint16_t ctrlW = reg.shortCut("ActThreadPageClose");
    // With 0 here the clash below would be between two commands without a key and would prove
    // nothing.
    ASSERT_NE(ctrlW, 0);
    // The key moves from the listed command to one the table leaves out, so restoring the defaults
    // has to meet it in the wrong place.
    reg.setShortCut("ActThreadPageClose", 0);
    reg.setShortCut("ActThreadSave", ctrlW);
    const auto lost = reg.LoadDefaultShortCuts();
    ASSERT_EQ(lost.size(), 1u);
    // Each loss carries the action and the key it had, enough for a caller to tell the user what
    // was removed.
    EXPECT_EQ(lost[0].first, reg.action("ActThreadSave"));
    EXPECT_EQ(lost[0].second, ctrlW);
    EXPECT_EQ(reg.shortCut("ActThreadSave"), 0);
    EXPECT_EQ(reg.shortCut("ActThreadPageClose"), ctrlW);
}

TEST_F(RegistryFixture, MenusGetCommandsOfBothLists) {
    QMenu menu;
    // Five names give four items: "-" becomes a separator and the unknown name is skipped without
    // leaving a gap.
    reg.addCommands(&menu, {"ActFileLogUtil", "ActFileImport", "-", "ActFileExit", "ActNoSuchCommand"});
    const auto items = menu.actions();
    ASSERT_EQ(items.size(), 4);
    // The menu holds the registry's own actions and not copies, so a later state change shows in
    // each menu that has them.
    EXPECT_EQ(items[0], reg.subAction("ActFileLogUtil"));
    EXPECT_EQ(items[1], reg.action("ActFileImport"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], reg.action("ActFileExit"));
}

// A menu whose items are all hidden (the RSS reader's while another network
// is current) is disabled instead of dropping down empty; a submenu of
// hidden items counts as hidden in the menu around it; a menu with any item
// shown, enabled or not, stays as it is.
TEST_F(RegistryFixture, AMenuOfHiddenItemsIsDisabled) {
    QMenuBar bar;
    QMenu* rss = bar.addMenu(QStringLiteral("RSS"));
    // The separator stays visible when the commands are hidden, yet it does not count as something
    // to show.
    reg.addCommands(rss, {"ActRSSEntry", "-", "ActRSSRefreshAll"});
    QMenu* outer = bar.addMenu(QStringLiteral("outer"));
    QMenu* inner = outer->addMenu(QStringLiteral("inner"));
    reg.addCommands(inner, {"ActRSSEntry"});
    // Gives the outer menu something besides the submenu, so that the separator rule is also tried
    // one level up.
    reg.addCommands(outer, {"-"});
    QMenu* control = bar.addMenu(QStringLiteral("control"));
    // The opposite case: this command is visible but disabled on the main network, which has to
    // keep its menu open to use.
    reg.addCommands(control, {"ActCtrlRoundAll"});

    const struct {
        int netKind;
        bool shown;
    } cases[] = {{0, false}, {TCh2Net::KindRss, true}, {0, false}};
    // The network goes there and back, so a menu must be able to recover from being disabled and
    // be disabled once more.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.netKind);
        ctx.netKind = c.netKind;
        ctx.favouriteCount = 0;  // the patrol shows, disabled, on the main network
        reg.updateStates();
        EXPECT_EQ(rss->menuAction()->isEnabled(), c.shown);
        EXPECT_EQ(inner->menuAction()->isEnabled(), c.shown);
        EXPECT_EQ(outer->menuAction()->isEnabled(), c.shown) << "its only item is the inner menu";
        // ActCtrlRoundAll is hidden only in the RSS reader, so this menu runs opposite to the
        // other three.
        EXPECT_EQ(control->menuAction()->isEnabled(), !c.shown);
    }
}

// Keys, menus and tool-bar clicks act on the states of the moment: the
// registry brings them up to date when Qt asks whether a key is overridden
// (before it matches the key against the actions), when a mouse button goes
// down, when a menu opens, and when the event loop falls idle.
TEST_F(RegistryFixture, StatesAreBroughtUpToDateBeforeInputIsMatched) {
    QMainWindow window;
    reg.installOn(&window);
    QAction* close = reg.action("ActThreadPageClose");
    EXPECT_TRUE(window.actions().contains(close)) << "keys live in the window";
    // Separators belong to menus only and have no key to listen for.
    EXPECT_FALSE(window.actions().contains(reg.action("Action1")));

    ctx.threadPageCount = 0;
    reg.updateStates();
    // Makes the action stale on purpose: the next change to ctx is not followed by a call to
    // updateStates, so only the event can bring it in.
    ASSERT_FALSE(close->isEnabled());

    ctx.threadPageCount = 1;
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier);
    // sendEvent delivers before it returns, so the new state can be checked on the next line.
    QCoreApplication::sendEvent(&window, &override);
    EXPECT_TRUE(close->isEnabled());

    ctx.threadPageCount = 0;
    QMenu menu;
    reg.addCommands(&menu, {"ActThreadPageClose"});
    // popup opens the menu and returns at once, where exec would wait for the user.
    menu.popup(QPoint(0, 0));
    EXPECT_FALSE(close->isEnabled()) << "a menu shows the states of the moment";
    menu.hide();

    // Changes made without input show once the event loop falls idle; no
    // timer wakes the program for them.
    ctx.threadPageCount = 2;
    QEventLoop loop;
    // The action is disabled at this point, so enabling it emits the signal and ends the loop.
    // Nothing in the test asks for an update, which leaves the idle pass as its source.
    QObject::connect(close, &QAction::enabledChanged, &loop, &QEventLoop::quit);
    // If the idle pass does not come, this ends the wait and the check below fails instead of the
    // test standing still.
    QTimer::singleShot(testsupport::kLiveness, &loop, &QEventLoop::quit);  // a hang fails
    loop.exec();
    EXPECT_TRUE(close->isEnabled()) << "the idle pass catches changes made without input";
}

}  // namespace

TEST(ActManagerUpdate, FavouritesStoreAndMemoCommandsShowWhatTheyWouldDo) {
    // Takes the place of the wider Case inside this test, since captions and pictures have no
    // field in Expect.
    struct Case {
        const char* what;
        bool threadPage;
        // 1 stands for a favourite and 2 for a stored thread. The web-tab row passes 3 to show
        // that the value is ignored when the active page is not a thread.
        int listed;
        bool memo;
        const char* bookmarkCaption;
        int bookmarkImage;
        const char* storeCaption;
        int storeImage;
        int memoImage;
    };
    const Case cases[] = {
        {"a thread in neither list", true, 0, false, "お気に入りに登録(&A)", 52, "スレッド倉庫に入れる(&S)", 54, 72},
        {"a favourite with a memo", true, 1, true, "お気に入りを解除(&A)", 53, "スレッド倉庫に入れる(&S)", 54, 73},
        {"a stored thread", true, 2, false, "お気に入りに登録(&A)", 52, "スレッド倉庫から出す(&S)", 55, 72},
        {"a web tab offers to add", false, 3, true, "お気に入りに登録(&A)", 52, "スレッド倉庫に入れる(&S)", 54, 73},
    };
    // Caption, picture and mark have to change together: for a favourite the command offers
    // removal, shows picture 53 and is marked, otherwise it offers adding with 52 and no mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandStates s = CommandStates::design(mainCommandCatalogue());
        CommandContext ctx = baseContext();
        ctx.threadPaneShowing = true;
        ctx.threadPageCount = 1;
        ctx.activePageIsThread = c.threadPage;
        ctx.activeThreadListed = c.listed;
        ctx.memoFilePresent = c.memo;
        ActManagerUpdate(ctx, s);
        EXPECT_EQ(s["ActThreadSetBookmark"].caption, c.bookmarkCaption);
        EXPECT_EQ(s["ActThreadSetBookmark"].image, c.bookmarkImage);
        // The expected mark follows from the picture, as 53 stands only in the row where the
        // thread is a favourite. The store command works the same way with 55.
        EXPECT_EQ(s["ActThreadSetBookmark"].checked, c.bookmarkImage == 53);
        EXPECT_EQ(s["ActThreadSetStore"].caption, c.storeCaption);
        EXPECT_EQ(s["ActThreadSetStore"].image, c.storeImage);
        EXPECT_EQ(s["ActThreadSetStore"].checked, c.storeImage == 55);
        // The memo picture depends on the memo alone: the web tab, which has one, shows 73
        // although it is no thread.
        EXPECT_EQ(s["ActThreadMemo"].image, c.memoImage);
    }
}
