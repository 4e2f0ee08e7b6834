#include "shared/desktop/OutsideLaunch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/text/Sjis.h"
#include "platform/jobs/WatchedProcess.h"
#include "shared/desktop/StatusText.h"

namespace {

std::function<bool(const std::string&)> g_desktopOpener;

// xdg-open's exit status when no program of the desktop takes the address.
constexpr int kXdgOpenNoMethod = 3;

void say(const std::string& sjisText) { SetStatusText(sjisText, StatusPaneMain, 0, false); }

std::string withDetail(std::string text, const QString& detail)
{
    if (!detail.isEmpty())
        text += " (" + qstringToSjis(detail) + ")";
    return text;
}

std::string nothingOpensText(const std::string& shown)
{
    return utf8ToSjis("「") + shown + utf8ToSjis("」を開くプログラムが見つからないため、開けませんでした。");
}

std::string openerFailedText(const std::string& shown, const QString& detail)
{
    return withDetail(utf8ToSjis("「") + shown + utf8ToSjis("」を開けませんでした。"), detail);
}

// A sandbox hands addresses to its portal, which the toolkit speaks.
bool inSandbox()
{
    return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
}

// The opener is watched while the program runs: what it answers is known
// only when it ends. It may outlive the program (a browser it waits for,
// a slow desktop): the program's end never ends it.
bool runXdgOpen(const QString& xdgOpen, const QUrl& url, const std::string& shown)
{
    QString detail;
    const auto ended = [shown](const ProcessEnd& end) {
        if (!end.crashed && end.code == 0)
            return;
        if (!end.crashed && end.code == kXdgOpenNoMethod)
            say(nothingOpensText(shown));
        else
            say(openerFailedText(shown, end.crashed ? QStringLiteral("xdg-open: signal %1").arg(end.code)
                                                    : QStringLiteral("xdg-open: exit status %1").arg(end.code)));
    };
    if (startWatchedProcess(xdgOpen, {QString::fromLatin1(url.toEncoded())}, QString(), ended, &detail))
        return true;
    SayNotStarted(utf8ToSjis("デスクトップの開くプログラム"), "xdg-open", detail);
    return false;
}

}  // namespace

std::string NotStartedText(const std::string& sjisWhat, const std::string& sjisProgram, const QString& detail)
{
    return withDetail(sjisWhat + utf8ToSjis("「") + sjisProgram + utf8ToSjis("」を起動できませんでした。"), detail);
}

void SayNotStarted(const std::string& sjisWhat, const std::string& sjisProgram, const QString& detail)
{
    say(NotStartedText(sjisWhat, sjisProgram, detail));
}

bool StartOutsideProgramQuietly(const QString& program, const QStringList& args, const QString& folder,
                                QString* detail)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setWorkingDirectory(folder);
    const bool started = process.startDetached();
    if (!started && detail)
        *detail = process.errorString();
    return started;
}

bool StartOutsideProgram(const std::string& sjisWhat, const QString& program, const QStringList& args,
                         const QString& folder)
{
    QString detail;
    if (StartOutsideProgramQuietly(program, args, folder, &detail))
        return true;
    SayNotStarted(sjisWhat, qstringToSjis(program), detail);
    return false;
}

bool OpenWithDesktop(const QUrl& url, const std::string& sjisShown)
{
    if (g_desktopOpener) {
        if (g_desktopOpener(url.toString().toStdString()))
            return true;
        say(nothingOpensText(sjisShown));
        return false;
    }
    const QString xdgOpen = inSandbox() ? QString() : QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty())
        return runXdgOpen(xdgOpen, url, sjisShown);
    // No xdg-open: the toolkit looks for a browser of its own ($BROWSER and
    // the usual names) and says whether it found one.
    if (QDesktopServices::openUrl(url))
        return true;
    say(nothingOpensText(sjisShown));
    return false;
}

void setDesktopOpener(std::function<bool(const std::string& url)> opener) { g_desktopOpener = std::move(opener); }
