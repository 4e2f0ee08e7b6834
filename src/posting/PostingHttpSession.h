#pragma once
// The posting session over the network: each send of an attempt builds its
// request (PostingRequest), posts it through an HttpClient exactly as built
// (no redirect followed, no cookie engine of the client's own, no "Expect")
// on a thread of its own, takes over the Set-Cookie lines of the answers of
// bbs.cgi-style boards (PostingCookies) and
// hands the answer page back in Shift_JIS. The boxes go to the PostingUi of
// the window that sends; log, re-login and transcript to the caller.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/StringList.h"
#include "posting/PostingAnswers.h"
#include "posting/PostingRequest.h"
#include "shared/page/AnswerPageCharset.h"

class HttpClient;
class PostingUi;
struct HttpRequest;
struct HttpResponse;

struct PostingSessionSetup {
    bool newThread = false;
    int scriptType = 0;        // 0 bbs.cgi style, 1 Mega BBS
    PostForm form;
    PostTarget target;
    PostTimeShift shift;       // new threads
    std::string sessionId;     // goes only to the main network's hosts
    std::string cookieFile;    // cookie.txt; written after every reply send
};

class HttpPostingSession : public PostingSession {
public:
    // cookies is the program's cookie list; it outlives the session.
    HttpPostingSession(const HttpClient& client, StringList& cookies, PostingSessionSetup setup, PostingUi& ui);

    Answer send(const std::string& url, std::string_view submitLabel, std::string_view tail) override;
    std::string noAnswerReason() const override { return noAnswerReason_; }
    bool askYesNo(const std::string& caption, const std::string& text) override;
    void showMessageBox(const std::string& text) override;
    void showPlainMessage(const std::string& text) override;
    void showCaptionedBox(const std::string& caption, const std::string& text) override;
    void readHiddenInputs(const std::string& page) override;
    void relogin() override;
    void writePostLog(bool success) override;
    void addTranscript(const std::string& item) override;

    std::function<void()> onRelogin;
    std::function<void(bool success)> onPostLog;

    const StringList& transcript() const { return transcript_; }

private:
    Answer post(const PostingRequest& request);
    // One GET (postBody null) or POST through the window's runTransfer.
    HttpResponse exchange(HttpRequest request, const std::string* postBody);
    std::string failureText(const HttpResponse& response, const std::string& url) const;

    const HttpClient& client_;
    StringList& cookies_;
    PostingSessionSetup setup_;
    PostingUi& ui_;
    StringList transcript_;
    std::string lastUrl_;
    std::string noAnswerReason_;
    std::atomic<bool> cancel_{false};
};
