#pragma once
// The demo: the program against the local test BBS server, on a fresh data
// root that is removed again at exit, so that a new user can open boards and
// threads without any network.
//
// The server program (zavel2-testserver) is started on a free port of
// 127.0.0.1 with the fixture folder of the sources (tests/fixtures/bbs). The
// data root's main network lists the server's boards in board.txt, its
// Net.ini fetches the board menu from the server, and Config.ini turns the
// update check and the information page off (both would go outside).
#include <QString>

#include <memory>
#include <string>

class QProcess;
class QTemporaryDir;

class DemoSession {
public:
    DemoSession();
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // The server program: $ZAVEL2_DEMO_SERVER, else beside the program or in
    // its build folder's tests/. Empty when none is found.
    static QString findServerProgram();
    // The fixture folder: $ZAVEL2_DEMO_FIXTURES, else tests/fixtures/bbs of
    // the sources above the program's folder. Empty when none is found.
    static QString findFixtures();

    // Starts the server and prepares the data root. False with a reason.
    bool start(const QString& serverProgram, const QString& fixtures, QString& error);
    // Stops the server (also done when the object goes).
    void stop();

    std::string dataRoot() const;  // ends in "/"
    QString baseUrl() const { return baseUrl_; }  // "http://127.0.0.1:PORT", no final "/"

private:
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QTemporaryDir> root_;
    QString baseUrl_;
};

// Writes the demo's files below root (which ends in "/"): the main network's
// board.txt and Net.ini pointing at baseUrl, and Config.ini. False when a
// file could not be written.
bool writeDemoRoot(const std::string& root, const std::string& baseUrl);
