#pragma once
// The feed list, through the model's window interface (no widgets here):
// what a view-mode feed worker's records become. Main thread only.
//
// A row of the feed list is a ThreadListRow with image kRssRowImage, its
// new or updated mark (kRssOverlay...) in markImage, and the cells "No",
// "タイトル", "本文", "カテゴリ", "日時", "URL".
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/ModelUi.h"
#include "rss/RssFeed.h"

class StringList;
class TCh2Net;

// Column of the feed list's cells holding the shown date and the link.
constexpr int kRssDateCell = 4;
constexpr int kRssLinkCell = 5;

// Fills list with the rows of items (BuildRssListRows) in one update, prunes
// the read marks under readMarkKey in net's list and saves GetRssList.txt
// when any went. Returns the number of rows.
int FillRssListView(ThreadListUi& list, const std::vector<RssItemLine>& items, const std::string& readMarkKey,
                    TCh2Net& net);

// A feed item's link that may be opened: http:// or https:// (any case),
// something after the scheme, longer than 10 characters, no blank or
// control byte in it.
bool IsOpenableRssLink(std::string_view link);
