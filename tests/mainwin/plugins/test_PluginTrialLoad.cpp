// The trial load: each plug-in is loaded in a process of its own first, so
// that a file that crashes, hangs or ends whoever loads it is refused and
// the start goes on, and no process is left behind. A file whose load ended
// two starts in a row is skipped until replaced; the record of those starts
// is kept in a file that must be sound.
#include <gtest/gtest.h>

#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PluginHostFixture.h"
#include "mainwin/plugins/PluginFile.h"
#include "mainwin/plugins/PluginMenu.h"
#include "platform/text/Sjis.h"
#include "support/TestSupport.h"

using namespace pluginhosttest;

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

