// The board-menu refresh (download, parse, compare with board.txt, follow
// moved boards), plain downloads with the network's client, the board bar's
// buttons and the lookups in board.txt.
#include "model/TCh2Net.h"

#include <algorithm>
#include <map>

#include "model/BoardLogMove.h"
#include "model/BoardMenuTexts.h"
#include "model/ModelHelpers.h"
#include "model/ModelTexts.h"
#include "model/TCh2Object.h"
#include "platform/Sjis.h"
#include "shared/AGzip.h"
#include "shared/Jconvert.h"
#include "shared/Settings.h"
#include "shared/StatusText.h"
#include "shared/TextHelpers.h"
#include "shared/UrlHelpers.h"

namespace {

// Addresses in the board menu that are no boards: the information site of
// the main network, information hosts, and the regional BBS network.
constexpr const char* kNotBoards[] = {"http://www.2ch.net/", "http://info.", "http://www.machibbs.com/",
                                      ".machi.to/"};

// A board URL as the comparison reads it: "index.html" and "index.htm" cut.
std::string withoutIndexPage(const std::string& url)
{
    return sjisReplaceAll(sjisReplaceAll(url, "index.html", "", true), "index.htm", "", true);
}

// Not a folder URL: it holds a "/" but does not end in one.
bool notAFolder(const std::string& url)
{
    return url.find('/') != std::string::npos && url.back() != '/';
}

bool countsAsBoard(const std::string& url)
{
    if (!containsText(url, "http://") || CountOccurrences("/", url) < 4)
        return false;
    for (const char* text : kNotBoards) {
        if (containsText(url, text))
            return false;
    }
    return true;
}

// The log folder of a board URL as the report shows it, safe or not.
std::string shownLogFolder(const std::string& url)
{
    return sjisReplaceAll(GetUrlDir(url, false), "http://", "", true);
}

// The size field of a state line; -1 when it is no number.
int stateLineSize(const std::string& line)
{
    int size = -1;
    if (!parseDecimal(ExtractField(lineValue(line), "\t", 1), size))
        return -1;
    return size;
}

// Rewrites the moved boards' URLs in the state lines. A thread whose log
// was known under both addresses keeps one line: the one of the larger log,
// as the folder merge keeps the larger log file.
void moveStateLines(StringList& lines, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<bool> rewritten(static_cast<size_t>(lines.count()), false);
    for (int i = 0; i < lines.count(); ++i) {
        std::string moved = replaceUrlsOnce(lines[i], pairs);
        if (moved != lines[i]) {
            lines[i] = std::move(moved);
            rewritten[static_cast<size_t>(i)] = true;
        }
    }
    std::map<std::string, int> firstOfName;
    std::vector<bool> dropped(rewritten.size(), false);
    for (int i = 0; i < lines.count(); ++i) {
        const std::string name = lineName(lines[i]);
        const auto [it, isNew] = firstOfName.emplace(name, i);
        if (isNew)
            continue;
        const int j = it->second;
        if (!rewritten[static_cast<size_t>(i)] && !rewritten[static_cast<size_t>(j)])
            continue;
        if (stateLineSize(lines[i]) > stateLineSize(lines[j])) {
            dropped[static_cast<size_t>(j)] = true;
            it->second = i;
        } else {
            dropped[static_cast<size_t>(i)] = true;
        }
    }
    StringList kept;
    for (int i = 0; i < lines.count(); ++i) {
        if (!dropped[static_cast<size_t>(i)])
            kept.addObject(lines[i], lines.object(i));
    }
    lines = kept;
}

void moveListLines(StringList& lines, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    for (std::string& line : lines.lines())
        line = replaceUrlsOnce(line, pairs);
}

}  // namespace

