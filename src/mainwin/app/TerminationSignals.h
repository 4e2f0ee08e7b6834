#pragma once
// The signals that end a run by default and that a logout, a shut-down or a
// closed terminal sends (SIGTERM, SIGINT, SIGHUP) end the program through
// its own exit, so the settings and logs are written as at any other exit;
// what onSignal does is the main window's (endBySignal).
//
// A signal the program was started with ignored stays ignored: "nohup"
// ignores SIGHUP so that the program outlives its terminal, and a shell
// starts a background job with SIGINT ignored. SIGQUIT keeps its own
// meaning: the reader's way (Ctrl+\) to stop a program that no longer
// answers at once, with a core file, which no ordered end could give.
#include <functional>

// Installs the handlers; onSignal runs on the main thread, once per signal.
// Call after the application object exists; a later call changes nothing.
void closeOnTerminationSignals(std::function<void()> onSignal);
