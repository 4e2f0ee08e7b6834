/*
 * Decides where a URL opens and sends it there. The two WithKeys functions combine settings and
 * modifier keys, then call the built-in browser's host or plan an outside launch. The plan is made
 * apart from the launch, so a registered launcher can receive it in place of the real start. Files
 * and mail addresses skip these choices and go straight to the desktop.
 */
#include "shared/desktop/OpenInBrowser.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include "platform/text/Sjis.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/settings/Settings.h"
#include "shared/text/UrlHelpers.h"

namespace {

BuiltinBrowserHost* g_builtinHost = nullptr;
std::function<void(const OutsideBrowserLaunch&)> g_launcher;

void launchOutside(const OutsideBrowserLaunch& plan) {
    // The launcher gets every plan, refused ones included.
    if (g_launcher) {
        g_launcher(plan);
        return;
    }
    switch (plan.kind) {
    case OutsideBrowserLaunch::Refused:
        return;
    case OutsideBrowserLaunch::SystemHandler:
        // Tolerant parsing lets Qt mend small errors such as a stray blank or percent sign; the
        // second argument keeps the text as given for the status bar.
        OpenWithDesktop(QUrl(sjisToQString(plan.url), QUrl::TolerantMode), plan.url);
        return;
    case OutsideBrowserLaunch::Program:
        // The URL is one argument of the program's argument list; no shell
        // ever sees it, so blanks and quotes in it change nothing.
        StartOutsideProgram(utf8ToSjis("ブラウザ"), sjisToQString(plan.program), {sjisToQString(plan.url)});
        return;
    }
}

void openOutside(const std::string& url, const std::string& program) {
    launchOutside(planOutsideBrowserLaunch(url, program));
}

// Asks the window system for the keys held now, rather than relying on the last event Qt has
// handled.
bool heldModifier(Qt::KeyboardModifier m) {
    return (QGuiApplication::queryKeyboardModifiers() & m) != 0;
}

// The built-in browser cannot show ftp: such addresses always go outside.
bool isFtpUrl(const std::string& url) { return startsWithNoCaseAt(url, 0, "ftp://"); }

}  // namespace

bool OpenFileWithDesktop(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // The path is made absolute first, since a file URL made from a relative path would not name
    // the file on its own.
    return OpenWithDesktop(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()), qstringToSjis(file));
}

bool OpenMailWithDesktop(const std::string& mailtoUrl) {
    return OpenWithDesktop(QUrl(sjisToQString(mailtoUrl), QUrl::TolerantMode), mailtoUrl);
}

bool IsBrowsableUrl(const std::string& url) {
    return IsWebSchemeUrl(url);
}

OutsideBrowserLaunch planOutsideBrowserLaunch(const std::string& url, const std::string& program) {
    OutsideBrowserLaunch plan;
    plan.url = url;
    // An early return leaves kind at its default, Refused. The test for "-" keeps a URL from being
    // read as an option by the program that gets it.
    if (url.empty() || url[0] == '-' || !IsBrowsableUrl(url)) return plan;
    // isFile is false for a folder or a missing path, so a stale browser setting falls back to the
    // system's handler.
    if (!program.empty() && QFileInfo(sjisToQString(program)).isFile()) {
        plan.kind = OutsideBrowserLaunch::Program;
        plan.program = program;
    } else {
        plan.kind = OutsideBrowserLaunch::SystemHandler;
    }
    return plan;
}

void setBuiltinBrowserHost(BuiltinBrowserHost* host) { g_builtinHost = host; }
BuiltinBrowserHost* builtinBrowserHost() { return g_builtinHost; }

void setOutsideBrowserLauncher(std::function<void(const OutsideBrowserLaunch&)> launcher) {
    g_launcher = std::move(launcher);
}

void OpenUrlInBrowserWithKeys(const std::string& url, bool shiftHeld) {
    if (!IsBrowsableUrl(url)) return;
    // The != works as an exclusive or: with the setting on, Shift gives false and the URL goes
    // outside; with it off, Shift gives true and it opens inside. An ftp URL gives false in both
    // cases.
    bool builtIn = Cfg.Main.ZavelBrowser != shiftHeld && !isFtpUrl(url);
    if (builtIn && g_builtinHost)
        g_builtinHost->openInNewTab(url);
    else
        openOutside(url, Cfg.Main.ExecBrowser);
}

void OpenRssUrlInBrowserWithKeys(const std::string& url, bool ctrlHeld, bool shiftHeld) {
    if (!IsBrowsableUrl(url)) return;
    bool builtIn = Cfg.Main.ZavelBrowserRSS != ctrlHeld && !isFtpUrl(url);
    // Ctrl and Shift act independently: Ctrl flips inside or outside, Shift flips new or active
    // tab. With both settings on and only Shift held, builtIn is true and newTab false, so the
    // active tab is used if it shows no thread.
    bool newTab = Cfg.Main.NewTabOpenRSS != shiftHeld;
    if (!builtIn || !g_builtinHost) {
        openOutside(url, Cfg.Main.ExecBrowserRSS);
    } else if (newTab || !g_builtinHost->activeTabShowsWebPage()) {
        g_builtinHost->openInNewTab(url);
    } else {
        g_builtinHost->openInActiveTab(url);
    }
}

void OpenUrlInBrowser(const std::string& url) {
    OpenUrlInBrowserWithKeys(url, heldModifier(Qt::ShiftModifier));
}

void OpenRssUrlInBrowser(const std::string& url) {
    OpenRssUrlInBrowserWithKeys(url, heldModifier(Qt::ControlModifier), heldModifier(Qt::ShiftModifier));
}
