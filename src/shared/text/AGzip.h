#pragma once
// Unpacking of gzip-encoded HTTP bodies: the member header (RFC 1952) is read
// here, the deflate data behind it goes to zlib's raw inflate, and the
// member's trailer (CRC-32 and length) is checked against what came out.
//
// The class holds no state; callers make a local one and call Decompress,
// from any thread.
#include <cstddef>
#include <string>
#include <string_view>

class AGzip {
public:
    // Inflated bytes pass through one buffer of this size.
    static constexpr size_t ChunkSize = 204800;
    // Bodies that unpack to more than this are refused.
    static constexpr size_t DefaultMaxOutput = size_t(64) << 20;

    // The length of the gzip member header at the start of data, or -1 when
    // data does not begin with a complete header of a deflate member (magic
    // 1F 8B, method 8, reserved flag bits clear; the optional extra field,
    // name, comment and header CRC lying wholly inside data).
    static int CheckHeader(const char* data, size_t length);
    static int CheckHeader(std::string_view data) { return CheckHeader(data.data(), data.size()); }

    // Unpacks the whole of in as a gzip body. Returns 1 and replaces out with
    // the unpacked bytes only when the deflate data ended, its trailer is
    // there and its CRC-32 and length match, and no more than maxOutput
    // bytes came out. Otherwise returns 0 and leaves out as it was: a body cut
    // short, corrupt or too large is never handed on in part. Further members
    // that follow the first one are unpacked and joined to it the same way;
    // other bytes after a member's trailer are ignored. tooLarge, when given,
    // tells whether the refusal was for going past maxOutput.
    static int Decompress(std::string_view in, std::string& out,
                          size_t maxOutput = DefaultMaxOutput, bool* tooLarge = nullptr);
};

// True when a Content-Encoding value names gzip (letter case aside).
bool namesGzip(std::string_view contentEncoding);

// An HTTP body is gzip when its Content-Encoding names gzip (letter case
// aside), or when it begins with the gzip magic bytes 1F 8B: some servers
// pack a body without saying so, and no text begins with those bytes.
bool isGzipBody(std::string_view contentEncoding, std::string_view body);

enum class GzipBody {
    Plain,     // not gzip: the body is left as it came
    Unpacked,  // the body now holds its unpacked bytes
    Broken,    // gzip that does not unpack whole: the body is left as it came
};

// Unpacks body in place, once and whole, when isGzipBody says it is gzip.
GzipBody unpackGzipBody(std::string_view contentEncoding, std::string& body);
