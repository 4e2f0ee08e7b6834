#pragma once
// The one call the compose window makes to post: it hands over what the user
// typed and where it goes, and learns whether the post was taken. Everything
// between (the request, the answers and their re-sends, cookies, the posting
// log, renewing the thread or refreshing the list afterwards) happens behind
// it. Main thread only; only the message boxes run a message loop meanwhile.
#include <atomic>
#include <functional>
#include <string>

#include "posting/PostingRequest.h"

class TCh2Board;
class TCh2Thread;

// The boxes a posting attempt shows, provided by the window that sends.
class PostingUi {
public:
    virtual ~PostingUi() = default;
    virtual bool askYesNo(const std::string& caption, const std::string& text) = 0;
    // The application's OK box ("Zavel2 Message").
    virtual void showMessageBox(const std::string& text) = 0;
    // The platform's plain message dialog.
    virtual void showPlainMessage(const std::string& text) = 0;
    // An OK box under a caption of its own.
    virtual void showCaptionedBox(const std::string& caption, const std::string& text) = 0;
    // Runs one exchange with the server (work) on a thread of its own and
    // returns when it has ended; the main thread meanwhile keeps painting and
    // running its timers. Setting cancel stops the exchange. This one shows
    // nothing of its own; a window may show the send as busy and offer to
    // cancel it.
    virtual void runTransfer(const std::function<void()>& work, std::atomic<bool>& cancel);
};

struct PostSendRequest {
    bool newThread = false;
    TCh2Board* board = nullptr;    // the board posted to (new threads, and a reply's board)
    TCh2Thread* thread = nullptr;  // replies: the thread replied to
    PostForm form;                 // Shift_JIS, as the compose window's controls hold it
};

// One posting attempt. True when the post was written (the compose window
// closes), false when it was refused, failed, got no answer or an answer
// page to read (the window comes back with its text). One attempt at a time:
// a second one asked for while one runs is refused with a message.
bool SendPost(const PostSendRequest& request, PostingUi& ui);

// Closes an attempt that the answer handling takes as finished: appends the
// record of what was posted to kakikomi.txt when it counts as written (then
// a reply's thread takes the post time and is renewed, a new thread's board
// list is fetched again), or to kakiErr.txt after an error the attempt
// caught (said in a plain message first; nothing else changes); then
// refreshes the scrambled copy when a posting-log password is set. postTime
// is the attempt's "yyyy/mm/dd hh:nn:ss".
void WritePostLog(bool success, const PostSendRequest& request, const std::string& postTime, PostingUi& ui);
