/*
 * Runs one posting attempt from the compose window to the log. SendPost checks the target, copies
 * everything the send needs into a PostingSessionSetup and a PostAttemptTarget, and lets
 * RunReplyAttempt or RunNewThreadAttempt drive an HttpPostingSession. The session's onPostLog
 * callback leads to WritePostLog, which stores the record and then renews the thread or the
 * board's list. A file-wide flag, held by AttemptGuard, refuses a second attempt while message
 * boxes keep the event loop running.
 */
#include "posting/PostingSend.h"

#include <exception>
#include <memory>

#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Thread.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "posting/PostingAnswers.h"
#include "posting/PostingCookies.h"
#include "posting/PostingHttpSession.h"
#include "posting/PostingLog.h"
#include "shared/files/SafePath.h"
#include "shared/files/Scrambler.h"
#include "shared/settings/Settings.h"

namespace {

// The busy animation of the main window runs while the attempt does.
class BusyAnimation {
public:
    BusyAnimation()
    {
        if (ModelUiHost* host = modelUiHost())
            host->busyAnimationStep(1);
    }
    ~BusyAnimation()
    {
        // The host is asked for again because it may be gone by now. Each +1 step is matched by
        // this -1 on every way out, an exception included.
        if (ModelUiHost* host = modelUiHost())
            host->busyAnimationStep(-1);
    }
    BusyAnimation(const BusyAnimation&) = delete;
    BusyAnimation& operator=(const BusyAnimation&) = delete;
};

// The posting client: the program's User-Agent, the proxy when posts go
// through it, the time-out of the settings.
HttpSettings postingHttpSettings()
{
    // One snapshot serves both the settings and the proxy choice, so the two cannot come from
    // different states of the settings.
    const NetSettings net = netSettingsSnapshot();
    return httpSettingsOf(net, net.ProxyWrite);
}

// A written reply: the thread's list line and its own last-post time take
// the post time, and the thread is renewed so that the post shows.
void followWrittenReply(TCh2Thread& thread, const std::string& postTime)
{
    if (TCh2Net* net = thread.Board ? thread.Board->Net : nullptr) {
        // A thread without a DatUrl, or one not in the list, gives -1 and the list is left alone;
        // its own LastPost is still set below.
        const int index = thread.DatUrl.empty() ? -1 : net->IndexOfResEntry(thread.DatUrl);
        if (index >= 0) {
            // The entry is read, changed in one field and put back, so its other fields keep their
            // values.
            ResEntry entry = net->ParseResEntry(index);
            entry.lastModified = postTime;
            net->PutResEntry(index, entry);
            net->SaveList(0);
        }
    }
    thread.LastPost = postTime;
    if (!thread.DatUrl.empty())
        thread.Renew(0, 0);
}

// A new thread: the board's thread list is fetched again (into its page when
// it has one), unless a fetch of it is under way already.
void followNewThread(TCh2Board& board)
{
    if (!board.Worker)
        board.StartWorker(false, Cfg.Main.OnLine.get());
}

// The attempt under way, if any: one at a time.
bool g_attemptRunning = false;

// Sets the flag for as long as it lives, so that every return and exception in SendPost clears it.
class AttemptGuard {
public:
    AttemptGuard() { g_attemptRunning = true; }
    ~AttemptGuard() { g_attemptRunning = false; }
    AttemptGuard(const AttemptGuard&) = delete;
    AttemptGuard& operator=(const AttemptGuard&) = delete;
};

}  // namespace

// This default has no use for the cancel flag; a window that offers to cancel overrides it.
void PostingUi::runTransfer(const std::function<void()>& work, std::atomic<bool>&)
{
    runKeepingWindowLive(work);
}

void WritePostLog(bool success, const PostSendRequest& request, const std::string& postTime, PostingUi& ui)
{
    // A reply may come without a board of its own, in which case the thread's board is used.
    TCh2Board* board = request.board ? request.board : request.thread ? request.thread->Board : nullptr;
    PostLogRecord record;
    record.postTime = postTime;
    if (request.newThread) {
        record.subject = request.form.title;
        // The board URL ends with "/" already; the log names it once.
        record.url = board ? board->Url : std::string();
        if (!record.url.empty() && record.url.back() != '/')
            record.url += '/';
    } else if (request.thread) {
        record.subject = request.thread->Title;
        record.url = request.thread->GetUrl(0, true);
    }
    record.name = request.form.name;
    record.mail = request.form.mail;
    record.message = request.form.message;

    const std::string path = Cfg.ConfPath + (success ? kPostingLogFile : kPostingErrorLogFile);
    if (!success)
        ui.showPlainMessage(utf8ToSjis("エラーが発生しました。\n今の書き込み内容は、") + diskNameToSjis(path) +
                            utf8ToSjis("に保存されています。"));
    // A failed append is reported but does not stop the steps below: the post is already on the
    // server, so the thread or list still has to follow it.
    if (!AppendPostLogRecord(path, record))
        ui.showMessageBox(utf8ToSjis("書き込みログを保存できませんでした: ") + diskNameToSjis(path));
    if (success) {
        // A thread marked Freed is not touched, even though SendPost still holds a reference to
        // it.
        if (request.newThread && board)
            followNewThread(*board);
        else if (!request.newThread && request.thread && !request.thread->Freed)
            followWrittenReply(*request.thread, postTime);
    }
    // This comes after the append so that the copy includes the new record. It also runs after an
    // error, when kakikomi.txt has gained nothing.
    if (!RefreshScrambledPostLog(Cfg.ConfPath, Cfg.Main.KakikomiPass))
        ui.showMessageBox(utf8ToSjis("書き込みログの保存用の写しを作れませんでした: ") + diskNameToSjis(Cfg.ConfPath) +
                          kScrambledPostingLogFile);
}

