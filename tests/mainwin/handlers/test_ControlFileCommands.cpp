// The control, file and tool commands through the command lists, files
// dropped on the main window, the tray icon by its setting, and pane C's
// visibility kept across a restart. Against the local test server.
#include "MainWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTreeWidget>
#include <QSystemTrayIcon>

#include <sys/stat.h>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/MainUiHost.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"
#include "shared/text/UrlHelpers.h"
#include "view/thread/TFrmC.h"
#include "view/popup/TFrmHint.h"

using namespace mainwintest;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A dat line is five fields split by four "<>": name, mail, date with ID, body, title. Only the
// first post has a title, so the second ends in an empty field. Both texts go through sj() before
// they are written to a file or compared with one.
const char* const kFirstPost = "名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> 一番目 <>テスト用スレッド\n";
const char* const kSecondPost = "名無し<>sage<>2005/01/01(土) 12:01:00 ID:bbbb<> 二番目 <>\n";

// One call of the startProgram hook, kept as it was given, so a test can check program, arguments
// and working folder without anything being run.
struct Start {
    std::string program;
    std::vector<std::string> args;
    std::string folder;
};

// A test calls startWithBoard() first: until then there is no server, and the helpers that need
// one (datUrl, logOf, openBoard, openThread) can't be used. site is declared before server, so the
// folder being served is destroyed after the server that reads it.
class ControlFileCommandsTest : public MainWindowFixture {
protected:
    testsupport::TempDir site;
    std::unique_ptr<TestBbsServer> server;
    std::vector<Start> starts;  // the outside programs the commands started

    CommandRegistry& commands() { return *window->Commands; }
    QAction* action(const char* name) { return commands().action(name); }
    std::string statusText() { return window->PnlStMain->text().toStdString(); }
    std::string datUrl(const std::string& key) const { return server->baseUrl() + "/news/dat/" + key + ".dat"; }
    // The log path is derived from the whole dat URL, server address included, so it can't be
    // written out as a fixed path and is worked out once the server exists.
    std::string logOf(const std::string& key) const { return root.file("log/" + DatUrlToLogPath(datUrl(key))); }

    // A board "news" with one thread of two posts, listed in the main
    // network; the window started and the board's page active.
    void startWithBoard(const std::string& mainKeys = "", const std::string& more = "")
    {
        // One line per thread: the dat file's name, "<>", the title and the post count in
        // brackets. The single line is what makes openBoard() wait for one row, and (2) agrees
        // with the two posts in the dat.
        writeFile(site.file("news/subject.txt"), sj("1100000001.dat<>テスト用スレッド (2)\n"));
        writeFile(site.file("news/dat/1100000001.dat"), sj(kFirstPost) + sj(kSecondPost));
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
        // A heading line with "\t0", then one line per board: name, tab, address. With the loop
        // below that makes 20 boards, of which only the first points at the test server.
        std::string boards = sj("【MyBoard】") + "\t0\r\n" + sj("ニュース速報") + "\t" + server->baseUrl() + "/news/\r\n";
        for (int i = 0; i < 19; ++i)
            boards += "other" + std::to_string(i) + "\thttp://127.0.0.1:9/o" + std::to_string(i) + "/\r\n";
        writeFile(mainNetFile("board.txt"), boards);
        // The files have to be written before start(), which brings the window up with them. Text
        // in "more" continues the [Frm_C] section unless it opens a section of its own.
        writeConfig(mainKeys, "[Frm_C]\r\nLastTabInfo=0\r\n" + more);
        start();
        // The hook can be replaced only once start() has made the window. Returning true tells the
        // command that the program started, so its success path is the one followed.
        window->CommandHandlers->startProgram = [this](const std::string& program,
                                                       const std::vector<std::string>& args,
                                                       const std::string& folder) {
            starts.push_back({program, args, folder});
            return true;
        };
    }

    // Waits until the board's list has exactly one row, the one line of subject.txt, and gives
    // nullptr when there is no active page or the wait runs out. Once a second thread is listed,
    // as after an import, this wait no longer fits.
    TCh2Board* openBoard()
    {
        Ch2Obj->OpenUrl(server->url("/news/"), 1, true, false, false);
        ThreadListPage* page = window->PaneB->activePage();
        if (!page || !pumpUntil([&] { return page->rowCount() == 1; }))
            return nullptr;
        return window->PaneB->GetActiveBoard();
    }

