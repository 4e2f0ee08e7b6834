#pragma once
// Regular expressions over Shift_JIS text, through PCRE2.
//
// The pattern and every text it is tried on are turned into UTF-8 and matched
// in PCRE2's UTF mode, so a match can never begin or end between the two
// bytes of a character (whose second byte may be "\", "|" or a letter).
// A pattern is compiled once (and JIT-compiled where the library can) and
// then tried on any number of texts, from several threads at once, each
// thread with a SjisRegex::Matcher of its own.
//
// Every match runs under a match, depth and heap limit. A text on which a
// pattern would run away ("(a+)+$" on a long line) stops with an error and a
// message; it is never tried again without the limits.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The search dialog's pattern form: "/" pattern "/" flags, optionally with
// an "m" before the first "/" and another delimiter than "/" (m#...#). The
// pattern runs to the last delimiter, so a "/" inside it needs no escape.
// Flags: "k" (the text is Japanese: always so here), "i" case ignored, "m"
// "^" and "$" at every line, "s" "." takes line ends, "x" blanks ignored.
// A text that does not begin with "/" or "m" and a delimiter is taken
// whole as the pattern, with no flags.
struct SlashPattern {
    std::string body;  // Shift_JIS
    bool caseless = false;
    bool multiline = false;
    bool dotAll = false;
    bool extended = false;
};
// False, with a message in Shift_JIS, for an unknown flag or a missing
// closing delimiter.
bool parseSlashPattern(std::string_view sjis, SlashPattern& out, std::string& error);

// Shift_JIS (CP932) to UTF-8 by a table made once; a byte or pair that does
// not map becomes "?". Appends to out. Thread-safe.
void sjisToUtf8Fast(std::string_view sjis, std::string& out);

class SjisRegex {
public:
    // The limits every match runs under.
    static constexpr uint32_t kMatchLimit = 5'000'000;
    static constexpr uint32_t kDepthLimit = 10'000;
    static constexpr uint32_t kHeapLimitKiB = 64 * 1024;

    SjisRegex();
    ~SjisRegex();
    SjisRegex(const SjisRegex&) = delete;
    SjisRegex& operator=(const SjisRegex&) = delete;

    // Compiles a pattern in the slash form above. False with a message in
    // Shift_JIS: Japanese first, then PCRE2's own detail.
    bool compile(std::string_view sjisPattern, std::string& error);
    bool valid() const { return code_ != nullptr; }
    bool jit() const { return jit_; }
    // True when a match inside a part of a text is always a match in the
    // whole text too: no anchors and no look-around, which a longer text
    // could turn. Such a pattern may be tried on a whole log first.
    bool partMatchesWhole() const { return partMatchesWhole_; }

    // Tries the compiled pattern; one per thread.
    class Matcher {
    public:
        explicit Matcher(const SjisRegex& regex);
        ~Matcher();
        Matcher(const Matcher&) = delete;
        Matcher& operator=(const Matcher&) = delete;

        // 1 when utf8 (from byte offset start) holds a match, 0 when not, -1
        // when the match stopped at a limit or failed (message in error()).
        // On 1, matchStart() and matchEnd() give the whole match's bytes.
        int matchUtf8(std::string_view utf8, size_t start = 0);
        // The same on Shift_JIS text (converted first).
        int matchSjis(std::string_view sjis);
        size_t matchStart() const { return start_; }
        size_t matchEnd() const { return end_; }
        const std::string& error() const { return error_; }  // Shift_JIS
        const SjisRegex& regex() const { return regex_; }

    private:
        const SjisRegex& regex_;
        void* data_ = nullptr;     // pcre2_match_data*
        void* context_ = nullptr;  // pcre2_match_context*
        std::string buffer_;
        std::string error_;
        size_t start_ = 0, end_ = 0;
    };

private:
    void* code_ = nullptr;  // pcre2_code*
    bool jit_ = false;
    bool partMatchesWhole_ = false;
};
