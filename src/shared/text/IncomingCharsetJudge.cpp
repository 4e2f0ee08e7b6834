#include "shared/text/IncomingCharsetJudge.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text/Sjis.h"

namespace {

using uchar = unsigned char;

bool inRange(uchar c, uchar low, uchar high) { return c >= low && c <= high; }

// Length of the Shift_JIS (Windows form) character at s[i]: 1 or 2; 0 for a
// byte that begins none; -1 when the end of s cuts a lead byte off.
// Lead bytes of rows no character is in (0x85, 0x86, 0xEB, 0xEC, 0xEF) and of
// the user-defined area (0xF0 to 0xF9, which no font shows and no board's
// text holds) begin none: they are what EUC-JP text, read as Shift_JIS, is
// most often made of.
int sjisCharAt(std::string_view s, size_t i)
{
    const uchar c = static_cast<uchar>(s[i]);
    if (c < 0x80 || inRange(c, 0xA1, 0xDF))
        return 1;
    const bool lead = (inRange(c, 0x81, 0x9F) && c != 0x85 && c != 0x86) ||
                      (inRange(c, 0xE0, 0xEE) && c != 0xEB && c != 0xEC) || inRange(c, 0xFA, 0xFC);
    if (!lead)
        return 0;
    if (i + 1 >= s.size())
        return -1;
    const uchar d = static_cast<uchar>(s[i + 1]);
    return inRange(d, 0x40, 0x7E) || inRange(d, 0x80, 0xFC) ? 2 : 0;
}

// Length of the EUC-JP character at s[i]: 1 to 3; 0 for a byte that begins
// none; -1 when the end of s cuts one off.
int eucCharAt(std::string_view s, size_t i)
{
    const uchar c = static_cast<uchar>(s[i]);
    if (c < 0x80)
        return 1;
    const auto at = [&](size_t k) { return static_cast<uchar>(s[i + k]); };
    int len = 0;
    if (c == 0x8E)
        len = 2;
    else if (c == 0x8F)
        len = 3;
    else if (inRange(c, 0xA1, 0xFE))
        len = 2;
    else
        return 0;
    for (int k = 1; k < len; ++k) {
        if (i + static_cast<size_t>(k) >= s.size())
            return -1;
        const uchar d = at(static_cast<size_t>(k));
        if (c == 0x8E ? !inRange(d, 0xA1, 0xDF) : !inRange(d, 0xA1, 0xFE))
            return 0;
    }
    return len;
}

// Bytes that read whole both as EUC-JP and as Shift_JIS. Shift_JIS text is
// such only when it holds none of its hiragana, full-width katakana,
// punctuation or common kanji (their lead bytes are never EUC-JP bytes):
// half-width katakana and rare kanji alone. EUC-JP text is such whenever it
// holds no half-width katakana, the common case. So the bytes are EUC-JP
// when, taken as Shift_JIS, they would hold a double-byte character (a byte
// from 0xE0 on), or when, taken as EUC-JP, at least a quarter of their
// characters are the kana, punctuation and full-width letters of rows 1 to
// 5 (read as half-width katakana, these would be the half-width stops,
// brackets, commas and dots at every other character).
bool undecidedReadsAsEucJp(std::string_view body)
{
    size_t characters = 0;
    size_t kanaRows = 0;
    for (size_t i = 0; i < body.size();) {
        const uchar c = static_cast<uchar>(body[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xE0 || (i + 1 < body.size() && static_cast<uchar>(body[i + 1]) >= 0xE0))
            return true;
        ++characters;
        if (c >= 0xA1 && c <= 0xA5)
            ++kanaRows;
        i += c == 0x8F ? 3 : 2;
    }
    return characters > 0 && kanaRows * 4 >= characters;
}

}  // namespace

std::string ContentTypeCharsetLabel(std::string_view contentType)
{
    const size_t at = sjisFind(contentType, "charset=", 0, true);
    if (at == std::string::npos)
        return {};
    std::string_view rest = contentType.substr(at + 8);
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const char quote = rest.front();
        rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find(quote)));
    }
    return std::string(rest.substr(0, rest.find_first_of("; \t")));
}

