#pragma once
// The search-result list of the thread-list pane (the page "検索"): filled by
// the log search, one row per post found, numbered from 1; a row opens its
// thread at the post from the stored log, without fetching.
#include <vector>

#include "dialogs/search/LogSearch.h"

class TFrmB;

// Brings the result page forward (showing its tab) and empties it.
void beginSearchResultList(TFrmB& pane);
// Appends rows after those already there.
void addSearchResultRows(TFrmB& pane, const std::vector<FoundPost>& rows);
// Connects the page's double click and Enter to LsvFindListDblClick.
void wireSearchResultList(TFrmB& pane);
// Opens the thread of the selected row at its post (line caption - 1 of
// Find.txt with the post number appended), offline, in a new tab as
// Frm_C.NewTabOpen says. False when nothing opened.
bool LsvFindListDblClick(TFrmB& pane);
