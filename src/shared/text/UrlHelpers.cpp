#include "shared/text/UrlHelpers.h"

#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/net/UrlAddress.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

namespace {

constexpr std::string_view kSchemeSep = "://";

// The part after the first "://", or all of s.
std::string_view afterScheme(std::string_view s)
{
    const size_t p = s.find(kSchemeSep);
    return p == std::string_view::npos ? s : s.substr(p + kSchemeSep.size());
}

// Length of the http or https scheme that s begins with (any case), else 0.
size_t httpSchemeLength(std::string_view s)
{
    if (startsWithNoCaseAt(s, 0, "http://"))
        return 7;
    if (startsWithNoCaseAt(s, 0, "https://"))
        return 8;
    return 0;
}

// True when s, just before position at, ends with an http or https scheme.
bool httpSchemeEndsAt(std::string_view s, size_t at)
{
    return (at >= 7 && startsWithNoCaseAt(s, at - 7, "http://")) ||
           (at >= 8 && startsWithNoCaseAt(s, at - 8, "https://"));
}

// The folder part of a path: up to and including its last "/".
std::string_view folderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The folders a board keeps its threads in, below its own: none (the board
// itself), "dat/", a Mega BBS board's "txt/", or the past-log area "kako/"
// with what follows. Any other folder is a board of its own ("/b/c/").
bool isThreadFolderOfBoard(std::string_view rest)
{
    if (rest.empty() || sjisEqualNoCase(rest, "dat/") || sjisEqualNoCase(rest, "txt/"))
        return true;
    return rest.size() >= 5 && sjisEqualNoCase(rest.substr(0, 5), "kako/");
}

// url's folders are boardUrl's (exact), or boardUrl's and then one of the
// folders that board keeps its threads in; both on one server unless
// anyServer.
bool boardFoldersMatch(std::string_view url, std::string_view boardUrl, bool exact, bool anyServer = false)
{
    UrlAddress a, b;
    if (!ParseUrlAddress(url, a) || !ParseUrlAddress(boardUrl, b) || (!anyServer && !SameServerAnyScheme(a, b)))
        return false;
    for (const UrlAddress* x : {&a, &b})
        if (x->scheme != "http" && x->scheme != "https")
            return false;
    const std::string_view folders = folderOf(a.path);
    const std::string_view board = folderOf(b.path);
    if (board.empty() || folders.size() < board.size() || (exact && folders.size() != board.size()))
        return false;
    // The server reads its path in its own letter case: "/B/" is another
    // board than "/b/". Only the names of the thread folders are taken in
    // any case, as the log path takes them.
    return folders.substr(0, board.size()) == board && isThreadFolderOfBoard(folders.substr(board.size()));
}

// The folder a server's logs are kept in: the server part of the address
// in its normal form (NormalUrl: the host as the transfer library reads it,
// in lower case, without user information, and the port only when it is not
// the scheme's default), so that every spelling of one server gives one
// folder. A text without a scheme is a log path or a host as written below
// the log folder, read as BoardUrlOnHost reads a host. Empty when the
// address cannot be read or is not http or https.
std::string serverLogFolder(std::string_view url)
{
    std::string text(url);
    if (text.find(kSchemeSep) == std::string::npos)
        text = SchemeOfHostText(text.substr(0, text.find('/'))) + text;
    else if (httpSchemeLength(text) == 0)
        return {};
    const std::string normal = NormalUrl(text);
    const size_t start = normal.find(kSchemeSep);
    if (start == std::string::npos)
        return {};
    const std::string_view rest = std::string_view(normal).substr(start + kSchemeSep.size());
    return std::string(rest.substr(0, rest.find('/')));
}

// A path written from url with the server as written (its first segment)
// put in the server's log folder. Empty when either is empty, and when the
// written server holds a query or a fragment ("h#x/b/"): the library then
// reads another path than the one written, so no path names it. A text
// without a scheme (a folder below the log folder) counts only when its
// first segment is a host and port and nothing else.
std::string onServerLogFolder(const std::string& written, std::string_view url)
{
    if (written.empty())
        return {};
    const size_t slash = written.find('/');
    if (slash == std::string::npos)
        return {};
    const std::string_view writtenServer = std::string_view(written).substr(0, slash);
    const bool hasScheme = url.find(kSchemeSep) != std::string_view::npos;
    if (writtenServer.find_first_of(hasScheme ? "#?" : "@#?") != std::string_view::npos)
        return {};
    const std::string server = serverLogFolder(url);
    if (server.empty() || !isSafePathSegment(server))
        return {};
    return server + written.substr(slash);
}

}  // namespace

std::string SchemeOfHostText(std::string_view host)
{
    UrlAddress a;
    return ParseUrlAddress("http://" + std::string(host) + "/", a) && a.port == 443 ? "https://" : "http://";
}

bool IsHttpUrl(std::string_view url)
{
    return httpSchemeLength(url) > 0;
}

bool IsWebSchemeUrl(std::string_view url)
{
    return httpSchemeLength(url) > 0 || startsWithNoCaseAt(url, 0, "ftp://");
}

std::string HttpSchemeOf(std::string_view url)
{
    return httpSchemeLength(url) == 8 ? "https://" : "http://";
}

std::string_view UrlWithoutHttpScheme(std::string_view url)
{
    return url.substr(httpSchemeLength(url));
}

std::string WithHttpSchemeOf(std::string_view url, std::string_view model)
{
    const size_t own = httpSchemeLength(url);
    const size_t other = httpSchemeLength(model);
    if (own == 0 || other == 0)
        return std::string(url);
    return HttpSchemeOf(model) + std::string(url.substr(own));
}

bool ContainsUrlAnyScheme(std::string_view hay, std::string_view url)
{
    const size_t scheme = httpSchemeLength(url);
    if (scheme == 0)
        return !url.empty() && hay.find(url) != std::string_view::npos;
    const std::string_view rest = url.substr(scheme);
    if (rest.empty())
        return false;
    for (size_t p = hay.find(rest); p != std::string_view::npos; p = hay.find(rest, p + 1)) {
        if (httpSchemeEndsAt(hay, p))
            return true;
    }
    return false;
}

bool SameUrlAnyScheme(std::string_view a, std::string_view b, bool ignoreCase)
{
    const std::string_view x = UrlWithoutHttpScheme(a);
    const std::string_view y = UrlWithoutHttpScheme(b);
    if (httpSchemeLength(a) == 0 || httpSchemeLength(b) == 0)
        return ignoreCase ? sjisEqualNoCase(a, b) : a == b;
    return ignoreCase ? sjisEqualNoCase(x, y) : x == y;
}

std::string GetUrlDir(std::string_view url, bool lastSegmentIsFolder)
{
    if (url.empty() || url.back() == '/')
        return std::string(url);
    const std::string_view rest = afterScheme(url);
    const size_t lastSlash = rest.rfind('/');
    if (lastSlash == std::string_view::npos)
        return std::string(url) + '/';
    const std::string_view last = rest.substr(lastSlash + 1);
    if (lastSegmentIsFolder && last.find('.') == std::string_view::npos)
        return std::string(url) + '/';
    return std::string(url.substr(0, url.rfind('/') + 1));
}

std::string GetLastPathSegment(std::string_view s)
{
    const size_t p = s.rfind('/');
    if (p == std::string_view::npos)
        return {};
    return std::string(s.substr(p + 1));
}

std::string GetBoardNameFromUrl(std::string_view url)
{
    std::string dir = GetUrlDir(url, false);
    if (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return GetLastPathSegment(dir);
}

std::string GetUrlHost(std::string_view url)
{
    const std::string_view rest = afterScheme(url);
    return std::string(rest.substr(0, rest.find('/')));
}

bool SameBoardUrl(std::string_view a, std::string_view b)
{
    return boardFoldersMatch(a, b, true);
}

std::string BoardUrlOnHost(std::string_view host, std::string_view board)
{
    std::string url = SchemeOfHostText(host);
    url.append(host).append("/").append(board).append("/");
    return url;
}

bool UrlIsInBoard(std::string_view url, std::string_view boardUrl)
{
    return boardFoldersMatch(url, boardUrl, false);
}

std::string UrlInBoard(std::string_view url, std::string_view boardUrl)
{
    UrlAddress a, b;
    if (!UrlIsInBoard(url, boardUrl) || !ParseUrlAddress(url, a) || !ParseUrlAddress(boardUrl, b))
        return {};
    const size_t folders = folderOf(b.path).size();
    std::string out = GetUrlDir(boardUrl, false);
    out.append(a.path.substr(folders));
    const std::string normal = NormalUrl(url);
    const size_t mark = normal.find('?');
    if (mark != std::string::npos)
        out.append(normal.substr(mark));
    return out;
}

std::string BoardFolderMark(std::string_view boardUrl)
{
    return sjisToLowerAscii("/" + GetBoardNameFromUrl(boardUrl) + "/");
}

bool HoldsBoardFolderMark(std::string_view url, std::string_view mark)
{
    // A "/" never stands inside a two-byte character, so a match that
    // begins at one never begins inside one.
    if (mark.size() < 2)
        return false;
    for (size_t p = url.find('/'); p != std::string_view::npos; p = url.find('/', p + 1))
        if (startsWithNoCaseAt(url, p, mark))
            return true;
    return false;
}

bool UrlIsInBoardFolders(std::string_view url, std::string_view boardUrl)
{
    return boardFoldersMatch(url, boardUrl, false, true);
}

std::string UrlToLogFolder(std::string_view url)
{
    const std::string dir = GetUrlDir(url, false);
    std::string folder(afterScheme(dir));
    if (!isSafeRelativePath(folder, true))
        return {};
    folder = onServerLogFolder(folder, dir);
    return isSafeRelativePath(folder, true) ? folder : std::string();
}

std::string ServerOfLogFolderName(std::string_view name)
{
    const std::string folder = UrlToLogFolder(std::string(name) + "/");
    return folder.empty() || folder.find('/') + 1 != folder.size() ? std::string() : folder.substr(0, folder.size() - 1);
}

std::string DatUrlToLogPath(std::string_view url)
{
    const std::string_view given = trimView(url);
    // Both schemes go, so a board keeps its logs when it changes scheme.
    std::string path = sjisReplaceAll(given, "https://", "", true);
    path = sjisReplaceAll(path, "http://", "", true);
    path = sjisReplaceAll(path, "/dat/", "/", true);
    // Both past-log forms ("/kako/KEY4/KEY.dat" and "/kako/KEY4/KEY5/KEY.dat")
    // map to the same file as the thread's dat URL.
    const size_t kako = path.find("/kako/");
    if (kako != std::string::npos)
        path = path.substr(0, kako + 1) + GetLastPathSegment(path);
    // The path as written is checked first: an address whose folders climb
    // out ("..") or hold what no name may is refused, whatever the library
    // would make of it.
    if (!isSafeRelativePath(path, false))
        return {};
    path = onServerLogFolder(path, given);
    return isSafeRelativePath(path, false) ? path : std::string();
}

std::string LogPathToDatUrl(std::string_view path)
{
    std::string text = sjisReplaceAll(trimView(path), Cfg.LogPath, "", true);
    // Paths written with "\" by older list files read the same.
    text = "http://" + sjisReplaceAll(text, "\\", "/");
    return GetUrlDir(text, false) + "dat/" + GetLastPathSegment(text);
}

std::string StripToFileName(std::string_view s)
{
    static constexpr std::string_view kNotInFileNames = "\\/:;*?\"<>|";
    const size_t cut = s.find_last_of(kNotInFileNames);
    const std::string_view name = cut == std::string_view::npos ? s : s.substr(cut + 1);
    if (!isSafePathSegment(name))
        return {};
    return std::string(name);
}
