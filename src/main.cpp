// The program entry: the data root from "--root DIR" (else $ZAVEL2_HOME, else
// ~/.local/share/zavel2), or a fresh one against the local test server with
// "--demo"; one running program per data root (a later start hands its
// arguments to the running one and ends); the main window; the message loop.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <unistd.h>
#include <functional>
#include <memory>

#include "dialogs/look/TDlgSplash.h"
#include "mainwin/app/BrowserDrawing.h"
#include "mainwin/app/DemoMode.h"
#include "mainwin/app/EngineChatter.h"
#include "mainwin/app/InstanceHandOver.h"
#include "mainwin/app/QuickHandOver.h"
#include "mainwin/app/RunEnds.h"
#include "mainwin/app/SingleInstance.h"
#include "mainwin/window/TFrmMain.h"
#include "platform/desktop/FontAliases.h"
#include "platform/memory/FreedMemory.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/TextBoxKeys.h"
#include "platform/desktop/ToolkitTranslation.h"
#include "shared/settings/AppEnvironment.h"
#include "view/browser/WebEngineBrowser.h"

namespace {

// Thread tabs all show documents of our own blank page: one renderer process
// for them all instead of one per tab keeps each further tab about a third
// smaller. A user's own Chromium flags are kept.
void shareBrowserRenderers()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            withEngineFlag(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--process-per-site", "--process-per-site"));
}

}  // namespace

// How long a later start keeps trying a program that holds the lock but does
// not take the hand-over: one still making its window (slowly on a busy
// machine) listens once it is made; one that is ending lets the lock go,
// and this start becomes the program.
constexpr int kHeldLockWaitMs = 30000;

// The browser engine's sandbox refuses to start for root and takes the
// whole program down with it the moment the first view is made. Root gets
// the engine without its sandbox, and is told so.
static void allowBrowserAsRoot()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
        qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fprintf(stderr, "zavel2: running as root, so the browser views run without their sandbox\n");
}

int main(int argc, char** argv)
{
    ShareHeapPools();
    const bool verbose = engineVerboseWanted(argc, argv);
    quietEngineEnvironment(verbose);
    dropEngineChatter(verbose);
    allowBrowserAsRoot();
    shareBrowserRenderers();
    // Before anything reads fonts: the skins' Japanese font names must
    // find their stand-ins, or ASCII art drifts.
    if (installFontAliases().empty())
        std::fprintf(stderr, "zavel2: could not write the font aliases; text in the skins' Japanese fonts "
                             "falls back to other fonts\n");
    // The browser's own URL scheme and the script engine's flags must be
    // set before any WebEngine object.
    registerBrowserScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zavel2"));
    // Alt with a letter that is no shortcut types nothing in any text box.
    keepAltFromTypingInTextBoxes(app);
    if (!installToolkitTranslation(app))
        std::fprintf(stderr, "zavel2: the toolkit's Japanese texts are not installed; its dialogs speak English\n");
    // The window may hide in the tray; the program ends when it closes.
    QApplication::setQuitOnLastWindowClosed(false);

    bool demoMode = false;
    const std::vector<std::string> arguments = handover::programArguments(QApplication::arguments(), demoMode);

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
        dataRoot = ResolveDataRoot(QApplication::arguments());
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

    TFrmMain FrmMain(dataRoot);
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
    QObject::connect(&FrmMain, &TFrmMain::windowClosed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // A signal, a logout: the ordered end, nothing lost.
    endTheRunWithSignalsAndSession(FrmMain);
    FrmMain.show();
    splash->SetMessage("");
    splash->hide();
    splash.reset();
    const int rc = app.exec();
    instance.onHandOver = nullptr;
    return rc;
}
