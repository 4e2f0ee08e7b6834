/*
 * Turns a data root into the paths of its lock file and socket, and tells from the lock file
 * whether its holder has died. Both paths come from one helper that gets the private folder first
 * and adds a hash of the root, so they differ only in their suffix. Without a folder the result is
 * empty all the way up.
 */
#include "mainwin/app/InstanceAddress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace instance {

namespace {

// A folder that exists, is no link, belongs to this user and is closed to
// everyone else (made so when it is ours and too open).
bool makePrivateFolder(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // mkdir also gives EEXIST for a file, a link or another user's folder, so what stands there is
    // examined. lstat does not follow a link, which therefore fails the directory test.
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

QString pathIn(const std::string& dataRoot, const QString& suffix)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return {};
    // The root's bytes are hashed as given: "/data" and "/data/" get different names.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(dataRoot), QCryptographicHash::Sha1).toHex();
    return folder + QStringLiteral("/Zavel2-") + QString::fromLatin1(hash.left(16)) + suffix;
}

}  // namespace

QString runtimeFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) {
        base = QDir::tempPath() + QStringLiteral("/zavel2-") + QString::number(::geteuid());
        if (!makePrivateFolder(base))
            return {};
    }
    const QString folder = base + QStringLiteral("/zavel2");
    return makePrivateFolder(folder) ? folder : QString();
}

QString lockFilePath(const std::string& dataRoot) { return pathIn(dataRoot, QStringLiteral(".lock")); }

QString socketPath(const std::string& dataRoot) { return pathIn(dataRoot, QStringLiteral(".sock")); }

bool lockHolderGone(const std::string& dataRoot)
{
    const QString path = lockFilePath(dataRoot);
    if (path.isEmpty())
        return false;
    QLockFile lock(path);
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    // A process number from another machine says nothing about the processes here.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    // Signal 0 is not delivered, it only tests for the process. Failing with EPERM still means
    // that one exists, so only ESRCH counts as gone.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace instance
