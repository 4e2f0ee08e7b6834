// The board-tree commands run through the window's command registry: each
// has its effect on the trees and the list files, a command the state
// update disables never runs, a board is added only under a web address,
// and deleting all logs of a board removes its own log folder and nothing
// reached through a link. Also the favourite-boards pane: its rows, its
// named lists and the refusal of list names that are no plain file name.
#include "MainWindowFixture.h"

#include <QAction>
#include <QDockWidget>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "mainwin/bars/UrlBar.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"

using namespace mainwintest;
using testsupport::fileExists;
using testsupport::folderExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace fs = std::filesystem;

namespace {

const char* const kNewsUrl = "http://a.2ch.net/news/";
const char* const kThread1 = "http://a.2ch.net/news/dat/1000000001.dat";
const char* const kThread2 = "http://a.2ch.net/news/dat/1000000002.dat";

class BoardTreeCommandsTest : public MainWindowFixture {
protected:
    CommandRegistry& commands() { return *window->Commands; }
    BoardTreePane* paneA() { return window->PaneA; }

    // A main board list of a "News" category with one board and twenty more
    // boards under "Other", two fetched threads of the news board with their
    // logs, and the first of them in the favourites.
    void startWithLogs()
    {
        std::string boards = sj("【News】\t0\r\nニュース\t") + kNewsUrl + "\r\n" + sj("【Other】\t0\r\n");
        for (int i = 0; i < 20; ++i)
            boards += "b" + std::to_string(i) + "\thttp://x.2ch.net/b" + std::to_string(i) + "/\r\n";
        writeFile(mainNetFile("board.txt"), boards);
        writeFile(mainNetFile("GetResList.txt"), std::string(kThread1) + "=1\t10\t" + sj("スレ一") + "\t\t\t\t0\t6\t10\r\n" +
                                                     kThread2 + "=1\t10\t" + sj("スレ二") + "\t\t\t\t0\t6\t10\r\n");
        writeFile(conf("BookMark.txt"), sj("0\tお気に入り\t\t\t1\t0\t0\r\n") + "\t1\t" + sj("スレ一") + "\t" +
                                             sj("ニュース") + "\t" + kThread1 + "\t0\t0\t0\r\n");
        writeFile(log("a.2ch.net/news/1000000001.dat"), "a<>b<>c<>d<>e\n");
        writeFile(log("a.2ch.net/news/1000000002.dat"), "a<>b<>c<>d<>e\n");
        writeConfig();
        start();
    }
    std::string log(const std::string& relative) const { return root.file("log/" + relative); }

    QTreeWidgetItem* find(QTreeWidget* tree, const char* utf8) const
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (TreeWidgetUi::sjisText(*it) == sj(utf8))
                return *it;
        return nullptr;
    }
    QTreeWidgetItem* showFetched()
    {
        paneA()->Pgc->setCurrentWidget(paneA()->TabGetThre);
        return find(paneA()->TreGetThre, "ニュース");
    }
    // Answers the text questions in order.
    void answer(std::vector<std::string> answers)
    {
        auto queue = std::make_shared<std::vector<std::string>>(std::move(answers));
        window->CommandHandlers->askText = [queue](const std::string&, const std::string&, std::string& text) {
            if (queue->empty())
                return false;
            text = queue->front();
            queue->erase(queue->begin());
            return true;
        };
    }
};

}  // namespace

