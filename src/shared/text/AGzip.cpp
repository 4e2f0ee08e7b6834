#include "shared/text/AGzip.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/text/Sjis.h"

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

}  // namespace

namespace {

// How the start of data reads as a gzip member header: its length when it
// holds a whole one; Cut when all of data begins one that goes on past its
// end (more bytes could complete it); None when it is no header.
constexpr int kHeaderNone = -1;
constexpr int kHeaderCut = -2;

int readHeader(const unsigned char* p, size_t length) {
    if (!p || length == 0) return kHeaderCut;
    // The fixed bytes say early what is no header.
    if (p[0] != 0x1F || (length > 1 && p[1] != 0x8B) || (length > 2 && p[2] != 8) ||
        (length > 3 && (p[3] & FRESERVED)))
        return kHeaderNone;
    if (length < 10) return kHeaderCut;
    const unsigned char flags = p[3];

    size_t pos = 10;
    if (flags & FEXTRA) {
        if (length < pos + 2) return kHeaderCut;
        const size_t xlen = size_t(p[10]) | size_t(p[11]) << 8;
        pos += 2 + xlen;
        if (pos > length) return kHeaderCut;
    }
    for (unsigned char field : {FNAME, FCOMMENT}) {
        if (!(flags & field)) continue;
        const void* zero = pos < length ? std::memchr(p + pos, 0, length - pos) : nullptr;
        if (!zero) return kHeaderCut;
        pos = static_cast<size_t>(static_cast<const unsigned char*>(zero) - p) + 1;
    }
    if (flags & FHCRC) {
        pos += 2;
        if (pos > length) return kHeaderCut;
    }
    if (pos > static_cast<size_t>(INT_MAX)) return kHeaderNone;
    return static_cast<int>(pos);
}

int readHeader(std::string_view data) {
    return readHeader(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

}  // namespace

int AGzip::CheckHeader(const char* data, size_t length) {
    const int header = readHeader(reinterpret_cast<const unsigned char*>(data), length);
    return header < 0 ? -1 : header;
}

int AGzip::Decompress(std::string_view in, std::string& out, size_t maxOutput, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    const int header = CheckHeader(in);
    if (header < 0) return 0;
    std::string result;
    // The trailer's length field sizes the output, within what the packed
    // data could possibly hold and what the caller accepts.
    const size_t size = in.size();
    if (size >= static_cast<size_t>(header) + 8) {
        const size_t claimed = readLe32(reinterpret_cast<const unsigned char*>(in.data()) + size - 4);
        result.reserve(std::min({claimed, maxOutput, (size - static_cast<size_t>(header)) * kMaxDeflateRatio}));
    }
    GzipInflater inflater(maxOutput);
    const bool ok = inflater.finish(in, result);
    if (tooLarge) *tooLarge = inflater.tooLarge();
    if (!ok) return 0;
    out = std::move(result);
    return 1;
}

// The deflate data is unpacked by ISA-L: about twice as fast as zlib on a
// board's logs, and its check sum several times. The gzip framing (header,
// trailer, members) is read here.
struct GzipInflater::Stream {
    inflate_state st{};
    // Unpacked bytes pass through this buffer: out grows only by what came.
    std::unique_ptr<unsigned char[]> chunk = std::make_unique_for_overwrite<unsigned char[]>(AGzip::ChunkSize);
    // Begins a member's deflate data.
    void begin() {
        isal_inflate_init(&st);
        st.crc_flag = ISAL_DEFLATE;  // raw: the trailer is checked here
    }
};

GzipInflater::GzipInflater(size_t maxOutput) : stream_(std::make_unique<Stream>()), maxOutput_(maxOutput) {}

GzipInflater::~GzipInflater() = default;

bool GzipInflater::fail() {
    failed_ = true;
    return false;
}

bool GzipInflater::inflateMember(std::string_view in, std::string& out) {
    inflate_state& st = stream_->st;
    const auto* base = reinterpret_cast<const unsigned char*>(in.data());
    const size_t size = in.size();
    constexpr size_t kPiece = AGzip::ChunkSize;
    unsigned char* const chunk = stream_->chunk.get();
    while (!memberEnded_) {
        if (st.avail_in == 0) {
            if (fed_ >= size) return true;  // the rest has not come yet
            const size_t piece = std::min<size_t>(size - fed_, UINT32_MAX);
            st.next_in = const_cast<uint8_t*>(base + fed_);
            st.avail_in = static_cast<uint32_t>(piece);
            fed_ += piece;
        }
        const uint32_t inBefore = st.avail_in;
        st.next_out = chunk;
        st.avail_out = static_cast<uint32_t>(kPiece);
        const int rc = isal_inflate(&st);
        const size_t produced = kPiece - st.avail_out;
        if (produced > maxOutput_ - produced_) {  // the output never passes the cap
            tooLarge_ = true;
            return fail();
        }
        if (produced) {
            produced_ += produced;
            memberSize_ += produced;
            crc_ = crc32_gzip_refl(crc_, chunk, produced);
            out.append(reinterpret_cast<const char*>(chunk), produced);
        }
        if (st.block_state == ISAL_BLOCK_FINISH) {
            memberEnded_ = true;
            // What was not used is handed back, with the whole bytes still
            // in the bit buffer (read past the data's end): the trailer is
            // read from in.
            fed_ -= st.avail_in + st.read_in_length / 8;
            st.avail_in = 0;
            return true;
        }
        if (rc < 0) return fail();
        // Input that gives neither output nor is taken is no deflate data a
        // decoder can go on with: refused, never waited on.
        if (produced == 0 && st.avail_in == inBefore && inBefore > 0) return fail();
    }
    return true;
}

bool GzipInflater::feed(std::string_view in, std::string& out) {
    if (failed_) return false;
    if (finished_ || (started_ && memberEnded_)) return true;  // the rest waits for the end
    if (!started_) {
        const int header = readHeader(in);
        if (header == kHeaderNone) return fail();
        if (header == kHeaderCut) return true;  // too little has come to hold the header
        stream_->begin();
        started_ = true;
        fed_ = static_cast<size_t>(header);
        crc_ = 0;
    }
    return inflateMember(in, out);
}

bool GzipInflater::finish(std::string_view in, std::string& out) {
    if (finished_) return !failed_;
    if (!feed(in, out)) return false;
    finished_ = true;
    if (!started_) return fail();  // no whole header came
    const auto* base = reinterpret_cast<const unsigned char*>(in.data());
    const size_t size = in.size();
    while (true) {
        // The input ran out before the deflate data ended.
        if (!memberEnded_ && !inflateMember(in, out)) return false;
        if (!memberEnded_) return fail();
        const size_t trailer = fed_;
        if (size - trailer < 8) return fail();
        if (readLe32(base + trailer) != crc_) return fail();
        if (readLe32(base + trailer + 4) != static_cast<uint32_t>(memberSize_ & 0xFFFFFFFFu)) return fail();

        // A gzip file may hold several members one after the other; their
        // contents join. Bytes after a member that are no member header
        // (padding) are ignored; a header cut off before its end is an
        // answer cut short, as a member cut inside its data is.
        const size_t next = trailer + 8;
        if (next == size) break;
        const int nextHeader = readHeader(in.substr(next));
        if (nextHeader == kHeaderCut) return fail();
        if (nextHeader == kHeaderNone) break;
        stream_->begin();
        fed_ = next + static_cast<size_t>(nextHeader);
        memberEnded_ = false;
        memberSize_ = 0;
        crc_ = 0;
    }
    return true;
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
