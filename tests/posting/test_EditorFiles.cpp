// The compose window's files and texts without the window: histories, the
// last body, drafts, the .idx name and mail, counters, "sage" and preview.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/text/Sjis.h"
#include "posting/EditorFiles.h"
#include "posting/Tripcode.h"
#include "support/TestSupport.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;


// Calls the editor's file and text functions directly and compares exact bytes, so line ends, line
// order and escaping are all held fixed. Tests that touch the disk work in a TempDir of their own
// and share no state. modeOf reads back a saved file's permission bits and gives 0 when stat
// fails, so a file that was never written also fails a comparison with 0600. Expected texts
// outside ASCII go through sj, because the functions work on Shift_JIS bytes.
unsigned modeOf(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    // st_mode holds the file type as well; without the mask a regular file of mode 0600 would read
    // as 0100600.
    return st.st_mode & 0777;
}

TEST(EditorHistory, Table)
{
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::string text;
        std::vector<std::string> after;
    };
    // In the second row "abc" matches "ABC" whatever its case, and the old spelling moves to the
    // top: the typed one is not stored, and the list stays at four entries.
    const Case cases[] = {
        {"new text goes on top", {"a", "b"}, "c", {"c", "a", "b"}},
        {"listed entry moves up keeping its case", {"x", "y", "ABC", "z"}, "abc", {"ABC", "x", "y", "z"}},
        {"empty text changes nothing", {"x", "y"}, "", {"x", "y"}},
        {"top entry stays", {"x", "y"}, "x", {"x", "y"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> h = c.before;
        PushEditorHistory(h, c.text);
        EXPECT_EQ(h, c.after) << c.what;
    }
}

TEST(EditorHistory, AThirtyFirstNamePushesTheOldestOut)
{
    std::vector<std::string> h;
    // Thirty different names fill the list exactly: n29 ends in front and n0 at the back, so the
    // next push is the first that has to drop one.
    for (int i = 0; i < 30; ++i)
        PushEditorHistory(h, "n" + std::to_string(i));
    ASSERT_EQ(h.size(), 30u);
    PushEditorHistory(h, "new");
    ASSERT_EQ(h.size(), 30u);
    EXPECT_EQ(h.front(), "new");
    EXPECT_EQ(h.back(), "n1");  // n0 went
}

TEST(EditorHistory, FilesRoundTripOwnerOnly)
{
    TempDir dir;
    const std::string path = dir.file("Names.txt");
    // The empty last name becomes a line of its own, so three line ends must load as three
    // entries, not two.
    const std::vector<std::string> names = {sj("名無し#鍵"), "abc", ""};
    ASSERT_TRUE(SaveEditorLines(path, names));
    EXPECT_EQ(readFile(path), sj("名無し#鍵") + "\r\nabc\r\n\r\n");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(LoadEditorLines(path), names);
    EXPECT_TRUE(LoadEditorLines(dir.file("missing.txt")).empty());
}

TEST(EditorLastEdit, EmptyBodyWritesNothingBlanksDo)
{
    TempDir dir;
    const std::string path = dir.file("Lastedit.txt");
    // Success here does not mean that a file exists: an empty body returns true and leaves the
    // disk alone.
    ASSERT_TRUE(SaveLastEdit(path, ""));
    EXPECT_FALSE(testsupport::fileExists(path));
    ASSERT_TRUE(SaveLastEdit(path, "  "));
    EXPECT_EQ(readFile(path), "  \r\n");
    ASSERT_TRUE(SaveLastEdit(path, "a\r\nb"));
    EXPECT_EQ(modeOf(path), 0600u);
    std::string body;
    ASSERT_TRUE(LoadLastEdit(path, body));
    // The line end added on saving is taken off again, while the one inside the body stays.
    EXPECT_EQ(body, "a\r\nb");
    EXPECT_FALSE(LoadLastEdit(dir.file("none.txt"), body));
}

TEST(EditorBody, BlanksOnlyIsEmptyButFullWidthBlankIsText)
{
    EXPECT_FALSE(BodyHasText(" \r\n\t "));
    EXPECT_FALSE(BodyHasText(""));
    // In Shift_JIS this blank is the two bytes 0x81 0x40, neither of them a space, tab, CR or LF.
    EXPECT_TRUE(BodyHasText(sj("　")));
    EXPECT_TRUE(BodyHasText(" x "));
}

TEST(EditorBody, ByteCount)
{
    // A line break counts as one byte although CR LF is two: 2 + 1 + 2 = 5, not 6.
    EXPECT_EQ(BodyByteCount("ab\r\ncd"), 5);
    EXPECT_EQ(BodyByteCount(sj("あい")), 4);
    EXPECT_EQ(BodyByteCount(""), 0);
}

TEST(EditorSage, Table)
{
    // "SAGE" alone does not count as sage and gets it put in front, but removal then takes both
    // spellings. Two toggles of "SAGE" therefore end at "", not where they began.
    const std::pair<const char*, const char*> cases[] = {
        {"sage", ""}, {"sagesage", ""}, {"age", "sageage"}, {"SAGE", "sageSAGE"}, {"", "sage"}, {"sageSAGE", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ToggleSage(in), out) << in;
}

TEST(EditorDraft, TextAndRoundTrip)
{
    EditorDraft d;
    d.threadUrl = "http://h.2ch.net/news/dat/1.dat";
    d.boardName = "News";
    d.title = "T";
    d.name = "n#key";
    d.mail = "sage";
    d.boardFolder = "news";
    d.logFolder = "/log/h.2ch.net/news/";
    d.key = "1";
    d.postUrl = "http://h.2ch.net/test/bbs.cgi";
    d.body = "abc";
    const std::string text = DraftText(d);
    EXPECT_EQ(text,
              "http://h.2ch.net/news/dat/1.dat\r\nNews\r\nT\r\nn#key\r\nsage\r\nnews\r\n/log/h.2ch.net/news/\r\n1\r\n"
              "http://h.2ch.net/test/bbs.cgi\r\nabc\r\n\r\n");
    TempDir dir;
    writeFile(dir.file("20260101120000.txt"), text);
    EditorDraft back;
    ASSERT_TRUE(ReadDraft(dir.file("20260101120000.txt"), back));
    EXPECT_EQ(back.body, "abc");
    EXPECT_EQ(back.name, "n#key");
    EXPECT_EQ(back.mail, "sage");

    d.body.clear();
    EXPECT_TRUE(DraftText(d).ends_with("bbs.cgi\r\n\r\n"));  // an empty body gives one empty line 10

    // Two lines cannot hold the nine fields that stand before the body, so the read must fail.
    writeFile(dir.file("short.txt"), "a\r\nb\r\n");
    EXPECT_FALSE(ReadDraft(dir.file("short.txt"), back));
}

TEST(EditorDraft, NameIsFourteenDigits)
{
    TDateTime t{};
    ASSERT_TRUE(parseDateTime("2026/03/04 05:06:07", t));
    // Each part is padded with zeros (March gives 03), so names have one length and sort by time.
    EXPECT_EQ(DraftFileName(t), "20260304050607.txt");
}

TEST(EditorIndex, NameReplacedInPlaceMailAppendedOwnerOnly)
{
    TempDir dir;
    const std::string idx = dir.file("1.idx");
    writeFile(idx, "RenewSoundFN=a.wav\r\nName=foo\r\nThumbnail=1\r\n");
    IndexNameMail before = ReadIndexNameMail(idx);
    EXPECT_TRUE(before.hasName);
    EXPECT_EQ(before.name, "foo");
    EXPECT_FALSE(before.hasMail);

    ASSERT_TRUE(WriteIndexNameMail(idx, "bar#k", "sage"));
    // Lines with other keys keep their text and place. Name had a line and is changed there; Mail
    // had none and goes to the end.
    EXPECT_EQ(readFile(idx), "RenewSoundFN=a.wav\r\nName=bar#k\r\nThumbnail=1\r\nMail=sage\r\n");
    EXPECT_EQ(modeOf(idx), 0600u);

    // A file not there yet is created, and empty values still get their lines.
    ASSERT_TRUE(WriteIndexNameMail(dir.file("new.idx"), "", ""));
    EXPECT_EQ(readFile(dir.file("new.idx")), "Name=\r\nMail=\r\n");
    IndexNameMail none = ReadIndexNameMail(dir.file("missing.idx"));
    EXPECT_FALSE(none.hasName);
    EXPECT_FALSE(none.hasMail);
}

TEST(EditorPreview, NameTripAndBody)
{
    const TDateTime now = nowLocal();
    const std::string trip = get_2ch_trip("key", 10);
    const std::string emptyTrip = get_2ch_trip("", 10);
    struct Case {
        std::string name, body, expect;
    };
    // The first mark, half or full width, ends the name, and everything after it is the key,
    // further marks included: "名前＃key#2" has the key "key#2". A mark with nothing after it still
    // gives a trip, that of the empty key.
    const Case cases[] = {
        {"abc#key", "x", "<b>abc</b>" + sj(" ◆") + trip + "</font>"},
        {"#key", "x", "<b></b>" + sj(" ◆") + trip + "</font>"},
        {"abc#", "x", "<b>abc</b>" + sj(" ◆") + emptyTrip + "</font>"},
        {sj("abc＃key"), "x", "<b>abc</b>" + sj(" ◆") + trip + "</font>"},   // the full-width mark
        {sj("名前＃key#2"), "x", "<b>" + sj("名前") + "</b>" + sj(" ◆") + get_2ch_trip("key#2", 10) + "</font>"},
        {"a#" + sj("＃") + "k", "x", "<b>a</b>" + sj(" ◆") + get_2ch_trip(sj("＃k").c_str(), 10) + "</font>"},
        {"", "x", "<b>" + sj("名無しさん") + "</b></font>"},
        {"abc", "x", "<b>abc</b></font>"},
        {"<i>n", "x", "<b>&lt;i&gt;n</b>"},
        {"n", "a<b>c", "<dd>a&lt;b&gt;c<br></font>"},
        {"n", "x\r\ny", "<dd>x<br>y<br></font>"},
        {"n", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
    };
    for (const Case& c : cases) {
        const std::string page = PreviewPage(c.name, c.body, 10, now);
        EXPECT_NE(page.find(c.expect), std::string::npos) << c.name << " / " << c.body << "\n" << page;
        EXPECT_EQ(page.find("<script"), std::string::npos);
        EXPECT_NE(page.find("<dt>1000 "), std::string::npos);
    }
    // The length given to PreviewPage must reach get_2ch_trip; 8 shows that it is not fixed at 10.
    EXPECT_NE(PreviewPage("abc#key", "x", 8, now).find(sj(" ◆") + get_2ch_trip("key", 8) + "</font>"),
              std::string::npos);
    EXPECT_NE(PreviewPlaceholderPage(now).find(sj("名無しさん")), std::string::npos);

    // The board's own name for posts without one.
    const std::string noName = sj("<風吹けば名無し>");
    EXPECT_NE(PreviewPlaceholderPage(now, noName).find("<b>" + sj("&lt;風吹けば名無し&gt;") + "</b>"), std::string::npos);
    EXPECT_NE(PreviewPage("", "x", 10, now, noName).find("<b>" + sj("&lt;風吹けば名無し&gt;") + "</b>"),
              std::string::npos);
    // The board's name only fills in for an empty one; a typed name wins.
    EXPECT_NE(PreviewPage("n", "x", 10, now, noName).find("<b>n</b>"), std::string::npos);
}

TEST(EditorPreview, NoNameOfSettingTxt)
{
    // The key must begin its line, so "XBBS_NONAME_NAME" does not match. The value ends at CR LF,
    // at a bare LF or at the end of the text.
    const struct {
        std::string text;
        std::string noName;
    } cases[] = {
        {"news\r\nBBS_TITLE=t\r\nBBS_NONAME_NAME=" + sj("風吹けば名無し") + "\r\nBBS_LINE_NUMBER=16\r\n",
         sj("風吹けば名無し")},
        {"BBS_NONAME_NAME=x\n", "x"},
        {"BBS_NONAME_NAME=last", "last"},
        {"BBS_TITLE=t\r\n", ""},
        {"XBBS_NONAME_NAME=no\r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoNameOfSettingTxt(c.text), c.noName) << c.text;
}

TEST(EditorLocalRule, BoardNameEscapedHeadAsItCame)
{
    const std::string page = LocalRulePage("<b&>", "<p>rule</p>");
    // The board name is plain text and gets escaped; the rule is HTML already, and escaping it
    // would show its tags as text.
    EXPECT_NE(page.find("<b>&lt;b&amp;&gt;</b><p>rule</p>"), std::string::npos);
    EXPECT_TRUE(page.starts_with("<HTML>\n<HEAD>\n"));
    EXPECT_TRUE(page.ends_with("</BODY>\n</HTML>\n"));
}

TEST(EditorTemplate, ThirteenLines)
{
    const std::string t = DefectReportTemplate();
    // Only the count and the first and last lines are held here; the lines between can be reworded
    // without failing this test.
    EXPECT_EQ(testsupport::linesOf(t).size(), 13u);
    EXPECT_TRUE(t.starts_with(sj("【OS・IEのバージョン】\r\n")));
    EXPECT_TRUE(t.ends_with(sj("【再現手順】\r\n")));
}

}  // namespace
