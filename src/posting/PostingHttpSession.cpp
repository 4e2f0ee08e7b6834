#include "posting/PostingHttpSession.h"

#include <iconv.h>

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <exception>

#include "platform/HttpClient.h"
#include "platform/Sjis.h"
#include "posting/PostingCookies.h"
#include "posting/PostingSend.h"
#include "shared/Jconvert.h"

namespace {

enum class PageCharset { Unknown, Sjis, EucJp, Utf8, Utf16, Utf16Le, Utf16Be };

PageCharset charsetByName(std::string_view name)
{
    const std::string n = sjisToLowerAscii(trimSpacesAndTabs(name));
    if (n == "euc-jp" || n == "x-euc-jp" || n == "eucjp" || n == "euc-jp-ms")
        return PageCharset::EucJp;
    if (n == "utf-8" || n == "utf8")
        return PageCharset::Utf8;
    if (n == "utf-16" || n == "utf16" || n == "unicode")
        return PageCharset::Utf16;
    if (n == "utf-16le")
        return PageCharset::Utf16Le;
    if (n == "utf-16be")
        return PageCharset::Utf16Be;
    if (n == "shift_jis" || n == "shift-jis" || n == "x-sjis" || n == "sjis" || n == "windows-31j" || n == "cp932" ||
        n == "ms_kanji")
        return PageCharset::Sjis;
    return PageCharset::Unknown;
}

bool isUtf16(PageCharset c)
{
    return c == PageCharset::Utf16 || c == PageCharset::Utf16Le || c == PageCharset::Utf16Be;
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

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when s holds two three-byte UTF-8 characters in a row (Japanese text
// in UTF-8). Shift_JIS and EUC-JP text practically never does: not once in
// a megabyte of real Shift_JIS thread logs, lists and menus, while their own
// two-byte characters often pass for one UTF-8 character (and, with a trail
// byte from 0xF0 up, for a four-byte one).
bool holdsUtf8Text(std::string_view s)
{
    int run = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int len = c >= 0xE0 && c <= 0xEF ? Utf8SequenceAt(s, i) : 0;
        if (len <= 0) {
            run = 0;
            ++i;
            continue;
        }
        if (++run == 2)
            return true;
        i += static_cast<size_t>(len);
    }
    return false;
}

// True when every byte of s is part of a CP932 character.
bool isWholeCp932(std::string_view s)
{
    if (isAscii(s))
        return true;
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return true;  // nothing to judge by: read as it is
    char* in = const_cast<char*>(s.data());
    size_t inLeft = s.size();
    bool whole = true;
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) && errno != E2BIG) {
            whole = false;
            break;
        }
    }
    iconv_close(cd);
    return whole;
}

// True when every byte of s above ASCII is part of an EUC-JP character.
bool isWholeEucJp(std::string_view s)
{
    auto in = [](unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
        if (c < 0x80) {
            ++i;
        } else if (c == 0x8E && in(at(1), 0xA1, 0xDF)) {
            i += 2;
        } else if (c == 0x8F && in(at(1), 0xA1, 0xFE) && in(at(2), 0xA1, 0xFE)) {
            i += 3;
        } else if (in(c, 0xA1, 0xFE) && in(at(1), 0xA1, 0xFE)) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// UTF-16 text (BOM already taken off) in Shift_JIS; whole is false when a
// byte is left over or a surrogate stands alone.
DecodedAnswerPage fromUtf16(std::string_view bytes, bool littleEndian)
{
    QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    DecodedAnswerPage page;
    page.sjis = qstringToSjis(text);
    page.oneCharset = !decoder.hasError() && bytes.size() % 2 == 0;
    for (qsizetype i = 0; i < text.size() && page.oneCharset; ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            page.oneCharset = false;
    }
    return page;
}

// The byte order of UTF-16 text that has no BOM: ASCII characters put their
// zero byte second in little-endian text (the default, as browsers take it).
bool looksLittleEndian(std::string_view s)
{
    size_t zeroFirst = 0, zeroSecond = 0;
    for (size_t i = 0; i + 1 < s.size() && i < 4096; i += 2) {
        zeroFirst += s[i] == '\0';
        zeroSecond += s[i + 1] == '\0';
    }
    return zeroFirst <= zeroSecond;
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

DecodedAnswerPage DecodeAnswerPage(std::string_view body, std::string_view contentType)
{
    // A byte order mark says it all.
    if (body.substr(0, 2) == "\xFF\xFE")
        return fromUtf16(body.substr(2), true);
    if (body.substr(0, 2) == "\xFE\xFF")
        return fromUtf16(body.substr(2), false);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        const std::string_view rest = body.substr(3);
        return {utf8ToSjis(rest), isAscii(rest) || IsMultiByteUtf8(rest)};
    }
    // The charset the header names, else the page's own meta tag (read with
    // the zero bytes of UTF-16 text left out).
    PageCharset declared = charsetNamedIn(contentType);
    if (declared == PageCharset::Unknown) {
        std::string head(body.substr(0, 4096));
        head.erase(std::remove(head.begin(), head.end(), '\0'), head.end());
        declared = charsetNamedIn(std::string_view(head).substr(0, 2048));
    }
    // UTF-16 as declared, when the bytes are that (ASCII in UTF-16 has zero
    // bytes; a page without one is not UTF-16, whatever it says).
    if (isUtf16(declared) && body.find('\0') != std::string_view::npos)
        return fromUtf16(body, declared == PageCharset::Utf16Le ||
                                   (declared == PageCharset::Utf16 && looksLittleEndian(body)));
    // Bytes that are well-formed UTF-8 with characters beyond ASCII are
    // UTF-8, whatever the page or its header says: Shift_JIS and EUC-JP
    // text is practically never that, and a UTF-8 page read as Shift_JIS
    // would match none of the scripts' markers.
    if (IsMultiByteUtf8(body))
        return {utf8ToSjis(body), true};
    PageCharset charset = isUtf16(declared) ? PageCharset::Unknown : declared;
    if (charset == PageCharset::Unknown && InCodeCheck(body) == JCODE_EUC)
        charset = PageCharset::EucJp;
    switch (charset) {
    case PageCharset::Utf8:
        // Said to be UTF-8 but not well-formed: read as UTF-8 all the same.
        return {utf8ToSjis(body), isAscii(body)};
    case PageCharset::EucJp:
        return {StrictConvertJCode(body, JCODE_EUC, JCODE_SJIS), isWholeEucJp(body) && !holdsUtf8Text(body)};
    default:
        return {std::string(body), isWholeCp932(body) && !holdsUtf8Text(body)};
    }
}

std::string AnswerPageToSjis(const std::string& body, const std::string& contentType)
{
    return DecodeAnswerPage(body, contentType).sjis;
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
