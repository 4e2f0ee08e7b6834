#include "dialogs/search/LogSearch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "model/fetch/DatLine.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "shared/text/UrlHelpers.h"
#include "shared/text/TextHelpers.h"

namespace {

bool isLeadRange(unsigned char c) { return isSjisLead(c); }

// The last character start at or before end, not before floor (itself a
// character start): the place just after a byte that cannot begin a
// two-byte character.
size_t characterStartAtOrBefore(const char* text, size_t end, size_t floor)
{
    size_t p = end;
    while (p > floor && isLeadRange(static_cast<unsigned char>(text[p - 1])))
        --p;
    return p;
}

// How much of a body a result row shows: a post is a few kilobytes, and a
// log line of many megabytes (a broken or hostile log) would only hold up
// the search and the list.
constexpr size_t kShownBodyBytes = 64 * 1024;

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
        const bool start = (i - k) % 2 == 0 || !isSjisTrail(p_[i]);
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
    std::string_view text;  // the log's first run of lines: its first line is the head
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

// firstLine: the first line's fields when they are parsed already (its
// post is the row being added), so a huge first post is parsed once.
void readNames(LogContext& c, const DatFields* firstLine = nullptr)
{
    if (firstLine) {
        c.title = firstLine->title;
    } else {
        size_t next = 0;
        DatFields f;
        ParseDatLine(lineAt(c.text, 0, next), c.format, c.separators, std::string_view(), f);
        c.title = f.title;
    }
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
        readNames(c, number == 1 ? &f : nullptr);
    FoundPost row;
    row.board = c.board.name.empty() ? c.folder : c.board.name;
    row.title = c.title;
    row.number = number;
    std::string_view shown = f.message;
    if (shown.size() > kShownBodyBytes)
        shown = shown.substr(0, characterStartAtOrBefore(shown.data(), kShownBodyBytes, 0));
    row.body = prepareFoundBody(shown);
    row.url = c.board.url + "/" + c.key + "/";
    out.push_back(std::move(row));
}

}  // namespace

// --- BoardDirectory ---

void BoardDirectory::addNetwork(const std::vector<std::string>& boardLines) { nets_.push_back(boardLines); }

