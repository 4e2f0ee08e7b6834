#include "model/fetch/DownloadOwner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <sys/stat.h>

#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Thread.h"
#include "model/fetch/TThDownLoad.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/net/UrlAddress.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/Settings.h"
#include "shared/text/UrlHelpers.h"

namespace {

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

DownloadOwner::DownloadOwner(std::shared_ptr<TCh2Thread> thread, bool preview)
    : Thread(std::move(thread)), Preview(preview)
{
    touch();
}

void DownloadOwner::touch()
{
    lastActivityMs_ = nowMs();
}

int DownloadOwner::defaultIdleLimitMs()
{
    // Every request of a download either moves or ends within its own
    // connect or read time-out; twice that, and some slack, means the
    // worker is stuck.
    const int timeOutSecs = std::max(Cfg.Main.TimeOut.get(), 1);
    return timeOutSecs * 2000 + 10000;
}

bool DownloadOwner::waitForDownload(int idleLimitMs, const std::function<bool()>& stopRequested)
{
    if (idleLimitMs < 0)
        idleLimitMs = defaultIdleLimitMs();
    const bool onMain = isMainThread();
    for (;;) {
        if (Event.wait(onMain ? 2 : 50)) {
            // What the download handed over before it ended runs before the
            // caller says what came of it.
            if (onMain)
                runPendingSynchronized();
            return true;
        }
        if (!Cancelled && stopRequested && stopRequested())
            Cancelled = true;
        // The worker's synchronised steps need the main thread.
        if (onMain)
            runPendingSynchronized();
        if (nowMs() - lastActivityMs_ > idleLimitMs) {
            Cancelled = true;
            ResultCode = ResultTimeout;
            return false;
        }
    }
}

std::string MovedThreadUrl(const TCh2Thread& thread)
{
    if (!thread.Board)
        return {};
    const std::string& boardUrl = thread.Board->Url;
    // On its board's server, by any spelling of it, and under its scheme:
    // the thread is where its board is. A board that changed scheme (http
    // to https) moved too.
    if (HttpSchemeOf(thread.DatUrl) == HttpSchemeOf(boardUrl) && UrlIsInBoard(thread.DatUrl, boardUrl))
        return {};
    // The thread's folders and file on the board's server, as the
    // connection reads the thread's address.
    UrlAddress dat;
    if (!IsHttpUrl(boardUrl) || !ParseUrlAddress(thread.DatUrl, dat))
        return {};
    const size_t authority = boardUrl.find("://") + 3;
    const size_t pathStart = boardUrl.find('/', authority);
    if (pathStart == std::string::npos)
        return {};
    const std::string url = boardUrl.substr(0, pathStart) + dat.path;
    return url == thread.DatUrl ? std::string() : url;
}

void PrepareThreadDownload(DownloadOwner& owner)
{
    const TCh2Thread& thread = *owner.Thread;
    owner.DatUrl = thread.DatUrl;
    owner.KnownSize = thread.FetchedBytes;
    owner.ScriptType = thread.Board ? thread.Board->ScriptType : 0;
    {
        std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
        owner.PostsHeld = thread.DatLines.count() > 0;
        owner.LogSize = thread.LogSize;
        owner.Title = thread.Title;
        owner.ShownTitle = thread.SubCaption.empty() ? thread.Title : thread.SubCaption;
        owner.HeldServerModified = thread.ServerModified;
        owner.CommaLayoutAllowed = !(thread.DatFormat == 0 && thread.DatLines.count() > 0);
    }
    if (thread.Board) {
        owner.BoardCharset = thread.Board->KnownTextCharset();
        owner.MainNetwork = thread.Board->Net && thread.Board->Net->Kind == 0;
    }
    owner.LogCharset = static_cast<IncomingCharset>(thread.LogCharset.load());
    // A preview reads only the first posts: the whole log stays asked for.
    if (!owner.Preview && owner.Thread->WholeRefetchAsked) {
        owner.WholeRefetch = true;
        owner.Thread->WholeRefetchAsked = false;
    }
    // A first fetch whose log will be stored where nothing is yet: the
    // log is written as it comes.
    if (!owner.Preview && Cfg.Main.LogSave.get() && !thread.BrowseOnly) {
        std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
        const std::string path = thread.DatLines.count() == 0 ? thread.LogFilePath() : std::string();
        struct stat st {};
        if (!path.empty() && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            owner.DraftPath = path;
    }
    owner.Prepared = true;
}

void StartThreadDownload(const std::shared_ptr<DownloadOwner>& owner)
{
    if (!owner->Prepared)
        synchronizeWithMainThread([&] { PrepareThreadDownload(*owner); });
    owner->StartSize = owner->KnownSize;
    // The worker frees itself when it has ended (free on terminate).
    auto worker = std::make_unique<TThDownLoad>(owner);
    // Read once: a later download for the same owner reads them anew.
    owner->Prepared = false;
    worker->start();
    worker.release();
}
