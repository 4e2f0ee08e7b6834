#pragma once
// Every way a run ends without the reader at the window goes through the
// main window's one ordered end (TFrmMain::endBySignal): the termination
// signals (TerminationSignals.h) and the session manager's order to end the
// session (it reaches the application as a request to quit while the window
// is still open). The session manager's request to save before that
// (QGuiApplication::commitDataRequest) keeps the compose windows' texts
// (TFrmMain::commitSession).
class TFrmMain;

// Catches the termination signals from now on, before the window exists:
// one that comes while the window is made is held for it. The program's
// entry calls it once the run is its own (a start that only hands its
// arguments over keeps the signals' own meaning).
void catchTerminationSignalsForTheWindow();
// Wires them to window (catching the signals first where nothing has); a
// signal held is given to it now. The program's entry calls it once, after
// the application object and the window exist.
void endTheRunWithSignalsAndSession(TFrmMain& window);