IncomingCharset IncomingCharsetOfLabel(std::string_view label)
{
    std::string name = sjisToLowerAscii(label);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    static const char* const sjis[] = {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis",
                                       "windows-31j", "cp932", "ms932", "x-ms-cp932"};
    static const char* const euc[] = {"euc-jp", "x-euc-jp", "eucjp", "cseucpkdfmtjapanese", "euc-jp-ms",
                                      "eucjp-ms", "eucjp-win"};
    static const char* const utf8[] = {"utf-8", "utf8", "unicode-1-1-utf-8", "x-unicode20utf8"};
    for (const char* known : sjis)
        if (name == known)
            return IncomingCharset::ShiftJis;
    for (const char* known : euc)
        if (name == known)
            return IncomingCharset::EucJp;
    for (const char* known : utf8)
        if (name == known)
            return IncomingCharset::Utf8;
    return IncomingCharset::Unknown;
}

const char* IncomingCharsetLabel(IncomingCharset charset)
{
    switch (charset) {
    case IncomingCharset::ShiftJis:
        return "Shift_JIS";
    case IncomingCharset::EucJp:
        return "EUC-JP";
    case IncomingCharset::Utf8:
        return "UTF-8";
    case IncomingCharset::Unknown:
        break;
    }
    return "";
}

IncomingCharset NamedIncomingCharset(std::string_view contentType)
{
    return IncomingCharsetOfLabel(ContentTypeCharsetLabel(contentType));
}

