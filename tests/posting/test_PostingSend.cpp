// Posting end to end: SendPost against the local test BBS server, one case
// per kind of answer a write script gives, with what went out, what the user
// was shown, the cookies kept and the posting log written.
#include "posting/PostingSend.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>

#include "model/ModelFixture.h"
#include "model/objects/ThreadDisplay.h"
#include "posting/PostingCookies.h"
#include "posting/PostingHttpSession.h"
#include "posting/PostingLog.h"
#include "shared/text/Jconvert.h"
#include "shared/files/Scrambler.h"
#include "Utf16Text.h"

using namespace modeltest;
using testsupport::fileExists;
using testsupport::fixturePath;
using testsupport::readFile;

namespace {

class RecordingUi : public PostingUi {
public:
    std::deque<bool> answers;  // yes/no answers, yes when none left
    std::vector<std::string> events;

    bool askYesNo(const std::string& caption, const std::string& text) override
    {
        events.push_back("ask " + caption + ": " + text);
        const bool yes = answers.empty() || answers.front();
        if (!answers.empty())
            answers.pop_front();
        return yes;
    }
    void showMessageBox(const std::string& text) override { events.push_back("box " + text); }
    void showPlainMessage(const std::string& text) override { events.push_back("plain " + text); }
    void showCaptionedBox(const std::string& caption, const std::string& text) override
    {
        events.push_back("captioned " + caption + ": " + text);
    }
};

class BusyHost : public ModelUiHost {
public:
    int busy = 0;
    int peak = 0;
    int threadListRefreshes = 0;
    void busyAnimationStep(int delta) override
    {
        busy += delta;
        peak = std::max(peak, busy);
    }
    void runThreadListRefresh() override { ++threadListRefreshes; }
};

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class PostingSendTest : public ModelFixture {
protected:
    RecordingUi ui;
    BusyHost host;

    void SetUp() override
    {
        ModelFixture::SetUp();
        startServer(fixturePath("bbs"));
        // The Mega BBS board of the other network: its write URL with a "?".
        writeAt(otherFolder() + "OtherBBS.ini",
                server->url("/mbbs/mpost/") + "=1\tmpost\t" + server->url("/mbbs/mpost/subject.txt") + "\t" +
                    server->url("/mbbs/megabbs.cgi?") + "\t\r\n");
        makeModel();
        setModelUiHost(&host);
        Cfg.LoginSessionId.set("Monazilla/2.00:SID0042");
        // The main network's own hosts are reached through the server as a proxy.
        Cfg.Proxy.ProxyWrite.set(true);
        Cfg.Proxy.ProxyRead.set(true);
        Cfg.Proxy.ProxyServ.set("127.0.0.1");
        Cfg.Proxy.ProxyPort.set(server->port());
        Cfg.Main.TimeOut.set(testsupport::kTimeOutBeyondLivenessSecs);
    }

    bool allIdle()
    {
        for (TCh2Net* net : {&mainNet(), &otherNet()})
            for (const auto& board : net->Boards) {
                if (board->Worker)
                    return false;
                for (const auto& t : board->Threads)
                    if (ThreadBusy(*t))
                        return false;
            }
        return true;
    }

    void TearDown() override
    {
        // Renews and list refreshes started by written posts end before the
        // model goes.
        testsupport::spinUntil([&] { return allIdle(); });
        ModelFixture::TearDown();
    }

    TCh2Thread* thread(TCh2Net& net, const std::string& boardUrl, const std::string& key)
    {
        TCh2Board* board = TCh2Board::Create(boardUrl, "board", "", &net);
        TCh2Thread* t = TCh2Thread::Create(boardUrl + "dat/" + key + ".dat", board);
        t->Title = sj("スレの題");
        return t;
    }
    TCh2Thread* mainThread() { return thread(mainNet(), "http://ex14.2ch.net/news/", "1100000001"); }
    TCh2Thread* otherThread() { return thread(otherNet(), server->url("/other/obbs/"), "1400000001"); }

    static PostForm form()
    {
        PostForm f;
        f.name = sj("名無し#鍵");
        f.mail = "sage";
        f.message = sj("本文です") + "\r\n2";
        return f;
    }

    bool reply(TCh2Thread* t)
    {
        PostSendRequest r;
        r.thread = t;
        r.form = form();
        return SendPost(r, ui);
    }

    std::string postLog() const { return fileExists(Cfg.ConfPath + "kakikomi.txt") ? readFile(Cfg.ConfPath + "kakikomi.txt") : ""; }
    std::vector<ReceivedPost> posts() const { return server->receivedPosts(); }

    static WriteAnswer status(int code)
    {
        WriteAnswer a;
        a.kind = WriteAnswerKind::HttpStatus;
        a.status = code;
        return a;
    }

    static WriteAnswer answer(WriteAnswerKind kind, const std::string& message = "", const std::string& code = "")
    {
        WriteAnswer a;
        a.kind = kind;
        a.message = message;
        a.code = code;
        return a;
    }
};

}  // namespace

