#pragma once
// Whether a plug-in file may be loaded, asked of those who decide: a few
// header fields tell the user plainly of a library of another machine or a
// file cut short, and of what would make the loader's listing run code or
// answer otherwise than a load does; the system's loader says which
// libraries the file would bring in (they must be as safe from other users
// as the file itself); and a process of its own loads the file, every
// symbol bound at once, so that a file whose loading crashes, hangs or ends
// the process stops that process and not the program.
#include <string>
#include <vector>

namespace pluginfile {

// Why the regular file or folder at path may not be trusted with the user's
// rights: a link, not a file (folder), owned by someone else (root is also
// accepted when rootToo), or writable by group or others. Empty when it may.
// UTF-8, Japanese.
std::string checkOwnedEntry(const std::string& path, bool folder, bool rootToo);

// Why the regular file at the absolute path may not be trusted, judged on
// the whole way to it: every folder from "/" down, on the path as written
// and behind every link met on the way, must be root's or the user's and
// writable by nobody else, save a sticky folder (as /tmp) whose entry on the
// way is root's or the user's (nobody else can rename or remove it there);
// the file itself must be root's or the user's and writable by nobody else.
// what names the file in the reason ("依存ライブラリ"). Empty when it may.
std::string checkPathFromRoot(const std::string& path, const std::string& what);

// Why the file at path is no shared object of this machine the loader could
// map whole (another machine, 32-bit, the other byte order, not a shared
// object, cut short), or one the loader's listing would treat otherwise than
// a load does: audit libraries it names (DT_AUDIT, DT_DEPAUDIT), which the
// listing loads and runs while a load never does, or a program interpreter
// other than the program's own loader, which changes which libraries the
// listing takes for the loader itself. Empty when none. Bounded reads of the
// headers and of the dynamic section, as the loader sees them once mapped.
// UTF-8, Japanese.
std::string checkHeader(const std::string& path);

// Why the loader's answer to "--list" (one library a line) may not be
// trusted: a line that is neither a library it resolved nor one of its own
// known lines (the kernel's vDSO, "statically linked"), an answer that does
// not end its last line, a library it did not find or found by a relative
// path, or one that fails checkPathFromRoot. Empty when every library is
// safe.
std::string checkLoaderAnswer(const std::string& answer);

// Why the libraries the system's loader would bring in with the file at
// path may not be trusted: the loader is asked (it only maps them, in a
// process of its own, nothing of them runs) and its answer, read whole,
// must pass checkLoaderAnswer. A loader that fails, an answer not read to
// its end, or longer than timeoutMs refuses the file. Only after
// checkHeader has passed.
std::string checkDependencies(const std::string& path, int timeoutMs);

// Loads the file at path in a process of its own (the program probe, with
// the program's environment), every symbol bound at once, and unloads it;
// why that failed (the loader's words, a signal, an exit, no Init or
// Execute, longer than timeoutMs) or empty when it loaded. Its constructors
// and destructors run there, never Init or Execute. However the probe ends,
// every process of its process group (what the library started there) is
// killed and waited for.
std::string probeLoad(const std::string& path, const std::string& probe, int timeoutMs);

// The same for several files, loaded and unloaded one after another in one
// process (all within timeoutMs): how many loaded, in order, and why the
// next did not (empty when all did). That failure may come of what a file
// before it left behind: it surely belongs to the file only when no file
// loaded before it.
struct Trial {
    size_t loaded = 0;
    std::string reason;
};
Trial probeLoad(const std::vector<std::string>& paths, const std::string& probe, int timeoutMs);

// The system loader the program itself was started by (its PT_INTERP),
// else the machine's usual one.
std::string systemLoader();

}  // namespace pluginfile
