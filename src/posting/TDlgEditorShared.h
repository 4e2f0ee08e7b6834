#pragma once
// What the compose window's pieces (TDlgEditor*.cpp: the window and its
// editing page, its sending and closing, its pages of the board's rules)
// share among themselves. Not for use outside the window.
#include <QString>

#include <string>
#include <vector>

#include "platform/text/DateTime.h"

class QComboBox;

namespace editorwindow {

// Heights up to this are a rolled-up or squeezed window, never saved.
constexpr int kMinSavedHeight = 50;

QString q(const char* utf8);
// Shift_JIS text as a text box shows it: LF line ends.
QString widgetText(const std::string& sjis);
// A combo box's items, in Shift_JIS.
std::vector<std::string> comboItems(const QComboBox* box);
// Tells on the status bar where the body's file was kept for the reader, and why.
void sayFileKept(const std::string& path, const std::string& utf8Why);
// Writes bytes under a name of the current time that no file of folder has;
// the name, or "" where it could not be written.
std::string writeUnderFreshName(const std::string& folder, std::string (*nameOf)(TDateTime), const std::string& bytes);

}  // namespace editorwindow
