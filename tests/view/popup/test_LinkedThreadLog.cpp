// Where a link to another thread is looked up: never outside the log folder.
#include <gtest/gtest.h>

#include "shared/settings/Settings.h"
#include "view/popup/LinkedThreadLog.h"

namespace {

// Cfg is shared by the whole test program, so it is reset both before and after each test. No log
// files are created here: the checks compare path strings only.
class LinkedThreadLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSettings();
        // The expected paths below start with this folder, trailing slash included.
        Cfg.LogPath = "/logs/";
    }
    void TearDown() override { resetSettings(); }
};

TEST_F(LinkedThreadLogTest, CandidatesInOrder)
{
    // The link's own host comes first, then the host of the current thread's address, then that of
    // the board list's address. Board and dat name come from the link in all three, so 9.dat in
    // the current address never shows up in a path.
    const auto c = LinkedThreadLogCandidates("a.2ch.net", "news", "123.dat", "http://b.2ch.net/news/dat/9.dat",
                                             "http://c.2ch.net/news/");
    // A fatal check, since the lines below index the vector and a shorter one would be read past
    // its end.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].path, "/logs/a.2ch.net/news/123.dat");
    EXPECT_EQ(c[0].host, "a.2ch.net");
    EXPECT_EQ(c[1].path, "/logs/b.2ch.net/news/123.dat");
    EXPECT_EQ(c[1].host, "b.2ch.net");
    EXPECT_EQ(c[2].path, "/logs/c.2ch.net/news/123.dat");
    EXPECT_EQ(c[2].host, "c.2ch.net");
    EXPECT_EQ(LinkedBoardSubjectPath("a.2ch.net", "news"), "/logs/a.2ch.net/news/subject.txt");

    // https addresses give the same files.
    const auto s = LinkedThreadLogCandidates("a.5ch.net", "news", "123.dat", "https://b.5ch.net/news/dat/9.dat",
                                             "https://c.5ch.net/news/");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].path, "/logs/b.5ch.net/news/123.dat");
    EXPECT_EQ(s[2].path, "/logs/c.5ch.net/news/123.dat");
    EXPECT_EQ(s[2].host, "c.5ch.net");
    // Links in the popup keep the scheme the log was found under.
    EXPECT_EQ(s[0].site, "http://a.5ch.net/");
    EXPECT_EQ(s[1].site, "https://b.5ch.net/");
    EXPECT_EQ(s[2].site, "https://c.5ch.net/");
}

// A link's host as written names the thread's one log: another spelling of
// the server gives the same file, and :443 is https's.
TEST_F(LinkedThreadLogTest, EverySpellingOfTheHostNamesOneLog)
{
    // Upper case, the default port, a user part and a percent escape all reduce to a.5ch.net in
    // the path. With both other addresses empty, the link's host is the sole candidate.
    for (const char* host : {"a.5ch.net", "A.5CH.net", "a.5ch.net:80", "u@a.5ch.net", "a%2E5ch.net"}) {
        const auto c = LinkedThreadLogCandidates(host, "news", "123.dat", "", "");
        ASSERT_EQ(c.size(), 1u) << host;
        EXPECT_EQ(c[0].path, "/logs/a.5ch.net/news/123.dat") << host;
    }
    const auto secure = LinkedThreadLogCandidates("a.5ch.net:443", "news", "123.dat", "", "");
    ASSERT_EQ(secure.size(), 1u);
    EXPECT_EQ(secure[0].path, "/logs/a.5ch.net/news/123.dat");
    // The port is dropped from the folder name but kept in the site, where it also selects https
    // although the host was given without a scheme.
    EXPECT_EQ(secure[0].site, "https://a.5ch.net:443/");
    EXPECT_EQ(LinkedBoardSubjectPath("A.5ch.net:443", "news"), "/logs/a.5ch.net/news/subject.txt");
}

TEST_F(LinkedThreadLogTest, UnsafePartsBuildNoPath)
{
    struct Case {
        const char* host;
        const char* board;
        const char* dat;
        const char* current;
        const char* listUrl;
        // How many candidates survive. A bad board or dat name leaves none, while an unusable host
        // costs just its own candidate: with an empty link host, c.jp still gives one.
        size_t count;
    } cases[] = {
        {"..", "news", "1.dat", "", "", 0},
        {"a.jp", "..", "1.dat", "", "", 0},
        {"a.jp", "news", "..", "", "", 0},
        {"a.jp", "news", "x\\..\\..\\y.dat", "", "", 0},
        {"a.jp", "news", "1.dat", "http://../x/1.dat", "", 1},
        {"a.jp", "news", "1.dat", "", "http://a.jp/../../etc/", 1},
        {"a.jp", "news", "1.dat", "", "http:///news/", 1},
        {"", "news", "1.dat", "", "http://c.jp/news/", 1},
    };
    for (const Case& c : cases) {
        const auto got = LinkedThreadLogCandidates(c.host, c.board, c.dat, c.current, c.listUrl);
        EXPECT_EQ(got.size(), c.count) << c.host << " " << c.board << " " << c.dat << " " << c.current << " "
                                       << c.listUrl;
        for (const auto& g : got) EXPECT_EQ(g.path.find("/../"), std::string::npos) << g.path;
    }
    // Refusal is an empty string, so callers have to test for it before using the path.
    EXPECT_EQ(LinkedBoardSubjectPath("..", "news"), "");
    EXPECT_EQ(LinkedBoardSubjectPath("a.jp", "a/b"), "");
}

}  // namespace
