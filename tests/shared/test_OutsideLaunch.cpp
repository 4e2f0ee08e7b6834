// Handing files and addresses to the desktop's opener and starting outside
// programs, on a PATH that the test chooses: no opener at all, or an
// "xdg-open" that fails as the desktop's does when nothing takes the
// address. Whatever does not reach a program is said in the status bar.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>

#include <filesystem>
#include <string>

#include "platform/Sjis.h"
#include "shared/OpenInBrowser.h"
#include "shared/OutsideLaunch.h"
#include "shared/Settings.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::spinUntil;

// Every opener this program started has ended (its end handled).
bool openersEnded()
{
    for (const QProcess* p : QCoreApplication::instance()->findChildren<QProcess*>())
        if (p->state() != QProcess::NotRunning)
            return false;
    return true;
}

class OutsideLaunchTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::MainStatusPane status;

    // An "xdg-open" in dir/bin that keeps its argument in dir/asked.txt and
    // ends with code.
    std::string stubOpener(int code)
    {
        testsupport::writeScript(dir.file("bin/xdg-open"),
                                 "printf '%s' \"$1\" > '" + dir.file("asked.txt") + "'\nexit " + std::to_string(code));
        return dir.file("bin");
    }
    // A file in folders named with the characters whose second Shift_JIS
    // byte is a backslash.
    std::string document()
    {
        const std::string folder = dir.file("表ソ/");
        fs::create_directories(folder);
        testsupport::writeFile(folder + "kakikomi.txt", "x");
        return folder + "kakikomi.txt";
    }
};

TEST_F(OutsideLaunchTest, AFileNothingOpensIsSaid)
{
    const std::string file = document();
    const struct {
        const char* what;
        int code;  // of the stub opener; -1: none on PATH
        const char* said;
    } cases[] = {
        {"no opener installed", -1, "を開くプログラムが見つからないため、開けませんでした。"},
        {"the opener finds no program", 3, "を開くプログラムが見つからないため、開けませんでした。"},
        {"the opener fails otherwise", 4, "を開けませんでした。 (xdg-open: exit status 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("bin"));
        status.text.clear();
        const ScopedEnv path("PATH", c.code < 0 ? dir.file("empty") : stubOpener(c.code));
        const bool taken = OpenFileWithDesktop(file);
        EXPECT_EQ(taken, c.code >= 0) << "known at once only without an opener";
        ASSERT_TRUE(spinUntil([&] { return !status.text.empty(); }));
        EXPECT_EQ(sjisToUtf8(status.text), "「" + file + "」" + c.said);
    }
}

TEST_F(OutsideLaunchTest, AFileTheOpenerTakesIsHandedOverByItsName)
{
    const std::string file = document();
    const ScopedEnv path("PATH", stubOpener(0));
    EXPECT_TRUE(OpenFileWithDesktop(file));
    ASSERT_TRUE(spinUntil([&] { return testsupport::fileExists(dir.file("asked.txt")) && openersEnded(); }));
    const QUrl asked(QString::fromStdString(testsupport::readFile(dir.file("asked.txt"))));
    EXPECT_EQ(asked.toLocalFile().toStdString(), file) << "the opener finds the file on disk";
    EXPECT_TRUE(status.text.empty()) << sjisToUtf8(status.text);
}

// A link for the outside browser, with none configured and the desktop's
// opener failing: the click says so instead of seeming to do nothing.
TEST_F(OutsideLaunchTest, ABrowserLinkNothingOpensIsSaid)
{
    resetSettings();
    Cfg.Main.ZavelBrowser = false;
    const ScopedEnv path("PATH", stubOpener(3));
    OpenUrlInBrowser("http://127.0.0.1:9/page.html");
    ASSERT_TRUE(spinUntil([&] { return !status.text.empty(); }));
    EXPECT_EQ(sjisToUtf8(status.text), "「http://127.0.0.1:9/page.html」を開くプログラムが見つからないため、開けませんでした。");
    resetSettings();
}

// A program that cannot run is named with the system's reason after it.
TEST_F(OutsideLaunchTest, AProgramThatDoesNotStartIsNamedWithTheReason)
{
    const std::string text = dir.file("not-a-program.txt");
    testsupport::writeFile(text, "text");
    EXPECT_FALSE(StartOutsideProgram(sj("エディタ"), QString::fromStdString(text), {}));
    const std::string said = sjisToUtf8(status.text);
    EXPECT_EQ(said.rfind("エディタ「" + text + "」を起動できませんでした。 (", 0), 0u) << said;
    EXPECT_NE(said.find("execv"), std::string::npos) << "the system's own words follow: " << said;

    status.text.clear();
    EXPECT_TRUE(StartOutsideProgram(sj("エディタ"), QStringLiteral("/bin/true"), {}));
    EXPECT_TRUE(status.text.empty());
}

}  // namespace
