/*
 * Stores, loads and erases secrets through the file backend and looks at the file left on disk.
 * The fallback folder is state shared by the whole process, so the fixture points it at a
 * temporary folder before each test and clears it afterwards. Tests that need the file are skipped
 * when a keyring answers.
 */
#include "platform/SecretStore.h"

#include "platform/Worker.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {

// The tests run with no keyring, so the file backend is the one used.
struct SecretStoreFile : ::testing::Test {
    TempDir dir;
    std::string folder = dir.file("conf");
    std::string file = folder + "/" + SecretStore::kFileName;
    void SetUp() override {
        SecretStore::setFallbackFolder(folder);
        if (SecretStore::usingKeyring()) GTEST_SKIP() << "a keyring answers here";
    }
    void TearDown() override { SecretStore::setFallbackFolder(""); }
};

// Gives 0 when stat fails, so a comparison with 0600 also fails if the file was never made.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace

TEST(SecretStore, KeyringProbeEndsWithoutAService) {
    QElapsedTimer t;
    t.start();
    SecretStore::usingKeyring();
    EXPECT_LT(t.elapsed(), 60000);
}

TEST_F(SecretStoreFile, RoundTripWithOwnerOnlyFile) {
    // The length is passed because the text holds a NUL, at which the plain constructor would
    // stop. The '=' and newline, here and in the key below, must not be taken for the file's own
    // separators.
    const std::string binary("p\0a=s\ns\xFF", 8);
    ASSERT_TRUE(SecretStore::store("Proxy.ProxyPass", "hunter2"));
    ASSERT_TRUE(SecretStore::store("Account=Pass\n", binary));
    EXPECT_EQ(modeOf(file), 0600u);
    std::string out;
    ASSERT_TRUE(SecretStore::load("Proxy.ProxyPass", out));
    EXPECT_EQ(out, "hunter2");
    ASSERT_TRUE(SecretStore::load("Account=Pass\n", out));
    EXPECT_EQ(out, binary);

    ASSERT_TRUE(SecretStore::store("Proxy.ProxyPass", "changed"));
    ASSERT_TRUE(SecretStore::load("Proxy.ProxyPass", out));
    EXPECT_EQ(out, "changed");
}

TEST_F(SecretStoreFile, EraseAndMissingKeys) {
    // Starts non-empty to show that a failed load clears the output.
    std::string out = "stale";
    EXPECT_FALSE(SecretStore::load("none", out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(SecretStore::erase("none"));
    ASSERT_TRUE(SecretStore::store("a", "1"));
    ASSERT_TRUE(SecretStore::store("b", "2"));
    EXPECT_TRUE(SecretStore::erase("a"));
    EXPECT_FALSE(SecretStore::load("a", out));
    EXPECT_TRUE(SecretStore::load("b", out));
    EXPECT_EQ(out, "2");
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(SecretStoreFile, WideFileIsNarrowedOnWriteAndDamagedLinesSkipped) {
    ASSERT_TRUE(SecretStore::store("a", "1"));
    // The damaged line sits after a good one, and the next store has to get past it without losing
    // "a".
    testsupport::writeFile(file, testsupport::readFile(file) + "zz=not hex\n");
    chmod(file.c_str(), 0644);
    ASSERT_TRUE(SecretStore::store("b", "2"));
    EXPECT_EQ(modeOf(file), 0600u);
    std::string out;
    EXPECT_TRUE(SecretStore::load("a", out));
    EXPECT_EQ(out, "1");
}

TEST_F(SecretStoreFile, WorksFromAWorkerThread) {
    struct Storer : Worker {
        bool ok = false;
        std::string got;
        // The members are destroyed before the Worker base, and execute writes to them. Waiting
        // here keeps them alive until it ends, even when the ASSERT below leaves the test early.
        ~Storer() override { waitFor(-1); }
        void execute() override { ok = SecretStore::store("w", "from worker") && SecretStore::load("w", got); }
    } w;
    w.start();
    ASSERT_TRUE(w.waitFor(5000));
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.got, "from worker");
}

TEST(SecretStore, WithoutAFolderNothingIsStored) {
    if (SecretStore::usingKeyring()) GTEST_SKIP() << "a keyring answers here";
    SecretStore::setFallbackFolder("");
    EXPECT_FALSE(SecretStore::store("k", "v"));
    std::string out;
    EXPECT_FALSE(SecretStore::load("k", out));
}