bool TCh2Net::RefreshBoardList()
{
    const std::string folder = Folder();
    StringList fresh;

    StringList mine;
    if (mine.loadFromFile(folder + "myboard.txt")) {
        fresh.add(BoardMenuText::MyBoardCategory() + "\t0");
        for (const std::string& line : mine.lines())
            fresh.add(line);
    }

    // A failed download, an error status or a packed body that does not
    // unpack whole changes nothing at all.
    ApplyProxy();
    const int timeoutMs = Cfg.Main.TimeOut.get() * 1000;
    HttpClient->setTimeouts(timeoutMs, timeoutMs);
    const HttpResponse response = fetchKeepingWindowLive(BoardListURL);
    if (response.status > 0)
        OnHttpWorkEnd();
    OnHttpDisconnected();
    // Taken once the transfer is over: the window lived on meanwhile.
    const StringList old = BoardLines;
    std::string body = response.body;
    if (!isGoodHttpAnswer(response) || unpackGzipBody(response.header("Content-Encoding"), body) == GzipBody::Broken) {
        if (response.error == HttpError::TooLarge)
            SetStatusText("Error:" + response.errorText + " " + BoardListURL, 0, 0, true);
        AddRefreshLog(BoardMenuText::DownloadFailed());
        return false;
    }

    // Menus come in UTF-8 too (whatever their meta tag claims).
    body = IncomingTextToSjis(body, UnmappedChar::Question);
    std::string parsed;
    ParseBbsMenu(body, parsed);
    StringList parsedLines;
    parsedLines.setText(parsed);
    for (const std::string& line : parsedLines.lines())
        fresh.add(line);

    // The user's own URL corrections win over the menu; those that no longer
    // change anything are dropped from the file.
    StringList changes;
    if (changes.loadFromFile(folder + "boardchange.txt")) {
        changes.setText(sjisReplaceAll(changes.text(), "=http://", "\thttp://", true));
        StringList still;
        for (const std::string& c : changes.lines()) {
            const size_t tab = c.find('\t');
            if (tab == std::string::npos || tab == 0)
                continue;
            const int j = IndexOfKeyLine(fresh, c.substr(0, tab));
            if (j >= 0 && fresh[j] != c) {
                fresh[j] = c;
                still.add(c);
            }
        }
        still.saveToFile(folder + "boardchange.txt");
    }

    int unchanged = 0, moved = 0, renamed = 0, added = 0;
    std::vector<std::pair<std::string, std::string>> urlMoves;
    for (const std::string& line : fresh.lines()) {
        const std::string name = ExtractField(line, "\t", 0);
        const std::string url = withoutIndexPage(ExtractField(line, "\t", 1));
        if (notAFolder(url))
            continue;

        enum class State { Unchanged, Moved, Renamed, New } state;
        std::string oldUrl, oldName;
        const int j = IndexOfKeyLine(old, name);
        if (j >= 0) {
            oldUrl = ExtractField(old[j], "\t", 1);
            state = oldUrl != url ? State::Moved : State::Unchanged;
        } else {
            state = State::New;
            for (const std::string& o : old.lines()) {
                if (ExtractField(o, "\t", 1) == url) {
                    state = State::Renamed;
                    oldName = ExtractField(o, "\t", 0);
                    break;
                }
            }
        }
        if (state == State::Moved) {
            oldUrl = withoutIndexPage(oldUrl);
            if (notAFolder(oldUrl))
                continue;
        }
        if (!countsAsBoard(url) || (state == State::Moved && !containsText(oldUrl, "http://")))
            continue;

        switch (state) {
        case State::Unchanged:
            ++unchanged;
            break;
        case State::Renamed:
            ++renamed;
            AddRefreshLog(BoardMenuText::RenamedMessage(name, oldName));
            break;
        case State::New:
            ++added;
            AddRefreshLog(BoardMenuText::NewBoardMessage(name, url));
            break;
        case State::Moved:
            ++moved;
            AddRefreshLog(BoardMenuText::MovedMessage(name, oldUrl, url));
            urlMoves.emplace_back(oldUrl, url);
            break;
        }
    }

    // The moved boards are followed together, after the comparison, so that
    // one board's new address never passes for another board's old one.
    std::string errors;
    if (!urlMoves.empty()) {
        moveStateLines(ResLines, urlMoves);
        SaveList(0);
        if (Ch2Obj) {
            moveListLines(Ch2Obj->BookMarkLines, urlMoves);
            Ch2Obj->SaveLists(0);
            moveListLines(Ch2Obj->StoreLines, urlMoves);
            Ch2Obj->SaveLists(1);
            moveListLines(Ch2Obj->BoardBookMarkLines, urlMoves);
            Ch2Obj->SaveLists(2);
        }
        std::vector<LogFolderMove> folders;
        folders.reserve(urlMoves.size());
        for (const auto& [from, to] : urlMoves)
            folders.push_back({UrlToLogFolder(from), UrlToLogFolder(to)});
        for (const size_t i : moveLogFolders(Cfg.LogPath, folders)) {
            errors += BoardMenuText::LogMoveError(Cfg.LogPath + shownLogFolder(urlMoves[i].first),
                                                  Cfg.LogPath + shownLogFolder(urlMoves[i].second));
        }
    }

    BoardLines = fresh;
    SaveList(-1);

    AddRefreshLog(BoardMenuText::Summary(unchanged, moved, renamed, added));
    if (!errors.empty())
        AddRefreshLog(errors);
    return true;
}

