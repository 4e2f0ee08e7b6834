#pragma once
// Registering and editing a feed of the RSS network, without a window: the
// lists the entry dialog reads and writes.
//
//   board.txt      folder line  "【" folder "】" TAB "0"   (or "1": closed)
//                  feed line    site name TAB feed URL, after its folder line
//   OtherBBS.ini   feed URL TAB "-1" TAB TAB site URL TAB log folder TAB memo
//   log folder     LogPath + "RSS/" + the form-field encoding of the site's
//                  folder without its scheme ("host%2fblog%2f")
#include <string>
#include <string_view>
#include <vector>

class StringList;
class TCh2Net;

// A folder name as the lists hold it: every "【" and "】" removed.
std::string RssFolderWithoutBrackets(std::string_view folder);

// The folders of a board list: the first field (brackets removed) of every
// line whose second field is exactly "0" or "1", in order.
std::vector<std::string> RssFolderNames(const StringList& boardLines);

// The site URL the check proposes from the channel's link: the text after
// the first "*" when it holds one; a link that is only "http://" or
// "https://" and a host gets a "/".
std::string RssSiteUrlFromLink(std::string_view link);

// Longest log folder name written; a longer encoded name is cut and ends in
// "~" and the SHA-1 of the whole encoded name, so two long sites never share
// a folder.
constexpr size_t kRssLogFolderNameMax = 200;

// The feed's log folder name: the folder of siteUrl (of feedUrl when the
// site URL is empty) without what comes up to its "://" (without its first
// two characters when it has none), form-field encoded. Empty when that
// would not be a safe single folder name.
std::string RssLogFolderName(std::string_view siteUrl, std::string_view feedUrl);

// What the dialog hands to the save.
struct RssEntryInput {
    std::string oldUrl;   // the feed's URL as registered; empty for a new feed
    std::string folder;   // CmbFolder
    std::string url;      // EdiUrl
    std::string name;     // EdtName
    std::string siteUrl;  // EdtRootUrl
    std::string memo;     // EdtMemo
};

enum class RssEntrySave {
    Saved,
    NoUrl,           // nothing to register
    NoName,          // a feed needs a name
    BadLogFolder,    // the URL gives no safe log folder name
    ListUnreadable,  // OtherBBS.ini exists but could not be read: left alone
    WriteFailed,     // OtherBBS.ini or board.txt could not be written
};

struct RssEntrySaveResult {
    RssEntrySave status = RssEntrySave::Saved;
    bool urlWithoutHttp = false;  // saved, but the URL holds no "http"
    std::string logFolder;        // the folder created (or found)
};

// Writes the feed into net's board list (board.txt) and OtherBBS.ini and
// makes its log folder under logPath + "RSS/". In edit mode the old feed
// line (found by oldUrl) keeps its place and the OtherBBS.ini line found by
// oldUrl is replaced; a new feed replaces a feed line of the same name and
// goes right after its folder line, the folder line added at the end when
// missing. TABs in the name and memo become four blanks; line ends go.
// Nothing is changed when the result is not Saved, except that a failed
// board.txt write leaves OtherBBS.ini written.
RssEntrySaveResult SaveRssEntry(TCh2Net& net, const RssEntryInput& input, const std::string& logPath);
