// The plug-in host: libraries of the PlugIns folder, loaded only when they
// and their folder belong to the user and nobody else can change them, and
// their commands in the tools menu. Before the program loads a file, the
// system's loader says which libraries it brings in (each must be safe from
// other users: none planted runs), and a process of its own loads it with
// every symbol bound, so a file that crashes, hangs or ends whoever loads it
// is refused and the start goes on. A file whose load ended two starts in
// a row is skipped until replaced. The plug-ins are small libraries built with the
// tests; the broken ones are copies of them with a header changed, or built
// to crash.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MainWindowFixture.h"
#include "mainwin/plugins/PluginFile.h"
#include "mainwin/plugins/PluginMenu.h"
#include "platform/text/Sjis.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

// The tests run from the build tree: the trial-load program is the one
// built beside them.
const bool probeSet = [] {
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
ElfCopy withPlaceholders(const char* built, const std::vector<std::pair<std::string, std::string>>& texts)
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
ElfCopy withSearchPath(const char* built, const std::string& path, const std::string& needed = ZAVEL2_TESTDEP_NAME)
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
void putLibrary(const char* built, const std::string& folder, const std::string& name, mode_t folderMode = 0755)
{
    fs::create_directories(folder);
    ::chmod(folder.c_str(), folderMode);
    fs::copy_file(built, folder + "/" + name, fs::copy_options::overwrite_existing);
    ::chmod((folder + "/" + name).c_str(), 0755);
}

// One start in a process of its own, as the program's own would be; how
// that process ended.
int startApart(const std::string& folder, const std::string& record)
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

std::vector<std::string> filesOf(const PluginHost& host)
{
    std::vector<std::string> files;
    for (const auto& p : host.plugins())
        files.push_back(p->file);
    return files;
}

std::vector<std::string> refusedFiles(const PluginHost& host, const std::string& reasonPart)
{
    std::vector<std::string> files;
    for (const PluginRefusal& r : host.refusals()) {
        EXPECT_NE(r.reason.find(reasonPart), std::string::npos) << r.file << ": " << r.reason;
        files.push_back(r.file);
    }
    return files;
}

}  // namespace

TEST_F(PluginHostTest, OnlyTheUsersOwnUnwritableLibrariesWithBothExportsLoad)
{
    struct Case {
        const char* what;
        std::function<void(PluginHostTest&)> arrange;
        const char* reason;  // "" when it loads
        bool triedApart = false;
    };
    const bool root = ::getuid() == 0;
    const Case cases[] = {
        {"a library of the user", [](PluginHostTest& t) { t.put(ZAVEL2_TESTPLUGIN, "a.so"); }, ""},
        {"a file writable by the group",
         [](PluginHostTest& t) { ::chmod(t.put(ZAVEL2_TESTPLUGIN, "a.so").c_str(), 0775); },
         "他のユーザーから書き込めます"},
        {"a symbolic link",
         [](PluginHostTest& t) {
             const std::string real = t.root.file("elsewhere.so");
             fs::copy_file(ZAVEL2_TESTPLUGIN, real);
             fs::create_symlink(real, t.folder + "a.so");
         },
         "シンボリックリンクです"},
        {"a library without Execute", [](PluginHostTest& t) { t.put(ZAVEL2_TESTPLUGIN_NOEXEC, "a.so"); },
         "関数 Execute がありません", true},
        {"no library at all", [](PluginHostTest& t) { testsupport::writeFile(t.folder + "a.so", "not a library"); },
         "共有ライブラリとして読めません"},
        {"a file of another user",
         [root](PluginHostTest& t) {
             const std::string f = t.put(ZAVEL2_TESTPLUGIN, "a.so");
             if (root) {
                 ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
             }
         },
         root ? "持ち主がこのユーザーではありません" : nullptr},
    };
    for (const Case& c : cases) {
        if (!c.reason)
            continue;  // changing a file's owner needs root
        SCOPED_TRACE(c.what);
        expectOutcome(c.arrange, c.reason, "Init 2\n", c.triedApart);
    }
}

