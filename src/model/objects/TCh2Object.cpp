#include "model/objects/TCh2Object.h"

#include <climits>

#include "model/lists/BoardBookmarkLists.h"
#include "model/lists/BoardMove.h"
#include "model/lists/TreeListPair.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/net/UrlAddress.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

TCh2Object*& Ch2Obj = Cfg.Ch2Obj;

const char* const kMainNetDomain = "2ch.net";
const char* const kSisterNetDomain = "bbspink.com";

bool IsMainNetHost(std::string_view host)
{
    for (const char* domain : {kMainNetDomain, kSisterNetDomain})
        if (host != domain && HostIsOrIsBelow(host, domain))
            return true;
    return false;
}

namespace {

// A tree file's root folder line: "0", name, two empty fields, "0", "0", "0".
std::string rootFolderLine(const std::string& name)
{
    return "0\t" + name + "\t\t\t0\t0\t0";
}

// Loads a list of the conf folder; false when the name is no plain file name.
void loadConfList(StringList& list, const std::string& name)
{
    list.clear();
    if (isSafePathSegment(name))
        list.loadFromFile(Cfg.ConfPath + name);
}

// Text after the first occurrence of key in s (case counted), up to the first
// "&", or the whole rest trimmed when no "&" follows. Empty when key is absent.
std::string queryValue(const std::string& s, const std::string& key)
{
    const size_t p = s.find(key);
    if (p == std::string::npos)
        return {};
    const std::string rest = s.substr(p + key.size());
    const size_t amp = rest.find('&');
    if (amp == std::string::npos)
        return trimText(rest);
    return rest.substr(0, amp);
}

// s from its start up to and including the first character of the first
// occurrence of marker; empty when s holds none.
std::string upTo(const std::string& s, const std::string& marker)
{
    if (marker.empty())
        return {};
    const size_t p = s.find(marker);
    if (p == std::string::npos)
        return {};
    return s.substr(0, p + 1);
}

// An address whose requests go to a server of the main network, the host
// read as the transfer library reads it: a path, a query or user
// information that names the domain never makes a board the main network's.
bool onMainNetHost(const std::string& url)
{
    return IsMainNetHost(UrlHostOf(url));
}

// The address of a board-list line (its second field), read as the
// transfer library reads it; false for a category line and for a line that
// does not hold the host's name at all, which is told before any reading,
// since a board list has thousands of lines. host is lower case, as the
// library gives it.
bool listedAddress(const std::string& line, const std::string& host, UrlAddress& out)
{
    if (host.empty() || sjisFind(line, host, 0, true) == std::string::npos)
        return false;
    const std::string url = trimText(ExtractField(line, "\t", 1));
    return IsHttpUrl(url) && ParseUrlAddress(url, out);
}

// The domain within which a board of host may have moved: host without its
// first label ("news.example.jp" gives "example.jp"). Empty for a numeric
// address and where only a top-level name would be left ("example.jp"):
// such a board is looked for on its own host only.
std::string movedBoardDomain(const std::string& host)
{
    if (IsNumericHost(host))
        return {};
    const size_t dot = host.find('.');
    if (dot == std::string::npos || host.find('.', dot + 1) == std::string::npos)
        return {};
    return host.substr(dot + 1);
}

// The address a new thread of the board at boardUrl is kept and fetched
// under: the board's own address followed by the thread's folders and file,
// so every spelling of the asked address makes the same thread. A thread
// that does not lie in the board (its board moved to another server) keeps
// its address, in the one reading of it, with the board's scheme.
std::string ThreadUrlOnBoard(const std::string& datUrl, const std::string& boardUrl)
{
    const std::string onBoard = UrlInBoard(datUrl, boardUrl);
    if (!onBoard.empty())
        return onBoard;
    const std::string normal = NormalUrl(datUrl);
    return WithHttpSchemeOf(normal.empty() ? datUrl : normal, boardUrl);
}

}  // namespace

