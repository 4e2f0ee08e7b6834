#pragma once
// What a parsed feed shows in the feed list, and the read marks that say
// which of its items the user has opened. No windows here: the list view
// only copies the rows computed below.
//
// A read mark is one line of the RSS network's GetRssList.txt:
//   link TAB shown date TAB
// The link is kept in its stored form (RssReadMarkLink) so that a line end
// in a feed's link can never split the file, and every lookup uses that
// same form.
#include <string>
#include <string_view>
#include <vector>

#include "rss/RssFeed.h"

class StringList;

// "yyyy/mm/dd hh:nn:ss" of a record's date, as written (the zone is not
// applied, fractions of a second are dropped):
// - empty text stays empty;
// - text with a "-" is read as a W3C date ("2024-01-02", "...T03:04",
//   "...T03:04:05.678+09:00", "...Z"); when that does not read, the
//   internet forms below are tried, so "... -0500" zones still read;
//   when neither reads the result is empty;
// - other text is read as an RFC 822 / RFC 1123 date, the day name
//   optional; text that does not read shows as kRssUnreadableDate.
std::string RssShownDate(std::string_view date);
inline constexpr std::string_view kRssUnreadableDate = "1899/12/30 00:00:00";

// The stored form of a link (or of a site prefix): CR, LF and TAB bytes
// removed, blanks and control bytes trimmed at both ends.
std::string RssReadMarkLink(std::string_view link);

// Line index of the read mark of link (stored form compared); -1 if none.
int FindRssReadMark(const StringList& marks, std::string_view link);

// Adds or replaces the read mark of link with the date the list shows.
// The date is kept on one line as well.
void SetRssReadMark(StringList& marks, std::string_view link, std::string_view shownDate);

// Row marks (overlay indexes of the tree images).
constexpr int kRssOverlayNone = -1;
constexpr int kRssOverlayNew = 0;
constexpr int kRssOverlayUpdated = 1;
// Tree image of every row.
constexpr int kRssRowImage = 54;

// One row of the feed list, column by column.
struct RssListRow {
    std::string number;       // "No": position counted from 1
    std::string title;        // "タイトル"
    std::string body;         // "本文": tags stripped, line ends removed, entities decoded
    std::string subject;      // "カテゴリ"
    std::string date;         // "日時": RssShownDate
    std::string url;          // "URL": the link as the feed gave it
    int overlay = kRssOverlayNone;
    bool operator==(const RssListRow&) const = default;
};

struct RssListFill {
    std::vector<RssListRow> rows;
    int pruned = 0;  // read marks deleted from the list
};

// The rows of the feed list for items (record 0 is the channel's), and the
// pruning of marks: every read mark under readMarkKey (stored form; empty
// means none) whose link no item of the feed took is deleted. Row 0 never
// has a mark and its link takes no part. Other rows: no read mark gives
// "new"; a read mark whose date is smaller (as bytes) than the shown date
// gives "updated". The caller saves the marks (TCh2Net::SaveList(2)).
// An empty items list shows as one empty channel row.
RssListFill BuildRssListRows(const std::vector<RssItemLine>& items, StringList& marks,
                             std::string_view readMarkKey);
