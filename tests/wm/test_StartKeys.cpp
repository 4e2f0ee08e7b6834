// Where the keys are once the program has started and the pages it opened
// have come, pressed through the X server as a reader presses them: in the
// board tree (Down, Tab and Shift+Tab, Return), whichever way the start
// went (the first start's report closed by Esc, the first question
// cancelled, an ordinary start, a start that brings back the tabs of the
// last run); in the pane that had them when the program last ended; on the
// thread a start was given.
#include "ThreadWindowFixture.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeView>
#include <QTreeWidget>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/window/TFrmMessBox.h"
#include "model/objects/TCh2Board.h"
#include "posting/KeptComposeText.h"
#include "shared/desktop/MessageBox.h"

using wmtest::waitFor;
using wmtest::xdo;

namespace {

constexpr char kKey[] = "1100000001";
constexpr int kPosts = 300;

// The focus widget and its parents, for a failure's message.
std::string whereTheKeysAre()
{
    std::string said;
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        said += said.empty() ? "" : " < ";
        said += w->metaObject()->className();
        if (!w->objectName().isEmpty())
            said += "(" + w->objectName().toStdString() + ")";
    }
    return said.empty() ? "nowhere" : said;
}

bool press(const char* key) { return xdo({QStringLiteral("key"), QString::fromLatin1(key)}); }

class StartKeysUnderWm : public wmtest::ThreadWindowFixture {
protected:
    void SetUp() override {}

    void start()
    {
        std::string dat;
        for (int i = 1; i <= kPosts; ++i)
            dat += sj("名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> 本文") + std::to_string(i) + " <>" +
                   (i == 1 ? sj("長いスレッド") : std::string()) + "\n";
        ASSERT_NO_FATAL_FAILURE(startWith({{kKey, dat}}));
    }
    std::string threadUrl() const { return server->baseUrl() + "/test/read.cgi/news/" + kKey + "/"; }

    // The main window has the keys of the window system, no box stands over
    // it, and every page the start opened has come (its coming is when a
    // page could take the keys).
    void settled()
    {
        ASSERT_TRUE(waitFor([&] {
            return window->isActiveWindow() && wmtest::activeWindow() == wmtest::idOf(*window) &&
                   !QApplication::activeModalWidget();
        })) << "the main window is not the active one";
        for (int i = 0; i < window->PaneC->pageCount(); ++i) {
            if (ThreadBrowserTab* tab = window->PaneC->page(i)) {
                ASSERT_TRUE(tab->browser()->processPending(wmtest::kWait)) << "tab " << i << " never came";
            }
        }
        // Past what the last of them had queued.
        mainwintest::pumpFor(0);
    }

