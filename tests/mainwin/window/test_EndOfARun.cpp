// The end of a run nobody waits at, and what the next start tells of it. A
// run ended by a termination signal (a logout, a shut-down, a terminal
// closed) ends by itself, asking nothing, whatever window, box or outside
// program is open, with what an exit saves saved and the text of every
// compose window kept; the next start says where, and of a text whose send
// was under way, that the post may be written already. The program is this
// test program run again as a child (EndOfARunChild.h).
#include "MainWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/window/EndOfARunChild.h"
#include "mainwin/window/TFrmMessBox.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "posting/EditorFiles.h"
#include "posting/KeptComposeText.h"
#include "posting/TDlgEditor.h"
#include "server/TestBbsServer.h"
#include "shared/files/KeptTempFiles.h"

using namespace mainwintest;
using testsupport::fileExists;
using testsupport::fixturePath;
using testsupport::kLiveness;
using testsupport::readFile;
using testsupport::spinUntil;
using testsupport::writeFile;

namespace {

using namespace endofarun;

// The message windows open, their texts (UTF-8) once shown.
std::vector<std::string> messageWindowTexts()
{
    std::vector<std::string> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TFrmMessBox*>(top); m && m->isVisible())
            out.push_back(m->MemText->toPlainText().toStdString());
    return out;
}

std::string editorScript(const std::string& pidFile)
{
    return "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 600\n";
}

// Ends the outside editor a test started, by its id, however the test ends.
struct EditorEnder {
    std::string pidFile;
    ~EditorEnder()
    {
        const std::string pid = testsupport::readFile(pidFile);
        if (!pid.empty())
            ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
};

// The signals a process catches or ignores, from the kernel's own account
// ("SigCgt:" or "SigIgn:" of /proc/PID/status).
bool signalIn(qint64 pid, const char* field, int signal)
{
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(std::string("\n") + field);
    if (at == std::string::npos)
        return false;
    const unsigned long long mask = std::stoull(status.substr(at + 1 + std::strlen(field)), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    }
    return "?";
}

// --- the child ---

TEST(EndOfARunChild, RunsUntilTheEnd) { runEndOfARunChild(); }

// --- the tests ---

class EndOfARun : public EndOfARunFixture {
protected:

    // Runs the program as a child with what open, sends it the signal once
    // it is ready, and waits for its end.
    void runToTheSignal(const std::string& what, int signal = SIGTERM)
    {
        ChildRun child;
        ASSERT_NO_FATAL_FAILURE(child.start(dataRoot(), threadUrl, what));
        child.signal(signal);
        ASSERT_NO_FATAL_FAILURE(child.waitForTheEnd());
    }