    // Opens the thread by its read.cgi address and waits until it is the active one, is no longer
    // busy and holds exactly "posts" lines. A thread that loads with another count gives nullptr,
    // so callers test the result before using it.
    TCh2Thread* openThread(const std::string& key, int posts)
    {
        Ch2Obj->OpenUrl(server->url("/test/read.cgi/news/" + key + "/"), 1, true, false, false);
        TCh2Thread* thread = nullptr;
        const bool ok = pumpUntil([&] {
            thread = window->PaneC->GetActiveThread();
            if (!thread || ThreadBusy(*thread))
                return false;
            // The lock covers only the count and is released as the lambda returns, so it is not
            // held while pumpUntil goes on waiting.
            std::lock_guard<std::recursive_mutex> hold(thread->ListLock);
            return thread->DatLines.count() == posts;
        });
        return ok ? thread : nullptr;
    }

    // An executable of the program folder.
    void placeProgram(const std::string& name)
    {
        // The script itself isn't run in these tests, because the hook set by startWithBoard()
        // records the start instead.
        const std::string path = root.file(name);
        writeFile(path, "#!/bin/sh\nexit 0\n");
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
};

// --- the switches and the commands without their feature ---

TEST_F(ControlFileCommandsTest, SwitchesCopyTheirMarkIntoTheirSetting)
{
    // Two switches start on and two start off, so switching is tried in both directions. Login
    // isn't set here and is tested from whatever state the start leaves.
    startWithBoard("OnLine=1\r\nLogSave=1\r\nMouseGestureMode=0\r\nZavelBrowser=0\r\n");
    struct Case {
        const char* command;
        std::function<bool()> setting;
    } cases[] = {
        {"ActCtrlOnline", [] { return Cfg.Main.OnLine.get(); }},
        {"ActCtrlLogsave", [] { return Cfg.Main.LogSave.get(); }},
        {"ActCtrlMouseGestureMode", [] { return bool(Cfg.Main.MouseGestureMode); }},
        {"ActCtrlZavelBrowser", [] { return bool(Cfg.Main.ZavelBrowser); }},
        {"ActCtrlLogin", [] { return Ch2Obj->CurrentNet->Login; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const bool before = c.setting();
        EXPECT_EQ(action(c.command)->isChecked(), before) << "the mark mirrors the setting at start";
        ASSERT_TRUE(commands().execute(c.command));
        EXPECT_EQ(c.setting(), !before);
        EXPECT_EQ(action(c.command)->isChecked(), !before);
        // The second run goes back the other way and leaves the setting as it was found, so that
        // going offline, for example, doesn't carry over into the cases after it.
        ASSERT_TRUE(commands().execute(c.command));
        EXPECT_EQ(c.setting(), before);
    }
}

// Logging in only changes a mark until the next download: the status bar
// says what switching it did.
TEST_F(ControlFileCommandsTest, LoginSwitchSaysWhatItDidInTheStatusBar)
{
    startWithBoard();
    // The setting and the mark are cleared together. The command copies the mark into the setting,
    // so if they disagreed the first run could land on the wrong side of the expected on, off
    // order.
    Ch2Obj->CurrentNet->Login = false;
    commands().action("ActCtrlLogin")->setChecked(false);
    struct Case {
        bool on;
        const char* status;
    };
    for (const Case c : {Case{true, "ログインを有効にしました。次の読み込みでログインします。"},
                         Case{false, "ログインを解除しました。"}}) {
        // Emptied before each run, so the text compared below must have come from this run and not
        // from the one before.
        window->PnlStMain->setText(QString());
        ASSERT_TRUE(commands().execute("ActCtrlLogin"));
        EXPECT_EQ(Ch2Obj->CurrentNet->Login, c.on);
        EXPECT_EQ(window->PnlStMain->text().toStdString(), c.status);
    }
}

TEST_F(ControlFileCommandsTest, CommandsWithoutTheirWindowSaySoAndDisabledOnesNeverRun)
{
    startWithBoard();
    // No thread tab and no board page: the thread's and the board's file
    // commands are off, and their handlers are never reached.
    window->CommandHandlers->chooseSaveFile = [](auto&&...) -> std::string {
        // ADD_FAILURE records the failure and goes on. The fatal macros contain a plain return,
        // which a lambda returning a string can't use. The empty path stands for a cancelled
        // dialog.
        ADD_FAILURE() << "the export ran while disabled";
        return {};
    };
    window->CommandHandlers->chooseOpenFile = [](auto&&...) -> std::string {
        ADD_FAILURE() << "the import ran while disabled";
        return {};
    };
    // For a command that is off, execute() returns false without calling its handler. The two
    // choosers above would give away the export and the import.
    for (const char* name : {"ActFileOpenDat", "ActFileOutputDat", "ActFileInputDat", "ActFileSaveToHTML"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(commands().execute(name));
    }
    // Opening the dat in the editor has no file chooser to give it away, so a wrong run would show
    // up here, as a started program.
    EXPECT_TRUE(starts.empty());
}

TEST_F(ControlFileCommandsTest, StopEndsTheActiveBoardsDownloadWithNoThreadTabOpen)
{
    startWithBoard("", "");
    ASSERT_TRUE(commands().execute("ActThreadPageCloseAll"));
    // Neither the stall nor the network time-out ends before the liveness
    // bound: only the stop ends the download within it.
    server->stallBody("/news/subject.txt", 10, testsupport::kBeyondLiveness);
    // stallBody takes the same constant undivided; the division turns it into the unit of TimeOut.
    // It is set before OpenUrl so that the download begins with the long limit.
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    Ch2Obj->OpenUrl(server->url("/news/"), 1, true, false, false);
    TCh2Board* board = window->PaneB->GetActiveBoard();
    ASSERT_NE(board, nullptr);
    // Shares ownership of the board, so the conditions below can go on reading Worker whatever the
    // stop does to the page.
    std::shared_ptr<TCh2Board> keep = board->shared_from_this();
    // Waits for a worker and for a request that has reached the server. Without both, the stop
    // could come before there was a download to end, and the test would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return keep->Worker.load() != nullptr && server->requestCount() > 0; }));
    ASSERT_TRUE(commands().execute("ActCtrlNetworkStop"));
    EXPECT_TRUE(pumpUntil([&] { return keep->Worker.load() == nullptr; })) << "stopped, not waited out";
    // Lets the held answer go, so the server needn't sit out the rest of the stall when the test
    // ends.
    server->releaseStalls();
}

// The stop ends the active thread's fetch itself, not only its showing: a
// server that sends nothing more would otherwise hold it until the read
// time-out (here past the liveness bound of the wait below).
TEST_F(ControlFileCommandsTest, StopEndsTheActiveThreadsTransfer)
{
    startWithBoard("OnLine=1\r\n");
    Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
    server->stallBody("/news/dat/1100000001.dat", 10, testsupport::kBeyondLiveness);
    Ch2Obj->OpenUrl(server->url("/test/read.cgi/news/1100000001/"), 1, true, false, false);
    TCh2Thread* thread = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        thread = window->PaneC->GetActiveThread();
        if (!thread || !ThreadBusy(*thread))
            return false;
        // A busy thread may still be connecting. Part of the dat's body must have been sent, so
        // the stop is known to fall in the middle of the transfer.
        for (const RecordedRequest& r : server->requests())
            if (r.path == "/news/dat/1100000001.dat" && !r.sentBody.empty())
                return true;
        return false;
    }));
    // Keeps the thread alive through the stop, since the wait below asks it whether it is still
    // busy.
    std::shared_ptr<TCh2Thread> keep = thread->shared_from_this();
    ASSERT_TRUE(commands().execute("ActCtrlNetworkStop"));
    EXPECT_TRUE(pumpUntil([&] { return !ThreadBusy(*keep); })) << "stopped, not waited out";
    server->releaseStalls();
}

// --- the sibling programs and the editor ---

TEST_F(ControlFileCommandsTest, SiblingProgramsStartFromTheProgramFolderOrAreReportedMissing)
{
    startWithBoard();
    // The skin viewer: missing, then there.
    ASSERT_TRUE(commands().execute("ActGearSkinview"));
    EXPECT_TRUE(starts.empty());
    EXPECT_NE(statusText().find("Pelmor"), std::string::npos) << "the missing viewer is named";
    // The same command now succeeds in the same run, so the program has to be looked for at each
    // command and not once at start.
    placeProgram("Pelmor");
    ASSERT_TRUE(commands().execute("ActGearSkinview"));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, root.file("Pelmor"));
    EXPECT_TRUE(starts[0].args.empty());
    // Emptied so that the single start expected at the end is the importer's alone.
    starts.clear();

