#pragma once
// What the dynamic loader would make of a plug-in file, told from its
// headers alone before anything of it is mapped, so that a file the loader
// would crash on, a library of another machine, exports the loader would not
// find by their plain names, or a dependency someone else could plant are
// refused without any of their code running.
//
// Only the headers and the tables the loader reads are looked at, each with a
// bounded read: a huge (or sparse) file costs no more than a small one.
#include <string>
#include <vector>

namespace pluginfile {

// Why the regular file or folder at path may not be trusted with the user's
// rights: a link, not a file (folder), owned by someone else (root is also
// accepted when rootToo), or writable by group or others. Empty when it may.
// UTF-8, Japanese.
std::string checkOwnedEntry(const std::string& path, bool folder, bool rootToo);

// Why the shared object at path (an absolute or relative path to a file the
// owner checks accepted) may not be loaded as a plug-in exporting each of
// functions; empty when it may. Its dependencies found through its RPATH or
// RUNPATH (and theirs) must pass the owner checks and be sound libraries too;
// those from the system's own search paths are not looked at. UTF-8, Japanese.
std::string check(const std::string& path, const std::vector<std::string>& functions);

}  // namespace pluginfile