BoardDirectory::Board BoardDirectory::lookup(const std::string& folder) const
{
    Board b;
    // The folder as a board's log folder names it: its server in the one
    // reading of the address, so a log kept under an earlier spelling of
    // it ("H.2ch.net:443/news") finds the board listed as
    // "https://h.2ch.net/news/"; the board's folders in their own letter
    // case, as the server reads them. A first folder that is more than a
    // host and port ("u@h.2ch.net") names no server and no listed board.
    const std::string own = folder.empty() ? std::string() : UrlToLogFolder(folder + "/");
    const std::string mark = own.empty() ? std::string() : BoardFolderMark(own);
    for (const auto& lines : nets_) {
        for (const std::string& line : lines) {
            const size_t tab = line.find('\t');
            if (own.empty() || tab == std::string::npos)
                continue;
            const std::string url(trimView(ExtractField(line, "\t", 1)));
            // Whole segments only: ".../news/" never names ".../newsplus/".
            if (!HoldsBoardFolderMark(url, mark) || !IsHttpUrl(url) || UrlToLogFolder(url) != own)
                continue;
            b.name = line.substr(0, tab);
            // The read address takes the scheme the board is listed with.
            b.url = HttpSchemeOf(url) + readPathOf(own.substr(0, own.size() - 1));
            return b;
        }
    }
    // A board no list names: its log folder is the same for either scheme,
    // and opening the address finds the board's own. A server written with
    // https's own port is https's.
    const std::string shown = own.empty() ? folder : own.substr(0, own.size() - 1);
    b.url = SchemeOfHostText(folder.substr(0, folder.find('/'))) + readPathOf(shown);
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

namespace {

// How much of a log is read at a time. The stop is looked at between
// pieces, so a stop inside a very large log is seen within one piece's
// reading and folding.
constexpr size_t kPieceBytes = size_t(1) << 20;
// A buffer that grew past this for one huge log is given back afterwards.
constexpr size_t kKeptBufferBytes = 16 * kPieceBytes;

std::atomic<size_t> g_pieceBytes{0};
std::function<void(size_t)> g_afterPiece;

// The text a search looks in, made from the log's bytes as they come:
// appended to out, always from a character start.
using DeriveText = void (*)(std::string_view raw, std::string& out);

void appendFoldedBytes(std::string_view raw, std::string& out)
{
    thread_local std::string scratch;
    PlainFinder::foldBytes(raw, scratch);
    out.append(scratch);
}

void appendFoldedCase(std::string_view raw, std::string& out)
{
    thread_local std::string scratch;
    sjisFoldCase(raw, scratch);
    out.append(scratch);
}

void appendUtf8(std::string_view raw, std::string& out) { sjisToUtf8Fast(raw, out); }

// A log read piece by piece and handed out as runs of whole lines, so a
// post is never cut; a post longer than a piece is gathered over several
// pieces and handed out whole. The derived text (case folded, or UTF-8)
// is made as the pieces come, cut only between characters, so its cost is
// spread over the pieces too. The views handed out stay valid until the
// next call.
class LogPieces {
public:
    // derivedPerRaw: about how many bytes of derived text a byte of the log
    // makes, to make room for a long post at once.
    LogPieces(const std::string& path, DeriveText derive, size_t derivedPerRaw, const std::atomic<bool>* stop)
        : derive_(derive), derivedPerRaw_(derivedPerRaw), stop_(stop), raw_(rawBuffer()), derived_(derivedBuffer())
    {
        const size_t wanted = g_pieceBytes.load(std::memory_order_relaxed);
        piece_ = wanted > 0 ? wanted : kPieceBytes;
        derived_.clear();
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        fileSize_ = fd_ >= 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    }
    ~LogPieces()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (raw_.room > kKeptBufferBytes)
            raw_ = RawBuffer();
        if (derived_.capacity() > kKeptBufferBytes)
            std::string().swap(derived_);
    }
    LogPieces(const LogPieces&) = delete;
    LogPieces& operator=(const LogPieces&) = delete;

    // The next run of whole lines (the last one may lack its line feed at
    // the end of the file) and its derived text; false at the end, or when
    // the stop came (stopped()).
    bool next(std::string_view& raw, std::string_view& derived)
    {
        dropHandedOut();
        while (true) {
            if (stop_ && stop_->load(std::memory_order_relaxed)) {
                stopped_ = true;
                return false;
            }
            if (fd_ < 0) {
                // The end of the file: what is left goes out whole.
                if (used_ == 0)
                    return false;
                deriveUpTo(used_);
                return handOut(used_, derived_.size(), raw, derived);
            }
            const size_t before = used_;
            readPiece();
            if (fd_ < 0)
                continue;
            const void* lf = ::memrchr(raw_.data() + before, '\n', used_ - before);
            if (!lf) {
                deriveUpTo(safeCut(used_));
                continue;
            }
            const size_t lineEnd = static_cast<size_t>(static_cast<const char*>(lf) - raw_.data()) + 1;
            deriveUpTo(lineEnd);
            const size_t derivedEnd = derived_.size();
            deriveUpTo(safeCut(used_));
            return handOut(lineEnd, derivedEnd, raw, derived);
        }
    }
    bool stopped() const { return stopped_; }
    // The run handed out last is the log's first.
    bool first() const { return runs_ == 1; }
    // No run follows the one handed out last.
    bool atEnd() const { return fd_ < 0 && used_ == handedRaw_; }

private:
    // Room a log is read straight into: not filled when it grows.
    struct RawBuffer {
        std::unique_ptr<char[]> bytes;
        size_t room = 0;
        char* data() { return bytes.get(); }
        const char* data() const { return bytes.get(); }
        char operator[](size_t i) const { return bytes[i]; }
        void grow(size_t needed, size_t keep)
        {
            auto more = std::make_unique_for_overwrite<char[]>(needed);
            if (keep > 0)
                std::memcpy(more.get(), bytes.get(), keep);
            bytes = std::move(more);
            room = needed;
        }
    };
    static RawBuffer& rawBuffer()
    {
        thread_local RawBuffer b;
        return b;
    }
    static std::string& derivedBuffer()
    {
        thread_local std::string b;
        return b;
    }

    // Appends one piece, or less where the file ends; at the end of the
    // file (or on a read error, the log then taken as it was read so far)
    // the file is closed.
    void readPiece()
    {
        // The buffer is kept between logs; used_ is what holds this one.
        // Two pieces fit: the unfinished line a run leaves and the next
        // piece. A line longer than a piece gets room for the rest of the
        // file at once, so a huge post is not copied over and over.
        if (raw_.room < used_ + piece_) {
            const size_t rest = fileSize_ > readSoFar_ ? fileSize_ - readSoFar_ : 0;
            const size_t needed = used_ == 0 ? 2 * piece_ : std::max(used_ + rest + piece_, 2 * raw_.room);
            raw_.grow(needed, used_);
            if (derive_)
                derived_.reserve(derived_.size() + (needed - used_) * derivedPerRaw_);
        }
        size_t got = 0;
        while (got < piece_) {
            const ssize_t n = ::read(fd_, raw_.data() + used_ + got, piece_ - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fd_);
                fd_ = -1;
                break;
            }
            got += static_cast<size_t>(n);
        }
        used_ += got;
        readSoFar_ += got;
        if (got > 0 && g_afterPiece)
            g_afterPiece(readSoFar_);
    }

    // The last place at or before end that starts a character: after a byte
    // that cannot begin a two-byte character. The lead bytes before end wait
    // for the next piece.
    size_t safeCut(size_t end) const { return characterStartAtOrBefore(raw_.data(), end, derivedRaw_); }

    void deriveUpTo(size_t end)
    {
        if (derive_ && end > derivedRaw_)
            derive_(std::string_view(raw_.data() + derivedRaw_, end - derivedRaw_), derived_);
        derivedRaw_ = std::max(derivedRaw_, end);
    }

    bool handOut(size_t rawEnd, size_t derivedEnd, std::string_view& raw, std::string_view& derived)
    {
        handedRaw_ = rawEnd;
        handedDerived_ = derivedEnd;
        ++runs_;
        raw = std::string_view(raw_.data(), rawEnd);
        derived = std::string_view(derived_.data(), derivedEnd);
        return true;
    }

    void dropHandedOut()
    {
        if (handedRaw_ == 0)
            return;
        std::memmove(raw_.data(), raw_.data() + handedRaw_, used_ - handedRaw_);
        used_ -= handedRaw_;
        derivedRaw_ -= handedRaw_;
        derived_.erase(0, handedDerived_);
        handedRaw_ = handedDerived_ = 0;
    }

    DeriveText derive_;
    size_t derivedPerRaw_;
    const std::atomic<bool>* stop_;
    RawBuffer& raw_;
    std::string& derived_;
    int fd_ = -1;
    size_t piece_ = kPieceBytes;
    size_t used_ = 0;         // bytes of raw_ that hold the log
    size_t derivedRaw_ = 0;   // bytes of raw_ whose derived text is made
    size_t handedRaw_ = 0, handedDerived_ = 0;
    size_t readSoFar_ = 0;
    size_t fileSize_ = 0;  // as it was when opened
    bool stopped_ = false;
    int runs_ = 0;  // runs handed out
};

