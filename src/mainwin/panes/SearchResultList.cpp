/*
 * Fills the result page in steps: beginSearchResultList empties it, then addSearchResultRows may
 * be called repeatedly, each batch going below the last. Opening a row works from the selection,
 * so the double click and Enter share one handler.
 */
#include "mainwin/panes/SearchResultList.h"

#include <string>

#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListItemUrl.h"
#include "mainwin/panes/ThreadListPage.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

void beginSearchResultList(TFrmB& pane)
{
    ThreadListPage* page = pane.TabFind;
    if (!page)
        return;
    // The setting is changed along with the tab, since applyPageVisibility reads it and would
    // otherwise hide the page again.
    if (!Cfg.Frm_B.ShowFindList) {
        Cfg.Frm_B.ShowFindList = true;
        pane.applyPageVisibility();
    }
    // Quietly, so that the switch does not run the pane's PgcChange.
    pane.activatePageQuietly(page);
    page->model()->clearRows();
}

void addSearchResultRows(TFrmB& pane, const std::vector<FoundPost>& rows)
{
    ThreadListPage* page = pane.TabFind;
    if (!page || rows.empty())
        return;
    ThreadListModel* model = page->model();
    model->beginUpdate();
    // Numbering goes on from the rows present: after 3 rows the next caption is 4, which keeps
    // captions unique across batches.
    int number = model->rowTotal();
    for (const FoundPost& r : rows) {
        ThreadListRow row;
        row.cells = {r.board, r.title, std::to_string(r.number), r.body};
        model->addRow(row, std::to_string(++number));
    }
    model->endUpdate();
}

bool LsvFindListDblClick(TFrmB& pane)
{
    ThreadListPage* page = pane.TabFind;
    if (!page || !Ch2Obj)
        return false;
    const int row = page->selectedRow();
    if (row < 0)
        return false;
    const std::string url = GetListItemUrl(ThreadListPageKind::Find, nullptr, page->row(row), page->rowCaption(row), 1);
    if (url.empty())
        return false;
    // The third argument is where ThreadListOpen passes the online setting; false keeps this open
    // to the stored log.
    Ch2Obj->OpenUrl(url, Cfg.Frm_C.NewTabOpen ? 1 : 0, false, false, false);
    return true;
}

void wireSearchResultList(TFrmB& pane)
{
    ThreadListPage* page = pane.TabFind;
    if (!page)
        return;
    QObject::connect(page, &ThreadListPage::rowDoubleClicked, &pane, [&pane] { LsvFindListDblClick(pane); });
    QObject::connect(page, &ThreadListPage::enterPressed, &pane, [&pane] { LsvFindListDblClick(pane); });
}
