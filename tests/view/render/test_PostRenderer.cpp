// Posts into HTML: ID forms, mail, hide states, thumbnails, the post-HTML
// list of full and appending renders, the thread's own tags, the built-in
// skin and the sample logs.
#include "ViewFixture.h"

#include <cmath>
#include <thread>

#include "platform/text/DateTime.h"
#include "shared/files/Skin.h"
#include "view/hiding/HidingRules.h"
#include "view/render/PostRenderer.h"

using namespace viewtest;

namespace {

// Builds threads from hand-written log lines, renders them through a skin template and compares
// the resulting HTML as text. Creating a thread already renders it, so a test that needs its own
// skin or settings either sets them first or calls rerender, which swaps the template and renders
// the whole log again. PostHtml keeps one entry per log line, post n at index n - 1, and rendering
// NewLines adds to its end. Settings, hide rules and the model's word list are shared state that
// must be in place before the render under test.
const std::string kAbone = sj("あぼ～ん");

// The link that the number tag gives: numberLink(3) leads to "menu:3" and shows "3".
std::string numberLink(int n) { return "<a href=\"menu:" + std::to_string(n) + "\">" + std::to_string(n) + "</a>"; }
// Takes the ID as it stands in the attribute, so a caller with special characters passes it
// already escaped. The visible ID is not part of the link; callers append it unescaped.
std::string idLink(const std::string& id) { return "<a href=\"ID:" + id + "\" target=_blank>ID:</a>"; }

class RenderTest : public ViewFixture {
protected:
    // Renders again with another post template.
    void rerender(TCh2Thread* t, const std::string& tmpl)
    {
        // The render reads the template from the settings, so it has to be assigned before
        // RenderLines. Passing DatLines makes it a full render that replaces the entries made when
        // the thread was created.
        Cfg.SkinRes = tmpl;
        t->RenderLines(1, t->DatLines);
    }
    std::string readUrl(TCh2Thread* t, int n)
    {
        // The board is fixed to "news", so this holds only for threads of that board; a thread
        // made elsewhere, as in ThreadTagsAreEscaped, has another address.
        return "http://hayabusa.2ch.net/test/read.cgi/news/" + t->Key + "/" + std::to_string(n);
    }
};

struct IdCase {
    const char* name;
    std::string dateField;
    // Expected texts of the date, ID and plain ID tags, in the order in which the template prints
    // them.
    std::string date, id, plainId;
};

class RenderIdTest : public RenderTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(RenderIdTest, IdAndDateLinks)
{
    const IdCase& c = GetParam();
    // No rerender here: creating the thread has filled PostHtml with the template already set,
    // whose fields are separated by "|".
    TCh2Thread* t = makeThread({datLine("n", "", c.dateField, "m", "T")});
    ASSERT_EQ(t->PostHtml.count(), 1);
    EXPECT_EQ(t->PostHtml[0], numberLink(1) + "|<b>n</b>|" + c.date + "|" + c.id + "|" + c.plainId + "|m");
}

// The date links an ID of any length tried here, but the ID tag is stricter: the five letters of
// "ID:abcde" stay unlinked and leave the plain ID empty, while "AbCd1234" gets both. The link
// target and the plain ID end at the first blank, and the rest, " xyz", follows the link as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderIdTest,
    ::testing::Values(
        IdCase{"NineCharactersLinked", "2024/01/02 10:00 ID:AbCdEfGh0",
               "2024/01/02 10:00 " + idLink("AbCdEfGh0") + "AbCdEfGh0", idLink("AbCdEfGh0") + "AbCdEfGh0",
               "AbCdEfGh0"},
        IdCase{"EightCharactersNotLinked", "2024/01/02 10:00 ID:abcde",
               "2024/01/02 10:00 " + idLink("abcde") + "abcde", "ID:abcde", ""},
        IdCase{"BlankAfterId", "2024/01/02 10:00 ID:AbCd1234 xyz",
               "2024/01/02 10:00 " + idLink("AbCd1234") + "AbCd1234 xyz", idLink("AbCd1234") + "AbCd1234 xyz",
               "AbCd1234"},
        // Our own attribute is escaped; the text after it stays as sent.
        IdCase{"QuoteInIdEscaped", "2024/01/02 ID:ab\"x<y>z1",
               "2024/01/02 " + idLink("ab&quot;x&lt;y&gt;z1") + "ab\"x<y>z1",
               idLink("ab&quot;x&lt;y&gt;z1") + "ab\"x<y>z1", "ab\"x<y>z1"},
        IdCase{"NoId", "2024/01/02 10:00", "2024/01/02 10:00", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, MailForms)
{
    // A mail of blanks counts as no mail for the name link, yet the mail tag still prints the two
    // blanks. The quote in a"b@c is escaped inside the href, where it would end the attribute, and
    // printed as sent by the mail tag.
    struct Case {
        std::string mail, mailName;
    } cases[] = {
        {"sage", "<a href=\"mailto:sage\"><b>n</b></a>"},
        {"  ", "<b>n</b>"},
        {"a\"b@c", "<a href=\"mailto:a&quot;b@c\"><b>n</b></a>"},
        {"", "<b>n</b>"},
    };
    for (const Case& c : cases) {
        TCh2Thread* t = makeThread({datLine("n", c.mail, "2024/01/02", "m", "T")});
        rerender(t, "<MAILNAME/>[<MAIL/>]");
        EXPECT_EQ(t->PostHtml[0], c.mailName + "[" + c.mail + "]") << c.mail;
    }
}

TEST_F(RenderTest, HideStates)
{
    // The last field of a rule is the hide state: 0 leaves the marker, 1 leaves the marker as a
    // link to the post on the server, 2 leaves no HTML. Each word occurs only in the name of its
    // own post, so each rule hits one post.
    setRules({"hid\t0\t0", "weak\t0\t1", "gone\t0\t2"});
    TCh2Thread* t = makeThread({datLine("hid", "sage", "2024/01/02 ID:AbCdEfGh0", "secret", "T"),
                                datLine("weak", "sage", "2024/01/02 ID:AbCdEfGh0", "secret"),
                                datLine("gone", "", "2024/01/02", "secret"), datLine("ok", "", "2024/01/02", "fine")});
    rerender(t, "<NUMBER/>|<MAILNAME/>|<MAIL/>|<DATE/>|<ID/>|<PLAINID/>|<HOST/>|<MESSAGE/>");
    ASSERT_EQ(t->PostHtml.count(), 4);
    // Everything between number and message for a hidden post: the marker stands in for name and
    // date, while mail, ID, plain ID and host are empty. The posts do have "sage" and an ID, so
    // this shows that neither gets through.
    const std::string hidden = "|<b>" + kAbone + "</b>||" + kAbone + "||||";
    EXPECT_EQ(t->PostHtml[0], numberLink(1) + hidden + kAbone);
    EXPECT_EQ(t->PostHtml[1], numberLink(2) + hidden + "<a href=\"" + readUrl(t, 2) + "\" target=\"_blank\">" + kAbone + "</a>");
    EXPECT_EQ(t->PostHtml[2], "");  // left out, its entry kept
    EXPECT_EQ(t->PostHtml[3], numberLink(4) + "|<b>ok</b>||2024/01/02||||fine");
}

TEST_F(RenderTest, NewPostPassGivesTheSameHtmlAndAnEmptyPlainIdForHiddenPosts)
{
    setRules({"weak\t0\t1"});
    TCh2Thread* t = makeThread({datLine("weak", "", "2024/01/02 ID:AbCdEfGh0", "x", "T")});
    // The HTML from the stored render, made when the thread was created; the single pass below has
    // to reproduce it.
    const std::string stored = t->PostHtml[0];
    std::string tmpl, format;
    // This form of the call hands the date format back in a local string, which the pass then
    // receives directly. The thread's tags are expanded next, once for the whole pass, leaving the
    // post tags to be filled for each post.
    tmpl = NormalizeSkinTemplate(Cfg.SkinNewRes.get(), false, format);
    PostRenderPass pass(*t, SkinResKind, ExpandThreadPlaceholders(tmpl, t), format, renderSettingsSnapshot(),
                        refreshRenderContext());
    // The filters for these lines are loaded before the first renderInto; the hide state expected
    // below comes from them.
    LoadFilters(*t, t->DatLines);
    std::string html;
    RenderedPostFields fields;
    pass.renderInto(html, 1, t->DatLines[0], &fields);
    EXPECT_EQ(html, stored);
    // State 1 is the last field of the "weak" rule. The plain ID comes back empty although the
    // post has one, so whoever uses the fields gets no ID of a hidden post.
    EXPECT_EQ(fields.state, 1);
    EXPECT_EQ(fields.plainId, "");
}

struct ThumbCase {
    const char* name;
    int mode;        // the thread's Thumbnail
    int maxDays;     // Frm_C.ImageThumbnailMax
    double ageDays;  // < 0: a date that does not read
    bool thumbnail;
};

class RenderThumbTest : public RenderTest, public ::testing::WithParamInterface<ThumbCase> {};

TEST_P(RenderThumbTest, ThumbnailsByModeAndAge)
{
    const ThumbCase& c = GetParam();
    Cfg.Frm_C.ImageThumbnail = true;
    Cfg.Frm_C.ImageThumbnailMax = c.maxDays;
    // Ages count back from now in days, so 10.1 is ten days and about two and a half hours. The
    // cases keep clear of exactly 10, where the time that passes before the render could decide
    // the result.
    const std::string date =
        c.ageDays < 0 ? std::string("unknown") : formatDateTime("yyyy/mm/dd hh:nn:ss", nowLocal() - c.ageDays);
    // The mode belongs to the thread and is handed over as a "Thumbnail=" line when it is created.
    TCh2Thread* t = makeThread({datLine("n", "", date, "look https://i.example.com/a.jpg", "T")},
                               {"Thumbnail=" + std::to_string(c.mode)});
    rerender(t, "<MESSAGE/>");
    // A thumbnail shows by its own link, whose address has a "g" before "https". The ordinary link
    // to the picture is expected in either case, so leaving out a thumbnail never costs the reader
    // the address.
    const bool hasThumb = t->PostHtml[0].find("<a href=\"ghttps://i.example.com/a.jpg\"") != std::string::npos;
    EXPECT_EQ(hasThumb, c.thumbnail) << t->PostHtml[0];
    EXPECT_NE(t->PostHtml[0].find("<a href=\"https://i.example.com/a.jpg\" target=\"_blank\">"), std::string::npos);
}

// Mode 1 shows thumbnails whatever the age, mode 2 never, and mode 0 compares the age with the
// limit: with 10 days, 9.5 passes and 10.1 does not. A limit of 0 switches the age check off.
// Under a limit, a date that cannot be read counts as too old.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderThumbTest,
    ::testing::Values(ThumbCase{"AlwaysShowsForAYearOld", 1, 10, 365, true},
                      ThumbCase{"TenDaysOldIsTooOld", 0, 10, 10.1, false},
                      ThumbCase{"NineDaysOldShows", 0, 10, 9.5, true},
                      ThumbCase{"NoAgeLimit", 0, 0, 365, true},
                      ThumbCase{"Never", 2, 0, 0.1, false},
                      ThumbCase{"DateThatDoesNotRead", 0, 10, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, ThumbnailsNeedTheSetting)
{
    // The general setting wins over the thread: mode 1, which otherwise shows thumbnails at any
    // age, gives none here.
    Cfg.Frm_C.ImageThumbnail = false;
    TCh2Thread* t = makeThread({datLine("n", "", "2024/01/02", "http://i.example.com/a.png", "T")}, {"Thumbnail=1"});
    rerender(t, "<MESSAGE/>");
    EXPECT_EQ(t->PostHtml[0].find("ghttp"), std::string::npos);
}

TEST_F(RenderTest, AnchorsAndAddressesInTheBody)
{
    TCh2Thread* t = makeThread({datLine("n", "", "2024/01/02", "&gt;&gt;1 ttp://a.example.com/", "T")});
    rerender(t, "<MESSAGE/>");
    EXPECT_EQ(t->PostHtml[0], "<a href=\"" + readUrl(t, 1) + "\" target=\"_blank\">&gt;&gt;1</a> "
                              "<a href=\"http://a.example.com/\" target=\"_blank\">ttp://a.example.com/</a>");
}

TEST_F(RenderTest, BrokenLineRendersWithTheMarker)
{
    // An empty line is a post that cannot be read either.
    TCh2Thread* t = makeThread({datLine("n", "", "2024/01/02", "m", "T"), "no separators here", "", "a<>b<>c",
                                datLine("n", "", "2024/01/02", "after", "")});
    rerender(t, "<NUMBER/>|<DATE/>|<MESSAGE/>");
    ASSERT_EQ(t->PostHtml.count(), 5);
    // A line that cannot be read shows the marker for both date and message but still takes up its
    // number, so the good post after three broken ones remains number 5. "a<>b<>c" is among them
    // because it has too few fields.
    const std::string broken = std::string(kBrokenDatLineMarker) + "|" + std::string(kBrokenDatLineMarker);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(t->PostHtml[i], numberLink(i + 1) + "|" + broken) << i;
    EXPECT_EQ(t->PostHtml[4], numberLink(5) + "|2024/01/02|after");
}

TEST_F(RenderTest, LongPostsShowWholeUpToTheLimitThenCutAndMarked)
{
    // The limit counts bytes of the message, 4194304 of them; the marker comes on top and is not
    // counted.
    const size_t limit = 4u * 1024 * 1024;
    const std::string marker = sj("[長すぎるため以下省略]");
    // Ends ten bytes before the limit, so the link tag that follows begins inside it and closes
    // beyond it. The cut moves back to the tag's "<", and the marker follows the last "x"
    // directly.
    const std::string x(limit - 10, 'x');
    struct Case {
        const char* name;
        std::string message;
        std::string shown;
    };
    // For the double-byte case the limit falls between the two bytes of the character: limit - 1
    // bytes of "m" leave room for its first byte alone. Half a character would garble the text
    // after it, so the whole character goes and limit - 1 bytes remain.
    const Case cases[] = {
        {"150 KB: whole", std::string(150 * 1024, 'm') + " end", std::string(150 * 1024, 'm') + " end"},
        {"exactly the limit: whole", std::string(limit, 'm'), std::string(limit, 'm')},
        {"one byte more: cut", std::string(limit + 1, 'm'), std::string(limit, 'm') + marker},
        {"a double-byte character across the cut stays out", std::string(limit - 1, 'm') + sj("あ") + "zz",
         std::string(limit - 1, 'm') + marker},
        {"a tag open at the cut stays out", x + "<a href=\"http://a.example.com/\">link</a>" + std::string(100, 'y'),
         x + marker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCh2Thread* t = makeThread({datLine("n", "", "2024/01/02", c.message, "T")});
        rerender(t, "<MESSAGE/>");
        ASSERT_EQ(t->PostHtml.count(), 1);
        // A plain true/false check with the size as its message; comparing with EXPECT_EQ would
        // print megabytes of text on failure.
        EXPECT_TRUE(t->PostHtml[0] == c.shown) << t->PostHtml[0].size() << " bytes";
        // The log itself keeps the post whole.
        EXPECT_EQ(t->DatLines[0], datLine("n", "", "2024/01/02", c.message, "T"));
    }
}

TEST_F(RenderTest, FullAndAppendingRenders)
{
    setRules({"gone\t0\t2"});
    TCh2Thread* t = makeThread({datLine("a", "", "d", "1", "T"), datLine("gone", "", "d", "2"), datLine("c", "", "d", "3")});
    rerender(t, "x<NUMBER/>  \r\n");
    ASSERT_EQ(t->PostHtml.count(), 3);
    EXPECT_EQ(t->PostHtml[0], "x" + numberLink(1));  // trailing blanks and line end removed
    EXPECT_EQ(t->PostHtml[1], "");
    EXPECT_EQ(t->PostHtml[2], "x" + numberLink(3));

    // Only NewLines is filled, not DatLines. The new posts become 4 and 5 because the hidden post
    // 2 still holds its entry; without that empty entry the numbers would slip by one.
    t->NewLines.add(datLine("d", "", "d", "4"));
    t->NewLines.add(datLine("e", "", "d", "5"));
    t->RenderLines(1, t->NewLines);
    ASSERT_EQ(t->PostHtml.count(), 5);
    EXPECT_EQ(t->PostHtml[3], "x" + numberLink(4));
    EXPECT_EQ(t->PostHtml[4], "x" + numberLink(5));

    // Both lists passed below are empty, so the content cannot tell the two renders apart: handing
    // over the thread's own NewLines means append, and another list means a full render.
    StringList none;
    t->NewLines.clear();
    t->RenderLines(1, t->NewLines);  // appending nothing keeps the list
    EXPECT_EQ(t->PostHtml.count(), 5);
    t->RenderLines(1, none);  // a full render of nothing empties it
    EXPECT_EQ(t->PostHtml.count(), 0);
}

TEST_F(RenderTest, CrasherHitsOfTheRenderedLinesOnly)
{
    // A line holds a search word and a label, separated by a tab. The hits keep the whole line,
    // and only for words found in the rendered posts; the line with an empty word must not count
    // as found everywhere. In the post, the label follows the address in brackets and the address
    // is not made a link.
    model->BrocraLines.add("bad.example.com\t" + sj("グロ"));
    model->BrocraLines.add("other.example.com\tx");
    model->BrocraLines.add("\tempty");
    TCh2Thread* t = makeThread({datLine("n", "", "d", "see http://bad.example.com/p", "T")});
    rerender(t, "<MESSAGE/>");
    ASSERT_EQ(t->BrocraHits.count(), 1);
    EXPECT_EQ(t->BrocraHits[0], "bad.example.com\t" + sj("グロ"));
    EXPECT_EQ(t->PostHtml[0], "see http://bad.example.com/p [" + sj("グロ") + "]");
}

TEST_F(RenderTest, ThreadTagsAreEscaped)
{
    TCh2Board* b = TCh2Board::Create("http://hayabusa.2ch.net/esc/", "<b>Board</b>&", "Cat", &mainNet());
    // The log has to be on disk before the thread is created, since its lines and title are read
    // from there. The title holds both a ready "&amp;" and a bare tag: the first must not be
    // escaped twice, the second must be escaped.
    writeAt(Cfg.LogPath + "hayabusa.2ch.net/esc/5.dat", datLine("n", "", "d", "m", "A&amp;B<i>") + "\n");
    TCh2Thread* t = TCh2Thread::Create("http://hayabusa.2ch.net/esc/dat/5.dat", b);
    // "&BOARDNAME" is the old form of a tag; the others are in the tag form, and both kinds are
    // filled in the same render.
    Cfg.SkinRes = std::string("&BOARDNAME|<THREADNAME/>|<BOARDURL/>|<THREADURL/>|<GETRESCOUNT/>");
    t->RenderLines(1, t->DatLines);
    EXPECT_EQ(t->PostHtml[0], "&lt;b&gt;Board&lt;/b&gt;&amp;|A&amp;B&lt;i&gt;|http://hayabusa.2ch.net/esc/|"
                              "http://hayabusa.2ch.net/test/read.cgi/esc/5/|1");
}

TEST_F(RenderTest, SkinFolderTags)
{
    TCh2Thread* t = makeThread({datLine("n", "", "d", "m", "T")});
    // The paths as Shift_JIS text of the page; the addresses of the names on
    // disk (UTF-8 here), whose bytes no backslash stands for.
    const struct {
        const char* skinPath;  // on disk
        const char* selSkin;   // UTF-8 here, Shift_JIS in the settings
        const char* expanded;  // UTF-8 here
    } cases[] = {
        {"/data/skin/", "Mine", "/data/skin/Mine/ file:///data/skin/Mine/ /data/skin/module/ file:///data/skin/module/"},
        {"/data/表ソ/skin/", "表示",
         "/data/表ソ/skin/表示/ file:///data/%E8%A1%A8%E3%82%BD/skin/%E8%A1%A8%E7%A4%BA/ /data/表ソ/skin/module/ "
         "file:///data/%E8%A1%A8%E3%82%BD/skin/module/"},
        {"/data/表/skin/", "", "/data/表/skin/ file:///data/%E8%A1%A8/skin/ /data/表/skin/module/ "
                               "file:///data/%E8%A1%A8/skin/module/"},
        {"/data/a b#/skin/", "", "/data/a b#/skin/ file:///data/a%20b%23/skin/ /data/a b#/skin/module/ "
                                 "file:///data/a%20b%23/skin/module/"},
        // Skins named 表 and ソ alone: the settings keep names whose last
        // byte is a backslash.
        {"/data/skin/", "表", "/data/skin/表/ file:///data/skin/%E8%A1%A8/ /data/skin/module/ file:///data/skin/module/"},
        {"/data/skin/", "ソ", "/data/skin/ソ/ file:///data/skin/%E3%82%BD/ /data/skin/module/ file:///data/skin/module/"},
    };
    // The selected skin is a folder below the skin path, and an empty name means the skin path
    // itself. The module folder lies directly below the skin path, whichever skin is selected.
    for (const auto& c : cases) {
        Cfg.SkinPath = c.skinPath;
        Cfg.Skin.SelSkin = sj(c.selSkin);
        EXPECT_EQ(ExpandThreadPlaceholders("<SKINPATH/> <SKINURL/> <MODULEPATH/> <MODULEURL/>", t), sj(c.expanded));
    }
    // Names on disk that hold a backslash byte: folders unpacked with the
    // Shift_JIS names of 表 and ソ, and a backslash of its own. An address
    // keeps each such byte escaped, never a "/".
    const struct {
        const char* skinPath;  // on disk
        const char* selSkin;   // Shift_JIS
        const char* url;
    } bytes[] = {
        {"/data/\x95\x5c\x83\x5c/skin/", "", "file:///data/%95%5C%83%5C/skin/"},
        {"/data/a\\b/skin/", "\x83\x5c", "file:///data/a%5Cb/skin/%E3%82%BD/"},
    };
    // The two parts are treated differently: bytes of the path on disk are escaped one by one, so
    // 0x95 0x5C becomes %95%5C, while the selected name 0x83 0x5C is converted from Shift_JIS to
    // UTF-8 first and gives %E3%82%BD.
    for (const auto& c : bytes) {
        Cfg.SkinPath = c.skinPath;
        Cfg.Skin.SelSkin = c.selSkin;
        EXPECT_EQ(ExpandThreadPlaceholders("<SKINURL/>", t), c.url);
    }
    Cfg.SkinPath = "/data/skin/";
    Cfg.Skin.SelSkin = "Mine";
    // Thread tags are expanded first and post tags second. For a header the second step leaves the
    // number tag in place, as no post belongs to it.
    EXPECT_EQ(ExpandResPlaceholders(SkinHeaderKind, ExpandThreadPlaceholders("<NUMBER/><BOARDNAME/>", t), t, {}),
              "<NUMBER/>News");
}

TEST_F(RenderTest, FooterCounts)
{
    TCh2Thread* t = makeThread({datLine("n", "", "d", "m", "T")});
    std::string format;
    // "&SIZEKBKB" has to split into the tag for kilobytes and the letters "KB", and "&SIZEByte"
    // into the tag for bytes and "Byte". The normalized footer is reused for every size below.
    const std::string footer = NormalizeSkinTemplate(
        "<b><font size=\"-1\"><font color=\"red\">&SIZEKBKB</font></b> (&SIZEByte)</font><ALLRESCOUNT/>/<NEWRESCOUNT/>",
        false, format);
    struct Case {
        int size;
        // Kilobytes are rounded up: 1025 bytes give 2, exactly 1024 give 1, and 0 stays 0.
        std::string kb;
    } cases[] = {{1025, "2"}, {1024, "1"}, {0, "0"}};
    // Set by hand and unrelated to the single post in the log: the footer takes its counts from
    // these fields.
    t->PostCount = 105;
    t->NewPostCount = 5;
    for (const Case& c : cases) {
        t->LogSize = c.size;
        EXPECT_EQ(ExpandResPlaceholders(SkinFooterKind, footer, t, {}),
                  "<b><font size=\"-1\"><font color=\"red\">" + c.kb + "KB</font></b> (" + std::to_string(c.size) +
                      "Byte)</font>105/5");
    }
}

TEST_F(RenderTest, BuiltInSkin)
{
    Cfg.SkinPath = std::string(ZAVEL2_SOURCE_DIR) + "/resources/skin/";
    // Must come before makeThread, which renders at once with the skin loaded by then.
    ASSERT_TRUE(LoadSkin(kBuiltinSkinName));
    TCh2Thread* t = makeThread({datLine(sj("名無し"), "sage", "2024/01/02 10:00:00 ID:AbCdEfGh0",
                                        sj("本文 &gt;&gt;1"), sj("題"))});
    ASSERT_EQ(t->PostHtml.count(), 1);
    EXPECT_EQ(t->PostHtml[0],
              sj("<dt><a href=\"menu:1\" name=\"1\">1</a> 名前：<font color=\"forestgreen\"><a href=\"mailto:sage\">"
                 "<b>名無し</b></a></font> 投稿日：2024/01/02 10:00:00 ") +
                  idLink("AbCdEfGh0") + "AbCdEfGh0<dd>" + sj("本文 ") + "<a href=\"" + readUrl(t, 1) +
                  "\" target=\"_blank\">&gt;&gt;1</a><br><br>");
}

// The rendered posts stay in memory as long as the thread is open: each
// holds its own text and not the room a growing buffer left behind (which
// for a long thread in the built-in skin came to nearly twice the text).
TEST_F(RenderTest, RenderedPostsHoldNoRoomBeyondTheirText)
{
    Cfg.SkinPath = std::string(ZAVEL2_SOURCE_DIR) + "/resources/skin/";
    ASSERT_TRUE(LoadSkin(kBuiltinSkinName));
    std::vector<std::string> lines;
    // The posts vary in mail, last ID letter and number, and hold an anchor, an address and a line
    // break, so that the HTML of each is put together from many pieces.
    for (int i = 1; i <= 300; ++i)
        lines.push_back(datLine(sj("名無しさん"), i % 3 ? "" : "sage",
                                "2024/01/02 10:00:00 ID:AbCdEfGh" + std::to_string(i % 10),
                                sj("本文の行です &gt;&gt;1 http://example.com/x.jpg <br> 二行目の本文 ") + std::to_string(i),
                                i == 1 ? sj("題") : ""));
    TCh2Thread* t = makeThread(lines);
    t->NewLines.add(lines[0]);
    t->RenderLines(1, t->NewLines);  // an appending render as a renew makes
    ASSERT_EQ(t->PostHtml.count(), 301);
    size_t text = 0, room = 0;
    for (const std::string& h : t->PostHtml.lines()) {
        text += h.size();
        room += h.capacity();
    }
    // Makes sure there is enough text for the next check to mean something: against at least 60000
    // bytes, the 4816 bytes allowed there are about 8 percent.
    ASSERT_GT(text, 300u * 200);
    // Allocation rounding only.
    EXPECT_LE(room, text + 301 * 16) << "text " << text << ", room " << room;
}

// A long thread's post HTML let go comes back as it was, for the posts the
// list held and no more: a renew may have put its new posts in the log
// already, and they are added to the list after they are shown as new.
// A short thread's HTML is kept.
TEST_F(RenderTest, PostHtmlLetGoComesBackForThePostsItHeld)
{
    const std::string padding(600, 'p');
    std::vector<std::string> lines;
    // 2000 posts of more than 600 bytes each make the thread long enough for its HTML to be let
    // go; the thread of two posts further down is not.
    for (int i = 1; i <= 2000; ++i)
        lines.push_back(datLine("n", "", "2024/01/02 10:00:00", "post " + std::to_string(i) + " " + padding, i == 1 ? "T" : ""));
    TCh2Thread* t = makeThread(lines);
    ASSERT_EQ(t->PostHtml.count(), 2000);
    const std::vector<std::string> before = t->PostHtml.lines();

    // Letting go empties the entries but keeps their number, so indexes stay valid. PostHtmlLetGo
    // remembers how many posts have to come back.
    LetGoPostHtml(*t, 2000);
    EXPECT_EQ(t->PostHtmlLetGo, 2000);
    EXPECT_EQ(t->PostHtml.count(), 2000);
    EXPECT_EQ(t->PostHtml[0], "");
    EXPECT_EQ(t->PostHtml[1999], "");

    // The log now has 2001 lines while the list stood for 2000. Restoring by the length of the log
    // would bring in the new post here, and it would appear twice once the renew adds it.
    t->DatLines.add(datLine("n", "", "2024/01/02 10:00:00", "a renew's post", ""));
    EnsurePostHtml(*t);
    EXPECT_EQ(t->PostHtmlLetGo, 0);
    EXPECT_TRUE(t->PostHtml.lines() == before);

    TCh2Thread* small = makeThread({datLine("n", "", "d", "1", "T"), datLine("n", "", "d", "2")});
    const std::vector<std::string> kept = small->PostHtml.lines();
    LetGoPostHtml(*small, 2);
    EXPECT_EQ(small->PostHtmlLetGo, 0);
    EXPECT_TRUE(small->PostHtml.lines() == kept);
}

TEST_F(RenderTest, WorkerRendersWithTheRulesTakenLastOnTheMainThread)
{
    setRules({"a\t0\t0"});
    TCh2Thread* t = makeThread({datLine("a", "", "d", "x", "T"), datLine("b", "", "d", "y")});
    rerender(t, "<MESSAGE/>");
    EXPECT_EQ(t->PostHtml[0], kAbone);

    // The list changes on the main thread; a worker does not read it.
    setRules({"b\t0\t0"});
    // Joined at once, so the thread's lists are never used from two sides at the same time. The
    // worker still hides "a" and shows "b", as the last render on the main thread did.
    std::thread worker([t] { t->RenderLines(1, t->DatLines); });
    worker.join();
    EXPECT_EQ(t->PostHtml[0], kAbone);
    EXPECT_EQ(t->PostHtml[1], "y");

    t->RenderLines(1, t->DatLines);  // the main thread takes the new list
    EXPECT_EQ(t->PostHtml[0], "x");
    EXPECT_EQ(t->PostHtml[1], kAbone);
}

TEST_F(RenderTest, DateFormatOfTheSkin)
{
    // Set before the thread is created, whose first render takes the bracketed part as the date
    // format. The date tag then gives the reformatted date alone, without the time and the ID.
    Cfg.SkinRes = std::string("&DATE [yy/mm/dd]|<MESSAGE/>");
    TCh2Thread* t = makeThread({datLine("n", "", "2024/01/02 10:00:00 ID:AbCdEfGh0", "m", "T")});
    EXPECT_EQ(t->PostHtml[0], "24/01/02|m");
    EXPECT_EQ(Cfg.DateFormat.get(), "yy/mm/dd");
}

TEST_F(RenderTest, SampleLogsRender)
{
    const char* samples[] = {
        "dat-2chapiproxy-aa-cp932.dat", "dat-2chapiproxy-be-abone.dat", "dat-2chapiproxy-emoji-ncr.dat",
        "dat-2chapiproxy-news-1000over.dat", "dat-2chapiproxy-noid-slip.dat", "dat-genkai-deleted.dat",
        "dat-twob-be-2008.dat", "dat-twob-crlf-partial.dat", "dat-twob-jbbs-aa-badbytes.dat",
        "dat-twob-jbbs-eucjp.dat", "dat-twob-jbbs-gaps.dat", "dat-twob-kakolog.dat", "dat-twopy-mixeddate.dat",
    };
    // Only the first sample decides whether the test is skipped; others that are absent are passed
    // over one by one in the loop.
    if (testsupport::samplePath(samples[0]).empty()) GTEST_SKIP() << "no samples";
    Cfg.SkinPath = std::string(ZAVEL2_SOURCE_DIR) + "/resources/skin/";
    ASSERT_TRUE(LoadSkin(kBuiltinSkinName));
    Cfg.Frm_C.ImageThumbnail = true;
    Cfg.Zavel.ZavelChain = true;
    Cfg.Zavel.RangeAnchor = true;
    setRules({sj("あ") + "\t3\t0", "ID:\t2\t1"});
    int rendered = 0;
    for (const char* name : samples) {
        const std::string path = testsupport::samplePath(name);
        if (path.empty()) continue;
        // A fresh key for each sample gives it its own log file and thread.
        const std::string key = std::to_string(nextKey++);
        writeAt(Cfg.LogPath + "hayabusa.2ch.net/news/" + key + ".dat", testsupport::readFile(path));
        TCh2Thread* t = TCh2Thread::Create("http://hayabusa.2ch.net/news/dat/" + key + ".dat", board);
        // Hidden and unreadable posts must keep an entry too, or the index of a post would no
        // longer match its line in the log.
        EXPECT_EQ(t->PostHtml.count(), t->DatLines.count()) << name;
        EXPECT_GT(t->DatLines.count(), 0) << name;
        ++rendered;
    }
    EXPECT_GT(rendered, 0);
}

}  // namespace
