#pragma once
// Small pieces of text, date and file handling that the test server's
// answers share: HTTP dates, charsets, form fields, paths below the fixture
// folder.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace servertext {

bool equalsNoCase(std::string_view a, std::string_view b);
bool endsWith(std::string_view s, std::string_view tail);
std::vector<std::string> split(std::string_view s, char sep);
// The first count parts joined by "/".
std::string join(const std::vector<std::string>& parts, size_t count);

// A regular file's bytes; false when there is none.
bool readFileBytes(const std::string& path, std::string& out);
// The file's modification time (seconds since 1970), -1 when none.
int64_t fileTime(const std::string& path);
bool fileExists(const std::string& path);
bool folderExists(const std::string& path);

std::string httpDate(int64_t secs);
// "Sun, 06 Nov 1994 08:49:37 GMT"; false when the text is not of that form.
bool parseHttpDate(const std::string& text, int64_t& secs);

// Text from one charset to another; a character that does not map is dropped.
std::string convertCharset(const std::string& in, const char* to, const char* from,
                           const char* toFallback = nullptr);
// Shift_JIS (CP932) to EUC-JP.
std::string sjisToEucJp(const std::string& in);
// The server's own texts are written here in UTF-8 and sent in Shift_JIS.
std::string sj(const std::string& utf8);

std::string formDecode(std::string_view s);
// name -> decoded value of "a=1&b=2"; the first of a repeated name wins.
std::map<std::string, std::string> formFields(std::string_view s);

// Where a thread of this key lies once it has left the live server.
std::string pastLogPath(const std::string& key);
std::string contentTypeOf(const std::string& path);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);
std::string htmlPage(const std::string& title);

}  // namespace servertext
