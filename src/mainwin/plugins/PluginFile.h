#pragma once
// Whether a plug-in file may be loaded, asked of those who decide: a few
// header fields tell the user plainly of a library of another machine or a
// file cut short; the system's loader says which libraries the file would
// bring in (they must be as safe from other users as the file itself); and
// a process of its own loads the file, every symbol bound at once, so that
// a file whose loading crashes, hangs or ends the process stops that
// process and not the program.
#include <string>

namespace pluginfile {

// Why the regular file or folder at path may not be trusted with the user's
// rights: a link, not a file (folder), owned by someone else (root is also
// accepted when rootToo), or writable by group or others. Empty when it may.
// UTF-8, Japanese.
std::string checkOwnedEntry(const std::string& path, bool folder, bool rootToo);

// Why the file at path is no shared object of this machine the loader could
// map whole (another machine, 32-bit, the other byte order, not a shared
// object, cut short); empty when it may be one. Bounded reads of the
// headers only. UTF-8, Japanese.
std::string checkHeader(const std::string& path);

// Why the libraries the system's loader would bring in with the file at
// path may not be trusted: each one it resolves, the file it names and the
// folders that hold it, must pass checkOwnedEntry (root's are accepted); one
// it cannot find, a relative path, or a loader that fails or takes longer
// than timeoutMs refuses the file. Nothing of the file or of its libraries
// runs: the loader only maps them, in a process of its own.
std::string checkDependencies(const std::string& path, int timeoutMs);

// Loads the file at path in a process of its own (the program probe, with
// the program's environment), every symbol bound at once, and unloads it;
// why that failed (the loader's words, a signal, an exit, no Init or
// Execute, longer than timeoutMs) or empty when it loaded. Its constructors
// and destructors run there, never Init or Execute.
std::string probeLoad(const std::string& path, const std::string& probe, int timeoutMs);

// The system loader the program itself was started by (its PT_INTERP),
// else the machine's usual one.
std::string systemLoader();

}  // namespace pluginfile