TCh2Object::TCh2Object()
{
    if (!Ch2Obj)
        Ch2Obj = this;

    // A write of both lists that was cut off is finished (or undone) first,
    // then a board move that was cut off: the lists read below name every
    // board where its logs are.
    recoverTreeListPair(Cfg.ConfPath);
    recoverBoardMove(Cfg.ExePath, Cfg.ConfPath, Cfg.LogPath);
    if (!BookMarkLines.loadFromFile(Cfg.ConfPath + "BookMark.txt"))
        BookMarkLines.add(rootFolderLine(ModelText::BookmarkRoot()));
    if (!StoreLines.loadFromFile(Cfg.ConfPath + "Store.txt"))
        StoreLines.add(rootFolderLine(ModelText::StoreRoot()));
    // A setting that names no list of favourite boards (a path, a file of
    // another kind) falls back to the default list.
    Cfg.Frm_D.List = BoardBookmarkListOrDefault(Cfg.Frm_D.List);
    BoardBookMarkLines.loadFromFile(BoardBookmarkListPath(Cfg.ConfPath, Cfg.Frm_D.List));
    loadConfList(BrocraLines, "Brocralist.txt");
    loadConfList(PostRuleLines, "zavel.lst");
    loadConfList(TitleRuleLines, "zavel_th.lst");

    ModelUiHost* host = modelUiHost();
    const std::pair<const std::string*, int> nets[] = {
        {&ModelText::MainNetName(), 0}, {&ModelText::OtherNetName(), 99}, {&ModelText::RssNetName(), 50}};
    int index = 0;
    for (const auto& [name, kind] : nets) {
        NetList.push_back(std::make_unique<TCh2Net>(*name, kind));
        if (host)
            host->addNetwork(NetList.back()->Name, index);
        ++index;
    }
    if (host)
        host->selectFirstNetworkItem();
    CurrentNet = nullptr;
}

TCh2Object::~TCh2Object()
{
    CurrentNet = nullptr;
    while (!NetList.empty())
        NetList.pop_back();
    if (Ch2Obj == this)
        Ch2Obj = nullptr;
}

bool TCh2Object::SaveLists(int which)
{
    switch (which) {
    case -1: {
        const bool a = SaveLists(0);
        const bool b = SaveLists(1);
        const bool c = SaveLists(2);
        return a && b && c;
    }
    case 0:
        return BookMarkLines.saveToFile(Cfg.ConfPath + "BookMark.txt");
    case 1:
        return StoreLines.saveToFile(Cfg.ConfPath + "Store.txt");
    case 2:
        if (!IsBoardBookmarkListFile(Cfg.Frm_D.List))
            return false;
        return BoardBookMarkLines.saveToFile(BoardBookmarkListPath(Cfg.ConfPath, Cfg.Frm_D.List));
    case 3:
        return BrocraLines.saveToFile(Cfg.ConfPath + "Brocralist.txt");
    default:
        return true;
    }
}

void TCh2Object::SelectNet(const std::string& name)
{
    // An unknown name keeps the current network: the callers pass only the
    // three names, and routing needs a network.
    TCh2Net* net = FindNetByName(name);
    if (!net)
        return;
    CurrentNet = net;
    net->Activate();
}

TCh2Net* TCh2Object::FindNetByName(const std::string& name) const
{
    for (const auto& net : NetList) {
        if (net->Name == name)
            return net.get();
    }
    return nullptr;
}

TCh2Net* TCh2Object::FindNetByKind(int kind) const
{
    for (const auto& net : NetList) {
        if (net->Kind == kind)
            return net.get();
    }
    return nullptr;
}

