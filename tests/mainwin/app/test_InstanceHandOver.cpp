// The hand-over of a later start's arguments: payload, frame and the
// reading of the arguments at a first start and in a hand-over.
#include <gtest/gtest.h>

#include "mainwin/app/InstanceHandOver.h"

using namespace handover;

namespace {

// Sets text and count independently, without makePayload, so a test can pair a count with text
// that does not match it, or pass text longer than the 256 bytes makePayload lets through.
Payload textPayload(const std::string& text, uint32_t count)
{
    Payload p;
    p.text = text;
    p.count = count;
    return p;
}

TEST(HandOverPayload, JoinsByTabAndCutsAfter256Bytes)
{
    const Payload two = makePayload({"/n", "http://a.example/b/"});
    EXPECT_EQ(two.text, "/n\thttp://a.example/b/");
    EXPECT_EQ(two.count, 2u);

    // 300 bytes of arguments: only the first 256 travel; the count stays.
    const std::string url = "http://h.example/" + std::string(280, 'x');
    // The URL has 17 + 280 = 297 bytes. "/n" and its tab take 3 of the 256, so 253 bytes of the
    // URL remain and "/c" is lost entirely, yet the count still says 3. A reader therefore can't
    // take the count as the number of fields present in the text.
    const Payload cut = makePayload({"/n", url, "/c"});
    EXPECT_EQ(cut.text.size(), kMaxTextBytes);
    EXPECT_EQ(cut.text, ("/n\t" + url).substr(0, 256));
    EXPECT_EQ(cut.count, 3u);

    // No arguments give count 0, which keeps them distinct from one empty argument, whose text
    // would be empty too.
    const Payload none = makePayload({});
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.count, 0u);
}

TEST(HandOverFrame, RoundTripsAndRefusesWhatIsBeyondItsLimits)
{
    const Payload p = textPayload("/s\tskin\thttp://x.example/a/", 3);
    const std::string frame = encodeFrame(p);
    Payload out;
    size_t used = 0;
    ASSERT_EQ(decodeFrame(frame, out, &used), FrameStatus::Complete);
    EXPECT_EQ(out.text, p.text);
    EXPECT_EQ(out.count, 3u);
    EXPECT_EQ(used, frame.size());

    // Every shorter prefix waits for more.
    for (size_t n = 0; n < frame.size(); ++n)
        EXPECT_EQ(decodeFrame(frame.substr(0, n), out), FrameStatus::Incomplete) << n;

    // A frame may say at most 4096 bytes and 1024 arguments.
    std::string tooLong = encodeFrame(textPayload("", 1));
    // The length is stored low byte first from byte 8: 0x01 + 0x10 * 256 = 4097. No text follows
    // the header, so Invalid instead of Incomplete shows that the limit is checked before the
    // decoder waits for the announced bytes.
    tooLong[8] = static_cast<char>(0x01);
    tooLong[9] = static_cast<char>(0x10);  // length 4097
    EXPECT_EQ(decodeFrame(tooLong, out), FrameStatus::Invalid);
    std::string manyArgs = encodeFrame(textPayload("", 1));
    // The count starts at byte 4, also low byte first: 0x01 + 0x04 * 256 = 1025, one above the
    // limit.
    manyArgs[5] = static_cast<char>(0x04);  // count 1025
    manyArgs[4] = static_cast<char>(0x01);
    EXPECT_EQ(decodeFrame(manyArgs, out), FrameStatus::Invalid);
    // Not a frame at all, refused at its first wrong byte.
    EXPECT_EQ(decodeFrame("GET / HTTP/1.0", out), FrameStatus::Invalid);
    // A lone "Z" can still become a frame, so it waits; the "X" after it can't, and is refused
    // without waiting for a full header.
    EXPECT_EQ(decodeFrame("Z", out), FrameStatus::Incomplete);
    EXPECT_EQ(decodeFrame("ZX", out), FrameStatus::Invalid);

    // A frame of the largest size is accepted whole; the reading cuts it.
    const Payload big = textPayload(std::string(kMaxFrameTextBytes, 'a'), 1);
    ASSERT_EQ(decodeFrame(encodeFrame(big), out), FrameStatus::Complete);
    EXPECT_EQ(out.text.size(), kMaxFrameTextBytes);
}

