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

// What a relative path read from outside text (a journal, a list) names
// below one of the data folders, looked at on disk without following a
// link.
enum class PathBelow {
    Sound,   // a safe relative path, and no folder on its way is a symbolic link
    Unsafe,  // no safe relative path (isSafeRelativePath): it could leave the folder
    Link,    // a folder on its way is a symbolic link, which could lead anywhere
};

// The folders on the way are those from folder down: every segment of a
// path in the folder form ("HOST/BOARD/", the last folder too), every
// segment but the last of a file's path (what the file itself may be is the
// caller's to judge). folder itself is not looked at: it is one of the data
// folders. A folder that does not exist (yet), or a file in a folder's
// place, ends the way there: nothing below it can be reached.
PathBelow pathBelow(const std::string& folder, std::string_view rel, bool folderForm);

// Names on disk are the file system's bytes (UTF-8 here); Shift_JIS stays
// inside files. A folder or file name that comes from Shift_JIS text (a
// setting, a list file, a post) becomes a name on disk through the first, and
// a name read from disk becomes Shift_JIS text again through the second:
// every path is handled in its disk form in between.
std::string sjisToDiskName(std::string_view sjis);
std::string diskNameToSjis(std::string_view onDisk);