    // Down moves the board tree's current row from 【MyBoard】 to its first
    // board, Tab takes the keys on from the tree and Shift+Tab back, and
    // Return opens the board in the thread-list pane.
    void theBoardTreeHasTheKeys()
    {
        ASSERT_NO_FATAL_FAILURE(settled());
        QTreeWidget* tree = window->PaneA->TreBoard;
        ASSERT_EQ(QApplication::focusWidget(), tree) << "the keys are with " << whereTheKeysAre();
        // The first category with boards, open (the menu's come closed).
        QTreeWidgetItem* category = nullptr;
        for (int i = 0; i < tree->topLevelItemCount() && !category; ++i)
            if (tree->topLevelItem(i)->childCount() > 0)
                category = tree->topLevelItem(i);
        ASSERT_NE(category, nullptr);
        category->setExpanded(true);
        QTreeWidgetItem* board = category->child(0);
        const std::string boardName = qstringToSjis(board->text(0));
        tree->setCurrentItem(category);
        ASSERT_TRUE(press("Down"));
        EXPECT_TRUE(waitFor([&] { return tree->currentItem() == board; }))
            << "Down did not move the board tree; the keys are with " << whereTheKeysAre();
        ASSERT_TRUE(press("Tab"));
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget() != tree; }))
            << "Tab did not take the keys on from the board tree";
        ASSERT_TRUE(press("shift+Tab"));
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == tree; }))
            << "Shift+Tab did not bring the keys back; they are with " << whereTheKeysAre();
        ASSERT_TRUE(press("Return"));
        EXPECT_TRUE(waitFor([&] {
            TCh2Board* shown = window->PaneB->GetActiveBoard();
            return shown && shown->Name == boardName;
        })) << "Return did not open the board";
    }

    // The page of the thread in front has the keys: Page Down scrolls it.
    void theThreadHasTheKeys()
    {
        WebEngineBrowser* b = shown(kPosts);
        ASSERT_NE(b, nullptr) << "the thread is not shown";
        ASSERT_NO_FATAL_FAILURE(settled());
        EXPECT_TRUE(inputOf(b)->hasFocus()) << "the keys are with " << whereTheKeysAre();
        const int before = b->scrollTop();
        ASSERT_TRUE(press("Next"));
        EXPECT_TRUE(waitFor([&] { return b->scrollTop() > before; })) << "Page Down did not scroll the thread";
    }

    // The last run kept the text of a compose window, and the board list
    // is too short: the start tells of the kept text, asks about the board
    // list (answered by answer) and, answered yes, reports the refresh.
    // Each notice takes the keys in turn, the newest first, and closes on
    // Esc; a key pressed meanwhile never reaches the main window behind
    // them. Once the last has closed, the board tree has the keys.
    void noticesTakeThemInTurn(const char* answer)
    {
        boardListAnswer = QString::fromLatin1(answer);
        beforeStart = [this] {
            const std::string name = "NewThread-20240101120000.txt";
            testsupport::writeFile(conf(name), sj("\r\n\r\n書きかけのスレッド\r\n"));
            ASSERT_TRUE(AddToKeptComposeNote(conf(kKeptComposeNote), {{KeptComposeKind::NewThread, name}}));
        };
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(boardListAsked) << "the question was not asked";
        std::vector<QString> inTurn;
        if (boardListAnswer == QStringLiteral("Return"))
            inTurn.push_back(QStringLiteral("板一覧の更新"));
        inTurn.push_back(QString::fromLatin1(kDefaultMessageCaption));  // the kept text's
        QTreeWidget* tree = window->PaneA->TreBoard;
        for (const QString& title : inTurn) {
            SCOPED_TRACE(title.toStdString());
            QPointer<TFrmMessBox> notice;
            ASSERT_TRUE(waitFor([&] {
                notice = noticeTitled(title);
                return notice && notice->isActiveWindow() && wmtest::activeWindow() == wmtest::idOf(*notice);
            })) << "the notice did not get the keys; they are with " << whereTheKeysAre() << " of "
                << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString()
                                                 : std::string("no window of ours"));
            QTreeWidgetItem* current = tree->currentItem();
            ASSERT_TRUE(press("Down"));
            ASSERT_TRUE(press("Escape"));
            ASSERT_TRUE(waitFor([&] { return !notice || !notice->isVisible(); })) << "Esc did not close it";
            EXPECT_EQ(tree->currentItem(), current) << "Down reached the board tree behind the notice";
        }
        theBoardTreeHasTheKeys();
    }

    // The message window up whose title is title; null when none is.
    static QPointer<TFrmMessBox> noticeTitled(const QString& title)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TFrmMessBox*>(top); m && m->isVisible() && m->windowTitle() == title)
                return m;
        return nullptr;
    }

    // Closes the window as the reader does and starts the program again on
    // the same data.
    void restart()
    {
        closeWindow();
        resetSettings();
        startThreadKeys.clear();
        ASSERT_NO_FATAL_FAILURE(showWindow());
    }
};

TEST_F(StartKeysUnderWm, TheBoardTreeHasThemAfterTheFirstStartsReportClosedByEsc)
{
    boardListAnswer = QStringLiteral("Return");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([] { return FrmMessBox && FrmMessBox->isVisible(); })) << "no report of the refresh";
    QPointer<TFrmMessBox> report = FrmMessBox;
    ASSERT_TRUE(waitFor([&] { return report && wmtest::activeWindow() == wmtest::idOf(*report); }));
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(waitFor([&] { return !report; })) << "the report is still open";
    theBoardTreeHasTheKeys();
}

TEST_F(StartKeysUnderWm, TheBoardTreeHasThemAfterTheFirstQuestionCancelled)
{
    boardListAnswer = QStringLiteral("Escape");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(boardListAsked);
    theBoardTreeHasTheKeys();
}

TEST_F(StartKeysUnderWm, EveryStartNoticeTakesThemInTurnTheQuestionCancelled) { noticesTakeThemInTurn("Escape"); }

TEST_F(StartKeysUnderWm, EveryStartNoticeTakesThemInTurnTheBoardListRefreshed) { noticesTakeThemInTurn("Return"); }

TEST_F(StartKeysUnderWm, TheBoardTreeHasThemAfterAnOrdinaryStart)
{
    ASSERT_NO_FATAL_FAILURE(start());
    theBoardTreeHasTheKeys();
}

