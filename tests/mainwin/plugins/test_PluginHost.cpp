// The plug-in host: libraries of the PlugIns folder, loaded only when they
// and their folder belong to the user and nobody else can change them, every
// export resolved before the first call, and their commands in the tools
// menu. The plug-ins are small libraries built with the tests.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "MainWindowFixture.h"
#include "mainwin/plugins/PluginMenu.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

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
};

}  // namespace

TEST_F(PluginHostTest, OnlyTheUsersOwnUnwritableLibrariesWithBothExportsLoad)
{
    struct Case {
        const char* what;
        std::function<void(PluginHostTest&)> arrange;
        const char* reason;  // "" when it loads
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
         "関数 Execute がありません"},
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
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        fs::remove(log);
        c.arrange(*this);
        const std::string loaded = this->root.file("loaded");
        fs::remove(loaded);
        ::setenv("ZAVEL2_TESTPLUGIN_LOADED", loaded.c_str(), 1);
        PluginHost host;
        host.load(folder);
        ::unsetenv("ZAVEL2_TESTPLUGIN_LOADED");
        // Not even a constructor of a refused library runs.
        EXPECT_EQ(testsupport::fileExists(loaded), !*c.reason);
        if (!*c.reason) {
            ASSERT_EQ(host.plugins().size(), 1u);
            EXPECT_TRUE(host.refusals().empty());
            EXPECT_EQ(calls(), "Init 2\n");
        } else {
            EXPECT_TRUE(host.plugins().empty());
            ASSERT_EQ(host.refusals().size(), 1u);
            EXPECT_EQ(host.refusals()[0].file, "a.so");
            EXPECT_NE(host.refusals()[0].reason.find(c.reason), std::string::npos) << host.refusals()[0].reason;
            EXPECT_EQ(calls(), "") << "nothing of a refused library runs";
        }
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