TEST_F(PluginHostTest, BrokenFilesAreRefusedWithAPlainWordOrTheLoadersOwn)
{
    struct Case {
        const char* what;
        std::function<void(PluginHostTest&)> arrange;
        const char* reason;  // "" when it loads
        bool triedApart = false;
    };
    const auto patched = [](std::function<void(ElfCopy&)> change) {
        return [change](PluginHostTest& t) {
            ElfCopy copy(ZAVEL2_TESTPLUGIN);
            change(copy);
            copy.write(t.folder + "a.so");
        };
    };
    const Case cases[] = {
        {"exports only under a hidden version (Init@V1)",
         [](PluginHostTest& t) { t.put(ZAVEL2_TESTPLUGIN_HIDDEN_VERSION, "a.so"); }, "関数 Init がありません", true},
        {"exports under their default version (Init@@V1)",
         [](PluginHostTest& t) { t.put(ZAVEL2_TESTPLUGIN_DEFAULT_VERSION, "a.so"); }, ""},
        {"a library of another machine", patched([](ElfCopy& c) { c.header().e_machine = EM_AARCH64; }),
         "別の種類のマシン用のライブラリです (AArch64 用"},
        {"a 32-bit library", patched([](ElfCopy& c) { c.header().e_ident[EI_CLASS] = ELFCLASS32; }),
         "32 ビット用のライブラリです"},
        // The loader maps what the header says and dies touching the pages
        // past the end (SIGBUS): the section headers still name Init and
        // Execute, so only the program headers tell.
        {"a last segment that runs past the file's end",
         patched([](ElfCopy& c) {
             Elf64_Phdr& last = c.find(PT_LOAD, -1);
             last.p_filesz = c.bytes.size() - last.p_offset + 0x10008;
             last.p_memsz = last.p_filesz + 0x100;
         }),
         "読み込む部分がファイルの終わりより先にあります"},
        {"a file cut short inside its last segment",
         patched([](ElfCopy& c) { c.bytes.resize(c.find(PT_LOAD, -1).p_offset + 16); }),
         "ファイルの終わりより先にあります"},
        // What the loader's listing reads there cannot be known.
        {"a dynamic section outside every loaded segment",
         patched([](ElfCopy& c) {
             const Elf64_Phdr& last = c.find(PT_LOAD, -1);
             Elf64_Phdr& dynamic = c.find(PT_DYNAMIC);
             dynamic.p_vaddr = last.p_vaddr + last.p_memsz + 0x100000;
             dynamic.p_paddr = dynamic.p_vaddr;
         }),
         "動的セクションが読み込む部分の外にあります"},
        // What the loader asserts (a failed one ends the program) or writes
        // to without a look: the loader's trial, or the trial load, dies.
        {"relocations without their entry size",
         patched([](ElfCopy& c) { c.dynamic(DT_RELAENT).d_tag = 0x60000001; }),
         "ファイルか依存ライブラリが壊れています (ローダーが異常終了"},
        {"a relocation that writes outside the loaded segments",
         patched([](ElfCopy& c) {
             auto* rela = reinterpret_cast<Elf64_Rela*>(c.bytes.data() + c.offsetOf(c.dynamic(DT_RELA).d_un.d_ptr));
             rela[c.dynamic(DT_RELASZ).d_un.d_val / sizeof(Elf64_Rela) - 1].r_offset = 0x7fff0000;
         }),
         "読み込むとプログラムが異常終了します (シグナル", true},
        {"a read-only-after-relocation range past the loaded segments",
         patched([](ElfCopy& c) { c.find(PT_GNU_RELRO).p_memsz += 0x100000; }),
         "読み込むとプログラムが異常終了します (シグナル", true},
        // The loader reads the section in memory up to its end entry, the
        // size in the header aside: the file loads.
        {"a dynamic section whose header says it is shorter",
         patched([](ElfCopy& c) { c.find(PT_DYNAMIC).p_filesz = sizeof(Elf64_Dyn); }), ""},
        // Only the headers are read: a file with a huge (sparse) tail after
        // a sound library loads like the library.
        {"a sound library with a 1.5 GB sparse tail",
         [](PluginHostTest& t) {
             const std::string f = t.put(ZAVEL2_TESTPLUGIN, "a.so");
             ASSERT_EQ(::truncate(f.c_str(), off_t(1536) << 20), 0);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectOutcome(c.arrange, c.reason, "Init 2\n", c.triedApart);
    }
}

TEST_F(PluginHostTest, LibrariesFoundThroughTheSearchPathPassTheSameChecks)
{
    // The plug-in needs a library of its own; its search path is written
    // into the copy. "@" stands for a folder only the user can write to,
    // "!" for one anyone can.
    const std::string safe = root.file("libs");
    const std::string open = root.file("everyone");
    struct Case {
        const char* what;
        const char* plugin;   // which tag names the search path
        std::string path;     // the search path
        std::function<void(PluginHostTest&)> arrange;  // puts the library
        std::string reason;   // "" when it loads
        std::string needed = ZAVEL2_TESTDEP_NAME;  // the name the plug-in asks for
    };
    const auto library = [](std::string into, mode_t mode = 0755) {
        return [into, mode](PluginHostTest& t) {
            const std::string in = into.rfind("$ORIGIN", 0) == 0 ? t.folder + into.substr(8) : into;
            fs::create_directories(in);
            const std::string to = in + "/" + ZAVEL2_TESTDEP_NAME;
            fs::copy_file(ZAVEL2_TESTDEP, to, fs::copy_options::overwrite_existing);
            ::chmod(to.c_str(), mode);
        };
    };
    const auto withFolder = [](std::string folder, mode_t mode, std::function<void(PluginHostTest&)> then) {
        return [folder, mode, then](PluginHostTest& t) {
            then(t);
            ::chmod((folder.rfind("$ORIGIN", 0) == 0 ? t.folder + folder.substr(8) : folder).c_str(), mode);
        };
    };
    const auto none = [](PluginHostTest&) {};
    const Case cases[] = {
        {"RUNPATH: a folder of the user's", ZAVEL2_TESTPLUGIN_RUNPATH, safe, withFolder(safe, 0755, library(safe)), ""},
        {"RPATH: a folder of the user's", ZAVEL2_TESTPLUGIN_RPATH, safe, withFolder(safe, 0755, library(safe)), ""},
        {"RUNPATH: a folder anyone can write to", ZAVEL2_TESTPLUGIN_RUNPATH, open,
         withFolder(open, 0777, library(open)), "依存ライブラリのフォルダ " + open + ": 他のユーザーから書き込めます"},
        {"RPATH: a folder anyone can write to", ZAVEL2_TESTPLUGIN_RPATH, open, withFolder(open, 0777, library(open)),
         "他のユーザーから書き込めます"},
        // The loader takes the library from the first folder that has it.
        {"a safe folder first, one anyone can write to after it", ZAVEL2_TESTPLUGIN_RUNPATH, safe + ":" + open,
         [&](PluginHostTest& t) {
             withFolder(safe, 0755, library(safe))(t);
             withFolder(open, 0777, library(open))(t);
         },
         ""},
        {"a folder anyone can write to first, a safe one after it", ZAVEL2_TESTPLUGIN_RUNPATH, open + ":" + safe,
         [&](PluginHostTest& t) {
             withFolder(safe, 0755, library(safe))(t);
             withFolder(open, 0777, library(open))(t);
         },
         "依存ライブラリのフォルダ " + open + ": 他のユーザーから書き込めます"},
        {"the library writable by the group", ZAVEL2_TESTPLUGIN_RUNPATH, safe,
         withFolder(safe, 0755, library(safe, 0775)), "依存ライブラリ " + safe + "/"},
        // A link is judged by where it leads as well as where it is.
        {"the library a link to a file in a folder anyone can write to", ZAVEL2_TESTPLUGIN_RUNPATH, safe,
         [&](PluginHostTest& t) {
             withFolder(open, 0777, library(open))(t);
             fs::create_directories(safe);
             ::chmod(safe.c_str(), 0755);
             fs::create_symlink(open + "/" + ZAVEL2_TESTDEP_NAME, safe + "/" + ZAVEL2_TESTDEP_NAME);
         },
         "依存ライブラリのフォルダ " + open + ": 他のユーザーから書き込めます"},
        {"the library a link to a file in a folder of the user's", ZAVEL2_TESTPLUGIN_RUNPATH, safe,
         [&](PluginHostTest& t) {
             withFolder(safe + "/real", 0755, library(safe + "/real"))(t);
             ::chmod(safe.c_str(), 0755);
             fs::create_symlink(safe + "/real/" + ZAVEL2_TESTDEP_NAME, safe + "/" + ZAVEL2_TESTDEP_NAME);
         },
         ""},
        {"the library a link to a file writable by the group", ZAVEL2_TESTPLUGIN_RUNPATH, safe,
         [&](PluginHostTest& t) {
             withFolder(safe + "/real", 0755, library(safe + "/real", 0775))(t);
             ::chmod(safe.c_str(), 0755);
             fs::create_symlink(safe + "/real/" + ZAVEL2_TESTDEP_NAME, safe + "/" + ZAVEL2_TESTDEP_NAME);
         },
         "依存ライブラリ " + safe + "/real/" + ZAVEL2_TESTDEP_NAME + ": 他のユーザーから書き込めます"},
        {"the library cut short", ZAVEL2_TESTPLUGIN_RUNPATH, safe,
         [&](PluginHostTest& t) {
             withFolder(safe, 0755, library(safe))(t);
             ElfCopy copy(ZAVEL2_TESTDEP);
             copy.bytes.resize(copy.find(PT_LOAD, -1).p_offset + 16);
             copy.write(safe + "/" + ZAVEL2_TESTDEP_NAME);
         },
         "ファイルか依存ライブラリが壊れています (ローダーが異常終了"},
        {"$ORIGIN: a folder beside the plug-ins", ZAVEL2_TESTPLUGIN_RUNPATH, "$ORIGIN/lib",
         withFolder("$ORIGIN/lib", 0755, library("$ORIGIN/lib")), ""},
        {"${ORIGIN}: a folder beside the plug-ins anyone can write to", ZAVEL2_TESTPLUGIN_RUNPATH, "${ORIGIN}/lib",
         withFolder("$ORIGIN/lib", 0777, library("$ORIGIN/lib")), "他のユーザーから書き込めます"},
        // What the loader cannot find refuses the file with its words.
        {"a relative folder without the library", ZAVEL2_TESTPLUGIN_RUNPATH, "lib", none,
         "依存ライブラリを読み込めません (" },
        {"a name the loader fills in ($LIB)", ZAVEL2_TESTPLUGIN_RUNPATH, "/usr/$LIB", none,
         "依存ライブラリを読み込めません ("},
        {"a folder that is not there", ZAVEL2_TESTPLUGIN_RUNPATH, root.file("missing"), none,
         "依存ライブラリを読み込めません ("},
        // A name with a slash is a path: the loader takes it as it is.
        {"needed by its path in a folder of the user's", ZAVEL2_TESTPLUGIN_RUNPATH, safe,
         withFolder(safe, 0755, library(safe)), "", safe + "/" + ZAVEL2_TESTDEP_NAME},
        {"needed by its path in a folder anyone can write to", ZAVEL2_TESTPLUGIN_RUNPATH, "$ORIGIN",
         withFolder(open, 0777, library(open)), "依存ライブラリのフォルダ " + open,
         open + "/" + ZAVEL2_TESTDEP_NAME},
        {"needed by a path from $ORIGIN", ZAVEL2_TESTPLUGIN_RUNPATH, "$ORIGIN",
         withFolder("$ORIGIN/lib", 0755, library("$ORIGIN/lib")), "", std::string("$ORIGIN/lib/") + ZAVEL2_TESTDEP_NAME},
        {"needed by a path from $ORIGIN anyone can write to", ZAVEL2_TESTPLUGIN_RUNPATH, "$ORIGIN",
         withFolder("$ORIGIN/lib", 0757, library("$ORIGIN/lib")), "他のユーザーから書き込めます",
         std::string("$ORIGIN/lib/") + ZAVEL2_TESTDEP_NAME},
        {"needed by a relative path not there", ZAVEL2_TESTPLUGIN_RUNPATH, safe, withFolder(safe, 0755, library(safe)),
         "依存ライブラリを読み込めません (", std::string("nowhere/") + ZAVEL2_TESTDEP_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(safe);
        fs::remove_all(open);
        expectOutcome(
            [&](PluginHostTest& t) {
                c.arrange(t);
                withSearchPath(c.plugin, c.path, c.needed).write(t.folder + "a.so");
            },
            c.reason, "Dependency 7\nInit 2\n");
    }
    // Found through a relative folder, the library depends on where the
    // program was started.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(root.path().c_str()), 0);
    expectOutcome(
        [&](PluginHostTest& t) {
            putLibrary(ZAVEL2_TESTDEP, t.root.file("lib"), ZAVEL2_TESTDEP_NAME);
            withSearchPath(ZAVEL2_TESTPLUGIN_RUNPATH, "lib").write(t.folder + "a.so");
        },
        "依存ライブラリ lib/" + std::string(ZAVEL2_TESTDEP_NAME) + " が相対パスです", "Dependency 7\nInit 2\n");
    EXPECT_EQ(::chdir(cwd), 0);
}

TEST_F(PluginHostTest, TheLibrariesTheLoaderWouldTakeAreTheOnesJudged)
{
    // A plug-in needs a library from a folder of the user's; a copy of that
    // library marks its own file when it is loaded (it must never run),
    // and is put where the loader would prefer it, or where a library the
    // plug-in's library needs in turn is found.
    const std::string safe = root.file("libs");
    const std::string open = root.file("everyone");
    const std::string planted = root.file("planted");
    struct Case {
        const char* what;
        std::function<void(PluginHostTest&)> arrange;
        std::string reason;  // "" when it loads
        bool plantedRuns = false;
    };
    // The loader prefers a copy in the folder of its processor level under
    // glibc-hwcaps; which levels it searches, it says itself.
    std::string hwcaps;
#if defined(__x86_64__)
    {
        FILE* help = ::popen((pluginfile::systemLoader() + " --help").c_str(), "r");
        std::string text;
        char buffer[4096];
        for (size_t n; help && (n = fread(buffer, 1, sizeof buffer, help)) > 0;)
            text.append(buffer, n);
        if (help)
            ::pclose(help);
        if (text.find("x86-64-v2 (supported, searched)") != std::string::npos)
            hwcaps = "x86-64-v2";
    }
#endif
    const auto plant = [&](mode_t mode) {
        return [&, mode](PluginHostTest& t) {
            putLibrary(ZAVEL2_TESTDEP, safe, ZAVEL2_TESTDEP_NAME);
            fs::create_directories(safe + "/glibc-hwcaps");
            ::chmod((safe + "/glibc-hwcaps").c_str(), 0755);
            putLibrary(ZAVEL2_TESTDEP_PLANTED, safe + "/glibc-hwcaps/" + hwcaps, ZAVEL2_TESTDEP_NAME, mode);
            withSearchPath(ZAVEL2_TESTPLUGIN_RUNPATH, safe).write(t.folder + "a.so");
        };
    };
    // a.so needs libouter.so from the user's folder, which needs the library
    // from the folder its own search path names.
    const auto chain = [&](std::string second, mode_t mode) {
        return [&, second, mode](PluginHostTest& t) {
            fs::create_directories(safe);
            ::chmod(safe.c_str(), 0755);
            withSearchPath(ZAVEL2_TESTPLUGIN_RUNPATH, second).write(safe + "/libouter.so");
            putLibrary(ZAVEL2_TESTDEP_PLANTED, second, ZAVEL2_TESTDEP_NAME, mode);
            withSearchPath(ZAVEL2_TESTPLUGIN_RUNPATH, safe, "libouter.so").write(t.folder + "a.so");
        };
    };
    std::vector<Case> cases = {
        {"a library's library from a folder anyone can write to", chain(open, 0777),
         "依存ライブラリのフォルダ " + open + ": 他のユーザーから書き込めます"},
        {"a library's library from a folder of the user's", chain(planted, 0755), "", true},
    };
    if (!hwcaps.empty()) {
        cases.push_back({"a copy under glibc-hwcaps in a folder anyone can write to", plant(0777),
                         "/glibc-hwcaps/" + hwcaps + ": 他のユーザーから書き込めます"});
        // The same copy in a folder of the user's is what the loader takes.
        cases.push_back({"a copy under glibc-hwcaps in a folder of the user's", plant(0755), "", true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(safe);
        fs::remove_all(open);
        fs::remove_all(planted);
        const std::string ran = root.file("planted-ran");
        fs::remove(ran);
        ::setenv("ZAVEL2_TESTPLUGIN_PLANTED", ran.c_str(), 1);
        expectOutcome(c.arrange, c.reason, "Dependency 7\nInit 2\n");
        ::unsetenv("ZAVEL2_TESTPLUGIN_PLANTED");
        EXPECT_EQ(testsupport::fileExists(ran), c.plantedRuns);
    }
    if (hwcaps.empty())
        GTEST_SKIP() << "the loader searches no glibc-hwcaps level this test knows";
}

TEST_F(PluginHostTest, WhatTheLoadersListingWouldRunOrTakeOtherwiseIsRefusedBeforeAnyProcess)
{
    // The planted library marks its own file whenever it runs. Named as an
    // audit library, the loader's listing would load and run it (a load
    // never does); named as the library a plug-in needs and as the plug-in's
    // interpreter, the listing would take it for the loader itself while a
    // load loads it. Refused from the headers, before any process runs.
    const std::string open = root.file("everyone");
    const std::string safe = root.file("libs");
    const std::string planted = open + "/" + ZAVEL2_TESTDEP_NAME;
    const auto twoDynamics = [&](bool auditLast) {
        ElfCopy copy = withPlaceholders(ZAVEL2_TESTPLUGIN_AUDIT, {{ZAVEL2_SEARCH_PLACEHOLDER, planted}});
        const uint16_t count = copy.header().e_phnum;
        size_t dynamic = count;
        for (size_t k = 0; k < count && dynamic == count; ++k)
            if (copy.segment(k).p_type == PT_DYNAMIC)
                dynamic = k;
        // A header after it that a load can do without takes the other.
        size_t spare = dynamic + 1;
        while (spare < count && copy.segment(spare).p_type == PT_LOAD)
            ++spare;
        EXPECT_LT(spare, count);
        const Elf64_Phdr whole = copy.segment(dynamic);
        const Elf64_Dyn* audit = &copy.dynamic(DT_AUDIT);
        const uint64_t past = uint64_t(reinterpret_cast<const char*>(audit + 1) - copy.bytes.data()) - whole.p_offset;
        Elf64_Phdr rest = whole;
        rest.p_offset += past;
        rest.p_vaddr += past;
        rest.p_paddr += past;
        rest.p_filesz -= past;
        rest.p_memsz -= past;
        copy.segment(dynamic) = auditLast ? rest : whole;
        copy.segment(std::min<size_t>(spare, count - 1)) = auditLast ? whole : rest;
        return copy;
    };
    struct Case {
        const char* what;
        std::function<void(PluginHostTest&)> arrange;
        std::string reason;  // "" when it loads
    };
    const Case cases[] = {
        {"an audit library",
         [&](PluginHostTest& t) {
             withPlaceholders(ZAVEL2_TESTPLUGIN_AUDIT, {{ZAVEL2_SEARCH_PLACEHOLDER, planted}}).write(t.folder + "a.so");
         },
         "DT_AUDIT"},
        {"a dependency audit library",
         [&](PluginHostTest& t) {
             withPlaceholders(ZAVEL2_TESTPLUGIN_DEPAUDIT, {{ZAVEL2_SEARCH_PLACEHOLDER, planted}})
                 .write(t.folder + "a.so");
         },
         "DT_DEPAUDIT"},
        {"another interpreter, also named as the library it needs",
         [&](PluginHostTest& t) {
             withPlaceholders(ZAVEL2_TESTPLUGIN_INTERP, {{ZAVEL2_INTERP_PLACEHOLDER, planted},
                                                         {ZAVEL2_SEARCH_PLACEHOLDER, safe},
                                                         {ZAVEL2_NEEDED_PLACEHOLDER, planted}})
                 .write(t.folder + "a.so");
         },
         "PT_INTERP: " + planted},
        // No linker writes two; the loader takes the last it meets. The
        // other one reads the same section from past DT_AUDIT on, where
        // nothing the listing would run is named. Refused in either order.
        {"two dynamic headers, the one naming the audit library last",
         [&](PluginHostTest& t) { twoDynamics(true).write(t.folder + "a.so"); }, "DT_AUDIT"},
        {"two dynamic headers, the one naming the audit library first",
         [&](PluginHostTest& t) { twoDynamics(false).write(t.folder + "a.so"); }, "DT_AUDIT"},
        {"the program's own loader as interpreter",
         [&](PluginHostTest& t) {
             putLibrary(ZAVEL2_TESTDEP, safe, ZAVEL2_TESTDEP_NAME);
             withPlaceholders(ZAVEL2_TESTPLUGIN_INTERP, {{ZAVEL2_INTERP_PLACEHOLDER, pluginfile::systemLoader()},
                                                         {ZAVEL2_SEARCH_PLACEHOLDER, safe},
                                                         {ZAVEL2_NEEDED_PLACEHOLDER, ZAVEL2_TESTDEP_NAME}})
                 .write(t.folder + "a.so");
         },
         ""},
    };
    putLibrary(ZAVEL2_TESTDEP_PLANTED, open, ZAVEL2_TESTDEP_NAME, 0777);
    const std::string ran = root.file("planted-ran");
    ::setenv("ZAVEL2_TESTPLUGIN_PLANTED", ran.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(ran);
        fs::remove(planted + "-ran");
        expectOutcome(c.arrange, c.reason, "Dependency 7\nInit 2\n");
        EXPECT_FALSE(testsupport::fileExists(ran)) << "the planted library ran";
        EXPECT_FALSE(testsupport::fileExists(planted + "-ran")) << "the planted library ran";
    }
    ::unsetenv("ZAVEL2_TESTPLUGIN_PLANTED");
}

TEST_F(PluginHostTest, EveryFolderOnTheWayToALibraryAndBehindEachLinkIsJudged)
{
    // The plug-in finds its library through the search path each case
    // gives. "W" folders anyone can write to, "S" sticky ones as /tmp.
    const bool asRoot = ::getuid() == 0;
    const std::string r = root.path();
    const std::string name = ZAVEL2_TESTDEP_NAME;
    const auto folderOf = [](const std::string& path, mode_t mode) {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
    };
    const auto library = [&](const std::string& in) { putLibrary(ZAVEL2_TESTDEP, in, name); };
    struct Case {
        const char* what;
        std::function<std::string()> arrange;  // gives the search path
        std::string reason;                    // "" when it loads
        bool needsRoot = false;                // to give an entry to another user
    };
    const Case cases[] = {
        {"a folder of the user's inside one anyone can write to",
         [&] {
             folderOf(r + "W", 0777);
             library(r + "W/libs");
             return r + "W/libs";
         },
         "依存ライブラリのフォルダ " + r + "W: 他のユーザーから書き込めます"},
        {"a folder of the user's inside a sticky one anyone can write to",
         [&] {
             folderOf(r + "S", 01777);
             library(r + "S/libs");
             return r + "S/libs";
         },
         ""},
        {"a link in a folder anyone can write to, to a folder of the user's",
         [&] {
             library(r + "libs");
             folderOf(r + "W", 0777);
             fs::create_directory_symlink(r + "libs", r + "W/link");
             return r + "W/link";
         },
         "依存ライブラリのフォルダ " + r + "W: 他のユーザーから書き込めます"},
        {"a link of the user's in a sticky folder anyone can write to",
         [&] {
             library(r + "libs");
             folderOf(r + "S", 01777);
             fs::create_directory_symlink(r + "libs", r + "S/link");
             return r + "S/link";
         },
         ""},
        {"a link of another user's in a sticky folder anyone can write to",
         [&] {
             library(r + "libs");
             folderOf(r + "S", 01777);
             fs::create_directory_symlink(r + "libs", r + "S/link");
             EXPECT_EQ(::lchown((r + "S/link").c_str(), 65534, 65534), 0);
             return r + "S/link";
         },
         "(誰でも書き込めるフォルダ) にある " + r + "S/link: 持ち主がこのユーザーでも root でもありません", true},
        // The loader answers with the name where it found the library: the
        // folder that holds that name is judged too.
        {"the library's name a link in a folder anyone can write to, to a file in a folder of the user's",
         [&] {
             library(r + "libs");
             folderOf(r + "W", 0777);
             fs::create_symlink(r + "libs/" + name, r + "W/" + name);
             return r + "W";
         },
         "依存ライブラリのフォルダ " + r + "W: 他のユーザーから書き込めます"},
        // Neither the answer nor the real path passes through W: only the
        // link on the way to the real path does.
        {"a link leading through a link in a folder anyone can write to",
         [&] {
             library(r + "real");
             folderOf(r + "W", 0777);
             fs::create_directory_symlink(r + "real", r + "W/second");
             folderOf(r + "libs", 0755);
             fs::create_directory_symlink(r + "W/second", r + "libs/first");
             return r + "libs/first";
         },
         "依存ライブラリのフォルダ " + r + "W: 他のユーザーから書き込めます"},
        {"a link to a folder beside it, by a relative path",
         [&] {
             library(r + "real");
             folderOf(r + "libs", 0755);
             fs::create_directory_symlink("../real", r + "libs/first");
             return r + "libs/first";
         },
         ""},
        {"a folder on the way of another user",
         [&] {
             library(r + "theirs/libs");
             EXPECT_EQ(::chown((r + "theirs").c_str(), 65534, 65534), 0);
             return r + "theirs/libs";
         },
         "依存ライブラリのフォルダ " + r + "theirs: 持ち主がこのユーザーでも root でもありません", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !asRoot)
            continue;  // giving an entry to another user needs root
        for (const char* f : {"W", "S", "libs", "real", "theirs"})
            fs::remove_all(r + f);
        const std::string path = c.arrange();
        expectOutcome([&](PluginHostTest& t) { withSearchPath(ZAVEL2_TESTPLUGIN_RUNPATH, path).write(t.folder + "a.so"); },
                      c.reason, "Dependency 7\nInit 2\n");
    }
}

TEST_F(PluginHostTest, TheLoadersAnswerIsReadWholeAndEveryLineUnderstood)
{
    // A plug-in that needs twenty libraries with long names from a long
    // folder, so that the loader's answer runs past 64 KiB, and then the
    // one the plug-in calls: from a folder anyone can write to, it is
    // refused and never runs; from the long folder, the plug-in loads.
    std::string deep = root.file("d");
    while (deep.size() < 3300)
        deep += "/" + std::string(240, 'd');
    fs::create_directories(deep);
    std::vector<std::string> longFiles;
    for (std::string list = ZAVEL2_TESTLONG_FILES; !list.empty();) {
        const size_t bar = list.find('|');
        longFiles.push_back(list.substr(0, bar));
        list = bar == std::string::npos ? std::string() : list.substr(bar + 1);
    }
    ASSERT_EQ(longFiles.size(), 20u);
    for (const std::string& f : longFiles)
        putLibrary(f.c_str(), deep, fs::path(f).filename().string());
    const std::string open = root.file("everyone");
    putLibrary(ZAVEL2_TESTDEP_PLANTED, open, ZAVEL2_TESTDEP_NAME, 0777);
    const std::string ran = root.file("planted-ran");
    ::setenv("ZAVEL2_TESTPLUGIN_PLANTED", ran.c_str(), 1);
    {
        SCOPED_TRACE("the last library from a folder anyone can write to");
        expectOutcome(
            [&](PluginHostTest& t) {
                withPlaceholders(ZAVEL2_TESTPLUGIN_MANY, {{ZAVEL2_LONG_SEARCH_PLACEHOLDER, deep + ":" + open},
                                                          {ZAVEL2_NEEDED_PLACEHOLDER, ZAVEL2_TESTDEP_NAME}})
                    .write(t.folder + "a.so");
            },
            "依存ライブラリのフォルダ " + open + ": 他のユーザーから書き込めます");
        EXPECT_FALSE(testsupport::fileExists(ran)) << "the planted library ran";
        EXPECT_FALSE(testsupport::fileExists(open + "/" + ZAVEL2_TESTDEP_NAME + "-ran")) << "the planted library ran";
    }
    ::unsetenv("ZAVEL2_TESTPLUGIN_PLANTED");
    {
        SCOPED_TRACE("every library from the long folder");
        expectOutcome(
            [&](PluginHostTest& t) {
                putLibrary(ZAVEL2_TESTDEP, deep, ZAVEL2_TESTDEP_NAME);
                withPlaceholders(ZAVEL2_TESTPLUGIN_MANY, {{ZAVEL2_LONG_SEARCH_PLACEHOLDER, deep},
                                                          {ZAVEL2_NEEDED_PLACEHOLDER, ZAVEL2_TESTDEP_NAME}})
                    .write(t.folder + "a.so");
            },
            "", "Dependency 7\nInit 2\n");
    }

    // A library the loader finds nowhere refuses the plug-in before any
    // trial, in the loader's words, which name it.
    {
        SCOPED_TRACE("a library found nowhere");
        fs::remove(deep + "/" + ZAVEL2_TESTDEP_NAME);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        withPlaceholders(ZAVEL2_TESTPLUGIN_MANY, {{ZAVEL2_LONG_SEARCH_PLACEHOLDER, deep},
                                                  {ZAVEL2_NEEDED_PLACEHOLDER, ZAVEL2_TESTDEP_NAME}})
            .write(folder + "a.so");
        PluginHost host;
        host.load(folder);
        ASSERT_EQ(host.refusals().size(), 1u);
        const std::string& why = host.refusals()[0].reason;
        EXPECT_EQ(why.rfind("依存ライブラリを読み込めません (", 0), 0u) << why;
        EXPECT_NE(why.find(ZAVEL2_TESTDEP_NAME), std::string::npos) << why;
    }

    // Answers as the loader could give them, around its real answer for a
    // plug-in.
    std::string real;
    {
        FILE* list = ::popen((pluginfile::systemLoader() + " --list " + ZAVEL2_TESTPLUGIN).c_str(), "r");
        ASSERT_NE(list, nullptr);
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, list)) > 0;)
            real.append(buffer, n);
        ASSERT_EQ(::pclose(list), 0);
    }
    ASSERT_FALSE(real.empty());
    // The kernel's own library is named without a folder, where the machine has one.
    std::string vdsoLine;
    for (size_t from = 0; from < real.size(); from = real.find('\n', from) + 1) {
        const std::string line = real.substr(from, real.find('\n', from) - from + 1);
        if (line.find('/') == std::string::npos)
            vdsoLine = line;
    }
    std::string manySound;
    for (int k = 0; k < 3000; ++k)
        manySound += "\tlibc.so.6 => " + std::string("/lib/x86_64-linux-gnu/../x86_64-linux-gnu/libc.so.6 (0x1)\n");
    const std::string plantedLine = "\tlibp.so => " + open + "/" + ZAVEL2_TESTDEP_NAME + " (0x7f0000000000)\n";
    struct Case {
        const char* what;
        std::string answer;
        std::string reason;  // "" when accepted; else the start of the reason
    };
    std::vector<Case> cases = {
        {"the loader's real answer", real, ""},
        {"no library at all", "\tstatically linked\n", ""},
        {"nothing", "", "依存ライブラリを調べるローダーが何も答えません"},
        {"a last line cut short", real.substr(0, real.size() - 1), "依存ライブラリを調べるローダーの答えが途中で切れています"},
        // Only the vDSO is named without a folder.
        {"a line cut inside its name", real + "\tlibc.so\n", "依存ライブラリを調べるローダーの答えに読めない行があります (\tlibc.so)"},
        {"a name without a folder", real + "\tlibplanted.so (0x00007f0000000000)\n",
         "依存ライブラリを調べるローダーの答えに読めない行があります"},
        {"a library the loader did not find", "\tlibmissing.so => not found\n",
         "依存ライブラリ libmissing.so が見つかりません"},
        {"a relative path", real + "\tlib/x.so (0x1)\n", "依存ライブラリ lib/x.so が相対パスです"},
        {"two arrows", "\ta => b => /lib/x86_64-linux-gnu/libc.so.6 (0x1)\n",
         "依存ライブラリを調べるローダーの答えに読めない行があります"},
        {"an address that is none", "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0xzz)\n",
         "依存ライブラリを調べるローダーの答えに読めない行があります"},
        {"a line without its TAB", real + "libc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x1)\n",
         "依存ライブラリを調べるローダーの答えに読めない行があります"},
        {"a line the loader never writes", real + "\tsomething else\n",
         "依存ライブラリを調べるローダーの答えに読めない行があります"},
        {"a library anyone could have planted", real + plantedLine,
         "依存ライブラリのフォルダ " + open + ": 他のユーザーから書き込めます"},
        {"a library anyone could have planted after 150 KB of sound ones", real + manySound + plantedLine,
         "依存ライブラリのフォルダ " + open + ": 他のユーザーから書き込めます"},
    };
    if (!vdsoLine.empty())
        cases.push_back({"the vDSO twice", real + vdsoLine, "依存ライブラリを調べるローダーの答えに読めない行があります"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = pluginfile::checkLoaderAnswer(c.answer);
        if (c.reason.empty())
            EXPECT_EQ(why, "");
        else
            EXPECT_EQ(why.substr(0, c.reason.size()), c.reason) << why;
    }
}

namespace {

// Whether process pid is alive (not a zombie) in process group pgid.
bool aliveInGroup(pid_t pid, pid_t pgid)
{
    const std::string stat = testsupport::fileExists("/proc/" + std::to_string(pid) + "/stat")
                                 ? readFile("/proc/" + std::to_string(pid) + "/stat")
                                 : std::string();
    const size_t close = stat.rfind(')');
    char state = 0;
    long ppid = 0, pgrp = 0;
    return close != std::string::npos &&
           std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) == 3 && pgrp == pgid &&
           state != 'Z' && state != 'X';
}

}  // namespace

TEST_F(PluginHostTest, TheTrialLeavesNoProcessBehindHoweverItEnds)
{
    // In the trial, the plug-in's constructor starts five children that
    // sleep (and hold the trial's pipes), then crashes or returns.
    struct Case {
        const char* whenLoaded;
        const char* reason;  // "" when it loads
    };
    const Case cases[] = {
        {"fork-crash", "読み込むとプログラムが異常終了します"},
        {"fork", ""},
    };
    const std::string forked = root.file("forked");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whenLoaded);
        fs::remove(forked);
        put(ZAVEL2_TESTPLUGIN, "a.so");
        ::setenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED", c.whenLoaded, 1);
        ::setenv("ZAVEL2_TESTPLUGIN_FORKED", forked.c_str(), 1);
        PluginHost host;
        host.load(folder);
        ::unsetenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED");
        ::unsetenv("ZAVEL2_TESTPLUGIN_FORKED");
        if (*c.reason) {
            ASSERT_EQ(host.refusals().size(), 1u);
            EXPECT_NE(host.refusals()[0].reason.find(c.reason), std::string::npos) << host.refusals()[0].reason;
        } else {
            EXPECT_TRUE(host.refusals().empty()) << host.refusals()[0].reason;
            EXPECT_EQ(host.plugins().size(), 1u);
        }
        const std::vector<std::string> lines = testsupport::linesOf(readFile(forked));
        ASSERT_EQ(lines.size(), 5u);
        for (const std::string& line : lines) {
            int pid = 0, pgid = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &pid, &pgid), 2) << line;
            EXPECT_FALSE(aliveInGroup(pid, pgid)) << "left behind: " << pid;
        }
    }
}

