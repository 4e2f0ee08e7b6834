#pragma once
// Room for a text of many megabytes (a whole log as it comes, or as it
// unpacks), asked for at once.
#include <cstddef>
#include <string>

// Reserves room for bytes in s. Room of several megabytes is also offered
// to the system in large pages: written once from start to end, a 16 MB
// log would otherwise fault in four thousand small pages, a cost that on
// some machines outweighs the copy itself.
void reserveLargeText(std::string& s, size_t bytes);
