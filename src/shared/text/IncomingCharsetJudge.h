#pragma once
// The charset of what a server sends (a thread's log, a thread list, a Mega
// BBS file or index page, a page where one of these was asked for), judged
// one way on every road:
// 1. a UTF-8 byte-order mark, as long as the bytes after it read as UTF-8:
//    a mark before bytes that do not (a Shift_JIS or EUC-JP file saved by
//    an editor that adds one) is passed over, and the bytes after it are
//    judged as if it were not there. The mark itself is no character in
//    any charset (markBytes), and alone it tells nothing of the board;
// 2. the charset the answer's Content-Type names, when it is one this
//    program reads (Shift_JIS and its Windows forms, EUC-JP, UTF-8), unless
//    the bytes plainly contradict it: a byte that is no character of it
//    while they read whole in another, or Japanese in UTF-8 under another
//    name (servers that add a default charset to every text file name
//    UTF-8 for a Shift_JIS log). Lines read in a name that later bytes
//    contradict are to be read again (revision). A name of any other
//    charset tells nothing about a Japanese log and is passed over;
// 3. the bytes: each of the three charsets reads them on, and one that
//    meets a byte that is none of its characters drops out. Once one alone
//    reads them whole, or UTF-8 holds two of its three-byte characters in a
//    row (Japanese in UTF-8; Shift_JIS and EUC-JP text practically never
//    does), that is the charset. Bytes that read whole in more than one
//    (short EUC-JP text often reads as Shift_JIS half-width katakana) decide
//    nothing, however many of them came: the judge waits for more;
// 4. bytes still undecided when the answer has ended: the charset known
//    (the one the thread's log was read in, or the one the board's list or
//    logs told); else the detector of the uchardet library, when it names
//    one that reads them whole; else the likelier reading (EUC-JP where
//    its kana and punctuation rows or bytes from 0xE0 show, else
//    Shift_JIS). Bytes that no charset reads whole go by the one that met
//    the fewest strays.
// The judge looks at every byte once, however the answer comes in pieces,
// and stops looking once nothing later can change its decision; the
// detector sees no more than the first 256 KB it is given.
#include <cstddef>
#include <string>
#include <string_view>

#include "shared/text/Jconvert.h"

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The charset parameter of a Content-Type value (quoted or not); empty
// without one.
std::string ContentTypeCharsetLabel(std::string_view contentType);
// The charset a label names (without case, blanks after it allowed: a
// Content-Type's charset, or one of the names below), when it is one the
// judge reads; Unknown otherwise.
IncomingCharset IncomingCharsetOfLabel(std::string_view label);
// The usual name of a charset the judge reads ("Shift_JIS", "EUC-JP",
// "UTF-8"), as files keep it; "" for Unknown. IncomingCharsetOfLabel reads
// it back.
const char* IncomingCharsetLabel(IncomingCharset charset);
// The charset a Content-Type value's charset parameter names (quoted or
// not, without case), when it is one the judge reads; Unknown otherwise.
IncomingCharset NamedIncomingCharset(std::string_view contentType);

// True when every byte of s from 0x80 on is part of an EUC-JP character
// (two bytes from 0xA1 to 0xFE; 0x8E and a half-width katakana byte; 0x8F and
// two such bytes).
bool IsWholeEucJp(std::string_view s);

class IncomingCharsetJudge {
public:
    // What a decision stands on.
    enum class Ground {
        None,      // not decided yet
        Named,     // the Content-Type's charset
        Bytes,     // the bytes read in that charset only (or plain ASCII to the end)
        Mark,      // a UTF-8 byte-order mark, the bytes after it UTF-8 as well as another charset
        Known,     // undecided bytes, the board's known charset
        Detector,  // undecided bytes, the detector library
        Likely,    // undecided bytes, the likelier reading; or bytes no charset reads whole
    };

    // contentType: the answer's Content-Type ("" when none); known: the
    // charset the board is known to write in (Unknown when not known).
    explicit IncomingCharsetJudge(std::string_view contentType = {},
                                  IncomingCharset known = IncomingCharset::Unknown);
    ~IncomingCharsetJudge();
    IncomingCharsetJudge(const IncomingCharsetJudge&) = delete;
    IncomingCharsetJudge& operator=(const IncomingCharsetJudge&) = delete;

