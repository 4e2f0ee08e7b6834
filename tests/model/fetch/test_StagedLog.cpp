// A whole log is written beside its log file while it comes, and put in
// place at the save only when it holds exactly the thread's lines, against
// the local test server: in every charset, plain and packed; a fetch that
// is refused or cut short leaves the stored log as it was and no temporary
// file; a line changed after it was written is saved as it now is.
#include "FakeViews.h"
#include "ModelFixture.h"
#include "ServedCharset.h"

#include <filesystem>
#include <functional>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/AtomicFile.h"
#include "platform/Sjis.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::kLiveness;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::spinUntil;

namespace {

const Charset kCharsets[] = {Charset::ShiftJis, Charset::EucJp, Charset::Utf8};

// A log of many lines (several pieces of an answer), in UTF-8.
std::string longLog(const std::string& word = "晴天")
{
    std::string text;
    for (int n = 1; n <= 1500; ++n)
        text += "名無しさん<>sage<>2024/01/02(火) 12:00:" + std::to_string(10 + n % 50) + " ID:ab" +
                std::to_string(n) + "<> 本日は" + word + "なり、ｶﾀｶﾅもまざる ①～ <br> " + std::to_string(n) + " <>" +
                (n == 1 ? "長いスレ" : "") + "\n";
    return text;
}

// The log file as the save writes lines: each ended by CR LF.
std::string stored(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& line : lines)
        s += line + "\r\n";
    return s;
}

// The temporary files in folder.
int tempsIn(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (isAtomicTempName(entry.path().filename().native()))
            ++n;
    return n;
}

class StagedLogTest : public ServedSiteFixture {
protected:
    int nextKey = 0;

    // Serves utf8 in c as the log of a new thread, answered packed when
    // packed, in pieces so that lines come (and are written) before its end.
    TCh2Thread* servedThread(const std::string& utf8, Charset c, bool packed)
    {
        const std::string key = std::to_string(1400000100 + nextKey++);
        path = "/news/dat/" + key + ".dat";
        writeAt(site.path() + "news/dat/" + key + ".dat", encoded(utf8, c));
        server->setPackedLogs(packed);
        server->trickleBody(path, 8192, 1);
        TCh2Board* board = TCh2Board::Create(server->url("/news/"), "board", "", &otherNet());
        return TCh2Thread::Create(server->url(path), board);
    }
    std::string path;

    static std::string folderOf(const TCh2Thread* t) { return GetUrlDir(t->LogFilePath(), false); }

    // A download waited for, its worker gone; nothing taken yet.
    std::shared_ptr<DownloadOwner> download(TCh2Thread* t, bool preview = false)
    {
        PrepareThreadDisplay(*t);
        auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), preview);
        StartThreadDownload(owner);
        EXPECT_TRUE(owner->waitForDownload(kLiveness));
        EXPECT_TRUE(spinUntil([&] { return owner.use_count() == 1; }, kLiveness));
        return owner;
    }
    // A fetch as the program makes one without a thread view; reget: the
    // reader's スレッドを再取得.
    void fetch(TCh2Thread* t, bool reget)
    {
        FakeThreadTab tab;
        t->Browser = &tab;
        if (reget)
            t->Reget();
        else
            ASSERT_TRUE(startPlainThreadFetch(*t, &tab, "", 0, true, 0, false, true));
        ASSERT_TRUE(spinUntil([&] { return !ThreadBusy(*t); }, kLiveness));
        t->Browser = nullptr;
        ASSERT_TRUE(testsupport::runPastTimers(0));
    }
};

// The first fetch writes the log as it comes and the save puts that file in
// place: the log file holds the lines in Shift_JIS, each ended by CR LF, in
// every charset, plain and packed. A whole log fetched again replaces it
// the same way.
TEST_F(StagedLogTest, AWholeLogIsStoredAsItCameInEveryCharset)
{
    const std::string text = longLog();
    const std::string sjis = utf8ToSjis(text);
    for (const Charset c : kCharsets) {
        for (const bool packed : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(c)) + (packed ? ", packed" : ""));
            TCh2Thread* t = servedThread(text, c, packed);
            auto owner = download(t);
            EXPECT_EQ(owner->ResultCode, DownloadOwner::ResultOk);
            // Written beside the log while it came; the log not yet there.
            EXPECT_EQ(tempsIn(folderOf(t)), 1);
            EXPECT_FALSE(fileExists(t->LogFilePath()));
            TakeFetchedLines(*t, *owner);
            SaveFetchedLog(*t, *owner);
            EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(sjis, "\n", "\r\n"));
            EXPECT_EQ(tempsIn(folderOf(t)), 0);

            // The server's log changed: fetched again whole, it replaces the
            // one stored.
            const std::string edited = longLog("雨天でした");
            writeAt(site.path() + path.substr(1), encoded(edited, c));
            fetch(t, true);
            EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(utf8ToSjis(edited), "\n", "\r\n"));
            EXPECT_EQ(tempsIn(folderOf(t)), 0);
            t->Board->Free();
        }
    }
    server->setPackedLogs(false);
}

