#include "model/fetch/SubjectFetch.h"

#include "model/fetch/SubjectLine.h"
#include "model/fetch/TThBoard.h"
#include "shared/text/AGzip.h"
#include "platform/Sjis.h"
#include "shared/text/Jconvert.h"
#include "shared/files/SafePath.h"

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
    case ListError::NotAList:
        text = "スレッド一覧として読めませんでした";
        break;
    case ListError::Save:
        text = "スレッド一覧を保存できませんでした";
        break;
    }
    return utf8ToSjis(text) + " (" + code + ")";
}

std::string listSaveErrorText(const std::string& file)
{
    return listErrorText(ListError::Save, "Error:" + diskNameToSjis(file));
}

IncomingCharset convertIncomingList(std::string& text)
{
    IncomingCharset charset = IncomingCharset::Unknown;
    text = IncomingTextToSjis(text, UnmappedChar::Question, &charset);
    return charset;
}

bool looksLikeSubjectText(const std::string& text)
{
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
        result.error = httpAnswerMessage(answer);
        return result;
    }
    std::string body = answer.body;
    if (unpackGzipBody(answer.header("Content-Encoding"), body) == GzipBody::Broken) {
        result.error = listErrorText(ListError::Unpack, "Error:gzip");
        return result;
    }
    std::string text = TThBoard::CleanText(body.data(), static_cast<int>(body.size()));
    result.fromEucJp = convertIncomingList(text) == IncomingCharset::EucJp;
    if (!looksLikeSubjectText(text)) {
        result.error = listErrorText(ListError::NotAList, "Error:subject.txt");
        return result;
    }
    result.text = std::move(text);
    result.ok = true;
    return result;
}
