/*
 * Checks how a feed's dates are brought into one fixed form and how stored read marks decide what
 * each row of the list shows. A mark is one line of a StringList, made of link, tab, date, tab.
 * SetRssReadMark writes such lines, FindRssReadMark looks one up by link, and BuildRssListRows
 * compares them with the feed's items. BuildRssListRows also removes marks from the list it is
 * given, so tests look at the list again after the call.
 */
#include "rss/RssReadMarks.h"

#include "platform/files/StringList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::readFile;

struct DateCase {
    const char* text;
    const char* shown;
};

TEST(RssShownDate, Table)
{
    // Whether the text holds a "-" matters to the result when it can't be read: "2024-01-02
    // garbage" gives an empty text, "yesterday" gives day 0. The ranges are checked by calendar,
    // so 30 February fails. A two-digit year 24 is read as 2024, and missing seconds become 00.
    const DateCase cases[] = {
        {"", ""},
        {"  ", ""},
        // W3C: as written, zone ignored, fraction dropped, date alone is midnight
        {"2024-01-02T03:04:05+09:00", "2024/01/02 03:04:05"},
        {"2024-01-02T03:04:05.987-05:00", "2024/01/02 03:04:05"},
        {"2024-01-02T23:59:59Z", "2024/01/02 23:59:59"},
        {"2024-01-02T03:04+09:00", "2024/01/02 03:04:00"},
        {"2024-01-02", "2024/01/02 00:00:00"},
        {"\n  2024-12-31T00:00:00Z \n", "2024/12/31 00:00:00"},
        // RFC 822 / 1123, day name optional, zone ignored
        {"Tue, 02 Jan 2024 03:04:05 GMT", "2024/01/02 03:04:05"},
        {"02 Jan 2024 03:04:05 +0900", "2024/01/02 03:04:05"},
        {"Tue, 02 Jan 2024 03:04:05 JST", "2024/01/02 03:04:05"},
        {"Tue, 2 Jan 24 03:04 EST", "2024/01/02 03:04:00"},
        // a negative zone holds a "-": not W3C, still an internet date
        {"Tue, 02 Jan 2024 03:04:05 -0500", "2024/01/02 03:04:05"},
        // unreadable: empty for the "-" form, day 0 for the internet form
        {"2024-13-02", ""},
        {"2024-02-30T00:00:00", ""},
        {"2024-01-02T25:00:00", ""},
        {"2024-01-02 garbage", ""},
        {"yesterday", "1899/12/30 00:00:00"},
        {"Tue, 32 Jan 2024 03:04:05 GMT", "1899/12/30 00:00:00"},
    };
    for (const DateCase& c : cases)
        EXPECT_EQ(RssShownDate(c.text), c.shown) << "[" << c.text << "]";
}

// Here the date comes third and the subject last, because most rows need only title, link and
// date. The fields are put back into the order of RssItemLine inside.
RssItemLine rec(std::string title, std::string link, std::string date = "", std::string description = "",
                std::string subject = "")
{
    return RssItemLine{std::move(title), std::move(link), std::move(subject), std::move(description),
                       std::move(date)};
}

// Serves both as the channel's link and as the beginning that ties a mark to this feed.
const std::string kKey = "http://ex.test/feed/";
// The stored form of 2005-01-31T08:05:09, so an item with that date counts as unchanged.
const std::string kD1 = "2005/01/31 08:05:09";

// Reduces the rows to their overlays for a short comparison. In the lists below -1 is no overlay,
// 0 a new item and 1 an item updated since it was read.
std::vector<int> overlays(const RssListFill& f)
{
    std::vector<int> out;
    for (const RssListRow& r : f.rows) out.push_back(r.overlay);
    return out;
}

TEST(RssListRows, ColumnsOfARow)
{
    StringList marks;
    // The description tests three steps at once: tags are removed, line breaks dropped and
    // entities decoded a single time. So "&amp;lt;" becomes "&lt;" and not "<", while "&gt;"
    // becomes ">".
    std::vector<RssItemLine> items = {rec("Chan", kKey),
                                      rec("T", kKey + "a", "2005-01-31T08:05:09+09:00",
                                          "<p>a\r\nb</p> &amp;lt;&gt;", "cat")};
    RssListFill f = BuildRssListRows(items, marks, kKey);
    ASSERT_EQ(f.rows.size(), 2u);
    // The channel takes row number 1 and no overlay, although no mark exists for its link.
    EXPECT_EQ(f.rows[0], (RssListRow{"1", "Chan", "", "", "", kKey, kRssOverlayNone}));
    EXPECT_EQ(f.rows[1], (RssListRow{"2", "T", "ab &lt;>", "cat", kD1, kKey + "a", kRssOverlayNew}));
}

// With no items at all, no link can keep a mark alive, so the mark under the key goes while the
// one of the other feed stays.
TEST(RssListRows, EmptyFeedShowsOneRowAndPrunesItsKey)
{
    StringList marks;
    marks.setText(kKey + "x\t" + kD1 + "\t\nhttp://other.test/y\t" + kD1 + "\t\n");
    RssListFill f = BuildRssListRows({}, marks, kKey);
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_EQ(f.rows[0], (RssListRow{"1", "", "", "", "", "", kRssOverlayNone}));
    EXPECT_EQ(f.pruned, 1);
    ASSERT_EQ(marks.count(), 1);
    EXPECT_EQ(marks[0], "http://other.test/y\t" + kD1 + "\t");
}

