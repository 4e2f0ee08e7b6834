#include "mainwin/app/RunEnds.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSessionManager>

#include "mainwin/app/TerminationSignals.h"
#include "mainwin/window/TFrmMain.h"

namespace {

// A request to quit that comes while the window is still open is the
// session's end (the session manager's "die"): left to the application, it
// would close the windows in no order of ours, and the main window's
// question about the compose windows would hold the logout up. It ends as a
// signal does. The program's own request to quit, once the window has
// closed, passes.
class QuitAsTheEnd : public QObject {
public:
    explicit QuitAsTheEnd(TFrmMain& window) : QObject(qApp), window_(&window)
    {
        connect(&window, &TFrmMain::windowClosed, this, [this] { closed_ = true; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != qApp || event->type() != QEvent::Quit || closed_ || !window_)
            return false;
        window_->endBySignal();
        return true;
    }

private:
    QPointer<TFrmMain> window_;
    bool closed_ = false;
};

// The window the signals end, once it is wired; a signal that comes
// before is held for it.
QPointer<TFrmMain> g_window;
bool g_signalHeld = false;

}  // namespace

void catchTerminationSignalsForTheWindow()
{
    closeOnTerminationSignals([] {
        if (g_window)
            g_window->endBySignal();
        else
            g_signalHeld = true;
    });
}

void endTheRunWithSignalsAndSession(TFrmMain& window)
{
    catchTerminationSignalsForTheWindow();
    g_window = &window;
    qApp->installEventFilter(new QuitAsTheEnd(window));
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, &TFrmMain::commitSession,
                     Qt::DirectConnection);
    if (g_signalHeld) {
        g_signalHeld = false;
        window.endBySignal();
    }
}
