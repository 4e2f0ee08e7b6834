/*
 * Converts and inspects the strings, dates and files from which the test server builds its
 * answers. The functions keep no state between calls, and a few build on others, as formFields()
 * does on split() and formDecode(). Missing files and malformed dates are reported through return
 * values, while charset conversion and form decoding carry on past bad input and return what they
 * could make of it.
 */
#include "server/ServerText.h"

#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace servertext {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so that a leap day falls at the end. 1970-01-01 becomes year
    // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is 719468, which the last
    // line takes off to give day 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Starts at Thursday because 1970-01-01 was one: the day number modulo 7 is the index.
const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded, whatever the locale; other bytes have to match exactly.
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Empty pieces are kept: "a//b" gives "a", "", "b", and an empty input gives one empty piece, so
// the result has at least one element and back() may be called on it.
std::vector<std::string> split(std::string_view s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos)
            return out;
        start = p + 1;
    }
}

std::string join(const std::vector<std::string>& parts, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out;
}

bool readFileBytes(const std::string& path, std::string& out)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Read whole into a string of the file's size: a stream buffer grown
    // and copied out again costs more than the answer for a long log.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.resize(static_cast<size_t>(st.st_size));
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    // Cuts the string to what was really read, in case the file shrank after the stat.
    out.resize(static_cast<size_t>(in.gcount()));
    // A file that grew meanwhile: the rest too.
    char more[4096];
    // The last, partial read fails but still has a count, hence the second condition; the next
    // read counts 0 and ends the loop.
    while (in.read(more, sizeof more) || in.gcount() > 0)
        out.append(more, static_cast<size_t>(in.gcount()));
    return true;
}

// Folders have a time here too, as the file type is not checked.
int64_t fileTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_mtime);
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string httpDate(int64_t secs)
{
    // Rounds down for times before 1970 as well: -1 gives day -1 and rest 86399, thus 23:59:59 of
    // the day before.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rest = secs - days * 86400;
    // civil from days
    int64_t z = days + 719468;
    // The inverse of daysFromCivil. Day 9075 gives z 728543, era 4, doe 144155, yoe 394, doy 250
    // and mp 8, which is 6 November 1994; 9075 % 7 is 3, "Sun".
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    const int weekday = static_cast<int>(((days % 7) + 7) % 7);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02u %s %04lld %02d:%02d:%02d GMT", kDays[weekday], d,
                  kMonths[m - 1], static_cast<long long>(y), static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"; false when the text is not of that form.
bool parseHttpDate(const std::string& text, int64_t& secs)
{
    char wd[8] = {}, mon[8] = {}, zone[8] = {};
    int d = 0, y = 0, h = 0, mi = 0, s = 0;
    // All eight fields must be read, though weekday and zone are not looked at afterwards; secs is
    // written only on success.
    if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d %3s", wd, &d, mon, &y, &h, &mi, &s, zone) != 8)
        return false;
    int m = 0;
    for (int i = 0; i < 12; ++i)
        if (std::string_view(mon) == kMonths[i])
            m = i + 1;
    if (m == 0 || d < 1 || d > 31)
        return false;
    secs = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

// Text from one charset to another; a character that does not map is dropped.
std::string convertCharset(const std::string& in, const char* to, const char* from, const char* toFallback)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1) && toFallback)
        cd = iconv_open(toFallback, from);
    // With no converter for either target name the input comes back unchanged.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    std::string out;
    out.resize(in.size() * 3 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                break;
            // A character of several bytes goes in several rounds: once its first byte is skipped,
            // the remaining UTF-8 continuation bytes are invalid on their own and are skipped in
            // turn.
            ++src;  // skip a byte that does not convert
            --srcLeft;
        }
    }
    iconv_close(cd);
    // dstLeft is the unused tail of the buffer, so this leaves just the converted bytes.
    out.resize(out.size() - dstLeft);
    return out;
}

// Shift_JIS (CP932) to EUC-JP.
std::string sjisToEucJp(const std::string& in)
{
    // The plain "EUC-JP" is used where iconv does not know the first name.
    return convertCharset(in, "EUC-JP-MS", "CP932", "EUC-JP");
}

// The server's own texts are written here in UTF-8 and sent in Shift_JIS.
std::string sj(const std::string& utf8)
{
    return convertCharset(utf8, "CP932", "UTF-8");
}

bool folderExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string formDecode(std::string_view s)
{
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// name -> decoded value of "a=1&b=2"; the first of a repeated name wins.
std::map<std::string, std::string> formFields(std::string_view s)
{
    std::map<std::string, std::string> out;
    // Splitting comes before decoding, so an encoded "%26" or "%3D" inside a value is not taken
    // for a separator. Only the first "=" divides: "a=b=c" gives the value "b=c", and a name
    // without "=" gets an empty value.
    for (const auto& part : split(s, '&')) {
        if (part.empty())
            continue;
        size_t eq = part.find('=');
        std::string name = formDecode(part.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : formDecode(part.substr(eq + 1));
        out.emplace(std::move(name), std::move(value));
    }
    return out;
}

// Where a thread of this key lies once it has left the live server.
std::string pastLogPath(const std::string& key)
{
    // "1234567890" gives "kako/1234/12345/1234567890.dat"; the nine-digit "987654321" gives
    // "kako/987/987654321.dat".
    if (key.size() == 10)
        return "kako/" + key.substr(0, 4) + "/" + key.substr(0, 5) + "/" + key + ".dat";
    return "kako/" + key.substr(0, 3) + "/" + key + ".dat";
}

// Goes by the last suffix, in lower case only: "1.dat.gz" is gzip, not text.
std::string contentTypeOf(const std::string& path)
{
    if (endsWith(path, ".html") || endsWith(path, ".htm"))
        return "text/html";
    if (endsWith(path, ".txt") || endsWith(path, ".dat") || endsWith(path, ".cgi"))
        return "text/plain";
    if (endsWith(path, ".gz"))
        return "application/x-gzip";
    if (endsWith(path, ".xml") || endsWith(path, ".rdf") || endsWith(path, ".rss"))
        return "application/xml";
    if (endsWith(path, ".png"))
        return "image/png";
    if (endsWith(path, ".jpg") || endsWith(path, ".jpeg"))
        return "image/jpeg";
    if (endsWith(path, ".gif"))
        return "image/gif";
    return "application/octet-stream";
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. from must not be empty, since an empty string is found at every
    // position.
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

std::string htmlPage(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\n";
}

}  // namespace servertext
