// The board tree and the network menu built from board.txt, and the
// fetched-threads tree and list built from GetResList.txt.
#include "model/objects/TCh2Net.h"

#include <cstdio>
#include <unordered_map>

#include "model/lists/BoardMenuTexts.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/net/UrlAddress.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

// A third domain of the main network's board servers, beside kMainNetDomain
// and kSisterNetDomain.
constexpr const char* kThirdBoardDomain = "5ch.net";

constexpr int kImageCategory = 4;
constexpr int kImageCategoryOpen = 2;
constexpr int kImageBoard = 6;
constexpr int kImageFeed = 51;
constexpr int kImageSelected = 0;
constexpr int kMenuColumnsFrom = 20;

// A board line of the main network is shown when its URL is on one of the
// network's board servers and is not a portal, information or chat address:
// the host read as the transfer library reads it, its trailing labels
// compared whole, so neither "x.2ch.net.example" nor a path naming the
// domain is a board server.
bool isMainNetBoardUrl(const std::string& url)
{
    const std::string host = UrlHostOf(url);
    const bool onBoardServer =
        IsMainNetHost(host) || (host != kThirdBoardDomain && HostIsOrIsBelow(host, kThirdBoardDomain));
    return onBoardServer && !host.starts_with("www.") && !host.starts_with("info.") && !host.starts_with("irc.");
}

// A board on the server that hands out the network's board menu belongs to
// the network as well: a network run on a server of one's own (a local one
// included) has its boards there, beside the menu.
bool onMenuServer(const std::string& url, const std::string& menuUrl)
{
    UrlAddress board, menu;
    return ParseUrlAddress(url, board) && ParseUrlAddress(menuUrl, menu) && SameServerAnyScheme(board, menu);
}

// The board URL of a dat URL: up to and including the "/" that begins
// "/dat/", else "/kako/", else "/txt/"; empty when it has none of them.
std::string boardUrlOfDat(const std::string& datUrl)
{
    for (const char* marker : {"/dat/", "/kako/", "/txt/"}) {
        const size_t p = datUrl.find(marker);
        if (p != std::string::npos)
            return datUrl.substr(0, p + 1);
    }
    return {};
}

// One line of GetResList.txt as the fetched-threads view reads it: the texts
// as they stand, without decoding entities.
struct LogListEntry {
    std::string datUrl;
    std::string count;
    std::string lastFetch;
    std::string lastModified;
    std::string displayTitle;
    int degree = 6;
};

LogListEntry readLogListEntry(const std::string& line)
{
    LogListEntry e;
    e.datUrl = lineName(line);
    const std::string rest = lineValue(line);
    e.count = ExtractField(rest, "\t", 0);
    const std::string title = ExtractField(rest, "\t", 2);
    e.lastFetch = ExtractField(rest, "\t", 3);
    e.lastModified = ExtractField(rest, "\t", 4);
    const std::string subCaption = ExtractField(rest, "\t", 5);
    if (!parseDecimal(ExtractField(rest, "\t", 7), e.degree))
        e.degree = 6;
    e.displayTitle = subCaption.empty() ? title : subCaption;
    return e;
}

ThreadListRow logListRow(const LogListEntry& e, int icon, int rowNumber, const std::string& boardColumn)
{
    ThreadListRow row;
    row.image = icon;
    row.markImage = 40 + e.degree;
    char number[16];
    std::snprintf(number, sizeof number, "%04d", rowNumber);
    row.cells = {"",          number,         e.displayTitle, e.count, e.count, "0",
                 e.lastFetch, e.lastModified, GetLastPathSegment(e.datUrl), boardColumn};
    return row;
}

}  // namespace

