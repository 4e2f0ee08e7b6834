// Runs patterns over Shift_JIS text by turning both into UTF-8 through one lookup table and
// matching them in PCRE2. compile() splits the slash form with parseSlashPattern, converts the
// body and keeps the compiled code; a Matcher borrows that code and holds its own match data,
// limits, buffer and last error. The regex must be compiled before a Matcher is built on it, as
// the match data is sized from the pattern, and it must outlive the Matcher. Match offsets count
// bytes of the UTF-8 text, not of the Shift_JIS one.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "dialogs/search/SjisRegex.h"

#include <pcre2.h>

#include <iconv.h>

#include <array>
#include <cstring>
#include <mutex>

#include "platform/text/Sjis.h"

namespace {

// One character in UTF-8: up to four bytes and their count (0: unmapped).
struct Utf8Char {
    std::array<char, 4> bytes{};
    uint8_t size = 0;
};

class Utf8Table {
public:
    Utf8Table()
    {
        // If iconv cannot be opened, conv gives size 0 for what it is asked, so ASCII still
        // converts and other characters come out as "?".
        iconv_t cd = iconv_open("UTF-8", "CP932");
        auto conv = [&](const char* in, size_t n) {
            Utf8Char c;
            if (cd == reinterpret_cast<iconv_t>(-1))
                return c;
            char* src = const_cast<char*>(in);
            size_t srcLeft = n;
            char* dst = c.bytes.data();
            size_t dstLeft = c.bytes.size();
            // Puts the converter back in its first state, so a byte that failed before cannot
            // disturb this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Counts as mapped only when the whole input was used up. The size is what was
            // written: a three-byte character leaves dstLeft at 1, so 4 - 1 = 3.
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0)
                c.size = static_cast<uint8_t>(c.bytes.size() - dstLeft);
            return c;
        };
        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            single_[b] = b < 0x80 ? Utf8Char{{in}, 1} : conv(&in, 1);
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isSjisLead(static_cast<unsigned char>(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                // The index is the lead's distance from 0x80 times 256, plus the trail: 0x82 0xA0
                // goes to 2 * 256 + 160 = 672. The highest, 0xFC 0xFC, is 31996, within the 32768
                // entries.
                pair_[(lead - 0x80) * 256 + trail] = conv(in, 2);
            }
        }
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }

    void convert(std::string_view s, std::string& out) const
    {
        const size_t base = out.size();
        // Room for the worst case, so the loop need not check it: a half-width katakana byte grows
        // from one byte to three, while a pair yields at most four bytes for its two. The surplus
        // is cut off at the end.
        out.resize(base + s.size() * 3);
        char* dst = out.data() + base;
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const auto* end = p + s.size();
        while (p < end) {
            const unsigned char c = *p;
            if (c < 0x80) {
                *dst++ = static_cast<char>(c);
                ++p;
                continue;
            }
            const Utf8Char* u = nullptr;
            // A lead byte at the end of the text, or before a byte that is no trail, is looked up
            // alone; the byte after it is then read as a character of its own and not swallowed.
            if (isSjisLead(c) && p + 1 < end && isSjisTrail(static_cast<unsigned char>(p[1]))) {
                u = &pair_[(c - 0x80) * 256 + p[1]];
                p += 2;
            } else {
                u = &single_[c];
                ++p;
            }
            if (u->size == 0) {
                *dst++ = '?';
            } else {
                std::memcpy(dst, u->bytes.data(), u->size);
                dst += u->size;
            }
        }
        out.resize(static_cast<size_t>(dst - out.data()));
    }

private:
    std::array<Utf8Char, 256> single_{};
    std::array<Utf8Char, 128 * 256> pair_{};
};

const Utf8Table& table()
{
    // Built on the first call. C++ makes other threads wait until a local static is ready, and the
    // table is only read after that, so no lock is needed.
    static const Utf8Table t;
    return t;
}


std::string pcreMessage(int code)
{
    PCRE2_UCHAR buf[256];
    if (pcre2_get_error_message(code, buf, sizeof buf) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buf);
}

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void sjisToUtf8Fast(std::string_view sjis, std::string& out) { table().convert(sjis, out); }

// Finds the opening delimiter, then the last one, and takes what lies between as the body and what
// follows as flags. "/a/b/i" has delimiters at 0, 2 and 4, so the body is "a/b" and the flag "i".
bool parseSlashPattern(std::string_view s, SlashPattern& out, std::string& error)
{
    out = SlashPattern{};
    size_t open = std::string_view::npos;
    if (!s.empty() && s[0] == '/')
        open = 0;
    else if (s.size() >= 2 && s[0] == 'm' && !isAsciiAlnum(s[1]) && s[1] != ' ' && static_cast<unsigned char>(s[1]) < 0x80 &&
             static_cast<unsigned char>(s[1]) > 0x20 && s[1] != '\\')
        open = 1;
    if (open == std::string_view::npos) {
        out.body = std::string(s);
        return true;
    }
    const char delim = s[open];
    // The last delimiter that stands on a character boundary closes it.
    size_t close = std::string_view::npos;
    for (size_t i = open + 1; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (s[i] == delim)
            close = i;
        // Steps over both bytes of a character, so a trail byte is never taken for the delimiter:
        // in "m|ポ|" the second byte of ポ is 0x7C, the same as "|".
        i += (isSjisLead(c) && i + 1 < s.size()) ? 2 : 1;
    }
    // A text that opens with a delimiter and never closes it, such as "/abc", is an error; it is
    // not retried as a plain pattern.
    if (close == std::string_view::npos) {
        error = sj("正規表現の終わりの区切り文字がありません。");
        return false;
    }
    out.body = std::string(s.substr(open + 1, close - open - 1));
    for (char f : s.substr(close + 1)) {
        switch (f) {
        case 'k':
            break;  // the text is Japanese; matching is on characters anyway
        case 'i':
            out.caseless = true;
            break;
        case 'm':
            out.multiline = true;
            break;
        case 's':
            out.dotAll = true;
            break;
        case 'x':
            out.extended = true;
            break;
        default:
            error = sj("正規表現の指定「") + std::string(1, f) + sj("」は使えません。");
            return false;
        }
    }
    return true;
}

