/*
 * Turns parsed feed records into rows of the thread list, saving the read marks when the row
 * building dropped some, and separately judges whether an item's link may be opened.
 */
#include "rss/RssListView.h"

#include "model/objects/TCh2Net.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "rss/RssReadMarks.h"
#include "shared/text/TextHelpers.h"


int FillRssListView(ThreadListUi& list, const std::vector<RssItemLine>& items, const std::string& readMarkKey,
                    TCh2Net& net)
{
    const RssListFill fill = BuildRssListRows(items, net.RssLines, readMarkKey);
    list.beginUpdate();
    list.clear();
    list.reserveRows(static_cast<int>(fill.rows.size()));
    for (const RssListRow& r : fill.rows) {
        ThreadListRow row;
        row.image = kRssRowImage;
        row.markImage = r.overlay;
        row.cells = {r.number, r.title, r.body, r.subject, r.date, r.url};
        list.addRow(row);
    }
    list.endUpdate();
    if (fill.pruned > 0)
        net.SaveList(2);
    return static_cast<int>(fill.rows.size());
}

bool IsOpenableRssLink(std::string_view link)
{
    if (link.size() <= 10)
        return false;
    size_t scheme = 0;
    if (startsWithNoCaseAt(link, 0, "http://"))
        scheme = 7;
    else if (startsWithNoCaseAt(link, 0, "https://"))
        scheme = 8;
    else
        return false;
    if (link.size() <= scheme || link[scheme] == '/')
        return false;
    // The cast matters where char is signed: a byte such as 0x83 would be negative there and count
    // as a control byte.
    for (char c : link)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    return true;
}
