#pragma once
// Dock.ini: the layout of the main window's panes and tool bars.
//
//   [Dock]
//   Version=1
//   State=<the window's saved state, base64>
//
// A missing file, another version or a state the window cannot restore
// leaves the layout to buildDefaultDockLayout.
#include <string>

class QDockWidget;
class QMainWindow;

inline constexpr int kDockLayoutVersion = 1;

// Restores the layout from path. False when nothing was restored.
bool loadDockLayout(QMainWindow* window, const std::string& path);
// Writes the window's layout to path (atomically). False when it was not written.
bool saveDockLayout(QMainWindow* window, const std::string& path);

// The built-in layout: the board tree on the left, 205 pixels wide; to its
// right the thread lists on top, 191 pixels high, with the thread viewer
// below them; the favourite boards below the board tree, shown only when
// the settings say so.
void buildDefaultDockLayout(QMainWindow* window, QDockWidget* frmA, QDockWidget* frmB, QDockWidget* frmC,
                            QDockWidget* frmD);
