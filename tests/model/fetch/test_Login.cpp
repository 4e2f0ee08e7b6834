// The account login against the local test server's /futen.cgi, the
// User-Agent texts, and where the session id may go.
#include "ModelFixture.h"

#include "model/fetch/LoginService.h"
#include "server/TestBbsServer.h"

using namespace modeltest;

namespace {

// Each test starts online, with the local server running, the service pointed at it and the main
// network's account filled in, so a test changes just the condition it is about.
class LoginTest : public ModelFixture {
protected:

    void SetUp() override
    {
        ModelFixture::SetUp();
        // The server has to run first: its base address is what the login service is given on the
        // next line.
        startServer(root.path());
        LoginService::instance().setServiceUrl(server->baseUrl());
        makeModel();
        // The text the tests start from. A login swaps the part before the blank for the one the
        // session brings and keeps the part in parentheses.
        Cfg.DefaultUserAgent = std::string("Monazilla/1.05 (Zavel/2.000)");
        Cfg.Main.OnLine = true;
        mainNet().Login = true;
        mainNet().UserID = "testid";
        mainNet().Password = "testpass";
    }
    void TearDown() override
    {
        // Cfg and the LoginService instance outlive a test. A session left here would let the next
        // test's EnsureLogin succeed without sending a request.
        ReleaseDolibSession();
        LoginService::instance().setServiceUrl("");
        ModelFixture::TearDown();
    }
    // Counts from the server's own record, so a login that was skipped or sent twice shows up. A
    // refused login counts as well as an accepted one.
    size_t logins() const
    {
        size_t n = 0;
        for (const RecordedRequest& r : server->requests())
            n += r.path == "/futen.cgi";
        return n;
    }
};

}  // namespace

TEST_F(LoginTest, ASuccessfulLoginGivesTheSessionsUserAgentAndHappensOnce)
{
    EXPECT_TRUE(mainNet().EnsureLogin());
    EXPECT_EQ(logins(), 1u);
    const RecordedRequest request = server->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "ID=testid&PW=testpass");
    // The server's answer is kept whole, colon included. The part before the colon,
    // Monazilla/2.00, then replaces Monazilla/1.05 in both User-Agent texts below.
    EXPECT_EQ(Cfg.LoginSessionId.get(), "Monazilla/2.00:0123456789ABCDEF");
    EXPECT_EQ(Cfg.DefaultUserAgent.get(), "Monazilla/2.00 (Zavel/2.000)");
    EXPECT_EQ(Cfg.UserAgent.get(), "Monazilla/2.00 (Zavel/2.000)");
    // Zero stands for no session, as the failing logins further down check.
    EXPECT_NE(Cfg.DolibSession, 0);

    // A second network with its login on does not open a second session.
    otherNet().Login = true;
    // This is not the account the server accepted above, so a true result with the count still at
    // one shows that the networks share the open session.
    otherNet().UserID = "other";
    otherNet().Password = "pw";
    EXPECT_TRUE(otherNet().EnsureLogin());
    EXPECT_EQ(logins(), 1u);

    // Switching to the plain User-Agent lasts until the next fetch's check.
    Cfg.DolibVersion = "1.05";
    // Rebuilds the text from DolibVersion while the session stays open. EnsureLogin puts the
    // session's text back, so code that relies on that text has to call it before fetching.
    MakeUserAgent();
    EXPECT_EQ(Cfg.UserAgent.get(), "Monazilla/1.05 (Zavel/2.000)");
    EXPECT_TRUE(mainNet().EnsureLogin());
    EXPECT_EQ(Cfg.UserAgent.get(), "Monazilla/2.00 (Zavel/2.000)");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(LoginTest, AWrongPasswordIsReportedAndLeavesTheUserAgent)
{
    mainNet().Password = "wrong";
    EXPECT_FALSE(mainNet().EnsureLogin());
    EXPECT_EQ(Cfg.DolibSession, 0);
    EXPECT_EQ(Cfg.LoginSessionId.get(), "");
    EXPECT_EQ(Cfg.UserAgent.get(), "Monazilla/1.05 (Zavel/2.000)");
    // An ASSERT, because the lines below read boxes[0], which does not exist when nothing was
    // reported.
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].caption, "Zavel2 Message");
    EXPECT_EQ(messages.boxes[0].text, sj("IDとパスワードが不正です。\n設定-BBSでIDとパスワードを入力して下さい。"));
    // The next fetch tries again.
    mainNet().Password = "testpass";
    EXPECT_TRUE(mainNet().EnsureLogin());
    // The refused attempt and this one: a refusal is not remembered, so correcting the password is
    // enough.
    EXPECT_EQ(logins(), 2u);
}

TEST_F(LoginTest, ASessionIdWithoutColonGivesABlankLedUserAgent)
{
    // With no colon there is no version part to take, and the User-Agent begins with the blank
    // that normally follows it. The login still counts as a success.
    server->setAccount("testid", "testpass", "NOCOLON");
    EXPECT_TRUE(mainNet().EnsureLogin());
    EXPECT_EQ(Cfg.UserAgent.get(), " (Zavel/2.000)");
}