SjisRegex::SjisRegex() = default;

SjisRegex::~SjisRegex()
{
    if (code_)
        pcre2_code_free(static_cast<pcre2_code*>(code_));
}

// Drops the old code first, so after a failure valid() is false and the earlier pattern is gone.
// No Matcher made for the earlier pattern may be used after this call.
bool SjisRegex::compile(std::string_view sjisPattern, std::string& error)
{
    if (code_) {
        pcre2_code_free(static_cast<pcre2_code*>(code_));
        code_ = nullptr;
    }
    jit_ = false;
    SlashPattern p;
    if (!parseSlashPattern(sjisPattern, p, error))
        return false;
    std::string utf8;
    sjisToUtf8Fast(p.body, utf8);
    uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
    if (p.caseless)
        options |= PCRE2_CASELESS;
    if (p.multiline)
        options |= PCRE2_MULTILINE;
    if (p.dotAll)
        options |= PCRE2_DOTALL;
    if (p.extended)
        options |= PCRE2_EXTENDED;
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), options, &code,
                                   &offset, nullptr);
    if (!re) {
        // The offset counts bytes of the converted body, without the opening delimiter; a kana
        // before the error moves it by three.
        error = sj("正規表現が正しくありません。") + "\n" + pcreMessage(code) + " (offset " +
                std::to_string(offset) + ")";
        return false;
    }
    code_ = re;
    // Told from the pattern's text, on the safe side: a "^" in a class
    // counts too.
    partMatchesWhole_ = p.body.find_first_of("^$") == std::string::npos && p.body.find("\\A") == std::string::npos &&
                        p.body.find("\\Z") == std::string::npos && p.body.find("\\z") == std::string::npos &&
                        p.body.find("\\G") == std::string::npos && p.body.find("(?=") == std::string::npos &&
                        p.body.find("(?!") == std::string::npos && p.body.find("(?<") == std::string::npos &&
                        p.body.find("(*") == std::string::npos;
    uint32_t jitAvailable = 0;
    pcre2_config(PCRE2_CONFIG_JIT, &jitAvailable);
    // A pattern the JIT cannot take is no error: pcre2_match then runs it in the interpreter.
    if (jitAvailable)
        jit_ = pcre2_jit_compile(re, PCRE2_JIT_COMPLETE) == 0;
    return true;
}

SjisRegex::Matcher::Matcher(const SjisRegex& regex) : regex_(regex)
{
    if (regex_.code_)
        data_ = pcre2_match_data_create_from_pattern(static_cast<pcre2_code*>(regex_.code_), nullptr);
    auto* ctx = pcre2_match_context_create(nullptr);
    // Without a context matchUtf8 refuses to run, so no match goes ahead without these limits.
    if (ctx) {
        pcre2_set_match_limit(ctx, kMatchLimit);
        pcre2_set_depth_limit(ctx, kDepthLimit);
        pcre2_set_heap_limit(ctx, kHeapLimitKiB);
    }
    context_ = ctx;
}

SjisRegex::Matcher::~Matcher()
{
    if (data_)
        pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
    if (context_)
        pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
}

int SjisRegex::Matcher::matchUtf8(std::string_view utf8, size_t start)
{
    error_.clear();
    if (!regex_.code_ || !data_ || !context_) {
        error_ = sj("正規表現が使えません。");
        return -1;
    }
    auto* md = static_cast<pcre2_match_data*>(data_);
    // The text is ours: made valid UTF-8 by the table, so it is not checked again.
    const int rc = pcre2_match(static_cast<pcre2_code*>(regex_.code_), reinterpret_cast<PCRE2_SPTR>(utf8.data()),
                               utf8.size(), start, PCRE2_NO_UTF_CHECK, md,
                               static_cast<pcre2_match_context*>(context_));
    if (rc >= 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        start_ = ov[0];
        end_ = ov[1];
        return 1;
    }
    // start_ and end_ keep the values of an earlier match here and on failure; they mean something
    // only after a return of 1.
    if (rc == PCRE2_ERROR_NOMATCH)
        return 0;
    const bool limit = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
                       rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY;
    error_ = (limit ? sj("正規表現の照合が制限を超えたので止めました。式を見直して下さい。")
                    : sj("正規表現の照合に失敗しました。")) +
             "\n" + pcreMessage(rc);
    return -1;
}

int SjisRegex::Matcher::matchSjis(std::string_view sjis)
{
    // The buffer is kept between calls to reuse its memory. matchStart() and matchEnd() are
    // positions in this buffer, not in sjis.
    buffer_.clear();
    sjisToUtf8Fast(sjis, buffer_);
    return matchUtf8(buffer_);
}
