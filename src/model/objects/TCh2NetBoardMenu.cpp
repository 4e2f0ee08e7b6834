// The board-menu refresh (download, parse, compare with board.txt, follow
// moved boards), plain downloads with the network's client, the board bar's
// buttons and the lookups in board.txt.
#include "model/objects/TCh2Net.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "model/fetch/SubjectFetch.h"
#include "model/lists/BoardBookmarkLists.h"
#include "model/lists/BoardLogMove.h"
#include "model/lists/BoardMove.h"
#include "model/lists/BoardMenuTexts.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/text/AGzip.h"
#include "shared/files/SafePath.h"
#include "shared/text/IncomingCharsetJudge.h"
#include "shared/text/Jconvert.h"
#include "shared/settings/Settings.h"
#include "shared/files/StoredLogs.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// Addresses in the board menu that are no boards: the information site of
// the main network, information hosts, and the regional BBS network; each
// under http or https.
constexpr const char* kNotBoards[] = {"://www.2ch.net/", "://info.", "://www.machibbs.com/", ".machi.to/"};

// A refresh that finds fewer boards than this share of the list it would
// replace (1 / kShrinkLimit) takes the page for a broken one.
constexpr int kShrinkLimit = 2;

// A board URL as the comparison reads it: "index.html" and "index.htm" cut.
std::string withoutIndexPage(const std::string& url)
{
    return sjisReplaceAll(sjisReplaceAll(url, "index.html", "", true), "index.htm", "", true);
}

// a and b are one address: the scheme and server in any letter case, the
// path after them as the server reads it, letter case and all ("/B/" is
// another board than "/b/"). A text without a scheme begins with its server.
bool sameAddress(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const size_t scheme = a.find("://");
    const size_t path = a.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    const size_t server = path == std::string_view::npos ? a.size() : path;
    return sjisEqualNoCase(a.substr(0, server), b.substr(0, server)) && a.substr(server) == b.substr(server);
}

// Not a folder URL: it holds a "/" but does not end in one.
bool notAFolder(const std::string& url)
{
    return url.find('/') != std::string::npos && url.back() != '/';
}

bool countsAsBoard(const std::string& url)
{
    if (!IsMenuBoardAddress(url) || CountOccurrences("/", url) < 4)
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
    return std::string(UrlWithoutHttpScheme(GetUrlDir(url, false)));
}

// The board-bookmark lists in the conf folder: the default one and every
// named "BBM_" list.
std::vector<std::string> boardBookmarkFiles()
{
    std::vector<std::string> names = NamedBoardBookmarkLists(Cfg.ConfPath);
    std::error_code ec;
    if (std::filesystem::is_regular_file(
            std::filesystem::u8path(BoardBookmarkListPath(Cfg.ConfPath, kDefaultBoardBookmarkList)), ec))
        names.emplace(names.begin(), kDefaultBoardBookmarkList);
    return names;
}

// Board lines of a board list: lines whose text after the first TAB is not a
// category flag ("0" or "1").
int boardLineCount(const StringList& lines)
{
    int n = 0;
    for (const std::string& line : lines.lines()) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string_view rest = std::string_view(line).substr(tab + 1);
        if (rest != "0" && rest != "1")
            ++n;
    }
    return n;
}

// The first "<" + lowerTag (ASCII, lower case) at or after from, letter case
// ignored. A menu's tags begin with "<", which is neither the second byte of
// a Shift_JIS character nor a byte of a UTF-8 character, so a byte-wise
// search holds in either encoding.
size_t findTag(std::string_view s, std::string_view lowerTag, size_t from)
{
    for (size_t p = s.find('<', from); p != npos; p = s.find('<', p + 1)) {
        if (startsWithNoCaseAt(s, p, lowerTag))
            return p;
    }
    return npos;
}

// A tag lowerName ("<a") at p: the name followed by a blank, ">" or "/".
bool tagAt(std::string_view s, size_t p, std::string_view lowerName)
{
    if (!startsWithNoCaseAt(s, p, lowerName) || p + lowerName.size() >= s.size())
        return false;
    const char c = s[p + lowerName.size()];
    return c == '>' || c == '/' || isBlankOrControl(c);
}

size_t findTagNamed(std::string_view s, std::string_view lowerName, size_t from)
{
    for (size_t p = findTag(s, lowerName, from); p != npos; p = findTag(s, lowerName, p + 1)) {
        if (tagAt(s, p, lowerName))
            return p;
    }
    return npos;
}