// Puts every outcome in one feed. Only items keep a mark: the channel's record has the same link
// as the first mark, yet that mark is pruned.
TEST(RssListRows, MarksNewUpdatedReadAndPrunes)
{
    StringList marks;
    marks.setText(kKey + "\t" + kD1 + "\t\n"                 // the channel's own link: pruned
                  + kKey + "read\t" + kD1 + "\t\n"            // same date: read
                  + kKey + "older\t2005/02/01 00:00:00\t\n"   // stored later: read
                  + kKey + "upd\t" + kD1 + "\t\n"             // feed date later: updated
                  + kKey + "nodate\t\t\n"                     // empty stored date: updated
                  + kKey + "gone\t" + kD1 + "\t\n"            // left the feed: pruned
                  + "http://elsewhere.test/gone\t\t\n");      // other key: kept
    std::vector<RssItemLine> items = {
        rec("c", kKey),
        rec("n", kKey + "new", "2005-02-01"),
        rec("r", kKey + "read", "2005-01-31T08:05:09Z"),
        rec("o", kKey + "older", "Mon, 31 Jan 2005 08:05:09 GMT"),
        rec("u", kKey + "upd", "2005-02-01T00:00:00Z"),
        rec("e", kKey + "nodate", "2000-01-01"),
        rec("s", kKey + "read", "2005-01-31T08:05:10Z"),  // same link again: compares with the same mark
    };
    RssListFill f = BuildRssListRows(items, marks, kKey);
    // In item order: channel none, no mark new, same date read, later stored date read, later feed
    // date updated, empty stored date updated. The last item is one second later than the mark for
    // its link, so it is updated although the same link was read above.
    EXPECT_EQ(overlays(f), (std::vector<int>{-1, 0, -1, -1, 1, 1, 1}));
    EXPECT_EQ(f.pruned, 2);
    // The marks that stay keep their order and text. The input ended its lines with LF, but text()
    // gives CR LF.
    EXPECT_EQ(marks.text(), kKey + "read\t" + kD1 + "\t\r\n" + kKey + "older\t2005/02/01 00:00:00\t\r\n" + kKey +
                                "upd\t" + kD1 + "\t\r\n" + kKey + "nodate\t\t\r\n" +
                                "http://elsewhere.test/gone\t\t\r\n");
}

// Every link begins with an empty text, so an empty key taken as an ordinary beginning would
// remove all marks. It has to turn pruning off instead.
TEST(RssListRows, EmptyKeyPrunesNothing)
{
    StringList marks;
    marks.setText(kKey + "gone\t" + kD1 + "\t\n");
    RssListFill f = BuildRssListRows({rec("c", kKey), rec("a", kKey + "a")}, marks, "");
    EXPECT_EQ(overlays(f), (std::vector<int>{-1, 0}));
    EXPECT_EQ(f.pruned, 0);
    EXPECT_EQ(marks.count(), 1);
}

TEST(RssReadMarks, LineEndsInALinkNeverSplitTheFile)
{
    TempDir dir;
    StringList marks;
    // A link as it may stand in a feed, with blanks around it and line breaks inside. Stored as it
    // is, it would spread over several lines of the file; the stored form is the key followed by
    // "ab".
    const std::string raw = "  " + kKey + "a\r\nb\n ";
    SetRssReadMark(marks, raw, kD1);
    // An empty date still gets its two tabs, so the line has the same shape as the others.
    SetRssReadMark(marks, kKey + "c", "");
    SetRssReadMark(marks, raw, "2006/01/01 00:00:00");  // replaces, not adds
    ASSERT_TRUE(marks.saveToFile(dir.file("GetRssList.txt")));
    EXPECT_EQ(readFile(dir.file("GetRssList.txt")),
              kKey + "ab\t2006/01/01 00:00:00\t\r\n" + kKey + "c\t\t\r\n");

    // Reads the file into a fresh list, so the lookups below work on what was really saved.
    StringList loaded;
    ASSERT_TRUE(loaded.loadFromFile(dir.file("GetRssList.txt")));
    EXPECT_EQ(FindRssReadMark(loaded, raw), 0);
    EXPECT_EQ(FindRssReadMark(loaded, kKey + "ab"), 0);
    // The whole link has to match: "a" is only the beginning of the stored "ab", and -1 means no
    // mark was found.
    EXPECT_EQ(FindRssReadMark(loaded, kKey + "a"), -1);
    // the list finds the mark through the same stored form and keeps it
    RssListFill f = BuildRssListRows({rec("c", kKey), rec("x", raw, "2006-01-01")}, loaded, kKey);
    // The item's 2006-01-01 becomes 2006/01/01 00:00:00, the date of the replaced mark, so the row
    // counts as read.
    EXPECT_EQ(overlays(f), (std::vector<int>{-1, -1}));
    // Only the lookup uses the stored form; the row keeps the link as the feed gave it.
    EXPECT_EQ(f.rows[1].url, raw);
    EXPECT_EQ(loaded.count(), 1);
}

}  // namespace
