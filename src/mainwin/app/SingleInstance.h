#pragma once
// One running program per data root and user.
//
// The first instance holds a lock file and listens on a local socket; both
// sit in a folder of the user's runtime folder that only the user can enter
// ($XDG_RUNTIME_DIR/zavel2, else a private folder in the temporary folder).
// A later instance finds the lock taken and hands its arguments over the
// socket (frames of InstanceHandOver.h), then ends. A lock left behind by a
// process that was killed is taken over.
//
// The receiver accepts a hand-over only from a process of its own user (the
// peer's credentials of the local socket), only as one frame within the
// limits, and only within a few seconds of the connection.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "mainwin/app/InstanceHandOver.h"

class QLocalServer;
class QLocalSocket;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // dataRoot names the instance: programs on different data roots run
    // side by side.
    explicit SingleInstance(const std::string& dataRoot, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The private runtime folder (made when needed); empty when no folder
    // that only this user can use could be made.
    static QString runtimeFolder();

    QString lockFilePath() const { return lockPath_; }
    QString socketPath() const { return socketPath_; }

    // True when this process is the running instance now: the lock is ours
    // (a stale one was taken over), or no lock could be made at all (the
    // program then runs without the single-instance guard). False when
    // another process holds it.
    bool tryBecomePrimary();
    bool isPrimary() const { return primary_; }

    // Primary only: listens for hand-overs. False when the socket cannot be made.
    bool listen();

    // Stops taking hand-overs (a program that has begun to end): the socket
    // goes, and a later start finds nobody there.
    void stopListening();

    // Run on the main thread for each accepted hand-over; the answer goes back
    // once it returns: taken when it returns true, refused when false (a
    // program that is ending). Without one, hand-overs are refused.
    std::function<bool(const handover::Payload&)> onHandOver;

    // A later instance: connects (waiting up to connectWaitMs for a running
    // instance that is still starting), sends the payload and waits up to
    // answerWaitMs for the acknowledgement. True when it came.
    bool handOver(const handover::Payload& payload, int connectWaitMs = 3000, int answerWaitMs = 10000);

    enum class StartRole {
        HandedOver,  // the running program took the payload
        Primary,     // this process holds the lock now
        Blocked,     // the lock's holder neither took the payload nor ended in time
    };
    // A later instance whose lock is taken: hands the payload over, and when
    // the holder does not take it (it is still starting, is ending, or hangs)
    // keeps trying both the hand-over and the lock until waitMs have passed.
    // A program that ends lets its lock go and this one becomes the program.
    StartRole handOverOrTakeOver(const handover::Payload& payload, int waitMs, int answerWaitMs = 10000);

    // Time a connection has to deliver its frame.
    static constexpr int kReceiveTimeoutMs = 5000;

private:
    void acceptConnection();

    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    bool primary_ = false;
};

// True when the peer of the connected local socket fd runs as this
// process's user.
bool localPeerIsSameUser(long long fd);
