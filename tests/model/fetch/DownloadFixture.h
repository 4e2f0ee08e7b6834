#pragma once
// The thread download worker's fixture against the local BBS server, and
// the posts its tests make logs of.
#include <memory>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "model/fetch/DownloadOwner.h"
#include "model/fetch/TThDownLoad.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ThreadDisplay.h"
#include "server/TestBbsServer.h"

namespace downloadtest {

using namespace modeltest;
using testsupport::spinUntil;
using testsupport::TempDir;

// One post in the usual five-field layout.
inline std::string post(int n, const std::string& title = "")
{
    return "name" + std::to_string(n) + "<>sage<>2005/01/01 12:00:00 ID:abcd<> body of post " + std::to_string(n) +
           " <>" + title + "\n";
}

inline std::string posts(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += post(n, n == 1 ? "thread title" : "");
    return s;
}

class DownloadTest : public ModelFixture {
protected:
    TempDir site;
    RecordingStatusBar statusBar;

    void SetUp() override
    {
        ModelFixture::SetUp();
        Cfg.Main.TimeOut = testsupport::kTimeOutBeyondLivenessSecs;
        startServer(site.path());
        setStatusBarSink(&statusBar);
        makeModel();
    }


    void putFile(const std::string& relPath, const std::string& bytes) { writeAt(site.path() + relPath, bytes); }

    TCh2Thread* threadAt(const std::string& boardUrl, const std::string& datUrl, TCh2Net* net = nullptr)
    {
        TCh2Board* board = TCh2Board::Create(boardUrl, "board", "", net ? net : &otherNet());
        return TCh2Thread::Create(datUrl, board);
    }
    TCh2Thread* makeThread(const std::string& board, const std::string& key)
    {
        return threadAt(server->url("/" + board + "/"), server->url("/" + board + "/dat/" + key + ".dat"));
    }

    // Gives the thread a stored log, as if fetched up to here.
    static void holdLog(TCh2Thread* t, const std::string& log, const std::string& lastFetch = "")
    {
        t->DatLines.setText(log);
        t->PostCount = t->DatLines.count();
        t->LogSize = logSizeOf(t->DatLines);
        t->FetchedBytes = static_cast<int>(log.size());
        t->DatFormat = 0;
        t->FieldCount = 4;
        t->LastFetch = lastFetch;
    }

    struct Result {
        bool signalled = false;
        int code = -1;
        int bytes = -1;
        std::vector<std::string> newLines;
    };

    Result download(TCh2Thread* t, bool preview = false, const std::string& moved = "",
                    int idleLimitMs = testsupport::kLiveness)
    {
        auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), preview);
        owner->MovedUrl = moved;
        StartThreadDownload(owner);
        Result r;
        r.signalled = owner->waitForDownload(idleLimitMs);
        // The worker frees itself on the main thread; let it go first.
        EXPECT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
        r.code = owner->ResultCode;
        r.bytes = owner->ServerBytes;
        r.newLines = t->NewLines.lines();
        return r;
    }

    // A fetch as a display worker makes it: the download, then its lines
    // taken into the thread.
    std::shared_ptr<DownloadOwner> fetchAndTake(TCh2Thread* t, bool preview = false, const std::string& moved = "")
    {
        auto owner = std::make_shared<DownloadOwner>(t->shared_from_this(), preview);
        owner->MovedUrl = moved;
        StartThreadDownload(owner);
        EXPECT_TRUE(owner->waitForDownload(testsupport::kLiveness));
        EXPECT_TRUE(spinUntil([&] { return owner.use_count() == 1; }));
        TakeFetchedLines(*t, *owner);
        return owner;
    }

    std::vector<RecordedRequest> gets() const { return server->requests("GET"); }
};

}  // namespace downloadtest
