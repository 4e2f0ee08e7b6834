#pragma once
// A program started apart whose end is still told: it runs in a session of
// its own (no terminal's signal reaches it through this program), its input
// from /dev/null and its output where this program's goes. When it ends
// while this program runs, the main thread hears how. It is never ended by
// this program: one still running when this program exits runs on, and its
// end is no longer waited for by anyone of this program (the system takes
// it over). Main thread only.
#include <QString>
#include <QStringList>

#include <functional>
#include <spawn.h>
#include <sys/types.h>

// How a watched program ended.
struct ProcessEnd {
    bool crashed = false;  // ended by a signal
    int code = 0;          // its exit status, or the signal's number when crashed
};

// Starts program (a path, or a name looked up on PATH) with args in folder
// (empty: this program's) and calls ended once it has ended. False when it
// cannot be started (ended is then never called); error receives the
// system's words.
bool startWatchedProcess(const QString& program, const QStringList& args, const QString& folder,
                         std::function<void(const ProcessEnd&)> ended, QString* error = nullptr);

// How many started programs are still watched: not ended, or their end not
// yet told.
int watchedProcessCount();

// Attributes for posix_spawn of a child that starts clean, whatever this
// thread has: no signal blocked, every one at its default; flags adds to
// those (POSIX_SPAWN_SETSID, POSIX_SPAWN_SETPGROUP with a group set).
// Initialised here; the caller destroys them.
void initCleanSpawnAttributes(posix_spawnattr_t* attributes, short flags);

// A descriptor (close-on-exec) that becomes readable when the child pid
// ends, or -1 on a system without one.
int openProcessFd(pid_t pid);
