#include "model/objects/TCh2Board.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/objects/ModelHelpers.h"
#include "model/fetch/SubjectFetch.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "shared/text/IncomingCharsetJudge.h"
#include "shared/text/Jconvert.h"
#include "shared/desktop/PingServer.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

TCh2Board* TCh2Board::Create(const std::string& url, const std::string& name, const std::string& category,
                             TCh2Net* net)
{
    auto board = std::make_shared<TCh2Board>(Token{}, url, name, category, net);
    if (net)
        net->Boards.push_back(board);
    return board.get();
}

TCh2Board::TCh2Board(Token, const std::string& url, const std::string& name, const std::string& category,
                     TCh2Net* net)
    : Name(name), Category(category), Net(net)
{
    SetAddress(url);

    if (!LogFolder.empty()) {
        const std::string folder = Cfg.LogPath + LogFolder;
        ensureFolder(folder);
        // What the board's answers told in an earlier run.
        const IncomingCharset kept = ReadBoardCharsetFile(folder + kBoardCharsetFile);
        if (kept != IncomingCharset::Unknown) {
            TextCharset = static_cast<int>(kept);
            CharCode = kept == IncomingCharset::EucJp ? JCODE_EUC : JCODE_SJIS;
        }
        if (SubjectLines.loadFromFile(folder + "subject.txt")) {
            // Judged as a fetched list is: a stored list may come from
            // elsewhere in EUC-JP or UTF-8, or begin with a byte-order mark.
            const bool marked = SubjectLines.count() > 0 && SubjectLines[0].starts_with(kUtf8ByteOrderMark);
            std::string text = SubjectLines.text();
            bool told = false;
            const IncomingCharset charset = convertIncomingList(text, {}, IncomingCharset::ShiftJis, &told);
            if (marked || charset == IncomingCharset::EucJp || charset == IncomingCharset::Utf8)
                SubjectLines.setText(text);
            // A list kept here is kept in Shift_JIS: one whose bytes tell
            // another charset was put here by something else, and tells it.
            if (told && (charset == IncomingCharset::EucJp || charset == IncomingCharset::Utf8))
                LearnTextCharset(charset);
        }
    }
}

IncomingCharset ReadBoardCharsetFile(const std::string& path)
{
    StringList lines;
    if (!lines.loadFromFile(path))
        return IncomingCharset::Unknown;
    return IncomingCharsetOfLabel(trimText(lines.value("TextCharset")));
}

IncomingCharset TCh2Board::KnownTextCharset() const
{
    const auto known = static_cast<IncomingCharset>(TextCharset.load());
    if (known != IncomingCharset::Unknown)
        return known;
    return CharCode.load() == JCODE_EUC ? IncomingCharset::EucJp : IncomingCharset::Unknown;
}

void TCh2Board::LearnTextCharset(IncomingCharset charset)
{
    if (charset == IncomingCharset::Unknown)
        return;
    TextCharset = static_cast<int>(charset);
    CharCode = charset == IncomingCharset::EucJp ? JCODE_EUC : JCODE_SJIS;
    KeepTextCharset();
}

void TCh2Board::KeepTextCharset()
{
    const auto charset = static_cast<IncomingCharset>(TextCharset.load());
    // The file is looked at, not a copy in memory: it may have gone with
    // the board's logs, or come from another folder with a move. It is kept
    // only beside the board's other files: a board that keeps no log
    // folder, or whose folder was deleted while it lives, keeps nothing, and
    // no folder is made for this file alone. What cannot be kept now is
    // kept once the board's files are there again, or learnt again from the
    // next answer that tells.
    if (charset == IncomingCharset::Unknown || LogFolder.empty() || !isSafeRelativePath(LogFolder, true))
        return;
    const std::string folder = Cfg.LogPath + LogFolder;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::u8path(folder), ec))
        return;
    const std::string path = folder + kBoardCharsetFile;
    if (ReadBoardCharsetFile(path) == charset)
        return;
    StringList lines;
    lines.add(std::string("TextCharset=") + IncomingCharsetLabel(charset));
    lines.saveToFile(path);
}

void TCh2Board::SetAddress(const std::string& url)
{
    Url = url;
    Folder = GetBoardNameFromUrl(Url);
    SubjectUrl = Url + "subject.txt";
    ServerRoot = sjisReplaceAll(GetUrlDir(Url, false), "/" + Folder + "/", "/", true);
    // Files kept under an earlier spelling of the address stay where they
    // are, and the board goes on keeping its files there.
    LogFolder = BoardLogFolderOf(Url);

    std::string withoutLast = Url;
    if (!withoutLast.empty())
        withoutLast.pop_back();
    PostUrl = GetUrlDir(withoutLast, false) + "test/bbs.cgi";

    if (Net && Net->Kind == 99) {
        StringList entries;
        if (entries.loadFromFile(Net->Folder() + "OtherBBS.ini")) {
            for (const std::string& line : entries.lines()) {
                // The entry of this board: its name (before "=") is the URL.
                if (line.size() <= Url.size() || line.compare(0, Url.size(), Url) != 0 || line[Url.size()] != '=')
                    continue;
                const std::string rest = lineValue(line);
                int type = 0;
                if (parseDecimal(trimText(ExtractField(rest, "\t", 0)), type))
                    ScriptType = type;
                SubjectUrl = ExtractField(rest, "\t", 2);
                PostUrl = ExtractField(rest, "\t", 3);
                ExtraValue = ExtractField(rest, "\t", 4);
                break;
            }
        }
    }
}