// Every reply answer of the main network and of an other-BBS board, end to end.
TEST_F(PostingSendTest, ReplyAnswersEndToEnd)
{
    const std::string written = sj("<title>書きこみました。</title>");
    struct Case {
        const char* name;
        bool mainNetwork;
        std::vector<WriteAnswer> answers;
        std::deque<bool> yesNo;
        bool result;
        bool logged;
        std::vector<std::string> paths;   // the write-script paths posted to, in order
        std::vector<std::string> labels;  // their submit labels (Shift_JIS)
        std::string tail;                 // the last post's tail after the label
        std::string lastEvent;            // what the user saw last ("" for nothing)
    };
    const std::string write = kSubmitWrite;
    const std::vector<Case> cases = {
        {"written", true, {}, {}, true, true, {"/test/bbs.cgi"}, {write}, "&", ""},
        {"error", true, {answer(WriteAnswerKind::Error, sj("ＥＲＲＯＲ：本文が長すぎます！"))}, {}, false, false,
         {"/test/bbs.cgi"}, {write}, "&", "box " + sj("ＥＲＲＯＲ：本文が長すぎます！")},
        {"samba", true, {answer(WriteAnswerKind::ErrorSamba, sj("６０秒たたないと書けません。"))}, {}, false, false,
         {"/test/bbs.cgi"}, {write}, "&", "box " + sj("６０秒たたないと書けません。")},
        {"relogin declined", true, {answer(WriteAnswerKind::Error, sj("再度ログインしてね"))}, {false}, false, false,
         {"/test/bbs.cgi"}, {write}, "&",
         "ask Zavel2 Message: " + sj("ログインの有効期限が過ぎたようです。\n再ログインしますか？")},
        {"cookie check", true, {answer(WriteAnswerKind::CookieCheck)}, {}, true, true,
         {"/test/bbs.cgi", "/test/bbs.cgi"}, {write, write}, "&", ""},
        {"write check", true, {answer(WriteAnswerKind::WriteCheck, "Are You OK?", "\"k 1\"")}, {}, true, true,
         {"/test/bbs.cgi", "/test/subbbs.cgi"}, {write, write}, "&&code=%22k+1%22&check=", ""},
        {"write check declined", true, {answer(WriteAnswerKind::WriteCheck, "q", "k")}, {false}, true, false,
         {"/test/bbs.cgi"}, {write}, "&", "ask " + sj("書き込みチェック！") + ": q"},
        {"cookie form", true, {answer(WriteAnswerKind::CookieForm)}, {}, true, true,
         {"/test/bbs.cgi", "/test/bbs.cgi"}, {write, write}, "&", ""},
        {"cookie form then confirm", true,
         {answer(WriteAnswerKind::CookieForm), answer(WriteAnswerKind::WriteConfirm, "q")}, {}, true, true,
         {"/test/bbs.cgi", "/test/bbs.cgi", "/test/subbbs.cgi"}, {write, write, kSubmitAcceptAll}, "&&check=", ""},
        {"tea break", true, {answer(WriteAnswerKind::TeaBreak, sj("書きこみが多すぎ"))}, {}, false, false,
         {"/test/bbs.cgi"}, {write}, "&",
         "captioned " + sj("お茶でも飲みましょう。") + ": " +
             sj("書きこみが多すぎ\n\nもうちょっと落ち着いて書きこみしてください。")},
        {"write confirm", true, {answer(WriteAnswerKind::WriteConfirm, "Sure?", "k9")}, {}, true, true,
         {"/test/bbs.cgi", "/test/subbbs.cgi"}, {write, write}, "&&code=k9&check=", ""},
        // A redirect says nothing of the post: not taken as written.
        {"status 302", true, {answer(WriteAnswerKind::Status302)}, {}, false, false, {"/test/bbs.cgi"}, {write}, "&",
         "box " + sj("書き込めたかどうか確認できませんでした。サーバーの応答:\n302 Found")},
        // A refusal after the confirmation is a refusal, not a post.
        {"cookie form, confirm refused", true,
         {answer(WriteAnswerKind::CookieForm), answer(WriteAnswerKind::WriteConfirm, "q", "k")}, {}, false, false,
         {"/test/bbs.cgi", "/test/bbs.cgi", "/test/subbbs.cgi"}, {write, write, kSubmitAcceptAll}, "&&check=",
         "box " + sj("ＥＲＲＯＲ：確認コードが違います。")},
        {"cookie check, then refused", true, {answer(WriteAnswerKind::CookieCheck), answer(WriteAnswerKind::Error, "no")},
         {}, false, false, {"/test/bbs.cgi", "/test/bbs.cgi"}, {write, write}, "&", "box no"},
        // A status that is no answer page: refused, nothing logged, the
        // status said in words.
        {"status 500", true, {answer(WriteAnswerKind::Status500)}, {}, false, false, {"/test/bbs.cgi"}, {write}, "&",
         "box " + sj("サーバーが書き込みを受け付けませんでした。\nHTTP 500 サーバー内部のエラー (Internal Server Error)\n"
                     "500 Internal Server Error")},
        {"status 431", true, {status(431)}, {}, false, false, {"/test/bbs.cgi"}, {write}, "&",
         "box " + sj("サーバーが書き込みを受け付けませんでした。\nHTTP 431 ヘッダーが大きすぎます "
                     "(Request Header Fields Too Large)\n431 Error")},
        {"status 403", true, {status(403)}, {}, false, false, {"/test/bbs.cgi"}, {write}, "&",
         "box " + sj("サーバーが書き込みを受け付けませんでした。\nHTTP 403 アクセスを拒否されました (Forbidden)\n403 Error")},
        {"status 503 after a cookie check", true, {answer(WriteAnswerKind::CookieCheck), status(503)}, {}, false, false,
         {"/test/bbs.cgi", "/test/bbs.cgi"}, {write, write}, "&",
         "box " + sj("サーバーが書き込みを受け付けませんでした。\nHTTP 503 サーバーが一時的に使えません "
                     "(Service Unavailable)\n503 Error")},
        {"other: written", false, {}, {}, true, true, {"/other/test/bbs.cgi"}, {write}, "&", ""},
        {"other: error", false, {answer(WriteAnswerKind::OtherError, sj("名前がありません"))}, {}, false, false,
         {"/other/test/bbs.cgi"}, {write}, "&", "box " + sj("ＥＲＲＯＲ：名前がありません")},
        {"other: cookie check", false, {answer(WriteAnswerKind::CookieCheck)}, {}, true, true,
         {"/other/test/bbs.cgi", "/other/test/bbs.cgi"}, {write, write}, "&", ""},
        {"other: write check", false, {answer(WriteAnswerKind::WriteCheck, "Q", "c")}, {}, true, true,
         {"/other/test/bbs.cgi", "/other/test/subbbs.cgi"}, {write, write}, "&&code=c&check=", ""},
        {"other: cookie form", false, {answer(WriteAnswerKind::CookieForm)}, {}, true, true,
         {"/other/test/bbs.cgi", "/other/test/bbs.cgi"}, {write, write}, "&", ""},
        {"other: status 500", false, {answer(WriteAnswerKind::Status500)}, {}, false, false,
         {"/other/test/bbs.cgi"}, {write}, "&",
         "box " + sj("サーバーが書き込みを受け付けませんでした。\nHTTP 500 サーバー内部のエラー (Internal Server Error)\n"
                     "500 Internal Server Error")},
        // A page neither written nor refused is shown, and the window stays.
        {"other: redirect shown as a page", false, {answer(WriteAnswerKind::Status302)}, {}, false, false,
         {"/other/test/bbs.cgi"}, {write}, "&",
         "box " + sj("書き込めたかどうか確認できませんでした。サーバーの応答:\n302 Found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The renew a written post started runs its own busy steps; the
        // count below is the attempt's alone.
        ASSERT_TRUE(testsupport::spinUntil([&] { return host.busy == 0 && allIdle(); }));
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(host.busy, 0);
        host.peak = 0;
        server->clearRequests();
        const size_t before = posts().size();
        const std::string logBefore = postLog();
        ui.events.clear();
        ui.answers = c.yesNo;
        server->queueWriteAnswers(c.answers);
        TCh2Thread* t = c.mainNetwork ? mainThread() : otherThread();

        EXPECT_EQ(reply(t), c.result);
        EXPECT_EQ(host.busy, 0);
        EXPECT_EQ(host.peak, 1);  // the busy animation ran while the attempt did

        const std::vector<ReceivedPost> all = posts();
        ASSERT_EQ(all.size() - before, c.paths.size());
        for (size_t i = 0; i < c.paths.size(); ++i) {
            const ReceivedPost& p = all[before + i];
            EXPECT_EQ(p.path, c.paths[i]);
            EXPECT_EQ(p.fields.at("submit"), c.labels[i]);
            EXPECT_EQ(p.fields.at("FROM"), form().name);
            EXPECT_EQ(p.fields.at("MESSAGE"), form().message);
            EXPECT_EQ(p.fields.at("key"), t->Key);
            EXPECT_EQ(p.referer, t->Board->Url);
            EXPECT_FALSE(p.hadExpect);
            // The session id goes to the main network's own hosts only.
            EXPECT_EQ(p.fields.at("sid"), c.mainNetwork ? "Monazilla/2.00:SID0042" : "");
            // (the server reads a header value without its trailing blank)
            EXPECT_EQ(p.cookie.rfind("NAME=" + form().name + "; MAIL=sage;", 0), 0u) << p.cookie;
        }
        std::string body;
        for (const RecordedRequest& r : server->requests())
            if (r.method == "POST")
                body = r.body;
        EXPECT_EQ(body.substr(body.find("&submit=") + 8 + EncodePostValue(c.labels.back()).size()), c.tail);

        EXPECT_EQ(c.lastEvent.empty() ? std::string() : ui.events.back(), c.lastEvent);
        const std::string log = postLog();
        if (c.logged) {
            const std::string record = log.substr(logBefore.size());
            EXPECT_EQ(record.rfind(std::string(44, '-') + "\r\nDate   : ", 0), 0u);
            EXPECT_NE(record.find("\r\nSubject: " + sj("スレの題") + "\r\nURL\t: " + t->GetUrl(0, true) +
                                  "\r\nFrom   : " + form().name + "\r\nMail   : sage\r\n\r\n" + form().message +
                                  "\r\n\r\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(log, logBefore);
        }
    }
    EXPECT_EQ(modeOf(Cfg.ConfPath + "kakikomi.txt"), 0600u);
}

// Every send names the board page itself as where it came from: the board
// address with its one closing "/", for each kind of request.
TEST_F(PostingSendTest, EveryRequestKindSendsTheBoardAddressAsReferer)
{
    const struct Case {
        const char* name;
        bool newThread;
        std::vector<WriteAnswer> answers;
        size_t sends;
    } cases[] = {
        {"reply", false, {}, 1},
        {"new thread", true, {}, 1},
        {"reply sent again after the confirmation", false, {answer(WriteAnswerKind::CookieCheck)}, 2},
        {"new thread sent again after the confirmation", true, {answer(WriteAnswerKind::CookieCheck)}, 2},
    };
    TCh2Board* board = TCh2Board::Create(server->url("/news/"), "news", "", &mainNet());
    ASSERT_EQ(board->Url, server->url("/news/"));
    TCh2Thread* thread = TCh2Thread::Create(board->Url + "dat/1100000001.dat", board);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::spinUntil([&] { return allIdle(); }));
        const size_t before = posts().size();
        server->queueWriteAnswers(c.answers);
        PostSendRequest r;
        r.form = form();
        if (c.newThread) {
            r.newThread = true;
            r.board = board;
            r.form.title = sj("題") + c.name;
        } else {
            r.thread = thread;
        }
        EXPECT_TRUE(SendPost(r, ui));
        const std::vector<ReceivedPost> all = posts();
        ASSERT_EQ(all.size() - before, c.sends);
        for (size_t i = before; i < all.size(); ++i)
            EXPECT_EQ(all[i].referer, server->url("/news/")) << i - before;
    }
}

TEST_F(PostingSendTest, CookiesAndHiddenInputsGoBackToTheirOwnHostOnly)
{
    WriteAnswer check = answer(WriteAnswerKind::CookieCheck);
    check.setCookies = {"PON=abc123; path=/", "HAP=zz; expires=Fri, 01-Jan-2038 00:00:00 GMT; domain=.2ch.net"};
    WriteAnswer confirm = answer(WriteAnswerKind::CookieForm);
    confirm.hiddenInputs = {{"yuki", "akari"}, {"feature", "confirmed:x y"}};
    server->queueWriteAnswer(check);

    EXPECT_TRUE(reply(mainThread()));
    std::vector<ReceivedPost> p = posts();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].cookie, "NAME=" + form().name + "; MAIL=sage; PON=abc123;HAP=zz");

    server->queueWriteAnswer(confirm);
    EXPECT_TRUE(reply(mainThread()));
    p = posts();
    ASSERT_EQ(p.size(), 4u);
    // The hidden inputs of the form ride in the Cookie header of the re-send;
    // a value with a blank goes in double quotes.
    EXPECT_EQ(p[3].cookie,
              "NAME=" + form().name + "; MAIL=sage; PON=abc123;HAP=zz;yuki=akari;feature=\"confirmed:x y\"");
    EXPECT_EQ(p[3].fields.count("yuki"), 0u);

    // Another host gets none of them, nor the session id.
    EXPECT_TRUE(reply(otherThread()));
    p = posts();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[4].cookie, "NAME=" + form().name + "; MAIL=sage;");
    EXPECT_EQ(p[4].fields.at("sid"), "");

    const std::string cookieFile = CookieFilePath(Cfg.ConfPath);
    EXPECT_NE(readFile(cookieFile).find("2ch.net\tPON=abc123\r\n"), std::string::npos);
    EXPECT_EQ(modeOf(cookieFile), 0600u);
}