TEST_F(PluginHostTest, PluginsCheckedTogetherKeepTheirOrderAndOwnOutcomes)
{
    // Sound and crashing files in turn: the plug-ins and the refusals come
    // in name order, each with its own outcome.
    std::vector<std::string> sound, crashing;
    for (int k = 0; k < 12; ++k) {
        const std::string name = "p" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".so";
        put(k % 2 ? ZAVEL2_TESTPLUGIN_CRASH : ZAVEL2_TESTPLUGIN, name);
        (k % 2 ? crashing : sound).push_back(name);
    }
    PluginHost host;
    host.load(folder);
    EXPECT_EQ(filesOf(host), sound);
    EXPECT_EQ(refusedFiles(host, "読み込むとプログラムが異常終了します"), crashing);
    std::string inits;
    for (size_t k = 0; k < sound.size(); ++k)
        inits += "Init 2\n";
    EXPECT_EQ(calls(), inits);

    // The files are tried one after another in one process: one that
    // fails there after another has loaded may fail for what that one left
    // behind (here each library, unloaded, makes the next end the process),
    // and is judged alone.
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    for (const char* name : {"a.so", "b.so", "c.so"})
        put(ZAVEL2_TESTPLUGIN, name);
    ::setenv("ZAVEL2_TESTPLUGIN_WHEN_UNLOADED", "exit", 1);
    PluginHost alone;
    alone.load(folder);
    ::unsetenv("ZAVEL2_TESTPLUGIN_WHEN_UNLOADED");
    EXPECT_EQ(filesOf(alone), (std::vector<std::string>{"a.so", "b.so", "c.so"}));
    EXPECT_TRUE(alone.refusals().empty()) << alone.refusals()[0].reason;
}