// Reads the attributes of the tag whose name ends before p: names compared
// without case, values in double or single quotes or bare. Gives the value
// of href (empty when the tag has none) and the position after the tag's
// ">"; npos when the tag is not closed.
size_t readLinkTag(std::string_view s, size_t p, std::string& href)
{
    href.clear();
    while (p < s.size()) {
        while (p < s.size() && isBlankOrControl(s[p]))
            ++p;
        if (p >= s.size())
            break;
        if (s[p] == '>')
            return p + 1;
        if (s[p] == '/') {
            ++p;
            continue;
        }
        const size_t nameStart = p;
        while (p < s.size() && !isBlankOrControl(s[p]) && s[p] != '=' && s[p] != '>')
            ++p;
        const std::string name = lowerAscii(s.substr(nameStart, p - nameStart));
        while (p < s.size() && isBlankOrControl(s[p]))
            ++p;
        std::string value;
        if (p < s.size() && s[p] == '=') {
            ++p;
            while (p < s.size() && isBlankOrControl(s[p]))
                ++p;
            if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
                const char quote = s[p];
                const size_t end = s.find(quote, p + 1);
                if (end == npos)
                    return npos;
                value.assign(s.substr(p + 1, end - p - 1));
                p = end + 1;
            } else {
                const size_t start = p;
                while (p < s.size() && !isBlankOrControl(s[p]) && s[p] != '>')
                    ++p;
                value.assign(s.substr(start, p - start));
            }
        }
        if (name == "href" && href.empty())
            href = value;
    }
    return npos;
}

// For each line of lines: whether it stands in the 【MyBoard】 category (the
// user's own boards), up to the next category line.
std::vector<bool> ownBoardLines(const StringList& lines)
{
    std::vector<bool> out;
    bool own = false;
    for (const std::string& line : lines.lines()) {
        const size_t tab = line.find('\t');
        const std::string_view rest =
            tab == std::string::npos ? std::string_view() : std::string_view(line).substr(tab + 1);
        if (tab != std::string::npos && (rest == "0" || rest == "1"))
            own = std::string_view(line).substr(0, tab) == BoardMenuText::MyBoardCategory();
        out.push_back(own);
    }
    return out;
}

// The first line of lines whose name (before the first TAB) is name, among
// the user's own boards (own) or among the others; -1 when none. A board
// that stands in both under one name is two lines, each compared with its
// own kind: the menu's line with the menu's, the user's with the user's.
int indexOfNameIn(const StringList& lines, const std::vector<bool>& ownLines, bool own, const std::string& name)
{
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines[i];
        if (ownLines[static_cast<size_t>(i)] == own && line.size() > name.size() &&
            line.compare(0, name.size(), name) == 0 && line[name.size()] == '\t')
            return i;
    }
    return -1;
}

}  // namespace

