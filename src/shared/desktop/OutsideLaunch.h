#pragma once
// Handing work to something outside the program: a program started with its
// argument list (never through a shell), or a file or address given to the
// desktop's own opener. Whatever cannot be handed over is said in the status
// bar, in one wording, so that no command seems to have done nothing while
// only the standard error knows why. Main thread only.
#include <QStringList>

#include <functional>
#include <string>

class QUrl;

// "<what>「<program>」を起動できませんでした。", then the system's own
// detail in brackets when there is one. what names the kind of program in
// Shift_JIS ("ブラウザ", "エディタ"; may be empty), program is Shift_JIS.
std::string NotStartedText(const std::string& sjisWhat, const std::string& sjisProgram,
                           const QString& detail = QString());
// The same in the status bar's main pane.
void SayNotStarted(const std::string& sjisWhat, const std::string& sjisProgram, const QString& detail = QString());

// Starts program with args in folder (empty: the program's own), detached.
// When it does not start, the status bar says so (SayNotStarted with what)
// and the result is false.
bool StartOutsideProgram(const std::string& sjisWhat, const QString& program, const QStringList& args,
                         const QString& folder = QString());
// The same without the report, for callers that say it their own way (a
// message box before the program closes); detail receives the system's
// reason.
bool StartOutsideProgramQuietly(const QString& program, const QStringList& args, const QString& folder,
                                QString* detail);

// Hands url to the desktop's opener. Where "xdg-open" is installed (outside
// a sandbox) it is run here and watched: its failure, met only when it ends,
// is said then. Otherwise the toolkit's own opener is asked. The status bar
// names shown (Shift_JIS) when nothing takes the address, when the opener
// does not start, or when it ends in failure. Returns false when it is known
// at once that nothing took it.
bool OpenWithDesktop(const QUrl& url, const std::string& sjisShown);

// Replaces the desktop for the tests: the opener gets the address (encoded)
// and answers whether it took it. Empty restores the desktop.
void setDesktopOpener(std::function<bool(const std::string& url)> opener);
