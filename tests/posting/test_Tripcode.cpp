#include <gtest/gtest.h>

#include <string>

#include "posting/Tripcode.h"

namespace {

// Computed outside this code: Perl's crypt(key, salt), with the salt taken as
// the boards' servers take it (second and third key characters, "H." padding,
// [^.-z] to ".", ":;<=>?@[\]^_`" to "ABCDEFGabcdef"; "H." for an empty key).
struct TripCase {
    const char* key;
    const char* trip10;
};
const TripCase kTrips[] = {
    {"", "jPpg5.obl6"},            // a name ending in a bare "#"
    {"a", "ZnBI2EKkq."},           // salt "H."
    {"ax", "upLhA8KJS2"},          // salt "xH"
    {"x:@", "CuRTxfbKyU"},         // salt "AG"
    {"k[`", "OUFb8Pyq/6"},         // salt "af"
    {"a\\]", "UpIWGmI6HA"},        // salt "bc"
    {"a^_", "YKEepj5ZnI"},         // salt "de"
    {"a_^", "wr6SfJugmY"},         // salt "ed"
    {"a`[", "qJrxgeNMxs"},         // salt "fa"
    {"a[[", "Z/BKLW1Pow"},         // salt "aa"
    {"istrip", "/WG5qp963c"},      // salt "st"
    {"a b", "x.YiIbWIis"},         // a blank gives "."
    {"a~c", "S6f8mSvOzw"},         // "~" is above "z"
    {"a{|", "t6q9EwcZZo"},         // both above "z"
    {"a/.", "FErIW.MqvY"},         // "/" and "." stay
    {"Zz.", "HlafLQXQHg"},
    {"#abc", "1xZTiQ/Rnc"},        // a second "#" is part of the key
    {"\x82\xa0\x82\xa2", "8udsPUAZG2"},  // Shift_JIS: both salt bytes give "."
    {"a\x82\xa0", "8wsfNIv5b."},
    {"password123", "ozOtJW9BFA"},
    {"abcdefgh", "/Pbzx9FKd2"},
    {"abcdefghXYZ", "/Pbzx9FKd2"},  // only the first eight bytes count
};

TEST(Tripcode, MatchesTheServersTrips)
{
    for (const TripCase& c : kTrips)
        EXPECT_EQ(std::string(get_2ch_trip(c.key, 10)), c.trip10) << "key: " << c.key;
}

// Keys of 12 bytes or more, computed outside this code from the servers'
// rules: Python's hashlib (base64 of SHA-1, first 12, "+" as ".") and Perl's
// crypt(pack("H*", hex), salt) for the raw form.
struct LongTripCase {
    const char* why;
    std::string key;
    const char* trip;
};
const LongTripCase kLongTrips[] = {
    {"11 bytes: still DES", "abcdefghijk", "/Pbzx9FKd2"},
    {"12 bytes: SHA-1", "abcdefghijkl", "60YIzr/P1N.B"},
    {"longer", "password12345", "rpAwxmU2TrJl"},
    {"a \"+\" becomes \".\"", "tripkey00000", "CAUgy4yODu.u"},
    {"Shift_JIS bytes", "\x93\xfa\x96{\x8c\xea\x82\xcc\x83g\x83\x8a\x83" "b\x83v\x82\xc5\x82\xb7", "M5fRhtH705Ah"},
    {"raw form, salt \"..\"", "#1234567890abcdef", "TOA4xn/Xp6"},
    {"raw form, upper-case hex", "#1234567890ABCDEF", "TOA4xn/Xp6"},
    {"raw form, salt \".A\"", "#1234567890abcdef.A", "2DArdSBD5o"},
    {"raw form, one salt character", "#1234567890abcdefz", "aXGp/PSa4Y"},
    {"\"#\" without 16 hex digits", "#1234567890abcdeg", "???"},
    {"\"#\" and a word", "#abcdefghijkl", "???"},
    {"raw form with a third salt character", "#1234567890abcdef.A!", "???"},
    {"\"$\" is reserved", "$abcdefghijkl", "???"},
};

TEST(Tripcode, LongKeysTakeTheNewerForms)
{
    for (const LongTripCase& c : kLongTrips)
        EXPECT_EQ(std::string(get_2ch_trip(c.key.c_str(), 10)), c.trip) << c.why;
    // The SHA-1 form and "???" do not depend on the digits asked for; the
    // raw form is cut like the DES one.
    EXPECT_EQ(std::string(get_2ch_trip("abcdefghijkl", 8)), "60YIzr/P1N.B");
    EXPECT_EQ(std::string(get_2ch_trip("$abcdefghijkl", 8)), "???");
    EXPECT_EQ(std::string(get_2ch_trip("#1234567890abcdef", 8)), "A4xn/Xp6");
}

TEST(Tripcode, TheMarkIsTheFirstHashHalfOrFullWidth)
{
    const struct {
        std::string name;
        size_t at;
    } cases[] = {
        {"abc", std::string::npos},
        {"a#b", 1},
        {"a\x81\x94" "b", 1},                      // full-width
        {"\x81\x94#", 0},
        {"\x82\xa0#k", 2},
        {"\x81\x81\x94", std::string::npos},      // 0x81 0x94 astride two characters is no mark
        {"\x81", std::string::npos},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindTripMark(c.name), c.at) << c.name;
}

TEST(Tripcode, ShorterTripsAreSuffixes)
{
    for (const TripCase& c : kTrips) {
        const std::string ten = c.trip10;
        EXPECT_EQ(std::string(get_2ch_trip(c.key, 9)), ten.substr(1)) << c.key;
        EXPECT_EQ(std::string(get_2ch_trip(c.key, 8)), ten.substr(2)) << c.key;
    }
}

TEST(Tripcode, ResultIsOverwrittenByTheNextCall)
{
    const char* first = get_2ch_trip("istrip", 10);
    const std::string copy = first;
    get_2ch_trip("a", 10);
    EXPECT_EQ(copy, "/WG5qp963c");
    EXPECT_EQ(std::string(first), "ZnBI2EKkq.");
}

TEST(Tripcode, OutOfRangeDigitsAndNullKeyStaySafe)
{
    EXPECT_EQ(std::string(get_2ch_trip(nullptr, 10)), "");
    EXPECT_EQ(std::string(get_2ch_trip("istrip", 0)), "");
    // Thirteen is the whole crypt result: salt and hash.
    EXPECT_EQ(std::string(get_2ch_trip("istrip", 99)), "stJ/WG5qp963c");
}

}  // namespace
