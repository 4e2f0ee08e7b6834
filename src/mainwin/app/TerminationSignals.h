#pragma once
// SIGTERM and SIGINT (a session ending, Ctrl+C in a terminal) close the main
// window the ordinary way, so the settings and logs are written as at any
// other exit.
#include <functional>

// Installs the handlers; onSignal runs on the main thread, once per signal.
// Call once, after the application object exists.
void closeOnTerminationSignals(std::function<void()> onSignal);