namespace {

// A board object and its threads take the board's new address; the threads'
// logs moved with the board's folder.
void moveBoardObject(TCh2Board& board, const std::string& newUrl,
                     const std::vector<std::pair<std::string, std::string>>& listMoves)
{
    board.SetAddress(newUrl);
    for (const auto& thread : board.Threads) {
        const std::string datUrl = replaceUrlsOnce(thread->DatUrl, listMoves);
        if (datUrl == thread->DatUrl)
            continue;
        const std::string logFile = DatUrlToLogPath(datUrl);
        if (logFile.empty())
            continue;
        thread->DatUrl = datUrl;
        thread->LogFile = logFile;
    }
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
    const bool good = isGoodHttpAnswer(response);
    if (!good || unpackGzipBody(response.header("Content-Encoding"), body) == GzipBody::Broken) {
        // The status bar says why, over the "fetched" it may show by now.
        const std::string why = good ? listErrorText(ListError::Unpack, "Error:gzip") : httpAnswerMessage(response);
        SetStatusText(httpFailureText(why, BoardListURL, Name), 0, 0, true);
        // The log says why as well: the status bar's text does not stay.
        AddRefreshLog(BoardMenuText::DownloadFailed());
        AddRefreshLog(BoardMenuText::FailureReason(why));
        return false;
    }

    // Menus come in UTF-8 too (whatever their meta tag claims): judged as
    // every answer is, the charset the header names unless the bytes say
    // otherwise.
    IncomingTextToSjis(body, response.header("Content-Type"), IncomingCharset::Unknown, UnmappedChar::Question);
    std::string parsed;
    ParseBbsMenu(body, parsed);
    StringList parsedLines;
    parsedLines.setText(parsed);
    for (const std::string& line : parsedLines.lines())
        fresh.add(line);

    // A page that gives no boards, or far fewer than the list holds, is no
    // board menu (an error page, a menu in a form we cannot read): the list
    // is kept as it is rather than emptied.
    const int menuBoards = boardLineCount(parsedLines);
    const int oldBoards = boardLineCount(old);
    const int freshBoards = boardLineCount(fresh);
    if (menuBoards == 0 || freshBoards * kShrinkLimit < oldBoards) {
        const std::string message = menuBoards == 0 ? BoardMenuText::NoBoardsFound()
                                                    : BoardMenuText::TooFewBoards(oldBoards, freshBoards);
        AddRefreshLog(message);
        SetStatusText(ExtractField(message, "\r\n", 0), StatusPaneMain, 0, true);
        return false;
    }

    // The user's own URL corrections win over the menu; those that no longer
    // change anything are dropped from the file.
    StringList changes;
    if (changes.loadFromFile(folder + "boardchange.txt")) {
        std::string text = sjisReplaceAll(changes.text(), "=https://", "\thttps://", true);
        changes.setText(sjisReplaceAll(text, "=http://", "\thttp://", true));
        StringList still;
        for (const std::string& c : changes.lines()) {
            const size_t tab = c.find('\t');
            if (tab == std::string::npos || tab == 0)
                continue;
            // A correction is of the menu's board; the user's own line of
            // the same name only where the menu has none.
            const std::vector<bool> ownFresh = ownBoardLines(fresh);
            int j = indexOfNameIn(fresh, ownFresh, false, c.substr(0, tab));
            if (j < 0)
                j = IndexOfKeyLine(fresh, c.substr(0, tab));
            if (j >= 0 && fresh[j] != c) {
                fresh[j] = c;
                still.add(c);
            }
        }
        still.saveToFile(folder + "boardchange.txt");
    }

    int unchanged = 0, moved = 0, renamed = 0, added = 0;
    std::vector<std::pair<std::string, std::string>> urlMoves;
    std::vector<std::pair<std::string, bool>> movedNames;  // name, one of the user's own
    const std::vector<bool> ownOld = ownBoardLines(old);
    const std::vector<bool> ownFresh = ownBoardLines(fresh);
    for (int k = 0; k < fresh.count(); ++k) {
        const std::string& line = fresh[k];
        const bool own = ownFresh[static_cast<size_t>(k)];
        const std::string name = ExtractField(line, "\t", 0);
        const std::string url = withoutIndexPage(ExtractField(line, "\t", 1));
        if (notAFolder(url))
            continue;

        enum class State { Unchanged, Moved, Renamed, New } state;
        std::string oldUrl, oldName;
        const int j = indexOfNameIn(old, ownOld, own, name);
        if (j >= 0) {
            oldUrl = ExtractField(old[j], "\t", 1);
            state = oldUrl != url ? State::Moved : State::Unchanged;
        } else {
            state = State::New;
            for (int o = 0; o < old.count(); ++o) {
                if (ownOld[static_cast<size_t>(o)] == own && ExtractField(old[o], "\t", 1) == url) {
                    state = State::Renamed;
                    oldName = ExtractField(old[o], "\t", 0);
                    break;
                }
            }
        }
        if (state == State::Moved) {
            oldUrl = withoutIndexPage(oldUrl);
            if (notAFolder(oldUrl))
                continue;
        }
        if (!countsAsBoard(url) ||
            (state == State::Moved && !containsText(oldUrl, "http://") && !containsText(oldUrl, "https://")))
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
            movedNames.emplace_back(name, own);
            break;
        }
    }

    // The moved boards are followed together, after the comparison, so that
    // one board's new address never passes for another board's old one.
    // The user's own list follows with the rest: a board of theirs that
    // the menu moved is at its new place there too, where its logs are.
    std::vector<bool> followed;
    const std::string errors =
        urlMoves.empty() ? std::string() : FollowBoardMoves(urlMoves, &followed, {folder + "myboard.txt"});
    std::vector<std::pair<std::string, std::string>> followedMoves;
    for (size_t i = 0; i < urlMoves.size(); ++i) {
        if (followed[i]) {
            followedMoves.push_back(urlMoves[i]);
            continue;
        }
        // A board whose logs did not move keeps its line, and its address,
        // where its logs are.
        const auto& [movedName, own] = movedNames[i];
        const int j = indexOfNameIn(fresh, ownFresh, own, movedName);
        const int o = indexOfNameIn(old, ownOld, own, movedName);
        if (j >= 0 && o >= 0)
            fresh[j] = old[o];
    }
    if (!followedMoves.empty()) {
        const auto pairs = movesUnderBothSchemes(followedMoves);
        for (int k = 0; k < fresh.count(); ++k) {
            if (ownFresh[static_cast<size_t>(k)])
                fresh[k] = replaceUrlsOnce(fresh[k], pairs);
        }
        FollowOpenBoards(followedMoves);
    }