void TCh2Net::ShowBoardTree(TreeUi* tree, MenuUi* menu)
{
    if (!Ch2Obj || Ch2Obj->CurrentNet != this || !tree)
        return;

    tree->setHandlersEnabled(false);
    tree->beginUpdate();
    tree->clear();
    if (menu)
        menu->clear();
    for (int i = 0; i < BoardLines.count(); ++i)
        BoardLines.setObject(i, nullptr);

    std::string currentCategory;
    UiHandle parent = nullptr;
    int parentLine = -1;
    UiHandle categoryItem = nullptr;
    UiHandle lastExpanded = nullptr;
    bool collapsed = false;

    // A category that got no shown board leaves neither node nor menu item.
    auto removeTrailingEmptyCategory = [&] {
        const UiHandle last = tree->lastNode();
        if (!last || tree->parentNode(last))
            return;
        tree->deleteNode(last);
        if (menu && menu->itemCount() > 0)
            menu->removeLastItem();
        if (parentLine >= 0 && BoardLines.object(parentLine) == last)
            BoardLines.setObject(parentLine, nullptr);
        if (parent == last) {
            parent = nullptr;
            categoryItem = nullptr;
        }
    };

    const bool rss = Kind == 50;
    bool strayTold = false;
    for (int i = 0; i < BoardLines.count(); ++i) {
        const std::string& line = BoardLines[i];
        const size_t tab = line.find('\t');
        const std::string name = tab == std::string::npos ? std::string() : line.substr(0, tab);
        const std::string rest = tab == std::string::npos ? line : line.substr(tab + 1);

        if (name.starts_with(BoardMenuText::OpenBracket()))
            currentCategory = name;

        if (rest == "0" || rest == "1") {
            removeTrailingEmptyCategory();
            parent = tree->addNode(nullptr, name, kImageCategory, kImageCategory);
            parentLine = i;
            collapsed = rest == "1";
            categoryItem = menu ? menu->addItem(nullptr, name, kImageCategory, 0) : nullptr;
            BoardLines.setObject(i, parent);
            continue;
        }
        if (!parent) {
            // A board line before any category is said once: a list made by
            // hand without categories would otherwise hold the start up with
            // a box for each of its boards.
            if (!strayTold)
                ShowMessageBox("", "!");
            strayTold = true;
            continue;
        }

        bool shown = false;
        switch (Kind) {
        case 0:
            shown = isMainNetBoardUrl(rest) || onMenuServer(rest, BoardListURL) ||
                    currentCategory == BoardMenuText::MyBoardCategory();
            break;
        case 99:
        case 50:
            shown = true;
            break;
        default:
            break;
        }
        if (!shown)
            continue;

        const int image = rss ? kImageFeed : kImageBoard;
        const UiHandle node = tree->addNode(parent, name, image, kImageSelected);
        tree->setExpanded(parent, !collapsed);
        if (!collapsed)
            lastExpanded = parent;
        tree->setNodeImage(parent, kImageCategory, kImageCategory);
        BoardLines.setObject(i, node);
        if (menu && categoryItem)
            menu->addItem(categoryItem, name, image, 1);
    }
    removeTrailingEmptyCategory();

    if (menu) {
        const int n = menu->itemCount();
        if (n >= kMenuColumnsFrom)
            menu->setColumnBreak((n + 1) / 2);
    }

    tree->setFocus();
    tree->endUpdate();
    if (tree->nodeCount() > 0) {
        const UiHandle selected = lastExpanded ? lastExpanded : tree->firstNode();
        tree->selectNode(selected);
        tree->setNodeImage(selected, kImageCategoryOpen, kImageCategoryOpen);
    }
    tree->setHandlersEnabled(true);
}

