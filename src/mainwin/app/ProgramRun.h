#pragma once
// The program's run once its application object exists, in the order of a
// start: the data root (or a demo one), one running program per data root
// (a later start hands its arguments over and ends), the termination signals
// caught from the moment the run is this program's, the splash picture, the
// main window, and the message loop until the window has closed.
#include <QStringList>

#include <functional>

#include "view/thread/TFrmC.h"

class TFrmMain;

// What a caller sees of the steps of a start, each on the main thread where
// the step is; the program itself watches none. browsers makes the thread
// views (empty: the browser engine's).
struct StartSteps {
    // The run is the program's, its signals caught; the window not made yet.
    std::function<void()> beforeTheWindow;
    // The window made, nothing wired to it yet; it has not shown.
    std::function<void(TFrmMain&)> windowMade;
    // The window shown and the splash gone; the message loop not begun.
    std::function<void(TFrmMain&)> windowShown;
    TFrmC::BrowserFactory browsers;
};

// Runs the program on arguments (the command line, the program's name
// first) in the application object that exists; the exit code.
int runTheProgram(const QStringList& arguments, const StartSteps& steps = {});