    // The log importer: answered No, nothing; Yes without it, the notice
    // and the program runs on; Yes with it, it starts and the window closes.
    {
        // The answerer replies to message boxes while it is in scope and keeps their texts. One
        // text means that No ended the matter: no second box followed the question.
        BoxAnswerer no(QMessageBox::No);
        ASSERT_TRUE(commands().execute("ActFileImport"));
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_EQ(no.texts[0], "データをインポートするためZavel2を終了させます。\nよろしいですか？");
    }
    {
        BoxAnswerer yes(QMessageBox::Yes);
        ASSERT_TRUE(commands().execute("ActFileImport"));
        // Text 0 is the question and text 1 the notice. The notice is waited for because it need
        // not have appeared by the time execute() returns.
        ASSERT_TRUE(pumpUntil([&] { return yes.texts.size() == 2; }));
        EXPECT_EQ(yes.texts[1], "インポートソフトが見つかりません。");
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(starts.empty());
    placeProgram("Tandrel");
    {
        BoxAnswerer yes(QMessageBox::Yes);
        ASSERT_TRUE(commands().execute("ActFileImport"));
    }
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, root.file("Tandrel"));
    EXPECT_EQ(starts[0].folder, Cfg.ExePath) << "it works in the program folder";
    // The window is shutting down from here on, so this case has to stay the last one in the test.
    EXPECT_TRUE(window->ShuttingDown) << "the program made way for it";
}

