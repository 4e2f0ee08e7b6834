// The libraries a plug-in brings in: the system's loader says which it
// would take, through search paths, links and every folder on the way, and
// each must be safe from other users before the plug-in is tried; what the
// loader's listing would run or take otherwise is refused before any
// process, and its answer is read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "PluginHostFixture.h"
#include "mainwin/plugins/PluginFile.h"
#include "support/TestSupport.h"

using namespace pluginhosttest;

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

