/*
 * Builds the URL, Referer, header lines and form body of one send from plain values, with no
 * network or window involved. Each of the three Build functions fills a PostingRequest from the
 * same small helpers: text in a header line passes through StripHeaderBreaks, typed text in the
 * body through EncodePostValue. The two bbs.cgi-style builders add the session id, the time value
 * and the kept cookies; the Mega BBS one sends a crypt value and thread number instead.
 */
#include "posting/PostingRequest.h"

#include "model/fetch/LoginService.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "shared/text/TextHelpers.h"

namespace {

bool needsCookieQuotes(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return false;  // quoted by the server already
    for (char c : value) {
        // Shift_JIS bytes from 0x80 up are negative where char is signed and would pass as control
        // bytes in the test below; unsigned, they count as ordinary text.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '"' || c == ';' || c == ',')
            return true;
    }
    return false;
}

// The session id only ever goes to the main network's own servers.
std::string sidFor(const std::string& targetUrl, const std::string& sessionId)
{
    return mayReceiveSessionId(targetUrl) ? sessionId : std::string();
}

std::string withoutCase(std::string_view text, std::string_view part)
{
    return sjisReplaceAll(text, part, "", true);
}

}  // namespace

std::string EncodePostValue(std::string_view value)
{
    return HttpClient::formEncode(value);
}

std::string StripHeaderBreaks(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (c != '\r' && c != '\n' && c != '\0')
            out += c;
    return out;
}

