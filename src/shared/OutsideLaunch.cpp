/*
 * Starts programs outside this one and hands addresses to the desktop, telling failures in the
 * main status pane. OpenWithDesktop picks the way: a registered opener first, then xdg-open
 * outside a sandbox, then Qt's own opener. xdg-open is watched as a child, so its failure is told
 * after the call has returned; other programs are started detached and only a failed start is
 * noticed.
 */
#include "shared/OutsideLaunch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "platform/Sjis.h"
#include "shared/StatusText.h"

namespace {

// While this is set it takes every address in place of xdg-open and Qt; an empty function brings
// those back.
std::function<bool(const std::string&)> g_desktopOpener;

// xdg-open's exit status when no program of the desktop takes the address.
constexpr int kXdgOpenNoMethod = 3;

void say(const std::string& sjisText) { SetStatusText(sjisText, StatusPaneMain, 0, false); }

// Adds the reason in brackets, such as " (xdg-open: exit status 2)"; with an empty detail the text
// stays as it is.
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

// The opener is one of the program's children until it ends: what it
// answers is known only then. Its output goes where the program's goes.
void runXdgOpen(const QString& xdgOpen, const QUrl& url, const std::string& shown)
{
    // The process must outlive this function, so it lives on the heap; one of the two handlers
    // below deletes it, or the application object does at exit.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(xdgOpen);
    // toEncoded gives percent-encoded ASCII, so the Latin-1 step loses nothing.
    process->setArguments({QString::fromLatin1(url.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // shown is captured by value because the caller's string may be gone when the opener ends.
    QObject::connect(process, &QProcess::finished, process, [process, shown](int code, QProcess::ExitStatus how) {
        process->deleteLater();
        if (how == QProcess::NormalExit && code == 0)
            return;
        if (how == QProcess::NormalExit && code == kXdgOpenNoMethod)
            say(nothingOpensText(shown));
        else
            say(openerFailedText(shown, how == QProcess::NormalExit
                                            ? QStringLiteral("xdg-open: exit status %1").arg(code)
                                            : QStringLiteral("xdg-open: ") + process->errorString()));
    });
    // A process that never started emits no finished signal, so that case is told and cleaned up
    // here. Other errors are passed over: a crash also emits finished, and would otherwise be told
    // twice.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        SayNotStarted(utf8ToSjis("デスクトップの開くプログラム"), "xdg-open", process->errorString());
    });
    // Started after both handlers are connected, so that an early failure is not missed.
    process->start();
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
    // A detached program keeps running when this object goes out of scope, and its exit status is
    // not known here. detail is written on failure only and may be null.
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
    // In a sandbox the path stays empty, which leads past xdg-open to Qt's opener below.
    const QString xdgOpen = inSandbox() ? QString() : QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty()) {
        runXdgOpen(xdgOpen, url, sjisShown);
        // True means only that the opener was launched; a later failure reaches the user through
        // the status bar, not the caller.
        return true;
    }
    // No xdg-open: the toolkit looks for a browser of its own ($BROWSER and
    // the usual names) and says whether it found one.
    if (QDesktopServices::openUrl(url))
        return true;
    say(nothingOpensText(sjisShown));
    return false;
}

void setDesktopOpener(std::function<bool(const std::string& url)> opener) { g_desktopOpener = std::move(opener); }
