/*
 * Settles which process is the running program and carries a later start's arguments to it.
 * tryBecomePrimary decides the role through the lock file. The holder then calls listen, and
 * acceptConnection reads one frame from each connection, asks onHandOver and writes back a single
 * answer byte. handOver is the sending end and blocks until that byte comes or time runs out;
 * handOverOrTakeOver alternates between it and the lock. A process can be primary without holding
 * a lock, and then it does not listen.
 */
#include "mainwin/app/SingleInstance.h"

#include "mainwin/app/InstanceAddress.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

// The kernel supplies the peer's credentials, so the sender cannot state them itself. A negative
// descriptor, a failed query or an answer of another size counts as a different user.
bool localPeerIsSameUser(long long fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        len != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
}

SingleInstance::SingleInstance(const std::string& dataRoot, QObject* parent)
    : QObject(parent), lockPath_(instance::lockFilePath(dataRoot)), socketPath_(instance::socketPath(dataRoot))
{
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: once the lock is free, another process may make its own
    // socket at the same path, and closing ours after that could remove it.
    if (server_)
        server_->close();
    if (lock_)
        lock_->unlock();
}

QString SingleInstance::runtimeFolder() { return instance::runtimeFolder(); }

bool SingleInstance::tryBecomePrimary()
{
    if (lockPath_.isEmpty()) {
        qWarning("no private runtime folder: running without the single-instance lock");
        primary_ = true;
        return true;
    }
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Never stale by age: only a lock whose process is gone is taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        primary_ = true;
        return true;
    }
    // Only this error means that another process holds the lock. Any other one means the file
    // could not be made, and the program then starts without a lock rather than not at all.
    if (lock_->error() == QLockFile::LockFailedError) {
        lock_.reset();
        return false;
    }
    qWarning("cannot make the lock file %s: running without it", qPrintable(lockPath_));
    lock_.reset();
    primary_ = true;
    return true;
}

bool SingleInstance::listen()
{
    // Without the lock, the removal below could take the socket file away from a running instance.
    if (!primary_ || socketPath_.isEmpty() || !lock_)
        return false;
    // We hold the lock: a socket file left here belongs to a process that is gone.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        qWarning("cannot listen on %s: %s", qPrintable(socketPath_), qPrintable(server_->errorString()));
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::stopListening()
{
    if (server_)
        server_->close();  // removes the socket file too
}

void SingleInstance::acceptConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied until it gives
    // null.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!localPeerIsSameUser(socket->socketDescriptor())) {
            qWarning("hand-over refused: the sender is another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Both lambdas below share these two. A frame may come in pieces, so the bytes collect in
        // the buffer and decoding starts again from its beginning at each read.
        auto buffer = std::make_shared<std::string>();
        auto done = std::make_shared<bool>(false);
        // A sender that does not finish its frame in time is dropped. A frame
        // that came whole is answered however long taking it lasts (the
        // sender waits for that answer, and without it would hand the same
        // arguments over again), and bytes that came while this thread was
        // busy past the time are read before the sender is judged.
        QTimer::singleShot(kReceiveTimeoutMs, socket, [socket, done] {
            // This wait can run the readyRead handler below, which may set done; hence the second
            // test.
            if (!*done)
                socket->waitForReadyRead(0);
            if (!*done)
                socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, done] {
            if (*done)
                return;
            const QByteArray chunk = socket->readAll();
            buffer->append(chunk.constData(), static_cast<size_t>(chunk.size()));
            handover::Payload payload;
            const handover::FrameStatus status = handover::decodeFrame(*buffer, payload);
            if (status == handover::FrameStatus::Incomplete)
                return;
            *done = true;
            // A frame that is neither incomplete nor complete skips the handler and is answered
            // with this refusal.
            char answer = handover::kRefused;
            // The handler may run a nested event loop, in which the socket can go.
            QPointer<QLocalSocket> guard(socket);
            if (status == handover::FrameStatus::Complete && onHandOver && onHandOver(payload))
                answer = handover::kAck;
            if (!guard)
                return;
            socket->write(&answer, 1);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::handOver(const handover::Payload& payload, int connectWaitMs, int answerWaitMs)
{
    if (socketPath_.isEmpty())
        return false;
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    // The time is checked only after a failed attempt, so a connectWaitMs of 0 still gives one
    // attempt of up to 500 ms.
    for (;;) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500))
            break;
        socket.abort();
        if (waited.elapsed() >= connectWaitMs)
            return false;
        QThread::msleep(100);
    }
    const std::string frame = handover::encodeFrame(payload);
    socket.write(frame.data(), static_cast<qint64>(frame.size()));
    if (!socket.waitForBytesWritten(answerWaitMs))
        return false;
    // The answer gets its own time, counted from the end of sending: with answerWaitMs 10000 and
    // 4000 ms gone, the next wait is at most 6000 ms.
    QElapsedTimer answered;
    answered.start();
    while (socket.bytesAvailable() < 1) {
        const int left = answerWaitMs - static_cast<int>(answered.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return false;
    }
    char answer = 0;
    socket.read(&answer, 1);
    return answer == handover::kAck;
}

SingleInstance::StartRole SingleInstance::handOverOrTakeOver(const handover::Payload& payload, int waitMs,
                                                             int answerWaitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (tryBecomePrimary())
            return StartRole::Primary;
        const int left = waitMs - static_cast<int>(waited.elapsed());
        // One connection attempt per round, so that the lock is soon tried again. With waitMs
        // 15000 the first answer wait is cut to 10000 by the default answerWaitMs; with 200 ms
        // left it is raised to 500. answerWaitMs must not be below 500, the clamp's lower bound.
        if (handOver(payload, 0, std::clamp(left, 500, answerWaitMs)))
            return StartRole::HandedOver;
        // The holder may have ended during the last hand-over attempt, so the lock is tried once
        // more before giving up.
        if (waited.elapsed() >= waitMs)
            return tryBecomePrimary() ? StartRole::Primary : StartRole::Blocked;
        QThread::msleep(100);
    }
}
