#pragma once
// A process and everything it started (the browser engine's helper
// processes, the zygote's children), read from /proc, with their
// proportional set size: what the whole program costs in memory, shared
// pages split between the processes that map them.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace proctree {

struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;  // the kernel's short command name
};

// Every process of the system that /proc lets us read.
inline std::vector<Process> allProcesses()
{
    std::vector<Process> out;
    DIR* dir = opendir("/proc");
    if (!dir)
        return out;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string stat;
        if (!std::getline(in, stat))
            continue;
        // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses.
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        Process p;
        p.pid = static_cast<pid_t>(pid);
        p.name = stat.substr(open + 1, close - open - 1);
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2)
            continue;
        p.parent = parent;
        out.push_back(p);
    }
    closedir(dir);
    return out;
}

// root and its descendants, root first.
inline std::vector<Process> processTree(pid_t root)
{
    const std::vector<Process> all = allProcesses();
    std::multimap<pid_t, const Process*> children;
    const Process* top = nullptr;
    for (const Process& p : all) {
        children.emplace(p.parent, &p);
        if (p.pid == root)
            top = &p;
    }
    std::vector<Process> out;
    if (!top)
        return out;
    out.push_back(*top);
    for (size_t i = 0; i < out.size(); ++i) {
        auto [from, to] = children.equal_range(out[i].pid);
        for (auto it = from; it != to; ++it)
            out.push_back(*it->second);
    }
    return out;
}

// The processes below root, root not counted.
inline int descendantCount(pid_t root)
{
    const size_t n = processTree(root).size();
    return n > 0 ? static_cast<int>(n) - 1 : 0;
}

// One process's memory in kB, from /proc/PID/smaps_rollup.
struct Memory {
    long pss = -1;      // -1 when it cannot be read (gone, or another user's)
    long privateKb = 0; // pages no other process maps (clean and dirty)
};

inline Memory processMemory(pid_t pid)
{
    Memory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 4, "Pss:") == 0)
            m.pss = std::strtol(line.c_str() + 4, nullptr, 10);
        else if (line.compare(0, 14, "Private_Clean:") == 0)
            m.privateKb += std::strtol(line.c_str() + 14, nullptr, 10);
        else if (line.compare(0, 14, "Private_Dirty:") == 0)
            m.privateKb += std::strtol(line.c_str() + 14, nullptr, 10);
    }
    return m;
}

// Pss of one process in kB; -1 when it cannot be read.
inline long pssKb(pid_t pid) { return processMemory(pid).pss; }

// What a process is for: the value of its "--type=" argument (Chromium's
// helper processes: "zygote", "renderer", "utility", "gpu-process"), else
// "main" for root itself and its name for any other.
inline std::string processKind(const Process& p, pid_t root)
{
    if (p.pid == root)
        return "main";
    std::ifstream in("/proc/" + std::to_string(p.pid) + "/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) {
        if (arg.compare(0, 7, "--type=") == 0)
            return arg.substr(7);
    }
    return p.name;
}

// PSS depends on what else runs: pages of a library that other programs map
// too count in part. The private pages do not.
struct TreeMemory {
    long pssKb = 0;     // summed over the processes that could be read
    long privateKb = 0;
    int processes = 0;  // read
    std::map<std::string, long> kbByKind;      // by processKind
    std::map<std::string, int> countByKind;
};

inline TreeMemory treeMemory(pid_t root)
{
    TreeMemory m;
    const std::vector<Process> tree = processTree(root);
    std::map<pid_t, std::string> kinds;
    for (const Process& p : tree)
        kinds[p.pid] = processKind(p, root);
    for (const Process& p : tree) {
        const Memory mem = processMemory(p.pid);
        if (mem.pss < 0)
            continue;
        const long kb = mem.pss;
        m.pssKb += kb;
        m.privateKb += mem.privateKb;
        ++m.processes;
        std::string kind = kinds[p.pid];
        // What a zygote forks keeps the zygote's arguments: the renderers.
        if (kind == "zygote" && kinds[p.parent] == "zygote")
            kind = "renderer";
        m.kbByKind[kind] += kb;
        ++m.countByKind[kind];
    }
    return m;
}

}  // namespace proctree