std::string CookieHeaderText(const std::vector<std::string>& entries)
{
    std::string out;
    for (const std::string& e : entries) {
        // An entry without "=" is its own name in full, since substr takes npos as "to the end". A
        // bare NAME or MAIL is therefore left out too.
        const std::string_view name = std::string_view(e).substr(0, e.find('='));
        if (e.empty() || name == "NAME" || name == "MAIL")
            continue;
        // The separator depends on what has been written, not on the position in the list, so
        // entries left out at the front or in between leave no stray ";".
        if (!out.empty())
            out += ';';
        const size_t eq = e.find('=');
        const std::string_view value = eq == std::string::npos ? std::string_view() : std::string_view(e).substr(eq + 1);
        if (eq == std::string::npos || !needsCookieQuotes(value)) {
            out += e;
            continue;
        }
        // The name and its "=" stay outside the quotes: a=x y goes out as a="x y", and a=x"y as
        // a="x\"y". A value the server has quoted itself took the branch above and is sent
        // unchanged.
        out.append(e, 0, eq + 1);
        out += '"';
        for (char c : value) {
            if (c == '"')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::string PostingTimeValue(TDateTime date)
{
    // Zero means that no server date is known yet. It is caught before the conversion, which would
    // otherwise treat it as a real day long before 1970.
    if (date == 0)
        return "-1";
    std::string text = DateTimeToUnixText(date);
    // Before 1970 the server would read nonsense; it gets the value a date
    // that cannot be given gets.
    if (!text.empty() && text.front() == '-')
        return "-1";
    return text;
}

TDateTime ShiftPostDate(TDateTime date, const PostTimeShift& shift)
{
    // A TDateTime counts in days, so the shift becomes a fraction of one: 9 hours 30 minutes are
    // 570 minutes, and 570 / 1440 is about 0.396. The 60.0 keeps the whole sum in floating point;
    // in integers, any shift below a day would come out as 0.
    const double days = (shift.hours * 60.0 + shift.minutes) / 1440.0;
    return shift.minus ? date - days : date + days;
}

std::string RefererOf(const std::string& boardUrl)
{
    return !boardUrl.empty() && boardUrl.back() == '/' ? boardUrl : boardUrl + "/";
}

PostingRequest BuildReplyRequest(const std::string& targetUrl, std::string_view submitLabel,
                                 std::string_view tail, const PostForm& form, const PostTarget& target,
                                 const std::string& sessionId, const std::vector<std::string>& cookies)
{
    PostingRequest r;
    r.url = targetUrl;
    r.referer = RefererOf(target.boardUrl);
    // A reply sends everything in one Cookie line. The stripping runs over the finished line, so
    // it covers the name, the mail and the server's entries together.
    r.headerLines.push_back(StripHeaderBreaks("Cookie: NAME=" + form.name + "; MAIL=" + form.mail + "; " +
                                              CookieHeaderText(cookies)));
    // The session id passes through sidFor first: for a host outside the main network the field is
    // still sent, but empty. An empty tail leaves the body ending in "&".
    r.body = "sid=" + EncodePostValue(sidFor(targetUrl, sessionId)) + "&FROM=" + EncodePostValue(form.name) +
             "&mail=" + EncodePostValue(form.mail) + "&MESSAGE=" + EncodePostValue(form.message) +
             "&bbs=" + target.boardFolder + "&key=" + target.threadKey +
             "&time=" + PostingTimeValue(target.serverDate) + "&submit=" + EncodePostValue(submitLabel) +
             "&" + std::string(tail);
    return r;
}

PostingRequest BuildNewThreadRequest(const std::string& targetUrl, std::string_view submitLabel,
                                     std::string_view tail, const PostForm& form, const PostTarget& target,
                                     const PostTimeShift& shift, const std::string& sessionId,
                                     const std::vector<std::string>& cookies)
{
    PostingRequest r;
    r.url = targetUrl;
    r.referer = RefererOf(target.boardUrl);
    // Unlike a reply, a new thread sends three separate Cookie lines with no blank after the
    // colon. The third goes out even when there are no entries to put in it.
    r.headerLines.push_back("Cookie:NAME=" + StripHeaderBreaks(form.name));
    r.headerLines.push_back("Cookie:MAIL=" + StripHeaderBreaks(form.mail));
    r.headerLines.push_back("Cookie:" + StripHeaderBreaks(CookieHeaderText(cookies)));
    // A subject field is added and the key field is absent, as the thread has no key yet. The time
    // value comes from the board's date after the shift, whereas a reply sends its date unshifted.
    r.body = "sid=" + EncodePostValue(sidFor(targetUrl, sessionId)) + "&subject=" + EncodePostValue(form.title) +
             "&FROM=" + EncodePostValue(form.name) + "&mail=" + EncodePostValue(form.mail) +
             "&MESSAGE=" + EncodePostValue(form.message) + "&bbs=" + target.boardFolder +
             "&time=" + PostingTimeValue(ShiftPostDate(target.serverDate, shift)) +
             "&submit=" + EncodePostValue(submitLabel) + "&" + std::string(tail);
    return r;
}

MegaBbsCrypt ExtractMegaBbsCrypt(std::string_view page)
{
    // With <input type=hidden name=crypt value=abc> the text is cut after "value=" and again at
    // ">", giving "abc" and no errors. If the tag is absent, the search for ">" runs over the
    // whole page, so the value is whatever precedes the first one. With neither tag nor ">",
    // errors is 2 and the value is the entire page.
    MegaBbsCrypt c;
    std::string_view rest = page;
    const size_t tag = rest.find("<input type=hidden name=crypt");
    if (tag == std::string_view::npos) {
        ++c.errors;
    } else {
        rest.remove_prefix(tag + 1);
        const size_t value = rest.find("value=");
        if (value != std::string_view::npos)
            rest.remove_prefix(value + 6);
    }
    const size_t close = rest.find('>');
    if (close == std::string_view::npos) {
        ++c.errors;
        c.value = std::string(rest);
    } else {
        c.value = std::string(rest.substr(0, close));
    }
    return c;
}

std::string MegaBbsThreadNumber(std::string_view threadKey, std::string_view boardFolder, bool newThread)
{
    // The board prefix has to go first. For folder "bbs", the key "bbs_123b" becomes "123b" and
    // then "123"; taking out each "b" first would turn the prefix into "s_", which no longer
    // matches.
    std::string number = withoutCase(threadKey, std::string(boardFolder) + "_");
    return withoutCase(number, newThread ? "b.txt" : "b");
}

std::string MegaBbsSageValue(std::string_view mail)
{
    // Only the beginning counts: "SAGE" and "sage abc" both give "sage", while "abc sage" gives an
    // empty value.
    return startsWithNoCaseAt(mail, 0, "sage") ? "sage" : "";
}

PostingRequest BuildMegaBbsRequest(const std::string& targetUrl, std::string_view submitLabel,
                                   const PostForm& form, const PostTarget& target,
                                   const std::string& crypt, bool newThread)
{
    PostingRequest r;
    // Each "?" is dropped from the address, but the text after it stays.
    for (char c : targetUrl)
        if (c != '?')
            r.url += c;
    r.referer = RefererOf(target.boardUrl);
    r.headerLines.push_back("Cookie:NAME=" + StripHeaderBreaks(form.name));
    r.headerLines.push_back("Cookie:MAIL=" + StripHeaderBreaks(form.mail));
    // No session id, time value or kept cookie list goes to these boards. The board folder is
    // form-encoded here, while the bbs.cgi-style bodies carry it as it stands.
    r.body = "crypt=" + EncodePostValue(crypt) + "&mode=res&sage=" + EncodePostValue(MegaBbsSageValue(form.mail)) +
             "&pre=&touhaba=&name=" + EncodePostValue(form.name) + "&email=" + EncodePostValue(form.mail) +
             "&com=" + EncodePostValue(form.message) + "&board=" + EncodePostValue(target.boardFolder) +
             "&res=" + EncodePostValue(MegaBbsThreadNumber(target.threadKey, target.boardFolder, newThread)) +
             "&file=index.html&vires=on&submit=" + EncodePostValue(submitLabel);
    return r;
}