TEST(HandOverReading, FieldsByTheirCount)
{
    // skinGiven is kept apart from skin because "/s" counts as given even when no usable name
    // follows it.
    struct Case {
        const char* name;
        std::string text;
        uint32_t count;
        bool logSaveOff, patrol, skinGiven;
        std::string skin;
        std::vector<std::string> urls;
    };
    // Names count only after "/s", and the last acceptable one wins. In "/s", "ok", "a/b" the path
    // is refused without clearing "ok", so "ok" stays.
    const Case cases[] = {
        {"nothing", "", 0, false, false, false, "", {}},
        {"log saving off", "/n", 1, true, false, false, "", {}},
        {"skin with blanks, then a URL", "/s\t  My Skin \thttp://b.example/x/", 3, false, false, true, "My Skin",
         {"http://b.example/x/"}},
        {"skin last selects nothing", "http://b.example/x/\t/s", 2, false, false, true, "", {"http://b.example/x/"}},
        {"later name wins", "/s\tone\ttwo", 3, false, false, true, "two", {}},
        {"name before /s is ignored", "one\t/s", 2, false, false, true, "", {}},
        {"a name leaving the skin folder is refused", "/s\t../x", 2, false, false, true, "", {}},
        {"a path is refused, a plain name kept", "/s\tok\ta/b", 3, false, false, true, "ok", {}},
        {"two URLs in order, patrol", "http://a.example/1/\t/c\thttp://a.example/2/", 3, false, true, false, "",
         {"http://a.example/1/", "http://a.example/2/"}},
        {"https is a URL argument, other schemes are not", "https://a.example/1/\tftp://a.example/2/", 2, false,
         false, false, "", {"https://a.example/1/"}},
        {"the count limits the fields read", "/n\t/c", 1, true, false, false, "", {}},
        {"fields past the text are empty", "/c", 5, false, true, false, "", {}},
        {"text stops at a NUL", std::string("/n\0\t/c", 5), 2, true, false, false, "", {}},
    };
    for (const Case& c : cases) {
        const Request r = parseHandOver(textPayload(c.text, c.count));
        EXPECT_EQ(r.logSaveOff, c.logSaveOff) << c.name;
        EXPECT_EQ(r.patrol, c.patrol) << c.name;
        EXPECT_EQ(r.skinGiven, c.skinGiven) << c.name;
        EXPECT_EQ(r.skinName, c.skin) << c.name;
        EXPECT_EQ(r.urls, c.urls) << c.name;
    }
}

TEST(HandOverReading, OnlyTheFirst256BytesCount)
{
    // A URL cut at byte 256 opens as far as it goes; a field after it is lost.
    const std::string url = "http://h.example/" + std::string(300, 'y');
    // Built with textPayload so that the overlong text reaches parseHandOver uncut and the reading
    // has to apply the limit itself.
    const Payload p = textPayload("/n\t" + url + "\t/c", 3);
    const Request r = parseHandOver(p);
    EXPECT_TRUE(r.logSaveOff);
    EXPECT_FALSE(r.patrol);
    ASSERT_EQ(r.urls.size(), 1u);
    // The 3 is "/n" plus its tab, which leaves 253 bytes for the URL.
    EXPECT_EQ(r.urls[0], url.substr(0, 256 - 3));
}

TEST(CommandLineReading, SkinsMeanNothingAtTheFirstStart)
{
    // The word after "/s" is neither kept as a skin name nor taken for a URL, and the options
    // after it still count. In a hand-over the same "/s" would set skinGiven.
    const Request r = parseCommandLine({"/s", "skin", "/n", "http://a.example/b/", "/c", "https://a.example/"});
    EXPECT_TRUE(r.logSaveOff);
    EXPECT_TRUE(r.patrol);
    EXPECT_FALSE(r.skinGiven);
    EXPECT_EQ(r.skinName, "");
    EXPECT_EQ(r.urls, (std::vector<std::string>{"http://a.example/b/", "https://a.example/"}));
}

}  // namespace