TEST_F(BoardTreeCommandsTest, EachCommandHasItsEffectAndADisabledOneNeverRuns)
{
    startWithLogs();
    BoardTreePane* a = paneA();
    QTreeWidget* tree = a->TreBoard;
    a->Pgc->setCurrentWidget(a->TabBoard);
    QTreeWidgetItem* news = find(tree, "【News】");
    QTreeWidgetItem* board = find(tree, "ニュース");
    ASSERT_TRUE(news && board);
    const int pagesBefore = window->PaneB->Pgc->count();

    auto allCategories = [tree](bool expanded) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->isExpanded() != expanded)
                return false;
        return true;
    };
    const struct Case {
        const char* command;
        std::function<void()> prepare;
        bool runs;
        std::function<bool()> effect;
    } cases[] = {
        {"ActBoardlistAllFolderClose", [&] { tree->setCurrentItem(news); }, true, [&] { return allCategories(false); }},
        {"ActBoardlistAllFolderOpen", [&] { tree->setCurrentItem(news); }, true, [&] { return allCategories(true); }},
        // A category is no board: opening, the browser and the favourite
        // boards are off for it.
        {"ActBoardlistOpen", [&] { tree->setCurrentItem(news); }, false,
         [&] { return window->PaneB->Pgc->count() == pagesBefore; }},
        {"ActBoardlistAddBBM", [&] { tree->setCurrentItem(news); }, false,
         [&] { return Ch2Obj->BoardBookMarkLines.count() == 0; }},
        {"ActBoardlistAddBBM", [&] { tree->setCurrentItem(board); }, true,
         [&] {
             return readFile(conf("BoardBookMark.txt")) ==
                    "0\t" + sj("ニュース") + "\t" + kNewsUrl + "\t" + sj("【News】") + "\r\n";
         }},
        // Deleting all logs of a board is for the fetched threads only.
        {"ActBoardlistDeleteAll", [&] { tree->setCurrentItem(board); }, false,
         [&] { return fileExists(log("a.2ch.net/news/1000000001.dat")); }},
        // A folder in the favourites, named as typed.
        {"ActBoardlistFolder",
         [&] {
             a->Pgc->setCurrentWidget(a->TabBookmark);
             a->TreBookmark->setCurrentItem(a->TreBookmark->topLevelItem(0));
             answer({sj("新しい")});
         },
         true, [&] { return readFile(conf("BookMark.txt")).find("\t0\t" + sj("新しい") + "\t\t\t0\t0\t0\r\n") != std::string::npos; }},
        // An empty folder is deleted after its question.
        {"ActBoardlistDelete",
         [&] { a->TreBookmark->setCurrentItem(find(a->TreBookmark, "新しい")); }, true,
         [&] { return readFile(conf("BookMark.txt")).find(sj("新しい")) == std::string::npos; }},
        // Adding a board: its name, then its address.
        {"ActBoardlistAdd",
         [&] {
             a->Pgc->setCurrentWidget(a->TabBoard);
             answer({sj("追加板"), "https://c.2ch.net/added/"});
         },
         true,
         [&] {
             return readFile(mainNetFile("myboard.txt")) == sj("追加板") + "\thttps://c.2ch.net/added/\r\n" &&
                    Ch2Obj->CurrentNet->BoardLines[0] == sj("【MyBoard】") + "\t0" && find(tree, "追加板");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        c.prepare();
        BoxAnswerer ok(QMessageBox::Ok);
        EXPECT_EQ(commands().execute(c.command), c.runs);
        EXPECT_TRUE(c.effect());
    }
}

// Only a web address names a board: ftp, file and texts with blanks are
// refused and nothing is written.
TEST_F(BoardTreeCommandsTest, AnAddedBoardNeedsAWebAddress)
{
    startWithLogs();
    paneA()->Pgc->setCurrentWidget(paneA()->TabBoard);
    for (const char* url : {"ftp://c.2ch.net/ftpboard/", "file:///c.2ch.net/local/", "c.2ch.net/bare/",
                            "http://c.2ch.net/a b/", "javascript://c.2ch.net/x/"}) {
        SCOPED_TRACE(url);
        answer({"name" + std::to_string(std::strlen(url)), url});
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActBoardlistAdd"));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "URLが無効です。");
        EXPECT_FALSE(fileExists(mainNetFile("myboard.txt")));
    }
}

TEST_F(BoardTreeCommandsTest, DeletingAllLogsOfABoardRemovesItsFolderItsStateLinesAndItsFavourites)
{
    startWithLogs();
    QTreeWidgetItem* board = showFetched();
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->childCount(), 2);
    paneA()->TreGetThre->setCurrentItem(board);
    writeFile(log("a.2ch.net/other/1.dat"), "kept");
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActBoardlistDeleteAll"));
        ASSERT_EQ(ok.texts.size(), 1u) << "the question only";
    }
    EXPECT_FALSE(folderExists(log("a.2ch.net/news")));
    EXPECT_TRUE(fileExists(log("a.2ch.net/other/1.dat"))) << "the neighbour board keeps its logs";
    EXPECT_EQ(readFile(mainNetFile("GetResList.txt")), "");
    EXPECT_EQ(readFile(conf("BookMark.txt")).find(kThread1), std::string::npos);
    EXPECT_EQ(find(paneA()->TreGetThre, "ニュース"), nullptr);
}

