#include "shared/page/AnswerPageCharset.h"

#include <iconv.h>

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/text/Sjis.h"
#include "shared/text/IncomingCharsetJudge.h"
#include "shared/text/Jconvert.h"

namespace {

// The encodings a browser knows, by the labels that name them (the
// WHATWG Encoding Standard's table: a label is matched without case, ASCII
// blanks around it left out). What the answer reader decodes itself: the
// Japanese encodings and UTF-8 and UTF-16; the others go through iconv by
// the name it knows them under.
enum class PageCharset { Utf8, Utf16Le, Utf16Be, Sjis, EucJp, Iso2022Jp, Replacement, UserDefined, Iconv };

struct PageEncoding {
    PageCharset charset;
    const char* iconvName;  // PageCharset::Iconv
    const char* labels;     // separated by blanks
};

constexpr PageEncoding kEncodings[] = {
    {PageCharset::Utf8, "", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {PageCharset::Iconv, "IBM866", "866 cp866 csibm866 ibm866"},
    {PageCharset::Iconv, "ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {PageCharset::Iconv, "ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {PageCharset::Iconv, "ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {PageCharset::Iconv, "ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {PageCharset::Iconv, "ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {PageCharset::Iconv, "ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {PageCharset::Iconv, "ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual"},
    {PageCharset::Iconv, "ISO-8859-8", "csiso88598i iso-8859-8-i logical"},
    {PageCharset::Iconv, "ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {PageCharset::Iconv, "ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {PageCharset::Iconv, "ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {PageCharset::Iconv, "ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {PageCharset::Iconv, "ISO-8859-16", "iso-8859-16"},
    {PageCharset::Iconv, "KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {PageCharset::Iconv, "KOI8-U", "koi8-ru koi8-u"},
    {PageCharset::Iconv, "MACINTOSH", "csmacintosh mac macintosh x-mac-roman"},
    {PageCharset::Iconv, "CP874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {PageCharset::Iconv, "CP1250", "cp1250 windows-1250 x-cp1250"},
    {PageCharset::Iconv, "CP1251", "cp1251 windows-1251 x-cp1251"},
    {PageCharset::Iconv, "CP1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {PageCharset::Iconv, "CP1253", "cp1253 windows-1253 x-cp1253"},
    {PageCharset::Iconv, "CP1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {PageCharset::Iconv, "CP1255", "cp1255 windows-1255 x-cp1255"},
    {PageCharset::Iconv, "CP1256", "cp1256 windows-1256 x-cp1256"},
    {PageCharset::Iconv, "CP1257", "cp1257 windows-1257 x-cp1257"},
    {PageCharset::Iconv, "CP1258", "cp1258 windows-1258 x-cp1258"},
    {PageCharset::Iconv, "MAC-CYRILLIC", "x-mac-cyrillic x-mac-ukrainian"},
    {PageCharset::Iconv, "GBK",
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {PageCharset::Iconv, "GB18030", "gb18030"},
    {PageCharset::Iconv, "BIG5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {PageCharset::EucJp, "", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {PageCharset::Iso2022Jp, "", "csiso2022jp iso-2022-jp"},
    {PageCharset::Sjis, "", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {PageCharset::Iconv, "CP949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    {PageCharset::Replacement, "", "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {PageCharset::Utf16Be, "", "unicodefffe utf-16be"},
    {PageCharset::Utf16Le, "", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {PageCharset::UserDefined, "", "x-user-defined"},
};

bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The encoding a label names; null for a label no browser knows.
const PageEncoding* encodingForLabel(std::string_view label)
{
    while (!label.empty() && isAsciiBlank(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && isAsciiBlank(label.back()))
        label.remove_suffix(1);
    if (label.empty())
        return nullptr;
    const std::string name = sjisToLowerAscii(label);
    for (const PageEncoding& e : kEncodings) {
        for (std::string_view labels = e.labels; !labels.empty();) {
            const size_t blank = labels.find(' ');
            if (labels.substr(0, blank) == name)
                return &e;
            labels.remove_prefix(blank == std::string_view::npos ? labels.size() : blank + 1);
        }
    }
    return nullptr;
}

const PageEncoding* encodingOf(PageCharset charset)
{
    for (const PageEncoding& e : kEncodings)
        if (e.charset == charset)
            return &e;
    return nullptr;
}

// The charset a page's meta tag names, looked for as the browser engine
// looks for it before it parses the page: tag by tag through the bytes (the
// WHATWG prescan's way of reading a tag and its attributes), never in a
// comment, another tag's attribute, or the text of a script, a style, a
// title or the like; through the first 1024 bytes, and on for as long as
// the page is still in its head (no tag seen that a head does not hold).
// Null where none is named.
class MetaPrescan {
public:
    explicit MetaPrescan(std::string_view bytes) : b_(bytes) {}

    const PageEncoding* run()
    {
        static constexpr size_t kAlwaysScanned = 1024;
        bool inHead = true;
        for (pos_ = 0; pos_ < b_.size() && (inHead || pos_ < kAlwaysScanned); ++pos_) {
            if (startsWith("<!--")) {
                const size_t end = b_.find("-->", pos_ + 2);
                if (end == std::string_view::npos)
                    return nullptr;
                pos_ = end + 2;
            } else if (b_[pos_] == '<' && pos_ + 1 < b_.size() &&
                       (isAsciiLetter(b_[pos_ + 1]) ||
                        (b_[pos_ + 1] == '/' && pos_ + 2 < b_.size() && isAsciiLetter(b_[pos_ + 2])))) {
                const bool endTag = b_[pos_ + 1] == '/';
                pos_ += endTag ? 2 : 1;
                std::string name;
                while (pos_ < b_.size() && !isAsciiBlank(b_[pos_]) && b_[pos_] != '/' && b_[pos_] != '>')
                    name += lower(b_[pos_++]);
                if (!endTag && name == "meta") {
                    if (const PageEncoding* found = meta())
                        return found;
                } else {
                    std::string attributeName, value;
                    while (attribute(attributeName, value)) {
                    }
                }
                if (!isHeadTag(name) && (endTag || (name != "html" && name != "head")))
                    inHead = false;
                if (!endTag && !skipRawText(name))
                    return nullptr;
            } else if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
                const size_t end = b_.find('>', pos_);
                if (end == std::string_view::npos)
                    return nullptr;
                pos_ = end;
            }
        }
        return nullptr;
    }

private:
    static bool isHeadTag(std::string_view name)
    {
        for (const std::string_view head : {"script", "noscript", "style", "link", "meta", "object", "title", "base"})
            if (name == head)
                return true;
        return false;
    }

    // After the start tag of an element whose content is text (a script's,
    // a style's, a title's ...), on to its end tag; false where the rest of
    // the page is such text.
    bool skipRawText(std::string_view name)
    {
        if (name == "plaintext")
            return false;
        // (A noscript's is not: the engine looks for the charset as with
        // scripts off.)
        for (const std::string_view raw : {"script", "style", "title", "textarea", "xmp", "iframe", "noembed",
                                           "noframes"}) {
            if (name != raw)
                continue;
            const std::string endTag = "</" + std::string(name);
            const size_t end = findNoCase(b_, endTag, pos_);
            if (end == std::string_view::npos)
                return false;
            pos_ = end - 1;
            return true;
        }
        return true;
    }

private:
    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    bool startsWith(std::string_view s) const { return b_.substr(pos_, s.size()) == s; }

    // The attributes of a meta tag, and the charset they name.
    const PageEncoding* meta()
    {
        std::vector<std::string> seen;
        bool gotPragma = false;
        int needPragma = -1;  // unknown
        const PageEncoding* charset = nullptr;
        std::string name, value;
        while (attribute(name, value)) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                continue;
            seen.push_back(name);
            if (name == "http-equiv") {
                gotPragma = gotPragma || value == "content-type";
            } else if (name == "content") {
                if (!charset) {
                    std::string label;
                    if (charsetInContent(value, label)) {
                        charset = encodingForLabel(label);
                        needPragma = 1;
                    }
                }
            } else if (name == "charset") {
                charset = encodingForLabel(value);
                needPragma = 0;
            }
        }
        if (needPragma < 0 || (needPragma == 1 && !gotPragma) || !charset)
            return nullptr;
        // A page cannot say it is UTF-16 in bytes read as ASCII: it is not.
        if (charset->charset == PageCharset::Utf16Le || charset->charset == PageCharset::Utf16Be)
            return encodingOf(PageCharset::Utf8);
        if (charset->charset == PageCharset::UserDefined)
            return encodingForLabel("windows-1252");
        return charset;
    }

    // "Get an attribute": false where the tag ends (at its ">") or the bytes
    // do.
    bool attribute(std::string& name, std::string& value)
    {
        name.clear();
        value.clear();
        while (pos_ < b_.size() && (isAsciiBlank(b_[pos_]) || b_[pos_] == '/'))
            ++pos_;
        if (pos_ >= b_.size() || b_[pos_] == '>')
            return false;
        for (;; ++pos_) {
            if (pos_ >= b_.size())
                return false;
            const char c = b_[pos_];
            if (c == '=' && !name.empty()) {
                ++pos_;
                return attributeValue(value);
            }
            if (isAsciiBlank(c))
                break;
            if (c == '/' || c == '>')
                return true;
            name += lower(c);
        }
        while (pos_ < b_.size() && isAsciiBlank(b_[pos_]))
            ++pos_;
        if (pos_ >= b_.size())
            return false;
        if (b_[pos_] != '=')
            return true;
        ++pos_;
        return attributeValue(value);
    }

    bool attributeValue(std::string& value)
    {
        while (pos_ < b_.size() && isAsciiBlank(b_[pos_]))
            ++pos_;
        if (pos_ >= b_.size())
            return false;
        const char first = b_[pos_];
        if (first == '"' || first == '\'') {
            for (++pos_; pos_ < b_.size(); ++pos_) {
                if (b_[pos_] == first) {
                    ++pos_;
                    return true;
                }
                value += lower(b_[pos_]);
            }
            return false;
        }
        if (first == '>')
            return true;
        for (; pos_ < b_.size(); ++pos_) {
            if (isAsciiBlank(b_[pos_]) || b_[pos_] == '>')
                return true;
            value += lower(b_[pos_]);
        }
        return false;
    }

    // Where word (lower case) stands in s at or after from, ASCII letters
    // compared in either case.
    static size_t findNoCase(std::string_view s, std::string_view word, size_t from)
    {
        for (size_t at = from; at + word.size() <= s.size(); ++at) {
            size_t i = 0;
            while (i < word.size() && lower(s[at + i]) == word[i])
                ++i;
            if (i == word.size())
                return at;
        }
        return std::string_view::npos;
    }

    // "Extract a character encoding from a meta element" (its content).
    static bool charsetInContent(std::string_view s, std::string& label)
    {
        for (size_t at = 0;;) {
            at = findNoCase(s, "charset", at);
            if (at == std::string_view::npos)
                return false;
            at += 7;
            while (at < s.size() && isAsciiBlank(s[at]))
                ++at;
            if (at >= s.size() || s[at] != '=')
                continue;
            ++at;
            while (at < s.size() && isAsciiBlank(s[at]))
                ++at;
            if (at >= s.size())
                return false;
            if (s[at] == '"' || s[at] == '\'') {
                const size_t end = s.find(s[at], at + 1);
                if (end == std::string_view::npos)
                    return false;
                label = std::string(s.substr(at + 1, end - at - 1));
                return true;
            }
            size_t end = at;
            while (end < s.size() && !isAsciiBlank(s[end]) && s[end] != ';')
                ++end;
            label = std::string(s.substr(at, end - at));
            return true;
        }
    }

    std::string_view b_;
    size_t pos_ = 0;
};

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when s holds two three-byte UTF-8 characters in a row (Japanese text
// in UTF-8). Shift_JIS and EUC-JP text practically never does: not once in
// a megabyte of real Shift_JIS thread logs, lists and menus, while their own
// two-byte characters often pass for one UTF-8 character (and, with a trail
// byte from 0xF0 up, for a four-byte one).
bool holdsUtf8Text(std::string_view s)
{
    int run = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int len = c >= 0xE0 && c <= 0xEF ? Utf8SequenceAt(s, i) : 0;
        if (len <= 0) {
            run = 0;
            ++i;
            continue;
        }
        if (++run == 2)
            return true;
        i += static_cast<size_t>(len);
    }
    return false;
}

// True when every byte of s is part of a CP932 character.
bool isWholeCp932(std::string_view s)
{
    if (isAscii(s))
        return true;
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return true;  // nothing to judge by: read as it is
    char* in = const_cast<char*>(s.data());
    size_t inLeft = s.size();
    bool whole = true;
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) && errno != E2BIG) {
            whole = false;
            break;
        }
    }
    iconv_close(cd);
    return whole;
}

// UTF-16 text (BOM already taken off) in Shift_JIS; whole is false when a
// byte is left over or a surrogate stands alone.
DecodedAnswerPage fromUtf16(std::string_view bytes, bool littleEndian)
{
    QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    DecodedAnswerPage page;
    page.sjis = qstringToSjis(text);
    page.oneCharset = !decoder.hasError() && bytes.size() % 2 == 0;
    for (qsizetype i = 0; i < text.size() && page.oneCharset; ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            page.oneCharset = false;
    }
    return page;
}

// Bytes through iconv from the encoding it names, in Shift_JIS; whole is
// false where a byte is no character of that encoding (or iconv does not
// know it).
DecodedAnswerPage throughIconv(std::string_view bytes, const char* name)
{
    const iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {std::string(), false};
    std::string utf8;
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    bool whole = true;
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
        utf8.append(buffer, sizeof buffer - outLeft);
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte that is no character: U+FFFD in its place, as a
            // browser shows it, and on with the next.
            whole = false;
            utf8 += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return {utf8ToSjis(utf8), whole};
}

// The bytes of a page decoded from encoding, in Shift_JIS.
DecodedAnswerPage decodeAs(std::string_view body, const PageEncoding& encoding)
{
    switch (encoding.charset) {
    case PageCharset::Utf8:
        if (body.substr(0, 3) == "\xEF\xBB\xBF")
            body.remove_prefix(3);
        return {utf8ToSjis(body), isAscii(body) || IsMultiByteUtf8(body)};
    case PageCharset::Utf16Le:
    case PageCharset::Utf16Be: {
        const bool little = encoding.charset == PageCharset::Utf16Le;
        if (body.substr(0, 2) == (little ? "\xFF\xFE" : "\xFE\xFF"))
            body.remove_prefix(2);
        return fromUtf16(body, little);
    }
    case PageCharset::EucJp:
        return {StrictConvertJCode(body, JCODE_EUC, JCODE_SJIS), IsWholeEucJp(body) && !holdsUtf8Text(body)};
    case PageCharset::Iso2022Jp:
        return {StrictConvertJCode(body, JCODE_JIS_B, JCODE_SJIS), isAscii(body)};
    case PageCharset::Replacement:
        // Encodings no browser decodes: the page reads as one U+FFFD.
        return {body.empty() ? std::string() : utf8ToSjis("\xEF\xBF\xBD"), body.empty()};
    case PageCharset::UserDefined: {
        std::string utf8;
        for (const char c : body) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                utf8 += c;
            } else {
                const char32_t cp = 0xF780 + (b - 0x80);
                utf8 += static_cast<char>(0xE0 | (cp >> 12));
                utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return {utf8ToSjis(utf8), true};
    }
    case PageCharset::Iconv:
        return throughIconv(body, encoding.iconvName);
    case PageCharset::Sjis:
        break;
    }
    return {std::string(body), isWholeCp932(body) && !holdsUtf8Text(body)};
}

// The encoding a browser reads an answer in (DecodeAnswerPage).
const PageEncoding& sniffedEncoding(std::string_view body, std::string_view contentType)
{
    // As a browser sniffs it: a byte order mark first, then the charset
    // the header names, then the one the page's meta tag names (a meta tag
    // that says UTF-16, read in bytes that are not, means UTF-8).
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        return *encodingOf(PageCharset::Utf8);
    if (body.substr(0, 2) == "\xFE\xFF")
        return *encodingOf(PageCharset::Utf16Be);
    if (body.substr(0, 2) == "\xFF\xFE")
        return *encodingOf(PageCharset::Utf16Le);
    if (const PageEncoding* e = encodingForLabel(ContentTypeCharsetLabel(contentType)))
        return *e;
    if (const PageEncoding* e = MetaPrescan(body).run())
        return *e;
    // Named nowhere: what the bytes are, as every answer from a server is
    // judged (UTF-8, EUC-JP or Shift_JIS).
    switch (JudgeIncomingCharset(body)) {
    case IncomingCharset::Utf8:
        return *encodingOf(PageCharset::Utf8);
    case IncomingCharset::EucJp:
        return *encodingOf(PageCharset::EucJp);
    default:
        return *encodingOf(PageCharset::Sjis);
    }
}
}  // namespace

DecodedAnswerPage DecodeAnswerPage(std::string_view body, std::string_view contentType)
{
    // NUL bytes stay where they are: a page is never read in an encoding it
    // does not declare by dropping them.
    return decodeAs(body, sniffedEncoding(body, contentType));
}

IncomingCharset MetaIncomingCharset(std::string_view body)
{
    const PageEncoding* named = MetaPrescan(body).run();
    if (!named)
        return IncomingCharset::Unknown;
    switch (named->charset) {
    case PageCharset::Utf8:
        return IncomingCharset::Utf8;
    case PageCharset::EucJp:
        return IncomingCharset::EucJp;
    case PageCharset::Sjis:
        return IncomingCharset::ShiftJis;
    default:
        return IncomingCharset::Unknown;
    }
}

std::string AnswerPartToSjis(std::string_view part, std::string_view whole, std::string_view contentType)
{
    return decodeAs(part, sniffedEncoding(whole, contentType)).sjis;
}

std::string AnswerPageToSjis(const std::string& body, const std::string& contentType)
{
    return DecodeAnswerPage(body, contentType).sjis;
}
