#pragma once
// What the main window's files share: the caption of its messages, the
// files of the settings folder it reads at its start and writes at its
// close, and the features its panes are docked with.
#include <QDockWidget>

namespace mainwinshared {

inline constexpr const char* kCaption = "Zavel2 Message";
inline constexpr int kIconInformation = 0x40;
inline constexpr const char* kDockFile = "Dock.ini";
inline constexpr const char* kUrlHistoryFile = "UrlList.txt";
inline constexpr const char* kFindTitleHistoryFile = "FindTitleList.txt";
inline constexpr const char* kFindHistoryFile = "FindList.txt";
inline constexpr const char* kToolbarConfFile = "ToolbarConf.ini";
inline constexpr const char* kButtonFile = "Button.ini";
inline constexpr const char* kRowFile = "Row.ini";
// The names of the temporary folder's files that outlive the exit.
inline constexpr const char* kKeptTempFilesList = "KeptTempFiles.txt";
// How soon a close or a hand-over that met a running transfer is tried again.
inline constexpr int kLiveWaitRetryMs = 100;

inline constexpr QDockWidget::DockWidgetFeatures kPaneFeatures =
    QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
// The thread viewer never floats.
inline constexpr QDockWidget::DockWidgetFeatures kViewerFeatures =
    QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable;

}  // namespace mainwinshared
