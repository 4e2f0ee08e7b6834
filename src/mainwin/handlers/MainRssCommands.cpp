// The RSS reader's commands: open a feed in the feed list, open an item's
// page, register or edit a feed, and start the feed patrol. They act on the
// RSS network only; run otherwise (a key the user gave them) they do nothing.
#include <QTreeWidget>

#include "dialogs/TDlgEntryRSS.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/RssReaderLink.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "rss/RssListView.h"
#include "rss/RssReadMarks.h"
#include "rss/TThRssRound.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"

namespace {

// Null when there is no model, no current network or one of another kind. The commands below start
// from this test, which is what keeps them off other networks.
TCh2Net* rssNet()
{
    TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    return net && net->Kind == TCh2Net::KindRss ? net : nullptr;
}

// The text after the first TAB of a board-list line: a feed's URL.
std::string afterFirstTab(const std::string& line)
{
    // Only the first TAB divides: "a\tb\tc" gives "b\tc". A line without a TAB gives an empty
    // string.
    const size_t tab = line.find('\t');
    return tab == std::string::npos ? std::string() : line.substr(tab + 1);
}

}  // namespace

void MainCommands::ActRssOpenExecute()
{
    TCh2Net* net = rssNet();
    QTreeWidgetItem* node = nodeOf(w_.PaneA->TreBoard);
    // A node without a parent is a folder, not a feed, so there is nothing to open.
    if (!net || !node || !node->parent())
        return;
    // Each feed's line carries its tree node as its object, which leads from the selected node
    // back to the URL. A node that belongs to no line gives a negative index.
    const int line = net->BoardLines.indexOfObject(node);
    if (line < 0)
        return;
    const std::string url = afterFirstTab(net->BoardLines[line]);
    // The feed's mark goes; its folder shows what its other feeds keep.
    RssPatrol::shared()->ClearFeedMark(url);
    Ch2Obj->OpenRssFeed(url, node);
    showRssMarks(w_.PaneA);
}

void MainCommands::ActRssPageOpenExecute()
{
    TCh2Net* net = rssNet();
    ThreadListPage* page = w_.PaneB->TabRss;
    if (!net || !page)
        return;
    const int selected = page->selectedRow();
    if (selected < 0)
        return;
    ThreadListRow row = page->row(selected);
    // A row may have fewer cells than asked for; the missing ones read as empty, and an empty link
    // has to get past the test below before anything opens.
    auto cell = [&row](int i) {
        return i < static_cast<int>(row.cells.size()) ? trimText(row.cells[static_cast<size_t>(i)]) : std::string();
    };
    const std::string link = cell(kRssLinkCell);
    const std::string date = cell(kRssDateCell);
    // Tested before anything changes, so an item that cannot be opened is not marked as read.
    if (!IsOpenableRssLink(link))
        return;
    OpenRssUrlInBrowser(link);
    // The row is a copy, so the list shows the new mark only after setRow.
    row.markImage = kRssOverlayNone;
    page->setRow(selected, row);
    // The read mark is kept by link and date together. It goes into RssLines before SaveList, so
    // that the save can include it.
    SetRssReadMark(net->RssLines, link, date);
    net->SaveList(2);
}

void MainCommands::ActRSSEntryExecute()
{
    TCh2Net* net = rssNet();
    if (!net)
        return;
    std::string folder;
    if (QTreeWidgetItem* node = w_.PaneA->TreBoard->currentItem())
        folder = TreeWidgetUi::sjisText(node->parent() ? node->parent() : node);
    {
        TDlgEntryRSS dialog(&w_, folder);
        dialog.checkClient = &w_.IdhTitle;
        DlgEntryRSS = &dialog;
        dialog.exec();
    }
    // The network is asked for again because events run while the dialog is open and the user may
    // have changed to another; the earlier pointer is not used after it. The dialog is already
    // destroyed when the tree is rebuilt.
    if (TCh2Net* still = rssNet())
        still->ShowBoardTree(w_.PaneA->boardTreeUi(), w_.PaneA->networkMenuUi());
    showRssMarks(w_.PaneA);
}

void MainCommands::ActRSSEditExecute()
{
    TCh2Net* net = rssNet();
    QTreeWidgetItem* node = w_.PaneA->TreBoard->currentItem();
    if (!net || !node || !node->parent())
        return;
    const int line = net->BoardLines.indexOfObject(node);
    if (line < 0)
        return;
    // URL and names are copied out before the dialog opens, so nothing taken from the node or the
    // line is needed once the tree is rebuilt.
    const std::string url = afterFirstTab(net->BoardLines[line]);
    const std::string name = TreeWidgetUi::sjisText(node);
    const std::string folder = TreeWidgetUi::sjisText(node->parent());
    std::string siteUrl;
    std::string memo;
    StringList other;
    // Site address and memo are not in the board list and come from this file. If it cannot be
    // read or has no line for the feed, both stay empty and the dialog opens all the same.
    if (other.loadFromFile(net->Folder() + "OtherBBS.ini")) {
        for (const std::string& entry : other.lines()) {
            if (entry.compare(0, url.size(), url) == 0) {
                siteUrl = trimText(ExtractField(entry, "\t", 3));
                memo = trimText(ExtractField(entry, "\t", 5));
                break;
            }
        }
    }
    {
        TDlgEntryRSS dialog(&w_, folder, url, name, siteUrl, memo);
        dialog.checkClient = &w_.IdhTitle;
        DlgEntryRSS = &dialog;
        dialog.exec();
    }
    // As after registering a feed, the tree is drawn again only if the RSS network is still the
    // current one.
    if (TCh2Net* still = rssNet())
        still->ShowBoardTree(w_.PaneA->boardTreeUi(), w_.PaneA->networkMenuUi());
    showRssMarks(w_.PaneA);
}

void MainCommands::ActRSSRefreshAllExecute()
{
    if (!rssNet())
        return;
    StartRssRefreshAll();
    // The marks come as the feeds answer; say at once that they were asked.
    SetStatusText(utf8ToSjis("全てのRSSの更新チェックを始めました。"), StatusPaneMain, 0, false);
}

void MainCommands::ActRSSRefreshExecute()
{
    // No status text is set here, unlike the refresh of all feeds.
    if (rssNet())
        StartRssRefresh();
}
