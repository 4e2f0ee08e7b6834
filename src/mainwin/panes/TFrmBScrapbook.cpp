// The scrapbook list of the thread-list pane: the posts the post menu put
// into Scrapbook.txt, each shown in a popup when its row is clicked.
#include "mainwin/panes/TFrmB.h"
#include "shared/desktop/StatusText.h"
#include "view/thread/Scrapbook.h"

void TFrmB::LoadScrapbookList()
{
    if (!TabScrapbook)
        return;
    std::vector<ThreadListRow> rows;
    for (const ScrapbookEntry& e : LoadScrapbook(ScrapbookPath()))
        rows.push_back(ThreadListRow{0, -1, {std::string(), e.board, e.title, e.number, std::string(), e.url}});
    TabScrapbook->beginUpdate();
    TabScrapbook->replaceRows(std::move(rows));
    TabScrapbook->endUpdate();
}

void TFrmB::LsvScrapbookClick()
{
    const int row = TabScrapbook ? TabScrapbook->selectedRow() : -1;
    if (row < 0) {
        LastScrapbookUrl.clear();
        if (closePostPopup)
            closePostPopup();
        ClearPointerHint(this);
        return;
    }
    const std::vector<std::string> cells = TabScrapbook->row(row).cells;
    const std::string url = cells.size() > 5 ? cells[5] : std::string();
    if (url == LastScrapbookUrl)
        return;
    LastScrapbookUrl = url;
    if (closePostPopup)
        closePostPopup();
    if (showScrapbookPost)
        showScrapbookPost(url);
    // The row's address stands over the last result while the row is
    // chosen; it is no result of its own.
    ShowPointerHint(this, url);
}
