#pragma once
// Checks for paths built from outside text (URLs, list files, posts) before
// they are joined to one of the data folders: segment by segment, a checked
// path can never leave the folder it is joined to.
#include <string>
#include <string_view>

// A single file or folder name: not empty, not "." or "..", no "/" or "\",
// no NUL or other control byte.
bool isSafePathSegment(std::string_view name);

// A relative path of safe segments joined by "/": no leading "/", no empty
// segment. A final "/" is allowed only when folderForm is true, and is then
// required (the form of the data folders, "HOST/BOARD/").
bool isSafeRelativePath(std::string_view path, bool folderForm);

// Names on disk are the file system's bytes (UTF-8 here); Shift_JIS stays
// inside files. A folder or file name that comes from Shift_JIS text (a
// setting, a list file, a post) becomes a name on disk through the first, and
// a name read from disk becomes Shift_JIS text again through the second:
// every path is handled in its disk form in between.
std::string sjisToDiskName(std::string_view sjis);
std::string diskNameToSjis(std::string_view onDisk);
