/*
 * Carries one posting attempt over HTTP: it builds the request for the board's script type, sends
 * it, keeps the cookies and hands back a decoded answer to be classified. Each send picks a
 * builder, then goes through post and exchange, which runs the transfer under the UI with a shared
 * cancel flag. The cookie list, the last URL and the no-answer reason persist between calls, so a
 * re-send carries what earlier answers set. Hidden inputs must be read after the send whose page
 * holds them, because they are filed under that send's URL.
 */
#include "posting/PostingHttpSession.h"

#include <exception>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "posting/PostingCookies.h"
#include "posting/PostingSend.h"

namespace {

std::string headerValue(const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    size_t from = colon + 1;
    if (from < line.size() && line[from] == ' ')
        ++from;
    return line.substr(from);
}

}  // namespace

HttpPostingSession::HttpPostingSession(const HttpClient& client, StringList& cookies, PostingSessionSetup setup,
                                       PostingUi& ui)
    : client_(client), cookies_(cookies), setup_(std::move(setup)), ui_(ui)
{
}

// Why a send got no whole answer, for the user.
std::string HttpPostingSession::failureText(const HttpResponse& response, const std::string& url) const
{
    // Tested before the other causes, so a cancelled send gets this text alone, without error
    // detail or URL.
    if (response.error == HttpError::Cancelled)
        return utf8ToSjis("送信を中止しました。書き込まれたかどうかは確認できていません。");
    // Say plainly when nothing left this machine, so that nobody posts twice
    // for fear the first went through.
    std::string text = utf8ToSjis(httpRequestNeverSent(response)
                                      ? "サーバーに接続できなかったため、書き込みは送信していません。"
                                  : response.error == HttpError::TooLarge
                                      ? "サーバーの応答が大きすぎるため読みませんでした。書き込みは確認できていません。"
                                  : response.status == 0
                                      ? "サーバーから応答がありませんでした。書き込みは確認できていません。"
                                      : "サーバーの応答が途中で途切れました。書き込みは確認できていません。");
    const std::string why = httpErrorMessage(response);
    if (!why.empty())
        text += "\n" + why;
    return text + "\n" + url;
}

// A null postBody makes this a GET, anything else a POST. The callable writes to the local
// response by reference, so runTransfer must not return until the callable has finished.
HttpResponse HttpPostingSession::exchange(HttpRequest request, const std::string* postBody)
{
    request.cancelRequested = [this] { return cancel_.load(); };
    HttpResponse response;
    ui_.runTransfer(
        [&] {
            // An exception becomes an ordinary failed response here, so it never passes through
            // runTransfer. The response is reset first, leaving nothing half-filled beside the
            // error.
            try {
                response = postBody ? client_.post(request, *postBody) : client_.get(request);
            } catch (const std::exception& e) {
                response = HttpResponse();
                response.error = HttpError::Other;
                response.errorText = e.what();
            }
        },
        cancel_);
    return response;
}

PostingSession::Answer HttpPostingSession::send(const std::string& url, std::string_view submitLabel,
                                                std::string_view tail)
{
    lastUrl_ = url;
    noAnswerReason_.clear();
    if (setup_.scriptType == 1) {
        // The crypt value comes from the board page, read just before.
        HttpRequest get;
        get.url = setup_.target.boardUrl;
        get.headers.push_back({"Accept", "text/html, */*"});
        const HttpResponse page = exchange(get, nullptr);
        // Returning the default answer, with status 0, ends the send before anything is posted. A
        // 404 reports the HTTP status and the board URL; a transfer failure goes through
        // failureText instead.
        if (!page.ok() || page.status == 0 || page.status >= 400) {
            noAnswerReason_ = page.ok() && page.status >= 400
                                  ? utf8ToSjis("板のページを読めませんでした。\n") +
                                        httpStatusMessage(page.status, page.reason) + "\n" + setup_.target.boardUrl
                                  : failureText(page, setup_.target.boardUrl);
            return {};
        }
        const MegaBbsCrypt crypt = ExtractMegaBbsCrypt(AnswerPageToSjis(page.body, page.header("Content-Type")));
        // Extraction errors are shown one box each but do not stop the post, which goes out with
        // whatever value was extracted.
        for (int i = 0; i < crypt.errors; ++i)
            ui_.showMessageBox("Error!");
        return post(BuildMegaBbsRequest(url, submitLabel, setup_.form, setup_.target, crypt.value,
                                        setup_.newThread));
    }
    // Read from the list anew for each send, so cookies and hidden inputs taken from the previous
    // answer go with the re-send.
    const std::vector<std::string> cookies = CookieEntriesFor(cookies_, url);
    if (setup_.newThread)
        return post(BuildNewThreadRequest(url, submitLabel, tail, setup_.form, setup_.target, setup_.shift,
                                          setup_.sessionId, cookies));
    return post(BuildReplyRequest(url, submitLabel, tail, setup_.form, setup_.target, setup_.sessionId, cookies));
}

