#pragma once
// Unpacking of gzip-encoded HTTP bodies: the member header (RFC 1952) is read
// here, the deflate data behind it goes to zlib's raw inflate, and the
// member's trailer (CRC-32 and length) is checked against what came out.
//
// The class holds no state; callers make a local one and call Decompress,
// from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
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
    // bytes after a member's trailer that begin no member header (padding)
    // are ignored, but a member header that ends before it is whole is a
    // body cut short, refused as one. tooLarge, when given,
    // tells whether the refusal was for going past maxOutput.
    static int Decompress(std::string_view in, std::string& out,
                          size_t maxOutput = DefaultMaxOutput, bool* tooLarge = nullptr);
};

// Unpacks a gzip body while it comes in, as Decompress unpacks it whole:
// each call is given the body so far, from its first byte (grown since the
// last call, or the same), and appends what of it unpacks to out. The first
// member unpacks as its bytes come; what follows it (further members, whose
// contents join, or padding that begins no member header, which is
// ignored; a header cut before its end fails) once the body has ended. Nothing that feed appended is known to be good before finish says
// so: a body cut short, corrupt or past maxOutput fails there, and the
// caller drops what it was given. One inflater serves one body.
class GzipInflater {
public:
    explicit GzipInflater(size_t maxOutput = AGzip::DefaultMaxOutput);
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Unpacks what has come since the last call. False once the body can no
    // longer unpack whole (no gzip header, corrupt data, past maxOutput):
    // nothing more is appended then, and finish fails.
    bool feed(std::string_view in, std::string& out);
    // in is the whole body: the rest is unpacked and every member's trailer
    // checked. True only when the body unpacked whole, as Decompress would
    // give it.
    bool finish(std::string_view in, std::string& out);
    // The refusal was for going past maxOutput.
    bool tooLarge() const { return tooLarge_; }

private:
    struct Stream;
    // Unpacks the current member from fed_ on with what of in has come;
    // false on a fault.
    bool inflateMember(std::string_view in, std::string& out);
    bool fail();

    std::unique_ptr<Stream> stream_;
    size_t maxOutput_;
    size_t produced_ = 0;       // bytes appended, all members
    size_t fed_ = 0;            // bytes of in handed to zlib
    bool started_ = false;      // the first member's header has been read
    bool memberEnded_ = false;  // the current member's deflate data has ended
    bool failed_ = false;
    bool finished_ = false;
    bool tooLarge_ = false;
    uint32_t crc_ = 0;
    size_t memberSize_ = 0;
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
