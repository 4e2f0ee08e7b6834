#include "model/objects/TCh2Thread.h"

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/fetch/DatLine.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "shared/text/IncomingCharsetJudge.h"
#include "shared/text/Jconvert.h"
#include "shared/settings/Settings.h"
#include "shared/files/FileHelpers.h"
#include "shared/files/SafePath.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace fs = std::filesystem;

namespace {

// The mobile gateways of the main network, by Main.MobileType (1 and 2 the
// two carriers, anything else the first).
constexpr const char* kMobileGateway1 = "http://c.2ch.net/test/-/";
constexpr const char* kMobileGateway2 = "http://c-au.2ch.net/test/-/";

long long fileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = fs::file_size(fs::u8path(path), ec);
    return ec ? -1 : static_cast<long long>(size);
}

// What stands at a path of the log folder, the path itself not followed
// when it is a link.
enum class LogEntry { Nothing, File, Other };

LogEntry logEntryAt(const std::string& path)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(fs::u8path(path), ec);
    if (!fs::exists(st))
        return LogEntry::Nothing;
    return fs::is_regular_file(st) ? LogEntry::File : LogEntry::Other;
}

// A file of a thread kept beside its log (its index, its memo) follows the
// thread from the old name to the new one, as a plain file only: onto
// nothing, or onto an empty file. The new name's own file, when it holds
// something, stays as it is, and this one stays under the old name, where
// nothing of it is lost; a link or a folder at either place is left alone.
void moveBesideLog(const std::string& from, const std::string& to)
{
    if (logEntryAt(from) != LogEntry::File)
        return;
    const LogEntry there = logEntryAt(to);
    if (there == LogEntry::Other || (there == LogEntry::File && fileSize(to) != 0))
        return;
    ensureFolder(GetUrlDir(to, false));
    MoveFileReplacing(fs::u8path(from), fs::u8path(to));
}

// True when the log file already holds exactly these lines as the log is
// read back: each ended by a line feed, a CR before it allowed. A log shown
// again unchanged is then not written: its modification time is what the
// log utility sorts and deletes by.
bool logFileHolds(const std::string& path, const StringList& lines)
{
    size_t least = 0;
    for (const std::string& l : lines.lines())
        least += l.size() + 1;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size < least || size > least + static_cast<size_t>(lines.count()))
        return false;
    std::string bytes;
    if (!readWholeFile(path, bytes))
        return false;
    size_t at = 0;
    for (const std::string& l : lines.lines()) {
        if (bytes.compare(at, l.size(), l) != 0)
            return false;
        at += l.size();
        if (at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (at >= bytes.size() || bytes[at] != '\n')
            return false;
        ++at;
    }
    return at == bytes.size();
}

// Where the thread at datUrl keeps its log: the log already stored for it,
// under its own path or under an earlier spelling of its address, where it
// is; else its own path (DatUrlToLogPath), in the folder its board keeps its
// files in when that folder is one of an earlier spelling, so that a
// board's files stay together.
std::string StoredLogFileOf(const std::string& datUrl, const TCh2Board* board)
{
    const std::string stored = StoredThreadLog(datUrl);
    if (!stored.empty())
        return stored;
    const std::string own = DatUrlToLogPath(datUrl);
    const size_t slash = own.rfind('/');
    if (!board || board->LogFolder.empty() || slash == std::string::npos)
        return own;
    const std::string_view ownFolder = std::string_view(own).substr(0, slash + 1);
    if (board->LogFolder != ownFolder && UrlToLogFolder(board->LogFolder) == ownFolder)
        return board->LogFolder + own.substr(slash + 1);
    return own;
}

}  // namespace

TCh2Thread* TCh2Thread::Create(const std::string& datUrl, TCh2Board* board)
{
    auto thread = std::make_shared<TCh2Thread>(Token{}, datUrl, board);
    if (board)
        board->Threads.push_back(thread);
    if (thread->DatLines.count() == 0)
        thread->LoadFilters(thread->DatLines);
    else
        thread->RenderLines(1, thread->DatLines);
    return thread.get();
}

TCh2Thread::TCh2Thread(Token, const std::string& datUrl, TCh2Board* board) : DatUrl(datUrl), Board(board)
{
    if (board)
        BoardRef = board->shared_from_this();
    LogFile = StoredLogFileOf(datUrl, board);
    Key = keyOfUrl(datUrl);

    RenewTimer = std::make_unique<QTimer>();
    RenewTimer->setInterval(0);
    QObject::connect(RenewTimer.get(), &QTimer::timeout, [this] { OnRenewTimer(); });

    loadIndex();
    loadLog();
    loadStateLine();
}

