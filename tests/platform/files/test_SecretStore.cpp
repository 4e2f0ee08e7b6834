/*
 * Checks how secrets are kept when no keyring answers: in a file only its owner can read, or in
 * memory for the run when the file was not chosen. The fallback folder and the choice of the file
 * belong to the whole process, not to a test, so tests put them back when they end. To use the
 * file, the folder is set first, then the file is allowed, and then secrets are stored and loaded.
 */
#include "platform/files/SecretStore.h"

#include "platform/jobs/Worker.h"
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
        // The folder has to come before setFileAllowed(true), which fails while none is set.
        SecretStore::setFallbackFolder(folder);
        if (SecretStore::usingKeyring()) GTEST_SKIP() << "a keyring answers here";
        SecretStore::setFileAllowed(true);  // the user chose the file
    }
    // Runs after a skipped SetUp too, so the folder is cleared in that case as well.
    void TearDown() override {
        SecretStore::setFallbackFolder("");
        SecretStore::setFileAllowed(false);
    }
};

// Returns 0 when stat fails, so a missing file fails the comparison with 0600. The mask drops the
// file type bits.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace

TEST(SecretStore, KeyringProbeEndsWithoutAService) {
    QElapsedTimer t;
    t.start();
    SecretStore::usingKeyring();
    EXPECT_LT(t.elapsed(), testsupport::kLiveness);
}

TEST_F(SecretStoreFile, RoundTripWithOwnerOnlyFile) {
    // The length 8 is needed because the text holds a zero byte; without it the string would end
    // after p. The equals signs and line breaks in name and value check that neither can break up
    // the lines of the file.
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
    // A failed load must clear out, or a caller could take the old value for the secret.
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
    // The damaged line is already there when b is stored, so that write must carry a over in spite
    // of it.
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
        // The wait belongs in this destructor because ok and got are destroyed before the Worker
        // base. If the assertion below returned early, a thread still in execute() would write to
        // dead members.
        ~Storer() override { waitFor(-1); }
        void execute() override { ok = SecretStore::store("w", "from worker") && SecretStore::load("w", got); }
    } w;
    w.start();
    ASSERT_TRUE(w.waitFor(testsupport::kLiveness));
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.got, "from worker");
}

TEST(SecretStore, WithoutAFolderTheFileCannotBeChosen) {
    if (SecretStore::usingKeyring()) GTEST_SKIP() << "a keyring answers here";
    SecretStore::setFallbackFolder("");
    ASSERT_TRUE(SecretStore::store("k", "v"));  // for this run
    // The refused choice must not cost the secret already held in memory: it still loads below.
    EXPECT_FALSE(SecretStore::setFileAllowed(true));
    SecretStore::setFileAllowed(false);
    std::string out;
    EXPECT_TRUE(SecretStore::load("k", out));
    EXPECT_TRUE(SecretStore::erase("k"));
    EXPECT_FALSE(SecretStore::load("k", out));
}

// Without a keyring and without the user's choice, a secret lives only as
// long as the run: nothing is written anywhere. Choosing the file moves it
// there, owner-only; taking the choice back removes the file.
TEST(SecretStore, WithoutTheUsersChoiceASecretIsKeptForTheRunOnly) {
    if (SecretStore::usingKeyring()) GTEST_SKIP() << "a keyring answers here";
    TempDir dir;
    const std::string folder = dir.file("conf/");
    const std::string file = folder + SecretStore::kFileName;
    SecretStore::setFallbackFolder(folder);
    // Depends on earlier tests having taken the choice back.
    ASSERT_FALSE(SecretStore::fileAllowed());
    EXPECT_TRUE(SecretStore::sessionOnly());
    ASSERT_TRUE(SecretStore::store("Proxy.ProxyPass", "hunter2"));
    EXPECT_FALSE(testsupport::fileExists(file));
    std::string out;
    ASSERT_TRUE(SecretStore::load("Proxy.ProxyPass", out));
    EXPECT_EQ(out, "hunter2");

    ASSERT_TRUE(SecretStore::setFileAllowed(true));
    EXPECT_FALSE(SecretStore::sessionOnly());
    ASSERT_TRUE(testsupport::fileExists(file));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(testsupport::readFile(file).find("hunter2"), std::string::npos) << "not as plain text";
    ASSERT_TRUE(SecretStore::load("Proxy.ProxyPass", out));
    EXPECT_EQ(out, "hunter2");

    ASSERT_TRUE(SecretStore::setFileAllowed(false));
    EXPECT_FALSE(testsupport::fileExists(file));
    ASSERT_TRUE(SecretStore::load("Proxy.ProxyPass", out));
    EXPECT_EQ(out, "hunter2") << "still there for this run";
    // The memory copy outlives this test, so it is removed for the tests that follow.
    EXPECT_TRUE(SecretStore::erase("Proxy.ProxyPass"));
    SecretStore::setFallbackFolder("");
}