// A board's log folder, or its host folder, that is a link to elsewhere is
// refused with a message: no file is deleted and no line is removed.
TEST_F(BoardTreeCommandsTest, DeletingAllLogsRefusesALinkedFolder)
{
    for (const char* linked : {"a.2ch.net/news", "a.2ch.net"}) {
        SCOPED_TRACE(linked);
        testsupport::TempDir outside;
        writeFile(outside.file("news/1000000001.dat"), "precious");
        writeFile(outside.file("1000000001.dat"), "precious");
        startWithLogs();
        fs::remove_all(log(linked));
        fs::create_directory_symlink(outside.path(), log(linked));
        const std::string stateLines = readFile(mainNetFile("GetResList.txt"));
        const std::string favourites = readFile(conf("BookMark.txt"));

        QTreeWidgetItem* board = showFetched();
        ASSERT_NE(board, nullptr);
        paneA()->TreGetThre->setCurrentItem(board);
        {
            BoxAnswerer ok(QMessageBox::Ok);
            ASSERT_TRUE(commands().execute("ActBoardlistDeleteAll"));
            ASSERT_EQ(ok.texts.size(), 2u);
            EXPECT_EQ(ok.texts[1].rfind("ログフォルダではないため削除しません。", 0), 0u) << ok.texts[1];
        }
        EXPECT_EQ(readFile(outside.file("news/1000000001.dat")), "precious");
        EXPECT_EQ(readFile(outside.file("1000000001.dat")), "precious");
        EXPECT_EQ(readFile(mainNetFile("GetResList.txt")), stateLines);
        EXPECT_EQ(readFile(conf("BookMark.txt")), favourites);
        closeWindow();
        resetSettings();
        fs::remove_all(root.path());
        fs::create_directories(root.path());
    }
}

// --- the favourite-boards pane ---

class FavouriteBoardsPaneTest : public BoardTreeCommandsTest {
protected:
    TFrmD* paneD() { return window->PaneD; }
    void startShowing(const std::string& list, const std::string& moreD = "")
    {
        writeFile(conf("BoardBookMark.txt"), list);
        std::string boards = sj("【News】\t0\r\n");
        for (int i = 0; i < 20; ++i)
            boards += "b" + std::to_string(i) + "\thttp://x.2ch.net/b" + std::to_string(i) + "/\r\n";
        writeFile(mainNetFile("board.txt"), boards);
        writeConfig("", "[Frm_D]\r\nShow=1\r\n" + moreD);
        start();
        window->FrmD->show();
        ASSERT_TRUE(pumpUntil([this] { return paneD()->isVisible(); }));
    }
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (int i = 0; i < paneD()->rowCount(); ++i)
            out.push_back(paneD()->row(i)->text(1).toStdString() + ":" + paneD()->row(i)->text(2).toStdString());
        return out;
    }
};

