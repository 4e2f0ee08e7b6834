// Lines a server or a file may hold, cut and spliced at random (fixed seeds,
// so a failure repeats): the readers of posts, thread lists and rules never
// crash or hang on them, and what they give stays within its bounds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/fetch/DatLine.h"
#include "model/fetch/SubjectLine.h"
#include "platform/files/StringList.h"
#include "view/hiding/HidingRules.h"
#include "view/render/Linkify.h"

namespace {

// Pieces that the readers look for, and bytes that break Shift_JIS pairs.
const std::vector<std::string> kPieces = {
    "<>", "<", ">", "&", "&amp", "&gt;", "&gt;&gt;", ";", "#", ">>", "\x81\x84\x81\x84", "http://", "ttp://",
    "tp://", "https://", "ftp://", "ID:", "BE:", "HOST:", " ", "(", ")", "/", ":", ",", "\x81\x97\x81\x4d",
    "\x82\x4f", "\x82\x58", "-", "\x81\x5d", "9999999999", "0", "<br>", "<a href=\"", "</a>", "\"", "'", "\t",
    "\r", std::string(1, '\0'), "\x81", "\x9f", "\xe0", "\xfc", "\x80", "\xa0", "\xff", ".jpg", "?", "=",
    "2005/01/01(\x93\x79) 12:34:56.78", "05/01/01 12:34", ".dat", "<>\n",
};

// Starting lines are close to what the readers accept, with angle-bracket and comma separators,
// anchors and shortened addresses, so that a few edits still get past the first checks of a
// reader. The run from a to k has ten separators, the largest count tried below.
const std::vector<std::string> kSeeds = {
    "\x96\xbc\x96\xb3\x82\xb5<>sage<>2005/01/01(\x93\x79) 12:34:56 ID:abcdEF12<> &gt;&gt;1 http://a.b/c.jpg <br> "
    "\x82\xa0 <>title",
    "name,mail,05/01/01 12:34,message\x81\x97\x81\x4dtext,title",
    "a<>b<>c<>d<>e<>f<>g<>h<>i<>j<>k",
    "1100000001.dat<>\x83\x65\x83\x58\x83\x67 (123)",
    "1100000001.cgi,title(7)",
    "\x82\x50\x82\x4f\x82\x4f-\x82\x51\x82\x4f\x82\x4f >>5-3,7 &gt;&gt;1-1000000 ttp://x.y/z",
};

// Works on its own copy and applies one to eight edits, each at a place drawn against the length
// the earlier edits left. An edit may change nothing, so the seed itself can come back.
std::string mutate(std::mt19937& rng, std::string s)
{
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        // The place may equal the size. That is valid for an insert, which then appends, but it
        // names no byte, so the overwrite below must test for it first.
        const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 4) {
        case 0: s.insert(at, kPieces[rng() % kPieces.size()]); break;
        case 1:
            if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 6);
            break;
        case 2:
            if (at < s.size()) s[at] = static_cast<char>(rng() & 0xFF);
            break;
        default: s.insert(at, std::string(rng() % 40, static_cast<char>(rng() & 0xFF))); break;
        }
    }
    return s;
}

// One generator runs through all the rounds, so each line depends on every draw before it. The
// same seed gives the same lines, but a draw added to mutate, or a new piece or seed, changes
// which lines a test sees.
template <typename F>
void forMutations(unsigned seed, int rounds, F check)
{
    std::mt19937 rng(seed);
    for (int i = 0; i < rounds; ++i) {
        const std::string line = mutate(rng, kSeeds[rng() % kSeeds.size()]);
        // Adds the line, with unprintable bytes escaped, to any failure that check reports in this
        // round.
        SCOPED_TRACE(::testing::PrintToString(line));
        check(line);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(HostileInput, PostLinesAlwaysParse)
{
    // Reused for all parses, so text left over from an earlier, longer line would count against
    // the size bound of a later one.
    DatFields fields;
    forMutations(1, 3000, [&](const std::string& line) {
        for (int format : {0, 1})
            for (int separators : {4, 7, 8, 10})
                for (const char* dateFormat : {"", "yy/mm/dd hh:nn:ss"}) {
                    ParseDatLine(line, format, separators, dateFormat, fields);
                    // The bound grows with the line and leaves slack for very short ones: a
                    // 10-byte line may give a message of at most 104 bytes.
                    EXPECT_LE(fields.message.size(), line.size() * 4 + 64);
                }
        const std::string text = DatLineToText(12, line);
        EXPECT_LE(text.size(), line.size() * 4 + 256);
        TDateTime dt = 0;
        readDatDateTime(line, dt);
    });
}

TEST(HostileInput, LinksAndAnchorsAlwaysComeOut)
{
    StringList crashers;
    // One seed holds an address on a.b, so the warning branch is reached as well as the linking
    // one.
    crashers.add("a.b\tTYPE");
    LinkifyOptions options;
    options.imageThumbnail = true;
    forMutations(2, 3000, [&](const std::string& line) {
        const std::string urls = LinkifyUrls(line, true, crashers, options);
        const std::string anchors = LinkifyAnchors(line, "http://x.y/", "news", "1100000001");
        EXPECT_LE(urls.size(), line.size() * 16 + 64);
        // The factor is larger than for addresses, because an anchor of a few bytes grows into a
        // full thread address plus its markup.
        EXPECT_LE(anchors.size(), line.size() * 64 + 64);
        const std::string numbers = CollectAnchorNumbers(line, "3", 1000, true);
        std::vector<int> list;
        collectAnchorNumberList(line, 1000, true, list);
        for (int n : list) {
            EXPECT_GE(n, 0);  // ">>0" names post 0, which no post has
            EXPECT_LE(n, 1000);
        }
        anchorToHalfWidth(line);
        IsThumbnailLink(line);
        ThumbnailLinkTarget(line);
    });
}

TEST(HostileInput, ThreadListLinesAndRulesAlwaysRead)
{
    forMutations(3, 3000, [&](const std::string& line) {
        std::string dat, title;
        int count = 0;
        ParseSubjectLine(line, dat, title, count);
        // Titles go into TAB-separated lists.
        EXPECT_EQ(title.find_first_of("\t\r\n"), std::string::npos);
        SubjectLineDatName(line);
        DatUrlToReadUrl(line, 0);
        DatUrlToReadUrl(line, 1);
        PostRule post;
        ParsePostRule(line, post);
        TitleRule title2;
        ParseTitleRule(line, title2);
        // From here on the results are dropped: these calls only have to return.
        HideLineKind(line);
        HideLineKey(line);
    });
}

}  // namespace
