/*
 * Turns the HTTP answer for a thread list into checked text or an error string, passing it through
 * status check, gzip unpacking, cleaning and EUC-JP conversion before its first line is tested.
 */
#include "model/SubjectFetch.h"

#include "model/SubjectLine.h"
#include "model/TThBoard.h"
#include "shared/AGzip.h"
#include "shared/Jconvert.h"

std::string answerErrorText(const HttpResponse& answer)
{
    // A 404 without error text gives "Error:404".
    if (!answer.ok() && !answer.errorText.empty())
        return "Error:" + answer.errorText;
    return "Error:" + std::to_string(answer.status);
}

bool convertEucJpList(std::string& text)
{
    // The whole text and the part after its first line must both be judged EUC; a one-line text is
    // judged once.
    const size_t lf = text.find('\n');
    const std::string_view rest = lf == std::string::npos ? std::string_view() : std::string_view(text).substr(lf + 1);
    if (InCodeCheck(text) != JCODE_EUC || (!rest.empty() && InCodeCheck(rest) != JCODE_EUC))
        return false;
    text = ConvertJCode(text, JCODE_SJIS);
    return true;
}

bool looksLikeSubjectText(const std::string& text)
{
    // An empty list is accepted, so the result is ok with empty text.
    if (text.empty())
        return true;
    const size_t lf = text.find('\n');
    const std::string_view first = std::string_view(text).substr(0, lf);
    return !SubjectLineDatName(first).empty();
}

SubjectBody unpackSubjectBody(const HttpResponse& answer)
{
    SubjectBody result;
    result.status = answer.status;
    if (!isGoodHttpAnswer(answer)) {
        result.error = answerErrorText(answer);
        return result;
    }
    // Copied because unpacking changes the body in place and the answer is const.
    std::string body = answer.body;
    if (unpackGzipBody(answer.header("Content-Encoding"), body) == GzipBody::Broken) {
        result.error = "Error:gzip";
        return result;
    }
    std::string text = TThBoard::CleanText(body.data(), static_cast<int>(body.size()));
    result.fromEucJp = convertEucJpList(text);
    if (!looksLikeSubjectText(text)) {
        result.error = "Error:subject.txt";
        return result;
    }
    result.text = std::move(text);
    result.ok = true;
    return result;
}
