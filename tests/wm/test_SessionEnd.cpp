// A logout through the desktop's session manager, as the toolkit's X
// platform meets it: the program is started with a session manager of the
// test's own (XSMP) in SESSION_MANAGER. Asked to save before the session
// ends, it keeps the text of every compose window at once and asks the
// reader only where the session manager allows a question (the answer then
// rules: Cancel holds the logout up through the session manager); ordered
// to end, it takes the same ordered end as a signal, asking nothing. Should
// the session go on after all, what it kept is kept once, and taken back
// once the text is sent.
#include <QDir>

#include <csignal>

#include "TestSessionManager.h"
#include "mainwin/window/EndOfARunChild.h"
#include "posting/EditorFiles.h"
#include "posting/KeptComposeText.h"
#include "server/TestBbsServer.h"

using endofarun::ChildRun;
using Questions = wmtest::TestSessionManager::Questions;
using testsupport::fileExists;
using testsupport::fixturePath;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

TEST(SessionEndUnderWmChild, RunsUntilTheEnd) { endofarun::runEndOfARunChild(); }

// The box the session's question is, as the child says it heard it.
const char* const kAsked = "ASKED 書き込みウィンドが開いています。\\n"
                           "書きかけの内容は残しておき、次の起動時にお知らせします。\\n終了しても良いですか？";

class SessionEndUnderWm : public endofarun::EndOfARunFixture {
protected:
    wmtest::TestSessionManager manager;

    void SetUp() override
    {
        EndOfARunFixture::SetUp();
        std::string error;
        ASSERT_TRUE(manager.start(error)) << error;
    }

    // The program with a reply being written, registered with the session
    // manager; its boxes answered with answer ("ok", "cancel" or none).
    void startChild(ChildRun& child, const char* answer = "")
    {
        std::vector<std::pair<QString, QString>> env = {
            {QStringLiteral("SESSION_MANAGER"), QString::fromStdString(manager.address())},
            {QString::fromLatin1(endofarun::kChildAnswer), QString::fromLatin1(answer)},
        };
        const int before = manager.heard().registered;
        ASSERT_NO_FATAL_FAILURE(child.start(dataRoot(), threadUrl, endofarun::kReplyAlone, env));
        ASSERT_TRUE(manager.waitFor([&](const auto& h) { return h.registered > before; }))
            << "the program registered with the session manager";
    }

    void clearStock()
    {
        for (const std::string& f : drafts())
            std::remove(f.c_str());
        std::remove(conf(kKeptComposeNote).c_str());
    }

    std::vector<std::string> drafts() const
    {
        std::vector<std::string> out;
        const std::string stock = dataRoot() + "stock/";
        for (const QString& f :
             QDir(QString::fromStdString(stock)).entryList({QStringLiteral("??????????????.txt")}, QDir::Files))
            out.push_back(stock + f.toStdString());
        return out;
    }

    // The one draft kept holds the reply's text, and the note names it.
    void expectTheReplyKeptOnce()
    {
        const std::vector<std::string> kept = drafts();
        ASSERT_EQ(kept.size(), 1u) << "the reply's text is kept, once";
        EditorDraft draft;
        ASSERT_TRUE(ReadDraft(kept[0], draft));
        EXPECT_EQ(sjisToUtf8(draft.body), "終了の合図の前に\r\n書いていた本文");
        const std::vector<KeptComposeFile> noted = ReadKeptComposeNote(conf(kKeptComposeNote));
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_EQ(dataRoot() + "stock/" + noted[0].name, kept[0]);
    }

    bool asked(const ChildRun& child) const
    {
        for (const std::string& line : child.said)
            if (line.starts_with("ASKED"))
                return true;
        return false;
    }
};

