// The plug-in host: libraries of the PlugIns folder, loaded only when they
// and their folder belong to the user and nobody else can change them, and
// their commands in the tools menu, alone and in the main window. The
// plug-ins are small libraries built with the tests; the broken ones are
// copies of them with a header changed, or built to crash. The libraries a
// plug-in brings in are judged in test_PluginDependencies.cpp, the trial
// load in a process of its own in test_PluginTrialLoad.cpp.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MainWindowFixture.h"
#include "PluginHostFixture.h"
#include "mainwin/plugins/PluginMenu.h"
#include "platform/text/Sjis.h"
#include "support/TestSupport.h"

using namespace pluginhosttest;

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