TCh2Thread::~TCh2Thread() = default;

bool LinkNamesThread(const TCh2Thread* thread, const std::string& host, const std::string& board,
                     const std::string& datFile)
{
    if (!thread || datFile.empty())
        return false;
    return GetLastPathSegment(thread->DatUrl) == datFile && UrlIsInBoard(thread->DatUrl, BoardUrlOnHost(host, board));
}

std::string TCh2Thread::LogFilePath() const
{
    return LogFile.empty() ? std::string() : Cfg.LogPath + LogFile;
}

std::string TCh2Thread::IndexFilePath() const
{
    return LogFile.empty() ? std::string() : replaceExtension(Cfg.LogPath + LogFile, ".idx");
}

std::string TCh2Thread::MemoFilePath() const
{
    return LogFile.empty() ? std::string() : replaceExtension(Cfg.LogPath + LogFile, ".mem");
}

void TCh2Thread::loadIndex()
{
    StringList index;
    const std::string path = IndexFilePath();
    if (!path.empty())
        index.loadFromFile(path);
    RenewSound = index.indexOfName("RenewSoundFN") >= 0 ? index.value("RenewSoundFN") : Cfg.Main.RenewSoundFN;
    Thumbnail = 0;
    // A bad number falls back to the default; the thread still opens.
    if (index.indexOfName("Thumbnail") >= 0 && !parseDecimal(trimText(index.value("Thumbnail")), Thumbnail))
        Thumbnail = 0;
    ThumbnailAtLoad = Thumbnail;
}

void TCh2Thread::loadLog()
{
    std::string bytes;
    const std::string path = LogFilePath();
    if (!path.empty() && readWholeFile(path, bytes)) {
        // Every line ended by a line feed (a CR before it is part of the
        // line end); a last line without one is not taken.
        size_t start = 0;
        while (true) {
            const size_t lf = bytes.find('\n', start);
            if (lf == std::string::npos)
                break;
            size_t end = lf;
            if (end > start && bytes[end - 1] == '\r')
                --end;
            std::string line = bytes.substr(start, end - start);
            std::replace(line.begin(), line.end(), '\0', '*');
            DatLines.add(std::move(line));
            start = lf + 1;
        }
        if (DatLines.count() > 0) {
            // A log from elsewhere may be in EUC-JP or UTF-8, or begin with
            // a byte-order mark; what Shift_JIS lacks stays readable as a
            // character reference.
            const bool marked = DatLines[0].starts_with(kUtf8ByteOrderMark);
            std::string text = DatLines.text();
            // Logs kept here are kept in Shift_JIS: that decides text
            // that reads whole in more than one charset.
            const IncomingCharset charset =
                IncomingTextToSjis(text, {}, IncomingCharset::ShiftJis, UnmappedChar::Reference);
            if (marked || charset == IncomingCharset::EucJp || charset == IncomingCharset::Utf8)
                DatLines.setText(text);
        }
    }

    DatFormat = -1;
    FieldCount = -1;
    if (DatLines.count() > 0) {
        const std::string& first = DatLines[0];
        // A log in which no line reads still gets a layout, from line 1.
        if (!DetectDatFormat(DatLines.lines(), DatFormat, FieldCount)) {
            DatFormat = first.find("<>") != std::string::npos ? 0 : 1;
            FieldCount = CountOccurrences(DatFormat == 0 ? "<>" : ",", first);
        }
        DatFields fields;
        ParseDatLine(first, DatFormat, FieldCount, std::string_view(), fields);
        Title = DecodeHtmlEntities(fields.title);
    }

    PostCount = DatLines.count();
    NewPostCount = 0;
    LogSize = logSizeOf(DatLines);
    // Where the server's log held ends is known only from a state line that
    // describes this log (loadStateLine); until then nothing of it is.
    FetchedBytes = 0;
    LastBodySize = 0;
    LastFetch.clear();
    LastPost.clear();
    ServerModified.clear();
    SubCaption.clear();
    SetReadingPlace(0, {});
    Degree = 6;
}