int TCh2Object::ParseUrl(const std::string& url, std::string& host, std::string& board, std::string& datFile,
                         std::string& dir, std::string& option) const
{
    if (!CurrentNet)
        return -1;
    auto clearAll = [&] {
        host.clear();
        board.clear();
        datFile.clear();
        dir.clear();
        option.clear();
    };

    const std::string s = trimText(url);
    const std::string h = GetUrlHost(s);
    const std::string last = GetLastPathSegment(s);

    // Is the host one that a board list names, or one of the main network's?
    // A listed board's server is the asked one as a whole: "27.0.0.21" is
    // not named by a line of "127.0.0.21", nor "b.example" by "a.b.example".
    UrlAddress asked;
    const bool readable =
        !h.empty() && ParseUrlAddress(s.find("://") == std::string::npos ? "http://" + s : s, asked);
    auto listsHost = [&](const TCh2Net* net) {
        if (!readable)
            return false;
        for (const std::string& line : net->BoardLines.lines()) {
            UrlAddress listed;
            if (listedAddress(line, asked.host, listed) && SameServerAnyScheme(listed, asked))
                return true;
        }
        return false;
    };
    bool known = listsHost(CurrentNet);
    for (size_t i = 0; !known && i < NetList.size(); ++i) {
        if (NetList[i].get() != CurrentNet)
            known = listsHost(NetList[i].get());
    }
    if (!known)
        known = readable && IsMainNetHost(asked.host);
    if (!known) {
        clearAll();
        return 0;
    }

    const std::string ls = lowerAscii(s);
    std::string hostText, boardText, datText, dirText, optionText;

    // Board folder of a log URL: the last segment of its folder part, cut
    // before "/kako/" when it holds one, else before the given folder marker.
    auto boardBefore = [&](const std::string& marker) {
        const std::string d = GetUrlDir(s, false);
        const std::string cut = s.find("/kako/") != std::string::npos ? "/kako/" : marker;
        const size_t p = d.find(cut);
        if (p == std::string::npos)
            return std::string();
        return GetLastPathSegment(d.substr(0, p));
    };

    if (ls.find("/read.cgi?") != std::string::npos) {
        hostText = upTo(s, "/test/");
        boardText = queryValue(s, "bbs=");
        const std::string key = queryValue(s, "key=");
        datText = key.empty() ? std::string() : key + ".dat";
        dirText = "/dat/";
    } else if (ls.find("/readres.cgi?") != std::string::npos) {
        hostText = upTo(s, "/readres.cgi?");
        boardText = queryValue(s, "bo=");
        const std::string key = queryValue(s, "vi=");
        datText = key.empty() || boardText.empty() ? std::string() : boardText + "_" + key + "b.txt";
        dirText = "/txt/";
        optionText = queryValue(s, "rm=");
    } else if (ls.find("index.htm") != std::string::npos) {
        boardText = GetBoardNameFromUrl(s);
        hostText = upTo(s, "/" + boardText + "/");
    } else if (ls.find(".dat") != std::string::npos || ls.find(".html") != std::string::npos) {
        boardText = boardBefore("/dat/");
        hostText = upTo(s, "/" + boardText + "/");
        datText = sjisReplaceAll(GetLastPathSegment(s), ".html", ".dat", true);
        // The folders between the board and the file: "/dat/" or the past-log
        // folders. Only the leading board folder is taken off, so a board
        // name that also stands in those folders does not cut them up.
        std::string d = GetUrlDir(s, false);
        if (!hostText.empty() && d.size() >= hostText.size() &&
            sjisEqualNoCase(std::string_view(d).substr(0, hostText.size()), hostText))
            d = d.substr(hostText.size());
        if (!boardText.empty() && d.size() >= boardText.size() &&
            sjisEqualNoCase(std::string_view(d).substr(0, boardText.size()), boardText))
            d = d.substr(boardText.size());
        dirText = d;
    } else if (ls.find("b.txt") != std::string::npos) {
        boardText = boardBefore("/txt/");
        hostText = upTo(s, "/" + boardText + "/");
        datText = GetLastPathSegment(s);
        dirText = "/txt/";
    } else if (ls.find("/read.cgi/") != std::string::npos) {
        hostText = upTo(s, "/test/");
        const size_t p = s.find("read.cgi/");
        std::string rest = p == std::string::npos ? std::string() : s.substr(p + 9);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            boardText = rest;
        } else {
            boardText = rest.substr(0, slash);
            std::string afterBoard = rest.substr(slash + 1);
            const size_t keyEnd = afterBoard.find('/');
            std::string key;
            if (keyEnd == std::string::npos) {
                key = trimText(afterBoard);
            } else {
                key = afterBoard.substr(0, keyEnd);
                optionText = afterBoard.substr(keyEnd + 1);
            }
            datText = key.empty() ? std::string() : key + ".dat";
        }
        dirText = "/dat/";
    } else {
        boardText = GetBoardNameFromUrl(s);
        hostText = upTo(s, "/" + boardText + "/");
    }

    hostText = sjisReplaceAll(trimText(hostText), "https://", "", true);
    hostText = sjisReplaceAll(hostText, "http://", "", true);
    if (!hostText.empty())
        hostText.pop_back();
    boardText = trimText(boardText);
    datText = trimText(datText);
    dirText = trimText(dirText);
    optionText = trimText(optionText);

    if (hostText.empty() || boardText.empty()) {
        clearAll();
        return 0;
    }
    host = hostText;
    board = boardText;
    if (!datText.empty()) {
        datFile = datText;
        dir = dirText;
        option = optionText;
        return 2;
    }
    if (last.empty() || last.find("index.htm") != std::string::npos) {
        datFile.clear();
        dir.clear();
        option.clear();
        return 1;
    }
    clearAll();
    return 0;
}

