#include "posting/PostingHttpSession.h"

#include <exception>

#include "platform/HttpClient.h"
#include "platform/Sjis.h"
#include "posting/PostingCookies.h"
#include "posting/PostingSend.h"
#include "shared/Jconvert.h"

namespace {

enum class PageCharset { Unknown, Sjis, EucJp, Utf8 };

PageCharset charsetByName(std::string_view name)
{
    const std::string n = sjisToLowerAscii(trimSpacesAndTabs(name));
    if (n == "euc-jp" || n == "x-euc-jp" || n == "eucjp" || n == "euc-jp-ms")
        return PageCharset::EucJp;
    if (n == "utf-8" || n == "utf8")
        return PageCharset::Utf8;
    if (n == "shift_jis" || n == "shift-jis" || n == "x-sjis" || n == "sjis" || n == "windows-31j" || n == "cp932" ||
        n == "ms_kanji")
        return PageCharset::Sjis;
    return PageCharset::Unknown;
}

// The charset named after "charset=" in text (any case), up to a quote, ";",
// ">" or a blank.
PageCharset charsetNamedIn(std::string_view text)
{
    const size_t at = sjisFind(text, "charset=", 0, true);
    if (at == std::string::npos)
        return PageCharset::Unknown;
    size_t from = at + 8;
    while (from < text.size() && (text[from] == '"' || text[from] == '\''))
        ++from;
    size_t end = from;
    while (end < text.size() && text[end] != '"' && text[end] != '\'' && text[end] != ';' && text[end] != '>' &&
           text[end] != ' ' && text[end] != '\r' && text[end] != '\n')
        ++end;
    return charsetByName(text.substr(from, end - from));
}

// Well-formed UTF-8 holding at least one character beyond ASCII. Shift_JIS
// text almost never is: its lead bytes 0x81-0x9F are UTF-8 continuation bytes.
bool looksLikeUtf8(std::string_view s)
{
    bool multiByte = false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        if (i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        multiByte = true;
        i += extra + 1;
    }
    return multiByte;
}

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

std::string AnswerPageToSjis(const std::string& body, const std::string& contentType)
{
    // Bytes that are well-formed UTF-8 with characters beyond ASCII are
    // UTF-8, whatever the page or its header says: Shift_JIS and EUC-JP
    // text is practically never that, and a UTF-8 page read as Shift_JIS
    // would match none of the scripts' markers.
    PageCharset charset = looksLikeUtf8(body) ? PageCharset::Utf8 : charsetNamedIn(contentType);
    if (charset == PageCharset::Unknown)
        charset = charsetNamedIn(std::string_view(body).substr(0, 2048));
    if (charset == PageCharset::Unknown && InCodeCheck(body) == JCODE_EUC)
        charset = PageCharset::EucJp;
    switch (charset) {
    case PageCharset::EucJp:
        return StrictConvertJCode(body, JCODE_EUC, JCODE_SJIS);
    case PageCharset::Utf8:
        return utf8ToSjis(body);
    default:
        return body;
    }
}

HttpPostingSession::HttpPostingSession(const HttpClient& client, StringList& cookies, PostingSessionSetup setup,
                                       PostingUi& ui)
    : client_(client), cookies_(cookies), setup_(std::move(setup)), ui_(ui)
{
}

// Why a send got no whole answer, for the user.
std::string HttpPostingSession::failureText(const HttpResponse& response, const std::string& url) const
{
    if (response.error == HttpError::Cancelled)
        return utf8ToSjis("送信を中止しました。書き込まれたかどうかは確認できていません。");
    // Say plainly when nothing left this machine, so that nobody posts twice
    // for fear the first went through.
    std::string text = utf8ToSjis(httpRequestNeverSent(response)
                                      ? "サーバーに接続できなかったため、書き込みは送信していません。"
                                  : response.status == 0
                                      ? "サーバーから応答がありませんでした。書き込みは確認できていません。"
                                      : "サーバーの応答が途中で途切れました。書き込みは確認できていません。");
    const std::string why = httpErrorMessage(response);
    if (!why.empty())
        text += "\n" + why;
    return text + "\n" + url;
}

HttpResponse HttpPostingSession::exchange(HttpRequest request, const std::string* postBody)
{
    request.cancelRequested = [this] { return cancel_.load(); };
    HttpResponse response;
    ui_.runTransfer(
        [&] {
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
        if (!page.ok() || page.status == 0 || page.status >= 400) {
            noAnswerReason_ = page.ok() && page.status >= 400
                                  ? utf8ToSjis("板のページを読めませんでした。\n") +
                                        httpStatusMessage(page.status, page.reason) + "\n" + setup_.target.boardUrl
                                  : failureText(page, setup_.target.boardUrl);
            return {};
        }
        const MegaBbsCrypt crypt = ExtractMegaBbsCrypt(AnswerPageToSjis(page.body, page.header("Content-Type")));
        for (int i = 0; i < crypt.errors; ++i)
            ui_.showMessageBox("Error!");
        return post(BuildMegaBbsRequest(url, submitLabel, setup_.form, setup_.target, crypt.value,
                                        setup_.newThread));
    }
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
    req.headers.push_back({"Accept", "text/html, */*"});
    req.headers.push_back({"Referer", request.referer});
    for (const std::string& line : request.headerLines)
        req.headers.push_back({line.substr(0, line.find(':')), headerValue(line)});
    const HttpResponse response = exchange(req, &request.body);

    // Sends to bbs.cgi-style boards (replies and new threads alike) take
    // over what the answer set, whatever came back, and keep it in
    // cookie.txt.
    if (setup_.scriptType == 0) {
        std::vector<std::string> raw;
        for (const HttpHeader& h : response.headers)
            raw.push_back(h.name + ": " + h.value);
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
    answer.page = AnswerPageToSjis(response.body, response.header("Content-Type"));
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