void TCh2Net::ParseBbsMenu(const std::string& html, std::string& lines)
{
    static const std::string kLinkOpen = "<A HREF=";
    static const std::string kLinkClose = "</A>";
    static const std::string kBoldOpen = "<B>";
    static const std::string kBoldClose = "</B>";

    lines = BoardMenuText::MainCategory() + "\t0\r\n";
    std::string_view rest = html;
    bool boldLeft = true;  // once none is found, none will be
    for (;;) {
        const size_t a = rest.find(kLinkOpen);
        const size_t b = boldLeft ? rest.find(kBoldOpen) : std::string_view::npos;
        boldLeft = b != std::string_view::npos;
        if ((a == std::string_view::npos && b == std::string_view::npos) ||
            rest.find(kLinkClose) == std::string_view::npos)
            break;

        std::string item;
        const bool link = b == std::string_view::npos || (a != std::string_view::npos && a < b);
        if (link) {
            rest.remove_prefix(a);
            const size_t end = rest.find(kLinkClose);
            if (end == std::string_view::npos)
                break;
            item = std::string(rest.substr(0, end + kLinkClose.size()));
            rest.remove_prefix(end + kLinkClose.size());
        } else {
            rest.remove_prefix(b + kBoldOpen.size());
            const size_t end = rest.find(kBoldClose);
            if (end == std::string_view::npos)
                continue;  // an unclosed bold text is no category; go on after it
            item = BoardMenuText::OpenBracket() + std::string(rest.substr(0, end)) + ModelText::CloseBracket();
            rest.remove_prefix(end + kBoldClose.size());
        }

        for (const char* tag : {"<A HREF=", "</A>", "<B>", "</B>", "index2.html"})
            item = sjisReplaceAll(item, tag, "", true);
        item = trimText(item);

        std::string line;
        if (!link) {
            line = cleanListField(item) + "\t1";
        } else {
            // The address ends at the first blank or ">", whichever comes
            // first, so a name with blanks in it never runs into the address.
            const size_t gt = item.find('>');
            const size_t cut = std::min(item.find(' '), gt);
            std::string url = item.substr(0, cut);
            std::erase(url, '"');
            const std::string name = gt == std::string::npos ? std::string() : item.substr(gt + 1);
            line = cleanListField(name) + "\t" + cleanListField(url);
        }
        lines += line + "\r\n";
    }
}

int TCh2Net::DownloadText(const std::string& url, std::string& body)
{
    // -1 when no answer came or the server answered with an error status:
    // the body is then empty. 1 for a gzip body that unpacked whole, else 0
    // with the body as received.
    body.clear();
    HttpClient->setUserAgent(Cfg.UserAgent.get());
    ApplyProxy();
    const HttpResponse response = fetchKeepingWindowLive(url);
    if (response.status > 0)
        OnHttpWorkEnd();
    OnHttpDisconnected();
    if (!isGoodHttpAnswer(response))
        return -1;
    body = response.body;
    return unpackGzipBody(response.header("Content-Encoding"), body) == GzipBody::Unpacked ? 1 : 0;
}

void TCh2Net::AddRefreshLog(const std::string& text)
{
    if (ModelUiHost* host = modelUiHost())
        host->addRefreshLog(text);
}

void TCh2Net::ShowBoardButtons()
{
    if (!Ch2Obj || Ch2Obj->CurrentNet != this)
        return;
    ModelUiHost* host = modelUiHost();
    BoardBarUi* bar = host ? host->boardBar() : nullptr;
    if (!bar)
        return;

    bar->beginUpdate();
    bar->clearButtons();
    StringList buttons;
    if (buttons.loadFromFile(Folder() + "mybutton.txt")) {
        // Each button goes in front of the others: last line first, so the
        // bar reads in the order of the file.
        for (int i = buttons.count() - 1; i >= 0; --i) {
            const std::string& line = buttons[i];
            if (trimText(line).empty())
                continue;
            int level = 1;
            if (!parseDecimal(ExtractField(line, "\t", 2), level))
                level = 1;
            AddBoardButton(ExtractField(line, "\t", 0), ExtractField(line, "\t", 1), level);
        }
    }
    bar->insertSeparator();
    bar->insertNetworkButton(Name);
    bar->endUpdate();
}

void TCh2Net::AddBoardButton(const std::string& category, const std::string& caption, int level)
{
    ModelUiHost* host = modelUiHost();
    BoardBarUi* bar = host ? host->boardBar() : nullptr;
    if (!bar)
        return;

    // A category button drops down the boards below the category's node.
    std::vector<BoardButtonItem> items;
    TreeUi* tree = level == 0 ? host->boardTree() : nullptr;
    if (tree) {
        bool inCategory = false;
        const int n = tree->nodeCount();
        for (int i = 0; i < n; ++i) {
            const UiHandle node = tree->nodeAt(i);
            const std::string text = tree->text(node);
            if (!inCategory) {
                inCategory = text == category;
                continue;
            }
            const int nodeLevel = tree->level(node);
            if (nodeLevel == 0)
                break;
            if (nodeLevel == 1)
                items.push_back({text, category + "-" + text});
        }
    }
    bar->insertBoardButton(category, caption, category + "-" + caption, level, items);
}

int TCh2Net::IndexOfBoard(const std::string& name) const
{
    return IndexOfKeyLine(BoardLines, name);
}

std::string TCh2Net::GetBoardUrl(const std::string& name) const
{
    const int i = IndexOfBoard(name);
    return i < 0 ? std::string() : ExtractField(BoardLines[i], "\t", 1);
}

void TCh2Net::ApplyProxy()
{
    if (Cfg.Proxy.ProxyRead.get())
        HttpClient->setProxy(Cfg.Proxy.ProxyServ.get(), Cfg.Proxy.ProxyPort.get(), Cfg.Proxy.ProxyUser.get(),
                             Cfg.Proxy.ProxyPass.get());
    else
        HttpClient->setProxy("", 0, "", "");
}
