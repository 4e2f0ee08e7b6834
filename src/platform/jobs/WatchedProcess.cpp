/*
 * Starts a program with posix_spawn and reports its end through Qt's event loop.
 * startWatchedProcess hands the child to a Watch, which wakes on a process descriptor or, without
 * one, on a timer. Either way check() asks waitid without blocking; once the child has ended, or
 * its end cannot be learnt, it calls ended once and schedules its own deletion.
 */
#include "platform/jobs/WatchedProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int g_watched = 0;

// Owned by the application: it goes with it, leaving the program running.
class Watch : public QObject {
public:
    Watch(pid_t pid, int pidFd, std::function<void(const ProcessEnd&)> ended)
        : QObject(QCoreApplication::instance()), pid_(pid), fd_(pidFd), ended_(std::move(ended))
    {
        if (fd_ >= 0) {
            notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this] { check(); });
        } else {
            // No descriptor to wait on: looked at now and then.
            timer_ = new QTimer(this);
            timer_->setInterval(100);
            connect(timer_, &QTimer::timeout, this, [this] { check(); });
            timer_->start();
        }
        ++g_watched;
    }
    ~Watch() override
    {
        // check() has already counted down a child whose end was told; done_ keeps it from being
        // subtracted twice.
        if (!done_)
            --g_watched;
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    void check()
    {
        if (done_)
            return;
        // Zeroed because waitid with WNOHANG also returns 0 while the child runs on; si_pid then
        // stays 0, which tells the two cases apart.
        siginfo_t info {};
        ProcessEnd end;
        if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG) != 0) {
            if (errno == EINTR)
                return;
            // Its end cannot be learnt: not taken for a success.
            end.crashed = true;
        } else if (info.si_pid != pid_) {
            return;  // still running
        } else {
            // An exit with status 3 gives crashed false and code 3; an end by SIGKILL gives
            // crashed true and code 9.
            end.crashed = info.si_code != CLD_EXITED;
            end.code = info.si_status;
        }
        done_ = true;
        --g_watched;
        // The descriptor of an ended child stays readable, so the notifier would keep firing until
        // the deferred deletion.
        if (notifier_)
            notifier_->setEnabled(false);
        if (timer_)
            timer_->stop();
        // Called from a local and after the count has gone down, so ended sees
        // watchedProcessCount() without this child.
        const auto ended = std::move(ended_);
        deleteLater();
        if (ended)
            ended(end);
    }

    pid_t pid_;
    int fd_;
    std::function<void(const ProcessEnd&)> ended_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* timer_ = nullptr;
    bool done_ = false;
};

}  // namespace

bool startWatchedProcess(const QString& program, const QStringList& args, const QString& folder,
                         std::function<void(const ProcessEnd&)> ended, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QCoreApplication::instance())
        return fail(QStringLiteral("no application"));
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> bytes{path};
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    // These pointers lead into bytes, which must be complete before they are taken and must live
    // until the spawn returns.
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(folder);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!dir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawnattr_t attributes;
    initCleanSpawnAttributes(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int started = program.contains(QLatin1Char('/'))
                            ? ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ)
                            : ::posix_spawnp(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so the text comes from started and not from
    // errno.
    if (started != 0)
        return fail(QStringLiteral("execve: ") + QString::fromLocal8Bit(std::strerror(started)));
    new Watch(pid, openProcessFd(pid), std::move(ended));
    return true;
}

int watchedProcessCount()
{
    return g_watched;
}

void initCleanSpawnAttributes(posix_spawnattr_t* attributes, short flags)
{
    posix_spawnattr_init(attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setsigdefault(attributes, &all);
    // Without the two SET flags the mask and the default set stored above would have no effect.
    // This call replaces the whole flag set, so the caller's flags go in together with them.
    posix_spawnattr_setflags(attributes, short(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

int openProcessFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    // A kernel without this call makes it return -1, and Watch then falls back to its timer.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    return -1;
#endif
}
