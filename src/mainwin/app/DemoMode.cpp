#include "mainwin/app/DemoMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "rss/RssEntry.h"

namespace {

constexpr int kServerStartMs = 10000;
constexpr int kServerStopMs = 3000;

QString firstExisting(const QStringList& candidates, bool folder)
{
    for (const QString& c : candidates) {
        const QFileInfo info(c);
        if (folder ? info.isDir() : (info.isFile() && info.isExecutable()))
            return info.absoluteFilePath();
    }
    return {};
}

}  // namespace

DemoSession::DemoSession() = default;

DemoSession::~DemoSession() { stop(); }

QString DemoSession::findServerProgram()
{
    const QString env = qEnvironmentVariable("ZAVEL2_DEMO_SERVER");
    if (!env.isEmpty())
        return firstExisting({env}, false);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString found = firstExisting({dir + QStringLiteral("/tests/zavel2-testserver"),
                                         dir + QStringLiteral("/zavel2-testserver")},
                                        false);
    return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("zavel2-testserver")) : found;
}

QString DemoSession::findFixtures()
{
    const QString env = qEnvironmentVariable("ZAVEL2_DEMO_FIXTURES");
    if (!env.isEmpty())
        return firstExisting({env}, true);
    const QString dir = QCoreApplication::applicationDirPath();
    return firstExisting({dir + QStringLiteral("/../tests/fixtures/bbs"),
                          dir + QStringLiteral("/../../tests/fixtures/bbs")},
                         true);
}

bool DemoSession::start(const QString& serverProgram, const QString& fixtures, QString& error)
{
    if (serverProgram.isEmpty()) {
        error = QStringLiteral("the test server program zavel2-testserver was not found "
                               "(build it, or name it in ZAVEL2_DEMO_SERVER)");
        return false;
    }
    if (fixtures.isEmpty()) {
        error = QStringLiteral("the fixture folder tests/fixtures/bbs was not found "
                               "(name it in ZAVEL2_DEMO_FIXTURES)");
        return false;
    }
    root_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zavel2-demo-XXXXXX"));
    if (!root_->isValid()) {
        error = QStringLiteral("cannot make a temporary data folder: ") + root_->errorString();
        return false;
    }

    server_ = std::make_unique<QProcess>();
    server_->setProgram(serverProgram);
    server_->setArguments({QStringLiteral("--root"), fixtures, QStringLiteral("--port"), QStringLiteral("0")});
    server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server ends with the program, even when the program cannot stop it
    // itself (killed, or taken down by a crash).
    const pid_t parent = getpid();
    server_->setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
    });
    server_->start();
    if (!server_->waitForStarted(kServerStartMs)) {
        error = QStringLiteral("cannot start ") + serverProgram + QStringLiteral(": ") + server_->errorString();
        return false;
    }
    // The server prints its base URL once it listens.
    while (!server_->canReadLine()) {
        if (!server_->waitForReadyRead(kServerStartMs)) {
            error = QStringLiteral("the test server did not report its address");
            stop();
            return false;
        }
    }
    QString url = QString::fromLatin1(server_->readLine()).trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    if (!url.startsWith(QLatin1String("http://127.0.0.1:"))) {
        error = QStringLiteral("the test server reported no local address: ") + url;
        stop();
        return false;
    }
    baseUrl_ = url;
    if (!writeDemoRoot(dataRoot(), baseUrl_.toStdString())) {
        error = QStringLiteral("cannot write the demo's settings below ") + root_->path();
        stop();
        return false;
    }
    return true;
}

void DemoSession::stop()
{
    if (!server_ || server_->state() == QProcess::NotRunning)
        return;
    server_->terminate();
    if (!server_->waitForFinished(kServerStopMs)) {
        server_->kill();
        server_->waitForFinished(kServerStopMs);
    }
}

std::string DemoSession::dataRoot() const
{
    if (!root_)
        return {};
    std::string path = QFile::encodeName(root_->path()).toStdString();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

namespace {

// The RSS reader's folder of two feeds of the server, with their sites and
// log folders as the entry dialog would have registered them.
bool writeDemoFeeds(const std::string& root, const std::string& baseUrl)
{
    const std::string rss = root + "conf/" + netFolderName(ModelText::RssNetName()) + "/";
    if (!ensureFolder(rss))
        return false;
    struct Feed {
        const char* name;  // UTF-8
        const char* path;
    };
    const Feed feeds[] = {{"日記ブログ", "/rss/rss20-utf8.xml"}, {"ニュース (RSS 1.0)", "/rss/rss10-eucjp.rdf"}};
    std::string board = utf8ToSjis("【デモ】\t0\r\n");
    std::string other;
    for (const Feed& f : feeds) {
        const std::string url = baseUrl + f.path;
        const std::string site = baseUrl + "/rss/";
        board += utf8ToSjis(f.name) + "\t" + url + "\r\n";
        other += url + "\t-1\t\t" + site + "\t" + RssLogFolderName(site, url) + "\t\r\n";
    }
    return writeFileAtomic(rss + "board.txt", board) && writeFileAtomic(rss + "OtherBBS.ini", other);
}

}  // namespace

bool writeDemoRoot(const std::string& root, const std::string& baseUrl)
{
    const std::string conf = root + "conf/";
    const std::string net = conf + netFolderName(ModelText::MainNetName()) + "/";
    if (!ensureFolder(net))
        return false;
    // Two boards of the server as the user's own boards (myboard.txt), which
    // a refresh of the board menu keeps in front. Fewer lines than a whole
    // menu, so the first start offers to fetch the server's menu; the tree
    // shows the boards of the menu's own server, and the menu is long
    // enough that the question is not asked again.
    const std::string mine = utf8ToSjis("ニュース速報\t") + baseUrl + "/news/\r\n" + utf8ToSjis("雑談スレ\t") +
                             baseUrl + "/talk/\r\n";
    const std::string boards = utf8ToSjis("【MyBoard】\t0\r\n") + mine;
    const std::string netIni = "[Main]\r\nBoardListURL=" + baseUrl + "/bbsmenu.html\r\n";
    // Nothing of the demo may reach outside: no update check, no information page.
    const std::string config = "[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n";
    // New threads ask for an account or this file in the program folder;
    // the local server takes them without an account.
    const std::string threadNote =
        utf8ToSjis("デモ用: ローカルのテストサーバーはアカウントなしで新規スレッドを受け付けます。\r\n");
    return writeFileAtomic(net + "myboard.txt", mine) && writeFileAtomic(net + "board.txt", boards) &&
           writeFileAtomic(net + "Net.ini", netIni) && writeFileAtomic(conf + "Config.ini", config) &&
           writeFileAtomic(root + "Thread.txt", threadNote) && writeDemoFeeds(root, baseUrl);
}