bool SendPost(const PostSendRequest& request, PostingUi& ui)
{
    TCh2Board* board = request.board;
    if (!board && request.thread)
        board = request.thread->Board;
    if (!board || (!request.newThread && !request.thread)) {
        ui.showMessageBox(utf8ToSjis("書き込み先の板が見つかりません。"));
        return false;
    }
    // The test must come before the guard is created: a refused call that already had one would
    // clear the running attempt's flag on its way out.
    if (g_attemptRunning) {
        ui.showMessageBox(utf8ToSjis("別の書き込みを送信中です。送信が終わってからもう一度送って下さい。"));
        return false;
    }
    const AttemptGuard attempt;
    // The thread and board stay while message boxes run, even when their
    // tabs are closed meanwhile.
    std::shared_ptr<TCh2Thread> threadRef = request.thread ? request.thread->shared_from_this() : nullptr;
    // shared_from_this needs an object already owned by a shared_ptr; a board that is not makes it
    // throw, here outside the try block below.
    std::shared_ptr<TCh2Board> boardRef = board->shared_from_this();
    TCh2Net* net = board->Net;

    try {
        // Declared inside the try block, so the animation has stopped before a catch block shows
        // its box. The attempt guard lies outside and still refuses other sends while that box is
        // open.
        BusyAnimation busy;
        // Taken once, before anything is sent, so the log record, the list line and the thread's
        // LastPost all show the same time even if the answers take long.
        const std::string postTime = PostTimeText(nowLocal());

        PostAttemptTarget target;
        // A board without a net is treated as one of the main network.
        target.netKind = net ? net->Kind : TCh2Net::KindMain;
        target.scriptType = board->ScriptType;
        target.postUrl = board->PostUrl;
        target.boardName = board->Name;
        target.boardUrl = board->Url;

        PostingSessionSetup setup;
        setup.newThread = request.newThread;
        setup.scriptType = board->ScriptType;
        setup.form = request.form;
        setup.target.boardUrl = board->Url;
        setup.target.boardFolder = board->Folder;
        if (request.newThread) {
            setup.target.serverDate = board->ServerTime.load();
        } else {
            setup.target.threadKey = request.thread->Key;
            setup.target.serverDate = request.thread->ServerTime.load();
        }
        // Filled in for replies as well, though only BuildNewThreadRequest takes a shift.
        setup.shift = {Cfg.Main.TimeDiffMinus, Cfg.Main.TimeDiffHour, Cfg.Main.TimeDiffMinute};
        setup.sessionId = Cfg.LoginSessionId.get();
        if (!Cfg.ConfPath.empty())
            setup.cookieFile = CookieFilePath(Cfg.ConfPath);

        // The session keeps references to the client and to ui. The client is declared first and
        // so is destroyed after the session.
        const HttpClient client(postingHttpSettings());
        HttpPostingSession session(client, Cfg.CookieList, setup, ui);
        session.onRelogin = [net] {
            if (net)
                net->EnsureLogin();
        };
        // Captures by reference, which holds because request, postTime and ui all outlive the
        // session that owns this callback.
        session.onPostLog = [&](bool success) { WritePostLog(success, request, postTime, ui); };

        if (!request.newThread)
            return RunReplyAttempt(session, target);
        const bool result = RunNewThreadAttempt(session, target);
        // The transcript is saved whether or not the thread was made, and a failed save only shows
        // a box; the result stays that of the attempt. An exception during the attempt skips this
        // step.
        if (!SaveNewThreadTranscript(Cfg.ExePath + kNewThreadTranscriptFile, session.transcript()))
            ui.showMessageBox(utf8ToSjis("スレ立ての記録を保存できませんでした: ") + diskNameToSjis(Cfg.ExePath) +
                              kNewThreadTranscriptFile);
        return result;
    } catch (const std::exception& e) {
        ui.showMessageBox(utf8ToSjis("書き込みに失敗しました: ") + e.what());
    } catch (...) {
        ui.showMessageBox(utf8ToSjis("書き込みに失敗しました。"));
    }
    // Reached only after an exception: the attempt counts as not written, even if the server had
    // already taken the post.
    return false;
}