TEST_F(FavouriteBoardsPaneTest, RowsFollowTheLinesAndTheModes)
{
    const std::string list = "0\tone\thttp://a.2ch.net/one/\t" + sj("【News】") + "\r\n" +
                             "99\tother\thttp://o.example/other/\tX\r\n"
                             "bad\tthree\r\n"
                             "0\tfour\thttp://a.2ch.net/four/\tY\r\n";
    startShowing(list);
    EXPECT_EQ(titles(), (std::vector<std::string>{"1:one", "2:other", "3:three", "4:four"}));
    EXPECT_EQ(paneD()->row(0)->text(3).toStdString(), "News") << "category without its brackets";
    EXPECT_EQ(paneD()->StbMain->text().toStdString(), "[News] one");

    // Only the current network's entries without multi mode, numbered anew.
    ASSERT_TRUE(commands().execute("ActBbmMulti"));
    EXPECT_FALSE(Cfg.Frm_D.MultiMode);
    EXPECT_EQ(titles(), (std::vector<std::string>{"1:one", "2:four"}));
    // Moving and deleting need every network's entries: each says so and
    // changes nothing.
    const std::string before = readFile(conf("BoardBookMark.txt"));
    for (const char* name : {"ActBbmUp", "ActBbmDown", "ActBbmDelete"}) {
        SCOPED_TRACE(name);
        paneD()->selectRow(1);
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute(name));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "マルチモードをONにして下さい。");
        EXPECT_EQ(readFile(conf("BoardBookMark.txt")), before);
        EXPECT_EQ(titles(), (std::vector<std::string>{"1:one", "2:four"}));
    }
    ASSERT_TRUE(commands().execute("ActBbmMulti"));

    // Moving the first entry down rewrites the file in the new order; up
    // takes it back.
    paneD()->selectRow(0);
    ASSERT_TRUE(commands().execute("ActBbmDown"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"1:other", "2:one", "3:three", "4:four"}));
    EXPECT_EQ(readFile(conf("BoardBookMark.txt")).rfind("99\tother", 0), 0u);
    ASSERT_TRUE(commands().execute("ActBbmUp"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"1:one", "2:other", "3:three", "4:four"}));
    EXPECT_EQ(readFile(conf("BoardBookMark.txt")), before);
    ASSERT_TRUE(commands().execute("ActBbmDown"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"1:other", "2:one", "3:three", "4:four"}));

    // Sorted by title, the delete removes the entry named in its question.
    paneD()->LsvBoardBMColumnClick(2);
    EXPECT_FALSE(commands().action("ActBbmUp")->isEnabled()) << "moving only in No order";
    paneD()->selectRow(paneD()->rowCount() - 1);
    const std::string last = paneD()->row(paneD()->rowCount() - 1)->text(2).toStdString();
    EXPECT_EQ(last, "three");
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActBbmDelete"));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "three をリストから削除します。");
    }
    EXPECT_EQ(readFile(conf("BoardBookMark.txt")).find("three"), std::string::npos);
    EXPECT_NE(readFile(conf("BoardBookMark.txt")).find("four"), std::string::npos);
}

