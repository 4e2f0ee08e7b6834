// Registering and editing a feed: board.txt, OtherBBS.ini and the log folder.
#include "rss/RssEntry.h"

#include "model/objects/TCh2Net.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using testsupport::folderExists;
using testsupport::linesOf;
using testsupport::readFile;

namespace {


// Runs SaveRssEntry against a real TCh2Net whose configuration path points into a temporary
// folder. The tests fill BoardLines in memory, save, then compare the files on disk. dir_ is
// declared first, so it is destroyed last, after the objects that use its path.
class RssEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cfg is shared by the whole test program, so the old path is kept for TearDown. The path
        // is switched before net_ is built, so the object never starts out on the real
        // configuration.
        savedConf_ = Cfg.ConfPath;
        Cfg.ConfPath = dir_.path() + "conf/";
        net_ = std::make_unique<TCh2Net>("RSS", TCh2Net::KindRss);
    }
    void TearDown() override
    {
        // net_ goes while Cfg still names the temporary folder; only then is the old path put
        // back.
        net_.reset();
        Cfg.ConfPath = savedConf_;
    }
    std::string logPath() const { return dir_.path() + "log/"; }
    // Read from disk on each call, not from BoardLines, so a change that was never saved fails the
    // test.
    std::vector<std::string> board() const { return linesOf(readFile(net_->Folder() + "board.txt")); }
    std::vector<std::string> other() const { return linesOf(readFile(net_->Folder() + "OtherBBS.ini")); }

    testsupport::TempDir dir_;
    std::string savedConf_;
    std::unique_ptr<TCh2Net> net_;
};

TEST_F(RssEntryTest, NewFeedGoesAfterItsFolderWithItsEntryAndLogFolder)
{
    // The blanks around the URL and the tabs in the name and memo are deliberate: the URL is
    // trimmed, and each tab becomes four spaces, since a tab separates the fields of both files.
    net_->BoardLines.setText(sj("【ニュース】\t0\r\nA\thttp://a.example/rss\r\n【ブログ】\t1\r\n"));
    RssEntryInput in;
    in.folder = sj("【ニュース】");
    in.url = "  http://b.example/blog/index.rdf ";
    in.name = "B\tsite";
    in.siteUrl = "http://b.example/blog/";
    in.memo = "m\t1";
    const RssEntrySaveResult r = SaveRssEntry(*net_, in, logPath());
    ASSERT_EQ(r.status, RssEntrySave::Saved);
    EXPECT_FALSE(r.urlWithoutHttp);
    EXPECT_EQ(board(), (std::vector<std::string>{sj("【ニュース】\t0"), "B    site\thttp://b.example/blog/index.rdf",
                                                 "A\thttp://a.example/rss", sj("【ブログ】\t1")}));
    // Six fields, the third empty. The fifth is the log folder name, taken from the site URL
    // without its scheme and with "/" escaped: b.example/blog/ gives b.example%2fblog%2f.
    EXPECT_EQ(other(), (std::vector<std::string>{
                           "http://b.example/blog/index.rdf\t-1\t\thttp://b.example/blog/\tb.example%2fblog%2f\tm    1"}));
    EXPECT_EQ(r.logFolder, logPath() + "RSS/b.example%2fblog%2f/");
    EXPECT_TRUE(folderExists(r.logFolder));
}

TEST_F(RssEntryTest, NewFolderIsAppendedAndSameNameIsReplaced)
{
    // "Same" moves from 【X】 to the new folder: its old line goes, and 【Y】 is appended with its
    // brackets and a 0 before the feed is put under it.
    net_->BoardLines.setText(sj("【X】\t0\r\nSame\thttp://old.example/rss\r\n"));
    RssEntryInput in;
    in.folder = "Y";
    in.url = "http://new.example/rss";
    in.name = "Same";
    ASSERT_EQ(SaveRssEntry(*net_, in, logPath()).status, RssEntrySave::Saved);
    EXPECT_EQ(board(), (std::vector<std::string>{sj("【X】\t0"), sj("【Y】\t0"), "Same\thttp://new.example/rss"}));
    // no site URL: the folder comes from the feed's URL
    EXPECT_EQ(ExtractField(other()[0], "\t", 4), "new.example%2f");
    // a feed named like a folder line leaves the folder line alone
    in.name = sj("【X】");
    in.url = "http://x.example/rss";
    ASSERT_EQ(SaveRssEntry(*net_, in, logPath()).status, RssEntrySave::Saved);
    EXPECT_EQ(board()[0], sj("【X】\t0"));
    // Two folder lines and two feeds: 【Y】 exists by now and is not added again.
    EXPECT_EQ(board().size(), 4u);
}