// True from EnsureLogin means that the fetch may go ahead, not that a session is open: in all four
// cases no login is needed or possible, and that is no error.
TEST_F(LoginTest, NoLoginIsTriedWhenOfflineOffOrWithoutIdAndPassword)
{
    // One row breaks one condition and keeps the other three good, so a failure points at the
    // check concerned.
    struct Case {
        const char* what;
        bool online, login;
        const char* id;
        const char* password;
    };
    const Case cases[] = {
        {"offline", false, true, "testid", "testpass"},
        {"login off", true, false, "testid", "testpass"},
        {"no id", true, true, "", "testpass"},
        {"no password", true, true, "testid", ""},
    };
    for (const Case& c : cases) {
        Cfg.Main.OnLine = c.online;
        mainNet().Login = c.login;
        mainNet().UserID = c.id;
        mainNet().Password = c.password;
        // A marker that EnsureLogin must overwrite. Without it, the text left from the round
        // before would pass even if this path did not touch the User-Agent.
        Cfg.UserAgent = std::string("changed");
        EXPECT_TRUE(mainNet().EnsureLogin()) << c.what;
        EXPECT_EQ(Cfg.UserAgent.get(), "Monazilla/1.05 (Zavel/2.000)") << c.what;
    }
    // Looked at after the loop, so one number covers all four cases.
    EXPECT_EQ(logins(), 0u);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(LoginTest, AnUnreachableServiceIsReportedUnderTheProgramsTitle)
{
    // The service address stays set, so what fails is the connection and not the account or the
    // address check.
    server->stop();
    EXPECT_FALSE(mainNet().EnsureLogin());
    EXPECT_EQ(Cfg.DolibSession, 0);
    ASSERT_EQ(messages.boxes.size(), 1u);
    // A refused password is captioned "Zavel2 Message"; a service that cannot be reached gets the
    // bare title.
    EXPECT_EQ(messages.boxes[0].caption, "Zavel2");
    // The failure leaves the user's setting on, so a later fetch can try the login again.
    EXPECT_TRUE(mainNet().Login);
}

TEST_F(LoginTest, ThePasswordIsNeverSentInTheClearToAnotherMachine)
{
    LoginService::instance().setServiceUrl("http://account.example.invalid");
    EXPECT_FALSE(mainNet().EnsureLogin());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, sj("ログインサーバのアドレスがhttpsではありません。"));
    // Called directly, login gives the reason as a code, where EnsureLogin gives just false and a
    // message. It also shows that the refusal sits in login itself, whoever calls it.
    const LoginService::Result r = LoginService::instance().login("a", "b", "", 0);
    EXPECT_EQ(r.code, LoginService::kInsecureService);
    // Plain http is for this machine only: names and user information that
    // merely look like a loopback address go elsewhere.
    for (const char* url : {"http://127.0.0.1.example.invalid/", "http://127.0.0.1@account.example.invalid/",
                            "http://127.0.0.1:pw@account.example.invalid/", "http://localhost@account.example.invalid/",
                            "http://[::1]@account.example.invalid/", "http://127.0.0.1%2e.example.invalid/",
                            "http://account.example.invalid#@127.0.0.1/", "ftp://127.0.0.1/", "127.0.0.1/"}) {
        LoginService::instance().setServiceUrl(url);
        const LoginService::Result other = LoginService::instance().login("a", "b", "", 0);
        // The exact code matters: names under .invalid do not resolve, so a mere failure would not
        // show that the address was turned down before connecting. The last two rows do name this
        // machine, but without an http scheme.
        EXPECT_EQ(other.code, LoginService::kInsecureService) << url;
    }
}

TEST(SessionIdTarget, OnlyTheMainNetworksHostsGetTheSessionId)
{
    // The host must be one of the two domains or end in a dot and the domain: news.2ch.net passes,
    // evil2ch.net does not. It is judged after percent-decoding, so %32ch.net reads as 2ch.net and
    // passes.
    const std::pair<const char*, bool> rows[] = {
        {"http://news.2ch.net/test/offlaw.cgi/news/1/?raw=.0", true},
        {"https://2ch.net/x", true},
        {"http://a.b.bbspink.com/test/bbs.cgi", true},
        {"http://news.2ch.net:8080/x", true},
        {"http://evil2ch.net/x", false},
        {"http://2ch.net.evil.example/x", false},
        {"http://bbs.example.jp/test/bbs.cgi", false},
        {"ftp://news.2ch.net/x", false},
        {"news.2ch.net/x", false},
        // Scheme and host in any letter case.
        {"HTTP://News.2CH.NET/test/bbs.cgi", true},
        {"Https://PIE.BBSPINK.COM/x", true},
        // A query, a fragment or user information is not the host.
        {"http://evil.example?.2ch.net/", false},
        {"http://evil.example#.2ch.net", false},
        {"http://evil.example/?x=.2ch.net", false},
        {"http://news.2ch.net@evil.example/", false},
        {"http://news.2ch.net:pw@evil.example/", false},
        {"http://[::1]/.2ch.net", false},
        {"http://2ch.net./x", false},
        {"http://.2ch.net/x", false},
        // The host as the transfer library reads it, which is where the
        // request goes.
        {"http://a..2ch.net/x", false},
        {"http://%32ch.net/x", true},
        {"http://evil.example%2f.2ch.net/x", false},
        {"http://evil.example\\.2ch.net/x", false},
        {"http://0x7f.1/.2ch.net", false},
        {"http:///news.2ch.net/x", true},
        {"http://news.2ch.net%00.evil.example/x", false},
    };
    for (const auto& [url, allowed] : rows)
        EXPECT_EQ(mayReceiveSessionId(url), allowed) << url;
    Cfg.LoginSessionId = std::string("SID");
    EXPECT_EQ(sessionIdFor("http://news.2ch.net/x"), "SID");
    EXPECT_EQ(sessionIdFor("http://bbs.example.jp/x"), "");
    // A plain TEST has no TearDown to clear Cfg, so the id is taken out by hand before other tests
    // run.
    Cfg.LoginSessionId = std::string();
}
