/*
 * Turns the HTTP answer to a thread list request into Shift_JIS list lines, or into an error text
 * for the status bar. listAnswerText turns away failed, partial and broken answers, then unpacks,
 * cleans and converts the body in that order; judgedList accepts the text by its first line or
 * empties it. Both unpack functions share these two steps, and the Mega BBS one builds list lines
 * from the page's links in between. The last function works out a moved board's list address.
 */
#include "model/fetch/SubjectFetch.h"

#include <algorithm>

#include "model/fetch/LogAnswer.h"
#include "model/fetch/SubjectLine.h"
#include "model/fetch/TThBoard.h"
#include "model/lists/BoardLogMove.h"
#include "model/lists/BoardMove.h"
#include "shared/text/AGzip.h"
#include "platform/text/Sjis.h"
#include "shared/text/IncomingCharsetJudge.h"
#include "shared/text/Jconvert.h"
#include "shared/files/SafePath.h"

namespace {

// Compared by range because bytes of Shift_JIS text may be negative as plain char, which
// std::isdigit does not accept.
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string listErrorText(ListError kind, const std::string& code)
{
    const char* text = "";
    switch (kind) {
    case ListError::Fetch:
        text = "スレッド一覧を取得できませんでした";
        break;
    case ListError::Unpack:
        text = "圧縮を解けませんでした";
        break;
    case ListError::Save:
        text = "スレッド一覧を保存できませんでした";
        break;
    case ListError::NotWhole:
        text = "スレッド一覧の一部だけが返りました";
        break;
    case ListError::Redirected:
        text = "スレッド一覧の代わりに別のページへ転送されました";
        break;
    }
    // Only the sentence is converted; code is appended as it stands, so it must already be
    // Shift_JIS or ASCII. listSaveErrorText converts its file name first for this reason.
    return utf8ToSjis(text) + " (" + code + ")";
}

std::string listAnswerFailureText(const HttpResponse& answer)
{
    // 304 lies in the 3xx range but is no redirect, so it is left to httpAnswerMessage.
    if (answer.ok() && answer.status >= 300 && answer.status < 400 && answer.status != 304)
        return listErrorText(ListError::Redirected, "HTTP " + std::to_string(answer.status));
    return httpAnswerMessage(answer);
}

std::string listSaveErrorText(const std::string& file)
{
    return listErrorText(ListError::Save, "Error:" + diskNameToSjis(file));
}

IncomingCharset convertIncomingList(std::string& text, std::string_view contentType, IncomingCharset known,
                                    bool* told)
{
    return IncomingTextToSjis(text, contentType, known, UnmappedChar::Question, told);
}

bool hasSubjectLineShape(std::string_view line)
{
    const std::string_view name = SubjectLineDatName(line);
    const size_t dot = name.find('.');
    // There must be something on both sides of the first dot: ".dat" and "123." fail here.
    // "123.dat" passes the checks below, while "123.dat.gz" fails them because its second dot is
    // no letter or digit.
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == name.size())
        return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot), isAsciiDigit) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(), isAsciiAlnum);
}

bool looksLikeSubjectText(const std::string& text)
{
    const size_t lf = text.find('\n');
    // The line feed is required, so a text cut off within its first line is no list even if that
    // line begins well.
    return lf != std::string::npos && hasSubjectLineShape(std::string_view(text).substr(0, lf));
}

std::string notAListReasonText(std::string_view contentType, std::string_view body)
{
    return WrongAnswerText(contentType, body, body.substr(0, body.find('\n')), "スレッド一覧ではないページが返りました",
                           "スレッド一覧として読めませんでした", "Error:subject.txt");
}

namespace {

// A list answer's text, unpacked, cleaned and read as Shift_JIS, into
// result.text; false, with result.error set, when the answer holds no whole
// list text (a failure, a part, a broken gzip body). body: the unpacked body.
bool listAnswerText(const HttpResponse& answer, IncomingCharset known, SubjectBody& result, std::string& body)
{
    // Set before any check, so that a failed result still carries the answer's status.
    result.status = answer.status;
    if (!isGoodHttpAnswer(answer)) {
        result.error = listAnswerFailureText(answer);
        return false;
    }
    // No range was asked: a part of the list is not the list.
    if (answer.status == 206) {
        result.error = listErrorText(ListError::NotWhole, "HTTP 206");
        return false;
    }
    body = answer.body;
    // Unpacks body in place. It must come before CleanText, which would otherwise cut compressed
    // bytes into lines.
    if (unpackGzipBody(answer.header("Content-Encoding"), body) == GzipBody::Broken) {
        result.error = listErrorText(ListError::Unpack, "Error:gzip");
        return false;
    }
    result.text = TThBoard::CleanText(body.data(), static_cast<int>(body.size()));
    result.charset = convertIncomingList(result.text, answer.header("Content-Type"), known, &result.charsetTold);
    result.fromEucJp = result.charset == IncomingCharset::EucJp;
    return true;
}

// result as the list its lines make, when they pass the judge.
SubjectBody judgedList(SubjectBody result, const HttpResponse& answer, const std::string& body)
{
    if (!looksLikeSubjectText(result.text)) {
        // Emptied so that a caller who overlooks ok finds no lines to store; status and charset
        // stay set.
        result.text.clear();
        // The reason is drawn from the unpacked body, not from result.text, which for a Mega BBS
        // board holds lines built from links and no longer the page with its title.
        result.error = notAListReasonText(answer.header("Content-Type"), body);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace

SubjectBody unpackSubjectBody(const HttpResponse& answer, IncomingCharset known)
{
    SubjectBody result;
    std::string body;
    if (!listAnswerText(answer, known, result, body))
        return result;
    return judgedList(std::move(result), answer, body);
}

SubjectBody unpackMegaBbsIndex(const HttpResponse& answer, IncomingCharset known)
{
    SubjectBody result;
    std::string body;
    if (!listAnswerText(answer, known, result, body))
        return result;
    // Has to run before the judge, which expects a thread file name at the start of the first line
    // and would refuse the page's own markup.
    result.text = TThBoard::MegaBbsSubjectText(result.text);
    return judgedList(std::move(result), answer, body);
}

SubjectBody unpackBoardList(const HttpResponse& answer, int scriptType, IncomingCharset known)
{
    return scriptType == 1 ? unpackMegaBbsIndex(answer, known) : unpackSubjectBody(answer, known);
}

std::string ListUrlAtNewPlace(const std::string& subjectUrl, const std::string& boardUrl, const std::string& newUrl)
{
    // Without this return, a board that has not moved would leave the address unchanged below, and
    // that is read as a list address outside the board's, replacing a custom one with the default.
    if (newUrl == boardUrl)
        return subjectUrl;
    const std::string moved = replaceUrlsOnce(subjectUrl, movesUnderBothSchemes({{boardUrl, newUrl}}));
    // "subject.txt" is appended directly, so newUrl must end with a slash.
    return moved == subjectUrl ? newUrl + "subject.txt" : moved;
}
