#pragma once
// The drop-down histories of the URL box and of the find boxes:
// most recent first, each text once (compared exactly), at most a fixed
// number of entries.
#include <string>

class StringList;

// Moves text to the top when the list holds it, else inserts it there and
// drops the entry that then stands at position max (one entry: a longer
// list read from a file keeps the rest).
void PushRecentEntry(StringList& list, const std::string& text, int max);
