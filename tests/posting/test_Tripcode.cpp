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
