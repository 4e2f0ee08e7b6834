#pragma once
// Which stored posts a thread tab writes. With a display window of
// maxResShow posts (0: all), the tab writes post 1 and then the last
// maxResShow - 1 posts; a file (saving a thread as HTML) always gets all.
#include <vector>

// Indexes into the post-HTML list (entryCount entries, postCount stored
// posts), in writing order. Each entry is written at most once: a thread
// one post shorter than the window writes every post once, post 1
// included.
std::vector<int> StoredPostsToWrite(int entryCount, int postCount, int maxResShow, bool toFile);
