#pragma once
// The plug-in host's tests share this: a PlugIns folder of the test's own,
// the plug-ins built with the tests copied into it, broken copies of them
// made by changing their headers, and the outcome of a load checked.
#include <gtest/gtest.h>

#include <cerrno>
#include <elf.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "mainwin/plugins/PluginHost.h"
#include "support/TestSupport.h"

namespace pluginhosttest {

namespace fs = std::filesystem;
using testsupport::readFile;

// The tests run from the build tree: the trial-load program is the one
// built beside them.
inline const bool probeSet = [] {
    PluginHost::setProbeProgram(ZAVEL2_PLUGINPROBE);
    return true;
}();

class PluginHostTest : public ::testing::Test {
public:
    testsupport::TempDir root;
    std::string folder;
    std::string log;

    void SetUp() override
    {
        folder = root.file("PlugIns/");
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        log = root.file("calls.txt");
        ::setenv("ZAVEL2_TESTPLUGIN_LOG", log.c_str(), 1);
        ::unsetenv("ZAVEL2_TESTPLUGIN_COUNT");
        ::unsetenv("ZAVEL2_TESTPLUGIN_FILL");
    }
    void TearDown() override
    {
        ::unsetenv("ZAVEL2_TESTPLUGIN_LOG");
        ::unsetenv("ZAVEL2_TESTPLUGIN_COUNT");
        ::unsetenv("ZAVEL2_TESTPLUGIN_FILL");
    }
    // A copy of a built plug-in in the folder, owner-writable only.
    std::string put(const char* built, const std::string& name)
    {
        const std::string to = folder + name;
        fs::copy_file(built, to, fs::copy_options::overwrite_existing);
        ::chmod(to.c_str(), 0755);
        return to;
    }
    std::string calls() const { return testsupport::fileExists(log) ? readFile(log) : std::string(); }

    // Loads the folder after arrange has filled it with a.so and checks the
    // outcome: reason "" when a.so loads, else a part of the reason it is
    // refused for, and then none of its exports was called and, unless
    // triedApart (refused by the trial load in a process of its own, where
    // its constructors do run), no code of it nor of any library it needs
    // ran at all. The test's own process going on is the proof that the
    // program never loaded a file that ends whoever loads it.
    void expectOutcome(const std::function<void(PluginHostTest&)>& arrange, const std::string& reason,
                       const char* initCalls = "Init 2\n", bool triedApart = false)
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        fs::remove(log);
        arrange(*this);
        const std::string loaded = root.file("loaded");
        fs::remove(loaded);
        ::setenv("ZAVEL2_TESTPLUGIN_LOADED", loaded.c_str(), 1);
        PluginHost host;
        host.load(folder);
        ::unsetenv("ZAVEL2_TESTPLUGIN_LOADED");
        if (!triedApart) {
            EXPECT_EQ(testsupport::fileExists(loaded), reason.empty()) << "a constructor ran";
        }
        if (reason.empty()) {
            ASSERT_EQ(host.plugins().size(), 1u);
            EXPECT_TRUE(host.refusals().empty()) << host.refusals()[0].reason;
            EXPECT_EQ(calls(), initCalls);
        } else {
            EXPECT_TRUE(host.plugins().empty());
            ASSERT_EQ(host.refusals().size(), 1u);
            EXPECT_EQ(host.refusals()[0].file, "a.so");
            EXPECT_NE(host.refusals()[0].reason.find(reason), std::string::npos) << host.refusals()[0].reason;
            EXPECT_EQ(calls(), "") << "nothing of a refused library runs";
        }
    }
};

