// The program's own font configuration: the Windows Gothic names find their
// stand-ins, the system's (or the user's) configuration is kept, and the
// environment points to it.
#include "platform/desktop/FontAliases.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <string>

namespace {

using testsupport::TempDir;

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
public:
    // The value alone can't tell an unset variable from an empty one, since qgetenv gives an empty
    // array for both, so was_ records which it was. The name is kept as a bare pointer and must
    // outlive the guard, as a literal does.
    explicit EnvGuard(const char* name) : name_(name), was_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    ~EnvGuard() {
        if (was_) qputenv(name_, old_);
        else qunsetenv(name_);
    }
    // Null unsets the variable, which is not the same as setting it to an empty value.
    void set(const char* value) {
        if (value) qputenv(name_, value);
        else qunsetenv(name_);
    }

private:
    const char* name_;
    bool was_;
    QByteArray old_;
};

TEST(FontAliases, TheFileIncludesTheConfigurationInForceBefore) {
    struct Case {
        const char* file;
        const char* path;
        // The path as the written XML spells it: an ampersand or angle bracket in the file's name
        // must turn up as an entity. The third case sets both variables and expects the file to
        // win; the last has only a folder, so fonts.conf is added to it.
        std::string included;
    } cases[] = {
        {nullptr, nullptr, "/etc/fonts/fonts.conf"},
        {"/home/u/my fonts.conf", nullptr, "/home/u/my fonts.conf"},
        {"/home/u/a&b<c>.conf", "/opt/fc", "/home/u/a&amp;b&lt;c&gt;.conf"},
        {nullptr, "/opt/fc", "/opt/fc/fonts.conf"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because installFontAliases itself overwrites FONTCONFIG_FILE
        // and the next case must not start from that.
        EnvGuard file("FONTCONFIG_FILE"), path("FONTCONFIG_PATH");
        file.set(c.file);
        path.set(c.path);
        TempDir dir;
        const std::string written = installFontAliases(dir.path() + "conf");
        ASSERT_EQ(written, dir.path() + "conf/fonts.conf");
        EXPECT_EQ(qgetenv("FONTCONFIG_FILE").toStdString(), written);
        const std::string text = testsupport::readFile(written);
        EXPECT_NE(text.find("<include ignore_missing=\"yes\">" + c.included + "</include>"), std::string::npos)
            << c.included << "\n" << text;
        for (const char* name : {"ＭＳ Ｐゴシック", "MS PGothic", "ＭＳ ゴシック", "MS Gothic"})
            EXPECT_NE(text.find(std::string("<family>") + name + "</family>"), std::string::npos) << name;
    }
}

TEST(FontAliases, AConfigurationOfOursInForceIsKeptAndAFailedWriteChangesNothing) {
    EnvGuard file("FONTCONFIG_FILE");
    // Start with no file in force, so that the first call has to write one.
    file.set(nullptr);
    TempDir dir;
    const std::string first = installFontAliases(dir.path() + "one");
    ASSERT_FALSE(first.empty());
    // A program started from this one inherits the variable: no second
    // file, and never one that includes itself.
    EXPECT_EQ(installFontAliases(dir.path() + "two"), first);
    EXPECT_FALSE(testsupport::fileExists(dir.path() + "two/fonts.conf"));

    // A file from elsewhere is now in force, so the next call has to try to write instead of
    // handing back the first path.
    file.set("/usr/share/user.conf");
    // No folder can be made beneath a plain file, whatever rights the test runs with.
    testsupport::writeFile(dir.path() + "blocker", "a file where the folder should be");
    EXPECT_EQ(installFontAliases(dir.path() + "blocker/sub"), "");
    // The variable may change only once the file is written; otherwise a failure would leave it
    // naming a file that isn't there.
    EXPECT_EQ(qgetenv("FONTCONFIG_FILE"), "/usr/share/user.conf");
}

// What fontconfig's own matcher makes of a name under the given file.
std::string matchedFamily(const std::string& config, const char* name) {
    // A child process reads its font configuration afresh from the environment given here,
    // whatever this process has already loaded. An empty config removes the variable, which gives
    // the system's own answer.
    QProcess fc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (config.empty()) env.remove(QStringLiteral("FONTCONFIG_FILE"));
    else env.insert(QStringLiteral("FONTCONFIG_FILE"), QString::fromStdString(config));
    fc.setProcessEnvironment(env);
    // A font may carry several family names; the index keeps the output to the first, so it can be
    // compared whole.
    fc.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), QString::fromUtf8(name)});
    if (!fc.waitForFinished(testsupport::kLiveness)) return "(fc-match did not finish)";
    return fc.readAllStandardOutput().toStdString();
}

TEST(FontAliases, TheWindowsGothicNamesFindTheirStandIns) {
    if (QStandardPaths::findExecutable(QStringLiteral("fc-match")).isEmpty()) GTEST_SKIP() << "no fc-match";
    // fc-match answers with the nearest font when the one asked for is absent, so only getting the
    // same name back shows that it is installed.
    if (matchedFamily("", "Mona") != "Mona" || matchedFamily("", "IPAGothic") != "IPAGothic")
        GTEST_SKIP() << "Mona or IPA Gothic is not installed";
    EnvGuard file("FONTCONFIG_FILE"), path("FONTCONFIG_PATH");
    // With both unset, the written file includes the system's configuration, the same one the
    // comparison with an empty config uses below.
    file.set(nullptr);
    path.set(nullptr);
    TempDir dir;
    const std::string conf = installFontAliases(dir.path());
    ASSERT_FALSE(conf.empty());
    EXPECT_EQ(matchedFamily(conf, "ＭＳ Ｐゴシック"), "Mona");
    EXPECT_EQ(matchedFamily(conf, "MS PGothic"), "Mona");
    EXPECT_EQ(matchedFamily(conf, "ＭＳ ゴシック"), "IPAGothic");
    EXPECT_EQ(matchedFamily(conf, "MS Gothic"), "IPAGothic");
    // Everything else as the system has it.
    for (const char* other : {"sans-serif", "serif", "monospace", "DejaVu Sans"})
        EXPECT_EQ(matchedFamily(conf, other), matchedFamily("", other)) << other;
}

}  // namespace