// A script that echoes every cookie it gets and sets the name and mail as
// quoted cookies, with one confirmation page on the first post: from the
// second post on, the Cookie header and cookie.txt stay as they are, and
// nothing of the post itself ever rides in them.
TEST_F(PostingSendTest, TenPostsAgainstAnEchoingServerKeepTheJarTheSame)
{
    server->setEchoCookies(true);
    WriteAnswer confirm = answer(WriteAnswerKind::CookieForm);
    confirm.hiddenInputs = {{"yuki", "akari"}};
    confirm.setCookies = {"PON=\"abc 123\"; path=/"};
    server->queueWriteAnswer(confirm);
    TCh2Thread* t = thread(mainNet(), server->url("/news/"), "1100000001");
    const std::string cookieFile = CookieFilePath(Cfg.ConfPath);

    std::vector<size_t> headerSizes;
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(reply(t));
        const ReceivedPost last = posts().back();
        EXPECT_TRUE(last.written);
        headerSizes.push_back(last.cookie.size());
        files.push_back(readFile(cookieFile));
        // The post's own fields and text never become cookies.
        for (const char* own : {"subject=", "FROM=", "mail=", "MESSAGE=", "bbs=", "time=", "key="})
            EXPECT_EQ(last.cookie.find(std::string(";") + own), std::string::npos) << own << " in " << last.cookie;
        EXPECT_EQ(last.cookie.find(sj("本文です")), std::string::npos);
        // NAME and MAIL go once, as typed, never quoted again.
        EXPECT_EQ(countOf(last.cookie, "NAME="), 1) << last.cookie;
        EXPECT_EQ(countOf(last.cookie, "\"\""), 0) << last.cookie;
    }
    ASSERT_EQ(posts().size(), 11u);
    EXPECT_NE(posts()[1].cookie.find("yuki=akari"), std::string::npos);
    EXPECT_NE(posts()[1].cookie.find("PON=\"abc 123\""), std::string::npos);
    for (size_t i = 1; i < headerSizes.size(); ++i) {
        EXPECT_EQ(headerSizes[i], headerSizes[1]) << i;
        EXPECT_EQ(files[i], files[1]) << i;
    }
    // The name and mail the server set are kept as it set them.
    EXPECT_NE(files.back().find("\tNAME=\"" ), std::string::npos) << files.back();
    EXPECT_NE(files.back().find("\tMAIL=\"sage\"\r\n"), std::string::npos) << files.back();
    EXPECT_EQ(countOf(files.back(), "\r\n"), 4) << files.back();  // PON, NAME, MAIL, yuki and nothing else
}