// Named lists: made and copied under a plain name only, switched through
// the menu, deleted except the default one.
TEST_F(FavouriteBoardsPaneTest, NamedListsAreMadeCopiedSwitchedAndDeleted)
{
    const std::string list = "0\tone\thttp://a.2ch.net/one/\tc\r\n";
    startShowing(list);

    for (const char* bad : {"a/b", "..", "x\\y", "", "  "}) {
        SCOPED_TRACE(bad);
        answer({bad, bad});
        BoxAnswerer ok(QMessageBox::Ok);
        paneD()->ActMakeListExecute();
        paneD()->ActCopyListExecute();
        EXPECT_EQ(ok.texts.size(), 2u);
        EXPECT_EQ(Cfg.Frm_D.List, "BoardBookMark.txt");
    }
    EXPECT_EQ(paneD()->rowCount(), 1);

    answer({" copy "});
    paneD()->ActCopyListExecute();
    EXPECT_EQ(Cfg.Frm_D.List, "BBM_copy.txt");
    EXPECT_EQ(readFile(conf("BBM_copy.txt")), list);
    EXPECT_EQ(paneD()->rowCount(), 1);

    answer({"empty"});
    paneD()->ActMakeListExecute();
    EXPECT_EQ(Cfg.Frm_D.List, "BBM_empty.txt");
    EXPECT_EQ(readFile(conf("BBM_empty.txt")), "");
    EXPECT_EQ(paneD()->rowCount(), 0);
    {
        BoxAnswerer ok(QMessageBox::Ok);
        answer({"copy"});
        paneD()->ActMakeListExecute();
        EXPECT_EQ(ok.texts.size(), 1u) << "an existing list is not written over";
        EXPECT_EQ(readFile(conf("BBM_copy.txt")), list);
    }

    // The menu lists the named lists after the default one.
    paneD()->MnuListSelectClick();
    QList<QAction*> items = paneD()->MnuListSelect->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text().toStdString(), "&1：デフォルト");
    QAction* copyItem = nullptr;
    for (QAction* item : items)
        if (item->text().endsWith(QStringLiteral("BBM_copy.txt")))
            copyItem = item;
    ASSERT_NE(copyItem, nullptr);
    paneD()->MnuListClick(copyItem);
    EXPECT_EQ(Cfg.Frm_D.List, "BBM_copy.txt");
    EXPECT_EQ(paneD()->rowCount(), 1);

    {
        BoxAnswerer ok(QMessageBox::Ok);
        paneD()->ActDeleteListExecute();
    }
    EXPECT_FALSE(fileExists(conf("BBM_copy.txt")));
    EXPECT_EQ(Cfg.Frm_D.List, "BoardBookMark.txt");
    {
        BoxAnswerer ok(QMessageBox::Ok);
        paneD()->ActDeleteListExecute();
        ASSERT_EQ(ok.texts.size(), 2u);
        EXPECT_EQ(ok.texts[1], "デフォルトのリストは削除出来ません。");
    }
    EXPECT_EQ(readFile(conf("BoardBookMark.txt")), list);
}

// A list setting naming a path or a file of another kind reads and writes
// the default list.
TEST_F(FavouriteBoardsPaneTest, AListSettingThatNamesNoListShowsTheDefaultList)
{
    writeFile(root.file("elsewhere.txt"), "0\tevil\thttp://e.example/e/\tc\r\n");
    startShowing("0\tone\thttp://a.2ch.net/one/\tc\r\n", "List=../elsewhere.txt\r\n");
    EXPECT_EQ(Cfg.Frm_D.List, "BoardBookMark.txt");
    EXPECT_EQ(titles(), (std::vector<std::string>{"1:one"}));
}

// Shift+F8 puts the keyboard on the favourite-boards list while the pane
// shows, and does not bring the pane back while it is hidden.
TEST_F(FavouriteBoardsPaneTest, ActivatingPaneDFocusesItsListOnlyWhileItShows)
{
    startShowing("0\tone\thttp://a.2ch.net/one/\tc\r\n");
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([this] { return window->isActiveWindow(); }));
    window->PaneA->TreBoard->setFocus();
    ASSERT_TRUE(commands().execute("ActShowActiveD"));
    // The pane may float in a window of its own: its focus widget is asked.
    QTreeWidget* list = paneD()->LsvBoardBM;
    ASSERT_TRUE(pumpUntil([list] { return list->window()->focusWidget() == list; }));

    // Hidden, the pane stays hidden.
    window->FrmD->hide();
    ASSERT_TRUE(commands().execute("ActShowActiveD"));
    pumpFor(50);
    EXPECT_FALSE(window->FrmD->isVisible());
}

// Shift+F6 puts the keyboard on the list of pane B's active page, as its
// siblings do for the other panes.
TEST_F(FavouriteBoardsPaneTest, ActivatingPaneBFocusesItsActiveList)
{
    startShowing("0\tone\thttp://a.2ch.net/one/\tc\r\n");
    window->activateWindow();
    window->PaneA->TreBoard->setFocus();
    ThreadListPage* page = window->PaneB->activePage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(commands().execute("ActShowActiveB"));
    QWidget* list = page->view();
    EXPECT_TRUE(pumpUntil([list] { return list->window()->focusWidget() == list; }));
}