size_t countLineFeeds(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

void setLogSearchPieces(size_t bytes, std::function<void(size_t readSoFar)> afterEach)
{
    g_pieceBytes = bytes;
    g_afterPiece = std::move(afterEach);
}

int searchLogFile(const std::string& logRoot, const std::string& relPath, const PlainFinder* plain,
                  SjisRegex::Matcher* regex, const BoardDirectory& boards, std::vector<FoundPost>& out,
                  std::string& error, const std::atomic<bool>* stop)
{
    if (!plain && !regex)
        return 0;
    LogContext c;
    DatFields f;
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    // The first line names the layout and the title. A log of one run takes
    // them only when a row needs them; one of several takes them before its
    // first run goes.
    auto settleHead = [&] {
        if (!c.headDone)
            readHead(c, boards, relPath);
        if (!c.namesDone)
            readNames(c);
    };
    std::string_view raw, derived;
    const std::string path = logRoot + relPath;

    if (plain) {
        // With case ignored the log is folded as it is read: byte by byte
        // when only ASCII letters have case in the text looked for (each hit
        // then checked against the log), else character by character.
        const bool folding = plain->ignoreCase();
        LogPieces pieces(path, !folding ? nullptr : plain->byteProbe() ? appendFoldedBytes : appendFoldedCase, 1,
                         stop);
        const std::string& needle = plain->byteProbe() ? plain->probe() : plain->needle();
        int lineBase = 0;  // lines of the runs before this one
        std::string body;
        while (pieces.next(raw, derived)) {
            if (pieces.first())
                c.text = raw;
            const std::string_view hay = folding ? derived : raw;
            // Every place the bytes stand is a candidate; a line is looked at
            // once, and only its body is searched on character boundaries.
            auto candidate = [&](size_t from) -> size_t {
                if (needle.empty() || from >= hay.size())
                    return std::string_view::npos;
                const void* hit = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
                return hit ? static_cast<size_t>(static_cast<const char*>(hit) - hay.data()) : std::string_view::npos;
            };
            size_t counted = 0;  // lineNo is the count of line feeds before counted
            int lineNo = lineBase;
            for (size_t pos = candidate(0); pos != std::string_view::npos;) {
                if (stopped())
                    return 1;
                if (!c.headDone)
                    readHead(c, boards, relPath);
                const bool usualLayout = c.format == 0 && c.separators != 7 && c.separators != 8 && c.separators != 10;
                const void* lf = pos <= counted ? nullptr : ::memrchr(raw.data() + counted, '\n', pos - counted);
                const size_t lineStart =
                    lf ? static_cast<size_t>(static_cast<const char*>(lf) - raw.data()) + 1 : counted;
                lineNo += static_cast<int>(countLineFeeds(raw.substr(counted, lineStart - counted)));
                counted = lineStart;
                size_t next = 0;
                const std::string_view line = lineAt(raw, lineStart, next);
                // In the usual layout the body is the fourth field as it
                // stands: a hit elsewhere in the line (name, date, ID) needs
                // no parse.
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
                if (plain->findInRaw(raw.substr(spanAt, spanLength), hay.substr(spanAt, spanLength), stop) !=
                    std::string_view::npos) {
                    ParseDatLine(line, c.format, c.separators, std::string_view(), f);
                    if (!line.empty() && !brokenLine(f)) {
                        std::string_view folded = f.message;
                        if (folding) {
                            plain->foldCase(f.message, body);
                            folded = body;
                        }
                        if (plain->find(folded, 0, stop) != std::string_view::npos)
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
            if (!pieces.atEnd()) {
                lineBase = lineNo + static_cast<int>(countLineFeeds(raw.substr(std::min(counted, raw.size()))));
                settleHead();
            }
        }
        return pieces.stopped() ? 1 : 0;
    }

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
        LogPieces pieces(path, nullptr, 0, stop);
        int lineNo = 0;
        while (pieces.next(raw, derived)) {
            if (pieces.first())
                c.text = raw;
            for (size_t start = 0; start < raw.size(); ++lineNo) {
                if (stopped())
                    return 1;
                size_t next = 0;
                const std::string_view line = lineAt(raw, start, next);
                if (testLine(line, lineNo) < 0)
                    return -1;
                start = next;
            }
            if (!pieces.atEnd())
                settleHead();
        }
        return pieces.stopped() ? 1 : 0;
    }
    // The expression is run over each run of lines in UTF-8 first; only the
    // lines where a match begins are tried on their own. A match inside one
    // post is a match inside its run, so no post is missed.
    // Two-byte characters become three bytes, the rest one.
    LogPieces pieces(path, appendUtf8, 2, stop);
    int lineBase = 0;
    while (pieces.next(raw, derived)) {
        if (pieces.first())
            c.text = raw;
        const std::string_view utf8 = derived;
        size_t from = 0;       // utf8 offset to search from (a line start)
        size_t sjisStart = 0;  // raw offset of the same line
        int lineNo = lineBase;
        while (from <= utf8.size()) {
            // Each match runs under the expression's limits; the stop is
            // seen between them.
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
                if (lf == std::string_view::npos || lf >= at)
                    break;
                from = lf + 1;
                const size_t slf = raw.find('\n', sjisStart);
                sjisStart = slf == std::string_view::npos ? raw.size() : slf + 1;
                ++lineNo;
            }
            size_t next = 0;
            const std::string_view line = lineAt(raw, sjisStart, next);
            if (testLine(line, lineNo) < 0)
                return -1;
            const size_t lf = utf8.find('\n', from);
            if (lf == std::string_view::npos || next > raw.size())
                break;
            from = lf + 1;
            sjisStart = next;
            ++lineNo;
        }
        if (!pieces.atEnd()) {
            lineBase += static_cast<int>(countLineFeeds(raw));
            settleHead();
        }
    }
    return pieces.stopped() ? 1 : 0;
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