TEST_F(ControlFileCommandsTest, TheEditorGetsTheLogPathAsItsOneArgument)
{
    startWithBoard();
    TCh2Thread* thread = openThread("1100000001", 2);
    ASSERT_NE(thread, nullptr);
    const std::string log = thread->LogFilePath();
    ASSERT_TRUE(fileExists(log));
    struct Case {
        // Empty, blanks only, a path with no file behind it, and a file that exists. Only the last
        // starts; the other three bring up the message about the invalid setting.
        std::string editor;  // as in the settings
        bool starts;
    } cases[] = {{"", false}, {"   ", false}, {root.file("no-editor"), false}, {root.file("editor; rm -rf x"), true}};
    writeFile(root.file("editor; rm -rf x"), "");  // a name a shell would split
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        starts.clear();
        Cfg.Main.Editer = c.editor;
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActFileOpenDat"));
        if (c.starts) {
            ASSERT_EQ(starts.size(), 1u);
            // The whole name has to come back as the program, with its spaces and semicolon, and
            // the log path as a separate argument. A command line put together for a shell would
            // have cut the name at "editor".
            EXPECT_EQ(starts[0].program, c.editor);
            EXPECT_EQ(starts[0].args, std::vector<std::string>{log});
            EXPECT_TRUE(ok.texts.empty());
        } else {
            EXPECT_TRUE(starts.empty());
            ASSERT_EQ(ok.texts.size(), 1u);
            EXPECT_EQ(ok.texts[0], "エディタの設定が無効です。\n設定 - その他 で設定して下さい。");
        }
    }
}

TEST_F(ControlFileCommandsTest, ExitWaitsWhileTheSettingsDialogShows)
{
    startWithBoard();
    QWidget settings;
    // A plain widget is enough, as it has nothing of the dialog but its object name. That name and
    // being visible are what hold back the exit, so hiding it below lets the same command through.
    settings.setObjectName(QStringLiteral("DlgConf"));
    settings.show();
    ASSERT_TRUE(commands().execute("ActFileExit"));
    // execute() returned true, so the command was enabled and ran; it was the handler that
    // declined to close.
    EXPECT_FALSE(window->ShuttingDown);
    EXPECT_TRUE(window->isVisible());
    settings.hide();
    ASSERT_TRUE(commands().execute("ActFileExit"));
    EXPECT_TRUE(window->ShuttingDown);
}

