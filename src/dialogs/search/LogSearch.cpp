#include "dialogs/search/LogSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "model/fetch/DatLine.h"
#include "platform/AtomicFile.h"
#include "platform/Sjis.h"
#include "shared/UrlHelpers.h"
#include "shared/TextHelpers.h"

namespace {

bool isTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

bool isLeadRange(unsigned char c) { return isSjisLead(c); }

// Tells which positions of a text start a character, asked in increasing
// order, without walking the text from its start for each. A byte that is
// not a lead byte always ends a character; the bytes between it and the
// position asked are all lead bytes (each also a valid second byte), so
// they pair off from there and the length of that run decides. The run is
// looked at back to the last start already known only, so the whole text
// is looked at about once however many positions are asked.
class CharacterStarts {
public:
    explicit CharacterStarts(const unsigned char* p) : p_(p) {}
    bool at(size_t i)
    {
        size_t k = i;
        while (k > known_ && isLeadRange(p_[k - 1]))
            --k;
        // A lone lead byte (one not followed by a valid second byte) is a
        // character of its own.
        const bool start = (i - k) % 2 == 0 || !isTrail(p_[i]);
        known_ = start ? i : i - 1;
        return start;
    }

private:
    const unsigned char* p_;
    size_t known_ = 0;  // a character start at or before every position asked next
};

// Once a candidate turned out to lie inside a character, the next stretch
// of this many bytes is looked at byte by byte: where the bytes stand inside
// one character they usually stand in many (a line of ア, 83 41, searched
// for "A"), and asking memmem again for each would cost a call per byte.
constexpr size_t kDenseStretch = 256;
// How many stretches pass between looks at the stop flag.
constexpr unsigned kStopEvery = 64;

bool endsWithDat(std::string_view name)
{
    return name.size() >= 4 && name.substr(name.size() - 4) == ".dat";
}

std::string_view lineAt(std::string_view text, size_t start, size_t& next)
{
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
        end = text.size();
    next = end + 1;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool brokenLine(const DatFields& f)
{
    return f.message == kBrokenDatLineMarker && f.date == kBrokenDatLineMarker;
}

// The log's board folder: its folder below the log root without a past-log
// part ("/kako" and what follows).
std::string boardFolderOf(std::string_view relPath)
{
    std::string folder(relPath.substr(0, relPath.rfind('/') == std::string_view::npos ? 0 : relPath.rfind('/')));
    for (size_t p = folder.find("/kako"); p != std::string::npos; p = folder.find("/kako", p + 1)) {
        if (p + 5 == folder.size() || folder[p + 5] == '/') {
            folder.resize(p);
            break;
        }
    }
    return folder;
}

// "host/board" to "host/test/read.cgi/board"; "host/dir/board" to
// "host/dir/test/read.cgi/board".
std::string readPathOf(const std::string& folder)
{
    const size_t last = folder.rfind('/');
    if (last == std::string::npos)
        return folder;
    return folder.substr(0, last) + "/test/read.cgi" + folder.substr(last);
}

// What a search holds per log while it reads it. The title and the board
// are taken when the log's first row is added: a log whose candidates all
// turn out to be none costs no parse of its first line.
struct LogContext {
    std::string_view text;
    const BoardDirectory* boards = nullptr;
    const std::string* relPath = nullptr;
    int format = 0;
    int separators = 0;
    std::string title;
    BoardDirectory::Board board;
    std::string folder;
    std::string key;
    bool headDone = false;
    bool namesDone = false;
};

void readHead(LogContext& c, const BoardDirectory& boards, const std::string& relPath)
{
    size_t next = 0;
    const std::string_view first = lineAt(c.text, 0, next);
    // The layout comes from the first line, whatever the last log had.
    if (first.find("<>") != std::string_view::npos) {
        c.format = 0;
        c.separators = CountOccurrences("<>", first);
    } else {
        c.format = 1;
        c.separators = CountOccurrences(",", first);
    }
    c.boards = &boards;
    c.relPath = &relPath;
    c.headDone = true;
}

void readNames(LogContext& c)
{
    size_t next = 0;
    DatFields f;
    ParseDatLine(lineAt(c.text, 0, next), c.format, c.separators, std::string_view(), f);
    c.title = f.title;
    const std::string& relPath = *c.relPath;
    const std::string name = relPath.substr(relPath.rfind('/') + 1);
    c.key = name.substr(0, name.find('.'));
    c.folder = boardFolderOf(relPath);
    c.board = c.boards->lookup(c.folder);
    c.namesDone = true;
}

void addRow(LogContext& c, const DatFields& f, int number, std::vector<FoundPost>& out)
{
    if (!c.namesDone)
        readNames(c);
    FoundPost row;
    row.board = c.board.name.empty() ? c.folder : c.board.name;
    row.title = c.title;
    row.number = number;
    row.body = prepareFoundBody(f.message);
    row.url = c.board.url + "/" + c.key + "/";
    out.push_back(std::move(row));
}

}  // namespace

// --- BoardDirectory ---

void BoardDirectory::addNetwork(const std::vector<std::string>& boardLines) { nets_.push_back(boardLines); }

BoardDirectory::Board BoardDirectory::lookup(const std::string& folder) const
{
    Board b;
    const std::string needle = "/" + folder + "/";
    for (const auto& lines : nets_) {
        for (const std::string& line : lines) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string_view url = std::string_view(line).substr(tab + 1);
            const size_t at = url.find(needle);
            // Whole segments only: ".../news/" never names ".../newsplus/".
            if (at == std::string_view::npos || folder.empty())
                continue;
            b.name = line.substr(0, tab);
            // The read address takes the scheme the board is listed with.
            b.url = HttpSchemeOf(url) + readPathOf(folder);
            return b;
        }
    }
    // A board no list names: its log folder is the same for either scheme,
    // and opening the address finds the board's own.
    b.url = "http://" + readPathOf(folder);
    return b;
}