// The tabs of the last run come back, a board and a thread in front: the
// keys are where they were (in the board tree) all the same, also once the
// board's list, which the server holds until the start is over, has come.
TEST_F(StartKeysUnderWm, TheBoardTreeHasThemWhenTheTabsOfTheLastRunComeBack)
{
    mainConfigKeys = "StartTabRestore=1\r\n";
    ASSERT_NO_FATAL_FAILURE(start());
    // Now the board's and the thread's tabs, and a start that brings them
    // back.
    Ch2Obj->OpenUrl(server->baseUrl() + "/news/", 1, true, false, false);
    ASSERT_TRUE(waitFor([&] {
        ThreadListPage* list = window->PaneB->activePage();
        return list && list->board() && list->rowCount() > 0;
    }));
    Ch2Obj->OpenUrl(threadUrl(), 1, true, false, false);
    ASSERT_NE(shown(kPosts), nullptr);
    window->PaneA->TreBoard->setFocus();
    server->stallBody("/news/subject.txt", 10, testsupport::kBeyondLiveness);
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_EQ(window->PaneC->pageCount(), 1);
    ASSERT_NE(shown(kPosts), nullptr) << "the tab of the last run did not come back";
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_TRUE(waitFor([&] { return server->stalledAnswers() == 1; })) << "the board's list was not asked for";
    server->releaseStalls();
    ASSERT_TRUE(waitFor([&] {
        ThreadListPage* list = window->PaneB->activePage();
        return list && list->board() && list->rowCount() > 0;
    })) << "the board's list did not come";
    theBoardTreeHasTheKeys();
}

// The thread list had the keys when the program ended, and this start has
// no list to read: the board tree has them.
TEST_F(StartKeysUnderWm, TheBoardTreeHasThemWhenTheThreadListHasNoList)
{
    mainConfigKeys = "KeyPane=1\r\n";
    ASSERT_NO_FATAL_FAILURE(start());
    ThreadListPage* list = window->PaneB->activePage();
    ASSERT_TRUE(!list || list->rowCount() == 0) << "a list was shown at the start";
    theBoardTreeHasTheKeys();
}

// The thread list had the keys when the program ended, and the list it
// brings back comes late (the server holds it until the start is over): the
// board tree has them meanwhile, and keeps them once the list has come.
TEST_F(StartKeysUnderWm, AListThatComesLateLeavesThemWithTheBoardTree)
{
    mainConfigKeys = "StartTabRestore=1\r\n";
    ASSERT_NO_FATAL_FAILURE(start());
    Ch2Obj->OpenUrl(server->baseUrl() + "/news/", 1, true, false, false);
    ThreadListPage* list = nullptr;
    ASSERT_TRUE(waitFor([&] {
        list = window->PaneB->activePage();
        return list && list->board() && list->rowCount() > 0;
    }));
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_TRUE(wmtest::clickOn(list->view()->viewport(), QPoint(list->view()->viewport()->width() - 20,
                                                                 list->view()->viewport()->height() - 20)));
    ASSERT_TRUE(waitFor([&] { return list->view()->hasFocus(); }))
        << "the click left the keys with " << whereTheKeysAre();
    server->stallBody("/news/subject.txt", 10, testsupport::kBeyondLiveness);
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_TRUE(waitFor([&] { return server->stalledAnswers() == 1; })) << "the board's list was not asked for";
    EXPECT_EQ(QApplication::focusWidget(), window->PaneA->TreBoard) << "the keys are with " << whereTheKeysAre();
    server->releaseStalls();
    ASSERT_TRUE(waitFor([&] {
        ThreadListPage* again = window->PaneB->activePage();
        return again && again->board() && again->rowCount() > 0;
    })) << "the board's list did not come";
    mainwintest::pumpFor(0);
    theBoardTreeHasTheKeys();
}

// The thread or the thread list had the keys when the program ended: the
// next start gives them to the thread again; a list pane with no list
// leaves them to the board tree.
TEST_F(StartKeysUnderWm, ThePaneThatHadThemAtTheLastExitHasThemAgain)
{
    mainConfigKeys = "StartTabRestore=1\r\n";
    ASSERT_NO_FATAL_FAILURE(start());
    Ch2Obj->OpenUrl(threadUrl(), 1, true, false, false);
    WebEngineBrowser* b = shown(kPosts);
    ASSERT_NE(b, nullptr);
    ASSERT_NO_FATAL_FAILURE(settled());

    // The reader clicks into the thread's page, and ends.
    ASSERT_TRUE(wmtest::clickOn(inputOf(b), QPoint(inputOf(b)->width() - 60, inputOf(b)->height() / 2)));
    ASSERT_TRUE(waitFor([&] { return inputOf(b)->hasFocus(); })) << "the click left the keys with " << whereTheKeysAre();
    ASSERT_NO_FATAL_FAILURE(restart());
    theThreadHasTheKeys();

    // The reader clicks into the thread list, and ends.
    ThreadListPage* list = window->PaneB->activePage();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(wmtest::clickOn(list->view()->viewport(), QPoint(list->view()->viewport()->width() - 20,
                                                                 list->view()->viewport()->height() - 20)));
    ASSERT_TRUE(waitFor([&] { return list->view()->hasFocus(); }))
        << "the click left the keys with " << whereTheKeysAre();
    // The list pane shows no list at the next start (the thread came by its
    // address, not from a list): nothing there to read, so the board tree
    // has them.
    ASSERT_NO_FATAL_FAILURE(restart());
    theBoardTreeHasTheKeys();
}

