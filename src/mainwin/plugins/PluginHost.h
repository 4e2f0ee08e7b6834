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
// itself owned by that user, no link, and not writable by group or others.
// The file is judged from its headers before it is loaded: one the loader
// would crash on, no shared object of this machine, Init or Execute not
// found by their plain names, or a library it needs from its RPATH or
// RUNPATH (or by a path) that fails the same owner checks, is refused
// without any of its code running, its constructors included; libraries
// from the system's own search paths are taken as they are. What is
// accepted runs with the user's rights: the owner and permission checks keep
// other users from planting a library, they say nothing of what it does.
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
    // folder is no error: nothing loads.
    void load(const std::string& folder);
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
    const std::vector<PluginRefusal>& refusals() const { return refusals_; }

    // Calls Execute of plug-in number plugin with index; -1 (and no call)
    // for a plug-in that is not loaded.
    int execute(size_t plugin, int index);
    // Calls each UnInit that exists and unloads every library, in load order.
    void unloadAll();

    // Why a folder may not be loaded from; empty when it may (UTF-8).
    static std::string checkFolder(const std::string& folder);
    // Why a file of a checked folder may not be loaded; empty when it may.
    static std::string checkFile(const std::string& path);

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<PluginRefusal> refusals_;
};
