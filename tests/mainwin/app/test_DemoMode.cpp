// The demo: the local test server started for a fresh data root that points
// at it, both gone at the end, and the server never left running behind a
// program that died.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <unistd.h>

#include "support/TestSupport.h"
#include "mainwin/app/DemoMode.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"

namespace {

const QString kServer = QStringLiteral(ZAVEL2_TESTSERVER_PROGRAM);
const QString kFixtures = QStringLiteral(ZAVEL2_FIXTURES_DIR "/bbs");

bool answers(const QString& baseUrl, const std::string& path)
{
    HttpClient client;
    client.setTimeouts(testsupport::kLiveness, testsupport::kLiveness);
    HttpRequest request;
    request.url = baseUrl.toStdString() + path;
    return isGoodHttpAnswer(client.get(request));
}

TEST(DemoSession, ServesTheFixturesToADataRootThatIsGoneAtTheEnd)
{
    std::string root;
    {
        DemoSession demo;
        QString error;
        ASSERT_TRUE(demo.start(kServer, kFixtures, error)) << error.toStdString();
        EXPECT_TRUE(demo.baseUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
        EXPECT_TRUE(answers(demo.baseUrl(), "/news/subject.txt"));
        root = demo.dataRoot();
        ASSERT_FALSE(root.empty());
        EXPECT_TRUE(testsupport::fileExists(root + "conf/Config.ini"));
        // The data root's menu and boards point at this server, nowhere else.
        const std::string config = testsupport::readFile(root + "conf/Config.ini");
        EXPECT_NE(config.find("AutoUpdate=0"), std::string::npos) << config;
        // New threads may be posted to the local server without an account.
        EXPECT_TRUE(testsupport::fileExists(root + "Thread.txt"));
    }
    EXPECT_FALSE(QDir(QString::fromStdString(root)).exists()) << "the data root goes with the demo";
}

TEST(DemoSession, TheRssReaderHasAFolderOfTwoFeedsTheServerServes)
{
    DemoSession demo;
    QString error;
    ASSERT_TRUE(demo.start(kServer, kFixtures, error)) << error.toStdString();
    const std::string rss = demo.dataRoot() + "conf/" + netFolderName(ModelText::RssNetName()) + "/";
    const std::vector<std::string> board = testsupport::linesOf(testsupport::readFile(rss + "board.txt"));
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[0], utf8ToSjis("【デモ】\t0"));
    const std::string base = demo.baseUrl().toStdString();
    for (size_t i = 1; i < board.size(); ++i) {
        const std::string url = board[i].substr(board[i].find('\t') + 1);
        ASSERT_EQ(url.rfind(base + "/rss/", 0), 0u) << url;
        EXPECT_TRUE(answers(demo.baseUrl(), url.substr(base.size()))) << url;
    }
    const std::vector<std::string> other = testsupport::linesOf(testsupport::readFile(rss + "OtherBBS.ini"));
    ASSERT_EQ(other.size(), 2u);
    EXPECT_NE(other[0].find("\t" + base + "/rss/\t"), std::string::npos) << other[0];
}

TEST(DemoSession, MissingServerOrFixturesIsAReasonNotAStart)
{
    DemoSession demo;
    QString error;
    EXPECT_FALSE(demo.start(QString(), kFixtures, error));
    EXPECT_TRUE(error.contains(QStringLiteral("zavel2-testserver")));
    error.clear();
    EXPECT_FALSE(demo.start(kServer, QString(), error));
    EXPECT_TRUE(error.contains(QStringLiteral("fixture")));
    error.clear();
    EXPECT_FALSE(demo.start(QStringLiteral("/nonexistent/zavel2-testserver"), kFixtures, error));
    EXPECT_FALSE(error.isEmpty());
}

// Run by the next test in a process of its own: starts a demo, says where
// its server listens, and waits to be killed (it ends should the test that
// started it be gone).
TEST(DemoSessionChild, StartAndWait)
{
    if (qEnvironmentVariable("ZAVEL2_DEMO_CHILD") != QLatin1String("1"))
        GTEST_SKIP() << "only run as the child of ServerEndsWhenTheProgramIsKilled";
    DemoSession demo;
    QString error;
    ASSERT_TRUE(demo.start(kServer, kFixtures, error)) << error.toStdString();
    std::printf("DEMO-URL %s\n", qPrintable(demo.baseUrl()));
    std::fflush(stdout);
    const pid_t parent = ::getppid();
    for (int i = 0; i < testsupport::kBeyondLiveness / 100 && ::getppid() == parent; ++i)
        QThread::msleep(100);
}

TEST(DemoSession, ServerEndsWhenTheProgramIsKilled)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZAVEL2_DEMO_CHILD"), QStringLiteral("1"));
    // The killed child cannot remove its data root; it goes with ours.
    testsupport::TempDir temp;
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temp.path()));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DemoSessionChild.StartAndWait")});
    ASSERT_TRUE(child.waitForStarted(testsupport::kLiveness));
    QString url;
    QElapsedTimer clock;
    clock.start();
    while (url.isEmpty() && clock.elapsed() < testsupport::kLiveness &&
           (child.state() != QProcess::NotRunning || child.canReadLine())) {
        child.waitForReadyRead(200);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("DEMO-URL ")))
                url = line.mid(9);
        }
    }
    ASSERT_FALSE(url.isEmpty()) << "the child reported its server";
    ASSERT_TRUE(answers(url, "/news/subject.txt"));

    child.kill();  // no clean-up of its own
    ASSERT_TRUE(child.waitForFinished(testsupport::kLiveness));
    clock.restart();
    bool gone = false;
    while (!gone && clock.elapsed() < testsupport::kLiveness) {
        gone = !answers(url, "/news/subject.txt");
        if (!gone)
            QThread::msleep(100);
    }
    EXPECT_TRUE(gone) << "the server went with the program";
}

}  // namespace