    // text: the answer so far, from its first byte (each call sees it grown
    // or the same); final: the answer has ended. Only the bytes not looked
    // at before are read.
    void feed(std::string_view text, bool final);

    bool decided() const { return ground_ != Ground::None; }
    // The decision; Unknown while undecided, and for plain ASCII.
    IncomingCharset charset() const { return charset_; }
    Ground ground() const { return ground_; }
    // The bytes themselves single the charset out (decided on them, or
    // named and singled out by the bytes as well): a board may learn its
    // charset from it. A name over bytes that read whole in another too,
    // and a decision on what was known or likely, teach nothing, so that
    // neither a wrong name nor a guess can hold a board to a wrong charset.
    // A byte-order mark alone teaches nothing either.
    bool telling() const;
    // The length of the UTF-8 byte-order mark the answer begins with (3),
    // whether or not it counts; 0 without one, and until enough has come
    // to tell. Those bytes are no part of the text in any charset.
    size_t markBytes() const { return mark_; }
    // How many leading bytes are plain ASCII (they read the same in every
    // charset): while undecided, only lines that end before them may be read.
    size_t plainBytes() const { return plain_; }
    // Counts decisions withdrawn: a named charset that later bytes
    // contradicted. What was read in the old decision is to be read again.
    int revision() const { return revision_; }

private:
    struct Reader {
        size_t pos = 0;
        size_t errors = 0;
        bool longSequence = false;  // UTF-8: a character of three or four bytes came
        int run = 0;                // UTF-8: three-byte characters in a row
        bool told = false;          // UTF-8: two of them came
    };
    enum { kSjis, kEuc, kUtf8, kReaders };

    static int readerOf(IncomingCharset charset);
    // The charset the bytes read so far single out on their own (one alone
    // reads them whole, or they hold Japanese in UTF-8); Unknown when none.
    IncomingCharset bytesAlone() const;
    // Reads on from where the reader stands to limit (a character that
    // begins before it is read whole).
    void read(int which, std::string_view text, bool final, size_t limit);
    // Decides what the bytes read so far decide; true when nothing later
    // can change it.
    bool judgeSoFar();
    bool whole(int which) const { return readers_[which].errors == 0; }
    void decide(IncomingCharset charset, Ground ground);
    // The decision made so far no longer stands.
    void withdraw();
    // Notes whether the answer begins with a byte-order mark; false while
    // too few bytes have come to tell (all of them could begin one).
    bool checkMark(std::string_view text, bool final);
    void decideAtEnd(std::string_view text);
    void feedDetector(std::string_view text);
    IncomingCharset detectorSays();

    IncomingCharset named_ = IncomingCharset::Unknown;
    IncomingCharset known_ = IncomingCharset::Unknown;
    IncomingCharset charset_ = IncomingCharset::Unknown;
    Ground ground_ = Ground::None;
    bool namedDropped_ = false;
    bool markKnown_ = false;    // whether the answer begins with a mark is known
    size_t mark_ = 0;           // the mark's bytes (0: none)
    bool markDropped_ = false;  // the bytes after it are not UTF-8
    bool settled_ = false;  // nothing more to read: the decision stands
    int revision_ = 0;
    size_t plain_ = 0;
    bool highSeen_ = false;
    Reader readers_[kReaders];
    void* detector_ = nullptr;  // uchardet's handle, made when first needed
    size_t detectorFed_ = 0;
};

// The charset of a whole text (final), as the judge decides it.
IncomingCharset JudgeIncomingCharset(std::string_view text, std::string_view contentType = {},
                                     IncomingCharset known = IncomingCharset::Unknown,
                                     IncomingCharsetJudge::Ground* ground = nullptr);

// A whole text from outside (a list, a log, a page; fetched or stored)
// read as the judge decides (contentType and known as for the judge), in
// Shift_JIS: converted from EUC-JP or UTF-8 (unmapped: what a character
// Shift_JIS lacks becomes), and without the byte-order mark it may begin
// with, in whatever charset it is. Gives the charset it was read in; told,
// when given, is set to whether its bytes told it (telling).
IncomingCharset IncomingTextToSjis(std::string& text, std::string_view contentType, IncomingCharset known,
                                   UnmappedChar unmapped, bool* told = nullptr);