// --- hints ---

TEST_F(ControlFileCommandsTest, AHintGoesToTheStatusBarOrShowsThePostItNames)
{
    startWithBoard();
    ASSERT_NE(openThread("1100000001", 2), nullptr);
    // The message left after the thread was opened. Hints are laid over it, and the empty hint
    // further down has to bring it back.
    const std::string result = statusText();
    // A hint may have two parts split by "|". The status bar takes the part after it, so
    // "設定|設定を開きます" shows as "設定を開きます".
    window->AppHint(sj("設定|設定を開きます"));
    EXPECT_EQ(statusText(), "設定を開きます") << "the long part";
    // A hovered item's hint comes up from the widget it belongs to.
    QStatusTipEvent tip(QStringLiteral("一覧のヒント"));
    // sendEvent delivers before it returns, so the text can be checked at once with no pumping.
    QApplication::sendEvent(window->PaneB, &tip);
    EXPECT_EQ(statusText(), "一覧のヒント");

    // A hint of the form "Res：N" names a post of the active thread and shows it in the popup. N
    // counts from 1, so 2 is kSecondPost, whose body is 二番目.
    window->AppHint(sj("Res：2"));
    ASSERT_TRUE(plainHintShowing());
    EXPECT_TRUE(ResHintWindow()->text().contains(QStringLiteral("二番目"))) << ResHintWindow()->text().toStdString();
    // The empty hint does two things: it hides the popup and puts back the message from before the
    // hints, even though two hint texts have been shown since.
    window->AppHint("");
    EXPECT_FALSE(plainHintShowing());
    EXPECT_EQ(statusText(), result) << "the message the hints stood over";
    // A number beyond the two posts is ignored without a box. Text that is no number, as "abc"
    // below, is reported in one.
    window->AppHint(sj("Res：9"));
    EXPECT_FALSE(plainHintShowing()) << "no post 9";
    {
        BoxAnswerer ok(QMessageBox::Ok);
        window->AppHint(sj("Res：abc"));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "DisplayHint::A");
    }
    EXPECT_FALSE(plainHintShowing());
}

// --- dat export and import ---

TEST_F(ControlFileCommandsTest, AnExportedDatImportsBackIntoTheBoardLineForLine)
{
    startWithBoard();
    ASSERT_NE(openBoard(), nullptr);
    ASSERT_NE(openThread("1100000001", 2), nullptr);
    // The file's name gives the imported thread its key. 1200000000 differs from the open thread's
    // 1100000001, so the import adds a second thread and doesn't touch the first one's log.
    const std::string exported = site.file("out/1200000000.dat");
    writeFile(exported, "an older export");  // replaced whole
    window->CommandHandlers->chooseSaveFile = [&](auto&&...) { return exported; };
    ASSERT_TRUE(commands().execute("ActFileOutputDat"));
    // The export gives back the bytes the server sent, with "\n" line ends. The log compared
    // further down has "\r\n" instead.
    EXPECT_EQ(readFile(exported), sj(kFirstPost) + sj(kSecondPost));

    ASSERT_TRUE(commands().execute("ActThreadPageCloseAll"));
    // The page openBoard() filled, kept so that its row count can be watched through the import.
    // The import goes into the active board, which is why one is required on the next line.
    ThreadListPage* page = window->PaneB->activePage();
    ASSERT_NE(window->PaneB->GetActiveBoard(), nullptr);
    window->CommandHandlers->chooseOpenFile = [&](auto&&...) { return exported; };
    {
        BoxAnswerer ok(QMessageBox::Ok);
        ASSERT_TRUE(commands().execute("ActFileInputDat"));
    }
    const std::string first = sj(kFirstPost), second = sj(kSecondPost);
    // Each post loses its final "\n" and gets "\r\n"; nothing else in the line may change.
    EXPECT_EQ(readFile(logOf("1200000000")),
              first.substr(0, first.size() - 1) + "\r\n" + second.substr(0, second.size() - 1) + "\r\n");
    // Writing the log isn't enough: the import also has to enter the thread's dat URL in the state
    // file.
    EXPECT_NE(readFile(mainNetFile("GetResList.txt")).find(datUrl("1200000000")), std::string::npos);
    // One row from subject.txt and one for the import.
    EXPECT_TRUE(pumpUntil([&] { return page->rowCount() == 2; })) << "the list shows the imported thread";
    // Opened, it reads as the original.
    TCh2Thread* back = openThread("1200000000", 2);
    ASSERT_NE(back, nullptr);
    std::lock_guard<std::recursive_mutex> hold(back->ListLock);
    // DatLines holds a post without its line end, hence the shortened text. Index 1 is the second
    // post.
    EXPECT_EQ(back->DatLines[1], second.substr(0, second.size() - 1));
}