// The answer to a new thread sets the name and mail too: they are kept.
TEST_F(PostingSendTest, NewThreadAnswersSetCookiesToo)
{
    server->setEchoCookies(true);
    PostSendRequest r;
    r.newThread = true;
    r.board = TCh2Board::Create(server->url("/news/"), "news", "", &mainNet());
    r.form = form();
    r.form.title = sj("クッキーのスレ");
    ASSERT_TRUE(SendPost(r, ui));
    const std::string file = readFile(CookieFilePath(Cfg.ConfPath));
    EXPECT_NE(file.find("\tMAIL=\"sage\"\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\tNAME=\""), std::string::npos) << file;
}

// An answer that stops half-way and does not come whole within the time-out
// is no answer: refused with its reason, nothing logged.
TEST_F(PostingSendTest, AnAnswerCutOffIsAFailure)
{
    Cfg.Main.TimeOut.set(1);
    // Far longer than any wait here: only the time-out can end it.
    server->stallBody("/test/bbs.cgi", 20, testsupport::kBeyondLiveness);
    TCh2Thread* t = thread(mainNet(), server->url("/news/"), "1100000001");
    EXPECT_FALSE(reply(t));
    ASSERT_FALSE(ui.events.empty());
    EXPECT_EQ(ui.events.back().rfind("box " + sj("サーバーの応答が途中で途切れました。書き込みは確認できていません。\n") +
                                         sj("サーバーの応答が時間切れになりました (Read Timeout)"),
                                     0),
              0u)
        << ui.events.back();
    EXPECT_FALSE(fileExists(Cfg.ConfPath + "kakikomi.txt"));
    EXPECT_FALSE(fileExists(Cfg.ConfPath + "kakiErr.txt"));
}

// An answer longer than an answer page is read is not taken in at all:
// the post is not known to be written, and the user is told why. One at the
// bound is read.
TEST_F(PostingSendTest, AnAnswerBeyondWhatIsReadIsAFailure)
{
    TCh2Thread* t = thread(mainNet(), server->url("/news/"), "1100000001");
    CannedAnswer over;
    over.body = sj("<html><head><title>書きこみました。</title></head><body>") + std::string(kAnswerPageLimit, 'x');
    server->setCanned("/test/bbs.cgi", over);
    EXPECT_FALSE(reply(t));
    ASSERT_FALSE(ui.events.empty());
    EXPECT_EQ(ui.events.back().rfind("box " + sj("サーバーの応答が大きすぎるため読みませんでした。書き込みは確認できていません。\n"), 0),
              0u)
        << ui.events.back();
    EXPECT_FALSE(fileExists(Cfg.ConfPath + "kakikomi.txt"));

    const std::string refused = sj("<html><head><title>ＥＲＲＯＲ！</title></head><body><b>長すぎます</b>");
    CannedAnswer at;
    at.body = refused + std::string(kAnswerPageLimit - refused.size(), 'x');
    server->setCanned("/test/bbs.cgi", at);
    EXPECT_FALSE(reply(t));
    EXPECT_EQ(ui.events.back(), "box " + sj("長すぎます"));
}

namespace {

// Lets a test see the cancel flag of the exchange under way.
class CancellingUi : public RecordingUi {
public:
    std::atomic<bool>* cancel = nullptr;
    int transfers = 0;
    void runTransfer(const std::function<void()>& work, std::atomic<bool>& flag) override
    {
        ++transfers;
        cancel = &flag;
        PostingUi::runTransfer(work, flag);
        cancel = nullptr;
    }
};

}  // namespace

