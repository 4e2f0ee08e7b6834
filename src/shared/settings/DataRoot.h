#pragma once
// The data root a start of the program works on. Core-toolkit only: the
// quick hand-over to a running program reads it before any window or
// browser library is loaded.
#include <QStringList>
#include <string>

// The data root: "--root DIR" (or "--root=DIR") among the arguments, else
// $ZAVEL2_HOME, else ~/.local/share/zavel2. Absolute, ending in "/".
std::string ResolveDataRoot(const QStringList& arguments);
