// Placeholder bodies, so that the model links while these operations are
// being written. Whoever implements them replaces this file (or deletes it
// and puts the real bodies in files of their own).
#include "model/TCh2Object.h"

void TCh2Object::ToggleBookmark(TCh2Thread*, int) {}
void TCh2Object::AddBoardBookmark(int, const std::string&, const std::string&, const std::string&) {}
int TCh2Object::BookmarkState(const std::string&) const { return 0; }
void TCh2Object::ShowBookmarks(StringList&, StringList&, bool, ThreadListUi*, TreeUi*) {}
int TCh2Object::DeleteLog(const std::string&, const std::string&, int) { return -1; }
void TCh2Object::DeleteBoard(UiHandle) {}
void TCh2Object::DeleteRssEntry(UiHandle) {}
