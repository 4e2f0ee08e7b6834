#pragma once
// Where the running program of a data root is found: its lock file and its
// local socket sit in a folder of the user's runtime folder that only the
// user can enter ($XDG_RUNTIME_DIR/zavel2, else a private folder in the
// temporary folder), named after the data root. Core-toolkit only: the quick
// hand-over uses it before any window or browser library is loaded.
#include <QString>

#include <string>

namespace instance {

// The private runtime folder (made when needed); empty when no folder that
// only this user can use could be made.
QString runtimeFolder();

// The lock file and the socket of dataRoot's instance in that folder; empty
// when there is no such folder.
QString lockFilePath(const std::string& dataRoot);
QString socketPath(const std::string& dataRoot);

// True when dataRoot's lock file names a process of this machine that no
// longer runs (it was killed): whatever still answers on its socket is no
// program to hand over to. False without a lock file or when its holder
// runs (or cannot be told).
bool lockHolderGone(const std::string& dataRoot);

}  // namespace instance