// A server that takes the post, sends its headers and then stalls: the main
// loop keeps running (a timer keeps firing) while the post waits, a second
// attempt meanwhile is refused, and the user can stop it.
TEST_F(PostingSendTest, AStalledServerLeavesTheMainLoopRunningAndCanBeStopped)
{
    // Only the stop ends the send within the liveness bound.
    Cfg.Main.TimeOut.set(testsupport::kBeyondLiveness / 1000);
    server->stallBody("/test/bbs.cgi", 20, testsupport::kBeyondLiveness);
    TCh2Thread* t = thread(mainNet(), server->url("/news/"), "1100000001");
    CancellingUi cancelling;
    RecordingUi second;
    bool secondTried = false;
    bool secondRunning = false;
    bool secondDone = false;
    bool secondCameBack = true;
    bool secondResult = true;
    bool stoppedWhileHeld = false;
    bool stopAsked = false;
    QElapsedTimer waited;
    waited.start();
    // Looks at the send from the main loop while it waits: once the transfer
    // is under way, a second attempt; once that has come back and the server
    // holds the post with its answer waiting in the stall, the stop. Whatever
    // does not come within the liveness bound (the stall, the end after the
    // stop) lets the answer go, so that the send ends and the checks below
    // tell what went wrong.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!cancelling.cancel)
            return;  // no transfer under way (yet, or any more)
        if (secondRunning) {
            // The second attempt did not come back at once: it is sending too.
            secondCameBack = false;
            *cancelling.cancel = true;
            server->releaseStalls();
            return;
        }
        if (!secondTried) {
            secondTried = true;
            // In a step of its own: this timer is not fired again while its
            // own call runs, and it is to see a second attempt that waits.
            QMetaObject::invokeMethod(
                &timer,
                [&] {
                    PostSendRequest again;
                    again.thread = t;
                    again.form = form();
                    secondRunning = true;
                    secondResult = SendPost(again, second);
                    secondRunning = false;
                    secondDone = true;
                },
                Qt::QueuedConnection);
            return;
        }
        if (!secondDone)
            return;
        if (!stopAsked) {
            const bool held = posts().size() == 1 && server->stalledAnswers() == 1;
            if (!held && waited.elapsed() < testsupport::kLiveness)
                return;
            stopAsked = true;
            stoppedWhileHeld = held;
            *cancelling.cancel = true;
            waited.restart();
            if (!held)
                server->releaseStalls();
        } else if (waited.elapsed() >= testsupport::kLiveness) {
            server->releaseStalls();  // the stop was not heard
        }
    });
    timer.start();
    PostSendRequest r;
    r.thread = t;
    r.form = form();
    const bool result = SendPost(r, cancelling);
    timer.stop();
    server->releaseStalls();

    EXPECT_TRUE(secondTried) << "the main loop ran while the send waited";
    EXPECT_TRUE(secondCameBack) << "a second attempt waits for nothing";
    EXPECT_TRUE(stoppedWhileHeld) << "the server never held the post in its stall";
    EXPECT_FALSE(result);
    EXPECT_EQ(cancelling.transfers, 1);
    ASSERT_FALSE(cancelling.events.empty());
    EXPECT_EQ(cancelling.events.back(), "box " + sj("送信を中止しました。書き込まれたかどうかは確認できていません。"));
    EXPECT_FALSE(secondResult);
    EXPECT_EQ(second.events,
              std::vector<std::string>{"box " + sj("別の書き込みを送信中です。送信が終わってからもう一度送って下さい。")});
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_FALSE(fileExists(Cfg.ConfPath + "kakikomi.txt"));
    EXPECT_EQ(host.busy, 0);
}

TEST_F(PostingSendTest, MegaBbsReadsTheCryptFromTheBoardPageFirst)
{
    server->setMegaCrypt("Cr7pt");
    TCh2Thread* t = thread(otherNet(), server->url("/mbbs/mpost/"), "mpost_1300000005b");
    ASSERT_EQ(t->Board->ScriptType, 1);
    EXPECT_TRUE(reply(t));
    std::vector<ReceivedPost> p = posts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].path, "/mbbs/megabbs.cgi");
    EXPECT_EQ(p[0].fields.at("crypt"), "Cr7pt");
    EXPECT_EQ(p[0].fields.at("res"), "1300000005");
    EXPECT_EQ(p[0].fields.at("sage"), "sage");
    EXPECT_EQ(p[0].fields.at("com"), form().message);
    EXPECT_EQ(p[0].cookieLines, (std::vector<std::string>{"NAME=" + form().name, "MAIL=sage"}));
    EXPECT_TRUE(p[0].written);
    EXPECT_NE(postLog().find("URL\t: " + t->GetUrl(0, true) + "\r\n"), std::string::npos);

    // Refused: the red error text, no log.
    const std::string logBefore = postLog();
    server->queueWriteAnswer(answer(WriteAnswerKind::MegaError, sj("キャップ使用方を見てね")));
    EXPECT_FALSE(reply(t));
    EXPECT_EQ(ui.events.back(), "box " + sj("キャップ使用方を確認してください。"));
    EXPECT_EQ(postLog(), logBefore);

    // A board page that cannot be read: nothing is posted, the attempt fails.
    TCh2Board* gone = TCh2Board::Create(server->url("/mbbs/nosuch/"), "gone", "", &otherNet());
    gone->ScriptType = 1;
    gone->PostUrl = server->url("/mbbs/megabbs.cgi");
    TCh2Thread* lost = TCh2Thread::Create(server->url("/mbbs/nosuch/dat/1.dat"), gone);
    EXPECT_FALSE(reply(lost));
    EXPECT_EQ(posts().size(), 2u);
    EXPECT_NE(ui.events.back().find("HTTP 404"), std::string::npos);
    EXPECT_EQ(postLog(), logBefore);
}

TEST_F(PostingSendTest, NoAnswerIsAFailureWithNothingLogged)
{
    // A port where nothing listens.
    TestBbsServer closed(fixturePath("bbs"));
    ASSERT_TRUE(closed.start());
    const int port = closed.port();
    closed.stop();
    Cfg.Proxy.ProxyWrite.set(false);
    // Nothing reached a server, neither through a refused connection nor
    // through a secure handshake that failed (as for a certificate that is
    // not trusted): the user is told the post was not sent, so that he does
    // not fear posting twice.
    const std::string notSent = "box " + sj("サーバーに接続できなかったため、書き込みは送信していません。");
    TCh2Thread* tls = thread(otherNet(), server->url("/other/obbs/").replace(0, 4, "https"), "1400000001");
    EXPECT_FALSE(reply(tls));
    ASSERT_FALSE(ui.events.empty());
    EXPECT_EQ(ui.events.back().rfind(notSent, 0), 0u) << ui.events.back();
    TCh2Thread* t = thread(otherNet(), "http://127.0.0.1:" + std::to_string(port) + "/other/obbs/", "1400000001");
    EXPECT_FALSE(reply(t));
    ASSERT_FALSE(ui.events.empty());
    EXPECT_EQ(ui.events.back().rfind(notSent, 0), 0u) << ui.events.back();
    EXPECT_FALSE(fileExists(Cfg.ConfPath + "kakikomi.txt"));
    EXPECT_FALSE(fileExists(Cfg.ConfPath + "kakiErr.txt"));
    EXPECT_EQ(host.busy, 0);

    // The same for a new thread; its transcript is still written.
    PostSendRequest r;
    r.newThread = true;
    r.board = t->Board;
    r.form = form();
    r.form.title = "t";
    EXPECT_FALSE(SendPost(r, ui));
    EXPECT_FALSE(fileExists(Cfg.ConfPath + "kakikomi.txt"));
    EXPECT_TRUE(fileExists(Cfg.ExePath + "MakeThread.log"));
}