void TCh2Thread::loadStateLine()
{
    if (!Board || !Board->Net)
        return;
    const StringList& lines = Board->Net->ResLines;
    const std::string id = stateLineThreadId(DatUrl);
    const int logSize = logSizeOf(DatLines);
    bool describesLog = false;
    for (int i = 0; i < lines.count(); ++i) {
        if (!stateLineNamesThread(lines[i], id))
            continue;
        const std::string rest = lineValue(lines[i]);
        int count = 0, size = 0, fetched = 0;
        // A line whose count or size is no number is passed over.
        if (!parseDecimal(ExtractField(rest, "\t", 0), count) || !parseDecimal(ExtractField(rest, "\t", 1), size))
            continue;
        const ResEntry e = Board->Net->ParseResEntry(i);
        PostCount = e.count;
        LogSize = e.size;
        Title = e.title;
        LastFetch = e.lastFetch;
        LastPost = e.lastModified;
        SubCaption = e.subCaption;
        SetReadingPlace(e.scroll, ParseReadingAnchorField(
                                      trimText(ExtractField(rest, "\t", kStateLineReadingAnchorField)), e.scroll));
        Degree = e.degree;
        FetchedBytes = e.fetchedBytes;
        ServerModified = trimText(ExtractField(rest, "\t", kStateLineServerModifiedField));
        // The charset the server's log came in is the server's, whatever
        // the line says of the log held.
        LogCharset = static_cast<int>(IncomingCharsetOfLabel(trimText(ExtractField(rest, "\t", kStateLineCharsetField))));
        // What the line says of the server's log is about the log it was
        // written with. It describes the log held when its post count and
        // its size (Shift_JIS, one-byte line ends) are this log's, and it
        // gives its own count of the server's bytes: a line without one
        // would leave only the log's size, which is not the server's count
        // on a board in EUC-JP or UTF-8, nor on any board once the log is
        // not the one the server sent.
        describesLog = count == DatLines.count() && size == logSize &&
                       parseDecimal(ExtractField(rest, "\t", 8), fetched);
        break;
    }

    // The log and its state line are written one after the other: a run
    // killed in between leaves a line that describes an earlier log, and a
    // log may have come without a line (or been changed by hand). The log
    // then decides the counts, and the line is trusted for nothing of the
    // server's log: not where it ends (its byte count, on any board) nor
    // its time. With nothing of it known, the next fetch takes the log
    // whole once, and only the posts after those held are new (all of
    // them, in place of those held, when the server's log no longer begins
    // with them). The line's own values (title, caption, importance,
    // scroll position) stay.
    if (!describesLog) {
        PostCount = DatLines.count();
        LogSize = logSize;
        FetchedBytes = 0;
        ServerModified.clear();
    }
}

void TCh2Thread::SetReadingPlace(int scrollTop, const ReadingAnchor& anchor)
{
    ScrollTop = scrollTop;
    TopAnchor = anchor;
}

std::string TCh2Thread::WithReadingAnchor(const std::string& line) const
{
    return WithStateLineField(line, kStateLineReadingAnchorField, ReadingAnchorField(TopAnchor, ScrollTop));
}

void TCh2Thread::Free()
{
    if (Freed.exchange(true))
        return;
    std::shared_ptr<TCh2Thread> self = shared_from_this();
    if (Editor && Editor->isShowing())
        Editor->close();
    if (Browser)
        Browser->setThread(nullptr);
    if (RenewTimer) {
        RenewTimer->stop();
        RenewTimer.reset();
    }
    // A running display worker takes Freed as its request to terminate.
    if (DisplayWorker)
        Browser = nullptr;
    if (Browser) {
        int top = 0;
        ReadingAnchor anchor;
        if (Browser->readingPlace(top, anchor))
            SetReadingPlace(top, anchor);
    }
    SaveIndex();
    Browser = nullptr;
    Editor = nullptr;

    if (Board) {
        auto& threads = Board->Threads;
        const auto it = std::find(threads.begin(), threads.end(), self);
        if (it != threads.end()) {
            threads.erase(it);
            if (threads.empty() && !Board->ListView && !Board->Freed)
                Board->Free();
        }
    }
}

