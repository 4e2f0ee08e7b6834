// Runs the local BBS server by hand:
//   zavel2-testserver --root FIXTUREDIR [--port N] [--charset LABEL] [--pack-logs]
// --charset names LABEL as the charset of every text file it answers;
// --pack-logs answers a log asked whole by a client that takes gzip packed.
// Prints the base URL and answers until interrupted. Posts to the boards'
// write scripts are taken as written, so a reply or a new thread shows in
// the thread and its list until the server stops (the fixture files are
// never changed).
#include "server/TestBbsServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string root;
    std::string charset;
    bool packLogs = false;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            root = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--charset") == 0 && i + 1 < argc) {
            charset = argv[++i];
        } else if (std::strcmp(argv[i], "--pack-logs") == 0) {
            packLogs = true;
        } else {
            std::fprintf(stderr, "usage: %s --root FIXTUREDIR [--port N] [--charset LABEL] [--pack-logs]\n", argv[0]);
            return 2;
        }
    }
    if (root.empty()) {
        std::fprintf(stderr, "usage: %s --root FIXTUREDIR [--port N] [--charset LABEL] [--pack-logs]\n", argv[0]);
        return 2;
    }

    // Wait for the signals in this thread; the server's threads must not take them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    TestBbsServer server(root);
    server.setNamedCharset(charset);
    server.setPackedLogs(packLogs);
    if (!server.start(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%s/\n", server.baseUrl().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
    return 0;
}
