#pragma once
// Set-up shared by the benchmark programs: scratch folders under /tmp, a
// wait that runs the event loop as the program's own loop would, and the
// curl command line as the measure of the wire.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include "platform/memory/FreedMemory.h"
#include "view/browser/WebEngineBrowser.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace benchsupport {

// A fresh folder "/tmp/zavel2-bench-NAME-XXXXXX/" (with the closing "/").
inline std::string makeTemp(const char* name)
{
    std::string tmpl = std::string("/tmp/zavel2-bench-") + name + "-XXXXXX";
    return std::string(mkdtemp(tmpl.data())) + "/";
}

inline void removeTree(const std::string& root)
{
    const std::string cmd = "rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", root.c_str());
}

// The curl command line fetching url to /dev/null (packed where compressed,
// unpacking it as it comes); false when it did not end well.
inline bool runCurl(const std::string& url, bool compressed)
{
    std::vector<std::string> args = {"curl", "-s", "-f", "-o", "/dev/null"};
    if (compressed)
        args.push_back("--compressed");
    args.push_back(url);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the event loop, as the program's own loop would, until done() holds
// (looked at every few milliseconds) or ms have passed.
inline bool pumpUntil(const std::function<bool()>& done, int ms)
{
    if (done())
        return true;
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > ms)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    return done();
}

// Before the QApplication of a program with browser views: the offscreen
// platform unless one is chosen, the browser engine without GPU (and without
// its sandbox when run as root, where the sandbox cannot run) and with the
// renderer sharing the program asks for, and secrets in a file of the data
// root, never the desktop keyring.
inline void prepareOffscreenBrowser()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // The program's own choice (main): the pages of the own scheme share a
    // renderer process.
    if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--process-per-site"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --process-per-site");
    // And its choice for the allocator (main); the script engine's flags
    // are set as the first browser is made, as in the program.
    ShareHeapPools();
    qputenv("ZAVEL2_SECRETS", "file");
}

}  // namespace benchsupport