// Saved and then ended: the text is kept at the save, whatever the session
// manager allows; a question only where it allows one; the end asks
// nothing and writes what an exit writes. An end with no save before it
// keeps the text too.
TEST_F(SessionEndUnderWm, ALogoutKeepsTheTextsAndEndsWithoutWaiting)
{
    const struct {
        const char* what;
        bool save;
        Questions style;
        const char* answer;
    } rows[] = {
        {"a save that allows no question", true, Questions::None, "ok"},
        {"a save that allows a question, answered OK", true, Questions::Any, "ok"},
        {"an order to end with no save before it", false, Questions::None, "ok"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        clearStock();
        std::remove(conf("UrlList.txt").c_str());
        std::remove(conf("Dock.ini").c_str());
        ChildRun child;
        ASSERT_NO_FATAL_FAILURE(startChild(child, row.answer));
        if (row.save) {
            const int saved = manager.heard().saveDone;
            manager.saveYourself(true, row.style);
            ASSERT_TRUE(manager.waitFor([&](const auto& h) { return h.saveDone > saved; }));
            EXPECT_TRUE(manager.heard().saveSuccess);
            ASSERT_NO_FATAL_FAILURE(expectTheReplyKeptOnce()) << "kept at the save, before any end";
            if (row.style == Questions::Any) {
                EXPECT_TRUE(child.waitForLine("ASKED"));
                EXPECT_EQ(manager.heard().interactRequests, manager.heard().interactDone);
            }
        }
        manager.die();
        ASSERT_NO_FATAL_FAILURE(child.waitForTheEnd());
        if (row.style == Questions::Any) {
            ASSERT_FALSE(child.said.empty());
            EXPECT_NE(std::find(child.said.begin(), child.said.end(), kAsked), child.said.end())
                << "asked where a question was allowed";
        } else {
            EXPECT_FALSE(asked(child)) << "no question where none was allowed, nor at the end";
        }
        ASSERT_NO_FATAL_FAILURE(expectTheReplyKeptOnce());
        EXPECT_TRUE(fileExists(conf("UrlList.txt")));
        EXPECT_TRUE(fileExists(conf("Dock.ini")));
        EXPECT_NE(readFile(conf("Config.ini")).find("ChkSpace=1"), std::string::npos) << "the settings are saved";
    }
}

// The reader who answers Cancel holds the logout up, through the session
// manager; nothing is kept then, the window goes on with its text, and a
// later end keeps it.
TEST_F(SessionEndUnderWm, CancelHoldsTheLogoutUpAndKeepsNothingYet)
{
    clearStock();
    ChildRun child;
    ASSERT_NO_FATAL_FAILURE(startChild(child, "cancel"));
    manager.saveYourself(true, Questions::Any);
    ASSERT_TRUE(manager.waitFor([](const auto& h) { return h.saveDone > 0; }));
    const auto heard = manager.heard();
    EXPECT_FALSE(heard.saveSuccess);
    EXPECT_EQ(heard.interactDone, 1);
    EXPECT_TRUE(heard.cancelShutdown) << "the logout is cancelled through the session manager";
    EXPECT_TRUE(child.waitForLine("ASKED"));
    EXPECT_TRUE(drafts().empty());
    manager.shutdownCancelled();
    EXPECT_TRUE(child.running());
    child.signal(SIGTERM);
    ASSERT_NO_FATAL_FAILURE(child.waitForTheEnd());
    ASSERT_NO_FATAL_FAILURE(expectTheReplyKeptOnce());
}

// A signal that comes while the session's question waits ends the run
// the ordered way; the closed box is no reader's Cancel: the logout is
// not held up, and the text is kept once.
TEST_F(SessionEndUnderWm, ASignalWhileTheQuestionWaitsEndsTheRunAndHoldsNothingUp)
{
    clearStock();
    ChildRun child;
    ASSERT_NO_FATAL_FAILURE(startChild(child, "none"));
    manager.saveYourself(true, Questions::Any);
    ASSERT_TRUE(child.waitForLine("ASKED"));
    child.signal(SIGTERM);
    ASSERT_TRUE(manager.waitFor([](const auto& h) { return h.saveDone > 0; }));
    EXPECT_TRUE(manager.heard().saveSuccess);
    EXPECT_FALSE(manager.heard().cancelShutdown);
    ASSERT_NO_FATAL_FAILURE(child.waitForTheEnd());
    ASSERT_NO_FATAL_FAILURE(expectTheReplyKeptOnce());
}

// Another program cancels the logout after this one had kept its texts:
// the run goes on. Ended later, the text is kept again into the same file;
// sent meanwhile, the kept text is taken back, and nothing stale is left
// for the next start to offer.
TEST_F(SessionEndUnderWm, ALogoutCancelledElsewhereLeavesNothingStale)
{
    enum class Then { Signal, SentThenSignal, EmptiedThenSignal, ReadersExit };
    const struct {
        const char* name;
        Then then;
    } rows[] = {
        {"a signal", Then::Signal},
        {"the reply sent, then a signal", Then::SentThenSignal},
        {"the reply's text emptied, then a signal", Then::EmptiedThenSignal},
        {"the reader's own exit, the reply still open", Then::ReadersExit},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearStock();
        ChildRun child;
        ASSERT_NO_FATAL_FAILURE(startChild(child, row.then == Then::ReadersExit ? "ok" : ""));
        const int saved = manager.heard().saveDone;
        manager.saveYourself(true, Questions::None);
        ASSERT_TRUE(manager.waitFor([&](const auto& h) { return h.saveDone > saved; }));
        ASSERT_NO_FATAL_FAILURE(expectTheReplyKeptOnce());
        const std::string keptFirst = drafts()[0];
        manager.shutdownCancelled();
        if (row.then == Then::SentThenSignal) {
            const size_t before = server->receivedPosts().size();
            child.command("send");
            ASSERT_TRUE(mainwintest::pumpUntil([&] { return drafts().empty(); })) << "taken back once sent";
            ASSERT_EQ(server->receivedPosts().size(), before + 1);
            EXPECT_TRUE(server->receivedPosts().back().written);
        }
        if (row.then == Then::EmptiedThenSignal) {
            child.command("empty");
            ASSERT_TRUE(child.waitForLine("EMPTIED"));
        }
        if (row.then == Then::ReadersExit)
            child.command("quit");
        else
            child.signal(SIGTERM);
        ASSERT_NO_FATAL_FAILURE(child.waitForTheEnd());
        if (row.then == Then::Signal) {
            ASSERT_NO_FATAL_FAILURE(expectTheReplyKeptOnce());
            EXPECT_EQ(drafts()[0], keptFirst) << "kept again into the same file";
        } else {
            // Sent, emptied by the reader, or let go at the exit's question:
            // nothing of the save's copy stays to be told.
            EXPECT_TRUE(drafts().empty());
            EXPECT_TRUE(ReadKeptComposeNote(conf(kKeptComposeNote)).empty()) << "nothing to tell";
        }
    }
}

}  // namespace
