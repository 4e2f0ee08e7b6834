// A fetched thread list before it reaches a board: only a good answer counts,
// a packed body is unpacked, and an EUC-JP list becomes Shift_JIS.
#include <gtest/gtest.h>

#include "model/fetch/SubjectFetch.h"
#include "platform/text/Sjis.h"
#include "shared/text/Jconvert.h"

namespace {

HttpResponse answerOf(int status, std::string body)
{
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

TEST(SubjectFetch, ListsInEucJpOrUtf8BecomeShiftJis)
{
    const std::string line1 = "1100000001.dat<>" + utf8ToSjis("日本語のスレッド (5)") + "\n";
    const std::string line2 = "1100000002.dat<>" + utf8ToSjis("二つ目の話題 (7)") + "\n";
    const std::string ascii = "1100000003.dat<>plain (1)\n";
    const std::string utf8 = "1100000004.dat<>\xE6\x97\xA5\xE6\x9C\xAC (2)\n";  // 日本, in UTF-8
    const struct {
        const char* what;
        std::string body;
        bool converted;
        std::string text;
    } cases[] = {
        {"one EUC-JP line", sjis2euc(line1), true, line1},
        {"two EUC-JP lines", sjis2euc(line1 + line2), true, line1 + line2},
        // A rest that tells nothing does not outvote the first line.
        {"EUC-JP first line, plain rest", sjis2euc(line1) + ascii, true, line1 + ascii},
        {"EUC-JP first line, Shift_JIS rest", sjis2euc(line1) + line2, false, sjis2euc(line1) + line2},
        {"UTF-8 lines", ascii + utf8, false, ascii + "1100000004.dat<>" + utf8ToSjis("日本") + " (2)\n"},
        {"Shift_JIS lines", line1 + line2, false, line1 + line2},
        {"plain line", ascii, false, ascii},
        {"empty list", "", false, ""},
    };
    for (const auto& c : cases) {
        std::string text = c.body;
        EXPECT_EQ(convertIncomingList(text) == IncomingCharset::EucJp, c.converted) << c.what;
        EXPECT_EQ(text, c.text) << c.what;

        // Nothing at all is no list (BadAnswersGiveAnErrorAndNoLines).
        if (c.body.empty())
            continue;
        const SubjectBody body = unpackSubjectBody(answerOf(200, c.body));
        EXPECT_TRUE(body.ok) << c.what;
        EXPECT_EQ(body.fromEucJp, c.converted) << c.what;
        EXPECT_EQ(body.text, c.text) << c.what;
    }
}

// A list's first line decides whether the answer is a list: it must name a
// thread file (the key in digits, an extension) right before "<>" or ",".
TEST(SubjectFetch, AListLineHasAThreadFileNameFirst)
{
    const struct {
        std::string line;
        bool shape;
    } cases[] = {
        {"1234567890.dat<>" + utf8ToSjis("タイトル (12)"), true},
        {"924090402.dat<>title  (1)", true},
        {"1205956389.cgi," + utf8ToSjis("タイトル(45)"), true},
        {"1300000001.txt<>Mega (2)", true},
        {"  1234567890.dat<>blanks around (1)\r", true},
        {"1234567890.dat<>", true},
        {"Sorry, the server is busy, please, try again, later.", false},
        {"Please sign in, accept the terms, then reload, thank you, staff", false},
        {"<html><>", false},
        {"<html><head><title>t</title></head>", false},
        {"1234567890<>no extension (1)", false},
        {"1234567890.<>empty extension (1)", false},
        {".dat<>no key (1)", false},
        {"12345abcde.dat<>a key of letters (1)", false},
        {"1234567890.d-t<>odd extension (1)", false},
        {"1234567890.dat title (1)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasSubjectLineShape(c.line), c.shape) << c.line;
        EXPECT_EQ(looksLikeSubjectText(c.line + "\n1234567890.dat<>next (1)\n"), c.shape) << c.line;
    }
    // Nothing at all, or no whole line, is no list.
    EXPECT_FALSE(looksLikeSubjectText(""));
    EXPECT_FALSE(looksLikeSubjectText("1234567890.dat<>no line feed (1)"));
}

TEST(SubjectFetch, BadAnswersGiveAnErrorAndNoLines)
{
    HttpResponse timedOut;
    timedOut.error = HttpError::ReadTimeout;
    timedOut.errorText = "Read Timeout";
    HttpResponse packedWrongly = answerOf(200, "not gzip");
    packedWrongly.headers.push_back({"Content-Encoding", "gzip"});
    const struct {
        const char* what;
        HttpResponse answer;
        std::string error;
    } cases[] = {
        {"not found", answerOf(404, "1100000001.dat<>Looks like a list (1)\n"),
         sj("HTTP 404 見つかりません (Not Found)")},
        {"no answer", timedOut, utf8ToSjis("サーバーの応答が時間切れになりました (Read Timeout)")},
        {"gzip that does not unpack", packedWrongly, sj("圧縮を解けませんでした (Error:gzip)")},
        {"an HTML page", answerOf(200, "<html><body>busy</body></html>\n"),
         sj("スレッド一覧ではないページが返りました (Error:subject.txt)")},
    };
    for (const auto& c : cases) {
        const SubjectBody body = unpackSubjectBody(c.answer);
        EXPECT_FALSE(body.ok) << c.what;
        EXPECT_EQ(body.error, c.error) << c.what;
        EXPECT_EQ(body.text, "") << c.what;
    }
}

// A board that moves takes its list address with it: a list below the
// board's address moves under either scheme; one elsewhere (an outside
// board's list script) is looked for as subject.txt at the new address.
TEST(SubjectFetch, AMovedBoardsListIsLookedForWhereItWentWithTheBoard)
{
    const struct {
        const char* subject;
        const char* board;
        const char* moved;
        const char* list;
    } cases[] = {
        {"http://a/b/subject.txt", "http://a/b/", "http://c/b/", "http://c/b/subject.txt"},
        {"http://a/mbbs/mega/index.html", "http://a/mbbs/mega/", "http://c/mega/", "http://c/mega/index.html"},
        {"https://a/b/subject.txt", "http://a/b/", "https://c/d/", "https://c/d/subject.txt"},
        {"http://a/cgi/list.cgi?b", "http://a/b/", "http://c/b/", "http://c/b/subject.txt"},
        {"http://a/mbbs/mega/index.html", "http://a/mbbs/mega/", "http://a/mbbs/mega/",
         "http://a/mbbs/mega/index.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListUrlAtNewPlace(c.subject, c.board, c.moved), c.list) << c.subject << " " << c.moved;
}

}  // namespace