std::string TCh2Object::MakeUrl(const std::string& host, const std::string& board, const std::string& dir,
                                const std::string& datFile)
{
    // A host written with https's own port is https's.
    std::string url = SchemeOfHostText(host) + host + "/" + board;
    if (dir.empty())
        url += "/";
    else
        url += dir + datFile;
    return url;
}

void TCh2Object::OpenUrl(const std::string& url, int newTab, bool fetch, bool preview, bool background)
{
    // An ftp address is never a board or a thread, whatever its path looks
    // like: it goes to the browser as it stands.
    if (startsWithNoCaseAt(trimText(url), 0, "ftp://")) {
        OpenUrlInBrowser(trimText(url));
        return;
    }
    std::string host, board, datFile, dir, option;
    const int r = ParseUrl(url, host, board, datFile, dir, option);
    const int postNumber = ToIntOrZero(option);
    // The pieces are put together as http; an address reached by https keeps
    // its scheme (a listed board then takes the one its board list gives).
    const std::string given = trimText(url);
    if (r == 1) {
        if (newTab == -1)
            newTab = Cfg.Frm_B.NewTabOpen ? 1 : 0;
        TCh2Board* b = FindOrCreateBoard(WithHttpSchemeOf(MakeUrl(host, board, dir, datFile), given));
        if (!b)
            return;
        b->SetCurrent();
        b->Open(newTab != 0, fetch, true, background);
    } else if (r == 2) {
        if (newTab == -1)
            newTab = Cfg.Frm_C.NewTabOpen ? 1 : 0;
        const std::string datUrl = WithHttpSchemeOf(MakeUrl(host, board, dir, datFile), given);
        TCh2Thread* t = FindOrCreateThread(datUrl, host, board);
        if (!t)
            return;
        t->BrowseOnly = preview;
        t->Open(postNumber, fetch, newTab != 0, preview, background);
        if (!t->Freed && t->Editor)
            t->Editor->enableSend();
    } else if (url.find("://") != std::string::npos) {
        OpenUrlInBrowser(url);
    }
}

std::string TCh2Object::AddressAsOpened(const std::string& url) const
{
    const std::string given = trimText(url);
    // A board never goes back from https to http: only http can change.
    if (UrlWithoutHttpScheme(given).size() == given.size() || HttpSchemeOf(given) == "https://")
        return url;
    std::string host, board, datFile, dir, option;
    const int r = ParseUrl(given, host, board, datFile, dir, option);
    if (r != 1 && r != 2)
        return url;
    // The board as FindOrCreateBoard and FindOrCreateThread take it: its
    // server as the connection reads it and its folders, each whole.
    const std::string boardUrl = HttpSchemeOf(given) + host + "/" + board + "/";
    UrlAddress asked;
    if (!ParseUrlAddress(boardUrl, asked))
        return url;
    // Under https the address keeps its server, not a port written for http.
    const std::string normal = NormalUrl(given);
    const std::string secured = WithHttpSchemeOf(normal.empty() ? given : normal, "https://");
    for (const auto& net : NetList)
        for (const auto& b : net->Boards)
            if (SameBoardUrl(b->Url, boardUrl))
                return HttpSchemeOf(b->Url) == "https://" ? secured : url;
    for (const auto& net : NetList) {
        for (const std::string& line : net->BoardLines.lines()) {
            UrlAddress listed;
            if (sjisFind(line, asked.path, 0, true) == std::string::npos || !listedAddress(line, asked.host, listed))
                continue;
            if (listed.scheme == "https" && SameBoardUrl(trimText(ExtractField(line, "\t", 1)), boardUrl))
                return secured;
        }
    }
    return url;
}

