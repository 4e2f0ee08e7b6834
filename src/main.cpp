// The program entry: what the browser engine and the fonts need before the
// application object, then the run itself (ProgramRun.h): the data root from
// "--root DIR" (else $ZAVEL2_HOME, else ~/.local/share/zavel2), or a fresh
// one against the local test server with "--demo"; one running program per
// data root; the main window; the message loop.
#include <QApplication>

#include <cstdio>
#include <unistd.h>

#include "mainwin/app/EngineChatter.h"
#include "mainwin/app/ProgramRun.h"
#include "platform/desktop/FontAliases.h"
#include "platform/memory/FreedMemory.h"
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
    return runTheProgram(QApplication::arguments());
}
