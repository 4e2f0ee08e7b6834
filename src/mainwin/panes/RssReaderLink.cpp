/*
 * Carries results from the feed workers to widgets that may be gone by the time they arrive.
 * Activity signals and the worker's callback therefore hold QPointers and test them before use,
 * and the RSS network is looked up afresh at each use instead of being kept.
 */
#include "mainwin/panes/RssReaderLink.h"

#include <QPointer>

#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TreeWidgetUi.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "rss/RssListView.h"
#include "rss/TThRss.h"
#include "rss/TThRssRound.h"

namespace {

TCh2Net* rssNetwork() { return Ch2Obj ? Ch2Obj->FindNetByKind(TCh2Net::KindRss) : nullptr; }

}  // namespace

void linkRssReader(BoardTreePane* boardTree, TFrmB* threadLists)
{
    RssActivity& activity = RssActivity::instance();
    if (boardTree) {
        // Goes null when the pane is destroyed; showRssMarks then returns at its first test.
        QPointer<BoardTreePane> tree(boardTree);
        QObject::connect(&activity, &RssActivity::feedMarksChanged, boardTree, [tree] { showRssMarks(tree); });
    }
    if (threadLists) {
        QPointer<TFrmB> lists(threadLists);
        QObject::connect(&activity, &RssActivity::rssTabImageChanged, threadLists, [lists](int image) {
            if (lists && lists->TabRss)
                lists->TabRss->setTabImage(image);
        });
    }
}

void openRssFeedInList(TFrmB* threadLists, const std::string& feedUrl, const std::string& siteUrl)
{
    if (!threadLists || !threadLists->TabRss)
        return;
    QPointer<ThreadListPage> page(threadLists->TabRss);
    page->activate();
    // Only the feed opened last fills the list: an older open whose answer
    // arrives after it is dropped.
    static int latestOpen = 0;
    // Each open keeps its own number. If open 1 answers after open 2 has started, 1 differs from
    // latestOpen and its records are left out.
    const int open = ++latestOpen;
    TThRss::StartView(feedUrl, siteUrl, [page, open](const RssFeedResult& result, const std::string& readMarkKey) {
        TCh2Net* net = rssNetwork();
        if (open != latestOpen || !page || !net || !result.ok)
            return;
        FillRssListView(*page, result.items, readMarkKey, *net);
    });
}

void showRssMarks(BoardTreePane* boardTree)
{
    TCh2Net* net = rssNetwork();
    // The nodes on display belong to the current network, so marks are laid only while that is the
    // RSS one.
    if (!boardTree || !net || !Ch2Obj || Ch2Obj->CurrentNet != net)
        return;
    TreeWidgetUi* tree = boardTree->boardTreeUi();
    const std::shared_ptr<RssPatrol> patrol = RssPatrol::shared();
    // The line index serves both the board lines and the patrol's marks, so the two must stay in
    // step; lines without a node are skipped.
    for (int i = 0; i < net->BoardLines.count(); ++i)
        if (UiHandle node = net->BoardLines.object(i))
            tree->setNodeOverlay(node, patrol->LineMark(i));
}