bool TCh2Thread::SaveLog(LineFileDraft* draft)
{
    std::lock_guard<std::recursive_mutex> lock(ListLock);
    if (BrowseOnly || DatLines.count() == 0)
        return true;
    const std::string path = LogFilePath();
    if (path.empty())
        return false;
    ensureFolder(GetUrlDir(path, false));
    // A first fetch wrote the log as it came: where that holds exactly the
    // lines, it only has to be put in place.
    bool ok = draft && draft->path() == path && draft->holds(DatLines.lines()) && draft->commit();
    // A renew adds posts after those the log holds: they go after them, and
    // a long thread's log is not written whole again for a few posts. A log
    // that holds anything else is written whole.
    if (!ok) {
        switch (appendLinesAfterPrefix(path, DatLines.lines(), "\r\n")) {
        case AppendOutcome::Appended:
        case AppendOutcome::Same:
            ok = true;
            break;
        case AppendOutcome::NotAPrefix:
        case AppendOutcome::Failed:
            ok = logFileHolds(path, DatLines) || DatLines.saveToFile(path);
            break;
        }
    }

    if (trimText(Title).empty()) {
        DatFields fields;
        ParseDatLine(DatLines[0], DatFormat, FieldCount, std::string_view(), fields);
        Title = cleanListField(DecodeHtmlEntities(fields.title));
        if (!Title.empty() && Title.back() == ' ')
            Title.pop_back();
    }
    if (LogSize <= 0)
        LogSize = logSizeOf(DatLines);

    if (Board && Board->Net) {
        TCh2Net* net = Board->Net;
        const int index = IndexOfStateLine(net->ResLines, DatUrl);
        if (Degree == 0)
            Degree = 6;
        net->PutResEntry(index, DatUrl, PostCount, LogSize, Title, LastFetch, LastPost, SubCaption, ScrollTop,
                         Degree, FetchedBytes);
        const int at = index >= 0 && index < net->ResLines.count() ? index : net->ResLines.count() - 1;
        std::string& line = net->ResLines[at];
        line = WithStateLineField(line, kStateLineServerModifiedField, cleanListField(ServerModified));
        line = WithStateLineField(line, kStateLineCharsetField,
                                  IncomingCharsetLabel(static_cast<IncomingCharset>(LogCharset.load())));
        line = WithReadingAnchor(line);
        ok = net->SaveList(0) && ok;
    }
    return ok;
}

bool TCh2Thread::SaveIndex()
{
    {
        std::lock_guard<std::recursive_mutex> lock(ListLock);
        if (!Cfg.Main.LogSave.get() || BrowseOnly || DatLines.count() == 0)
            return true;
    }
    bool ok = true;
    if (Board && Board->Net) {
        TCh2Net* net = Board->Net;
        const int index = IndexOfStateLine(net->ResLines, DatUrl);
        if (index >= 0) {
            std::string line = WithStateLineField(net->ResLines[index], 6, IntToText(ScrollTop));
            line = WithReadingAnchor(line);
            if (ExtractField(lineValue(line), "\t", 7) == "0")
                line = WithStateLineField(line, 7, "6");
            net->ResLines[index] = line;
            ok = net->SaveList(0);
        }
    }

    const std::string sound = trimText(cleanListField(RenewSound));
    const bool soundChanged = !RenewSound.empty() && RenewSound != Cfg.Main.RenewSoundFN;
    if (!soundChanged && Thumbnail == ThumbnailAtLoad)
        return ok;
    const std::string path = IndexFilePath();
    if (path.empty())
        return false;
    StringList index;
    index.loadFromFile(path);
    auto putLine = [&](const std::string& prefix, const std::string& line) {
        for (int i = 0; i < index.count(); ++i) {
            if (index[i].compare(0, prefix.size(), prefix) == 0) {
                index[i] = line;
                return;
            }
        }
        index.add(line);
    };
    putLine("RenewSoundFN=", "RenewSoundFN=" + sound);
    putLine("Thumbnail=", "Thumbnail=" + IntToText(Thumbnail));
    ensureFolder(GetUrlDir(path, false));
    return index.saveToFile(path) && ok;
}