TEST_F(PluginHostTest, FilesThatWouldEndTheProgramAreTriedApartAndRefused)
{
    struct Case {
        const char* what;
        std::function<void(PluginHostTest&)> arrange;
        const char* reason;
        const char* whenLoaded = nullptr;  // ZAVEL2_TESTPLUGIN_WHEN_LOADED
    };
    const Case cases[] = {
        // Only the first segment's flags are changed: mapped without any
        // right, the loader's first read of it faults.
        {"a loaded segment nobody may read",
         [](PluginHostTest& t) {
             ElfCopy copy(ZAVEL2_TESTPLUGIN);
             copy.find(PT_LOAD, 0).p_flags = 0;
             copy.write(t.folder + "a.so");
         },
         "ファイルか依存ライブラリが壊れています (ローダーが異常終了: シグナル 11"},
        {"a constructor that calls a function nothing defines",
         [](PluginHostTest& t) { t.put(ZAVEL2_TESTPLUGIN_UNDEFINED, "a.so"); },
         "読み込めません (" },
        {"a constructor that crashes", [](PluginHostTest& t) { t.put(ZAVEL2_TESTPLUGIN_CRASH, "a.so"); },
         "読み込むとプログラムが異常終了します"},
        {"a constructor that ends the process", [](PluginHostTest& t) { t.put(ZAVEL2_TESTPLUGIN, "a.so"); },
         "読み込むとプログラムが終了します (終了コード 0)", "exit"},
        {"a constructor that never returns", [](PluginHostTest& t) { t.put(ZAVEL2_TESTPLUGIN, "a.so"); },
         "読み込みが 3 秒たっても終わりません", "hang"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the file that never returns waits the limit out; the others
        // end on their own, however long a busy machine takes to try them.
        const bool hangs = c.whenLoaded && std::string(c.whenLoaded) == "hang";
        const TimeLimit limit(hangs ? 3000 : testsupport::kLiveness);
        if (c.whenLoaded)
            ::setenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED", c.whenLoaded, 1);
        expectOutcome(c.arrange, c.reason, "Init 2\n", true);
        ::unsetenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED");
    }
    // The undefined function is named as the loader names it.
    const TimeLimit limit(testsupport::kLiveness);
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    put(ZAVEL2_TESTPLUGIN_UNDEFINED, "a.so");
    PluginHost host;
    host.load(folder);
    ASSERT_EQ(host.refusals().size(), 1u);
    EXPECT_NE(host.refusals()[0].reason.find("ZavelTestNothingDefinesThis"), std::string::npos)
        << host.refusals()[0].reason;
}

TEST_F(PluginHostTest, AFileWhoseLoadEndedTwoStartsInARowIsSkippedUntilReplaced)
{
    // k.so's Init ends the program, which loads one file at a time. The
    // record names what was under way before anything of it ran.
    const std::string record = root.file("conf/PluginLoading.txt");
    fs::create_directories(root.file("conf"));
    const std::vector<std::string> sound{"a.so", "b.so", "c.so"};
    fs::remove(record);
    for (const char* name : {"a.so", "b.so", "c.so", "k.so"})
        put(ZAVEL2_TESTPLUGIN, name);
    ::setenv("ZAVEL2_TESTPLUGIN_END_IN_INIT", "k.so", 1);

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const int status = startApart(folder, record);
        // (Else the next start, in this process, would be ended with it.)
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ASSERT_TRUE(testsupport::fileExists(record)) << "written before anything of k.so ran";
    }
    // Two starts in a row ended while the program loaded k.so: it is
    // skipped until replaced, and said so; the others load.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        QMenu gear;
        PluginMenu menu(&gear);
        menu.load(folder, record);
        EXPECT_EQ(filesOf(menu.Host), sound);
        EXPECT_EQ(refusedFiles(menu.Host, "2 回続けて"), std::vector<std::string>{"k.so"});
        EXPECT_TRUE(sjisToQString(menu.RefusalText).contains(QStringLiteral("k.so (2 回続けて")))
            << menu.RefusalText;
    }
    // Rewritten in place, its size and modification time put back: only
    // its change time tells, and it is tried again.
    ::unsetenv("ZAVEL2_TESTPLUGIN_END_IN_INIT");
    struct stat before {};
    ASSERT_EQ(::stat((folder + "k.so").c_str(), &before), 0);
    testsupport::writeFile(folder + "k.so", readFile(ZAVEL2_TESTPLUGIN));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "k.so").c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat((folder + "k.so").c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    PluginHost host;
    host.load(folder, record);
    EXPECT_EQ(filesOf(host), (std::vector<std::string>{"a.so", "b.so", "c.so", "k.so"}));
    EXPECT_TRUE(host.refusals().empty());
    EXPECT_FALSE(testsupport::fileExists(record)) << "nothing is kept once all have loaded";
}