// A first fetch or a whole log fetched again that is refused or cut short
// after many lines came leaves the stored log as it was (a first fetch
// stores what came, as it always has) and no temporary file.
TEST_F(StagedLogTest, AFetchRefusedOrCutShortLeavesTheLogAndNoTemporaryFile)
{
    const std::string text = longLog();
    const std::string sjis = utf8ToSjis(text);
    struct Row {
        const char* name;
        std::function<void(TestBbsServer&, const std::string& path, const std::string& body)> arrange;
    };
    const Row rows[] = {
        {"cut short after half", [](TestBbsServer& s, const std::string& p, const std::string& body) {
             s.cutBody(p, body.size() / 2);
         }},
        {"packed, cut short after half", [](TestBbsServer& s, const std::string& p, const std::string& body) {
             const std::string packed = gzipBytes(body);
             s.setCanned(p, {200, {{"Content-Encoding", "gzip"}}, packed.substr(0, packed.size() / 2)});
         }},
        {"404", [](TestBbsServer& s, const std::string& p, const std::string&) {
             s.setCanned(p, {404, {}, "<html>not here</html>"});
         }},
        {"a page where the log was asked", [](TestBbsServer& s, const std::string& p, const std::string&) {
             s.setCanned(p, {200, {{"Content-Type", "text/html"}},
                             "<html><head><title>Moved</title></head><body>gone</body></html>"});
         }},
        {"500", [](TestBbsServer& s, const std::string& p, const std::string&) {
             s.setCanned(p, {500, {}, "<html>error</html>"});
         }},
    };
    for (const Charset c : kCharsets) {
        for (const Row& row : rows) {
            for (const bool reget : {false, true}) {
                SCOPED_TRACE(std::string(nameOf(c)) + ", " + row.name + (reget ? ", fetched again" : ", first fetch"));
                TCh2Thread* t = servedThread(text, c, false);
                server->wholeBody(path);
                std::string before;
                if (reget) {
                    fetch(t, false);
                    before = readFile(t->LogFilePath());
                    ASSERT_EQ(before, sjisReplaceAll(sjis, "\n", "\r\n"));
                }
                row.arrange(*server, path, encoded(text, c));
                fetch(t, reget);
                if (reget) {
                    EXPECT_EQ(readFile(t->LogFilePath()), before);
                    EXPECT_EQ(t->DatLines.lines(), linesOf(sjis));
                } else if (t->DatLines.count() == 0) {
                    EXPECT_FALSE(fileExists(t->LogFilePath()));
                } else {
                    EXPECT_EQ(readFile(t->LogFilePath()), stored(t->DatLines.lines()));
                }
                EXPECT_EQ(tempsIn(folderOf(t)), 0);
                server->wholeBody(path);
                server->clearCanned(path);
                t->Board->Free();
            }
        }
    }
}

// Lines the program changed after the download wrote them are stored as
// they now are, never as they came.
TEST_F(StagedLogTest, ALineChangedBeforeTheSaveIsStoredAsItNowIs)
{
    const std::string text = longLog();
    struct Row {
        const char* name;
        std::function<void(StringList&)> change;
    };
    const Row rows[] = {
        {"a byte of a line, its length the same", [](StringList& l) { l[700][0] = 'X'; }},
        {"a line longer", [](StringList& l) { l[3] += "!"; }},
        {"a line less", [](StringList& l) { l.remove(l.count() - 1); }},
        {"a line more", [](StringList& l) { l.add("added<><><> more <>"); }},
    };
    for (const Charset c : kCharsets) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(nameOf(c)) + ", " + row.name);
            TCh2Thread* t = servedThread(text, c, c == Charset::Utf8);
            auto owner = download(t);
            EXPECT_EQ(tempsIn(folderOf(t)), 1);
            TakeFetchedLines(*t, *owner);
            row.change(t->DatLines);
            SaveFetchedLog(*t, *owner);
            EXPECT_EQ(readFile(t->LogFilePath()), stored(t->DatLines.lines()));
            EXPECT_EQ(tempsIn(folderOf(t)), 0);
            t->Board->Free();
        }
    }
    server->setPackedLogs(false);
}

// A preview, a log not kept, a save turned off after the fetch and a fetch
// whose lines were never taken (the thread freed first) store nothing and
// leave no temporary file.
TEST_F(StagedLogTest, NothingIsLeftWhereTheLogIsNotStored)
{
    const std::string text = longLog();
    enum class Case { Preview, LogNotKept, SaveTurnedOff, NeverTaken };
    for (const Case k : {Case::Preview, Case::LogNotKept, Case::SaveTurnedOff, Case::NeverTaken}) {
        SCOPED_TRACE(static_cast<int>(k));
        Cfg.Main.LogSave = k != Case::LogNotKept;
        TCh2Thread* t = servedThread(text, Charset::EucJp, false);
        auto owner = download(t, k == Case::Preview);
        const std::string folder = folderOf(t);
        EXPECT_EQ(tempsIn(folder), k == Case::SaveTurnedOff || k == Case::NeverTaken ? 1 : 0);
        if (k == Case::NeverTaken) {
            owner.reset();
        } else {
            if (k == Case::SaveTurnedOff)
                Cfg.Main.LogSave = false;
            TakeFetchedLines(*t, *owner);
            SaveFetchedLog(*t, *owner);
        }
        EXPECT_FALSE(fileExists(t->LogFilePath()));
        EXPECT_EQ(tempsIn(folder), 0);
        t->Board->Free();
    }
    Cfg.Main.LogSave = true;
}

}  // namespace
