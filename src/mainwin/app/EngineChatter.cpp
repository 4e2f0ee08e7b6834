/*
 * Keeps the browser engine quiet at two levels: environment variables set for it beforehand, and a
 * Qt message handler for what still gets through. One verbose flag, worked out from the arguments
 * and the environment, turns both off. The handler that installation returns is kept in a
 * file-level pointer, so the filter can pass on what it does not drop.
 */
#include "mainwin/app/EngineChatter.h"

#include <QByteArray>

#include <cstring>

namespace {

QtMessageHandler previousHandler = nullptr;

void filteringHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (isEngineChatter(type, context.category, message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

bool engineVerboseWanted(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--verbose") == 0)
            return true;
    const QByteArray env = qgetenv("ZAVEL2_VERBOSE");
    return !env.isEmpty() && env != "0";
}

void quietEngineEnvironment(bool verbose)
{
    if (verbose)
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A user who asks the engine for logs of any kind gets them as asked.
    if (!flags.contains("--log-level") && !flags.contains("--enable-logging") && !flags.contains("--v=") &&
        !flags.contains("--vmodule")) {
        // Flags already set are kept and the new one goes after a space: "--foo" becomes "--foo
        // --log-level=3".
        if (!flags.isEmpty())
            flags += ' ';
        flags += "--log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false;qt.webenginecontext.debug=false");
}

bool isEngineChatter(QtMsgType type, const char* category, const QString& message)
{
    // Checked before the category, so a critical or fatal message is shown wherever it comes from.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        return false;
    if (category && std::strcmp(category, "qt.webenginecontext") == 0)
        return true;
    if (!category || std::strcmp(category, "default") != 0)
        return false;
    static const char* const notices[] = {"Sandboxing disabled by user.", "No suitable graphics backend found"};
    // The whole text has to match; a longer message that only contains a notice still passes.
    for (const char* notice : notices)
        if (message == QLatin1String(notice))
            return true;
    return false;
}

void dropEngineChatter(bool verbose)
{
    if (verbose)
        return;
    previousHandler = qInstallMessageHandler(filteringHandler);
}