PostingSession::Answer HttpPostingSession::post(const PostingRequest& request)
{
    HttpRequest req;
    req.url = request.url;
    // An answer page is read only this far; a longer one is no answer page
    // and is not taken in at all.
    req.maxBodyBytes = kAnswerPageLimit;
    req.headers.push_back({"Accept", "text/html, */*"});
    req.headers.push_back({"Referer", request.referer});
    for (const std::string& line : request.headerLines)
        req.headers.push_back({line.substr(0, line.find(':')), headerValue(line)});
    const HttpResponse response = exchange(req, &request.body);

    // Sends to bbs.cgi-style boards (replies and new threads alike) take
    // over what the answer set, whatever came back, and keep it in
    // cookie.txt.
    if (setup_.scriptType == 0) {
        // The lines are rebuilt with ": " because TakeSetCookies searches for "set-cookie: " with
        // that blank. This runs before the failure check below, so cookies that arrived with a
        // cut-off answer are kept too.
        std::vector<std::string> raw;
        for (const HttpHeader& h : response.headers)
            raw.push_back(h.name + ": " + h.value);
        // Without a file path the cookies change only in memory.
        if (setup_.cookieFile.empty())
            TakeSetCookies(cookies_, raw, request.url);
        else
            StoreCookies(cookies_, raw, request.url, setup_.cookieFile);
    }

    Answer answer;
    if (response.status == 0 || !response.ok()) {
        // An answer cut off by the time-out (or the user) is no answer: what
        // it would have said is unknown.
        noAnswerReason_ = failureText(response, request.url);
        return answer;
    }
    answer.status = response.status;
    answer.reason = response.reason;
    // The charset is judged from the raw body and its Content-Type. The oneCharset result must
    // travel with the page, since a mixed page may not count as written.
    DecodedAnswerPage page = DecodeAnswerPage(response.body, response.header("Content-Type"));
    answer.page = std::move(page.sjis);
    answer.oneCharset = page.oneCharset;
    return answer;
}

bool HttpPostingSession::askYesNo(const std::string& caption, const std::string& text)
{
    return ui_.askYesNo(caption, text);
}

void HttpPostingSession::showMessageBox(const std::string& text) { ui_.showMessageBox(text); }
void HttpPostingSession::showPlainMessage(const std::string& text) { ui_.showPlainMessage(text); }

void HttpPostingSession::showCaptionedBox(const std::string& caption, const std::string& text)
{
    ui_.showCaptionedBox(caption, text);
}

void HttpPostingSession::readHiddenInputs(const std::string& page)
{
    // Changes only the list in memory; the next bbs.cgi-style send with a cookie file writes these
    // entries out along with the rest.
    ReadHiddenInputs(cookies_, page, lastUrl_);
}

void HttpPostingSession::relogin()
{
    if (onRelogin)
        onRelogin();
}

void HttpPostingSession::writePostLog(bool success)
{
    if (onPostLog)
        onPostLog(success);
}

void HttpPostingSession::addTranscript(const std::string& item) { transcript_.add(item); }