// --- drops ---

TEST_F(ControlFileCommandsTest, DroppedDatFilesAreImportedOnlyWhenTheyReadAsALog)
{
    startWithBoard();
    TCh2Board* board = openBoard();
    ASSERT_NE(board, nullptr);
    const std::string kept = sj(kFirstPost) + "\r\n";
    // An existing log under the key that four of the refused files use. If a file were written
    // before it was checked, this text would be lost.
    writeFile(logOf("1300000002"), "kept log\r\n");

    // A log line needs four separators. The HTML page has none and the last 1300000002 case has
    // five. The gzip case does have four, so it must be refused for its bytes; its length of 15 is
    // given because the text contains zero bytes, at which a plain literal would end: 6 header
    // bytes, 8 for "<><><><>" and the "\n".
    struct Case {
        const char* name;
        std::string content;
        bool imported;
    } cases[] = {
        {"1300000001.dat", sj(kFirstPost) + sj(kSecondPost), true},
        {"1300000002.dat", "<html><body>404 Not Found</body></html>\n", false},  // an error page
        {"1300000002.dat", std::string("\x1f\x8b\x08\0\0\0<><><><>\n", 15), false},  // gzip bytes
        {"1300000002.dat", "", false},
        {"1300000002.dat", sj("名無し<><>日付<>本文<>題<>余分\n"), false},  // five separators
        {"notes.dat", sj(kFirstPost), false},  // no thread's key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.content);
        const std::string file = site.file(std::string("drop/") + c.name);
        writeFile(file, c.content);
        BoxAnswerer ok(QMessageBox::Ok);
        // The result is the number of files imported, so with one file dropped it is 1 or 0.
        EXPECT_EQ(window->WMDropFiles({file}), c.imported ? 1 : 0);
        // The question comes before any verdict on the file, so it is expected for the refused
        // ones too. The count is asserted first because texts[0] is read next.
        ASSERT_GE(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "掲示板「ニュース速報」に登録します。よろしいですか？");
        if (c.imported) {
            EXPECT_EQ(ok.texts.size(), 1u);
        } else {
            ASSERT_EQ(ok.texts.size(), 2u) << "a refused file is told";
            // Position 0 means that the message begins with these words; what follows them is left
            // open.
            EXPECT_EQ(ok.texts[1].find("取り込めませんでした。"), 0u) << ok.texts[1];
        }
    }
    EXPECT_TRUE(fileExists(logOf("1300000001")));
    EXPECT_EQ(readFile(logOf("1300000002")), "kept log\r\n") << "no refused file overwrote the log";
    const std::string states = readFile(mainNetFile("GetResList.txt"));
    EXPECT_NE(states.find(datUrl("1300000001")), std::string::npos);
    EXPECT_EQ(states.find(datUrl("1300000002")), std::string::npos);

    // Cancelled, nothing; on a fixed list, not even asked.
    const std::string other = site.file("drop/1300000003.dat");
    writeFile(other, sj(kFirstPost));
    {
        BoxAnswerer cancel(QMessageBox::Cancel);
        EXPECT_EQ(window->WMDropFiles({other}), 0);
        EXPECT_EQ(cancel.texts.size(), 1u);
    }
    // With the bookmark list in front there is no board to register a thread in, so the drop ends
    // before the question.
    window->PaneB->activatePageQuietly(window->PaneB->TabBookmark);
    {
        BoxAnswerer ok(QMessageBox::Ok);
        EXPECT_EQ(window->WMDropFiles({other}), 0);
        EXPECT_TRUE(ok.texts.empty());
    }
    EXPECT_FALSE(fileExists(logOf("1300000003")));
}

