#pragma once
// Stateless helpers on URLs and on the paths of the thread logs:
//   board URL   http://HOST/BOARD/      (or https://HOST/BOARD/)
//   dat URL     http://HOST/BOARD/dat/KEY.dat
//   past log    the dat URL with "/kako/" and one or two folders for "/dat/"
//   log folder  HOST/BOARD/          (relative to the log folder LogPath)
//   log file    HOST/BOARD/KEY.dat   (relative to LogPath)
//
// Boards are served over http or https, and a board may change from one to
// the other: the scheme never takes part in a log path, so a board has one
// log folder whichever scheme reaches it, and lookups of boards and threads
// compare their URLs without the scheme.
//
// Paths made from a URL are checked segment by segment; a URL that cannot
// give a safe path gives an empty text, which callers treat as "no log".
#include <string>
#include <string_view>

class StringList;

// The URL up to and including the "/" that ends its folder part. A URL that
// is empty or ends in "/" comes back unchanged; one without a "/" after its
// scheme gets a "/" appended; with lastSegmentIsFolder, a last segment
// without "." is taken as a folder.
std::string GetUrlDir(std::string_view url, bool lastSegmentIsFolder);

// The text after the last "/"; empty when there is none or s ends in "/".
std::string GetLastPathSegment(std::string_view s);

// Name of the last folder of the URL: BOARD of http://HOST/BOARD/ and of
// http://HOST/BOARD/index.html.
std::string GetBoardNameFromUrl(std::string_view url);

// The text after the first "://" (all of url without one), cut before the
// next "/". A port stays with the host.
std::string GetUrlHost(std::string_view url);

// True when a and b are the addresses of one board: one server whichever
// of http and https reaches it, the host and port read as the transfer
// library reads them (SameServerAnyScheme: the host whole, letter case
// aside, a port that is its scheme's default counted as none), and the same
// folders, whole and in the same letter case (the server reads its path so:
// "http://h/B/" is another board); what follows the last "/" (an index
// page) does not count. "http://h/b/" is not the board of "http://h/x/b/",
// of "http://h/b/c/" nor of "http://ah/b/". False when either cannot be read.
bool SameBoardUrl(std::string_view a, std::string_view b);

// True when url (a thread's address) lies in the board of boardUrl: one
// server as above, and url's folders are the board's, whole, followed by
// nothing or by a folder the board keeps its threads in: "dat/", "txt/" (a
// Mega BBS board) or "kako/" and the past-log folders below it (these
// names in any letter case, as DatUrlToLogPath takes "/dat/").
// "http://h/b/dat/1.dat" lies in "http://h/b/", neither in "http://h/x/b/"
// nor in "http://h/b/c/" ("http://h/b/" holds no thread of "/b/c/").
bool UrlIsInBoard(std::string_view url, std::string_view boardUrl);

// url, an address that lies in the board at boardUrl (UrlIsInBoard), written
// on the board's own address: the board's URL (up to its last "/") followed
// by what follows the board's folders in url as the library reads its path.
// So every spelling of one thread's address in a board gives one address.
// Empty when url does not lie in the board.
std::string UrlInBoard(std::string_view url, std::string_view boardUrl);

// The address of board on host, both as TCh2Object::ParseUrl gives them
// (the scheme left out, a port as it was written), to compare with the
// functions above, which take http and https as one server. A written
// ":443" is https's own port: read as http it would count as a port of its
// own, and an https board written with it would match none of its threads.
std::string BoardUrlOnHost(std::string_view host, std::string_view board);

// The scheme to read a host written without one by ("h.example:443" and any
// other spelling of port 443 as the library reads it give "https://",
// everything else "http://"), as BoardUrlOnHost reads it.
std::string SchemeOfHostText(std::string_view host);

// The board's last folder between two "/", in small letters ("/news/" of
// "http://h/news/"): every address in the board holds it, whatever way its
// server is written.
std::string BoardFolderMark(std::string_view boardUrl);

// A quick test before UrlIsInBoard on many addresses: false when url does
// not hold mark (from BoardFolderMark), its letters compared without case,
// and so cannot lie in that board.
bool HoldsBoardFolderMark(std::string_view url, std::string_view mark);

// As UrlIsInBoard, but url may be on any server: only the folders count,
// whole, as above ("http://other/b/dat/1.dat" lies in the folders of
// "http://h/b/", "http://h/x/b/dat/1.dat" does not). For a network whose boards move
// between its servers and keep their folder.
bool UrlIsInBoardFolders(std::string_view url, std::string_view boardUrl);

// True when url begins with "http://" or "https://" (any case).
bool IsHttpUrl(std::string_view url);

// True when url begins with "http://", "https://" or "ftp://" (any case):
// the only addresses the program ever opens from typed, dropped or linked
// text. Any other scheme (file,
// javascript, a program's own) is refused.
bool IsWebSchemeUrl(std::string_view url);

// "https://" when url begins with "https://" (any case), else "http://": the
// scheme to build a URL of the same site with.
std::string HttpSchemeOf(std::string_view url);

// url without its leading "http://" or "https://" (any case); any other text
// comes back whole.
std::string_view UrlWithoutHttpScheme(std::string_view url);

// url with its http or https scheme replaced by the one of model (written
// in small letters). url comes back unchanged when either of them has no
// such scheme.
std::string WithHttpSchemeOf(std::string_view url, std::string_view model);

// True when hay holds url, its http or https scheme (any case) matching
// either scheme: "http://H/B/" is found in "...https://H/B/dat/1.dat".
// A url without such a scheme is looked for as it stands. Letter case
// counts outside the scheme; an empty url is never found.
bool ContainsUrlAnyScheme(std::string_view hay, std::string_view url);

// The two URLs are equal once their http or https schemes are set aside;
// ignoreCase compares the rest without regard to ASCII letter case.
bool SameUrlAnyScheme(std::string_view a, std::string_view b, bool ignoreCase);

// Log folder "HOST/BOARD/" of a board URL (or of a file below it); empty
// when the URL does not give a safe relative folder. HOST is the server in
// the one reading of NormalUrl ("bbs.example.jp" for
// "https://u@BBS.example.jp:443/b/"), so every spelling of one server's
// address gives one folder; the folders below it are the path as written,
// letter case and all, as the server reads it. A text without a scheme (a
// folder below the log folder) is read as BoardUrlOnHost reads a host, and
// only when its first segment is a host and port and nothing else.
std::string UrlToLogFolder(std::string_view url);

// The server's log folder (as UrlToLogFolder names it, without "/") that a
// folder name of the log folder spells: "bbs.example.jp" of
// "BBS.example.jp:443". Empty unless the name is a host and port and
// nothing else: "u@bbs.example.jp", "bbs.example.jp#x" or
// "bbs.example.jp?y" name no server.
std::string ServerOfLogFolderName(std::string_view name);

// Log file "HOST/BOARD/KEY.dat" of a dat or past-log URL, HOST as above;
// empty when the URL does not give a safe relative path. Of a log path
// (a text without a scheme) it gives the log path in that one reading.
std::string DatUrlToLogPath(std::string_view url);

// Dat URL http://HOST/BOARD/dat/KEY.dat of a log file path, below the log
// folder (Cfg.LogPath) or already relative to it. A path does not tell the
// scheme: the model's lookups find the board whichever it is.
std::string LogPathToDatUrl(std::string_view path);

// File name cut from the end of a text: what follows the last of
// \ / : ; * ? " < > |, wherever it stands ("x;y;z.jpg" gives "z.jpg"). Empty
// when what is left is not a safe file name ("", ".", "..", control bytes).
std::string StripToFileName(std::string_view s);
