#include "model/fetch/TThBookRound.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "model/lists/BookmarkRows.h"
#include "model/lists/BookmarkTree.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/ModelTexts.h"
#include "model/fetch/SubjectFetch.h"
#include "model/fetch/SubjectLine.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/fetch/TThBoard.h"
#include "platform/files/AtomicFile.h"
#include "platform/jobs/LiveSet.h"
#include "platform/text/Sjis.h"
#include "platform/files/WriteBehind.h"
#include "shared/settings/Settings.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

constexpr int kDefaultTimeOutSecs = 30;
constexpr int kTrayBusy = 1;
constexpr int kTrayIdle = 0;
constexpr int kFavourites = 0;

const std::string& textDone()
{
    static const std::string t = utf8ToSjis("更新を完了しました。");
    return t;
}
const std::string& textUpdatedCount()
{
    static const std::string t = utf8ToSjis("更新スレッド数：");
    return t;
}
const std::string& textSummaryMark()
{
    static const std::string t = utf8ToSjis("□□□□□");
    return t;
}

std::string fourDigits(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

bool isRegularFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

// The file-name part of a path written with "/" or "\".
std::string fileNamePart(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

int intOr(const std::string& text, int fallback)
{
    int v = 0;
    return parseDecimal(trimText(text), v) ? v : fallback;
}

// A status step of a request in flight: queued, not waited for, since the
// status bar needs no answer and the patrol should not stall on the main
// thread for every progress step. The steps that end the patrol still wait.
void postStatus(const std::string& text, int pane, int progress, bool refresh)
{
    StatusData status;
    status.text = text;
    status.pane = pane;
    status.progress = progress;
    status.refresh = refresh;
    runOnMainThread([status] { SetStatusText(status); });
}

// A list as a stored file holds it: every line ended by CR LF.
std::string listText(const std::vector<std::string>& lines)
{
    size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// The count of a state line: its value's text up to the next "=" or TAB.
bool stateLineCount(const std::string& line, int& count)
{
    const std::string value = lineValue(line);
    return parseDecimal(value.substr(0, value.find_first_of("=\t")), count);
}

// Every patrol alive, so the stop command can reach them.
LiveSet<TThBookRound>& livePatrols()
{
    static auto* patrols = new LiveSet<TThBookRound>;  // lives as long as the program
    return *patrols;
}

}  // namespace

void TThBookRound::TerminateAll()
{
    livePatrols().forEach([](TThBookRound* patrol) { patrol->terminate(); });
}

TThBookRound::TThBookRound(bool createSuspended, int /*reserved*/)
{
    setUp(false);
    if (!createSuspended)
        start();
}

TThBookRound::TThBookRound(bool createSuspended, bool boardMode)
{
    setUp(boardMode);
    if (!createSuspended)
        start();
}

void TThBookRound::setUp(bool boardMode)
{
    livePatrols().add(this);
    BoardMode = boardMode;
    setFreeOnTerminate(true);
    ExePath = Cfg.ExePath;
    LogPath = Cfg.LogPath;

    const NetSettings net = netSettingsSnapshot();
    IdHTTP = std::make_unique<HttpClient>();
    const int timeoutMs = (net.TimeOut > 0 ? net.TimeOut : kDefaultTimeOutSecs) * 1000;
    IdHTTP->setTimeouts(timeoutMs, timeoutMs);
    IdHTTP->setUserAgent(net.UserAgent);
    if (net.ProxyRead)
        IdHTTP->setProxy(net.ProxyServ, net.ProxyPort, net.ProxyUser, net.ProxyPass);
    else
        IdHTTP->setProxy("", 0, "", "");

    ModelUiHost* host = modelUiHost();
    if (!Ch2Obj || !host)
        return;

    if (BoardMode) {
        const StringList& lines = Ch2Obj->BoardBookMarkLines;
        const int rows = host->boardBookmarkRowCount();
        for (int r = 0; r < rows; ++r) {
            const int i = lines.indexOfObject(host->boardBookmarkItem(r));
            if (i >= 0)
                Boards.push_back({r, ExtractField(lines[i], "\t", 1), trimText(ExtractField(lines[i], "\t", 2))});
        }
        for (int kind : {0, 99}) {
            if (const TCh2Net* n = Ch2Obj->FindNetByKind(kind))
                StateLines.insert(StateLines.end(), n->ResLines.lines().begin(), n->ResLines.lines().end());
        }
        return;
    }

    Walk = walkBelowSelection();
}

std::vector<TThBookRound::WalkItem> TThBookRound::walkBelowSelection()
{
    // Thread mode: the nodes below the selected one, with the lines they stand for.
    std::vector<WalkItem> walk;
    ModelUiHost* host = modelUiHost();
    TreeUi* tree = host && Ch2Obj ? host->bookmarkTree(kFavourites) : nullptr;
    const UiHandle start = tree ? tree->selectedNode() : nullptr;
    if (!start)
        return walk;
    const StringList& lines = Ch2Obj->BookMarkLines;
    const int startLevel = tree->level(start);
    const int count = tree->nodeCount();
    for (int j = tree->absoluteIndex(start) + 1; j >= 1 && j < count; ++j) {
        const UiHandle node = tree->nodeAt(j);
        if (!node || tree->level(node) <= startLevel)
            break;
        // A tree built from the lines holds line j at node j.
        const int index = j < lines.count() && lines.object(j) == node ? j : lines.indexOfObject(node);
        if (index < 0)
            continue;
        walk.push_back({node, index, trimText(lines[index]), tree->nodeImage(node)});
    }
    return walk;
}

int TThBookRound::FavouritesBelowSelection()
{
    std::vector<std::string> lines;
    for (WalkItem& item : walkBelowSelection())
        lines.push_back(std::move(item.line));
    return bookmarkRowCount(lines);
}

TThBookRound::~TThBookRound()
{
    livePatrols().remove(this);
    terminate();
    waitFor(-1);
    if (busyCounted_) {
        synchronizeWithMainThread([] {
            if (ModelUiHost* host = modelUiHost())
                host->busyAnimationStep(-1);
        });
    }
}

std::string TThBookRound::CleanText(const char* data, int length)
{
    return TThBoard::CleanText(data, length);
}

void TThBookRound::execute()
{
    // One hand-over to begin with: the busy signs, and the favourites' old
    // marks cleared.
    synchronize([this] {
        if (ModelUiHost* host = modelUiHost()) {
            host->setTrayIconIndex(kTrayBusy);
            host->busyAnimationStep(1);
            busyCounted_ = true;
        }
        if (!BoardMode)
            clearFavouriteMarks();
    });
    // The last step runs however the walk ends (an exception included):
    // every hand-over queued before it, which uses this worker, has run by
    // the time the worker is seen to end.
    struct LastStep {
        TThBookRound* self;
        ~LastStep()
        {
            self->synchronize([] {
                if (ModelUiHost* host = modelUiHost())
                    host->setTrayIconIndex(kTrayIdle);
            });
        }
    } lastStep{this};
    if (BoardMode)
        PatrolBoardBookmarks();
    else
        walkFavourites();
}

void TThBookRound::clearFavouriteMarks()
{
    ModelUiHost* host = modelUiHost();
    ThreadListUi* list = host ? host->fixedThreadList(kFavourites) : nullptr;
    if (!list)
        return;
    list->scrollToTop();
    for (int i = 0; i < list->rowCount(); ++i) {
        ThreadListRow row = list->row(i);
        if (row.cells.size() > 5 && !row.cells[5].empty()) {
            row.cells[5].clear();
            list->setRow(i, row);
        }
    }
}

void TThBookRound::walkFavourites()
{

    updated_ = 0;
    WriteBehind stores;
    std::map<std::string, FetchedList> fetched;  // by subject URL, lower case
    // Marks wait here until the next hand-over: before each fetch (with the
    // picture of the thread whose list is fetched) and at the end. A
    // hand-over is queued for the main thread and not waited for: the next
    // list is fetched meanwhile. Hand-overs and the patrol's other main-thread
    // steps run in the order they were queued.
    std::vector<PendingMark> pending;
    auto handOver = [&](const WalkItem* examined) {
        if (pending.empty() && !examined)
            return;
        postToMainThreadInOrder([this, marks = std::move(pending), examined]() mutable {
            // The list's rows are read once for all the marks handed over,
            // and the list repainted once after them.
            ModelUiHost* host = modelUiHost();
            ThreadListUi* list = host && !marks.empty() ? host->fixedThreadList(kFavourites) : nullptr;
            std::unordered_map<std::string, int> rowOf;
            if (list) {
                for (int i = 0; i < list->rowCount(); ++i) {
                    ThreadListRow row = list->row(i);
                    if (row.cells.size() > 8)
                        rowOf.emplace(std::move(row.cells[8]), i);
                }
            }
            for (PendingMark& p : marks) {
                Result = p.data;
                SyncMarks(p.item, p.url, p.netKind, p.listed, &rowOf);
                if (p.listed && Result.localCount < p.data.subjectCount)
                    ++updated_;
            }
            if (list)
                list->repaint();
            if (examined)
                applyNodePicture(*examined, BookmarkImage::Selected);
        });
        pending.clear();
    };

    for (const WalkItem& item : Walk) {
        if (terminated())
            break;
        const BookmarkFields f = parseBookmarkLine(item.line);
        const std::string& url = f.url;
        // Past logs, threads missing from their board's list at the last look,
        // and Mega BBS logs (whose names never meet their board's list) are
        // not checked.
        const bool megaBbs = f.bbsType == "1" || url.find("/txt/") != std::string::npos;
        if (f.kind != "1" || url.find("/kako/") != std::string::npos || megaBbs ||
            (item.image >= 16 && item.image <= 19))
            continue;

        bool examining = false;
        try {
            const int orig = item.image;
            const std::string boardUrl = boardUrlOfDatUrl(url);
            SubjectUrl = boardUrl + "subject.txt";
            const std::string folder = BoardLogFolderOf(boardUrl);
            const std::string key = GetLastPathSegment(url);
            const std::string fetchKey = lowerAscii(SubjectUrl);

            auto it = fetched.find(fetchKey);
            if (it == fetched.end()) {
                // Shown as under examination while its board's list comes;
                // a list at hand gives the marks at once.
                handOver(&item);
                examining = true;
                FetchedList list;
                const Fetch r = FetchSubject(f.title);
                if (r == Fetch::Cancelled) {
                    setNodePicture(item, orig);
                    break;
                }
                list.ok = r == Fetch::Done;
                if (list.ok) {
                    list.lines = std::move(SubjectLines);
                    if (!list.lines.empty()) {
                        // The board's stored list, as the thread-list worker keeps
                        // it: a cache, fetched again at will, so not flushed. It is
                        // written while the next list comes, and left as it is when
                        // it has not changed.
                        // The tag is the status bar's text when the write fails.
                        const std::string file = LogPath + folder + "subject.txt";
                        if (folder.empty())
                            SetStatus(listErrorText(ListError::Save, "Error:" + SubjectUrl), 0, 0, false);
                        else if (!ensureFolder(LogPath + folder))
                            SetStatus(listSaveErrorText(file), 0, 0, false);
                        else
                            stores.write(file, listText(list.lines), FileFlush::NoSync, listSaveErrorText(file));
                    }
                }
                it = fetched.emplace(fetchKey, std::move(list)).first;
            }
            if (!it->second.ok) {
                if (examining)
                    setNodePicture(item, orig);
                continue;
            }

            const std::vector<std::string>& lines = it->second.lines;
            const int total = static_cast<int>(lines.size());
            const int index = total > 0 ? IndexOfSubjectLine(lines, key) : -1;
            PendingMark mark;
            mark.item = item;
            mark.url = url;
            mark.netKind = intOr(f.netKind, -1);
            mark.listed = index >= 0;
            mark.data.node = item.node;
            mark.data.image = orig;
            mark.data.key = key;
            if (index >= 0) {
                std::string dat, title;
                ParseSubjectLine(lines[static_cast<size_t>(index)], dat, title, mark.data.subjectCount);
            }
            mark.data.position = fourDigits(index + 1) + "/" + fourDigits(total);
            pending.push_back(std::move(mark));
        } catch (const std::exception& e) {
            SetStatus(utf8ToSjis("巡回中にエラーが起きました (Error:") + e.what() + ")", 0, 0, false);
            if (examining)
                setNodePicture(item, item.image);
        } catch (...) {
            if (examining)
                setNodePicture(item, item.image);
        }
    }
    handOver(nullptr);
    // Every list is on disk before the patrol says it is done.
    for (const std::string& failed : stores.finish())
        SetStatus(failed, 0, 0, false);

    finishPatrol();
}

// The patrol's last steps, on the main thread in one hand-over: the two
// status texts, then the sound and the tray when threads were updated.
void TThBookRound::finishPatrol()
{
    std::string path = trimText(Cfg.Main.BRSoundFN.get());
    if (!isRegularFile(path))
        path = ExePath + fileNamePart(path);
    const bool play = isRegularFile(path);
    auto status = [](const std::string& text, int pane, bool refresh) {
        StatusData data;
        data.text = text;
        data.pane = pane;
        data.refresh = refresh;
        return data;
    };
    // Runs after every hand-over, so the count is complete.
    synchronize([&] {
        const int updated = updated_;
        SetStatusText(status(textDone(), 0, false));
        SetStatusText(status(textUpdatedCount() + std::to_string(updated), 2, true));
        if (updated <= 0)
            return;
        ModelUiHost* host = modelUiHost();
        if (!host)
            return;
        if (play)
            host->playSound(path);
        host->setTrayAnimate(true);
    });
}

bool TThBookRound::stillSameNode(const WalkItem& item, TreeUi* tree) const
{
    if (!tree || !Ch2Obj || !item.node)
        return false;
    const StringList& lines = Ch2Obj->BookMarkLines;
    return item.index < lines.count() && lines.object(item.index) == item.node &&
           trimText(lines[item.index]) == item.line && tree->nodeAt(item.index) == item.node;
}

void TThBookRound::setNodePicture(const WalkItem& item, int picture)
{
    synchronize([&] { applyNodePicture(item, picture); });
}

void TThBookRound::applyNodePicture(const WalkItem& item, int picture)
{
    ModelUiHost* host = modelUiHost();
    TreeUi* tree = host ? host->bookmarkTree(kFavourites) : nullptr;
    if (picture >= 0 && stillSameNode(item, tree))
        tree->setNodeImage(item.node, picture, BookmarkImage::Selected);
}

void TThBookRound::SyncMarks(const WalkItem& item, const std::string& url, int netKind, bool listed,
                             const std::unordered_map<std::string, int>* rowOf)
{
    if (!Ch2Obj)
        return;
    // The thread's state line.
    if (listed) {
        if (const TCh2Net* net = Ch2Obj->FindNetByKind(netKind)) {
            const int i = IndexOfStateLine(net->ResLines, url);
            int count = 0;
            if (i >= 0 && parseDecimal(trimText(ExtractField(lineValue(net->ResLines[i]), "\t", 0)), count))
                Result.localCount = count;
        }
    }

    const int d = Result.subjectCount - Result.localCount;
    const int picture = d > 0 ? newPostPicture(Result.image) : Result.image;
    ModelUiHost* host = modelUiHost();
    TreeUi* tree = host ? host->bookmarkTree(kFavourites) : nullptr;
    if (picture >= 0 && stillSameNode(item, tree))
        tree->setNodeImage(item.node, picture, BookmarkImage::Selected);

    ThreadListUi* list = host ? host->fixedThreadList(kFavourites) : nullptr;
    if (!list)
        return;
    auto mark = [&](int i, ThreadListRow row) {
        row.cells[1] = Result.position;
        row.cells[3] = std::to_string(Result.subjectCount);
        row.cells[4] = std::to_string(Result.localCount);
        if (d > 0)
            row.cells[5] = std::to_string(d);
        if (picture >= 0)
            row.image = picture;
        list->setRow(i, row);
    };
    if (rowOf) {
        const auto found = rowOf->find(Result.key);
        if (found == rowOf->end() || found->second >= list->rowCount())
            return;
        ThreadListRow row = list->row(found->second);
        // The row still names the thread (nothing runs between the look-up
        // and here, but a row is never marked on trust).
        if (row.cells.size() > 8 && row.cells[8] == Result.key)
            mark(found->second, std::move(row));
        return;
    }
    for (int i = 0; i < list->rowCount(); ++i) {
        ThreadListRow row = list->row(i);
        if (row.cells.size() <= 8 || row.cells[8] != Result.key)
            continue;
        mark(i, std::move(row));
        list->repaint();
        break;
    }
}

bool TThBookRound::PatrolBoardBookmarks()
{
    std::vector<std::string> summary;
    for (const BoardRow& b : Boards) {
        if (terminated())
            return false;
        const int row = b.row;
        synchronize([row] {
            if (ModelUiHost* host = modelUiHost())
                host->selectBoardBookmarkRow(row);
        });
        const std::string dir = GetUrlDir(b.url, false);
        SubjectUrl = dir + "subject.txt";
        try {
            const Fetch r = FetchSubject(b.name);
            if (r == Fetch::Cancelled)
                return false;
            if (r == Fetch::Failed)
                SubjectLines.clear();
            summary.push_back(textSummaryMark() + dir + "<" + std::to_string(SubjectLines.size()));

            // The board's logged threads by dat file name, with their counts:
            // those on its server, by any spelling of it, and in its folders,
            // each whole (a board in a folder of it is another). The folder
            // mark first passes over the lines of other boards unread.
            std::unordered_map<std::string, int> logged;
            const std::string mark = BoardFolderMark(dir);
            for (const std::string& line : StateLines) {
                const std::string name = lineName(line);
                int count = 0;
                if (!dir.empty() && HoldsBoardFolderMark(name, mark) && UrlIsInBoard(name, dir) &&
                    stateLineCount(line, count))
                    logged.emplace(GetLastPathSegment(name), count);
            }
            for (const std::string& line : SubjectLines) {
                const auto found = logged.find(std::string(SubjectLineDatName(line)));
                if (found == logged.end())
                    continue;
                std::string dat, title;
                int subjectCount = 0;
                ParseSubjectLine(line, dat, title, subjectCount);
                if (found->second < subjectCount) {
                    BoardUrl = dir;
                    synchronize([this] { SyncBoardMark(); });
                    break;
                }
            }
        } catch (const std::exception& e) {
            SetStatus(utf8ToSjis("巡回中にエラーが起きました (Error:") + e.what() + ")", 0, 0, false);
        } catch (...) {
        }
    }
    StringList out;
    out.lines() = summary;
    if (!out.saveToFile(ExePath + "_R.txt"))
        SetStatus(utf8ToSjis("保存できませんでした (Error:_R.txt)"), 0, 0, false);
    return true;
}

void TThBookRound::SyncBoardMark()
{
    if (!Ch2Obj)
        return;
    TCh2Board* b = Ch2Obj->FindOrCreateBoard(BoardUrl);
    if (!b)
        return;
    b->SetCurrent();
    b->Open(true, Cfg.Main.OnLine.get(), false);
}

TThBookRound::Fetch TThBookRound::FetchSubject(const std::string& errorTitle)
{
    SubjectLines.clear();
    IdHTTP->setUserAgent(netSettingsSnapshot().UserAgent);
    lastProgress_ = -1;

    bool began = false;
    HttpRequest request;
    request.url = SubjectUrl;
    request.maxBodyBytes = kHttpLogBodyCap;
    request.headers = {{"Accept-Encoding", "gzip"}, {"Pragma", "no-cache"}};
    request.onConnected = [this] { OnHttpConnected(); };
    request.onResponseBegin = [this, &began](const HttpResponse& r) {
        began = true;
        OnHttpWorkBegin(r.header("Content-Encoding"));
    };
    request.onProgress = [this](int64_t received, int64_t total, const HttpResponse&) {
        OnHttpWork(received, total);
        return !terminated();
    };
    request.cancelRequested = [this] { return terminated(); };

    const HttpResponse answer = IdHTTP->get(request);
    if (began)
        OnHttpWorkEnd();
    if (terminated())
        return Fetch::Cancelled;

    const SubjectBody body = unpackSubjectBody(answer);
    if (!body.ok) {
        reportError(errorTitle, body.error, body.status);
        return Fetch::Failed;
    }
    StringList lines;
    lines.setText(body.text);
    SubjectLines = std::move(lines.lines());
    return Fetch::Done;
}

void TThBookRound::reportError(const std::string& title, const std::string& error, int status)
{
    SetStatus(httpFailureText(error, SubjectUrl, title), 0, 0, false);
    if (status >= 300) {
        // The last failed answer, as the thread download records it.
        StringList code;
        code.add(cleanListField(title));
        code.add(std::to_string(status));
        code.saveToFile(ExePath + "ErrorCode.txt");
    }
}

void TThBookRound::SetStatus(const std::string& text, int pane, int progress, bool refresh)
{
    Status.text = text;
    Status.pane = pane;
    Status.progress = progress;
    Status.refresh = refresh;
    synchronize([this] { SyncStatus(); });
}

void TThBookRound::SyncStatus()
{
    SetStatusText(Status);
}

void TThBookRound::OnHttpConnected()
{
    postStatus(GetUrlDir(SubjectUrl, false) + ModelText::Connected(), 0, 0, true);
}

void TThBookRound::OnHttpWorkBegin(const std::string& contentEncoding)
{
    setGaugeColorFor(contentEncoding);
}

void TThBookRound::OnHttpWork(int64_t received, int64_t contentLength)
{
    if (SubjectUrl.find("subject.txt") == std::string::npos)
        return;
    const int progress = contentLength > 0 ? static_cast<int>(received * 100 / contentLength) : 0;
    // One status step per percent, not per piece of the body.
    if (progress == lastProgress_)
        return;
    lastProgress_ = progress;
    postStatus("-", 0, progress, true);
}

void TThBookRound::OnHttpWorkEnd()
{
    // Three status steps, handed over in one.
    const std::string text = SubjectUrl + ModelText::Fetched();
    runOnMainThread([text] {
        SetStatusText(text, 0, 0, false);
        SetStatusText("", 2, 0, false);
        SetStatusText("", 3, 0, true);
    });
}
