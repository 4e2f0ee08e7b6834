#pragma once
// The desktop's icon for a file, as far as the platform knows one.
#include <string>

class QIcon;

// icon receives the icon of the existing file (a Shift_JIS path); it is left
// as it was when the file does not exist or no icon is known for it.
void LoadFileIcon(const std::string& file, QIcon& icon);
