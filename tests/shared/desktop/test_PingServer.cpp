/*
 * Drives PingServer against real loopback sockets and checks the yes-or-no answer it reports
 * together with the text it leaves in the status bar. The fixture registers a recording status bar
 * and sets the global check switch and time-out, so a test changes Cfg only when it needs other
 * values. With the check on, the answer arrives through the Qt event loop, so tests must spin that
 * loop before they look at a result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/jobs/BackgroundJobs.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/PingServer.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

namespace {

struct RecordingStatusBar : StatusBarSink {
    void setPanelText(int pane, const std::string& text) override { panes.emplace_back(pane, text); }
    void setProgress(int) override {}
    void setGaugeColor(uint32_t) override {}
    std::vector<std::pair<int, std::string>> panes;
};

class PingServerTest : public ::testing::Test {
protected:
    // Cfg is shared by the whole program, so the old values are kept here and put back in
    // TearDown.
    void SetUp() override
    {
        savedCheck_ = Cfg.Main.PingCheck;
        savedTimeout_ = Cfg.Main.PingTimeOut;
        Cfg.Main.PingCheck = true;
        Cfg.Main.PingTimeOut = 2000;
        setStatusBarSink(&bar_);
    }
    void TearDown() override
    {
        // The sink points at bar_, a member, so it is unregistered before the fixture is
        // destroyed.
        setStatusBarSink(nullptr);
        Cfg.Main.PingCheck = savedCheck_;
        Cfg.Main.PingTimeOut = savedTimeout_;
    }

    // Runs PingServer and the event loop until it has reported.
    std::optional<bool> ping(const std::string& host, QObject* context = nullptr)
    {
        // The callback shares ownership of the result, so an answer that comes after spinUntil has
        // given up still writes to live memory. In that case ping returns an empty optional, which
        // equals neither true nor false and fails the comparison.
        auto result = std::make_shared<std::optional<bool>>();
        PingServer(host, context, [result](bool ok) { *result = ok; });
        testsupport::spinUntil([&] { return result->has_value(); });
        return *result;
    }

    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort()
    {
        QTcpServer server;
        // Port 0 lets the system pick a free port, which has to be read before close().
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        server.close();
        return port;
    }

    RecordingStatusBar bar_;
    bool savedCheck_ = false;
    int savedTimeout_ = 0;
};

TEST_F(PingServerTest, CheckOffGoesAheadAtOnce)
{
    Cfg.Main.PingCheck = false;
    bool called = false;
    bool result = false;
    // The empty host is reported as a failure when the check is on, so true here shows that the
    // host is not examined at all.
    PingServer("", nullptr, [&](bool ok) {
        called = true;
        result = ok;
    });
    EXPECT_TRUE(called);   // before PingServer returned
    EXPECT_TRUE(result);
    EXPECT_TRUE(bar_.panes.empty());
}

TEST_F(PingServerTest, ListeningServerAnswers)
{
    // The server sends no data, so a completed connection alone counts as an answer.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const std::string host = "127.0.0.1:" + std::to_string(server.serverPort());
    EXPECT_EQ(ping(host), std::optional<bool>(true));
    EXPECT_TRUE(bar_.panes.empty());
}

TEST_F(PingServerTest, FailuresReportTheirStatusText)
{
    // A refused connection has its own text. An empty host, a port above 65535, a port that is no
    // number and an unclosed bracket all share the "no answer" text.
    struct {
        std::string host;
        const char* text;  // UTF-8
    } cases[] = {
        {"127.0.0.1:" + std::to_string(closedPort()), "メッセージのアドレスが利用不可です。"},
        {"", "サーバからの応答がありません。"},
        {"127.0.0.1:99999", "サーバからの応答がありません。"},
        {"127.0.0.1:http", "サーバからの応答がありません。"},
        {"[::1", "サーバからの応答がありません。"},
    };
    for (const auto& c : cases) {
        bar_.panes.clear();
        EXPECT_EQ(ping(c.host), std::optional<bool>(false)) << c.host;
        ASSERT_EQ(bar_.panes.size(), 1u) << c.host;
        EXPECT_EQ(bar_.panes[0].first, 0);
        EXPECT_EQ(bar_.panes[0].second, utf8ToSjis(c.text)) << c.host;
    }
}

TEST_F(PingServerTest, SilentServerTimesOut)
{
    // A listener whose accept queue is full drops further connection
    // attempts, so the probe hears nothing until its time-out.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    // bind was given port 0, so the port the system chose is read back into addr for the fillers
    // and the probe.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, since a connect that the full queue drops would otherwise hold up the
        // test; the attempt may still be pending when connect returns.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    // The first of them is through: the queue is full from then on.
    pollfd first{fillers[0], POLLOUT, 0};
    ASSERT_EQ(poll(&first, 1, testsupport::kLiveness), 1);

    Cfg.Main.PingTimeOut = 300;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ping("127.0.0.1:" + std::to_string(ntohs(addr.sin_port))), std::optional<bool>(false));
    // The lower bound, 50 ms under the 300 ms time-out, shows that the probe waited instead of
    // failing at once.
    EXPECT_GE(timer.elapsed(), 250);
    ASSERT_EQ(bar_.panes.size(), 1u);
    EXPECT_EQ(bar_.panes[0].second, utf8ToSjis("応答を受け取る前にタイムアウトが発生しました。"));

    // The fillers stay open until the probe is over, because they are what keeps the queue full.
    for (int fd : fillers)
        close(fd);
    close(listener);
}

TEST_F(PingServerTest, TheWindowIsNotBlocked)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    bool called = false;
    PingServer("127.0.0.1:" + std::to_string(server.serverPort()), nullptr, [&](bool) { called = true; });
    // The answer comes through the event loop, never inside the call.
    EXPECT_FALSE(called);
    EXPECT_TRUE(testsupport::spinUntil([&] { return called; }));
}

TEST_F(PingServerTest, NothingIsReportedToAContextThatIsGone)
{
    bool called = false;
    {
        // The context dies at the end of this block, before the event loop has run, so the report
        // finds its receiver gone. The closed port would otherwise give a status text, which makes
        // the empty panes below meaningful.
        QObject context;
        PingServer("127.0.0.1:" + std::to_string(closedPort()), &context, [&](bool) { called = true; });
    }
    // The probe has ended, and the report it queued before that has had its
    // turn.
    ASSERT_TRUE(testsupport::spinUntil([] { return BackgroundJobs::program().running() == 0; }));
    ASSERT_TRUE(testsupport::runPastTimers(0));
    EXPECT_FALSE(called);
    EXPECT_TRUE(bar_.panes.empty());
}

}  // namespace