TEST_F(PostingSendTest, NewThreadsAreLoggedTranscribedAndListed)
{
    Cfg.Main.KakikomiPass = "pw";
    for (bool mainNetwork : {true, false}) {
        SCOPED_TRACE(mainNetwork);
        TCh2Board* board = mainNetwork ? TCh2Board::Create(server->url("/news/"), "news", "", &mainNet())
                                       : TCh2Board::Create(server->url("/other/obbs/"), "obbs", "", &otherNet());
        PostSendRequest r;
        r.newThread = true;
        r.board = board;
        r.form = form();
        r.form.title = sj("新スレ") + (mainNetwork ? "A" : "B");
        EXPECT_TRUE(SendPost(r, ui));
        const ReceivedPost p = posts().back();
        EXPECT_EQ(p.fields.at("subject"), r.form.title);
        EXPECT_EQ(p.fields.at("submit"), mainNetwork ? kSubmitNewThread : kSubmitNewThread);
        EXPECT_EQ(p.fields.count("key"), 0u);
        EXPECT_EQ(p.cookieLines.at(0), "NAME=" + form().name);
        EXPECT_EQ(p.cookieLines.at(1), "MAIL=sage");
        const std::string folder = mainNetwork ? "news" : "other/obbs";
        EXPECT_NE(server->servedFile(folder + "/subject.txt").find(r.form.title + " (1)"), std::string::npos);
        // The board's list is fetched again and holds the new thread.
        ASSERT_TRUE(testsupport::spinUntil([&] { return !board->Worker && board->SubjectLines.text().find(r.form.title) != std::string::npos; }));
        // The board URL ends with "/" already: the log names it with one.
        ASSERT_EQ(board->Url.back(), '/');
        EXPECT_NE(postLog().find("Subject: " + r.form.title + "\r\nURL\t: " + board->Url + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(postLog().find("//\r\n"), std::string::npos);
        const std::string transcript = readFile(Cfg.ExePath + "MakeThread.log");
        EXPECT_EQ(transcript.rfind(sj("スレ立て先：") + board->Name + "\r\n" + sj("　　　　　　") + board->Url + "\r\n" +
                                       sj("【First Post - Response】") + "\r\n",
                                   0),
                  0u);
    }
    // Every log file holds the name with its tripcode key: the owner's alone.
    for (const char* file : {"kakikomi.txt", "kakikomiCrypt.txt"})
        EXPECT_EQ(modeOf(Cfg.ConfPath + file), 0600u) << file;
    EXPECT_EQ(modeOf(Cfg.ExePath + "MakeThread.log"), 0600u);
    StringList unscrambled;
    ASSERT_TRUE(ReadScrambledLines(Cfg.ConfPath + "kakikomiCrypt.txt", unscrambled, "pw"));
    EXPECT_EQ(unscrambled.count(), countOf(postLog(), "\n"));
    EXPECT_EQ(countOf(postLog(), std::string(44, '-') + "\r\n"), 2);
}

// A written reply is fetched back into the thread: its list line takes the
// post time and the renew brings the new post in.
TEST_F(PostingSendTest, WrittenReplyShowsInTheRenewedThread)
{
    TCh2Thread* t = thread(mainNet(), server->url("/news/"), "1100000001");
    t->Renew(0, 0);
    ASSERT_TRUE(testsupport::spinUntil([&] { return t->DatLines.count() == 3 && !ThreadBusy(*t); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return mainNet().IndexOfResEntry(t->DatUrl) >= 0; }));

    PostForm f = form();
    f.message = sj("自分の書き込み");
    PostSendRequest r;
    r.thread = t;
    r.form = f;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SendPost(r, ui));
    ASSERT_TRUE(testsupport::spinUntil([&] {
        std::lock_guard<std::recursive_mutex> lock(t->ListLock);
        return t->DatLines.count() == 4;
    }));
    const auto ms =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 1000.0;
    std::printf("[ timing  ] SendPost to the renewed thread holding the post: %.1f ms\n", ms);
    {
        std::lock_guard<std::recursive_mutex> lock(t->ListLock);
        EXPECT_NE(t->DatLines[3].find(sj("自分の書き込み")), std::string::npos);
    }
    const ResEntry e = mainNet().ParseResEntry(mainNet().IndexOfResEntry(t->DatUrl));
    EXPECT_EQ(e.lastModified, t->LastPost);
    EXPECT_EQ(t->LastPost.size(), 19u);
    EXPECT_NE(readFile(mainFolder() + "GetResList.txt").find(t->LastPost), std::string::npos);
}

// The thread's list line is saved by the post itself, not only by the renew
// that follows it: here the renew cannot finish before the file is read.
TEST_F(PostingSendTest, WrittenReplySavesGetResListItself)
{
    TCh2Thread* t = thread(mainNet(), server->url("/news/"), "1100000001");
    t->Renew(0, 0);
    ASSERT_TRUE(testsupport::spinUntil([&] { return t->DatLines.count() == 3 && !ThreadBusy(*t); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return mainNet().IndexOfResEntry(t->DatUrl) >= 0; }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return fileExists(mainFolder() + "GetResList.txt"); }));
    // An old time in the saved line, so that only the post's save can put
    // the post time there.
    const int index = mainNet().IndexOfResEntry(t->DatUrl);
    ResEntry old = mainNet().ParseResEntry(index);
    old.lastModified = "2000/01/01 00:00:00";
    mainNet().PutResEntry(index, old);
    mainNet().SaveList(0);
    ASSERT_NE(readFile(mainFolder() + "GetResList.txt").find("2000/01/01 00:00:00"), std::string::npos);
    server->stallBody("/news/dat/1100000001.dat", 0, testsupport::kBeyondLiveness);

    PostSendRequest r;
    r.thread = t;
    r.form = form();
    ASSERT_TRUE(SendPost(r, ui));
    EXPECT_TRUE(ThreadBusy(*t));  // the renew still waits for the server
    const std::string saved = readFile(mainFolder() + "GetResList.txt");
    EXPECT_EQ(saved.find("2000/01/01 00:00:00"), std::string::npos) << saved;
    EXPECT_NE(saved.find(t->LastPost), std::string::npos) << saved;
    server->releaseStalls();
}

