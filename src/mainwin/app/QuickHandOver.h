#pragma once
// A later start reaches the running program of its data root before it
// loads anything of the window toolkit or the browser engine, which is most
// of what a start costs: its arguments go over the running program's local
// socket as one frame (InstanceHandOver.h), and the start ends. When nobody
// listens there the whole program starts, and its own single-instance check
// decides as before (a program still starting, a lock left behind by one
// that was killed). Core toolkit and POSIX only.
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "mainwin/app/InstanceHandOver.h"

namespace handover {

// The arguments a start hands on (Shift_JIS): everything but the program
// name and the options that choose the data root, the demo or the engine's
// reports. demo tells whether "--demo" was among them.
std::vector<std::string> programArguments(const QStringList& all, bool& demo);

enum class QuickResult {
    NotRunning,  // nobody listens on the socket: the program has to start
    HandedOver,  // the running program took the arguments
    NoAnswer,    // it was reached but refused them or did not answer in time
};

// Sends payload to the program listening on socketPath and waits up to
// answerWaitMs for its answer. A program whose queue of connections is full
// is tried again for up to connectWaitMs.
QuickResult quickHandOver(const QString& socketPath, const Payload& payload, int connectWaitMs = 3000,
                          int answerWaitMs = 10000);

}  // namespace handover