// A start that finds no pane to give the keys to (the board tree hidden,
// the pane of the last exit empty) still follows where the reader takes
// them: the exit remembers them there.
TEST_F(StartKeysUnderWm, AStartWithNowhereToPutThemStillFollowsWhereTheyGo)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(settled());
    window->FrmA->hide();
    closeWindow();
    // The keys were last in the thread pane, which has no thread this time.
    std::string config = testsupport::readFile(conf("Config.ini"));
    const size_t at = config.find("KeyPane=");
    ASSERT_NE(at, std::string::npos);
    config.replace(at, config.find("\r\n", at) - at, "KeyPane=2");
    testsupport::writeFile(conf("Config.ini"), config);
    resetSettings();
    startThreadKeys.clear();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_TRUE(window->FrmA->isHidden()) << "the board tree stays hidden from the last exit";

    Ch2Obj->OpenUrl(threadUrl(), 1, true, false, false);
    ASSERT_NE(shown(kPosts), nullptr);
    ASSERT_NO_FATAL_FAILURE(settled());
    ThreadListPage* list = window->PaneB->activePage();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(wmtest::clickOn(list->view()->viewport(), QPoint(list->view()->viewport()->width() - 20,
                                                                 list->view()->viewport()->height() - 20)));
    ASSERT_TRUE(waitFor([&] { return list->view()->hasFocus(); }))
        << "the click left the keys with " << whereTheKeysAre();
    window->FrmA->show();
    closeWindow();
    EXPECT_NE(testsupport::readFile(conf("Config.ini")).find("KeyPane=1\r\n"), std::string::npos)
        << "the exit remembers the thread list";
    // A start that brings no list back: nothing there to read, so the board
    // tree has them.
    resetSettings();
    startThreadKeys.clear();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    ASSERT_NO_FATAL_FAILURE(settled());
    EXPECT_EQ(QApplication::focusWidget(), window->PaneA->TreBoard) << "the keys are with " << whereTheKeysAre();
}

// The reader goes to another program's window and comes back: the keys
// are where they were, in the board tree or in the thread's page.
TEST_F(StartKeysUnderWm, ComingBackFromAnotherProgramFindsThemWhereTheyWere)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty())
        GTEST_SKIP() << "xlogo is not installed (x11-apps; scripts/deps.sh installs it)";
    ASSERT_NO_FATAL_FAILURE(start());
    QProcess other;
    other.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("160x160+1400+60")});
    ASSERT_TRUE(other.waitForStarted(wmtest::kWait));
    unsigned long otherId = 0;
    ASSERT_TRUE(waitFor([&] {
        otherId = wmtest::findWindow({QStringLiteral("--onlyvisible"), QStringLiteral("--classname"), QStringLiteral("^xlogo$")});
        return otherId != 0 && wmtest::activeWindow() != 0;
    })) << "xlogo's window did not come";
    const auto leaveAndComeBack = [&] {
        ASSERT_TRUE(xdo({QStringLiteral("windowactivate"), QString::number(otherId)}));
        ASSERT_TRUE(waitFor([&] { return wmtest::activeWindow() == otherId && !QApplication::activeWindow(); }));
        ASSERT_TRUE(xdo({QStringLiteral("windowactivate"), QString::number(wmtest::idOf(*window))}));
    };
    // The window xlogo took the keys of the window system from.
    ASSERT_TRUE(active());
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_NO_FATAL_FAILURE(leaveAndComeBack());
    theBoardTreeHasTheKeys();

    Ch2Obj->OpenUrl(threadUrl(), 1, true, false, false);
    WebEngineBrowser* b = shown(kPosts);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(waitFor([&] { return inputOf(b)->hasFocus(); })) << "the keys are with " << whereTheKeysAre();
    ASSERT_NO_FATAL_FAILURE(leaveAndComeBack());
    theThreadHasTheKeys();
    other.kill();
    other.waitForFinished(wmtest::kWait);
}

// A start given a thread's address keeps the keys on that thread.
TEST_F(StartKeysUnderWm, AStartGivenAThreadKeepsThemOnIt)
{
    startThreadKeys = {kKey};
    ASSERT_NO_FATAL_FAILURE(start());
    theThreadHasTheKeys();
}

}  // namespace