TEST_F(RssEntryTest, EditKeepsThePlaceAndReplacesTheEntryFoundByTheOldUrl)
{
    net_->BoardLines.setText(sj("【X】\t0\r\nA\thttp://a.example/rss\r\nB\thttp://b.example/rss\r\n"));
    testsupport::writeFile(net_->Folder() + "OtherBBS.ini",
                           "keep\tthis\r\nhttp://a.example/rss\t-1\t\thttp://a.example/\ta.example%2f\told\r\n");
    RssEntryInput in;
    in.oldUrl = "http://a.example/rss";
    in.folder = "Z";
    in.url = "http://a2.example/rss";
    in.name = "A2";
    in.siteUrl = "https://a2.example/";
    ASSERT_EQ(SaveRssEntry(*net_, in, logPath()).status, RssEntrySave::Saved);
    // The old URL finds the line, and the feed stays there under 【X】 although the input names Z;
    // 【Z】 is still appended, empty.
    EXPECT_EQ(board(), (std::vector<std::string>{sj("【X】\t0"), "A2\thttp://a2.example/rss", "B\thttp://b.example/rss",
                                                 sj("【Z】\t0")}));
    // The unrelated line survives. The entry is rewritten whole, so the empty memo replaces "old"
    // and leaves a trailing tab.
    EXPECT_EQ(other(), (std::vector<std::string>{"keep\tthis",
                                                 "http://a2.example/rss\t-1\t\thttps://a2.example/\ta2.example%2f\t"}));
}

TEST_F(RssEntryTest, LongSiteNamesAreCutWithAHashOfTheWholeName)
{
    // The two names differ only after 400 equal letters, so what is left after the cut looks alike
    // and the hash has to keep the folders apart.
    const std::string longPath(400, 'p');
    const std::string a = RssLogFolderName("http://h.example/" + longPath + "a/", "");
    const std::string b = RssLogFolderName("http://h.example/" + longPath + "b/", "");
    EXPECT_LE(a.size(), kRssLogFolderNameMax);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, 10), "h.example%");
    EXPECT_NE(a.find('~'), std::string::npos);
    // a cut never leaves half a "%xx"
    const std::string escaped = RssLogFolderName("http://h.example/" + std::string(300, ' ') + "/", "");
    // The text before "~" may end in a whole "%20", but not in "%" or "%2"; the two checks below
    // cover those two endings.
    const size_t tilde = escaped.find('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_NE(escaped[tilde - 1], '%');
    EXPECT_NE(escaped[tilde - 2], '%');
}

TEST_F(RssEntryTest, BadInputIsRefusedAndChangesNothing)
{
    net_->BoardLines.setText(sj("【X】\t0\r\n"));
    // Puts board.txt on disk first, so that there is a file to compare after each refusal.
    net_->SaveList(-1);
    const std::string before = readFile(net_->Folder() + "board.txt");
    struct Case {
        RssEntryInput in;
        RssEntrySave status;
    };
    const Case cases[] = {
        {{"", "X", "   ", "N", "", ""}, RssEntrySave::NoUrl},
        {{"", "X", "http://a.example/rss", "  ", "", ""}, RssEntrySave::NoName},
        // a site URL that gives no folder name at all
        {{"", "X", "x", "N", "", ""}, RssEntrySave::BadLogFolder},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveRssEntry(*net_, c.in, logPath()).status, c.status) << c.in.url;
        EXPECT_EQ(readFile(net_->Folder() + "board.txt"), before);
        EXPECT_FALSE(testsupport::fileExists(net_->Folder() + "OtherBBS.ini"));
    }
    // Not even the parent folder of the logs is made for refused input.
    EXPECT_FALSE(folderExists(logPath() + "RSS/"));
}

TEST_F(RssEntryTest, UrlWithoutHttpIsSavedButSaidSo)
{
    // No folder is named either, and the save still succeeds; the missing http is only reported
    // through the flag.
    RssEntryInput in;
    in.url = "feed://a.example/rss";
    in.name = "N";
    const RssEntrySaveResult r = SaveRssEntry(*net_, in, logPath());
    EXPECT_EQ(r.status, RssEntrySave::Saved);
    EXPECT_TRUE(r.urlWithoutHttp);
}

TEST(RssEntryTexts, FoldersAndSiteUrls)
{
    StringList lines;
    lines.setText(sj("【A】\t0\r\nfeed\thttp://x/\r\n【B】\t1\r\n【C】\t2\r\n"));
    // Names come without their brackets. The feed line is skipped, and so is 【C】, whose second
    // field is 2.
    EXPECT_EQ(RssFolderNames(lines), (std::vector<std::string>{"A", "B"}));
    struct Case {
        const char* link;
        const char* site;
    };
    // A bare http or https host gains a "/", a path stays as written, and the address after "*"
    // wins over the one before it. The scheme is matched in either case; others, such as ftp, pass
    // through unchanged.
    const Case cases[] = {
        {"http://host.example", "http://host.example/"},
        {"http://host.example/blog", "http://host.example/blog"},
        {"http://host.example/blog/", "http://host.example/blog/"},
        {"http://r.example/*http://real.example", "http://real.example/"},
        {"https://host.example", "https://host.example/"},
        {"HTTPS://host.example/blog", "HTTPS://host.example/blog"},
        {"ftp://host.example", "ftp://host.example"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RssSiteUrlFromLink(c.link), c.site) << c.link;
}

}  // namespace