TEST_F(PostingSendTest, AnswersInEucJpUtf8OrUtf16AreReadAsShiftJis)
{
    // UTF-16 with its byte order mark, and either way without one, told by
    // the header. Told only by the page's own meta tag, UTF-16 without a
    // byte order mark is no text a browser can read (the tag itself cannot
    // be read in bytes taken one by one): not known to be written.
    for (const std::string charset : {"EUC-JP", "UTF-8", "UTF-16", "UTF-16LE", "UTF-16BE"}) {
        for (bool declared : {true, false}) {
            WriteAnswer refused = answer(WriteAnswerKind::Error, sj("ＥＲＲＯＲ：本文が長すぎます！"));
            refused.charset = charset;
            refused.declareCharset = declared;
            server->queueWriteAnswer(refused);
            EXPECT_FALSE(reply(mainThread())) << charset << declared;
            if (!declared && (charset == "UTF-16LE" || charset == "UTF-16BE")) {
                EXPECT_EQ(ui.events.back().rfind("box " + sj("書き込めたかどうか確認できませんでした。"), 0), 0u)
                    << charset << declared;
            } else {
                EXPECT_EQ(ui.events.back(), "box " + sj("ＥＲＲＯＲ：本文が長すぎます！")) << charset << declared;
            }
        }
    }
    EXPECT_FALSE(fileExists(Cfg.ConfPath + "kakikomi.txt"));
}

// Answers as the server sends them: a page whose title is in one charset
// and its body in another is never a post, a UTF-16 page reads as its text.
TEST_F(PostingSendTest, AnswerPagesAreReadInTheirOwnCharset)
{
    const std::string refusal = "</head><body><b>ＥＲＲＯＲ：二重投稿です</b></body></html>";
    const struct {
        const char* name;
        std::string body;
        bool result;
        std::string shown;  // the start of what the user saw last
    } cases[] = {
        {"Shift_JIS written title over a UTF-8 body",
         sj("<html><head><title>書きこみました。</title>") + refusal, false,
         "box " + sj("書き込めたかどうか確認できませんでした。")},
        {"UTF-16 refusal", utf16Bytes("<html><head><title>ＥＲＲＯＲ！</title>" + refusal, true, true), false,
         "box " + sj("ＥＲＲＯＲ：二重投稿です")},
        {"UTF-16 written page",
         utf16Bytes("<html><head><title>書きこみました。</title></head><body>済</body>", true, true),
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->setCanned("/other/test/bbs.cgi", CannedAnswer{200, {{"Content-Type", "text/html"}}, c.body});
        ui.events.clear();
        EXPECT_EQ(reply(otherThread()), c.result);
        if (!c.shown.empty()) {
            ASSERT_FALSE(ui.events.empty());
            EXPECT_EQ(ui.events.back().rfind(c.shown, 0), 0u) << sjisToUtf8(ui.events.back());
        }
    }
    EXPECT_EQ(countOf(postLog(), std::string(44, '-')), 1);
}

TEST_F(PostingSendTest, CaughtErrorOnANewThreadGoesToTheErrorLogOnly)
{
    // A plain log there already, and a password: the scrambled copy follows it.
    Cfg.Main.KakikomiPass = "pw";
    writeAt(Cfg.ConfPath + "kakikomi.txt", "old\r\n");
    TCh2Board* board = TCh2Board::Create(server->url("/news/"), "news", "", &mainNet());
    PostSendRequest r;
    r.newThread = true;
    r.board = board;
    r.form = form();
    r.form.title = "T";
    WritePostLog(false, r, "2024/05/06 07:08:09", ui);

    const std::string errorLog = Cfg.ConfPath + "kakiErr.txt";
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0], "plain " + sj("エラーが発生しました。\n今の書き込み内容は、") + errorLog +
                                sj("に保存されています。"));
    EXPECT_EQ(readFile(errorLog).rfind(std::string(44, '-') + "\r\nDate   : 2024/05/06 07:08:09\r\nSubject: T\r\n"
                                       "URL\t: " + board->Url + "\r\n", 0),
              0u);
    EXPECT_EQ(modeOf(errorLog), 0600u);
    EXPECT_EQ(readFile(Cfg.ConfPath + "kakikomi.txt"), "old\r\n");
    EXPECT_FALSE(board->Worker);  // the list is not fetched again
    StringList copy;
    ASSERT_TRUE(ReadScrambledLines(Cfg.ConfPath + "kakikomiCrypt.txt", copy, "pw"));
    EXPECT_EQ(copy.lines(), std::vector<std::string>{"old"});
}

TEST(PostingLogRecord, LinesOfOneRecord)
{
    PostLogRecord r{"2024/01/02 03:04:05", "S", "http://h/test/read.cgi/b/1/l50", "n", "m", "a\r\nb\r\nc"};
    const std::string text = FormatPostLogRecord(r);
    EXPECT_EQ(text, std::string(44, '-') +
                        "\r\nDate   : 2024/01/02 03:04:05\r\nSubject: S\r\nURL\t: http://h/test/read.cgi/b/1/l50\r\n"
                        "From   : n\r\nMail   : m\r\n\r\na\r\nb\r\nc\r\n\r\n");
    EXPECT_EQ(countOf(text, "\r\n"), 11);
}

TEST(PostingAnswerCharset, EucJpAndUtf8PagesComeBackInShiftJis)
{
    const std::string sjis = utf8ToSjis("<title>書きこみました。</title>");
    const std::string euc = StrictConvertJCode(sjis, JCODE_SJIS, JCODE_EUC);
    const std::string utf8 = "<title>書きこみました。</title>";
    EXPECT_EQ(AnswerPageToSjis(euc, "text/html; charset=EUC-JP"), sjis);
    EXPECT_EQ(AnswerPageToSjis(utf8, "text/html; charset=utf-8"), sjis);
    EXPECT_EQ(AnswerPageToSjis("<meta charset=\"UTF-8\">" + utf8, "text/html"), utf8ToSjis("<meta charset=\"UTF-8\">") + sjis);
    EXPECT_EQ(AnswerPageToSjis(utf8, ""), sjis);
    EXPECT_EQ(AnswerPageToSjis(euc, ""), sjis);
    EXPECT_EQ(AnswerPageToSjis(sjis, ""), sjis);
    EXPECT_EQ(AnswerPageToSjis(sjis, "text/html; charset=Shift_JIS"), sjis);
    // A page is read in the charset it names, as a browser reads it: the
    // header's first, then its meta tag's. A UTF-8 page that says it is
    // Shift_JIS reads as Shift_JIS, and says nothing it should.
    EXPECT_NE(AnswerPageToSjis(utf8, "text/html; charset=Shift_JIS"), sjis);
    const std::string meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
    EXPECT_EQ(AnswerPageToSjis(meta + sjis, "text/html"), meta + sjis);
    EXPECT_EQ(AnswerPageToSjis(meta + euc, "text/html; charset=EUC-JP"), meta + sjis);
    EXPECT_EQ(AnswerPageToSjis(meta + utf8, "text/html; charset=UTF-8"), meta + sjis);
}