void TCh2Thread::MoveUrl(const std::string& newUrl)
{
    if (newUrl.empty() || DatUrl.find(newUrl) != std::string::npos)
        return;
    const std::string oldHost = GetUrlHost(DatUrl);
    const std::string newLog = DatUrlToLogPath(newUrl);
    // A new address that gives no safe log path inside the log folder is not
    // followed: the thread keeps its address and its log.
    if (newLog.empty())
        return;

    const std::string oldPath = LogFilePath();
    const std::string newPath = Cfg.LogPath + newLog;
    // The thread's files move only inside the log folder, never through a
    // folder that is a link (it could lead anywhere on the disk).
    const bool filesMove = !LogFile.empty() && oldPath != newPath &&
                           pathBelow(Cfg.LogPath, LogFile, false) == PathBelow::Sound &&
                           pathBelow(Cfg.LogPath, newLog, false) == PathBelow::Sound;
    if (filesMove && logEntryAt(oldPath) == LogEntry::File && logEntryAt(newPath) == LogEntry::File) {
        // Of the two logs of the thread the larger stays, under the new name.
        if (fileSize(newPath) < fileSize(oldPath)) {
            MoveFileReplacing(fs::u8path(oldPath), fs::u8path(newPath));
        } else {
            std::error_code ec;
            fs::remove(fs::u8path(oldPath), ec);
        }

        if (Board && Board->Net) {
            // The old address's state line goes; the new one is written
            // by the next SaveLog.
            StringList& res = Board->Net->ResLines;
            const int old = IndexOfStateLine(res, DatUrl);
            if (old >= 0)
                res.remove(old);
        }
        if (Ch2Obj && Board) {
            const std::string oldBoard = BoardUrlOnHost(oldHost, Board->Folder);
            auto rewrite = [&](StringList& lines, int which) {
                for (int i = 0; i < lines.count(); ++i) {
                    // This thread's line: on the old board's server, by any
                    // spelling of it, and in its folder, each whole (a thread
                    // of the same key on a server whose name holds the old
                    // one's is another).
                    const std::string url = trimText(ExtractField(trimText(lines[i]), "\t", 3));
                    if (!UrlIsInBoard(url, oldBoard) || !nameHasKey(url, Key))
                        continue;
                    // Its address, written by either scheme and any spelling
                    // of the old server, goes onto the board's address.
                    const std::string onOld = UrlInBoard(url, oldBoard);
                    const std::string oldDir = GetUrlDir(oldBoard, false);
                    if (onOld.size() >= oldDir.size()) {
                        const std::string moved = Board->Url + onOld.substr(oldDir.size());
                        const size_t at = lines[i].find(url);
                        if (at != std::string::npos)
                            lines[i].replace(at, url.size(), moved);
                    }
                    Ch2Obj->SaveLists(which);
                    return;
                }
            };
            rewrite(Ch2Obj->BookMarkLines, 0);
            rewrite(Ch2Obj->StoreLines, 1);
        }
    }
    // Its index (hidden posts, reading marks, name and mail, thumbnails,
    // renew sound) and its memo go with it, whichever log stayed: a log
    // left under the old name (the next SaveLog writes the whole log under
    // the new one) is no longer the thread's.
    if (filesMove) {
        for (const char* beside : {".idx", ".mem"})
            moveBesideLog(replaceExtension(oldPath, beside), replaceExtension(newPath, beside));
    }
    DatUrl = newUrl;
    LogFile = newLog;
}

std::string TCh2Thread::GetUrl(int kind, bool last50) const
{
    const std::string source = LogFile.empty() ? DatUrl : LogFile;
    std::string name = lowerAscii(GetLastPathSegment("/" + source));
    name = sjisReplaceAll(name, ".dat", "", true);
    name = sjisReplaceAll(name, ".html", "", true);
    const std::string folder = Board ? Board->Folder : std::string();
    const bool mainNet = Board && Board->Net && Board->Net->Kind == 0;

    if (mainNet) {
        if (kind == 0)
            return HttpSchemeOf(DatUrl) + GetUrlHost(DatUrl) + "/test/read.cgi/" + folder + "/" + name + "/" +
                   (last50 ? "l50" : "");
        if (kind == 2) {
            const std::string gateway = Cfg.Main.MobileType == 2 ? kMobileGateway2 : kMobileGateway1;
            return gateway + folder + "/" + name + "/" + (last50 ? "1-" : "");
        }
        return DatUrl;
    }
    const int script = Board ? Board->ScriptType : 0;
    if (script == 0) {
        if (kind != 0 || !Board)
            return DatUrl;
        std::string boardUrl = Board->Url;
        if (!boardUrl.empty())
            boardUrl.pop_back();
        return GetUrlDir(boardUrl, false) + "test/read.cgi/" + folder + "/" + name + "/" + (last50 ? "l50" : "");
    }
    if (script == 1) {
        std::string key = sjisReplaceAll(Key, folder + "_", "");
        key = sjisReplaceAll(key, "b", "", true);
        std::string url = sjisReplaceAll(Board->PostUrl, "megabbs.cgi", "readres.cgi", true);
        url += "bo=" + folder + "&vi=" + key;
        if (last50)
            url += "&rm=50";
        return url;
    }
    return {};
}

void TCh2Thread::RenderLines(int kind, StringList& lines, int appendFrom)
{
    if (ThreadRenderer* renderer = threadRenderer())
        renderer->renderLines(*this, kind, lines, appendFrom);
}

int TCh2Thread::RenderLogLines(int kind, int from, int count)
{
    ThreadRenderer* renderer = threadRenderer();
    if (!renderer)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(ListLock);
    const int held = DatLines.count();
    if (from < 0 || from >= held || count <= 0)
        return 0;
    count = std::min(count, held - from);
    renderer->renderLineSpan(*this, kind,
                             std::span<const std::string>(DatLines.lines())
                                 .subspan(static_cast<size_t>(from), static_cast<size_t>(count)),
                             from + 1);
    return count;
}

void TCh2Thread::LoadFilters(StringList& lines)
{
    if (ThreadRenderer* renderer = threadRenderer())
        renderer->loadFilters(*this, lines);
}
