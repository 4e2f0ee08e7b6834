#pragma once
// SIGTERM and SIGINT (a session ending, Ctrl+C in a terminal) end the
// program through its own exit, so the settings and logs are written as at
// any other exit; what onSignal does is the main window's (endBySignal).
#include <functional>

// Installs the handlers; onSignal runs on the main thread, once per signal.
// Call once, after the application object exists.
void closeOnTerminationSignals(std::function<void()> onSignal);
