// The command the user runs. A start that finds the program of its data root
// running hands its arguments over and ends at once, with the core toolkit
// alone: loading the window toolkit and the browser engine would take most
// of the time a thread address needs to show in the running program. Any
// other start, and one whose hand-over got no answer, becomes the program
// itself (zavel2-main beside this file), with the same arguments and
// environment.
#include <QString>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "mainwin/app/InstanceAddress.h"
#include "mainwin/app/QuickHandOver.h"
#include "shared/settings/DataRoot.h"

namespace {

std::string mainProgramPath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "zavel2-main";
    std::string path(self, static_cast<size_t>(n));
    path.resize(path.rfind('/') + 1);
    return path + "zavel2-main";
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList all;
    for (int i = 0; i < argc; ++i)
        all << QString::fromLocal8Bit(argv[i]);
    bool demo = false;
    const std::vector<std::string> arguments = handover::programArguments(all, demo);
    // The demo starts on a fresh data root of its own: nothing runs there.
    if (!demo) {
        const std::string dataRoot = ResolveDataRoot(all);
        const QString socket = instance::socketPath(dataRoot);
        // A program that was killed leaves its lock and socket behind, and
        // its helper processes may still hold the socket for a while: nobody
        // there would ever answer.
        if (!socket.isEmpty() && !instance::lockHolderGone(dataRoot)) {
            switch (handover::quickHandOver(socket, handover::makePayload(arguments))) {
            case handover::QuickResult::HandedOver:
                return 0;
            case handover::QuickResult::NoAnswer:
                // A program that is ending, or hangs: the program's own
                // check waits for its lock and starts once it is free.
                std::fprintf(stderr, "zavel2: the instance running on %s did not answer; starting once it has ended\n",
                             dataRoot.c_str());
                break;
            case handover::QuickResult::NotRunning:
                break;
            }
        }
    }
    const std::string program = mainProgramPath();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "zavel2: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
