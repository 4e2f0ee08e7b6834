// The program entry: the data root from "--root DIR" (else $ZAVEL2_HOME, else
// ~/.local/share/zavel2), the main window, the message loop.
#include <QApplication>

#include "mainwin/TFrmMain.h"
#include "mainwin/TerminationSignals.h"
#include "shared/AppEnvironment.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zavel2"));

    TFrmMain FrmMain(ResolveDataRoot(QApplication::arguments()));
    closeOnTerminationSignals([&FrmMain] { FrmMain.close(); });
    FrmMain.show();
    return app.exec();
}
