#pragma once
// Every way a run ends without the reader at the window goes through the
// main window's one ordered end (TFrmMain::endBySignal): the termination
// signals (TerminationSignals.h) and the session manager's order to end the
// session (it reaches the application as a request to quit while the window
// is still open). The session manager's request to save before that
// (QGuiApplication::commitDataRequest) keeps the compose windows' texts
// (TFrmMain::commitSession).
class TFrmMain;

// Wires them to window; the program's entry calls it once, after the
// application object and the window exist.
void endTheRunWithSignalsAndSession(TFrmMain& window);