    BoardLines = fresh;
    SaveList(-1);

    AddRefreshLog(BoardMenuText::Summary(unchanged, moved, renamed, added));
    if (!errors.empty())
        AddRefreshLog(errors);
    return true;
}

void TCh2Net::FollowOpenBoards(const std::vector<std::pair<std::string, std::string>>& moves)
{
    const auto listMoves = movesUnderBothSchemes(moves);
    // A copy: freeing a board takes it out of the list.
    const std::vector<std::shared_ptr<TCh2Board>> boards = Boards;
    std::vector<std::shared_ptr<TCh2Board>> moved;
    for (const auto& board : boards) {
        if (board->Freed)
            continue;
        // The whole address, so that a board whose address merely begins
        // like a moved one stays where it is.
        const auto it = std::find_if(listMoves.begin(), listMoves.end(), [&](const auto& m) {
            return sameAddress(withoutIndexPage(board->Url), m.first);
        });
        if (it == listMoves.end())
            continue;
        moveBoardObject(*board, it->second, listMoves);
        moved.push_back(board);
    }
    for (const auto& board : moved) {
        if (board->Freed)
            continue;
        const std::string_view at = UrlWithoutHttpScheme(board->Url);
        const bool taken = std::any_of(Boards.begin(), Boards.end(), [&](const std::shared_ptr<TCh2Board>& other) {
            return other != board && !other->Freed && sameAddress(UrlWithoutHttpScheme(other->Url), at);
        });
        if (taken)
            board->Free();
    }
}

std::string TCh2Net::FollowBoardMoves(const std::vector<std::pair<std::string, std::string>>& moves,
                                      std::vector<bool>* followedOut, const std::vector<std::string>& ownListFiles)
{
    // The logs move first and the lists after them, under one journal: a
    // stop at any moment is finished at the next start, with the lists
    // naming every board where its logs are.
    BoardMove move(Cfg.ExePath, Cfg.ConfPath, Cfg.LogPath);
    for (const auto& [from, to] : moves) {
        // Every folder the board kept its files in goes, its own and those
        // of earlier spellings of its address: the merge keeps the larger
        // of two logs of one thread.
        std::vector<std::string> folders = StoredLogFolders(from);
        if (folders.empty())
            folders.push_back(UrlToLogFolder(from));
        move.addBoard({from, to}, folders, UrlToLogFolder(to));
    }
    const std::string folder = Folder();
    std::map<std::string, StringList*> held;
    auto hold = [&](const std::string& path, StringList& lines, bool stateLines) {
        move.addList(path, stateLines);
        held.emplace(path, &lines);
    };
    hold(folder + "GetResList.txt", ResLines, true);
    hold(folder + "board.txt", BoardLines, false);
    const std::string current = Cfg.Frm_D.List;
    if (Ch2Obj) {
        hold(Cfg.ConfPath + "BookMark.txt", Ch2Obj->BookMarkLines, false);
        hold(Cfg.ConfPath + "Store.txt", Ch2Obj->StoreLines, false);
        if (IsBoardBookmarkListFile(current))
            hold(BoardBookmarkListPath(Cfg.ConfPath, current), Ch2Obj->BoardBookMarkLines, false);
    }
    // The board-bookmark lists not in use are files only.
    for (const std::string& name : boardBookmarkFiles()) {
        if (!Ch2Obj || name != current)
            move.addList(BoardBookmarkListPath(Cfg.ConfPath, name), false);
    }
    for (const std::string& path : ownListFiles)
        move.addList(path, false);

    BoardMove::Result result = move.moveLogs();
    if (result == BoardMove::Result::Done)
        result = move.writeLists(held);

    std::string errors;
    std::vector<bool> followed(moves.size(), false);
    for (size_t i = 0; i < moves.size(); ++i) {
        const std::string from = Cfg.LogPath + shownLogFolder(moves[i].first);
        const std::string to = Cfg.LogPath + shownLogFolder(moves[i].second);
        if (result != BoardMove::Result::Done) {
            // The lists in memory stay as they are: the next start brings
            // the logs and the lists on disk together.
            errors += result == BoardMove::Result::NotBegun ? BoardMenuText::LogMoveNotBegun(from, to)
                                                            : BoardMenuText::LogMoveUnfinished(from, to);
            continue;
        }
        followed[i] = move.follows(i);
        switch (move.outcome(i)) {
        case BoardMove::Outcome::Followed:
            break;
        case BoardMove::Outcome::Partly:
            errors += BoardMenuText::LogsPartlyMoved(from, to);
            break;
        case BoardMove::Outcome::Linked:
            errors += BoardMenuText::LogFolderIsLink(from, to);
            break;
        case BoardMove::Outcome::Stayed:
            errors += BoardMenuText::LogsStayed(from, to);
            break;
        }
        if (move.leftAside(i))
            errors += BoardMenuText::LogsLeftAside();
    }
    if (followedOut)
        *followedOut = std::move(followed);
    return errors;
}