// The program ends, again and again, while k.so is tried in the trial-load
// process (here its constructor there kills the program, as the user or the
// session might at that moment): that process cannot end the program, so
// none of those ends counts against k.so, which loads once the starts get
// through, however many there were.
TEST_F(PluginHostTest, EndsWhileAFileIsTriedApartAreNotHeldAgainstIt)
{
    const struct {
        const char* what;
        std::vector<std::string> files;
    } cases[] = {
        {"tried with others, then alone", {"a.so", "b.so", "k.so"}},
        {"the only file", {"k.so"}},
    };
    const std::string record = root.file("conf/PluginLoading.txt");
    fs::create_directories(root.file("conf"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        fs::remove(record);
        for (const std::string& name : c.files)
            put(ZAVEL2_TESTPLUGIN, name);
        ::setenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED_FILE", "k.so", 1);
        ::setenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED", "kill-parent", 1);
        for (int start = 0; start < 4; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            const int status = startApart(folder, record);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << status << ": each start tries k.so again, never keeping it out";
            ASSERT_TRUE(testsupport::fileExists(record));
        }
        ::unsetenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED_FILE");
        ::unsetenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED");
        PluginHost host;
        host.load(folder, record);
        EXPECT_EQ(filesOf(host), c.files);
        EXPECT_TRUE(host.refusals().empty()) << host.refusals()[0].file << ": " << host.refusals()[0].reason;
        EXPECT_FALSE(testsupport::fileExists(record)) << "nothing is kept once all have loaded";
    }
}

TEST_F(PluginHostTest, ASoundFileIsNotKeptOutForTwoEndsWithACompleteStartBetween)
{
    // Two ends that have nothing to do with a.so: the first while the files
    // are tried together (b.so's trial kills the program there, once) or
    // while a.so alone is loaded, the second while a.so alone is loaded.
    // The start between them gets to its end; a.so is never kept out.
    struct Case {
        const char* what;
        const char* variable;  // names the file it ends the start with
        const char* value;     // ZAVEL2_TESTPLUGIN_WHEN_LOADED
        const char* file;
    };
    const Case cases[] = {
        {"the first while the files are tried together", "ZAVEL2_TESTPLUGIN_WHEN_LOADED_FILE", "kill-parent", "b.so"},
        {"the first while a.so alone is loaded", "ZAVEL2_TESTPLUGIN_END_IN_INIT", nullptr, "a.so"},
    };
    const std::string record = root.file("conf/PluginLoading.txt");
    fs::create_directories(root.file("conf"));
    const std::vector<std::string> both{"a.so", "b.so"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(record);
        for (const char* name : {"a.so", "b.so"})
            put(ZAVEL2_TESTPLUGIN, name);
        ::setenv(c.variable, c.file, 1);
        if (c.value)
            ::setenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED", c.value, 1);
        int status = startApart(folder, record);
        ::unsetenv(c.variable);
        ::unsetenv("ZAVEL2_TESTPLUGIN_WHEN_LOADED");
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        {
            PluginHost host;
            host.load(folder, record);
            EXPECT_EQ(filesOf(host), both) << "nothing is skipped after one end";
            EXPECT_TRUE(host.refusals().empty()) << host.refusals()[0].file << ": " << host.refusals()[0].reason;
        }
        ::setenv("ZAVEL2_TESTPLUGIN_END_IN_INIT", "a.so", 1);
        status = startApart(folder, record);
        ::unsetenv("ZAVEL2_TESTPLUGIN_END_IN_INIT");
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        PluginHost host;
        host.load(folder, record);
        EXPECT_EQ(filesOf(host), both);
        EXPECT_TRUE(host.refusals().empty()) << host.refusals()[0].file << ": " << host.refusals()[0].reason;
        EXPECT_FALSE(testsupport::fileExists(record));
    }
}

TEST_F(PluginHostTest, AnUnreadableRecordIsMovedAsideOnceAndANewOneBegins)
{
    // Whatever stands in the record's place and cannot be read is moved
    // beside it as it is: a pipe or a link is neither opened nor followed
    // (the start would wait on the one, read a device through the other).
    // The plug-ins load, the status bar says where the record went, and
    // the next start has nothing to say.
    const std::string record = root.file("conf/PluginLoading.txt");
    const std::string aside = record + ".unreadable";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        mode_t type;  // of what is found moved aside
        const char* reason;
    };
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }, S_IFIFO, "通常のファイルではありません"},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", record); }, S_IFLNK, "シンボリックリンクです"},
        {"a record of 2 MiB",
         [&] {
             std::string lines;
             while (lines.size() < (size_t(2) << 20))
                 lines += "ended 2 1 2 3 4.5 6.7 x.so\n";
             testsupport::writeFile(record, lines);
         },
         S_IFREG, "大きすぎます"},
        {"a folder", [&] { fs::create_directories(record); }, S_IFDIR, "通常のファイルではありません"},
        {"a record nobody may read",
         [&] {
             testsupport::writeFile(record, "");
             ::chmod(record.c_str(), 0);
         },
         S_IFREG, std::strerror(EACCES)},
    };
    put(ZAVEL2_TESTPLUGIN, "a.so");
    const testsupport::ScopedFilePermissions permissions;  // root too
    ASSERT_TRUE(permissions.active());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root.file("conf"));
        fs::create_directories(root.file("conf"));
        c.arrange();
        {
            QMenu gear;
            PluginMenu menu(&gear);
            menu.load(folder, record);
            EXPECT_EQ(filesOf(menu.Host), std::vector<std::string>{"a.so"});
            EXPECT_TRUE(menu.Host.refusals().empty()) << menu.Host.refusals()[0].reason;
            const std::string said = sjisToUtf8(menu.RefusalText);
            EXPECT_NE(said.find("記録 " + record + " を読めないため (" + c.reason), std::string::npos) << said;
            EXPECT_NE(said.find(aside + " に移して"), std::string::npos) << said;
        }
        struct stat st {};
        ASSERT_EQ(::lstat(aside.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        EXPECT_FALSE(testsupport::fileExists(record)) << "nothing to keep";
        PluginHost next;
        next.load(folder, record);
        EXPECT_EQ(filesOf(next), std::vector<std::string>{"a.so"});
        EXPECT_TRUE(next.notice().empty()) << next.notice();
        EXPECT_TRUE(next.refusals().empty());
    }

    // What an earlier start moved aside is kept: the next takes a name of
    // its own.
    fs::remove_all(root.file("conf"));
    fs::create_directories(root.file("conf"));
    testsupport::writeFile(aside, "earlier");
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
    PluginHost host;
    host.load(folder, record);
    EXPECT_EQ(filesOf(host), std::vector<std::string>{"a.so"});
    EXPECT_NE(host.notice().find(aside + "-1 に移して"), std::string::npos) << host.notice();
    EXPECT_EQ(readFile(aside), "earlier");
    struct stat st {};
    ASSERT_EQ(::lstat((aside + "-1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(PluginHostTest, ARecordThatCannotBeWrittenOrMovedAsideLoadsNothing)
{
    struct Case {
        const char* what;
        std::function<std::string(PluginHostTest&)> arrange;  // gives the record's path
        const char* reason;
        bool needsPermissions = false;  // shown only where the test obeys them
    };
    const Case cases[] = {
        {"no folder for the record", [](PluginHostTest& t) { return t.root.file("missing/PluginLoading.txt"); },
         "プラグインの読み込みの記録に書き込めないため"},
        {"a pipe in a folder nobody may write to",
         [](PluginHostTest& t) {
             const std::string record = t.root.file("locked/PluginLoading.txt");
             fs::create_directories(t.root.file("locked"));
             EXPECT_EQ(::mkfifo(record.c_str(), 0600), 0);
             ::chmod(t.root.file("locked").c_str(), 0555);
             return record;
         },
         "別の名前に移すこともできないため", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedFilePermissions permissions;  // root too
        if (c.needsPermissions) {
            ASSERT_TRUE(permissions.active());
        }
        put(ZAVEL2_TESTPLUGIN, "a.so");
        const std::string record = c.arrange(*this);
        const std::string loaded = root.file("loaded");
        fs::remove(loaded);
        ::setenv("ZAVEL2_TESTPLUGIN_LOADED", loaded.c_str(), 1);
        PluginHost host;
        host.load(folder, record);
        ::unsetenv("ZAVEL2_TESTPLUGIN_LOADED");
        EXPECT_TRUE(host.plugins().empty());
        ASSERT_EQ(host.refusals().size(), 1u);
        EXPECT_EQ(host.refusals()[0].file, record);
        EXPECT_NE(host.refusals()[0].reason.find(c.reason), std::string::npos) << host.refusals()[0].reason;
        EXPECT_FALSE(testsupport::fileExists(loaded)) << "nothing of the plug-in ran";
        EXPECT_EQ(calls(), "");
    }
    ::chmod(root.file("locked").c_str(), 0755);
}

TEST_F(PluginHostTest, AFolderOthersCanWriteToLoadsNothing)
{
    put(ZAVEL2_TESTPLUGIN, "a.so");
    for (mode_t mode : {mode_t(0775), mode_t(0757)}) {
        ::chmod(folder.c_str(), mode);
        PluginHost host;
        host.load(folder);
        EXPECT_TRUE(host.plugins().empty()) << std::oct << mode;
        ASSERT_EQ(host.refusals().size(), 1u);
        EXPECT_NE(host.refusals()[0].reason.find("他のユーザーから書き込めます"), std::string::npos);
    }
    EXPECT_EQ(calls(), "");
    // So does a folder of the user's inside one anyone can write to; a
    // sticky one (as /tmp) is another matter: no one else can move the
    // user's folder away there.
    ::chmod(folder.c_str(), 0755);
    for (mode_t mode : {mode_t(0777), mode_t(01777)}) {
        ::chmod(root.path().c_str(), mode);
        PluginHost host;
        host.load(folder);
        if (mode & S_ISVTX) {
            EXPECT_EQ(host.plugins().size(), 1u);
            continue;
        }
        EXPECT_TRUE(host.plugins().empty());
        ASSERT_EQ(host.refusals().size(), 1u);
        EXPECT_EQ(host.refusals()[0].reason,
                  "プラグインのフォルダ " + root.path().substr(0, root.path().size() - 1) + ": 他のユーザーから書き込めます");
    }
    ::chmod(root.path().c_str(), 0700);
    fs::remove(log);
    // A link in place of the folder is refused too.
    ::chmod(folder.c_str(), 0755);
    const std::string link = root.file("Linked/");
    fs::create_directory_symlink(folder, root.file("Linked"));
    PluginHost host;
    host.load(link);
    EXPECT_TRUE(host.plugins().empty());
    // No folder at all is no error.
    PluginHost none;
    none.load(root.file("Missing/"));
    EXPECT_TRUE(none.plugins().empty());
    EXPECT_TRUE(none.refusals().empty());
}

TEST_F(PluginHostTest, BuffersEndInANulAndTheCountIsClamped)
{
    put(ZAVEL2_TESTPLUGIN, "a.so");
    ::setenv("ZAVEL2_TESTPLUGIN_FILL", "1", 1);
    ::setenv("ZAVEL2_TESTPLUGIN_COUNT", "2000000000", 1);
    PluginHost host;
    host.load(folder);
    ASSERT_EQ(host.plugins().size(), 1u);
    const PluginHost::Plugin& p = *host.plugins()[0];
    EXPECT_EQ(p.name, std::string(256, 'N')) << "the buffer filled to its end still ends";
    EXPECT_EQ(p.count, PluginHost::kMaxCommands);
    ASSERT_EQ(p.commands.size(), size_t(PluginHost::kMaxCommands));
    EXPECT_EQ(p.commands[0], std::string(256, 'C'));
    EXPECT_EQ(p.commands[1], "") << "a missing field is an empty name";
}

TEST_F(PluginHostTest, TheMenuNumbersPluginsAndCommandsAndCallsTheChosenOne)
{
    // In name order: a.so and b.so with two commands, c.so refused, d.so
    // without UnInit; the plug-in after the refused file keeps its number.
    put(ZAVEL2_TESTPLUGIN, "a.so");
    put(ZAVEL2_TESTPLUGIN, "b.so");
    put(ZAVEL2_TESTPLUGIN_NOEXEC, "c.so");
    put(ZAVEL2_TESTPLUGIN_NOUNINIT, "d.so");
    QMenu gear;
    PluginMenu menu(&gear);
    EXPECT_FALSE(menu.MnuGearPlugin->menuAction()->isVisible());
    menu.load(folder);
    EXPECT_TRUE(menu.MnuGearPlugin->menuAction()->isVisible());
    const QList<QAction*> items = menu.MnuGearPlugin->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&0：TestPlugin"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("&1：TestPlugin"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("&2：TestPlugin"));
    ASSERT_NE(items[0]->menu(), nullptr);
    const QList<QAction*> commands = items[0]->menu()->actions();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0]->text(), QStringLiteral("&0：First"));
    EXPECT_EQ(commands[1]->text(), QStringLiteral("&1：Second"));

    fs::remove(log);
    commands[1]->trigger();
    EXPECT_TRUE(commands[1]->isChecked());
    commands[0]->trigger();
    EXPECT_FALSE(commands[0]->isChecked()) << "0x100: only the low byte counts";
    EXPECT_EQ(calls(), "Execute 1\nExecute 0\n");

    fs::remove(log);
    menu.unload();
    EXPECT_EQ(calls(), "UnInit 0\nUnInit 0\n") << "d.so has no UnInit and is unloaded without a call";
    commands[1]->trigger();
    EXPECT_EQ(calls(), "UnInit 0\nUnInit 0\n") << "nothing is called once unloaded";
}

TEST_F(PluginHostTest, APluginWithoutCommandsIsItselfTheItemToChoose)
{
    put(ZAVEL2_TESTPLUGIN, "a.so");
    ::setenv("ZAVEL2_TESTPLUGIN_COUNT", "0", 1);
    QMenu gear;
    PluginMenu menu(&gear);
    menu.load(folder);
    const QList<QAction*> items = menu.MnuGearPlugin->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->menu(), nullptr);
    fs::remove(log);
    items[0]->trigger();
    EXPECT_EQ(calls(), "Execute 0\n");
    menu.unload();
    // A negative count gives an item that calls nothing.
    ::setenv("ZAVEL2_TESTPLUGIN_COUNT", "-5", 1);
    QMenu gear2;
    PluginMenu negative(&gear2);
    negative.load(folder);
    ASSERT_EQ(negative.MnuGearPlugin->actions().size(), 1);
    fs::remove(log);
    negative.MnuGearPlugin->actions()[0]->trigger();
    EXPECT_EQ(calls(), "");
}

// --- in the main window ---

namespace {

class PluginWindowTest : public mainwintest::MainWindowFixture {
protected:
    std::string log;
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        log = root.file("calls.txt");
        ::setenv("ZAVEL2_TESTPLUGIN_LOG", log.c_str(), 1);
        ::unsetenv("ZAVEL2_TESTPLUGIN_COUNT");
        const std::string folder = root.file("PlugIns/");
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        fs::copy_file(ZAVEL2_TESTPLUGIN, folder + "a.so");
        ::chmod((folder + "a.so").c_str(), 0755);
        writeBoardList(20);
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        ::unsetenv("ZAVEL2_TESTPLUGIN_LOG");
    }
    std::string calls() const { return testsupport::fileExists(log) ? readFile(log) : std::string(); }
};

}  // namespace

TEST_F(PluginWindowTest, PluginsLoadOnlyWhenTurnedOnAndFinishBeforeTheWindowGoes)
{
    writeConfig();
    start();
    EXPECT_FALSE(window->Plugins->MnuGearPlugin->menuAction()->isVisible());
    closeWindow();
    EXPECT_EQ(calls(), "") << "off unless the user turned them on";

    started = false;
    writeConfig("PlugIn=1\r\n");
    start();
    EXPECT_TRUE(window->Plugins->MnuGearPlugin->menuAction()->isVisible());
    EXPECT_TRUE(window->MnuGear->actions().contains(window->Plugins->MnuGearPlugin->menuAction()));
    closeWindow();
    EXPECT_EQ(calls(), "Init 2\nUnInit 0\n");
}

TEST_F(PluginWindowTest, FilesThatWouldStopTheStartLeaveOnlyTheGoodPlugin)
{
    // Beside a.so: files the loader would die on, whose loading crashes or
    // ends the process, and one whose library another user could have
    // planted. The window starts, a.so alone loads, each other file is
    // named with its reason, and the planted library never runs.
    const std::string folder = root.file("PlugIns/");
    {
        ElfCopy copy(ZAVEL2_TESTPLUGIN);
        Elf64_Phdr& last = copy.find(PT_LOAD, -1);
        last.p_filesz = copy.bytes.size() - last.p_offset + 0x10008;
        last.p_memsz = last.p_filesz + 0x100;
        copy.write(folder + "b.so");
    }
    {
        ElfCopy copy(ZAVEL2_TESTPLUGIN);
        copy.find(PT_LOAD, 0).p_flags = 0;
        copy.write(folder + "c.so");
    }
    fs::copy_file(ZAVEL2_TESTPLUGIN_UNDEFINED, folder + "d.so");
    fs::copy_file(ZAVEL2_TESTPLUGIN_CRASH, folder + "e.so");
    const std::string open = root.file("everyone");
    putLibrary(ZAVEL2_TESTDEP_PLANTED, open, ZAVEL2_TESTDEP_NAME, 0777);
    withSearchPath(ZAVEL2_TESTPLUGIN_RUNPATH, open).write(folder + "f.so");
    for (const char* name : {"d.so", "e.so"})
        ::chmod((folder + name).c_str(), 0755);
    const std::string planted = root.file("planted-ran");
    ::setenv("ZAVEL2_TESTPLUGIN_PLANTED", planted.c_str(), 1);

    writeConfig("PlugIn=1\r\n");
    start();
    ::unsetenv("ZAVEL2_TESTPLUGIN_PLANTED");
    EXPECT_TRUE(window->Plugins->MnuGearPlugin->menuAction()->isVisible());
    ASSERT_EQ(window->Plugins->Host.plugins().size(), 1u);
    EXPECT_EQ(window->Plugins->Host.plugins()[0]->file, "a.so");
    const auto& refusals = window->Plugins->Host.refusals();
    ASSERT_EQ(refusals.size(), 5u);
    const char* reasons[] = {"ファイルが途中で切れています", "ファイルか依存ライブラリが壊れています", "undefined symbol",
                             "読み込むとプログラムが異常終了します", "他のユーザーから書き込めます"};
    for (size_t k = 0; k < refusals.size(); ++k) {
        EXPECT_EQ(refusals[k].file, std::string(1, char('b' + k)) + ".so");
        EXPECT_NE(refusals[k].reason.find(reasons[k]), std::string::npos) << refusals[k].reason;
    }
    EXPECT_FALSE(testsupport::fileExists(planted)) << "the planted library ran";
    const std::string status = window->PnlStMain->text().toStdString();
    for (const char* named : {"b.so (", "c.so (", "d.so (", "e.so (", "f.so ("})
        EXPECT_NE(status.find(named), std::string::npos) << status;
    EXPECT_FALSE(testsupport::fileExists(conf("PluginLoading.txt"))) << "every load ended";
    closeWindow();
    EXPECT_EQ(calls(), "Init 2\nUnInit 0\n");
}