// A built library's bytes with its headers at hand, to make broken copies.
struct ElfCopy {
    std::string bytes;
    explicit ElfCopy(const char* built) : bytes(readFile(built)) {}
    Elf64_Ehdr& header() { return *reinterpret_cast<Elf64_Ehdr*>(bytes.data()); }
    Elf64_Phdr& segment(size_t k) { return reinterpret_cast<Elf64_Phdr*>(bytes.data() + header().e_phoff)[k]; }
    // The k-th program header of type, counted from the last when k < 0.
    Elf64_Phdr& find(uint32_t type, int k = 0)
    {
        std::vector<Elf64_Phdr*> all;
        for (size_t i = 0; i < header().e_phnum; ++i)
            if (segment(i).p_type == type)
                all.push_back(&segment(i));
        EXPECT_FALSE(all.empty());
        return *all.at(k < 0 ? all.size() + size_t(k) : size_t(k));
    }
    // The dynamic entry of tag (the dynamic section lies where the file has it).
    Elf64_Dyn& dynamic(int64_t tag)
    {
        auto* d = reinterpret_cast<Elf64_Dyn*>(bytes.data() + find(PT_DYNAMIC).p_offset);
        while (d->d_tag != tag && d->d_tag != DT_NULL)
            ++d;
        EXPECT_EQ(d->d_tag, tag);
        return *d;
    }
    // The file offset of address vaddr.
    size_t offsetOf(uint64_t vaddr)
    {
        for (size_t i = 0; i < header().e_phnum; ++i) {
            const Elf64_Phdr& p = segment(i);
            if (p.p_type == PT_LOAD && vaddr >= p.p_vaddr && vaddr < p.p_vaddr + p.p_filesz)
                return size_t(p.p_offset + (vaddr - p.p_vaddr));
        }
        ADD_FAILURE() << "no segment holds " << vaddr;
        return 0;
    }
    void write(const std::string& to) const
    {
        testsupport::writeFile(to, bytes);
        ::chmod(to.c_str(), 0755);
    }
};

// A copy of a plug-in built with placeholders (see the test build), with
// texts written in their places.
inline ElfCopy withPlaceholders(const char* built, const std::vector<std::pair<std::string, std::string>>& texts)
{
    ElfCopy copy(built);
    for (const auto& [placeholder, text] : texts) {
        const size_t at = copy.bytes.find(placeholder);
        EXPECT_NE(at, std::string::npos);
        EXPECT_LE(text.size(), placeholder.size());
        if (at == std::string::npos || text.size() > placeholder.size())
            continue;
        std::string padded = text;
        padded.resize(placeholder.size(), '\0');
        copy.bytes.replace(at, padded.size(), padded);
    }
    return copy;
}

// Its search path (RUNPATH or RPATH) and the name of the library it needs.
inline ElfCopy withSearchPath(const char* built, const std::string& path, const std::string& needed = ZAVEL2_TESTDEP_NAME)
{
    return withPlaceholders(built, {{ZAVEL2_SEARCH_PLACEHOLDER, path}, {ZAVEL2_NEEDED_PLACEHOLDER, needed}});
}

// The time limit of the checks for one test, put back however it ends.
struct TimeLimit {
    explicit TimeLimit(int ms) { PluginHost::setTimeLimit(ms); }
    ~TimeLimit() { PluginHost::setTimeLimit(30000); }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;
};

// A copy of a built library in folder (made, with mode), owner-writable only.
inline void putLibrary(const char* built, const std::string& folder, const std::string& name, mode_t folderMode = 0755)
{
    fs::create_directories(folder);
    ::chmod(folder.c_str(), folderMode);
    fs::copy_file(built, folder + "/" + name, fs::copy_options::overwrite_existing);
    ::chmod((folder + "/" + name).c_str(), 0755);
}

// One start in a process of its own, as the program's own would be; how
// that process ended.
inline int startApart(const std::string& folder, const std::string& record)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        {
            PluginHost host;
            host.load(folder, record);
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

inline std::vector<std::string> filesOf(const PluginHost& host)
{
    std::vector<std::string> files;
    for (const auto& p : host.plugins())
        files.push_back(p->file);
    return files;
}

inline std::vector<std::string> refusedFiles(const PluginHost& host, const std::string& reasonPart)
{
    std::vector<std::string> files;
    for (const PluginRefusal& r : host.refusals()) {
        EXPECT_NE(r.reason.find(reasonPart), std::string::npos) << r.file << ": " << r.reason;
        files.push_back(r.file);
    }
    return files;
}


}  // namespace pluginhosttest
