#pragma once
// Plug-in libraries: shared objects in the "PlugIns" folder of the data root
// that add commands to the tools menu. Each exports, with C linkage,
//
//   int  Init(char* name, char* commands);  // fills two 256-byte buffers
//   int  Execute(int index);                // low byte non-zero: check mark
//   void UnInit(void);                      // optional, before unloading
//
// Init writes the plug-in's menu name and its command names separated by TAB
// (Shift_JIS, NUL-terminated) and returns the number of commands.
//
// A library runs with the program's rights, so the host is careful about
// what it loads: only regular ".so" files (no symbolic links) owned by the
// user who runs the program and writable by nobody else, in a folder that is
// itself owned by that user, no link, and not writable by group or others;
// every folder on the way to the file from "/" must be root's or the user's
// and writable by nobody else (a sticky one, as /tmp, only where the entry
// on the way is root's or the user's). Before the program loads a file:
//  - a few header fields give a plain word for a library of another
//    machine, a 32-bit one, or a file cut short; a file that names audit
//    libraries or another program interpreter is refused there, before any
//    process runs (the loader's listing would run the former and take the
//    latter for itself, where a load does neither);
//  - the system's loader is asked which libraries the file brings in (it
//    maps them in a process of its own without running any of their code)
//    and its answer is read whole and understood line by line, or the file
//    is refused: each library, on the whole way to it from "/" and behind
//    every link, must be safe from other users as above, so none can have
//    been planted by another user; the system's own libraries are root's
//    and pass as they are;
//  - the file is loaded in a process apart with every symbol bound at once
//    (its constructors run there, Init and Execute do not): a crash, a
//    signal, an exit, a symbol nothing defines or a hang refuses it. The
//    files are loaded there one after another; one that fails after another
//    has loaded is tried again alone, since the other may have caused it.
//    However that process ends, whatever it started in its process group is
//    killed and waited for.
// The loader is asked of the files side by side; the program then loads
// each accepted one the same way, one after another. A record names the
// files under way before anything of them runs (their trial or their load).
// Only the program's own load of a file (its constructors and Init run in
// the program) counts against it: a start that ends while files are checked
// or tried in processes apart, which cannot end the program, blames none of
// them, and at the next start each is tried alone. A start that ends while
// the program loads a file counts against that file; after two such ends
// with no start getting to its end between them, the file is skipped until
// it is replaced (also rewritten in place). A start that gets to its end
// ends every count. A record that cannot be read (not
// a regular file, a link, too large) is moved aside once, with a word in
// notice(), and a new one begins; one whose place cannot be written loads
// no plug-in at that start.
// What is accepted runs with the user's rights: the checks keep other users
// from planting a library and one broken file from stopping the start; they
// say nothing of what the plug-in does.
#include <memory>
#include <string>
#include <vector>

class QLibrary;

struct PluginRefusal {
    std::string file;    // the file name, as the file system has it
    std::string reason;  // UTF-8, Japanese
};

class PluginHost {
public:
    using InitFn = int (*)(char* name, char* commands);
    using ExecuteFn = int (*)(int index);
    using UnInitFn = void (*)();

    // Size of each buffer Init may fill, its terminating NUL included.
    static constexpr int kBufferSize = 256;
    // At most this many commands are taken from one plug-in.
    static constexpr int kMaxCommands = 64;

    struct Plugin {
        std::string file;                   // file name in the folder
        std::string name;                   // Shift_JIS menu name
        int count = 0;                      // Init's answer, clamped to -1 .. kMaxCommands
        std::vector<std::string> commands;  // Shift_JIS, count entries (none when count <= 0)
        std::unique_ptr<QLibrary> library;
        ExecuteFn execute = nullptr;
        UnInitFn unInit = nullptr;
    };

    PluginHost();
    ~PluginHost();  // unloads what is still loaded
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads every acceptable ".so" of folder (ends in "/"), in name order,
    // calling Init on each. Refused files are listed in refusals(). A missing
    // folder is no error: nothing loads. record names the file that keeps
    // the plug-ins under way and those that ended earlier starts (none kept
    // when empty); one that cannot be read is moved aside (see notice()),
    // one that cannot be moved aside or written is a refusal named by its
    // path, and no plug-in loads.
    void load(const std::string& folder, const std::string& record = {});
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
    const std::vector<PluginRefusal>& refusals() const { return refusals_; }
    // What the user is told besides the refusals: where an unreadable
    // record was moved (UTF-8, Japanese; empty when nothing happened).
    const std::string& notice() const { return notice_; }

    // Calls Execute of plug-in number plugin with index; -1 (and no call)
    // for a plug-in that is not loaded.
    int execute(size_t plugin, int index);
    // Calls each UnInit that exists and unloads every library, in load order.
    void unloadAll();

    // The program that tries a load in a process of its own: by default
    // "zavel2-pluginprobe" beside the running program.
    static void setProbeProgram(const std::string& path);
    static std::string probeProgram();
    // How long the loader's answer and the trial load may take, each.
    static void setTimeLimit(int milliseconds);

    // Why a folder may not be loaded from; empty when it may (UTF-8).
    static std::string checkFolder(const std::string& folder);
    // Why a file of a checked folder may not be loaded; empty when it may.
    static std::string checkFile(const std::string& path);

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<PluginRefusal> refusals_;
    std::string notice_;
};