// --- PlainFinder ---

PlainFinder::PlainFinder(std::string_view needle, bool ignoreCase)
    // A text with no letter that has case reads the same in either case.
    : ignoreCase_(ignoreCase && sjisHasCase(needle))
{
    needle_ = ignoreCase_ ? sjisFoldCase(needle) : std::string(needle);
    foldBytes(needle_, probe_);
    // Only ASCII letters have case here when the folded text has no
    // two-byte letter left that a capital could have become.
    byteProbe_ = ignoreCase_;
    for (size_t i = 0; byteProbe_ && i < needle_.size(); ++i) {
        const auto c = static_cast<unsigned char>(needle_[i]);
        if (isSjisLead(c) && i + 1 < needle_.size()) {
            if (sjisHasCase(needle_.substr(i, 2)))
                byteProbe_ = false;
            ++i;
        }
    }
}

void PlainFinder::foldBytes(std::string_view s, std::string& out)
{
    out.resize(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    auto* d = reinterpret_cast<unsigned char*>(out.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        d[i] = static_cast<unsigned char>(static_cast<unsigned>(c - 'A') < 26u ? c | 0x20 : c);
    }
}

size_t PlainFinder::findInRaw(std::string_view raw, std::string_view probeHay, const std::atomic<bool>* stop) const
{
    if (!byteProbe_)
        return find(probeHay, 0, stop);
    return findWith(probeHay, raw, probe_, stop);
}

std::string PlainFinder::foldCase(std::string_view s) const
{
    return ignoreCase_ ? sjisFoldCase(s) : std::string(s);
}

void PlainFinder::foldCase(std::string_view s, std::string& out) const
{
    if (ignoreCase_)
        sjisFoldCase(s, out);
    else
        out.assign(s);
}

size_t PlainFinder::find(std::string_view hay, size_t from, const std::atomic<bool>* stop) const
{
    return findWith(hay, std::string_view(), needle_, stop, from);
}

// raw empty: hay is the text (folded as needed), compared with needle as it
// stands. raw given: hay is its byte-folded probe and needle the probe of
// the needle; a hit is then checked against raw folded character by
// character, since the probe also folds second bytes (ア 83 41 reads as ヂ
// 83 61 there).
size_t PlainFinder::findWith(std::string_view hay, std::string_view raw, const std::string& needleBytes,
                             const std::atomic<bool>* stop, size_t from) const
{
    const size_t n = hay.size();
    const size_t m = needleBytes.size();
    if (m == 0 || m > n)
        return std::string_view::npos;
    const auto* p = reinterpret_cast<const unsigned char*>(hay.data());
    const auto* needle = reinterpret_cast<const unsigned char*>(needleBytes.data());
    const size_t last = n - m;  // the last position a match can start at
    // The probe keeps every lead byte where it was and turns second bytes
    // into second bytes, so its character starts are those of raw.
    CharacterStarts starts(p);
    std::string scratch;
    auto confirmed = [&](size_t pos) {
        if (raw.empty())
            return true;
        sjisFoldCase(raw.substr(pos, m), scratch);
        return scratch == needle_;
    };
    unsigned stretches = 0;
    while (from <= last) {
        const void* hit = ::memmem(p + from, n - from, needle, m);
        if (!hit)
            return std::string_view::npos;
        const size_t pos = static_cast<size_t>(static_cast<const unsigned char*>(hit) - p);
        if (starts.at(pos) && confirmed(pos))
            return pos;
        const size_t end = std::min(last + 1, pos + 1 + kDenseStretch);
        for (size_t i = pos + 1; i < end; ++i)
            if (p[i] == needle[0] && starts.at(i) && std::memcmp(p + i, needle, m) == 0 && confirmed(i))
                return i;
        if (stop && ++stretches % kStopEvery == 0 && stop->load(std::memory_order_relaxed))
            return std::string_view::npos;
        from = end;
    }
    return std::string_view::npos;
}

// --- one log ---

std::string prepareFoundBody(std::string_view message)
{
    std::string s = sjisReplaceAll(message, "&gt;", ">");
    s = sjisReplaceAll(s, "&lt;", "<");
    std::replace(s.begin(), s.end(), '\t', ' ');
    s = sjisReplaceAll(s, "<br>", "");
    return StripAnchorTags(s);
}

int searchLogFile(const std::string& logRoot, const std::string& relPath, const PlainFinder* plain,
                  SjisRegex::Matcher* regex, const BoardDirectory& boards, std::vector<FoundPost>& out,
                  std::string& error, const std::atomic<bool>* stop)
{
    std::string raw;
    if (!readWholeFile(logRoot + relPath, raw) || raw.empty())
        return 0;
    LogContext c;
    c.text = raw;
    DatFields f;

    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };

    if (plain) {
        // With case ignored the log is folded whole first: byte by byte when
        // only ASCII letters have case in the text looked for (each hit then
        // checked against the log), else character by character.
        thread_local std::string folded;
        if (plain->ignoreCase()) {
            if (plain->byteProbe())
                PlainFinder::foldBytes(raw, folded);
            else
                plain->foldCase(raw, folded);
        }
        const std::string_view hay = plain->ignoreCase() ? std::string_view(folded) : std::string_view(raw);
        // Every place the bytes stand is a candidate; a line is looked at
        // once, and only its body is searched on character boundaries.
        const std::string& needle = plain->byteProbe() ? plain->probe() : plain->needle();
        auto candidate = [&](size_t from) -> size_t {
            if (needle.empty() || from >= hay.size())
                return std::string_view::npos;
            const void* hit = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
            return hit ? static_cast<size_t>(static_cast<const char*>(hit) - hay.data()) : std::string_view::npos;
        };
        size_t pos = candidate(0);
        if (pos == std::string_view::npos)
            return 0;  // the whole log holds no such bytes
        const bool usualLayout = [&] {
            if (!c.headDone)
                readHead(c, boards, relPath);
            return c.format == 0 && c.separators != 7 && c.separators != 8 && c.separators != 10;
        }();
        size_t counted = 0;  // lineNo is the count of line feeds before counted
        int lineNo = 0;
        std::string body;
        while (pos != std::string_view::npos) {
            if (stopped())
                return 1;
            const void* lf = pos <= counted ? nullptr : ::memrchr(raw.data() + counted, '\n', pos - counted);
            const size_t lineStart = lf ? static_cast<size_t>(static_cast<const char*>(lf) - raw.data()) + 1 : counted;
            lineNo += static_cast<int>(std::count(raw.begin() + static_cast<long>(counted),
                                                  raw.begin() + static_cast<long>(lineStart), '\n'));
            counted = lineStart;
            size_t next = 0;
            const std::string_view line = lineAt(raw, lineStart, next);
            // In the usual layout the body is the fourth field as it stands:
            // a hit elsewhere in the line (name, date, ID) needs no parse.
            size_t spanStart = 0, spanEnd = line.size();
            if (usualLayout) {
                size_t at = 0;
                for (int sep = 0; sep < 3 && at != std::string_view::npos; ++sep) {
                    at = line.find("<>", at);
                    if (at != std::string_view::npos)
                        at += 2;
                }
                if (at != std::string_view::npos) {
                    const size_t end = line.find("<>", at);
                    spanStart = at;
                    spanEnd = end == std::string_view::npos ? line.size() : end;
                }
            }
            // The span starts a character: a line start, or just after "<>".
            const size_t spanAt = lineStart + spanStart, spanLength = spanEnd - spanStart;
            if (plain->findInRaw(std::string_view(raw).substr(spanAt, spanLength), hay.substr(spanAt, spanLength), stop) !=
                std::string_view::npos) {
                ParseDatLine(line, c.format, c.separators, std::string_view(), f);
                if (!line.empty() && !brokenLine(f)) {
                    plain->foldCase(f.message, body);
                    if (plain->find(body, 0, stop) != std::string_view::npos)
                        addRow(c, f, lineNo + 1, out);
                }
            }
            if (stopped())
                return 1;
            if (next > raw.size())
                break;
            lineNo += 1;  // the line feed that ends this line
            counted = next;
            pos = candidate(next);
        }
        return 0;
    }

    if (!regex)
        return 0;
    // A body matched on its own; -1 ends the search.
    auto testLine = [&](std::string_view line, int lineNo) {
        if (!c.headDone)
            readHead(c, boards, relPath);
        ParseDatLine(line, c.format, c.separators, std::string_view(), f);
        if (line.empty() || brokenLine(f))
            return 0;
        const int b = regex->matchSjis(f.message);
        if (b < 0) {
            error = regex->error();
            return -1;
        }
        if (b > 0)
            addRow(c, f, lineNo + 1, out);
        return 0;
    };
    if (!regex->regex().partMatchesWhole()) {
        // Anchors or look-around: every body is tried.
        int lineNo = 0;
        for (size_t start = 0; start < raw.size(); ++lineNo) {
            if (stopped())
                return 1;
            size_t next = 0;
            const std::string_view line = lineAt(raw, start, next);
            if (testLine(line, lineNo) < 0)
                return -1;
            start = next;
        }
        return 0;
    }
    std::string utf8;
    utf8.reserve(raw.size() + raw.size() / 2);
    sjisToUtf8Fast(raw, utf8);
    size_t from = 0;       // utf8 offset to search from (a line start)
    size_t sjisStart = 0;  // raw offset of the same line
    int lineNo = 0;
    while (from <= utf8.size()) {
        // Each match runs under the expression's limits; the stop is seen
        // between them.
        if (stopped())
            return 1;
        const int r = regex->matchUtf8(utf8, from);
        if (r < 0) {
            error = regex->error();
            return -1;
        }
        if (r == 0)
            break;
        // Walk both texts line by line to the line where the match begins.
        const size_t at = regex->matchStart();
        while (true) {
            const size_t lf = utf8.find('\n', from);
            if (lf == std::string::npos || lf >= at)
                break;
            from = lf + 1;
            const size_t slf = raw.find('\n', sjisStart);
            sjisStart = slf == std::string::npos ? raw.size() : slf + 1;
            ++lineNo;
        }
        size_t next = 0;
        const std::string_view line = lineAt(raw, sjisStart, next);
        if (testLine(line, lineNo) < 0)
            return -1;
        const size_t lf = utf8.find('\n', from);
        if (lf == std::string::npos || next > raw.size())
            break;
        from = lf + 1;
        sjisStart = next;
        ++lineNo;
    }
    return 0;
}

