#pragma once
// The desktop's icon for a file, as far as the platform knows one.
#include <string>

class QIcon;

// icon receives the icon of the existing file (a Shift_JIS path); it is left
// as it was when the file does not exist or no icon is known for it.
void LoadFileIcon(const std::string& file, QIcon& icon);

// What decides a file's icon, as a key that files sharing an icon share: a
// folder, or a file by its suffix (letters made small) and whether it can
// be run. "" when the file (a Shift_JIS path) does not exist.
std::string FileIconKind(const std::string& file);
