#pragma once
// The browser engine reports its graphics set-up, its sandbox and its
// internal errors on standard error at every start. That is for whoever
// looks into the engine, not for the user: standard error is kept for the
// program's own warnings, and the engine speaks only when asked to, by the
// "--verbose" argument or ZAVEL2_VERBOSE=1.
#include <QString>
#include <QtGlobal>

// Whether the engine may speak: "--verbose" among the arguments, or
// ZAVEL2_VERBOSE set to anything but empty or "0".
bool engineVerboseWanted(int argc, char** argv);

// Before the application object and the engine exist: sets the engine's
// quiet log level and turns off Qt's report of the engine set-up, each only
// where the user has not set that variable (QTWEBENGINE_CHROMIUM_FLAGS
// without a log option of its own, QT_LOGGING_RULES). Nothing when verbose.
void quietEngineEnvironment(bool verbose);

// Whether a Qt message is one of the engine's set-up notices that
// quietEngineEnvironment cannot reach through the variables (they come in
// the default category).
bool isEngineChatter(QtMsgType type, const char* category, const QString& message);

// Installs a message handler that drops isEngineChatter messages and hands
// every other one to the handler that was there before. Nothing when verbose.
void dropEngineChatter(bool verbose);