    // The files of a folder whose names match pattern.
    std::vector<std::string> filesIn(const std::string& folder, const QString& pattern) const
    {
        std::vector<std::string> out;
        for (const QString& f : QDir(QString::fromStdString(folder)).entryList({pattern}, QDir::Files, QDir::Name))
            out.push_back(folder + f.toStdString());
        return out;
    }
};

// Whatever is open, the signal ends the run: the settings, the compose
// window's histories and its last body are written as at any exit, the
// reply's text is a draft of the drafts list, a new thread's text a file
// in the conf folder, an outside editor's file stays; the next start shows
// the drafts list and says where each is, once.
TEST_F(EndOfARun, ASignalEndsTheRunAndKeepsWhatWasBeingWritten)
{
    const std::string pidFile = dataRoot() + "editor.pid";
    writeFile(dataRoot() + "editor.sh", editorScript(pidFile));
    ::chmod((dataRoot() + "editor.sh").c_str(), 0700);
    EditorEnder editor{pidFile};
    const std::string stock = dataRoot() + "stock/";
    const std::string temp = dataRoot() + "temp/";
    const char* const cases[] = {kReplyAlone, kQuestion,    kComposeBox, kSettings,  kMenu,       kSending,
                                 kFailedSave, kLogTidy,     kOutsideEditor, kNewThread, kEmptyReply};
    // Logs past the size the tidy keeps, for the tidy that would ask.
    const std::vector<std::string> oldLogs = {dataRoot() + "log/h.example/bd/1000000001.dat",
                                              dataRoot() + "log/h.example/bd/1000000002.dat"};
    for (const char* what : cases) {
        SCOPED_TRACE(what);
        for (const std::string& f : filesIn(stock, QStringLiteral("*.txt")))
            std::remove(f.c_str());
        for (const std::string& f : filesIn(conf(""), QStringLiteral("NewThread-*.txt")))
            std::remove(f.c_str());
        std::string config = readFile(conf("Config.ini"));
        if (const size_t at = config.find("ChkSpace=1"); at != std::string::npos)
            config.replace(at, 10, "ChkSpace=0");
        writeFile(conf("Config.ini"), config);
        std::remove(conf("Names.txt").c_str());

        if (what == std::string(kSending))
            server->stallBody("/test/bbs.cgi", 10, testsupport::kBeyondLiveness);
        if (what == std::string(kFailedSave)) {
            ASSERT_EQ(::mkdir(conf("HistoryBoard.txt").c_str(), 0755), 0);
        }
        if (what == std::string(kLogTidy)) {
            for (const std::string& log : oldLogs) {
                writeFile(log, sj("名無し<><>2024/01/01<>本文<>古いスレ\n") + std::string(1100000, 'x'));
                const struct utimbuf t {1000000000, 1000000000};
                ASSERT_EQ(::utime(log.c_str(), &t), 0);
            }
        }
        ASSERT_NO_FATAL_FAILURE(runToTheSignal(what));
        server->releaseStalls();
        if (what == std::string(kFailedSave)) {
            EXPECT_TRUE(testsupport::folderExists(conf("HistoryBoard.txt"))) << "told on the error output only";
            ::rmdir(conf("HistoryBoard.txt").c_str());
        }
        if (what == std::string(kLogTidy)) {
            for (const std::string& log : oldLogs)
                EXPECT_TRUE(fileExists(log)) << "no log goes without the reader's choice";
            std::filesystem::remove_all(dataRoot() + "log/h.example");
        }
        EXPECT_NE(readFile(conf("Config.ini")).find("ChkSpace=1"), std::string::npos) << "the settings are saved";
        EXPECT_NE(readFile(conf("Names.txt")).find("sig"), std::string::npos) << "the compose window closed";
        const std::vector<std::string> drafts = filesIn(stock, QStringLiteral("??????????????.txt"));
        const std::vector<std::string> newThreads = filesIn(conf(""), QStringLiteral("NewThread-*.txt"));
        if (what == std::string(kEmptyReply)) {
            EXPECT_TRUE(drafts.empty());
            EXPECT_FALSE(fileExists(conf(kKeptComposeNote))) << "nothing kept, nothing to tell";
            start();
            EXPECT_TRUE(messageWindowTexts().empty());
            closeWindow();
            continue;
        }
        ASSERT_EQ(drafts.size(), 1u) << "the reply's text is a draft";
        EditorDraft draft;
        ASSERT_TRUE(ReadDraft(drafts[0], draft));
        EXPECT_EQ(sjisToUtf8(draft.body), "終了の合図の前に\r\n書いていた本文");
        EXPECT_EQ(draft.name, "sig");
        EXPECT_EQ(draft.threadUrl, server->url("/news/dat/1100000001.dat"));
        EXPECT_EQ(readFile(conf("Lastedit.txt")).empty(), false);
        ASSERT_TRUE(fileExists(conf(kKeptComposeNote)));
        std::string editorFile;
        if (what == std::string(kNewThread)) {
            ASSERT_EQ(newThreads.size(), 1u);
            EditorDraft text;
            ASSERT_TRUE(ReadDraft(newThreads[0], text));
            EXPECT_EQ(sjisToUtf8(text.title), kNewThreadTitle);
            EXPECT_EQ(text.body, "new thread body");
        } else {
            EXPECT_TRUE(newThreads.empty());
        }
        if (what == std::string(kOutsideEditor)) {
            const std::vector<KeptComposeFile> noted = ReadKeptComposeNote(conf(kKeptComposeNote));
            for (const KeptComposeFile& f : noted)
                if (f.kind == KeptComposeKind::EditorFile)
                    editorFile = temp + f.name;
            ASSERT_FALSE(editorFile.empty()) << "the note names the editor's file";
            EXPECT_EQ(sjisToUtf8(readFile(editorFile)), "終了の合図の前に\r\n書いていた本文\r\n")
                << "the file the editor works on outlives the exit";
        }

        // The next start: the drafts list in front and a message that says
        // where each is; told once.
        start();
        ASSERT_TRUE(pumpUntil([] {
            const std::vector<std::string> texts = messageWindowTexts();
            return texts.size() == 1 && !texts[0].empty();
        })) << "the next start tells";
        const std::string told = messageWindowTexts()[0];
        EXPECT_TRUE(told.starts_with("前回の終了時に開いていた書き込みウィンドの内容を残してあります。")) << told;
        EXPECT_NE(told.find(drafts[0] + "　「テスト用スレッド」"), std::string::npos) << told;
        if (!newThreads.empty()) {
            EXPECT_NE(told.find(newThreads[0] + "　「ニュース速報」"), std::string::npos) << told;
        }
        if (!editorFile.empty()) {
            EXPECT_NE(told.find("外部エディタで編集中だったファイル:\n　" + editorFile), std::string::npos) << told;
        }
        EXPECT_EQ(window->PaneB->activePage(), window->PaneB->TabStock) << "the drafts list shows";
        EXPECT_EQ(window->PaneB->TabStock->rowCount(), 1);
        EXPECT_FALSE(fileExists(conf(kKeptComposeNote)));
        restart();
        EXPECT_TRUE(messageWindowTexts().empty()) << "told once";
        closeWindow();
        if (!editorFile.empty()) {
            ::kill(static_cast<pid_t>(std::stol(readFile(pidFile))), SIGKILL);
            std::remove(pidFile.c_str());
        }
    }
}

// An ordinary exit still asks while a compose window is open; an outside
// editor still at work then is told at the next start, with where its file
// is, and no draft is made of what the reader agreed to leave.
TEST_F(EndOfARun, AnOrdinaryExitAsksAndTheNextStartTellsOfAnEditorStillAtWork)
{
    const std::string pidFile = dataRoot() + "editor.pid";
    writeFile(dataRoot() + "editor.sh", editorScript(pidFile));
    ::chmod((dataRoot() + "editor.sh").c_str(), 0700);
    EditorEnder editor{pidFile};
    start();
    Ch2Obj->OpenUrl(threadUrl, 1, true, false, false);
    ASSERT_TRUE(pumpUntil([&] {
        TCh2Thread* t = window->PaneC->GetActiveThread();
        return t && !ThreadBusy(*t) && t->DatLines.count() > 0;
    }));
    Cfg.Editer.Editer = dataRoot() + "editor.sh";
    ASSERT_TRUE(window->Commands->execute("ActThreadEdit"));
    ASSERT_EQ(openComposeWindows().size(), 1u);
    TDlgEditor* reply = openComposeWindows()[0];
    reply->MemEditer->setPlainText(QStringLiteral("typed"));
    reply->action("ActExecEditer")->trigger();
    const std::string editorFile = reply->outsideEditFile();
    ASSERT_TRUE(pumpUntil([&] { return readFile(pidFile).ends_with("\n"); }));
    {
        BoxAnswerer ok(QMessageBox::Ok);
        closeWindow();
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0], "書き込みウィンドが開いています。\n終了しても良いですか？");
    }
    EXPECT_TRUE(filesIn(dataRoot() + "stock/", QStringLiteral("*.txt")).empty());
    EXPECT_EQ(readFile(conf("Lastedit.txt")), "typed\r\n");
    // A later run is a new process: it holds nothing kept in memory.
    openKeptTempFiles("", "");
    start();
    ASSERT_TRUE(pumpUntil([] { return messageWindowTexts().size() == 1 && !messageWindowTexts()[0].empty(); }));
    EXPECT_EQ(messageWindowTexts()[0], "前回の終了時に開いていた書き込みウィンドの内容を残してあります。\n\n"
                                       "外部エディタで編集中だったファイル:\n　" + editorFile);
    EXPECT_NE(window->PaneB->activePage(), window->PaneB->TabStock) << "no draft to show";
}