TEST_F(ControlFileCommandsTest, DroppedShortcutsOpenOnlyWebAndFtpAddresses)
{
    startWithBoard();
    // A URL bar: the shortcut's address goes into its box and its button is
    // pressed.
    auto* box = new QComboBox(window.get());
    // The window knows the box and the button by their object names alone, so both names have to
    // match exactly. As children of the window, both are deleted with it.
    box->setObjectName(QStringLiteral("CmbURL"));
    // An editable box can show an address that isn't among its entries, which is what
    // currentText() is read for.
    box->setEditable(true);
    auto* go = new QPushButton(window.get());
    go->setObjectName(QStringLiteral("ButURLEnter"));
    std::vector<std::string> pressed;
    QObject::connect(go, &QPushButton::clicked, [&] { pressed.push_back(box->currentText().toStdString()); });

    struct Case {
        std::string shortcut;  // the .url file
        std::string opened;    // "" when nothing opens
    } cases[] = {
        {"[InternetShortcut]\r\nURL=http://example.test/a/\r\n", "http://example.test/a/"},
        {"[InternetShortcut]\r\nURL=HTTPS://example.test/b/?x=1,2\r\n", "HTTPS://example.test/b/?x=1,2"},
        {"[InternetShortcut]\nURL=ftp://files.test/c\n", "ftp://files.test/c"},
        {"\xEF\xBB\xBF[InternetShortcut]\r\nURL=http://example.test/bom/\r\n", "http://example.test/bom/"},
        {"[InternetShortcut]\r\nURL=file:///etc/passwd\r\n", ""},
        {"[InternetShortcut]\r\nURL=javascript://alert(1)\r\n", ""},
        {"[InternetShortcut]\r\nURL=zavel2://open\r\n", ""},
        {"[Other]\r\nURL=http://example.test/d/\r\n", ""},
        {"[InternetShortcut]\r\nURL=example.test/no-scheme\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        pressed.clear();
        const std::string file = site.file("drop/link.url");
        writeFile(file, c.shortcut);
        window->WMDropFiles({file});
        if (c.opened.empty()) {
            EXPECT_TRUE(pressed.empty());
        } else {
            ASSERT_EQ(pressed.size(), 1u);
            EXPECT_EQ(pressed[0], c.opened);
        }
    }
    // Other files are left alone.
    pressed.clear();
    // The content is a web address, but the file is no .url shortcut, so nothing may open.
    writeFile(site.file("drop/readme.txt"), "http://example.test/\r\n");
    window->WMDropFiles({site.file("drop/readme.txt")});
    EXPECT_TRUE(pressed.empty());
}

TEST_F(ControlFileCommandsTest, WithoutAUrlBarADroppedThreadShortcutOpensTheThreadAndEntersTheHistory)
{
    startWithBoard();
    // The shortcut holds the read.cgi address, while the thread is recognised below by its dat
    // URL, /news/dat/1100000001.dat. The history keeps the address as it was dropped.
    const std::string url = server->url("/test/read.cgi/news/1100000001/");
    const std::string file = site.file("drop/thread.url");
    writeFile(file, "[InternetShortcut]\r\nURL=" + url + "\r\n");
    // Already in the history, below another: it moves to the top, once.
    window->UrlHistory.clear();
    window->UrlHistory.add("http://newer.example/b/");
    window->UrlHistory.add(url);
    window->UrlHistory.add("http://older.example/b/");
    window->WMDropFiles({file});
    ASSERT_TRUE(pumpUntil([&] {
        TCh2Thread* t = window->PaneC->GetActiveThread();
        return t && t->DatUrl == datUrl("1100000001") && !ThreadBusy(*t);
    }));
    // Still three entries: the address was moved and not added again, and the other two keep their
    // order.
    EXPECT_EQ(window->UrlHistory.lines(),
              (std::vector<std::string>{url, "http://newer.example/b/", "http://older.example/b/"}));
}

TEST(IsWebSchemeUrl, OnlyHttpHttpsAndFtpPass)
{
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://h/", true},        {"HTTPS://h/b/", true},     {"ftp://h/f", true},
        {"file:///etc/", false},    {"javascript:x", false},    {"mailto:a@b", false},  {"", false},
        {"httpx://h/", false},      {"h/http://x/", false},     {"zavel2://a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebSchemeUrl(c.url), c.allowed) << c.url;
}

// --- tray icon and pane C across restarts ---

TEST_F(ControlFileCommandsTest, TheTrayIconFollowsItsSetting)
{
    struct Case {
        int tray;
        bool shownAtStart;
    } cases[] = {{0, false}, {1, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tray);
        resetSettings();
        // Cleared by hand before each further start(), since one test body goes through several
        // runs of the window.
        started = false;
        writeBoardList(20);
        writeConfig("Tray=" + std::to_string(c.tray) + "\r\n");
        start();
        QSystemTrayIcon* tray = window->UiHost->trayIcon();
        // No icon at all and an icon that is hidden both count as not shown.
        EXPECT_EQ(tray && tray->isVisible(), c.shownAtStart);
        if (tray) {
            // The tray menu runs the window's own commands.
            std::vector<std::string> items;
            for (QAction* a : tray->contextMenu()->actions())
                items.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
            // Entry 0 only holds a place: the first item is counted, but the loop starts at 1 and
            // doesn't compare it. Separators are written as "-", and the order matters.
            const std::vector<std::string> expected = {"",    "-",           "ActCtrlRoundAll", "ActRSSRefreshAll",
                                                       "-",   "MnuShow",     "ActCtrlConf",     "ActHelpHelp",
                                                       "ActHelpAbout", "-", "ActFileExit"};
            // Asserted, not just expected, because the loop indexes both lists with the same
            // number.
            ASSERT_EQ(items.size(), expected.size());
            for (size_t i = 1; i < items.size(); ++i)
                EXPECT_EQ(items[i], expected[i]) << i;
        }
        closeWindow();
    }
}

TEST_F(ControlFileCommandsTest, APaneCTheUserHidStaysHiddenAtTheNextStart)
{
    // Each round starts the window twice: first with the settings written here, then with what the
    // first run saved on closing. The round with tabs restored checks that bringing back a thread
    // doesn't show the hidden pane.
    for (const bool restoreTabs : {false, true}) {
        SCOPED_TRACE(restoreTabs);
        resetSettings();
        started = false;
        writeBoardList(20);
        // The restored thread's address has no test server behind it, so the run is kept offline.
        writeConfig(std::string("StartTabRestore=") + (restoreTabs ? "1" : "0") + "\r\nOnLine=0\r\n",
                    "[Frm_C]\r\nShow=0\r\nLastTabInfo=0\r\n");
        if (restoreTabs)
            writeFile(conf("HistoryThread.txt"), "http://127.0.0.1:9/test/read.cgi/b1/1100000001/\r\n");
        start();
        EXPECT_TRUE(window->FrmC->isHidden()) << "hidden as the settings say";
        if (!restoreTabs) {
            EXPECT_EQ(window->PaneC->pageCount(), 1) << "the first page is there for when it is shown";
        }
        EXPECT_FALSE(action("ActShowCpain")->isChecked());
        closeWindow();
        const std::string ini = readFile(conf("Config.ini"));
        const size_t section = ini.find("[Frm_C]\r\n");
        ASSERT_NE(section, std::string::npos);
        // Cuts out the [Frm_C] section, up to the line break before the next "[", so that a Show=0
        // in another section can't pass for this one. When no section follows, find() gives npos
        // and the piece runs to the end of the file.
        const std::string cells = ini.substr(section, ini.find("\r\n[", section + 1) - section);
        // The line breaks on both sides make this the whole line, so a longer key that ends in
        // "Show" doesn't match.
        EXPECT_NE(cells.find("\r\nShow=0\r\n"), std::string::npos) << cells;

        // No configuration is written this time, so the second start depends on the file that
        // closing the window left behind.
        resetSettings();
        started = false;
        start();
        EXPECT_TRUE(window->FrmC->isHidden()) << "still hidden after the restart";
        closeWindow();
    }
}

}  // namespace
