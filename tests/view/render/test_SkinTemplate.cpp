// Skin templates: old "&NAME" forms, date formats, in-page links, the
// std2chskin date tag, and the post tags with their order.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "view/render/SkinTemplate.h"

namespace {

// Checks how skin text becomes post HTML. NormalizeSkinTemplate rewrites old "&NAME" forms into
// tags and takes the date format out of the template; ExpandResPlaceholders then replaces the tags
// with the texts of one post or, for a footer, the thread's counts. PostTemplate does the same for
// posts from a template prepared beforehand, and is held to the result of the replacement tag by
// tag. The table-driven cases pair a template with its expected text, and for normalizing also
// with the date format.
struct NormalizeCase {
    const char* name;
    bool std2ch;
    std::string in;
    std::string out;
    std::string dateFormat;
};

class SkinNormalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(SkinNormalize, GivesTemplateAndDateFormat)
{
    const NormalizeCase& c = GetParam();
    // Filled beforehand, so the cases that expect an empty format prove that the call clears it
    // and does not merely leave it alone.
    std::string format = "left over";
    EXPECT_EQ(NormalizeSkinTemplate(c.in, c.std2ch, format), c.out);
    EXPECT_EQ(format, c.dateFormat);
}

// Longer names must be tried first, or "&LABELNUMBER" would turn into the label tag followed by
// "NUMBER". A bracketed format ends at the first "]" and loses any "[" inside, so "[yy[mm]" gives
// "yymm". With the std2ch flag the "&" forms stay as they are, and the format tag counts only if
// the template has a real date tag; unclosed, it still gives its format but remains in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinNormalize,
    ::testing::Values(
        NormalizeCase{"SmallLettersOldForm", false, "<dt>&name &Mail", "<dt><NAME/> <MAIL/>", ""},
        NormalizeCase{"LongerNamesFirst", false, "&LABELNUMBER&LABEL&MAILNAME&PLAINNUMBER&NUMBER",
                      "<LABELNUMBER/><LABEL/><MAILNAME/><PLAINNUMBER/><NUMBER/>", ""},
        NormalizeCase{"FooterSizeKbThenLetters", false, "&SIZEKBKB (&SIZEByte)", "<SIZEKB/>KB (<SIZE/>Byte)", ""},
        NormalizeCase{"DateWithBracketFormat", false, "&DATE [yyyy/mm/dd hh:nn]<br>", "<DATE/><br>",
                      "yyyy/mm/dd hh:nn"},
        NormalizeCase{"DateWithoutBracket", false, "&DATE<dd>", "<DATE/><dd>", ""},
        NormalizeCase{"SmallDateIsKept", false, "&date [yy]", "&date [yy]", ""},
        NormalizeCase{"InnerBracketsDropped", false, "&DATE[yy[mm]tail", "<DATE/>tail", "yymm"},
        NormalizeCase{"UnclosedBracketTakesRest", false, "&DATE[yy/mm", "<DATE/>", "yy/mm"},
        // "‐" (0x81 0x5D) ends in the byte of "]": it stays in the format whole.
        NormalizeCase{"DoubleByteInFormat", false, "&DATE[yy\x81\x5dmm]x", "<DATE/>x", "yy\x81\x5dmm"},
        NormalizeCase{"InPageLink", false, "<a href=\"#5\">5</a><A HREF=\"#top\">",
                      "<a href=\"about:blank#5\">5</a><A href=\"about:blank#top\">", ""},
        NormalizeCase{"HostFormsUntouched", false, "&_HOST_ &host", "&_HOST_ <HOST/>", ""},
        NormalizeCase{"Std2chFormatTag", true, "<format value=\"yy/mm/dd hh:nn\"><DATE/> &NAME",
                      "<DATE/> &NAME", "yy/mm/dd hh:nn"},
        NormalizeCase{"Std2chSingleQuotes", true, "<FORMAT VALUE='hh:nn'> <DATE/>", " <DATE/>", "hh:nn"},
        NormalizeCase{"Std2chUnquoted", true, "<FORMAT VALUE=yy mm><DATE/>", "<DATE/>", "yy mm"},
        NormalizeCase{"Std2chNeedsDateTag", true, "<FORMAT VALUE=\"yy\">&DATE", "<FORMAT VALUE=\"yy\">&DATE", ""},
        NormalizeCase{"Std2chUnclosedTagKept", true, "<DATE/><FORMAT VALUE=\"yy\"",
                      "<DATE/><FORMAT VALUE=\"yy\"", "yy"},
        NormalizeCase{"Std2chInPageLink", true, "<a href=\"#1\">", "<a href=\"about:blank#1\">", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkinNormalizeCfg, SetsTheSharedDateFormatFromTheLastTemplate)
{
    resetSettings();
    Cfg.Std2chSkin = false;
    // The form with one argument takes the std2ch flag from the settings and stores the format
    // there. Each call overwrites it, so a later template without a date, like the footer below,
    // leaves it empty.
    NormalizeSkinTemplate("&DATE [hh:nn]");
    EXPECT_EQ(Cfg.DateFormat.get(), "hh:nn");
    NormalizeSkinTemplate("<b>footer</b>");
    EXPECT_EQ(Cfg.DateFormat.get(), "");
    // The settings are shared by the whole test program; resetting them keeps later tests
    // independent of this one.
    resetSettings();
}

// Each field has a recognizable text, and name and mailName differ by the mail link, so a tag
// filled from the wrong field shows up.
PostTexts samplePost()
{
    PostTexts p;
    p.message = "body<br>text";
    p.host = "host.example";
    p.plainId = "AbC";
    p.id = "<a href=\"ID:AbC\" target=_blank>ID:</a>AbC";
    p.date = "2024/01/02";
    p.mailName = "<a href=\"mailto:sage\"><b>nm</b></a>";
    p.mail = "sage";
    p.name = "<b>nm</b>";
    p.number = "12";
    return p;
}

TEST(SkinExpandPost, FillsEveryTagIgnoringCase)
{
    const PostTexts p = samplePost();
    // Four tags draw on the same number "12": an empty anchor, a link that is also an anchor, a
    // plain link, and the bare digits.
    EXPECT_EQ(ExpandResPlaceholders(SkinResKind, "<label/>|<LABELNUMBER/>|<Number/>|<PLAINNUMBER/>", nullptr, p),
              "<a name=\"12\"></a>|<a href=\"menu:12\" name=\"12\">12</a>|<a href=\"menu:12\">12</a>|12");
    // "&_HOST_" is filled at this stage, which is why normalizing may leave it untouched.
    EXPECT_EQ(ExpandResPlaceholders(SkinNewResKind, "<NAME/>/<MAIL/>/<PLAINID/>/&_HOST_/<HOST/>/<DATE/>", nullptr, p),
              "<b>nm</b>/sage/AbC/host.example/host.example/2024/01/02");
    EXPECT_EQ(ExpandResPlaceholders(SkinResKind, "<MESSAGE/><ID/>", nullptr, p), std::string(p.message) + std::string(p.id));
}

TEST(SkinExpandPost, HeaderAndOtherKindsUnchanged)
{
    const PostTexts p = samplePost();
    // The post texts are supplied in full, so it is the kind alone that keeps the tags from being
    // filled.
    EXPECT_EQ(ExpandResPlaceholders(SkinHeaderKind, "<NUMBER/><NAME/>", nullptr, p), "<NUMBER/><NAME/>");
    EXPECT_EQ(ExpandResPlaceholders(7, "<NUMBER/>", nullptr, p), "<NUMBER/>");
}

TEST(SkinExpandPost, FooterWithoutThreadCountsZero)
{
    // Without a thread there is nothing to count, and each count tag must give 0 instead of
    // staying in the text.
    EXPECT_EQ(ExpandResPlaceholders(SkinFooterKind, "<SIZEKB/>KB <SIZE/> <ALLRESCOUNT/> <NEWRESCOUNT/>", nullptr, {}),
              "0KB 0 0 0");
}

// The prepared template must give exactly what the tag-by-tag replacement
// gives, also where a post text holds (or helps form) a later tag.
struct PreparedCase {
    const char* name;
    std::string tmpl;
    // name_ is the poster's name; name already holds the title of the case.
    std::string message, name_, mail, date;
};

class PreparedTemplate : public ::testing::TestWithParam<PreparedCase> {};

TEST_P(PreparedTemplate, MatchesTagByTagReplacement)
{
    const PreparedCase& c = GetParam();
    PostTexts p = samplePost();
    p.message = c.message;
    p.name = c.name_;
    p.mailName = c.name_;
    p.mail = c.mail;
    p.date = c.date;
    // The expected text is computed by the other function and not written out, so a change to its
    // tag order has to be matched by PostTemplate.
    const std::string expected = ExpandResPlaceholders(SkinResKind, c.tmpl, nullptr, p);
    // Text already in the buffer must survive, because expandInto appends.
    std::string got = "kept:";
    PostTemplate(c.tmpl).expandInto(got, p);
    EXPECT_EQ(got, "kept:" + expected);
}

// The hard cases are tags that exist only after a replacement: a message ending in "<DA" meets the
// literal "TE/>" and forms a date tag, and an empty name between "<MAIL" and "/>" forms a mail
// tag. Whether such a tag is filled depends on which tag is replaced first, so a prepared template
// cannot simply join its pieces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreparedTemplate,
    ::testing::Values(
        PreparedCase{"Plain", "<dt><LABELNUMBER/> <MAILNAME/> <DATE/><dd><MESSAGE/><br>", "hi<br>there", "<b>n</b>",
                     "", "2024"},
        PreparedCase{"RepeatedAndMixedCase", "<message/>-<MESSAGE/>-<Date/>", "m", "n", "", "d"},
        PreparedCase{"MessageHoldsDateTag", "<MESSAGE/>|<DATE/>", "see <date/> here", "n", "", "D"},
        PreparedCase{"NameHoldsMessageTag", "<NAME/>:<MESSAGE/>", "M", "<b><MESSAGE/></b>", "", "d"},
        PreparedCase{"EarlierTagInLaterValueStays", "<MESSAGE/>", "<NAME/>", "n", "", "d"},
        PreparedCase{"MessageEndsWithTagStart", "<MESSAGE/>TE/>", "abc<DA", "n", "", "DATE"},
        PreparedCase{"LiteralEndsWithTagStart", "<MAIL<NAME/>/>", "m", "", "sage", "d"},
        PreparedCase{"EmptyTemplate", "", "m", "n", "", "d"},
        PreparedCase{"NoTags", "plain text", "m", "n", "", "d"},
        PreparedCase{"HostBothForms", "&_host_<host/>", "m", "n", "", "d"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
