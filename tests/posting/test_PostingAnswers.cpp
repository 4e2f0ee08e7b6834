#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "posting/PostingAnswers.h"
#include "posting/PostingHttpSession.h"
#include "posting/PostingRequest.h"
#include "Utf16Text.h"

namespace {


std::string page(const char* titleUtf8, const char* bodyUtf8)
{
    return sj("<html><head><title>") + sj(titleUtf8) + "</title></head><body>" + sj(bodyUtf8) + "</body></html>";
}

// What a page that reads neither as written nor as a request shows.
std::string unconfirmed(const std::string& sjisText)
{
    return sj("書き込めたかどうか確認できませんでした。サーバーの応答:\n") + sjisText;
}

// What stands where a page has nothing to read: its status and title.
std::string noReason(int status, const char* titleUtf8)
{
    std::string text = sj("サーバーの応答に読める理由がありませんでした。\n") + httpStatusMessage(status, "");
    if (*titleUtf8)
        text += "\n" + sj(titleUtf8);
    return text;
}

TEST(PostingAnswers, PageReaders)
{
    EXPECT_EQ(ExtractPageTitle("<HTML><TITLE>t x</Title>"), "t x");
    // The parser reads a title never closed to the end of the page, as a
    // browser does.
    EXPECT_EQ(ExtractPageTitle("<title>no end"), "no end");
    EXPECT_EQ(ExtractPageTitle("<title lang=\"ja\">\n  a &amp;\n b\n</title>"), "a & b");
    EXPECT_EQ(ExtractPageTitle("<!-- <title>c</title> --><script>'<title>s</title>'</script><title>t</title>"), "t");
    EXPECT_EQ(ExtractPageTitle("no title</title>"), "");
    EXPECT_EQ(ExtractPageBold("a<B>bold</b><b>two</b>"), "bold");
    EXPECT_EQ(ConfirmationPostUrl("http://h/test/bbs.cgi"), "http://h/test/subbbs.cgi");
    EXPECT_EQ(ConfirmationPostUrl("http://h/TEST/BBS.CGI?x"), "http://h/TEST/subbbs.cgi?x");

    const std::string check = "<font size=+1>\nPlease CHECK<br>this<BR></FONT> ... "
                              "<input type=hidden NAME=code value=\"ab\">\n<input>";
    EXPECT_EQ(WriteCheckMessage(check, true), "please checkthis");
    EXPECT_EQ(WriteCheckMessage(check, false), "Please CHECKthis");
    EXPECT_EQ(WriteCheckCode(check, true), "\"ab\"");
    EXPECT_EQ(WriteCheckCode(check, false), "");  // exact case finds no "name=code"
    EXPECT_EQ(WriteCheckCode("name=code value=x>y>\n", false), "x>y");

    EXPECT_EQ(WaitNoticeMessage("<HEAD></HEAD>a<br>b<HR>c</BODY>x"), "a\nb\n\nc");
}

struct ClassCase {
    int kind, script, status;
    std::string page;
    AnswerAction action;
    std::string message;
    std::string label;
    bool variantA = false;
    bool relogin = false;
};

void expectStep(const AnswerStep& s, const ClassCase& c, int row)
{
    EXPECT_EQ(s.action, c.action) << "row " << row;
    if (c.action == AnswerAction::Fail || c.action == AnswerAction::ShowPage ||
        c.action == AnswerAction::WaitNotice) {
        EXPECT_EQ(s.message, c.message) << "row " << row;
    }
    EXPECT_EQ(s.label, c.label) << "row " << row;
    EXPECT_EQ(s.variantA, c.variantA) << "row " << row;
    EXPECT_EQ(s.askRelogin, c.relogin) << "row " << row;
}

TEST(PostingAnswers, ReplyClassification)
{
    using A = AnswerAction;
    const std::string w = kSubmitWrite;
    const std::string errSamba = page("ＥＲＲＯＲ！", "<b>bold</b><!-- 2ch_X:error -->Samba msg<br>(Samba24)");
    const std::string errNoSamba = page("ＥＲＲＯＲ！", "x<!-- 2ch_X:error --><b>first</b><b>second</b>");
    const std::string relogin = page("ＥＲＲＯＲ！", "<b>再度ログインしてね</b>");
    // A real Samba refusal: the message in an element on the line after the
    // marker, and no bold text at all.
    const std::string samba593 =
        page("ＥＲＲＯＲ！", "<!-- 2ch_X:error -->\n<div style=\"margin:1em\">ＥＲＲＯＲ - 593 60 sec たたないと書けません。"
                          "</div><br>\n(Samba24-2.13)<br>");
    const std::string blankBold = page("ＥＲＲＯＲ！", "<b> </b><font>投稿できません</font><br>理由");
    const std::string cookie = page("クッキー確認！", "");
    const std::string check = page("書き込みチェック！", "");
    const std::string form = page("x", "<!-- 2CH_X:COOKIE -->");
    const std::string tea = page("お茶でも飲みましょう。", "wait<br>now");
    const std::string confirm = page("x", "書き込み確認");
    const std::string written = page("書きこみました。", "");
    // The message starts one character after "color=red>".
    const std::string mega = sj("<font color=red>\nエラー</FONT>line1<BR>line2\n<CENTER>rest");
    const std::string megaCap = sj("<font color=red>\nエラー</font>キャップ使用方を\n<center>");
    const std::string other = sj("<html>ＥＲＲＯＲ：もう一度<br>");

    const std::vector<ClassCase> cases = {
        {0, 0, 500, errSamba, A::Fail, "Samba msg", ""},
        {0, 0, 200, errSamba, A::Fail, "Samba msg", ""},
        {0, 0, 200, errNoSamba, A::Fail, "first", ""},
        {0, 0, 200, samba593, A::Fail, sj("ＥＲＲＯＲ - 593 60 sec たたないと書けません。"), ""},
        {0, 0, 200, blankBold, A::Fail, sj("投稿できません\n理由"), ""},
        {0, 0, 200, relogin, A::Fail, sj("再度ログインしてね"), "", false, true},
        {0, 0, 200, cookie, A::CookieResend, "", w},
        {0, 0, 200, check, A::WriteCheck, "", w, true},
        {0, 0, 200, form, A::ConfirmForm, "", w},
        {0, 0, 200, tea, A::WaitNotice, "wait\nnow", ""},
        {0, 0, 200, confirm, A::WriteCheck, "", w, false},
        {0, 0, 200, written, A::LogSuccess, "", ""},
        // A page is written only when it says so.
        {0, 0, 200, "<title>no end", A::ShowPage, unconfirmed(noReason(200, "no end")), ""},
        {0, 0, 200, "<html><body>no title", A::ShowPage, unconfirmed("no title"), ""},
        {0, 0, 200, page("x", "ok"), A::ShowPage, unconfirmed("ok"), ""},
        {0, 0, 200, page("x", "<!-- 2ch_X:true -->"), A::LogSuccess, "", ""},
        {0, 0, 302, page("302 Found", ""), A::ShowPage, unconfirmed(noReason(302, "302 Found")), ""},
        {50, 0, 200, errSamba, A::NotClassified, "", ""},
        {99, 1, 302, "", A::LogSuccess, "", ""},  // a Mega BBS script takes a post with a redirect
        {99, 1, 302, mega, A::Fail, sj("エラーline1\nline2"), ""},  // what refuses is read first
        {99, 1, 200, mega, A::Fail, sj("エラーline1\nline2"), ""},
        {99, 1, 200, megaCap, A::Fail, sj("キャップ使用方を確認してください。"), ""},
        {99, 1, 200, written, A::LogSuccess, "", ""},  // one rule for every network
        {99, 1, 500, mega, A::Fail, sj("エラーline1\nline2"), ""},
        {99, 0, 200, other, A::Fail, sj("ＥＲＲＯＲ：もう一度"), ""},
        {99, 0, 500, other, A::Fail, sj("ＥＲＲＯＲ：もう一度"), ""},
        {99, 0, 500, cookie, A::CookieResend, "", w},
        {99, 0, 200, check, A::WriteCheck, "", w, true},
        {99, 0, 200, form, A::ConfirmForm, "", w},
        {99, 0, 200, page("x", "<!-- 2ch_X:cookie -->"), A::ConfirmForm, "", w},
        {99, 0, 200, tea, A::WaitNotice, "wait\nnow", ""},
        {99, 0, 404, confirm, A::WriteCheck, "", w, false},
        {99, 0, 200, written, A::LogSuccess, "", ""},
        {99, 0, 200, page("x", "<!-- 2ch_X:error --><b>no</b>"), A::Fail, "no", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const ClassCase& c = cases[i];
        const AnswerStep s = ClassifyReplyAnswer(c.kind, c.script, {c.status, c.page});
        expectStep(s, c, static_cast<int>(i));
        if (c.action == AnswerAction::ConfirmForm) {
            EXPECT_EQ(s.readHiddenInputs, c.kind == 0) << "row " << i;
        }
    }
}

TEST(PostingAnswers, PageTextIsWhatAReaderSees)
{
    struct Case {
        const char* page;
        const char* text;
    } cases[] = {
        {"<html><head><title>t</title><style>b{}</style></head><body>a <b>b</b>\n\n c</body>", "a b c"},
        {"<body>line<br>next<BR/>last<div>block</div></body>", "line\nnext\nlast\nblock"},
        {"<body><script>var x = '<b>no</b>';</script>shown<SCRIPT src=x></SCRIPT></body>", "shown"},
        {"<body>  </body>", ""},
        {"<body>cut <b", "cut"},
        {"plain text without tags", "plain text without tags"},
        {"<body>a &lt;b&gt; &amp;lt; &#x41;&#66;&nbsp;c&unknown; d < e</body>", "a <b> &lt; AB c&unknown; d < e"},
        {"<body><!-- a > b -->seen<hr>after</body>", "seen\n\nafter"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageText(c.page), c.text) << c.page;

    // Never more than the limit, never half a character.
    const std::string long2byte = sj("<body>") + std::string(3 * kPageTextLimit, 'x').replace(1, 2, sj("ア"));
    std::string many;
    for (size_t i = 0; i < kPageTextLimit; ++i)
        many += sj("ア");
    const std::string text = PageText("<body>x" + many);
    EXPECT_EQ(text.size(), kPageTextLimit - 1);  // the next character would not fit whole
    EXPECT_EQ(text.substr(text.size() - 2), sj("ア"));
    EXPECT_EQ(PageText(long2byte).size(), kPageTextLimit);
}

TEST(PostingAnswers, RealRefusalPagesSayWhy)
{
    const std::string path = std::string(ZAVEL2_SAMPLES_DIR) + "/bbscgi-2chapiproxy-error-level.utf8.html";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        GTEST_SKIP() << "samples folder absent";
    const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Today's servers title a refusal "ERROR!!": it is a refusal, not a
    // post, for a reply and for a new thread alike.
    const std::string page = utf8ToSjis(utf8);
    const std::string why = sj("ERROR: この板へ投稿するにはどんぐりレベルが足りません。[Lv.0 Required:1]");
    const AnswerStep reply = ClassifyReplyAnswer(0, 0, {200, page});
    ASSERT_EQ(reply.action, AnswerAction::Fail);
    EXPECT_EQ(reply.message, why);
    const AnswerStep s = ClassifyNewThreadAnswer(0, 0, {200, page});
    ASSERT_EQ(s.action, AnswerAction::Fail);
    EXPECT_EQ(s.message, why);
}

TEST(PostingAnswers, NewThreadClassification)
{
    using A = AnswerAction;
    const std::string error = page("ＥＲＲＯＲ！", "<B>upper</B><b>lower</b>");
    const std::string relogin = page("ＥＲＲＯＲ！", "<b>再度ログインしてね</b>");
    const std::string written = page("書きこみました。", "");
    const std::string red = sj("<font color=red>\nエラー</font>a<br>b\n<center>");
    const std::string redUpper = sj("<font color=red>\nエラー</FONT>a\n<center>");
    const std::vector<ClassCase> cases = {
        {0, 0, 200, error, A::Fail, "upper", ""},  // a bold element in either case, as a browser reads it
        {0, 0, 200, relogin, A::Fail, sj("再度ログインしてね"), "", false, true},
        {0, 0, 200, page("クッキー確認！", ""), A::CookieResend, "", kSubmitNewThread},
        {0, 0, 200, page("書き込みチェック！", ""), A::WriteCheck, "", kSubmitAcceptAbove, true},
        {0, 0, 200, page("x", "<!-- 2ch_X:cookie -->"), A::ConfirmForm, "", kSubmitAcceptAll},
        {0, 0, 200, page("x", "<!-- 2CH_X:COOKIE -->"), A::ConfirmForm, "", kSubmitAcceptAll},
        {0, 0, 200, written, A::LogSuccess, "", ""},
        {0, 0, 403, error, A::Fail, "upper", ""},
        {99, 0, 200, red, A::Fail, sj("エラーa\nb"), ""},
        {99, 0, 200, redUpper, A::Fail, sj("エラーa"), ""},
        {99, 1, 500, red, A::Fail, sj("エラーa\nb"), ""},
        {99, 1, 302, "", A::LogSuccess, "", ""},  // as a Mega BBS reply reads it
        {99, 0, 200, written, A::LogSuccess, "", ""},
        {99, 0, 200, page("書きこみました", ""), A::LogSuccess, "", ""},  // as replies read it
        {50, 0, 200, error, A::NotClassified, "", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const ClassCase& c = cases[i];
        const AnswerStep s = ClassifyNewThreadAnswer(c.kind, c.script, {c.status, c.page});
        expectStep(s, c, static_cast<int>(i));
        if (c.action == AnswerAction::Fail) {
            EXPECT_TRUE(s.plainDialog || c.relogin || c.status != 200) << "row " << i;
        }
    }
}

// Plays the answers given and records what the attempt did.
class RecordingSession : public PostingSession {
public:
    std::deque<Answer> answers;
    std::deque<bool> yesNo;
    std::vector<std::string> events;
    std::vector<std::string> transcript;
    bool throwOnLog = false;

    Answer send(const std::string& url, std::string_view label, std::string_view tail) override
    {
        events.push_back("send " + url + " " + std::string(label) + " [" + std::string(tail) + "]");
        if (answers.empty())
            throw std::runtime_error("no answer");
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    bool askYesNo(const std::string& caption, const std::string& text) override
    {
        events.push_back("ask " + caption + ": " + text);
        const bool yes = yesNo.empty() ? true : yesNo.front();
        if (!yesNo.empty())
            yesNo.pop_front();
        return yes;
    }
    void showMessageBox(const std::string& text) override { events.push_back("box " + text); }
    void showPlainMessage(const std::string& text) override { events.push_back("plain " + text); }
    void showCaptionedBox(const std::string& caption, const std::string& text) override
    {
        events.push_back("captioned " + caption + ": " + text);
    }
    void readHiddenInputs(const std::string&) override { events.push_back("hidden"); }
    void relogin() override { events.push_back("relogin"); }
    void writePostLog(bool success) override
    {
        events.push_back(success ? "log ok" : "log error");
        if (throwOnLog)
            throw std::runtime_error("disk full");
    }
    void addTranscript(const std::string& item) override { transcript.push_back(item); }
};

PostAttemptTarget mainTarget()
{
    PostAttemptTarget t;
    t.netKind = 0;
    t.postUrl = "http://ex14.2ch.net/test/BBS.CGI";
    t.boardName = "news";
    t.boardUrl = "http://ex14.2ch.net/news/";
    return t;
}

TEST(PostingAnswers, ReplyWriteCheckSendsTheCodeToSubbbs)
{
    RecordingSession s;
    s.answers = {{200, page("書き込みチェック！", "") + "<font size=+1> Sure<BR>?<br></font>"
                                                      "<input name=code value=\"a b\">\n"},
                 {200, page("書きこみました。", "")}};
    EXPECT_TRUE(RunReplyAttempt(s, mainTarget()));
    ASSERT_EQ(s.events.size(), 4u);
    EXPECT_EQ(s.events[1], "ask " + sj("書き込みチェック！") + ": sure?");
    EXPECT_EQ(s.events[2], std::string("send http://ex14.2ch.net/test/subbbs.cgi ") + kSubmitWrite +
                               " [&code=%22a+b%22&check=]");
    EXPECT_EQ(s.events[3], "log ok");
}

TEST(PostingAnswers, DecliningEndsWithoutLog)
{
    RecordingSession s;
    s.answers = {{200, page("x", "<!-- 2ch_X:cookie -->")}};
    s.yesNo = {false};
    EXPECT_TRUE(RunReplyAttempt(s, mainTarget()));
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_EQ(s.events[1], "hidden");  // taken before the question, kept when declined
    EXPECT_EQ(s.events[2].rfind("ask " + sj("書きこみ＆クッキー確認") + ": ", 0), 0u);
}

TEST(PostingAnswers, ConfirmationFormOutcomes)
{
    const std::string form = page("x", "<!-- 2ch_X:cookie -->");
    {
        RecordingSession s;
        s.answers = {{200, form}, {200, page("x", "書き込み確認")}, {200, page("書きこみました。", "")}};
        EXPECT_TRUE(RunReplyAttempt(s, mainTarget()));
        EXPECT_EQ(s.events.back(), "log ok");
        EXPECT_EQ(s.events[s.events.size() - 2],
                  std::string("send http://ex14.2ch.net/test/subbbs.cgi ") + kSubmitAcceptAll + " [&check=]");
    }
    {
        RecordingSession s;
        s.answers = {{200, form}, {200, "<TITLE>" + sj("書きこみました。") + "</TITLE>"}};
        EXPECT_TRUE(RunReplyAttempt(s, mainTarget()));
        EXPECT_EQ(s.events.back(), "log ok");
    }
    {
        RecordingSession s;
        s.answers = {{200, form}, {200, page("ＥＲＲＯＲ！", "<script>'<b>no</b>'</script><b>why</b>")}};
        EXPECT_FALSE(RunReplyAttempt(s, mainTarget()));
        EXPECT_EQ(s.events.back(), "box why");
    }
    {
        RecordingSession s;
        s.answers = {{200, form}, {200, "odd"}};
        // Neither written nor refused: the page is shown and the window stays.
        EXPECT_FALSE(RunReplyAttempt(s, mainTarget()));
        EXPECT_EQ(s.events.back(), "box " + unconfirmed("odd"));
    }
}

TEST(PostingAnswers, FailuresAndRelogin)
{
    {
        RecordingSession s;
        s.answers = {{200, page("ＥＲＲＯＲ！", "<b>再度ログインしてね</b>")}};
        s.yesNo = {true};
        EXPECT_FALSE(RunReplyAttempt(s, mainTarget()));
        EXPECT_EQ(s.events.at(1), "ask Zavel2 Message: " + sj("ログインの有効期限が過ぎたようです。\n再ログインしますか？"));
        EXPECT_EQ(s.events.at(2), "relogin");
        EXPECT_EQ(s.events.size(), 3u);
    }
    {
        RecordingSession s;
        s.answers = {{200, page("お茶でも飲みましょう。", "a<br>b")}};
        EXPECT_FALSE(RunReplyAttempt(s, mainTarget()));
        EXPECT_EQ(s.events.back(), "captioned " + sj("お茶でも飲みましょう。") + ": a\nb");
    }
}

TEST(PostingAnswers, ErrorsDuringTheAttempt)
{
    // The cookie re-send fails outside its request: nothing says the reply
    // was written, so it is not taken as written.
    RecordingSession reply;
    reply.answers = {{200, page("クッキー確認！", "")}};
    EXPECT_FALSE(RunReplyAttempt(reply, mainTarget()));
    EXPECT_EQ(reply.events.back(),
              "box " + sj("書き込みの途中でエラーが発生しました。書き込めたかどうか確認できていません。"));
    for (const std::string& e : reply.events)
        EXPECT_EQ(e.rfind("log", 0), std::string::npos) << e;

    // A new thread logs the error instead, and keeps its transcript.
    RecordingSession thread;
    thread.answers = {{200, page("クッキー確認！", "")}};
    EXPECT_TRUE(RunNewThreadAttempt(thread, mainTarget()));
    EXPECT_EQ(thread.events.back(), "log error");

    // Even a failing log leaves the attempt with an answer: the page said the
    // post was written.
    RecordingSession broken;
    broken.throwOnLog = true;
    broken.answers = {{200, page("書きこみました。", "")}};
    EXPECT_TRUE(RunReplyAttempt(broken, mainTarget()));

    // Nothing sent at all: the window comes back.
    RecordingSession none;
    EXPECT_FALSE(RunReplyAttempt(none, mainTarget()));
}

TEST(PostingAnswers, NewThreadTranscript)
{
    RecordingSession s;
    s.answers = {{200, page("書き込みチェック！", "<font size=+1> q<br></font>")}, {200, page("書きこみました。", "")}};
    EXPECT_TRUE(RunNewThreadAttempt(s, mainTarget()));
    const std::vector<std::string> expected = {
        sj("スレ立て先：") + "news",
        sj("　　　　　　") + "http://ex14.2ch.net/news/",  // one "/" at the end, never two
        sj("【First Post - Response】"),
        s.transcript.at(3),
        sj("【書き込みチェック！ - Response】"),
        s.transcript.at(3),
    };
    EXPECT_EQ(s.transcript, expected);
    EXPECT_EQ(s.events.at(0), std::string("send http://ex14.2ch.net/test/BBS.CGI ") + kSubmitNewThread + " []");
    EXPECT_EQ(s.events.at(2),
              std::string("send http://ex14.2ch.net/test/subbbs.cgi ") + kSubmitAcceptAbove + " [&code=&check=]");

    // A redirect says nothing of the post: it goes into the transcript, and
    // is not taken as written.
    RecordingSession plain;
    plain.answers = {{302, "moved"}};
    EXPECT_FALSE(RunNewThreadAttempt(plain, mainTarget()));
    EXPECT_EQ(plain.transcript.back(), "moved");
    EXPECT_EQ(plain.transcript.at(plain.transcript.size() - 2), "\x81y<!-- 2ch_X:cookie --> - Response\x81z");
    EXPECT_EQ(plain.events.back(), "plain " + unconfirmed("moved"));
}

}  // namespace

namespace {

TEST(PostingAnswers, NoAnswerFailsWithNothingLogged)
{
    // No answer to the first send, or to any re-send: the attempt fails, and
    // nothing counts as written.
    const std::vector<std::vector<PostingSession::Answer>> plays = {
        {{0, ""}},
        {{200, page("クッキー確認！", "")}, {0, ""}},
        {{200, page("書き込みチェック！", "<font size=+1> q<br></font>")}, {0, ""}},
        {{200, page("x", "<!-- 2ch_X:cookie -->")}, {0, ""}},
        {{200, page("x", "<!-- 2ch_X:cookie -->")}, {200, page("x", "書き込み確認")}, {0, ""}},
    };
    for (size_t i = 0; i < plays.size(); ++i) {
        for (bool newThread : {false, true}) {
            RecordingSession s;
            s.answers.assign(plays[i].begin(), plays[i].end());
            const bool result = newThread ? RunNewThreadAttempt(s, mainTarget()) : RunReplyAttempt(s, mainTarget());
            EXPECT_FALSE(result) << i << newThread;
            for (const std::string& e : s.events)
                EXPECT_EQ(e.rfind("log", 0), std::string::npos) << i << newThread;
            EXPECT_EQ(s.events.back().rfind("box " + sj("サーバーから応答がありませんでした。"), 0), 0u) << i;
        }
    }
}

// A status that is no answer page of a write script fails the attempt at
// any step, with the status in words; nothing is logged.
TEST(PostingAnswers, ErrorStatusesFailWithNothingLogged)
{
    const std::vector<std::vector<PostingSession::Answer>> plays = {
        {{431, "", "Request Header Fields Too Large"}},
        {{500, "<title>oops</title>"}},
        {{200, page("クッキー確認！", "")}, {503, ""}},
        {{200, page("書き込みチェック！", "<font size=+1> q<br></font>")}, {403, ""}},
        {{200, page("x", "<!-- 2ch_X:cookie -->")}, {200, page("x", "書き込み確認")}, {404, ""}},
    };
    for (size_t i = 0; i < plays.size(); ++i) {
        for (bool newThread : {false, true}) {
            for (int kind : {0, 99}) {
                RecordingSession s;
                s.answers.assign(plays[i].begin(), plays[i].end());
                PostAttemptTarget target = mainTarget();
                target.netKind = kind;
                const bool result = newThread ? RunNewThreadAttempt(s, target) : RunReplyAttempt(s, target);
                if (kind == 99 && i > 0)
                    continue;  // other boards' answers differ after the first
                EXPECT_FALSE(result) << i << newThread << kind;
                for (const std::string& e : s.events)
                    EXPECT_EQ(e.rfind("log", 0), std::string::npos) << i << newThread << kind;
                EXPECT_EQ(s.events.back().rfind("box " + sj("サーバーが書き込みを受け付けませんでした。\nHTTP "), 0), 0u)
                    << s.events.back();
            }
        }
    }
    RecordingSession s;
    s.answers = {{431, "<title>Too big</title>", "Request Header Fields Too Large"}};
    EXPECT_FALSE(RunReplyAttempt(s, mainTarget()));
    EXPECT_EQ(s.events.back(), "box " + sj("サーバーが書き込みを受け付けませんでした。\nHTTP 431 ヘッダーが大きすぎます "
                                           "(Request Header Fields Too Large)\nToo big"));
}

}  // namespace

namespace {

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A page is taken as written only when it says so; a refusal or a page that
// cannot be read is never a post.
TEST(PostingAnswers, NothingIsWrittenWithoutThePageSayingSo)
{
    using A = AnswerAction;
    const std::string refusalUtf8 = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                    "charset=Shift_JIS\"><title>ＥＲＲＯＲ！</title></head><body>"
                                    "<b>ＥＲＲＯＲ：本文が長すぎます！</b></body></html>";
    struct Case {
        const char* name;
        std::string page;
        A reply;      // main network reply
        A newThread;  // main network new thread
        A other;      // other BBS, bbs.cgi style
    } cases[] = {
        // A UTF-8 refusal that says it is Shift_JIS, read as it came: none of
        // its markers match, and it is still no post.
        {"utf-8 read raw", refusalUtf8, A::ShowPage, A::ShowPage, A::ShowPage},
        // The same page as the session hands it over, read as a browser
        // reads it, in the charset it names: still none.
        {"utf-8 as it names itself", AnswerPageToSjis(refusalUtf8, "text/html; charset=Shift_JIS"), A::ShowPage,
         A::ShowPage, A::ShowPage},
        // The page in the charset it names: a refusal.
        {"Shift_JIS converted", AnswerPageToSjis(utf8ToSjis(refusalUtf8), "text/html; charset=Shift_JIS"), A::Fail,
         A::Fail, A::Fail},
        {"marker, other title", page("x", "<!-- 2ch_X:error --><b>no</b>"), A::Fail, A::Fail, A::Fail},
        {"marker in capitals", page("x", "<!-- 2CH_X:ERROR --><b>no</b>"), A::Fail, A::Fail, A::Fail},
        {"marker, written title", page("書きこみました。", "<!-- 2ch_X:error --><b>no</b>"), A::Fail, A::Fail,
         A::Fail},
        {"written", page("書きこみました。", "done"), A::LogSuccess, A::LogSuccess, A::LogSuccess},
        {"written, kanji", page("書き込みました", ""), A::LogSuccess, A::LogSuccess, A::LogSuccess},
        {"written marker", page("?", "<!-- 2ch_X:true -->"), A::LogSuccess, A::LogSuccess, A::LogSuccess},
        {"empty", "", A::ShowPage, A::ShowPage, A::ShowPage},
        {"binary", std::string("\x00\xff\xfe<", 4), A::ShowPage, A::ShowPage, A::ShowPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerStep reply = ClassifyReplyAnswer(0, 0, {200, c.page});
        const AnswerStep thread = ClassifyNewThreadAnswer(0, 0, {200, c.page});
        const AnswerStep other = ClassifyReplyAnswer(99, 0, {200, c.page});
        EXPECT_EQ(reply.action, c.reply);
        EXPECT_EQ(thread.action, c.newThread);
        EXPECT_EQ(other.action, c.other);
        for (const AnswerStep* s : {&reply, &thread, &other}) {
            if (s->action != A::LogSuccess) {
                EXPECT_FALSE(s->message.empty());
            }
        }
    }
    EXPECT_EQ(ClassifyReplyAnswer(0, 0, {200, AnswerPageToSjis(utf8ToSjis(refusalUtf8), "text/html")}).message,
              sj("ＥＲＲＯＲ：本文が長すぎます！"));
}

// The answer to a re-send is read too: a refusal or an unknown page after a
// cookie check, a write check or a confirmation form is no post.
TEST(PostingAnswers, ReSentAnswersAreReadToo)
{
    const std::string refused = page("ＥＲＲＯＲ！", "<b>why</b>");
    const std::vector<std::vector<PostingSession::Answer>> firsts = {
        {{200, page("クッキー確認！", "")}},
        {{200, page("書き込みチェック！", "<font size=+1> q<br></font>")}},
        {{200, page("x", "書き込み確認")}},
        {{200, page("x", "<!-- 2ch_X:cookie -->")}},
        {{200, page("x", "<!-- 2ch_X:cookie -->")}, {200, page("x", "書き込み確認")}},
    };
    for (size_t i = 0; i < firsts.size(); ++i) {
        for (const auto& [last, written, shown] :
             std::vector<std::tuple<std::string, bool, std::string>>{
                 {refused, false, "box why"},
                 {"odd", false, "box " + unconfirmed("odd")},
                 {page("書きこみました。", ""), true, "log ok"}}) {
            RecordingSession s;
            s.answers.assign(firsts[i].begin(), firsts[i].end());
            s.answers.push_back({200, last});
            EXPECT_EQ(RunReplyAttempt(s, mainTarget()), written) << i;
            EXPECT_EQ(s.events.back(), shown) << i;
            EXPECT_EQ(std::count(s.events.begin(), s.events.end(), "log ok"), written ? 1 : 0) << i;
        }
    }
}

// The reason shown for a refusal is what a reader of the page sees, never
// empty, never more than the limit.
TEST(PostingAnswers, TheReasonIsWhatAReaderSees)
{
    std::string hugeBold = sj("<b>");
    std::string hugeSamba = sj("<!-- 2ch_X:error -->");
    for (int i = 0; i < 50000; ++i) {
        hugeBold += sj("ア");
        hugeSamba += sj("ア");
    }
    hugeBold += "</b>";
    hugeSamba += "(Samba24)";
    struct Case {
        const char* name;
        std::string body;
        std::string reason;  // empty: checked for its size only
    } cases[] = {
        {"bold of a script string", sj("<script>document.write('<b>fake</b>');</script><b>real</b>"), "real"},
        {"bold of a style or comment", sj("<style>b{}</style><!-- <b>c</b> --><b>real</b>"), "real"},
        {"entities", sj("<b>a&nbsp;&lt;b&gt;&amp;amp; &quot;q&quot;</b>"), "a <b>&amp; \"q\""},
        {"ideographic blanks are blank", sj("<b>　　</b>読める理由"), sj("読める理由")},
        {"entity blanks are blank", sj("<b>&nbsp;&#12288;&#x200B;&#8203;</b>読める"), sj("読める")},
        {"markup in the reason", sj("<b><font color=red>赤</font><br>次</b>"), sj("赤\n次")},
        {"nothing readable", sj("<b> </b><script>x()</script>"), noReason(200, "ＥＲＲＯＲ！")},
        {"a huge bold", hugeBold, ""},
        {"a huge Samba message", hugeSamba, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = sj("<html><head><title>ＥＲＲＯＲ！</title></head><body>") + c.body + "</body></html>";
        for (const AnswerStep& s : {ClassifyReplyAnswer(0, 0, {200, p}),
                                    ClassifyNewThreadAnswer(0, 0, {200, p})}) {
            ASSERT_EQ(s.action, AnswerAction::Fail);
            EXPECT_FALSE(s.message.empty());
            EXPECT_LE(s.message.size(), kPageTextLimit);
            if (!c.reason.empty()) {
                EXPECT_EQ(s.message, c.reason);
            } else {
                // Cut between characters: all of it is whole "ア"s.
                EXPECT_EQ(s.message.size() % 2, 0u);
                EXPECT_EQ(s.message.substr(0, 4), sj("アア"));
                EXPECT_GE(s.message.size(), kPageTextLimit - 2);
            }
        }
    }
    // A wait notice with nothing in it says the status and title instead.
    const std::string tea = page("お茶でも飲みましょう。", "<script>x</script>");
    EXPECT_EQ(ClassifyReplyAnswer(0, 0, {200, tea}).message,
              noReason(200, "お茶でも飲みましょう。"));
}

// Today's servers title a refusal "ERROR!!" in plain ASCII.
TEST(PostingAnswers, AnAsciiErrorTitleIsARefusal)
{
    const std::string p = readWhole(std::string(ZAVEL2_FIXTURES_DIR) + "/answers/error-title-ascii.html");
    ASSERT_FALSE(p.empty());
    const std::string why = sj("ERROR: 連続投稿はできません。 しばらく待ってから投稿してください。");
    for (int kind : {0, 99}) {
        const AnswerStep reply = ClassifyReplyAnswer(kind, 0, {200, p});
        ASSERT_EQ(reply.action, AnswerAction::Fail) << kind;
        EXPECT_EQ(reply.message, why) << kind;
    }
    const AnswerStep thread = ClassifyNewThreadAnswer(0, 0, {200, p});
    ASSERT_EQ(thread.action, AnswerAction::Fail);
    EXPECT_EQ(thread.message, why);
}

// Every real answer page of a write script: the written one reads as
// written, the others never do. The pages were captured in UTF-8; the
// server sent them in Shift_JIS, as their meta tags say.
TEST(PostingAnswers, RealAnswerPagesReadAsTheyAre)
{
    struct Case {
        const char* file;
        AnswerAction reply;
        AnswerAction newThread;
    } cases[] = {
        {"bbscgi-2chapiproxy-success.utf8.html", AnswerAction::LogSuccess, AnswerAction::LogSuccess},
        {"bbscgi-2chapiproxy-error-level.utf8.html", AnswerAction::Fail, AnswerAction::Fail},
        {"bbscgi-2chapiproxy-error-planted.utf8.html", AnswerAction::Fail, AnswerAction::Fail},
        // A confirmation page: the user is asked, and its answer read, for a
        // reply and a new thread alike.
        {"bbscgi-2chapiproxy-confirm-plus-error.utf8.html", AnswerAction::WriteCheck, AnswerAction::WriteCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string raw = readWhole(std::string(ZAVEL2_SAMPLES_DIR) + "/" + c.file);
        if (raw.empty())
            GTEST_SKIP() << "samples folder absent";
        // As the server sent it (in Shift_JIS), the charset named in the
        // header, or only in the page's meta tag.
        for (const DecodedAnswerPage& p : {DecodeAnswerPage(utf8ToSjis(raw), "text/html; charset=Shift_JIS"),
                                           DecodeAnswerPage(utf8ToSjis(raw), "text/html")}) {
            EXPECT_TRUE(p.oneCharset);
            const AnswerStep reply = ClassifyReplyAnswer(0, 0, {200, p.sjis, "", p.oneCharset});
            const AnswerStep thread = ClassifyNewThreadAnswer(0, 0, {200, p.sjis, "", p.oneCharset});
            EXPECT_EQ(reply.action, c.reply);
            EXPECT_EQ(thread.action, c.newThread);
            if (c.reply == AnswerAction::Fail) {
                EXPECT_EQ(reply.message.rfind("ERROR: ", 0), 0u) << sjisToUtf8(reply.message);
            }
            // Read as it came, the page matches nothing, and is no post.
            EXPECT_NE(ClassifyReplyAnswer(0, 0, {200, raw}).action, AnswerAction::LogSuccess);
        }
        // As captured, UTF-8 under a meta tag that says Shift_JIS: a browser
        // reads it in Shift_JIS, as bytes that are not all of it, and it is
        // never a post.
        for (const char* header : {"text/html; charset=Shift_JIS", "text/html"}) {
            const DecodedAnswerPage p = DecodeAnswerPage(raw, header);
            EXPECT_FALSE(p.oneCharset) << header;
            EXPECT_NE(ClassifyReplyAnswer(0, 0, {200, p.sjis, "", p.oneCharset}).action, AnswerAction::LogSuccess);
        }
    }
}

}  // namespace

namespace {

enum class Outcome { Written, Refused, Unknown };

// Pages that say one thing where a reader looks and another where no reader
// does: each is read the same on every path, as a browser would read it.
TEST(PostingAnswers, HostilePagesReadAsABrowserReadsThem)
{
    const std::string head = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
    const std::string refusedBody = "</head><body><b>ＥＲＲＯＲ：連続投稿です</b></body></html>";
    struct Case {
        const char* name;
        std::string body;  // as it came over the wire
        const char* contentType;
        Outcome outcome;
        std::string shown;  // Refused: the reason; Unknown: the page's text under the unsure line
    } cases[] = {
        {"written title in a comment before the error title",
         utf8ToSjis("<!-- <title>書きこみました。</title> -->" + head + "<title>ＥＲＲＯＲ！</title>" + refusedBody),
         "text/html", Outcome::Refused, utf8ToSjis("ＥＲＲＯＲ：連続投稿です")},
        {"written title in a script string before the error title",
         utf8ToSjis(head + "<script>var t = '<title>書きこみました。</title>';</script><title>ＥＲＲＯＲ！</title>" +
            refusedBody),
         "text/html", Outcome::Refused, utf8ToSjis("ＥＲＲＯＲ：連続投稿です")},
        {"written title only in a script string",
         utf8ToSjis(head + "<script>document.write('<title>書きこみました。</title>');</script></head>"
                   "<body>しばらくお待ちください</body></html>"),
         "text/html", Outcome::Unknown, utf8ToSjis("しばらくお待ちください")},
        {"written marker in a script comment, bold ERROR text",
         utf8ToSjis(head + "<title>書きこみ</title><script>/* <!-- 2ch_X:true --> */</script></head>"
                   "<body><b>ERROR: 本文がありません。</b></body></html>"),
         "text/html", Outcome::Unknown, utf8ToSjis("ERROR: 本文がありません。")},
        {"error marker in a script string, written title",
         utf8ToSjis(head + "<title>書きこみました。</title><script>var m = '<!-- 2ch_X:error -->';</script></head>"
                   "<body>書きこみが終わりました。</body></html>"),
         "text/html", Outcome::Written, ""},
        {"error marker as a comment, written title",
         utf8ToSjis(head + "<title>書きこみました。</title></head><body><!-- 2ch_X:error --><b>ＥＲＲＯＲ：規制中です</b>"
                   "</body></html>"),
         "text/html", Outcome::Refused, utf8ToSjis("ＥＲＲＯＲ：規制中です")},
        {"written marker as a comment", utf8ToSjis(head + "<title>完了</title></head><body><!-- 2ch_X:true -->ok</body>"),
         "text/html", Outcome::Written, ""},
        {"title with attributes", utf8ToSjis(head + "<title lang=\"ja\" dir=ltr>書きこみました。</title></head><body>済</body>"),
         "text/html", Outcome::Written, ""},
        {"title on its own lines", utf8ToSjis(head + "<TITLE>\r\n  書きこみました。\r\n</TITLE>\r\n</head><body>済</body>"),
         "text/html", Outcome::Written, ""},
        // A Shift_JIS title over a UTF-8 body: whichever it is read in, part
        // of it is not what the server wrote.
        {"Shift_JIS written title over a UTF-8 refusal",
         utf8ToSjis(head + "<title>書きこみました。</title>") + refusedBody, "text/html; charset=Shift_JIS", Outcome::Unknown,
         ""},
        {"Shift_JIS written title over UTF-8 that reads as Shift_JIS too",
         utf8ToSjis(head + "<title>書きこみました。</title></head>") + "<body><b>エラー</b></body></html>",
         "text/html; charset=Shift_JIS", Outcome::Unknown, ""},
        {"the same without a charset named", utf8ToSjis("<html><head><title>書きこみました。</title>") + refusedBody, "",
         Outcome::Unknown, ""},
        {"UTF-8 written title over a Shift_JIS body",
         "<html><head><title>書きこみました。</title>" + utf8ToSjis("</head><body><b>二重投稿です</b></body></html>"),
         "text/html", Outcome::Unknown, ""},
        {"UTF-16LE refusal with its mark", utf16Bytes(head + "<title>ＥＲＲＯＲ！</title>" + refusedBody, true, true),
         "text/html", Outcome::Refused, utf8ToSjis("ＥＲＲＯＲ：連続投稿です")},
        {"UTF-16BE refusal with its mark", utf16Bytes(head + "<title>ＥＲＲＯＲ！</title>" + refusedBody, false, true),
         "text/html", Outcome::Refused, utf8ToSjis("ＥＲＲＯＲ：連続投稿です")},
        {"UTF-16BE written page with its mark",
         utf16Bytes(head + "<title>書きこみました。</title></head><body>済</body>", false, true), "text/html",
         Outcome::Written, ""},
        {"UTF-16LE page named so in its header only",
         utf16Bytes("<html><head><title>お知らせ</title></head><body><p>混雑しています</p></body></html>", true, false),
         "text/html; charset=UTF-16LE", Outcome::Unknown, utf8ToSjis("混雑しています")},
        // A meta tag is found in bytes read one by one: in UTF-16 without
        // its mark it cannot be, and a browser shows no title at all.
        {"UTF-16 page named so in its own meta tag only",
         utf16Bytes("<html><head><meta charset=\"utf-16\"><title>書きこみました。</title></head><body>済</body>", true,
               false),
         "text/html", Outcome::Unknown, ""},
        {"UTF-16BE page named so in its own meta tag only",
         utf16Bytes("<html><head><meta charset=\"utf-16be\"><title>書きこみました。</title></head><body>済</body>", false,
               false),
         "text/html", Outcome::Unknown, ""},
        // A meta tag read so that says UTF-16 means UTF-8.
        {"UTF-8 page whose meta tag says UTF-16",
         "<html><head><meta charset=\"utf-16\"><title>書きこみました。</title></head><body>済</body>", "text/html",
         Outcome::Written, ""},
    };
    const std::string unsure = utf8ToSjis("書き込めたかどうか確認できませんでした。サーバーの応答:\n");
    for (const Case& c : cases) {
        const DecodedAnswerPage decoded = DecodeAnswerPage(c.body, c.contentType);
        for (const bool newThread : {false, true}) {
            for (const auto& [kind, script] : {std::pair{0, 0}, std::pair{99, 0}, std::pair{99, 1}}) {
                SCOPED_TRACE(std::string(c.name) + (newThread ? ", new thread" : ", reply") + ", network " +
                             std::to_string(kind) + "/" + std::to_string(script));
                RecordingSession s;
                s.answers = {{200, decoded.sjis, "", decoded.oneCharset}};
                PostAttemptTarget target = mainTarget();
                target.netKind = kind;
                target.scriptType = script;
                const bool result = newThread ? RunNewThreadAttempt(s, target) : RunReplyAttempt(s, target);
                if (s.events.empty()) {
                    ADD_FAILURE() << "nothing happened";
                    continue;
                }
                const std::string last = s.events.back();
                const std::string shown = last.substr(last.find(' ') + 1);
                EXPECT_EQ(std::count(s.events.begin(), s.events.end(), "log ok"), c.outcome == Outcome::Written);
                EXPECT_EQ(result, c.outcome == Outcome::Written);
                if (c.outcome == Outcome::Refused) {
                    EXPECT_EQ(shown, c.shown);
                } else if (c.outcome == Outcome::Unknown) {
                    EXPECT_EQ(shown.rfind(unsure, 0), 0u) << sjisToUtf8(last);
                    if (!c.shown.empty()) {
                        EXPECT_EQ(shown, unsure + c.shown);
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// One rule: a page has the same outcome as a reply and as a new thread, on
// the main network and on another BBS. What refuses is read first; the
// error texts the scripts write refuse where a reader sees them, never in a
// script or a comment, and nothing read in bytes takes a post as written.
TEST(PostingAnswers, OnePageHasOneOutcomeInEveryMode)
{
    using A = AnswerAction;
    const std::string written = "<title>書きこみました。</title>";
    struct Case {
        const char* name;
        std::string page;
        A action;
        bool logged;  // with yes to every question and a written page to every re-send
    } cases[] = {
        {"written", page("書きこみました。", "ok"), A::LogSuccess, true},
        {"written marker", page("x", "<!-- 2ch_X:true -->"), A::LogSuccess, true},
        {"neither", page("x", "ok"), A::ShowPage, false},
        {"error title", page("ＥＲＲＯＲ！", "<b>no</b>"), A::Fail, false},
        {"written, with the error marker", page("書きこみました。", "<!-- 2ch_X:error --><b>no</b>"), A::Fail, false},
        {"written, with an error text in a script", page("書きこみました。", "<script>'ＥＲＲＯＲ：連投'</script>"),
         A::LogSuccess, true},
        {"written, with a red error text in a comment", page("書きこみました。", "<!-- <font>エラー</FONT> -->ok"),
         A::LogSuccess, true},
        {"written, with an error text shown", page("書きこみました。", "<p>ＥＲＲＯＲ：連投</p>"), A::Fail, false},
        {"written, with a red error text shown", page("書きこみました。", "<font>エラー</FONT>ok"), A::Fail, false},
        {"written title only in a textarea", utf8ToSjis("<html><body><textarea>" + written + "</textarea></body></html>"),
         A::ShowPage, false},
        {"cookie check", page("クッキー確認！", ""), A::CookieResend, true},
        {"write check", page("書き込みチェック！", "<font size=+1> q<br></font>"), A::WriteCheck, true},
        {"confirmation form, marker in capitals", page("x", "<!-- 2CH_X:COOKIE -->"), A::ConfirmForm, true},
        {"wait", page("お茶でも飲みましょう。", "wait"), A::WaitNotice, false},
        {"write confirmation in the text", page("x", "書き込み確認"), A::WriteCheck, true},
        {"written, and a write confirmation", page("書きこみました。", "書き込み確認"), A::WriteCheck, true},
        {"written, beyond what is read", page("書きこみました。", "") + std::string(kAnswerPageLimit, 'x'), A::ShowPage,
         false},
    };
    const std::vector<std::pair<int, bool>> modes = {{0, false}, {0, true}, {99, false}, {99, true}};
    for (const Case& c : cases) {
        for (const auto& [kind, newThread] : modes) {
            SCOPED_TRACE(std::string(c.name) + ", network " + std::to_string(kind) +
                         (newThread ? ", new thread" : ", reply"));
            const AnswerStep s = newThread ? ClassifyNewThreadAnswer(kind, 0, {200, c.page})
                                           : ClassifyReplyAnswer(kind, 0, {200, c.page});
            EXPECT_EQ(s.action, c.action);

            RecordingSession session;
            session.answers = {{200, c.page}, {200, page("書きこみました。", "")}, {200, page("書きこみました。", "")}};
            PostAttemptTarget target = mainTarget();
            target.netKind = kind;
            const bool result = newThread ? RunNewThreadAttempt(session, target) : RunReplyAttempt(session, target);
            EXPECT_EQ(result, c.logged);
            EXPECT_EQ(std::count(session.events.begin(), session.events.end(), "log ok"), c.logged ? 1 : 0);
        }
    }
}

// A Mega BBS board reads a page the same for a reply and a new thread: a
// redirect is its written answer, its red error text a refusal.
TEST(PostingAnswers, MegaBbsReadsRepliesAndNewThreadsAlike)
{
    for (const auto& [status, p, action] : std::vector<std::tuple<int, std::string, AnswerAction>>{
             {302, "", AnswerAction::LogSuccess},
             {302, sj("<font color=red>\nエラー</font>no\n<center>"), AnswerAction::Fail},
             {200, sj("<font color=red>\nエラー</FONT>no\n<center>"), AnswerAction::Fail},
             {200, page("書きこみました。", ""), AnswerAction::LogSuccess},
             {200, page("クッキー確認！", ""), AnswerAction::ShowPage},
             {200, page("x", "ok"), AnswerAction::ShowPage},
         }) {
        EXPECT_EQ(ClassifyReplyAnswer(99, 1, {status, p}).action, action) << p;
        EXPECT_EQ(ClassifyNewThreadAnswer(99, 1, {status, p}).action, action) << p;
    }
}

}  // namespace

namespace {

// A confirmation page echoes the post: in hidden form fields, and as text
// that shows it. A post that quotes the scripts' error texts (a reader
// asking about an error message) is asked as a confirmation all the same,
// in every mode, and the reader's own text is never the server's reason.
TEST(PostingAnswers, AConfirmationIsAskedWhateverThePostItEchoesSays)
{
    // What a reader might quote, as the server echoes it: in a field's
    // value (quotes and "<" written as entities, or, by a careless script,
    // not), and as text (a line break as "<br>", "<" as "&lt;").
    struct Quote {
        const char* name;
        std::string value;
        std::string shown;
    } quotes[] = {
        {"nothing", "test", "test"},
        {"an error text", "ＥＲＲＯＲ：本文がありません！", "ＥＲＲＯＲ：本文がありません！"},
        {"a red error text, escaped", "&lt;font color=red&gt;エラー&lt;/font&gt;",
         "&lt;font color=red&gt;エラー&lt;/font&gt;"},
        {"a red error text, as it was typed", "<font color=red>エラー</font>", "<font color=red>エラー</font>"},
        {"both, on lines of their own", "ＥＲＲＯＲ：本文がありません！&#10;エラー",
         "ＥＲＲＯＲ：本文がありません！<br><font color=red>エラー</font>"},
    };
    // Today's confirmation page (its title says what it asks) and the older
    // one (the script's marker comment says it).
    const auto today = [](const Quote& q) {
        return "<html><head><title>■ 書き込み確認 ■</title></head><body><font size=\"+1\" color=\"#FF0000\">"
               "<b>書きこみ＆クッキー確認</b></font><ul><br>名前： " + q.shown + "<br>E-mail： sage<br>内容：<br>" +
               q.shown + "<br><br></ul><form method=\"POST\" action=\"../test/bbs.cgi?guid=ON\">"
               "<input type=\"hidden\" name=\"FROM\" value=\"" + q.value + "\">"
               "<input type=\"hidden\" name=\"mail\" value=\"" + q.value + "\">"
               "<input type=\"hidden\" name=\"MESSAGE\" value=\"" + q.value + "\">"
               "<input type=\"hidden\" name=\"bbs\" value=\"news\"><input type=\"hidden\" name=\"key\" "
               "value=\"1710888823\"><input type=\"submit\" value=\"上記全てを承諾して書き込む\" name=\"submit\">"
               "</form></body></html>";
    };
    const auto older = [](const Quote& q) {
        return "<html><head><title>書きこみ＆クッキー確認</title></head><body><!-- 2ch_X:cookie -->"
               "<form method=POST action=\"../test/bbs.cgi\"><input type=hidden name=FROM value=\"" + q.value +
               "\"><input type=hidden name=MESSAGE value=\"" + q.value + "\"><textarea name=MESSAGE>" + q.shown +
               "</textarea><input type=submit value=\"書き込む\"></form>内容：<br>" + q.shown + "</body></html>";
    };
    // The real page, where it is at hand, with the quote in its place.
    const std::string real = readWhole(std::string(ZAVEL2_SAMPLES_DIR) + "/bbscgi-2chapiproxy-confirm-plus-error.utf8.html");
    const auto captured = [&](const Quote& q) {
        std::string p = real;
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"value=\"!donguri\"", "value=\"" + q.value + "\""},
                 {"value=\"test\"", "value=\"" + q.value + "\""},
                 {"名前： !donguri<br>", "名前： " + q.shown + "<br>"},
                 {"内容：<br>test<br><br></ul>", "内容：<br>" + q.shown + "<br><br></ul>"}}) {
            const size_t at = p.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                p.replace(at, from.size(), to);
        }
        return p;
    };
    std::vector<std::tuple<const char*, std::function<std::string(const Quote&)>, AnswerAction>> shapes = {
        {"today's page", today, AnswerAction::WriteCheck}, {"older page", older, AnswerAction::ConfirmForm}};
    if (!real.empty())
        shapes.emplace_back("the captured page", captured, AnswerAction::WriteCheck);
    const std::vector<std::pair<int, bool>> modes = {{0, false}, {0, true}, {99, false}, {99, true}};
    for (const Quote& q : quotes) {
        for (const auto& [shape, build, asked] : shapes) {
            const std::string p = utf8ToSjis(build(q));
            for (const auto& [kind, newThread] : modes) {
                SCOPED_TRACE(std::string(shape) + " quoting " + q.name + ", network " + std::to_string(kind) +
                             (newThread ? ", new thread" : ", reply"));
                const AnswerStep s = newThread ? ClassifyNewThreadAnswer(kind, 0, {200, p})
                                               : ClassifyReplyAnswer(kind, 0, {200, p});
                EXPECT_EQ(s.action, asked) << sjisToUtf8(s.message);

                // Asked, answered yes, and written on the server's word.
                RecordingSession session;
                session.answers = {{200, p}, {200, page("書きこみました。", "")}, {200, page("書きこみました。", "")}};
                PostAttemptTarget target = mainTarget();
                target.netKind = kind;
                EXPECT_TRUE(newThread ? RunNewThreadAttempt(session, target) : RunReplyAttempt(session, target));
                EXPECT_EQ(std::count(session.events.begin(), session.events.end(), "log ok"), 1);
                EXPECT_EQ(std::count_if(session.events.begin(), session.events.end(),
                                        [](const std::string& e) { return e.rfind("ask ", 0) == 0; }),
                          1);
            }
        }
    }
}

// The same texts the scripts write refuse where the page itself shows them,
// and only there: not in an attribute value, a form field, a script, a
// style or a comment.
TEST(PostingAnswers, ErrorTextsRefuseWhereThePageShowsThem)
{
    struct Case {
        const char* name;
        std::string body;
        bool refused;
        std::string reason;  // refused: what the user is shown (UTF-8)
    } cases[] = {
        {"text", "<b>ＥＲＲＯＲ：本文がありません！</b><br>戻る", true, "ＥＲＲＯＲ：本文がありません！"},
        {"text with entities", "ＥＲＲＯＲ：&lt;b&gt;は使えません<br>", true, "ＥＲＲＯＲ：<b>は使えません"},
        {"red text", "<font color=red>\nエラー</font>\n書き込めません<br>\n<center>戻る</center>", true,
         "エラー 書き込めません"},
        {"a hidden field", "<input type=hidden name=MESSAGE value=\"ＥＲＲＯＲ：本文がありません！\">ok", false, ""},
        {"an attribute", "<p title=\"ＥＲＲＯＲ：x\" class=\"<font>エラー</font>\">ok</p>", false, ""},
        {"a textarea", "<textarea>ＥＲＲＯＲ：本文がありません！\n<font>エラー</font></textarea>ok", false, ""},
        {"a select", "<select><option>ＥＲＲＯＲ：x</option></select>ok", false, ""},
        {"a script", "<script>var m = 'ＥＲＲＯＲ：x'; var f = '<font>エラー</font>';</script>ok", false, ""},
        {"a style", "<style>/* ＥＲＲＯＲ：x */</style>ok", false, ""},
        {"a comment", "<!-- ＥＲＲＯＲ：x <font>エラー</font> -->ok", false, ""},
        {"the text split by markup", "ＥＲＲ<i>ＯＲ</i>：分けても見える", true, "ＥＲＲＯＲ：分けても見える"},
        {"a red word not at the end", "<font color=red>エラーではありません</font>ok", false, ""},
    };
    const std::vector<std::pair<int, bool>> modes = {{0, false}, {0, true}, {99, false}, {99, true}};
    for (const Case& c : cases) {
        const std::string p = utf8ToSjis("<html><head><title>お知らせ</title></head><body>" + c.body + "</body></html>");
        for (const auto& [kind, newThread] : modes) {
            SCOPED_TRACE(std::string(c.name) + ", network " + std::to_string(kind) +
                         (newThread ? ", new thread" : ", reply"));
            const AnswerStep s =
                newThread ? ClassifyNewThreadAnswer(kind, 0, {200, p}) : ClassifyReplyAnswer(kind, 0, {200, p});
            EXPECT_EQ(s.action, c.refused ? AnswerAction::Fail : AnswerAction::ShowPage);
            if (c.refused) {
                EXPECT_EQ(sjisToUtf8(s.message), c.reason);
            }
        }
    }
}

}  // namespace