bool TCh2Net::FollowMovedBoard(TCh2Board& board, const std::string& newUrl, std::string* errorsOut)
{
    const std::string oldUrl = board.Url;
    const std::string logFolder = UrlToLogFolder(newUrl);
    if (newUrl.empty() || newUrl.back() != '/' || notAFolder(newUrl) || logFolder.empty() ||
        !isSafeRelativePath(logFolder, true) || sameAddress(newUrl, oldUrl) || board.Net != this)
        return false;
    const std::vector<std::pair<std::string, std::string>> moves = {{oldUrl, newUrl}};

    // The network's own lists of boards follow with the rest.
    const std::string folder = Folder();
    std::vector<bool> followed;
    const std::string errors = FollowBoardMoves(
        moves, &followed, {folder + "myboard.txt", folder + "boardchange.txt", folder + "OtherBBS.ini"});
    if (errorsOut)
        *errorsOut = errors;
    else if (!errors.empty())
        SetStatusText(errors, 0, 0, true);
    if (!followed[0])
        return false;

    // The open objects: the board reads its addresses anew, and its open
    // threads follow their logs, which moved with the folder.
    moveBoardObject(board, newUrl, movesUnderBothSchemes(moves));

    if (ModelUiHost* host = modelUiHost(); host && Ch2Obj && Ch2Obj->CurrentNet == this)
        ShowBoardTree(host->boardTree(), host->networkMenu());
    return true;
}

void TCh2Net::ParseBbsMenu(const std::string& html, std::string& lines)
{
    // Tags and attribute names in any letter case, values quoted or bare.
    // Only links to http or https addresses that stay on their path become
    // board lines; other links (mail, scripts, pages of the site) are left out.
    lines = BoardMenuText::MainCategory() + "\t0\r\n";
    const std::string_view s = html;

    // The parse ends when no link end tag is left.
    size_t lastClose = npos;
    for (size_t p = findTag(s, "</a>", 0); p != npos; p = findTag(s, "</a>", p + 1))
        lastClose = p;

    size_t pos = 0;
    size_t nextLink = findTagNamed(s, "<a", 0);
    size_t nextBold = findTag(s, "<b>", 0);
    while (lastClose != npos && pos <= lastClose) {
        if (nextLink != npos && nextLink < pos)
            nextLink = findTagNamed(s, "<a", pos);
        if (nextBold != npos && nextBold < pos)
            nextBold = findTag(s, "<b>", pos);
        if (nextLink == npos && nextBold == npos)
            break;

        std::string line;
        if (nextBold == npos || (nextLink != npos && nextLink < nextBold)) {
            std::string href;
            const size_t tagEnd = readLinkTag(s, nextLink + 2, href);
            if (tagEnd == npos)
                break;
            const size_t close = findTag(s, "</a>", tagEnd);
            if (close == npos)
                break;
            pos = close + 4;
            std::string url = sjisReplaceAll(trimText(href), "index2.html", "", true);
            std::erase(url, '"');
            if (!IsMenuBoardAddress(url))
                continue;
            // The name is the link's text; a link with no text (a picture) names no board.
            const std::string name = trimText(StripHtmlTags(s.substr(tagEnd, close - tagEnd)));
            if (name.empty())
                continue;
            line = cleanListField(name) + "\t" + cleanListField(url);
        } else {
            const size_t textStart = nextBold + 3;
            const size_t end = findTag(s, "</b>", textStart);
            if (end == npos) {
                pos = textStart;  // an unclosed bold text is no category; go on after it
                continue;
            }
            pos = end + 4;
            const std::string item = BoardMenuText::OpenBracket() + StripHtmlTags(s.substr(textStart, end - textStart)) +
                                     ModelText::CloseBracket();
            line = cleanListField(item) + "\t1";
        }
        lines += line + "\r\n";
    }
}