TCh2Board* TCh2Object::FindOrCreateBoard(const std::string& boardUrl)
{
    const std::string u = GetUrlDir(boardUrl, false);
    if (u.empty())
        return nullptr;

    // Boards are compared without their scheme: a board listed under http
    // and met under https (or the other way) is one board. Its requests go
    // over https when it was asked for so or any list knows it so, never
    // back to clear text (an old favourite under http beside today's menu
    // under https is the same board). A listed board is the asked one only
    // as a whole: the same server, read as the connection reads it, and the
    // same folders ("/b/" is neither "/x/b/" nor "/b/c/").
    // An address the library cannot read matches no listed board.
    UrlAddress asked;
    ParseUrlAddress(u, asked);
    bool https = HttpSchemeOf(u) == "https://";
    TCh2Net* found = nullptr;
    std::string name, category, listedUrl;
    for (const auto& net : NetList) {
        std::string currentCategory;
        for (const std::string& line : net->BoardLines.lines()) {
            const std::string low = lowerAscii(line);
            if (low.find("http://") == std::string::npos && low.find("https://") == std::string::npos) {
                currentCategory = ExtractField(line, "\t", 0);
                continue;
            }
            // Lines that do not even hold the board's folders are passed
            // over before any reading.
            UrlAddress listed;
            if (sjisFind(line, asked.path, 0, true) == std::string::npos || !listedAddress(line, asked.host, listed))
                continue;
            const std::string lineUrl = trimText(ExtractField(line, "\t", 1));
            if (!SameBoardUrl(lineUrl, u))
                continue;
            if (listed.scheme == "https")
                https = true;
            if (!found) {
                name = ExtractField(line, "\t", 0);
                listedUrl = lineUrl;
                category = currentCategory;
                found = net.get();
            }
        }
    }

    auto secured = [https](TCh2Board* board) {
        if (board && https)
            board->TakeHttps();
        return board;
    };
    if (found) {
        for (const auto& b : found->Boards) {
            if (SameBoardUrl(b->Url, u))
                return secured(b.get());
        }
        // Made under the listed address, as the list writes it, so that what
        // is kept for that address (another BBS's own settings) is found and
        // every spelling of the asked address makes one board.
        return secured(TCh2Board::Create(GetUrlDir(listedUrl, false), name, category, found));
    }

    // Not listed: look for the board's listed URL by domain and folder (a
    // board that moved server), else keep the URL as it came, in the one
    // reading of it (no user information, no default port).
    std::string host, board, datFile, dir, option;
    ParseUrl(u, host, board, datFile, dir, option);
    std::string v = FindBoardName(host, board);
    // A board found on another server of its domain has the name listed
    // there; one no list names is called by its address, so that its tab,
    // its windows and what is kept of it name it.
    if (!v.empty()) {
        for (const auto& net : NetList) {
            for (const std::string& line : net->BoardLines.lines()) {
                if (name.empty() && SameBoardUrl(trimText(ExtractField(line, "\t", 1)), v))
                    name = ExtractField(line, "\t", 0);
            }
        }
    } else {
        const std::string normal = NormalUrl(u);
        v = normal.empty() ? u : normal;
    }
    if (trimText(name).empty()) {
        std::string_view address = UrlWithoutHttpScheme(v);
        while (!address.empty() && address.back() == '/')
            address.remove_suffix(1);
        name = std::string(address);
    }
    TCh2Net* net = onMainNetHost(v) ? FindNetByKind(0) : FindNetByKind(99);
    if (!net)
        return nullptr;
    return secured(TCh2Board::Create(v, name, "", net));
}

