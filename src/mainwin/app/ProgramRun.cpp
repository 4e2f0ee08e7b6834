#include "mainwin/app/ProgramRun.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

#include "dialogs/look/TDlgSplash.h"
#include "mainwin/app/BrowserDrawing.h"
#include "mainwin/app/DemoMode.h"
#include "mainwin/app/InstanceHandOver.h"
#include "mainwin/app/QuickHandOver.h"
#include "mainwin/app/RunEnds.h"
#include "mainwin/app/SingleInstance.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/desktop/TextBoxKeys.h"
#include "platform/desktop/ToolkitTranslation.h"
#include "shared/settings/AppEnvironment.h"

namespace {

// How long a later start keeps trying a program that holds the lock but does
// not take the hand-over: one still making its window (slowly on a busy
// machine) listens once it is made; one that is ending lets the lock go,
// and this start becomes the program.
constexpr int kHeldLockWaitMs = 30000;

}  // namespace

int runTheProgram(const QStringList& commandLine, const StartSteps& steps)
{
    QApplication::setApplicationName(QStringLiteral("Zavel2"));
    // Alt with a letter that is no shortcut types nothing in any text box.
    keepAltFromTypingInTextBoxes(*qApp);
    if (!installToolkitTranslation(*qApp))
        std::fprintf(stderr, "zavel2: the toolkit's Japanese texts are not installed; its dialogs speak English\n");
    // The window may hide in the tray; the program ends when it closes.
    QApplication::setQuitOnLastWindowClosed(false);

    bool demoMode = false;
    const std::vector<std::string> arguments = handover::programArguments(commandLine, demoMode);

    DemoSession demo;
    std::string dataRoot;
    if (demoMode) {
        QString error;
        if (!demo.start(DemoSession::findServerProgram(), DemoSession::findFixtures(), error)) {
            std::fprintf(stderr, "zavel2 --demo: %s\n", qPrintable(error));
            return 2;
        }
        std::fprintf(stderr, "zavel2 --demo: test server at %s, data in %s\n", qPrintable(demo.baseUrl()),
                     demo.dataRoot().c_str());
        dataRoot = demo.dataRoot();
    } else {
        dataRoot = ResolveDataRoot(commandLine);
    }

    SingleInstance instance(dataRoot);
    if (!instance.tryBecomePrimary()) {
        // A later start hands its arguments to the running program and ends:
        // a success when that program took them. One that gets no answer
        // starts the program itself as soon as the holder of the lock is gone.
        switch (instance.handOverOrTakeOver(handover::makePayload(arguments), kHeldLockWaitMs)) {
        case SingleInstance::StartRole::HandedOver:
            return 0;
        case SingleInstance::StartRole::Primary:
            break;
        case SingleInstance::StartRole::Blocked:
            std::fprintf(stderr, "zavel2: another instance runs on %s but did not answer\n", dataRoot.c_str());
            QMessageBox::warning(nullptr, QStringLiteral("Zavel2"),
                                 QString::fromUtf8("同じデータフォルダで動いている Zavel2 が応答しません。\n"
                                                   "そちらを終了してから、もう一度起動して下さい。"));
            return 1;
        }
    }
    // From here the run is this program's: a signal ends it through the
    // window's ordered end, held while the window is made.
    catchTerminationSignalsForTheWindow();
    // Before the first browser view: drawn without OpenGL where OpenGL runs
    // on the processor.
    if (chooseBrowserDrawing())
        std::fprintf(stderr, "zavel2: OpenGL runs on the processor here, so the browser views are drawn without it\n");
    // The picture shows while the window is made; a picture of the user's
    // that cannot be read gives way to the built-in one.
    std::string pictureFolder = dataRoot;
    if (!pictureFolder.empty() && pictureFolder.back() != '/')
        pictureFolder += '/';
    auto splash = std::make_unique<TDlgSplash>(pictureFolder);
    splash->showNow();

    if (steps.beforeTheWindow)
        steps.beforeTheWindow();
    TFrmMain FrmMain(dataRoot, nullptr, steps.browsers);
    if (steps.windowMade)
        steps.windowMade(FrmMain);
    FrmMain.StartupArguments = arguments;
    // A window that has begun to close refuses: the later start then waits
    // for this program to end and becomes the program itself.
    instance.onHandOver = [&FrmMain](const handover::Payload& payload) {
        if (!FrmMain.EnvReady || FrmMain.ShuttingDown)
            return false;
        FrmMain.WMCopyData(payload);
        return true;
    };
    // Listening only once hand-overs can be taken: a later start that comes
    // while the window is made waits for the socket (it keeps trying for a
    // while) instead of being turned away.
    instance.listen();
    QObject::connect(&FrmMain, &TFrmMain::windowClosed, &instance, &SingleInstance::stopListening);
    QObject::connect(&FrmMain, &TFrmMain::windowClosed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // A signal, a logout: the ordered end, nothing lost.
    endTheRunWithSignalsAndSession(FrmMain);
    FrmMain.show();
    splash->SetMessage("");
    splash->hide();
    splash.reset();
    if (steps.windowShown)
        steps.windowShown(FrmMain);
    const int rc = QApplication::exec();
    instance.onHandOver = nullptr;
    return rc;
}