// Deleting a board with its logs leaves a log folder reached through a
// linked host folder alone and says the deletion failed.
TEST_F(BoardTreeCommandsTest, DeletingABoardWithItsLogsNeverFollowsALinkedFolder)
{
    testsupport::TempDir outside;
    writeFile(outside.file("news/1000000001.dat"), "precious");
    startWithLogs();
    fs::remove_all(log("a.2ch.net"));
    fs::create_directory_symlink(outside.path(), log("a.2ch.net"));
    BoardTreePane* a = paneA();
    a->Pgc->setCurrentWidget(a->TabBoard);
    QTreeWidgetItem* board = find(a->TreBoard, "ニュース");
    ASSERT_NE(board, nullptr);
    a->TreBoard->setCurrentItem(board);

    // OK to the question, Yes to deleting the logs.
    std::vector<std::string> texts;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        texts.push_back(box->text().toStdString());
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes ? yes : box->button(QMessageBox::Ok))->click();
    });
    answerer.start(10);
    ASSERT_TRUE(commands().execute("ActBoardlistDelete"));
    answerer.stop();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2].rfind("削除に失敗", 0), 0u) << texts[2];
    EXPECT_EQ(readFile(outside.file("news/1000000001.dat")), "precious");
}

// F11 without thread patrol opens the selected favourite board and moves
// on to the next entry, from the last back to the first.
TEST_F(FavouriteBoardsPaneTest, NextBoardOpensTheSelectedBoardAndMovesOn)
{
    startShowing("0\tone\thttp://x.2ch.net/b1/\tc\r\n0\ttwo\thttp://x.2ch.net/b2/\tc\r\n",
                 "Auto=0\r\n");
    Cfg.Main.OnLine = false;
    ASSERT_FALSE(Cfg.Frm_D.Auto);
    paneD()->selectRow(1);
    ASSERT_TRUE(commands().execute("ActBbmOpenBoard"));
    ThreadListPage* page = window->PaneB->activePage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->listKind(), ThreadListPageKind::Board);
    ASSERT_NE(page->board(), nullptr);
    EXPECT_EQ(page->board()->Url, "http://x.2ch.net/b2/") << "the board got its page";
    EXPECT_EQ(paneD()->selectedItem(), paneD()->row(0)) << "after the last entry comes the first";
    ASSERT_TRUE(commands().execute("ActBbmOpenBoard"));
    EXPECT_EQ(paneD()->selectedItem(), paneD()->row(1));
}

// The board selected in the favourite-boards pane shows its address in the
// main URL box, as the board tree and the thread lists do; coming back to
// the pane shows it again, and an empty pane leaves the box empty.
TEST_F(FavouriteBoardsPaneTest, TheSelectedBoardShowsItsAddressInTheUrlBox)
{
    startShowing("0\tone\t  http://x.2ch.net/b1/ \tc\r\n0\ttwo\thttp://x.2ch.net/b2/\tc\r\n");
    paneD()->selectRow(1);
    EXPECT_EQ(window->UrlBox->boxText(), "http://x.2ch.net/b2/");
    paneD()->selectRow(0);
    EXPECT_EQ(window->UrlBox->boxText(), "http://x.2ch.net/b1/") << "the address trimmed";

    window->UrlBox->showUrl("");
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(paneD()->LsvBoardBM, &focusIn);
    EXPECT_EQ(window->UrlBox->boxText(), "http://x.2ch.net/b1/");

    // Its key command brings the focus to the list, and the address with it.
    window->UrlBox->showUrl("");
    window->activateWindow();
    window->PaneA->TreBoard->setFocus();
    ASSERT_TRUE(commands().execute("ActShowActiveD"));
    EXPECT_TRUE(pumpUntil([this] { return paneD()->LsvBoardBM->hasFocus(); }));
    // The keys reach the floating pane's window when the window system has
    // made it the active one, the address with them.
    EXPECT_TRUE(pumpUntil([this] { return window->UrlBox->boxText() == "http://x.2ch.net/b1/"; }))
        << window->UrlBox->boxText();

    paneD()->LsvBoardBM->clearSelection();
    window->UrlBox->showUrl("http://elsewhere.example/");
    QApplication::sendEvent(paneD()->LsvBoardBM, &focusIn);
    EXPECT_TRUE(window->UrlBox->boxText().empty()) << "no selection empties the box";
}
