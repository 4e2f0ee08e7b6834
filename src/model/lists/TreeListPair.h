#pragma once
// The favourites (BookMark.txt) and the thread store (Store.txt) written as
// one change: a thread moved from one to the other is in exactly one of them
// whatever moment the program is stopped at.
//
// Both new contents are written beside their files first ("BookMark.txt.pair",
// "Store.txt.pair"), then a small journal ("TreeLists.journal") whose
// presence says both are complete; then each is renamed over its file and
// the journal goes. The next start (recoverTreeListPair, before the lists
// are read) finishes the renames when a journal is left, and otherwise
// throws away new contents that never got their journal. The files keep
// their format.
#include <string>

class StringList;

// False when either new content or the journal could not be written (both
// files then stay as they were) or a rename failed (the next start finishes
// it).
bool saveTreeListPair(const std::string& confFolder, const StringList& favourites, const StringList& store);

// Finishes or rolls back a pair write that was cut off. Returns true when it
// found one to finish.
bool recoverTreeListPair(const std::string& confFolder);

// A test hook: called with a step's name ("pair-written", "journal-written",
// "first-renamed") as the write passes it.
void setTreeListPairProbe(void (*probe)(const char* step));
