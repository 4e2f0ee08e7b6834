// Where a link to another thread is looked up: never outside the log folder.
#include <gtest/gtest.h>

#include "shared/Settings.h"
#include "view/popup/LinkedThreadLog.h"

namespace {

class LinkedThreadLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSettings();
        Cfg.LogPath = "/logs/";
    }
    void TearDown() override { resetSettings(); }
};

TEST_F(LinkedThreadLogTest, CandidatesInOrder)
{
    const auto c = LinkedThreadLogCandidates("a.2ch.net", "news", "123.dat", "http://b.2ch.net/news/dat/9.dat",
                                             "http://c.2ch.net/news/");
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
}

TEST_F(LinkedThreadLogTest, UnsafePartsBuildNoPath)
{
    struct Case {
        const char* host;
        const char* board;
        const char* dat;
        const char* current;
        const char* listUrl;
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
    EXPECT_EQ(LinkedBoardSubjectPath("..", "news"), "");
    EXPECT_EQ(LinkedBoardSubjectPath("a.jp", "a/b"), "");
}

}  // namespace