void TCh2Board::TakeHttps()
{
    if (!IsHttpUrl(Url))
        return;
    const std::string host = GetUrlHost(Url);
    auto secure = [&](std::string& url) {
        if (IsHttpUrl(url) && sjisEqualNoCase(GetUrlHost(url), host))
            url = WithHttpSchemeOf(url, "https://");
    };
    if (HttpSchemeOf(Url) != "https://") {
        secure(SubjectUrl);
        secure(PostUrl);
        secure(ServerRoot);
        secure(Url);
    }
    for (const auto& thread : Threads)
        secure(thread->DatUrl);
}

TCh2Board::~TCh2Board() = default;

void TCh2Board::Free()
{
    if (Freed.exchange(true))
        return;
    std::shared_ptr<TCh2Board> self = shared_from_this();
    if (Worker)
        TerminateWorker();
    while (!Threads.empty()) {
        std::shared_ptr<TCh2Thread> thread = Threads.back();
        Threads.pop_back();
        thread->Free();
    }
    if (Net) {
        if (Net->CurrentBoard == this)
            Net->CurrentBoard = nullptr;
        auto& boards = Net->Boards;
        boards.erase(std::remove(boards.begin(), boards.end(), self), boards.end());
    }
}

bool TCh2Board::HasThread(const TCh2Thread* thread) const
{
    return std::any_of(Threads.begin(), Threads.end(),
                       [thread](const std::shared_ptr<TCh2Thread>& t) { return t.get() == thread; });
}

void TCh2Board::SetCurrent()
{
    if (Net)
        Net->CurrentBoard = this;
}

void TCh2Board::Open(bool newTab, bool fetch, bool activate, bool background)
{
    // A page that already shows this board keeps its rows until a list comes
    // to replace them: a load that fails (no answer in time, an error status,
    // a list that does not read) leaves the list as it was, as a failed
    // thread fetch keeps its posts. A page taken from another board loses
    // that board's rows at once.
    const bool showsThisBoard = ListView && ListView->board() == this;
    if (!ListView)
        AttachTab(newTab);
    if (ListView) {
        ListView->setBoard(this);
        ListView->setCaption(Name);
        if (!showsThisBoard) {
            ListView->beginUpdate();
            ListView->clear();
            ListView->endUpdate();
        }
        if (activate) {
            ListView->activate();
            ModelUiHost* host = modelUiHost();
            if (!background && host && host->threadListPaneShowing())
                ListView->setFocus();
        }
    }
    const bool listTakesKeys = activate && !background;
    if (Net && !Net->EnsureLogin())
        return;
    std::weak_ptr<TCh2Board> weak = weak_from_this();
    PingServer(GetUrlHost(Url), nullptr, [weak, newTab, fetch, listTakesKeys](bool goAhead) {
        std::shared_ptr<TCh2Board> board = weak.lock();
        if (goAhead && board && !board->Freed)
            board->StartWorker(newTab, fetch, listTakesKeys);
    });
}

void TCh2Board::AttachTab(bool newTab)
{
    ModelUiHost* host = modelUiHost();
    if (!host)
        return;
    BoardListPage* taken = nullptr;
    BoardListPage* lastBoardPage = nullptr;
    bool lastWasBoard = false;
    const int count = host->boardPageCount();
    for (int i = 0; i < count && !taken; ++i) {
        BoardListPage* page = host->boardPage(i);
        if (!page)
            continue;
        const int kind = page->pageKind();
        if (kind > 0) {
            TCh2Board* shown = page->board();
            if (shown && shown->Url == Url) {
                taken = page;
            } else {
                lastBoardPage = page;
                lastWasBoard = true;
            }
        } else if (kind == 0) {
            taken = page;
        } else {
            lastWasBoard = false;
        }
    }
    if (!taken) {
        if (lastWasBoard && lastBoardPage) {
            taken = lastBoardPage;
        } else if (newTab || !lastBoardPage) {
            taken = host->addBoardPage();
        } else {
            taken = lastBoardPage;
            TCh2Board* shown = taken->board();
            if (shown && shown->Worker)
                shown->TerminateWorker();
        }
    }
    if (!taken)
        return;
    ListView = taken;
    TCh2Board* previous = taken->board();
    if (previous && previous != this) {
        if (previous->Threads.empty())
            previous->Free();
        else {
            // Its kept rows go with its page.
            previous->ListView = nullptr;
            previous->FilterCache.reset();
        }
    }
    taken->setBoard(this);
}

int TCh2Board::ImportDat(const std::string& path)
{
    StringList lines;
    lines.loadFromFile(path);
    if (lines.count() == 0 || CountOccurrences("<>", lines[0]) != 4)
        return 0;
    const std::string fileName = GetLastPathSegment("/" + path);
    if (LogFolder.empty() || !isSafePathSegment(fileName) || !Net)
        return 0;

    const std::string title = ExtractField(lines[0], "<>", 4);
    const int size = logSizeOf(lines);

    // The log first: a state line is only made for a log that was written.
    if (!lines.saveToFile(Cfg.LogPath + LogFolder + fileName))
        return 0;

    const std::string key = Url + (ScriptType == 1 ? "txt" : "dat") + "/" + fileName;
    const int index = IndexOfStateLine(Net->ResLines, key);
    // A line made anew: what the old one kept of the server's log (its
    // Last-Modified, the charset it came in) is not of this one.
    Net->PutResEntry(index, key, lines.count(), size, title, "", "", "", 0, 6, size, false);

    if (ModelUiHost* host = modelUiHost())
        host->runThreadListRefresh();
    return 1;
}