// --- many logs ---

std::string runLogSearch(const std::string& logRoot, const std::vector<std::string>& files,
                         const LogSearchQuery& query, const BoardDirectory& boards, int threads,
                         LogSearchControl& control,
                         const std::function<void(std::vector<FoundPost>&& rows)>& deliver)
{
    const size_t n = files.size();
    enum class State : char { Pending, Done, Failed };
    std::vector<State> state(n, State::Pending);
    std::vector<std::vector<FoundPost>> results(n);
    std::mutex lock;
    size_t cursor = 0;  // the first log not delivered yet
    std::string failure;
    std::atomic<size_t> nextFile{0};
    const std::optional<PlainFinder> plain =
        query.regex ? std::nullopt : std::optional<PlainFinder>(PlainFinder(query.text, query.ignoreCase));

    auto worker = [&] {
        std::optional<SjisRegex::Matcher> matcher;
        if (query.regex)
            matcher.emplace(*query.regex);
        while (!control.stop.load(std::memory_order_relaxed)) {
            const size_t i = nextFile.fetch_add(1);
            if (i >= n)
                break;
            std::vector<FoundPost> rows;
            std::string error;
            int r = 0;
            if (endsWithDat(files[i]))
                r = searchLogFile(logRoot, files[i], plain ? &*plain : nullptr, matcher ? &*matcher : nullptr,
                                  boards, rows, error, &control.stop);
            control.filesDone.fetch_add(1, std::memory_order_relaxed);
            std::lock_guard<std::mutex> g(lock);
            if (r < 0) {
                state[i] = State::Failed;
                if (failure.empty() || i < cursor)
                    failure = error;
                control.stop = true;
            } else {
                state[i] = State::Done;
                results[i] = std::move(rows);
            }
            while (cursor < n && state[cursor] == State::Done) {
                if (!results[cursor].empty())
                    deliver(std::move(results[cursor]));
                results[cursor].clear();
                results[cursor].shrink_to_fit();
                ++cursor;
            }
        }
    };
    const int count = std::max(1, std::min<int>(threads, static_cast<int>(std::max<size_t>(n, 1))));
    std::vector<std::thread> pool;
    for (int t = 1; t < count; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    return failure;
}