// A kept-file list that cannot be read (a folder, a pipe, a file past its
// bound) is no file that failed to be saved: the exit ends without a word.
TEST_F(EndOfARun, AnUnreadableKeptFileListNeitherClaimsAFailureNorHoldsTheExit)
{
    const std::string list = conf("KeptTempFiles.txt");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [&] { ASSERT_EQ(::mkdir(list.c_str(), 0755), 0); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
        {"a file of 2 MB", [&] { writeFile(list, std::string(size_t(2) << 20, 'x')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::rmdir(list.c_str());
        ::unlink(list.c_str());
        c.make();
        std::remove(conf("UrlList.txt").c_str());
        start();
        BoxAnswerer ok(QMessageBox::Ok);
        closeWindow();
        EXPECT_TRUE(ok.texts.empty()) << ok.texts.front();
        EXPECT_TRUE(fileExists(conf("UrlList.txt"))) << "the exit ran whole";
        // A later run is a new process: it holds nothing kept in memory.
        openKeptTempFiles("", "");
    }
}

// Each signal that ends a run by default and that a logout, a shut-down or
// a closed terminal sends takes the same ordered end: the settings, the
// layout, the bands and the address history are written, and the reply's
// text is kept once, also when two come together. SIGQUIT is left to its
// own end (a core file, at once): the reader's key for a program that no
// longer answers.
TEST_F(EndOfARun, EverySignalThatEndsARunTakesTheSameOrderedEnd)
{
    const std::string stock = dataRoot() + "stock/";
    const struct {
        const char* what;
        std::vector<int> sent;
    } rows[] = {
        {"SIGTERM (a logout, a shut-down)", {SIGTERM}},
        {"SIGINT (Ctrl+C in the terminal)", {SIGINT}},
        {"SIGHUP (the terminal closed, a remote session ended)", {SIGHUP}},
        {"SIGHUP and SIGTERM together (a session ending)", {SIGHUP, SIGTERM}},
    };
    const char* const written[] = {"Dock.ini", "Row.ini", "ToolbarConf.ini", "UrlList.txt", "Names.txt"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& f : filesIn(stock, QStringLiteral("*")))
            std::remove(f.c_str());
        std::remove(conf(kKeptComposeNote).c_str());
        for (const char* f : written)
            std::remove(conf(f).c_str());
        std::string config = readFile(conf("Config.ini"));
        if (const size_t at = config.find("ChkSpace=1"); at != std::string::npos)
            config.replace(at, 10, "ChkSpace=0");
        writeFile(conf("Config.ini"), config);

        ChildRun child;
        ASSERT_NO_FATAL_FAILURE(child.start(dataRoot(), threadUrl, kReplyAlone));
        const qint64 pid = child.child.processId();
        for (const int s : {SIGTERM, SIGINT, SIGHUP})
            EXPECT_TRUE(signalIn(pid, "SigCgt:", s)) << signalName(s) << " is taken by the program";
        EXPECT_FALSE(signalIn(pid, "SigCgt:", SIGQUIT)) << "SIGQUIT keeps its own end";
        for (const int s : row.sent)
            child.signal(s);
        ASSERT_NO_FATAL_FAILURE(child.waitForTheEnd());

        EXPECT_NE(readFile(conf("Config.ini")).find("ChkSpace=1"), std::string::npos) << "the settings are saved";
        for (const char* f : written)
            EXPECT_TRUE(fileExists(conf(f))) << f;
        const std::vector<std::string> drafts = filesIn(stock, QStringLiteral("??????????????.txt"));
        ASSERT_EQ(drafts.size(), 1u) << "the reply's text is kept once";
        EditorDraft draft;
        ASSERT_TRUE(ReadDraft(drafts[0], draft));
        EXPECT_EQ(sjisToUtf8(draft.body), "終了の合図の前に\r\n書いていた本文");
        EXPECT_EQ(filesIn(stock, QStringLiteral("*.sending")).size(), 0u) << "no send was under way";
        const std::vector<KeptComposeFile> noted = ReadKeptComposeNote(conf(kKeptComposeNote));
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_EQ(stock + noted[0].name, drafts[0]);
        EXPECT_FALSE(noted[0].sendUnderWay);
    }
}

// A program started with a signal ignored ("nohup" for SIGHUP, a shell's
// background job for SIGINT) keeps it ignored: it outlives its terminal as
// asked. The other signals still end it the ordered way.
// A signal that comes while the reader's own exit shows a box (a file it
// could not write) closes the box, and the exit goes on to its end: no box
// waits out a logout.
TEST_F(EndOfARun, ASignalDuringTheReadersExitClosesItsBox)
{
    ASSERT_EQ(::mkdir(conf("HistoryBoard.txt").c_str(), 0755), 0);
    ChildRun child;
    ASSERT_NO_FATAL_FAILURE(child.start(dataRoot(), threadUrl, kFailedSave,
                                        {{QString::fromLatin1(kChildAnswer), QStringLiteral("none")}}));
    child.command("exit");
    ASSERT_TRUE(child.waitForLine("ASKED")) << "the exit told of the file it could not write";
    EXPECT_NE(child.said.back().find("HistoryBoard.txt"), std::string::npos) << child.said.back();
    child.signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(child.waitForTheEnd());
    EXPECT_NE(readFile(conf("Config.ini")).find("ChkSpace=1"), std::string::npos) << "the settings are saved";
    ::rmdir(conf("HistoryBoard.txt").c_str());
}

TEST_F(EndOfARun, ASignalIgnoredAtTheStartStaysIgnored)
{
    for (const int ignored : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalName(ignored));
        for (const std::string& f : filesIn(dataRoot() + "stock/", QStringLiteral("*")))
            std::remove(f.c_str());
        ChildRun child;
        ASSERT_NO_FATAL_FAILURE(child.start(dataRoot(), threadUrl, kReplyAlone, {}, ignored));
        const qint64 pid = child.child.processId();
        EXPECT_TRUE(signalIn(pid, "SigIgn:", ignored));
        EXPECT_FALSE(signalIn(pid, "SigCgt:", ignored));
        EXPECT_TRUE(signalIn(pid, "SigCgt:", SIGTERM));
        child.signal(ignored);
        child.signal(SIGTERM);
        ASSERT_NO_FATAL_FAILURE(child.waitForTheEnd());
        EXPECT_EQ(filesIn(dataRoot() + "stock/", QStringLiteral("??????????????.txt")).size(), 1u);
    }
}

// A post being sent when the run ends may have reached the server: the
// server here takes it and stalls in its answer, so the post is written.
// Its text is kept and marked: the next start says the post may be written
// already and how to look, the draft's row says so, and the compose window
// that reopens it carries the mark on (in its caption, and into a draft
// saved again) until the text is sent, which then works as before; a
// draft deleted takes its mark along. A new thread's text says the same of
// the thread, with its board's address.
TEST_F(EndOfARun, APostBeingSentWhenTheRunEndsIsKeptAsPerhapsWritten)
{
    const std::string stock = dataRoot() + "stock/";
    const std::string rowMark = "【送信中に終了・書き込み済みかも】";

    // The new thread's text first.
    server->stallBody("/test/bbs.cgi", 10, testsupport::kBeyondLiveness);
    ASSERT_NO_FATAL_FAILURE(runToTheSignal(kNewThreadSending, SIGHUP));
    server->releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return server->receivedPosts().size() == 1; }));
    EXPECT_TRUE(server->receivedPosts()[0].written) << "the server has the thread";
    const std::vector<std::string> newThreads = filesIn(conf(""), QStringLiteral("NewThread-*.txt"));
    ASSERT_EQ(newThreads.size(), 1u);
    EXPECT_TRUE(filesIn(stock, QStringLiteral("*")).empty());
    start();
    ASSERT_TRUE(pumpUntil([] { return messageWindowTexts().size() == 1 && !messageWindowTexts()[0].empty(); }));
    EXPECT_NE(messageWindowTexts()[0].find(newThreads[0] + "　「ニュース速報」\n"
                                           "　　※送信中に終了したため、スレッドが立っている可能性があります。"
                                           "板を確かめてから立てて下さい。　板: " + server->url("/news/")),
              std::string::npos)
        << messageWindowTexts()[0];
    closeWindow();
    std::remove(newThreads[0].c_str());

    // Then a reply.
    server->stallBody("/test/bbs.cgi", 10, testsupport::kBeyondLiveness);
    ASSERT_NO_FATAL_FAILURE(runToTheSignal(kSending, SIGTERM));
    server->releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return server->receivedPosts().size() == 2; }));
    EXPECT_TRUE(server->receivedPosts()[1].written) << "the server has the post";
    const std::vector<std::string> drafts = filesIn(stock, QStringLiteral("??????????????.txt"));
    ASSERT_EQ(drafts.size(), 1u);
    const std::string draftName = drafts[0].substr(stock.size());
    const std::string mark = stock + SendUnderWayMarkName(draftName);
    EXPECT_TRUE(fileExists(mark));
    const std::string keptDraft = readFile(drafts[0]), keptMark = readFile(mark);

    // The next start tells, and the row says so.
    start();
    ASSERT_TRUE(pumpUntil([] { return messageWindowTexts().size() == 1 && !messageWindowTexts()[0].empty(); }));
    EXPECT_NE(messageWindowTexts()[0].find(drafts[0] + "　「テスト用スレッド」\n"
                                           "　　※送信中に終了したため、書き込みが済んでいる可能性があります。"
                                           "「草稿」タブでこの草稿を選んで「スレッドを開き編集」を選び、"
                                           "スレッドを確かめてから送信して下さい。"),
              std::string::npos)
        << messageWindowTexts()[0];
    ThreadListPage* list = window->PaneB->TabStock;
    ASSERT_EQ(window->PaneB->activePage(), list);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(sjisToUtf8(list->row(0).cells[1]), rowMark + "テスト用スレッド");

    // The reader opens the thread with the draft: the post is there.
    list->selectRow(0);
    window->PaneB->ActStockListOpen->trigger();
    TCh2Thread* thread = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        thread = window->PaneC->GetActiveThread();
        return thread && !ThreadBusy(*thread) && thread->DatLines.count() > 1;
    }));
    EXPECT_NE(sjisToUtf8(thread->DatLines[thread->DatLines.count() - 1]).find("書いていた本文"), std::string::npos);
    ASSERT_EQ(openComposeWindows().size(), 1u);
    TDlgEditor* reopened = openComposeWindows()[0];
    EXPECT_TRUE(reopened->windowTitle().contains(QString::fromUtf8("書き込みが済んでいる可能性があります")))
        << reopened->windowTitle().toStdString();
    EXPECT_FALSE(fileExists(drafts[0]));
    EXPECT_FALSE(fileExists(mark)) << "the mark went with the draft into the window";

    // Saved as a draft again, it is still marked.
    reopened->ButStock->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(sjisToUtf8(list->row(0).cells[1]), rowMark + "テスト用スレッド");
    const std::string again = list->row(0).cells[4];
    EXPECT_TRUE(fileExists(stock + SendUnderWayMarkName(again)));

    // Sent from that draft: as any send, and nothing is marked or kept.
    list->selectRow(0);
    window->PaneB->ActStockListEdit->trigger();
    ASSERT_EQ(openComposeWindows().size(), 1u);
    reopened = openComposeWindows()[0];
    EXPECT_FALSE(reopened->ButSend->isEnabled()) << "as any reopened draft";
    reopened->action("ActSend")->trigger();
    ASSERT_TRUE(pumpUntil([&] { return openComposeWindows().empty(); }));
    ASSERT_EQ(server->receivedPosts().size(), 3u);
    EXPECT_TRUE(server->receivedPosts()[2].written);
    EXPECT_NE(sjisToUtf8(server->receivedPosts()[2].fields["MESSAGE"]).find("書いていた本文"), std::string::npos);
    EXPECT_TRUE(filesIn(stock, QStringLiteral("*")).empty()) << "no draft, no mark";
    restart();
    EXPECT_TRUE(messageWindowTexts().empty());

    // The same draft deleted takes its mark along.
    writeFile(drafts[0], keptDraft);
    writeFile(mark, keptMark);
    window->CommandHandlers->LoadDraftList();
    list = window->PaneB->TabStock;
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(sjisToUtf8(list->row(0).cells[1]), rowMark + "テスト用スレッド");
    list->selectRow(0);
    window->PaneB->ActStockListDelete->trigger();
    EXPECT_TRUE(filesIn(stock, QStringLiteral("*")).empty()) << "no draft, no mark";
    closeWindow();
}

}  // namespace
