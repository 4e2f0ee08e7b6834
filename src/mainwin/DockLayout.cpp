/*
 * Moves the arrangement of the main window's docks and tool bars between the window and a small
 * text file, and builds a fixed arrangement from code. Saving stores Qt's binary window state as
 * one base64 line; loading takes it back only when the version line matches kDockLayoutVersion,
 * which Qt also checks inside the state. A failed load changes nothing by itself, so the caller
 * has to turn to the built-in arrangement.
 */
#include "mainwin/DockLayout.h"

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>

#include "platform/AtomicFile.h"
#include "platform/StringList.h"

namespace {

constexpr int kDefaultTreeWidth = 205;
constexpr int kDefaultListHeight = 191;

// The value of key in section [Dock]; false when it is not there.
bool dockValue(const StringList& lines, const std::string& key, std::string& out)
{
    // A key counts only while the latest header is [Dock]; a line such as "[View]" ends the
    // section, so a key of the same name there is not taken.
    bool inSection = false;
    for (const std::string& raw : lines.lines()) {
        std::string line = raw;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = line == "[Dock]";
            continue;
        }
        // Only the "=" after the key is cut off, so the "=" padding at the end of base64 text
        // stays in the value.
        if (inSection && line.compare(0, key.size() + 1, key + "=") == 0) {
            out = line.substr(key.size() + 1);
            return true;
        }
    }
    return false;
}

}  // namespace

bool loadDockLayout(QMainWindow* window, const std::string& path)
{
    StringList lines;
    if (!lines.loadFromFile(path))
        return false;
    std::string version, state;
    if (!dockValue(lines, "Version", version) || version != std::to_string(kDockLayoutVersion) ||
        !dockValue(lines, "State", state) || state.empty())
        return false;
    // A character outside base64 makes the decoding fail instead of being skipped, so no garbled
    // state reaches restoreState.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(state),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    return window->restoreState(*decoded, kDockLayoutVersion);
}

bool saveDockLayout(QMainWindow* window, const std::string& path)
{
    const QByteArray state = window->saveState(kDockLayoutVersion).toBase64();
    const std::string text = "[Dock]\r\nVersion=" + std::to_string(kDockLayoutVersion) + "\r\nState=" +
                             state.toStdString() + "\r\n";
    return writeFileAtomic(path, text);
}

void buildDefaultDockLayout(QMainWindow* window, QDockWidget* frmA, QDockWidget* frmB, QDockWidget* frmC,
                            QDockWidget* frmD)
{
    // Removing a dock also hides it, which is why the visible ones need show() after they are
    // placed.
    for (QDockWidget* d : {frmA, frmB, frmC, frmD}) {
        window->removeDockWidget(d);
        d->setFloating(false);
    }
    window->addDockWidget(Qt::LeftDockWidgetArea, frmA);
    window->addDockWidget(Qt::RightDockWidgetArea, frmB);
    window->splitDockWidget(frmB, frmC, Qt::Vertical);
    window->addDockWidget(Qt::LeftDockWidgetArea, frmD);
    window->splitDockWidget(frmA, frmD, Qt::Vertical);
    for (QDockWidget* d : {frmA, frmB, frmC})
        d->show();
    frmD->hide();
    window->resizeDocks({frmA}, {kDefaultTreeWidth}, Qt::Horizontal);
    window->resizeDocks({frmB}, {kDefaultListHeight}, Qt::Vertical);
}