TCh2Thread* TCh2Object::FindOrCreateThread(const std::string& datUrl, const std::string& host,
                                           const std::string& board)
{
    const bool https = HttpSchemeOf(datUrl) == "https://";
    // The open board is the thread's only as a whole: its server (host and
    // port as the connection reads them) and its folders are the thread's.
    const std::string boardUrl = HttpSchemeOf(datUrl) + host + "/" + board + "/";
    for (const auto& net : NetList) {
        for (const auto& b : net->Boards) {
            if (!SameBoardUrl(b->Url, boardUrl))
                continue;
            // A thread asked for over https is fetched so, and so is its
            // board; a thread of a board on https never goes back to http.
            if (https || HttpSchemeOf(b->Url) == "https://")
                b->TakeHttps();
            // One thread, one object, whichever way its address is written.
            for (const auto& t : b->Threads) {
                if (SameThreadUrl(t->DatUrl, datUrl))
                    return t.get();
            }
            return TCh2Thread::Create(ThreadUrlOnBoard(datUrl, b->Url), b.get());
        }
    }
    TCh2Board* b = FindOrCreateBoard(boardUrl);
    if (!b)
        return nullptr;
    return TCh2Thread::Create(ThreadUrlOnBoard(datUrl, b->Url), b);
}

std::string TCh2Object::FindBoardName(const std::string& host, const std::string& board) const
{
    // A board whose server changed within its domain: a listed board on a
    // server of that domain (a whole name, "example.jp" holds
    // "bbs.example.jp" but not "bbs.otherexample.jp"), on the same port, in
    // the same folders, whole and in the same letter case.
    UrlAddress asked;
    if (host.empty() || board.empty() || !ParseUrlAddress(BoardUrlOnHost(host, board), asked))
        return {};
    const std::string domain = movedBoardDomain(asked.host);
    auto onServer = [&](const UrlAddress& listed) {
        if (domain.empty())
            return SameServerAnyScheme(listed, asked);
        return HostIsOrIsBelow(listed.host, domain) && listed.zone == asked.zone && listed.ownPort == asked.ownPort;
    };

    auto firstMatch = [&](const TCh2Net* net) -> int {
        for (int i = 0; i < net->BoardLines.count(); ++i) {
            UrlAddress listed;
            const std::string& line = net->BoardLines[i];
            if (sjisFind(line, asked.path, 0, true) == std::string::npos ||
                !listedAddress(line, domain.empty() ? asked.host : domain, listed))
                continue;
            const std::string_view folders = std::string_view(listed.path).substr(0, listed.path.rfind('/') + 1);
            if (onServer(listed) && folders == asked.path)
                return i;
        }
        return -1;
    };

    const TCh2Net* matchNet = nullptr;
    int matchIndex = -1;
    if (CurrentNet) {
        matchIndex = firstMatch(CurrentNet);
        if (matchIndex >= 0)
            matchNet = CurrentNet;
    }
    if (!matchNet) {
        for (const auto& net : NetList) {
            if (net.get() == CurrentNet)
                continue;
            const int i = firstMatch(net.get());
            if (i >= 0) {
                matchNet = net.get();
                matchIndex = i;
            }
        }
    }
    if (!matchNet)
        return {};
    return trimText(ExtractField(matchNet->BoardLines[matchIndex], "\t", 1));
}

int TCh2Object::ToIntOrZero(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0 || digit >= base)
            break;
        value = value * base + digit;
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

void TCh2Object::OpenRssFeed(const std::string& feedUrl, UiHandle node)
{
    ModelUiHost* host = modelUiHost();
    if (!host || !CurrentNet)
        return;
    std::string site;
    if (!node) {
        if (TreeUi* tree = host->boardTree())
            node = tree->selectedNode();
    }
    if (node) {
        const int i = CurrentNet->BoardLines.indexOfObject(node);
        if (i >= 0) {
            const std::string& line = CurrentNet->BoardLines[i];
            const size_t tab = line.find('\t');
            site = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        }
    }
    if (CurrentNet->Kind == 50) {
        StringList other;
        if (other.loadFromFile(CurrentNet->Folder() + "OtherBBS.ini")) {
            for (const std::string& line : other.lines()) {
                if (!site.empty() && line.compare(0, site.size(), site) == 0) {
                    site = trimText(ExtractField(line, "\t", 3));
                    break;
                }
            }
        }
    }
    host->openRssFeed(feedUrl, site);
}

std::vector<TCh2Board*> TCh2Object::AllBoards() const
{
    std::vector<TCh2Board*> boards;
    for (const auto& net : NetList) {
        for (const auto& b : net->Boards)
            boards.push_back(b.get());
    }
    return boards;
}
