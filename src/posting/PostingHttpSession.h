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

#include "platform/StringList.h"
#include "posting/PostingAnswers.h"
#include "posting/PostingRequest.h"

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

// An answer page decoded from the charset it is in, in Shift_JIS.
struct DecodedAnswerPage {
    std::string sjis;
    // False when not every byte of the page is of that one charset: bytes
    // it has no character for, or text in UTF-8 inside a Shift_JIS or
    // EUC-JP page.
    bool oneCharset = true;
};
// The encoding of an answer page, sniffed as a browser sniffs it: a byte
// order mark (UTF-8, UTF-16 either way); else the charset the Content-Type
// names (any label a browser knows; "UTF-16" is little-endian); else the
// charset a meta tag names where the browser engine finds it (one that says
// UTF-16 means UTF-8, x-user-defined windows-1252); else, named nowhere,
// UTF-8 where the bytes are well-formed UTF-8 beyond ASCII, EUC-JP where they
// read as that, and Shift_JIS by default.
DecodedAnswerPage DecodeAnswerPage(std::string_view body, std::string_view contentType);
// DecodeAnswerPage's text alone.
std::string AnswerPageToSjis(const std::string& body, const std::string& contentType);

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