bool IsMenuBoardAddress(std::string_view url)
{
    if (!IsHttpUrl(url))
        return false;
    // Dot segments, written plainly or percent-encoded, would lead the log
    // folder (and the requests) out of the board's place.
    const std::string low = sjisReplaceAll(lowerAscii(url), "%2e", ".");
    size_t start = 0;
    while (start <= low.size()) {
        size_t end = low.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = low.size();
        const std::string_view segment = std::string_view(low).substr(start, end - start);
        if (segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

SubjectBody TCh2Net::DownloadBoardList(const std::string& url, int scriptType)
{
    HttpClient->setUserAgent(Cfg.UserAgent.get());
    ApplyProxy();
    fetching_ = url;
    const HttpResponse response = fetchKeepingWindowLive(url, kHttpLogBodyCap);
    if (response.status > 0)
        OnHttpWorkEnd();
    OnHttpDisconnected();
    fetching_.clear();
    SubjectBody list = unpackBoardList(response, scriptType);
    if (!list.ok) {
        list.error = httpFailureText(list.error, url);
        SetStatusText(list.error, 0, 0, true);
    }
    return list;
}

void TCh2Net::AddRefreshLog(const std::string& text)
{
    if (ModelUiHost* host = modelUiHost())
        host->addRefreshLog(text);
}

namespace {

// The drop-down items of the wanted categories of the board tree, in one
// walk: the boards (level 1) below the first node of the category's text, up
// to the next root node. Any node, of any level, of that text starts the
// category; the first wins.
std::map<std::string, std::vector<BoardButtonItem>> categoryItems(TreeUi* tree, const std::set<std::string>& wanted)
{
    std::map<std::string, std::vector<BoardButtonItem>> out;
    if (!tree || wanted.empty())
        return out;
    std::vector<std::vector<BoardButtonItem>*> open;  // categories being filled
    const int n = tree->nodeCount();
    for (int i = 0; i < n; ++i) {
        const UiHandle node = tree->nodeAt(i);
        const std::string text = tree->text(node);
        const int nodeLevel = tree->level(node);
        if (nodeLevel == 0)
            open.clear();
        else if (nodeLevel == 1)
            for (std::vector<BoardButtonItem>* items : open)
                items->push_back({text, std::string()});
        if (wanted.count(text) == 0)
            continue;
        if (const auto [it, isNew] = out.try_emplace(text); isNew)
            open.push_back(&it->second);
    }
    // The hint names the category the item was found under.
    for (auto& [category, items] : out)
        for (BoardButtonItem& item : items)
            item.hint = category + "-" + item.caption;
    return out;
}

}  // namespace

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
        // The tree is walked once for all the category buttons, however many
        // lines the file has grown to.
        std::set<std::string> wanted;
        for (const std::string& line : buttons.lines()) {
            int level = 1;
            if (parseDecimal(ExtractField(line, "\t", 2), level) && level == 0)
                wanted.insert(ExtractField(line, "\t", 0));
        }
        const auto categories = categoryItems(host->boardTree(), wanted);
        // Each button goes in front of the others: last line first, so the
        // bar reads in the order of the file.
        const int shown = std::min(buttons.count(), kMaxBoardButtons);
        if (shown < buttons.count())
            SetStatusText(utf8ToSjis("板ボタンが多すぎるため、最初の" + std::to_string(kMaxBoardButtons) +
                                     "行だけを表示しています。"),
                          StatusPaneMain, 0, false);
        for (int i = shown - 1; i >= 0; --i) {
            const std::string& line = buttons[i];
            if (trimText(line).empty())
                continue;
            int level = 1;
            if (!parseDecimal(ExtractField(line, "\t", 2), level))
                level = 1;
            const std::string category = ExtractField(line, "\t", 0);
            const std::string caption = ExtractField(line, "\t", 1);
            std::vector<BoardButtonItem> items;
            if (level == 0) {
                if (const auto it = categories.find(category); it != categories.end())
                    items = it->second;
            }
            bar->insertBoardButton(category, caption, category + "-" + caption, level, items);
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
    if (level == 0) {
        const auto categories = categoryItems(host->boardTree(), {category});
        if (const auto it = categories.find(category); it != categories.end())
            items = it->second;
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