bool IsWholeEucJp(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const int len = eucCharAt(s, i);
        if (len <= 0)
            return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

IncomingCharsetJudge::IncomingCharsetJudge(std::string_view contentType, IncomingCharset known)
    : named_(NamedIncomingCharset(contentType)), known_(known)
{
}

IncomingCharsetJudge::~IncomingCharsetJudge()
{
    if (detector_)
        uchardet_delete(static_cast<uchardet_t>(detector_));
}

IncomingCharset IncomingCharsetJudge::bytesAlone() const
{
    int wholeCount = 0;
    int last = kSjis;
    for (int k = 0; k < kReaders; ++k) {
        if (whole(k)) {
            ++wholeCount;
            last = k;
        }
    }
    if (wholeCount == 1)
        return last == kSjis ? IncomingCharset::ShiftJis : last == kEuc ? IncomingCharset::EucJp : IncomingCharset::Utf8;
    if (whole(kUtf8) && readers_[kUtf8].told)
        return IncomingCharset::Utf8;
    return IncomingCharset::Unknown;
}

bool IncomingCharsetJudge::telling() const
{
    if (charset_ == IncomingCharset::Unknown)
        return false;
    if (ground_ == Ground::Bytes)
        return true;
    // (A mark the bytes after it single out is decided on the bytes.)
    return ground_ == Ground::Named && bytesAlone() == charset_;
}

void IncomingCharsetJudge::read(int which, std::string_view text, bool final, size_t limit)
{
    Reader& r = readers_[which];
    size_t i = r.pos;
    const size_t n = text.size();
    while (i < n && i < limit) {
        // Plain ASCII goes by quickly.
        if (static_cast<uchar>(text[i]) < 0x80) {
            ++i;
            r.run = 0;
            continue;
        }
        int len = 0;
        switch (which) {
        case kSjis:
            len = sjisCharAt(text, i);
            break;
        case kEuc:
            len = eucCharAt(text, i);
            break;
        default:
            len = Utf8SequenceAt(text, i);
            break;
        }
        if (len < 0) {
            if (!final)
                break;  // the rest of the character is still to come
            len = 0;    // the answer ended inside it
        }
        if (len == 0) {
            ++r.errors;
            r.run = 0;
            ++i;
            continue;
        }
        if (which == kUtf8) {
            if (len >= 3)
                r.longSequence = true;
            r.run = len == 3 ? r.run + 1 : 0;
            if (r.run >= 2)
                r.told = true;
        }
        i += static_cast<size_t>(len);
    }
    r.pos = i;
}

void IncomingCharsetJudge::decide(IncomingCharset charset, Ground ground)
{
    charset_ = charset;
    ground_ = ground;
}

void IncomingCharsetJudge::withdraw()
{
    if (ground_ != Ground::None)
        ++revision_;
    ground_ = Ground::None;
    charset_ = IncomingCharset::Unknown;
}

bool IncomingCharsetJudge::checkMark(std::string_view text, bool final)
{
    if (markKnown_)
        return true;
    if (!final && text.size() < kUtf8ByteOrderMark.size() && kUtf8ByteOrderMark.starts_with(text))
        return false;
    markKnown_ = true;
    if (text.starts_with(kUtf8ByteOrderMark)) {
        // Every reader begins after it.
        mark_ = kUtf8ByteOrderMark.size();
        for (Reader& r : readers_)
            r.pos = mark_;
    }
    return true;
}

int IncomingCharsetJudge::readerOf(IncomingCharset charset)
{
    return charset == IncomingCharset::ShiftJis ? kSjis : charset == IncomingCharset::EucJp ? kEuc : kUtf8;
}

bool IncomingCharsetJudge::judgeSoFar()
{
    int wholeCount = 0;
    for (int k = 0; k < kReaders; ++k)
        wholeCount += whole(k) ? 1 : 0;
    const IncomingCharset alone = bytesAlone();
    if (mark_ > 0 && !markDropped_) {
        // The mark stands while the bytes after it read as UTF-8; when they
        // single UTF-8 out on their own, they decide it themselves.
        if (whole(kUtf8)) {
            if (alone == IncomingCharset::Utf8) {
                decide(IncomingCharset::Utf8, Ground::Bytes);
                settled_ = true;
                return true;
            }
            if (charset_ != IncomingCharset::Utf8)
                withdraw();  // a name it came before
            decide(IncomingCharset::Utf8, Ground::Mark);
            return false;
        }
        // A mark before what is no UTF-8: the bytes after it are judged as
        // if there were none.
        markDropped_ = true;
        withdraw();
    }
    if (named_ != IncomingCharset::Unknown && !namedDropped_) {
        // The name stands unless the bytes say otherwise: a byte is no
        // character of it while they read whole in another charset, or they
        // single another out on their own (Japanese in UTF-8 under the name
        // of Shift_JIS, whose bytes it may pass for).
        const bool namedWhole = whole(readerOf(named_));
        if ((namedWhole && (alone == IncomingCharset::Unknown || alone == named_)) || wholeCount == 0) {
            decide(named_, Ground::Named);
            // Once the bytes alone say so, or no other charset reads them
            // whole, nothing later can contradict the name.
            settled_ = alone == named_ || wholeCount == (namedWhole ? 1 : 0);
            return settled_;
        }
        namedDropped_ = true;
        withdraw();
    }
    if (alone != IncomingCharset::Unknown) {
        decide(alone, Ground::Bytes);
        settled_ = true;
    }
    return settled_;
}

void IncomingCharsetJudge::feed(std::string_view text, bool final)
{
    // The plain ASCII the answer begins with.
    if (!highSeen_) {
        while (plain_ < text.size() && static_cast<uchar>(text[plain_]) < 0x80)
            ++plain_;
        highSeen_ = plain_ < text.size();
    }
    if (settled_)
        return;  // the decision stands for the rest of the answer
    if (!checkMark(text, final)) {
        // A mark may still be coming: no byte is read before that is
        // known, but a name decides before a byte has come.
        judgeSoFar();
        return;
    }

    // The charsets that still may be the answer's are read on, side by side
    // a step at a time, so that bytes that decide early end the reading
    // early (a packed answer comes whole, megabytes at once). One that has
    // met a stray byte drops out, unless all have (then all are read to the
    // end and their strays counted); a named charset is read on as long as
    // another could still contradict it.
    constexpr size_t kStep = 16384;
    const auto readOn = [this](int k) {
        bool anyWhole = false;
        for (int j = 0; j < kReaders; ++j)
            anyWhole = anyWhole || whole(j);
        const bool named = named_ != IncomingCharset::Unknown && !namedDropped_;
        return whole(k) || !anyWhole || (named && k == readerOf(named_));
    };
    size_t limit = text.size();
    for (int k = 0; k < kReaders; ++k)
        if (readOn(k))
            limit = std::min(limit, readers_[k].pos);
    do {
        limit = std::min(text.size(), limit + kStep);
        bool read[kReaders];
        for (int k = 0; k < kReaders; ++k)
            read[k] = readOn(k);
        for (int k = 0; k < kReaders; ++k)
            if (read[k])
                this->read(k, text, final, limit);
        if (judgeSoFar())
            return;
    } while (limit < text.size());

    if (ground_ == Ground::Named || ground_ == Ground::Mark)
        return;  // it stands; later bytes may still contradict it
    if (!highSeen_) {
        if (final) {
            decide(IncomingCharset::Unknown, Ground::Bytes);
            settled_ = true;
        }
        return;
    }
    int wholeCount = 0;
    for (int k = 0; k < kReaders; ++k)
        wholeCount += whole(k) ? 1 : 0;
    if (wholeCount > 1)
        feedDetector(text);
    if (final) {
        decideAtEnd(text);
        settled_ = true;
    }
}

void IncomingCharsetJudge::feedDetector(std::string_view text)
{
    // From the first byte that is not plain ASCII (the text before it tells
    // the detector nothing), and no more than it needs to judge by: its
    // statistics of characters and pairs of kana settle long before.
    constexpr size_t kDetectorBytes = 256 * 1024;
    const size_t from = std::max({detectorFed_, plain_, mark_});
    const size_t end = std::min(text.size(), plain_ + kDetectorBytes);
    if (from >= end)
        return;
    if (!detector_)
        detector_ = uchardet_new();
    if (!detector_)
        return;
    uchardet_handle_data(static_cast<uchardet_t>(detector_), text.data() + from, end - from);
    detectorFed_ = end;
}

IncomingCharset IncomingCharsetJudge::detectorSays()
{
    if (!detector_)
        return IncomingCharset::Unknown;
    uchardet_data_end(static_cast<uchardet_t>(detector_));
    const char* name = uchardet_get_charset(static_cast<uchardet_t>(detector_));
    const std::string said = sjisToLowerAscii(name ? name : "");
    if (said == "shift_jis" || said == "windows-31j" || said == "cp932")
        return IncomingCharset::ShiftJis;
    if (said == "euc-jp")
        return IncomingCharset::EucJp;
    if (said == "utf-8")
        return IncomingCharset::Utf8;
    return IncomingCharset::Unknown;
}

void IncomingCharsetJudge::decideAtEnd(std::string_view text)
{
    const auto readsWhole = [this](IncomingCharset c) {
        return (c == IncomingCharset::ShiftJis && whole(kSjis)) || (c == IncomingCharset::EucJp && whole(kEuc)) ||
               (c == IncomingCharset::Utf8 && whole(kUtf8));
    };
    int wholeCount = 0;
    for (int k = 0; k < kReaders; ++k)
        wholeCount += whole(k) ? 1 : 0;
    if (wholeCount == 0) {
        // No charset reads every byte: the one that met the fewest strays
        // (the board's own charset where it ties).
        size_t fewest = readers_[kSjis].errors;
        for (int k = 0; k < kReaders; ++k)
            fewest = std::min(fewest, readers_[k].errors);
        const IncomingCharset order[] = {known_, IncomingCharset::ShiftJis, IncomingCharset::EucJp,
                                         IncomingCharset::Utf8};
        for (const IncomingCharset c : order) {
            if (c == IncomingCharset::Unknown)
                continue;
            if (readers_[readerOf(c)].errors == fewest) {
                decide(c, Ground::Likely);
                return;
            }
        }
    }
    if (known_ != IncomingCharset::Unknown && readsWhole(known_)) {
        decide(known_, Ground::Known);
        return;
    }
    const IncomingCharset detected = detectorSays();
    if (detected != IncomingCharset::Unknown && readsWhole(detected)) {
        decide(detected, Ground::Detector);
        return;
    }
    // The likelier reading: Japanese in UTF-8 is made of three-byte
    // characters; between EUC-JP and Shift_JIS, as above.
    if (whole(kUtf8) && readers_[kUtf8].longSequence) {
        decide(IncomingCharset::Utf8, Ground::Likely);
        return;
    }
    if (whole(kEuc) && whole(kSjis)) {
        decide(undecidedReadsAsEucJp(text.substr(std::max(plain_, mark_))) ? IncomingCharset::EucJp
                                                                          : IncomingCharset::ShiftJis,
               Ground::Likely);
        return;
    }
    decide(whole(kSjis) ? IncomingCharset::ShiftJis : whole(kEuc) ? IncomingCharset::EucJp : IncomingCharset::Utf8,
           Ground::Likely);
}

IncomingCharset JudgeIncomingCharset(std::string_view text, std::string_view contentType, IncomingCharset known,
                                     IncomingCharsetJudge::Ground* ground)
{
    IncomingCharsetJudge judge(contentType, known);
    judge.feed(text, true);
    if (ground)
        *ground = judge.ground();
    return judge.charset();
}

IncomingCharset IncomingTextToSjis(std::string& text, std::string_view contentType, IncomingCharset known,
                                   UnmappedChar unmapped, bool* told)
{
    IncomingCharsetJudge judge(contentType, known);
    judge.feed(text, true);
    if (told)
        *told = judge.telling();
    const IncomingCharset charset = judge.charset();
    if (judge.markBytes() > 0)
        text.erase(0, judge.markBytes());
    if (charset == IncomingCharset::EucJp || charset == IncomingCharset::Utf8)
        text = IncomingToSjis(text, charset, unmapped);
    return charset;
}