// Each page is read in one charset; one whose bytes are not all of that
// charset says so, and its text is never taken as written.
TEST(PostingAnswerCharset, APageIsReadInOneCharset)
{
    const std::string sjis = sj("<title>書きこみました。</title>①㈱髙");
    const std::string utf8 = "<title>書きこみました。</title>";
    const std::string ascii = "<title>ok</title>";
    struct Case {
        const char* name;
        std::string body;
        const char* contentType;
        std::string text;  // Shift_JIS; empty: not checked
        bool oneCharset;
    } cases[] = {
        {"Shift_JIS with the vendor characters", sjis, "text/html; charset=Shift_JIS", sjis, true},
        {"Shift_JIS named nowhere", sjis, "", sjis, true},
        {"EUC-JP", StrictConvertJCode(sj("<title>書きこみました。</title>"), JCODE_SJIS, JCODE_EUC),
         "text/html; charset=EUC-JP", sj("<title>書きこみました。</title>"), true},
        {"UTF-8", utf8, "text/html; charset=UTF-8", sj(utf8.c_str()), true},
        {"UTF-8 said to be Shift_JIS", utf8, "text/html; charset=Shift_JIS", "", false},
        {"UTF-8 after its mark", "\xEF\xBB\xBF" + utf8, "", sj(utf8.c_str()), true},
        {"plain ASCII whose meta tag says UTF-16", "<meta charset=utf-16>" + ascii, "",
         "<meta charset=utf-16>" + ascii, true},
        {"UTF-16LE after its mark", utf16Bytes(utf8, true, true), "", sj(utf8.c_str()), true},
        {"UTF-16BE after its mark", utf16Bytes(utf8, false, true), "text/html; charset=Shift_JIS",
         sj(utf8.c_str()), true},
        {"UTF-16BE named in the header", utf16Bytes(utf8, false, false), "text/html; charset=utf-16be",
         sj(utf8.c_str()), true},
        {"UTF-16 named in the header is little-endian", utf16Bytes(utf8, true, false), "text/html; charset=UTF-16",
         sj(utf8.c_str()), true},
        {"UTF-16LE cut inside a character", utf16Bytes(utf8, true, true) + "x", "", "", false},
        {"UTF-16LE with a lone surrogate", utf16Bytes(utf8, true, true) + std::string("\x00\xD8<\x00", 4), "", "",
         false},
        {"UTF-8 named, Shift_JIS inside", utf8 + sj("本文"), "text/html; charset=UTF-8", "", false},
        {"Shift_JIS with a byte no character has", sjis + "\xA0", "text/html; charset=Shift_JIS", "", false},
        {"Shift_JIS with a code no character has", sjis + "\xEF\xBC", "", "", false},
        {"Shift_JIS around UTF-8 text", sjis + "<b>エラー</b>", "text/html; charset=Shift_JIS", "", false},
        {"EUC-JP around UTF-8 text",
         StrictConvertJCode(sj("<title>書きこみました。</title>"), JCODE_SJIS, JCODE_EUC) + "<b>エラー</b>",
         "text/html; charset=EUC-JP", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedAnswerPage page = DecodeAnswerPage(c.body, c.contentType);
        EXPECT_EQ(page.oneCharset, c.oneCharset);
        if (!c.text.empty()) {
            EXPECT_EQ(page.sjis, c.text);
        }
    }
}

// Real Shift_JIS text, and the real answer pages as a server sends them, are
// each read whole in one charset: the check for UTF-8 text inside does not
// take Shift_JIS for it.
TEST(PostingAnswerCharset, RealShiftJisPagesAreOneCharset)
{
    const std::string dir = std::string(ZAVEL2_SAMPLES_DIR) + "/";
    if (!fileExists(dir + "SOURCES.md"))
        GTEST_SKIP() << "samples folder absent";
    for (const char* file : {"dat-2chapiproxy-aa-cp932.dat", "dat-2chapiproxy-be-abone.dat",
                             "dat-2chapiproxy-emoji-ncr.dat", "dat-2chapiproxy-news-1000over.dat",
                             "dat-2chapiproxy-noid-slip.dat", "dat-twob-be-2008.dat", "subject-shiwano-2ch.txt",
                             "subject-twob-2ch-tech.txt", "bbsmenu-2chapiproxy-5ch.html",
                             "bbsmenu-shiwano-2ch-2013.html"}) {
        const std::string body = readFile(dir + file);
        ASSERT_FALSE(body.empty()) << file;
        const DecodedAnswerPage page = DecodeAnswerPage(body, "text/html; charset=Shift_JIS");
        EXPECT_TRUE(page.oneCharset) << file;
        EXPECT_EQ(page.sjis, body) << file;
    }
    for (const char* file : {"bbscgi-2chapiproxy-success.utf8.html", "bbscgi-2chapiproxy-error-level.utf8.html",
                             "bbscgi-2chapiproxy-error-planted.utf8.html",
                             "bbscgi-2chapiproxy-confirm-plus-error.utf8.html"}) {
        // Sent as Shift_JIS (the captures were kept in UTF-8).
        const std::string wire = utf8ToSjis(readFile(dir + file));
        const DecodedAnswerPage page = DecodeAnswerPage(wire, "text/html; charset=Shift_JIS");
        EXPECT_TRUE(page.oneCharset) << file;
        EXPECT_EQ(page.sjis, wire) << file;
    }
}

namespace {

// End to end, through the local server as the proxy: a cookie set by a host
// goes back to that host only; a host that cannot be kept in cookie.txt as
// itself gets none kept, and none of them ever reaches the main network.
TEST_F(PostingSendTest, HostileHostsKeepTheirCookiesToThemselves)
{
    const struct {
        const char* host;
        bool kept;
    } cases[] = {
        {"evil~host.example", false},
        {"evil%7ehost.example", false},
        {"evil|host.example", false},
        {"EVIL.Example", true},
        {"2ch.net@evil2.example", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        WriteAnswer written;
        written.kind = WriteAnswerKind::Written;
        written.setCookies = {"EVIL=1; path=/"};
        server->queueWriteAnswer(written);
        TCh2Thread* t = thread(otherNet(), std::string("http://") + c.host + "/other/obbs/", "1400000001");
        ASSERT_TRUE(reply(t));
        ASSERT_TRUE(posts().back().written);
        ASSERT_TRUE(reply(t));
        EXPECT_EQ(posts().back().cookie.find("EVIL=1") != std::string::npos, c.kept) << posts().back().cookie;
        ASSERT_TRUE(reply(mainThread()));
        EXPECT_EQ(posts().back().cookie.find("EVIL"), std::string::npos) << posts().back().cookie;
    }
    const std::string file = readFile(CookieFilePath(Cfg.ConfPath));
    EXPECT_EQ(file, "evil.example\tEVIL=1\r\nevil2.example\tEVIL=1\r\n");
}

}  // namespace