void TCh2Net::ShowLogList(TreeUi* tree, ThreadListUi* list)
{
    if (tree) {
        tree->setHandlersEnabled(false);
        tree->beginUpdate();
        tree->clear();
    }
    if (list) {
        list->beginUpdate();
        list->clear();
        list->repaint();
    }
    for (int i = 0; i < ResLines.count(); ++i)
        ResLines.setObject(i, nullptr);

    // Membership is tested on the whole text of each list, once.
    const std::string bookmarks = Ch2Obj ? Ch2Obj->BookMarkLines.text() : std::string();
    const std::string store = Ch2Obj ? Ch2Obj->StoreLines.text() : std::string();
    auto stateIcon = [&](const std::string& datUrl) {
        const bool inBookmarks = ContainsUrlAnyScheme(bookmarks, datUrl);
        const bool inStore = ContainsUrlAnyScheme(store, datUrl);
        int icon = 14;
        if (inBookmarks && inStore)
            icon = 11;
        else if (inBookmarks)
            icon = 13;
        else if (inStore)
            icon = 12;
        if (containsText(datUrl, "/kako/"))
            icon += 5;
        return icon;
    };
    auto addNode = [&](UiHandle parent, const std::string& text, int image) -> UiHandle {
        return tree ? tree->addNode(parent, text, image, image) : nullptr;
    };

    // The name of the first board line whose address is the board's, whole
    // (a board in a folder of it is another); threads of one board ask for
    // it again and again. The plain text test first passes over the lines
    // of other boards unread.
    std::unordered_map<std::string, std::string> boardNames;
    auto boardNameOf = [&](const std::string& boardUrl) {
        const auto known = boardNames.find(boardUrl);
        if (known != boardNames.end())
            return known->second;
        std::string name;
        for (const std::string& line : BoardLines.lines()) {
            if (ContainsUrlAnyScheme(line, boardUrl) && SameBoardUrl(trimText(ExtractField(line, "\t", 1)), boardUrl)) {
                const size_t tab = line.find('\t');
                if (tab != std::string::npos)
                    name = line.substr(0, tab);
                break;
            }
        }
        boardNames.emplace(boardUrl, name);
        return name;
    };

    int row = 0;
    UiHandle group = nullptr;
    bool haveGroup = false;
    std::string lastGroupName;
    std::vector<int> unlisted;

    for (int i = 0; i < ResLines.count(); ++i) {
        const LogListEntry e = readLogListEntry(ResLines[i]);
        // A log kept under an earlier spelling of the address counts.
        if (StoredThreadLog(e.datUrl).empty())
            continue;

        const std::string boardName = boardNameOf(boardUrlOfDat(e.datUrl));
        if (!boardName.empty() && boardName != lastGroupName) {
            lastGroupName = boardName;
            group = addNode(nullptr, std::string(trimLeftView(boardName)), kImageBoard);
            haveGroup = true;
        }
        if (!haveGroup) {
            group = addNode(nullptr, BoardMenuText::UnknownGroup(), kImageBoard);
            haveGroup = true;
        }
        if (boardName.empty()) {
            unlisted.push_back(i);
            continue;
        }
        const int icon = stateIcon(e.datUrl);
        ++row;
        ResLines.setObject(i, addNode(group, std::string(trimLeftView(e.displayTitle)), icon));
        if (list)
            list->addRow(logListRow(e, icon, row, boardName));
    }

    if (!unlisted.empty()) {
        group = addNode(nullptr, BoardMenuText::UnknownGroup(), kImageBoard);
        for (const int i : unlisted) {
            const LogListEntry e = readLogListEntry(ResLines[i]);
            const std::string folder = GetBoardNameFromUrl(boardUrlOfDat(e.datUrl));
            constexpr int icon = 14;
            ++row;
            ResLines.setObject(i, addNode(group, e.displayTitle, icon));
            if (list)
                list->addRow(logListRow(e, icon, row, "/" + folder + "/"));
        }
    }

    if (tree) {
        if (tree->nodeCount() > 0) {
            const UiHandle first = tree->firstNode();
            tree->setExpanded(first, true);
            tree->selectNode(first);
        }
        tree->endUpdate();
        tree->setHandlersEnabled(true);
    }
    if (list)
        list->endUpdate();
}
