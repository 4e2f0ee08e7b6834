/*
 * Checks the conversion between color integers, which hold red in the lowest byte and blue in the
 * third, and HTML text, which puts red first: 0x00ABCDEF is "#EFCDAB".
 */
#include <gtest/gtest.h>

#include "shared/text/ColorHelpers.h"

namespace {

// Differs from every color expected of readable text, so a fallback can't pass for a parsed value.
constexpr int kDefault = 0x123456;

TEST(ColorHelpers, ColorToHtml)
{
    struct {
        int color;
        const char* html;
    } cases[] = {
        {0, "#000000"},
        {255, "#FF0000"},
        {16711680, "#0000FF"},
        {0x00ABCDEF, "#EFCDAB"},
        {0x01FFFFFE, "#FFFF1F"},   // seven digits "1FFFFFE": digits 5-6, 3-4, 1-2
        {-1, "#FFFFFF"},           // eight digits "FFFFFFFF"
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToHtml(c.color), c.html) << c.color;
}

TEST(ColorHelpers, HtmlToColor)
{
    struct {
        const char* html;
        int color;
    } cases[] = {
        {"#FF0000", 255},
        {"#0000FF", 16711680},
        {"0000FF", 16711680},      // without "#"
        {"#abcdef", 0x00EFCDAB},
        {"##FF#0000", 255},        // every "#" goes
        {"#FF000012", 255},        // characters after the sixth are ignored
        {"ABC", 0xCAB},            // "C" from 3-4, "AB" from 1-2
        {"", 0},                   // nothing left: zero
        {"#", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlToColor(c.html, kDefault), c.color) << c.html;
}

// One character that is no hex digit spoils the whole text, a space or minus sign included. Empty
// text is not bad text: it gives 0, not the default.
TEST(ColorHelpers, HtmlToColorBadTextGivesTheDefault)
{
    for (const char* bad : {"#GG0000", "red", "#FF 000", "#-10000", "\x82\xA0\x82\xA0"})
        EXPECT_EQ(HtmlToColor(bad, kDefault), kDefault) << bad;
}

// Holds only for colors within 24 bits: -1 becomes "#FFFFFF", which reads back as 0x00FFFFFF.
TEST(ColorHelpers, RoundTrip)
{
    for (int color : {0, 1, 0x00FFFFFF, 0x00808080, 0x00102030})
        EXPECT_EQ(HtmlToColor(ColorToHtml(color), kDefault), color) << color;
}

}  // namespace
