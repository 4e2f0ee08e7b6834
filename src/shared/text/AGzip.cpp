#include "shared/text/AGzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/Sjis.h"

namespace {

constexpr unsigned char FHCRC = 0x02;
constexpr unsigned char FEXTRA = 0x04;
constexpr unsigned char FNAME = 0x08;
constexpr unsigned char FCOMMENT = 0x10;
constexpr unsigned char FRESERVED = 0xE0;

// Deflate cannot pack more tightly than about 1032 to 1, so a trailer that
// claims more than that is not believed when sizing the output.
constexpr size_t kMaxDeflateRatio = 1032;

inline uint32_t readLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Ends zlib's stream record whatever way the call leaves.
struct InflateGuard {
    z_stream* zs;
    ~InflateGuard() { inflateEnd(zs); }
};

}  // namespace

int AGzip::CheckHeader(const char* data, size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (!p || length < 10) return -1;
    if (p[0] != 0x1F || p[1] != 0x8B || p[2] != 8) return -1;
    const unsigned char flags = p[3];
    if (flags & FRESERVED) return -1;

    size_t pos = 10;
    if (flags & FEXTRA) {
        if (length < pos + 2) return -1;
        const size_t xlen = size_t(p[10]) | size_t(p[11]) << 8;
        pos += 2 + xlen;
        if (pos > length) return -1;
    }
    for (unsigned char field : {FNAME, FCOMMENT}) {
        if (!(flags & field)) continue;
        const void* zero = pos < length ? std::memchr(p + pos, 0, length - pos) : nullptr;
        if (!zero) return -1;
        pos = static_cast<size_t>(static_cast<const unsigned char*>(zero) - p) + 1;
    }
    if (flags & FHCRC) {
        pos += 2;
        if (pos > length) return -1;
    }
    if (pos > static_cast<size_t>(INT_MAX)) return -1;
    return static_cast<int>(pos);
}

int AGzip::Decompress(std::string_view in, std::string& out, size_t maxOutput, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    const int header = CheckHeader(in);
    if (header < 0) return 0;

    z_stream zs{};
    zs.zalloc = Z_NULL;
    zs.zfree = Z_NULL;
    zs.opaque = Z_NULL;
    zs.next_in = Z_NULL;
    zs.avail_in = 0;
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return 0;
    InflateGuard guard{&zs};

    const auto* base = reinterpret_cast<const unsigned char*>(in.data());
    const size_t size = in.size();
    size_t fed = static_cast<size_t>(header);  // input handed to zlib so far

    std::string result;
    // The trailer's length field sizes the output, within what the packed
    // data could possibly hold and what the caller accepts.
    if (size >= fed + 8) {
        const size_t claimed = readLe32(base + size - 4);
        result.reserve(std::min({claimed, maxOutput, (size - fed) * kMaxDeflateRatio}));
    }

    auto chunk = std::make_unique_for_overwrite<unsigned char[]>(ChunkSize);
    auto feed = [&](size_t from) {
        const size_t piece = std::min<size_t>(size - from, UINT_MAX);
        zs.next_in = const_cast<Bytef*>(base + from);
        zs.avail_in = static_cast<uInt>(piece);
        fed = from + piece;
    };
    feed(fed);
    while (true) {
        uLong crc = crc32(0L, Z_NULL, 0);
        size_t memberSize = 0;
        int rc = Z_OK;
        while (rc == Z_OK) {
            if (zs.avail_in == 0 && fed < size) feed(fed);
            zs.next_out = chunk.get();
            zs.avail_out = static_cast<uInt>(ChunkSize);
            rc = inflate(&zs, Z_NO_FLUSH);
            const size_t produced = ChunkSize - zs.avail_out;
            if (produced > maxOutput - result.size()) {  // result never exceeds the cap
                if (tooLarge) *tooLarge = true;
                return 0;
            }
            if (produced) {
                crc = crc32(crc, chunk.get(), static_cast<uInt>(produced));
                result.append(reinterpret_cast<const char*>(chunk.get()), produced);
                memberSize += produced;
            }
        }
        // Z_BUF_ERROR here means the input ran out before the deflate data ended.
        if (rc != Z_STREAM_END) return 0;

        const size_t trailer = static_cast<size_t>(zs.next_in - base);
        if (size - trailer < 8) return 0;
        if (readLe32(base + trailer) != static_cast<uint32_t>(crc)) return 0;
        if (readLe32(base + trailer + 4) != static_cast<uint32_t>(memberSize & 0xFFFFFFFFu)) return 0;

        // A gzip file may hold several members one after the other; their
        // contents join. Anything else after a member (padding) is ignored.
        const size_t next = trailer + 8;
        const int nextHeader = CheckHeader(in.substr(next));
        if (nextHeader < 0) break;
        if (inflateReset(&zs) != Z_OK) return 0;
        feed(next + static_cast<size_t>(nextHeader));
    }

    out = std::move(result);
    return 1;
}

bool namesGzip(std::string_view contentEncoding) {
    return sjisToLowerAscii(contentEncoding).find("gzip") != std::string::npos;
}

bool isGzipBody(std::string_view contentEncoding, std::string_view body) {
    if (namesGzip(contentEncoding)) return true;
    return body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0x1F &&
           static_cast<unsigned char>(body[1]) == 0x8B;
}

GzipBody unpackGzipBody(std::string_view contentEncoding, std::string& body) {
    if (!isGzipBody(contentEncoding, body)) return GzipBody::Plain;
    std::string unpacked;
    if (AGzip::Decompress(body, unpacked) != 1) return GzipBody::Broken;
    body = std::move(unpacked);
    return GzipBody::Unpacked;
}
