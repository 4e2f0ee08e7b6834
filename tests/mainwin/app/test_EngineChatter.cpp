// The browser engine's start-up reports stay off standard error unless asked
// for; what the user set in the environment is kept.
#include "mainwin/app/EngineChatter.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

namespace {

// The tests set environment variables, call the functions that read or change them, and compare
// the outcome; the message filter is tried with single messages. The environment belongs to the
// whole process, so a guard returns each variable to its former state when its scope ends.
class EnvGuard {
public:
    // Whether the variable was set is kept apart from its value, because qgetenv gives an empty
    // array both for an unset variable and for an empty one.
    explicit EnvGuard(const char* name) : name_(name), was_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    ~EnvGuard() {
        if (was_) qputenv(name_, old_);
        else qunsetenv(name_);
    }
    void set(const char* value) {
        if (value) qputenv(name_, value);
        else qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* name_;
    bool was_;
    QByteArray old_;
};

TEST(EngineChatter, QuietUnlessAskedAndTheUsersOwnSettingsKept) {
    // The log level is appended to other flags, but flags that already deal with logging stay as
    // they are. Rules are filled in only when unset: an empty string counts as the user's choice.
    // Verbose changes neither.
    struct Case {
        const char* flags;
        const char* rules;
        bool verbose;
        const char* flagsAfter;
        const char* rulesAfter;  // nullptr: unset
    } cases[] = {
        {nullptr, nullptr, false, "--log-level=3", "qt.webenginecontext.info=false;qt.webenginecontext.debug=false"},
        {"--disable-gpu", "*.debug=true", false, "--disable-gpu --log-level=3", "*.debug=true"},
        {"--enable-logging --v=1", nullptr, false, "--enable-logging --v=1",
         "qt.webenginecontext.info=false;qt.webenginecontext.debug=false"},
        {"--log-level=0", "", false, "--log-level=0", ""},
        {"--disable-gpu", nullptr, true, "--disable-gpu", nullptr},
        {nullptr, nullptr, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so nothing a case leaves behind reaches the next.
        EnvGuard flags("QTWEBENGINE_CHROMIUM_FLAGS"), rules("QT_LOGGING_RULES");
        flags.set(c.flags);
        rules.set(c.rules);
        quietEngineEnvironment(c.verbose);
        const std::string label = std::string(c.flags ? c.flags : "(none)") + (c.verbose ? " verbose" : "");
        EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"), c.flagsAfter != nullptr) << label;
        if (c.flagsAfter) {
            EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), c.flagsAfter) << label;
        }
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_LOGGING_RULES"), c.rulesAfter != nullptr) << label;
        if (c.rulesAfter) {
            EXPECT_EQ(qgetenv("QT_LOGGING_RULES"), c.rulesAfter) << label;
        }
    }
}

TEST(EngineChatter, VerboseByArgumentOrEnvironment) {
    EnvGuard env("ZAVEL2_VERBOSE");
    // Arrays rather than literals, since argv takes pointers to writable characters.
    char prog[] = "zavel2", verbose[] = "--verbose", other[] = "--demo";
    char* withVerbose[] = {prog, other, verbose};
    char* without[] = {prog, other};
    // Unset first, so that the argument alone decides the next two checks.
    env.set(nullptr);
    EXPECT_TRUE(engineVerboseWanted(3, withVerbose));
    EXPECT_FALSE(engineVerboseWanted(2, without));
    env.set("1");
    EXPECT_TRUE(engineVerboseWanted(2, without));
    // Being set is not enough: "0" leaves the engine quiet.
    env.set("0");
    EXPECT_FALSE(engineVerboseWanted(2, without));
}

TEST(EngineChatter, OnlyTheEnginesNoticesAreDropped) {
    EXPECT_TRUE(isEngineChatter(QtInfoMsg, "qt.webenginecontext", QStringLiteral("GL Type: disabled")));
    EXPECT_TRUE(isEngineChatter(QtInfoMsg, "default", QStringLiteral("Sandboxing disabled by user.")));
    EXPECT_TRUE(isEngineChatter(QtWarningMsg, "default", QStringLiteral("No suitable graphics backend found")));
    // Our own warnings and anything serious pass.
    EXPECT_FALSE(isEngineChatter(QtWarningMsg, "default", QStringLiteral("could not write Config.ini")));
    // Severity outweighs the category: a critical message passes even from the context category.
    EXPECT_FALSE(isEngineChatter(QtCriticalMsg, "qt.webenginecontext", QStringLiteral("GPU process crashed")));
    // The same text is dropped under "default" above, so the text alone does not decide.
    EXPECT_FALSE(isEngineChatter(QtWarningMsg, "qt.webengine.x", QStringLiteral("No suitable graphics backend found")));
    // A null category must be tolerated, and its message passes.
    EXPECT_FALSE(isEngineChatter(QtWarningMsg, nullptr, QStringLiteral("Sandboxing disabled by user.")));
}

}  // namespace
