#include "shared/text/AGzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Raw deflate data (no wrapper) of data, packed by zlib itself (level 0:
// stored blocks, the data copied as it is).
std::string rawDeflate(const std::string& data, int level = 6) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&zs, data.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

void appendLe32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string trailerFor(const std::string& data) {
    std::string t;
    appendLe32(t, static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
    appendLe32(t, static_cast<uint32_t>(data.size()));
    return t;
}

// A plain ten-byte header, as most servers send it.
const std::string kPlainHeader("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);

std::string gzipMember(const std::string& data, const std::string& header = kPlainHeader) {
    return header + rawDeflate(data) + trailerFor(data);
}

// Text that packs well but not trivially.
std::string sampleText(size_t n) {
    std::string s;
    s.reserve(n + 64);
    unsigned x = 12345;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += "line ";
        s += std::to_string((x >> 8) % 100000);
        s += (x & 0x100) ? "<>sage<>\x82\xA0\x82\xA2\n" : "<><>body text\n";
    }
    s.resize(n);
    return s;
}

TEST(AGzipHeader, LengthTable) {
    std::string extra384 = std::string("\x1F\x8B\x08\x04\0\0\0\0\0\x03\x80\x01", 12) + std::string(384, 'e');
    struct Case {
        const char* name;
        std::string data;
        int expect;
    } cases[] = {
        {"nine bytes", kPlainHeader.substr(0, 9), -1},
        {"wrong second magic byte", std::string("\x1F\x8C\x08\x00\0\0\0\0\0\x03", 10), -1},
        {"method other than deflate", std::string("\x1F\x8B\x07\x00\0\0\0\0\0\x03", 10), -1},
        {"flag bit 5", std::string("\x1F\x8B\x08\x20\0\0\0\0\0\x03xx", 12), -1},
        {"flag bit 6", std::string("\x1F\x8B\x08\x40\0\0\0\0\0\x03xx", 12), -1},
        {"flag bit 7", std::string("\x1F\x8B\x08\x80\0\0\0\0\0\x03xx", 12), -1},
        {"plain header", kPlainHeader, 10},
        {"text flag is not looked at", std::string("\x1F\x8B\x08\x01\0\0\0\0\0\x03", 10), 10},
        {"name of four letters", std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03name\0data", 19), 15},
        {"name without its zero byte", std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03name", 14), -1},
        {"comment", std::string("\x1F\x8B\x08\x10\0\0\0\0\0\x03hi\0", 13), 13},
        {"name and comment", std::string("\x1F\x8B\x08\x18\0\0\0\0\0\x03n\0c\0", 14), 14},
        {"header CRC", std::string("\x1F\x8B\x08\x02\0\0\0\0\0\x03\x12\x34", 12), 12},
        {"header CRC cut off", std::string("\x1F\x8B\x08\x02\0\0\0\0\0\x03\x12", 11), -1},
        {"extra field of 384 bytes", extra384, 396},
        {"extra field running past the data", extra384.substr(0, 395), -1},
        {"extra length itself cut off", std::string("\x1F\x8B\x08\x04\0\0\0\0\0\x03\x80", 11), -1},
        {"every optional field",
         std::string("\x1F\x8B\x08\x1E\0\0\0\0\0\x03\x02\x00XYab\0cd\0\x11\x22", 22), 22},
    };
    for (const auto& c : cases) EXPECT_EQ(AGzip::CheckHeader(c.data), c.expect) << c.name;
}

TEST(AGzipDecompress, GoodMembersOfManySizes) {
    // Around and across the chunk size, so that several chunks are joined.
    for (size_t n : {size_t(0), size_t(1), size_t(1000), AGzip::ChunkSize - 1, AGzip::ChunkSize,
                     AGzip::ChunkSize + 1, 2 * AGzip::ChunkSize, size_t(500000)}) {
        const std::string data = sampleText(n);
        std::string out(600000, 'x');  // older, longer content must go
        AGzip gz;
        ASSERT_EQ(gz.Decompress(gzipMember(data), out), 1) << n;
        EXPECT_EQ(out.size(), n);
        EXPECT_TRUE(out == data) << n;
    }
}

TEST(AGzipDecompress, EveryOptionalHeaderFieldIsSkipped) {
    const std::string header("\x1F\x8B\x08\x1E\0\0\0\0\0\x03\x02\x00XYname\0comment\0\x11\x22", 29);
    const std::string data = sampleText(3000);
    std::string out;
    ASSERT_EQ(AGzip::Decompress(gzipMember(data, header), out), 1);
    EXPECT_EQ(out, data);
}

TEST(AGzipDecompress, StandardGzipFromZlibAndTrailingBytes) {
    // zlib's own gzip wrapper, to be sure the header and trailer agree with it.
    const std::string data = sampleText(50000);
    z_stream zs{};
    ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string gz(deflateBound(&zs, data.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(gz.data());
    zs.avail_out = static_cast<uInt>(gz.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    gz.resize(zs.total_out);
    deflateEnd(&zs);

    std::string out;
    ASSERT_EQ(AGzip::Decompress(gz, out), 1);
    EXPECT_EQ(out, data);
    // Padding after the member is not part of it.
    out.clear();
    ASSERT_EQ(AGzip::Decompress(gz + std::string(5, '\0'), out), 1);
    EXPECT_EQ(out, data);
}

TEST(AGzipDecompress, FollowingMembersAreJoined) {
    const std::string a = sampleText(AGzip::ChunkSize + 10), b = sampleText(777);
    const std::string both = gzipMember(a) + gzipMember(b);
    std::string out;
    ASSERT_EQ(AGzip::Decompress(both, out), 1);
    EXPECT_TRUE(out == a + b);

    // The second member is held to the same checks as the first.
    out = "kept";
    EXPECT_EQ(AGzip::Decompress(both.substr(0, both.size() - 3), out), 0);
    std::string badCrc = both;
    badCrc[badCrc.size() - 8] = static_cast<char>(badCrc[badCrc.size() - 8] ^ 1);
    EXPECT_EQ(AGzip::Decompress(badCrc, out), 0);
    EXPECT_EQ(AGzip::Decompress(gzipMember(a) + kPlainHeader, out), 0);
    EXPECT_EQ(out, "kept");
}

// Every failure leaves the caller's output exactly as it was.
void expectFailureLeavesOutput(const std::string& body, const std::string& why, size_t cap = AGzip::DefaultMaxOutput) {
    const std::string before = "previous content";
    std::string out = before;
    EXPECT_EQ(AGzip::Decompress(body, out, cap), 0) << why;
    EXPECT_EQ(out, before) << why;
}

TEST(AGzipDecompress, BadHeaderFails) {
    const std::string good = gzipMember(sampleText(100));
    expectFailureLeavesOutput(good.substr(0, 9), "nine bytes");
    std::string wrongMagic = good;
    wrongMagic[1] = '\x8C';
    expectFailureLeavesOutput(wrongMagic, "1F 8C");
    expectFailureLeavesOutput("", "empty body");
    expectFailureLeavesOutput("<html>Not Found</html>", "an error page");
}

TEST(AGzipDecompress, BodyCutShortFails) {
    // Spread over two chunks so that whole chunks were written before the cut.
    const std::string data = sampleText(2 * AGzip::ChunkSize + 5000);
    const std::string good = gzipMember(data);
    std::vector<size_t> cuts = {10, 11, 20, good.size() / 2, good.size() - 9};
    for (size_t k = 1; k <= 8; ++k) cuts.push_back(good.size() - k);  // inside the trailer
    for (size_t cut : cuts)
        expectFailureLeavesOutput(good.substr(0, cut), "cut at " + std::to_string(cut));
}

TEST(AGzipDecompress, BadTrailerFails) {
    const std::string data = sampleText(70000);
    const std::string good = gzipMember(data);
    const size_t trailer = good.size() - 8;
    for (size_t i = 0; i < 8; ++i) {
        std::string bad = good;
        bad[trailer + i] = static_cast<char>(bad[trailer + i] ^ 0x01);
        expectFailureLeavesOutput(bad, (i < 4 ? "CRC byte " : "length byte ") + std::to_string(i % 4));
    }
}

TEST(AGzipDecompress, CorruptDeflateDataFails) {
    std::string bad = gzipMember(sampleText(70000));
    bad[10] = '\xFF';  // block type 3 is reserved
    expectFailureLeavesOutput(bad, "reserved block type");
    std::string flipped = gzipMember(sampleText(70000));
    for (size_t i = 200; i < 260; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    expectFailureLeavesOutput(flipped, "damaged middle");
}

TEST(AGzipDecompress, OutputCap) {
    const std::string data = sampleText(1000);
    const std::string body = gzipMember(data);
    expectFailureLeavesOutput(body, "one byte over the cap", 999);
    std::string out;
    EXPECT_EQ(AGzip::Decompress(body, out, 1000), 1);
    EXPECT_EQ(out, data);
}

TEST(AGzipDecompress, DefaultCapRefusesABomb) {
    // 64 MiB and one byte of zeros pack into a body of about 64 KB.
    const std::string zeros(AGzip::DefaultMaxOutput + 1, '\0');
    expectFailureLeavesOutput(gzipMember(zeros), "past 64 MiB");
    std::string out;
    EXPECT_EQ(AGzip::Decompress(gzipMember(zeros.substr(1)), out), 1);
    EXPECT_EQ(out.size(), AGzip::DefaultMaxOutput);
}

TEST(GzipBody, PackedBySayingOrByItsFirstBytes) {
    const std::string data = sampleText(5000);
    const std::string packed = gzipMember(data);
    const struct {
        const char* what;
        std::string encoding;
        std::string body;
        GzipBody result;
        std::string after;
    } cases[] = {
        {"said so", "gzip", packed, GzipBody::Unpacked, data},
        {"said so in capitals", "x-GZIP", packed, GzipBody::Unpacked, data},
        {"not said, magic bytes", "", packed, GzipBody::Unpacked, data},
        {"plain text", "", "1234567890.dat<>Title (1)\n", GzipBody::Plain, "1234567890.dat<>Title (1)\n"},
        {"other encoding, plain", "identity", "text", GzipBody::Plain, "text"},
        {"one byte of the magic", "", "\x1F", GzipBody::Plain, "\x1F"},
        {"said so, not gzip", "gzip", "not gzip", GzipBody::Broken, "not gzip"},
        {"magic bytes, garbage", "", std::string("\x1F\x8B\x08\x00garbage", 11),
         GzipBody::Broken, std::string("\x1F\x8B\x08\x00garbage", 11)},
        {"cut short", "gzip", packed.substr(0, packed.size() / 2), GzipBody::Broken,
         packed.substr(0, packed.size() / 2)},
        {"empty, said so", "gzip", "", GzipBody::Broken, ""},
    };
    for (const auto& c : cases) {
        std::string body = c.body;
        EXPECT_EQ(isGzipBody(c.encoding, c.body), c.result != GzipBody::Plain) << c.what;
        EXPECT_EQ(unpackGzipBody(c.encoding, body), c.result) << c.what;
        EXPECT_TRUE(body == c.after) << c.what;
    }
}

}  // namespace

// A body unpacked as it comes, in pieces of any size, gives what Decompress
// gives whole; nothing is whole before the end, and a body that would not
// unpack whole fails (when its fault is met, or at the latest at the end).
TEST(GzipInflater, PiecesGiveWhatTheWholeGives) {
    const std::string text = sampleText(300000);
    const std::string two = gzipMember(text) + gzipMember("second member\n") + "pad";
    std::string cut = gzipMember(text);
    cut.resize(cut.size() - 5);
    std::string badCrc = gzipMember(text);
    badCrc[badCrc.size() - 6] ^= 1;
    std::string corrupt = gzipMember(text);
    for (size_t i = 20; i < 60; ++i) corrupt[i] = '\xFF';
    struct Case {
        const char* name;
        std::string body;
        size_t cap;
    } cases[] = {
        {"one member", gzipMember(text), AGzip::DefaultMaxOutput},
        {"two members and padding", two, AGzip::DefaultMaxOutput},
        {"a name in the header", gzipMember(text, std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03name\0", 15)),
         AGzip::DefaultMaxOutput},
        {"cut short", cut, AGzip::DefaultMaxOutput},
        {"a wrong CRC", badCrc, AGzip::DefaultMaxOutput},
        {"corrupt data", corrupt, AGzip::DefaultMaxOutput},
        {"no gzip at all", "plain text, no gzip\n", AGzip::DefaultMaxOutput},
        {"past the cap", gzipMember(text), 100000},
    };
    for (const Case& c : cases) {
        std::string whole;
        bool wholeTooLarge = false;
        const bool wholeOk = AGzip::Decompress(c.body, whole, c.cap, &wholeTooLarge) == 1;
        for (size_t piece : {size_t(1), size_t(7), size_t(4096), size_t(65536), c.body.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            GzipInflater inflater(c.cap);
            std::string out;
            bool fed = true;
            for (size_t end = piece; end < c.body.size(); end += piece)
                fed = inflater.feed(std::string_view(c.body).substr(0, end), out) && fed;
            const bool ok = inflater.finish(c.body, out);
            EXPECT_EQ(ok, wholeOk);
            EXPECT_EQ(inflater.tooLarge(), wholeTooLarge);
            if (wholeOk) {
                EXPECT_TRUE(fed);
                EXPECT_EQ(out, whole);
            }
            EXPECT_LE(out.size(), c.cap);
        }
    }
}

// What follows a whole member: a second member's header cut before its end
// (at any byte, inside its extra field or name too) is a body cut short,
// refused whole and in pieces alike; padding that begins no header (zero
// bytes, other bytes) is ignored and the first member's text is the body.
TEST(GzipInflater, AHeaderCutAfterAMemberIsABodyCutShort) {
    const std::string text = sampleText(5000);
    const std::string first = gzipMember(text);
    struct Case {
        std::string name;
        std::string after;  // what follows the first member
        bool whole;         // the body unpacks, to the first member's text
    };
    std::vector<Case> cases = {
        {"one zero byte", std::string(1, '\0'), true},
        {"zeros", std::string(512, '\0'), true},
        {"text", "pad", true},
        {"zeros, then the magic", std::string("\0\0\x1F\x8B", 4), true},
        {"the first magic byte, then no second", std::string("\x1F\0\0", 3), true},
    };
    const std::string headers[] = {
        kPlainHeader,
        std::string("\x1F\x8B\x08\x04\0\0\0\0\0\x03\x03\x00XYZ", 15),  // an extra field
        std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03name\0", 15),       // a name
        std::string("\x1F\x8B\x08\x1E\0\0\0\0\0\x03\x01\x00Xn\0c\0\x11\x22", 19),  // every field
    };
    for (const std::string& h : headers) {
        for (size_t cut = 1; cut < h.size(); ++cut)
            cases.push_back({"a header of " + std::to_string(h.size()) + " bytes cut after " + std::to_string(cut),
                             h.substr(0, cut), false});
    }
    for (const Case& c : cases) {
        const std::string body = first + c.after;
        std::string out = "previous content";
        EXPECT_EQ(AGzip::Decompress(body, out), c.whole ? 1 : 0) << c.name;
        EXPECT_EQ(out, c.whole ? text : "previous content") << c.name;
        std::string gzipped = body;
        EXPECT_EQ(unpackGzipBody("gzip", gzipped), c.whole ? GzipBody::Unpacked : GzipBody::Broken) << c.name;
        for (size_t piece : {size_t(1), size_t(9), body.size()}) {
            SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
            GzipInflater inflater;
            std::string streamed;
            bool fed = true;
            for (size_t end = piece; end < body.size(); end += piece)
                fed = inflater.feed(std::string_view(body).substr(0, end), streamed) && fed;
            EXPECT_TRUE(fed);  // nothing is wrong before the end is known
            EXPECT_EQ(inflater.finish(body, streamed), c.whole);
            if (c.whole) {
                EXPECT_EQ(streamed, text);
            }
        }
    }
}

// Damaged bodies, read in pieces, give what zlib's own gunzip gives: the
// whole text where it unpacks and checks, a refusal where it does not. The
// damage lies past the header (whose optional check sum zlib reads and this
// does not): flipped bits in the deflate data or trailer, or a cut.
TEST(GzipInflater, DamagedBodiesGiveWhatZlibGives) {
    const std::string text = sampleText(60000);
    // Stored blocks too.
    const std::string stored = text.substr(0, 20000);
    const std::string storedData = rawDeflate(stored, 0);

    const auto zlibGunzip = [](const std::string& body, std::string& out) {
        z_stream z{};
        EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        z.avail_in = static_cast<uInt>(body.size());
        std::string buf(65536, '\0');
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = static_cast<uInt>(buf.size());
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(buf.data(), buf.size() - z.avail_out);
        }
        // One member and nothing after it.
        const bool ok = rc == Z_STREAM_END && z.avail_in == 0;
        inflateEnd(&z);
        return ok;
    };

    uint32_t seed = 2024;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int refused = 0;
    for (const std::string& sound : {gzipMember(text), kPlainHeader + storedData + trailerFor(stored)}) {
        for (int round = 0; round < 150; ++round) {
            std::string body = sound;
            for (int flips = 1 + next() % 3; flips > 0; --flips)
                body[10 + (next() >> 8) % (body.size() - 10)] ^= static_cast<char>(1 << (next() >> 8) % 8);
            if (round % 4 == 0) body.resize(10 + (next() >> 8) % (body.size() - 10));
            // Some damage changes nothing that is read (a stored block's
            // unused bits): both then unpack it.
            std::string expected;
            const bool expectedOk = zlibGunzip(body, expected);
            const size_t piece = 1 + (next() >> 8) % 5000;
            SCOPED_TRACE("round " + std::to_string(round) + ", pieces of " + std::to_string(piece));
            GzipInflater inflater;
            std::string out;
            for (size_t end = piece; end < body.size(); end += piece)
                inflater.feed(std::string_view(body).substr(0, end), out);
            const bool ok = inflater.finish(body, out);
            ASSERT_EQ(ok, expectedOk);
            if (ok)
                EXPECT_EQ(out, expected);
            else
                ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}
