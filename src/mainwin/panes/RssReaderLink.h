#pragma once
// The feed reader's workers and the window: a view-mode worker's records go
// into the thread-list pane's RSS list, the patrol's marks onto the board
// tree's feed and folder nodes, and the RSS tab shows its busy picture while
// a feed is being fetched. Main thread only.
#include <string>

class BoardTreePane;
class TFrmB;

// Connects the reader's activity signals to the panes (once, at start-up).
void linkRssReader(BoardTreePane* boardTree, TFrmB* threadLists);

// The RSS page comes to the front and a view-mode worker fetches the feed;
// its records fill the page when the fetch succeeds (a failure keeps what
// the list showed and says why in the status bar).
void openRssFeedInList(TFrmB* threadLists, const std::string& feedUrl, const std::string& siteUrl);

// Lays the patrol's marks over the board tree's nodes of the RSS network
// (nothing when the tree shows another network).
void showRssMarks(BoardTreePane* boardTree);
