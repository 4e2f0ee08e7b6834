// A packed answer, unpacked as it comes and its lines held until it has
// unpacked whole; and a plain one in EUC-JP or UTF-8, whose lines are read
// in its charset a megabyte at a time by a few threads.
#include "model/fetch/TThDownLoad.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/TCh2Thread.h"
#include "platform/memory/LargeBuffer.h"

bool TThDownLoad::answerSource(const std::string& raw, bool final, std::string_view& source)
{
    if (!isGzipBody(contentEncoding_, raw)) {
        // A lone first byte of a gzip body could still be one.
        if (!final && raw.size() == 1 && static_cast<unsigned char>(raw[0]) == 0x1F)
            return false;
        source = raw;
        return true;
    }
    if (gzipBroken_)
        return false;
    if (!unpackedWhole_) {
        if (!inflater_)
            inflater_ = std::make_unique<GzipInflater>();
        if (!final) {
            // A fault met early is said at the end, as one met there.
            if (!inflater_->feed(raw, inflated_))
                return false;
            makeUnpackedRoom(raw.size());
        } else if (!inflater_->finish(raw, inflated_) || inflated_.empty()) {
            // Nothing of an answer that does not unpack whole is taken.
            gzipBroken_ = true;
            inflated_.clear();
            dropHeldLines();
            return false;
        } else {
            unpackedWhole_ = true;
        }
    }
    source = inflated_;
    return !source.empty();
}

void TThDownLoad::makeUnpackedRoom(size_t packedSoFar)
{
    // The packed bytes a first look at the ratio needs, and the share the
    // guess is given on top of the ratio it saw.
    constexpr size_t kRatioSample = size_t(64) << 10;
    if (unpackedRoomMade_ || packedLength_ <= 0 || packedSoFar < kRatioSample || inflated_.empty())
        return;
    unpackedRoomMade_ = true;
    const double ratio = static_cast<double>(inflated_.size()) / static_cast<double>(packedSoFar);
    const double guess = ratio * static_cast<double>(packedLength_) * 1.125;
    // Never past what the answer may unpack to (the room is only asked
    // for: pages not written to cost nothing).
    const auto room = static_cast<size_t>(std::min(guess, static_cast<double>(AGzip::DefaultMaxOutput)));
    reserveLargeText(inflated_, room);
}

namespace {

// Lines to be read in another charset are read at least this many bytes
// at a time while an answer comes: enough to share among a few threads.
constexpr size_t kReadTogether = size_t(1) << 20;

// Reads each line in charset (from EUC-JP or UTF-8 into Shift_JIS), as the
// scan reads a line as it takes it. A long log's lines are shared among a
// few threads: its conversion costs as much as its unpacking, and the lines
// come to the thread only once all are read.
void readLinesIn(std::vector<std::string>& lines, size_t from, IncomingCharset charset)
{
    if (charset != IncomingCharset::EucJp && charset != IncomingCharset::Utf8)
        return;
    const auto readRange = [&lines, charset](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (charset == IncomingCharset::EucJp)
                euc2sjisInPlace(lines[i]);
            else
                lines[i] = IncomingLineToSjis(lines[i], charset, UnmappedChar::Reference);
        }
    };
    constexpr size_t kBytesPerPart = size_t(256) << 10;
    constexpr unsigned kMostParts = 4;
    size_t bytes = 0;
    for (size_t i = from; i < lines.size(); ++i)
        bytes += lines[i].size();
    const unsigned parts = static_cast<unsigned>(
        std::min<size_t>({bytes / kBytesPerPart + 1, kMostParts, std::max(1u, std::thread::hardware_concurrency())}));
    // The parts' bounds, each about as many bytes as the others.
    std::vector<size_t> bounds{from};
    size_t sum = 0;
    for (size_t i = from; i < lines.size() && bounds.size() < parts; ++i) {
        sum += lines[i].size();
        if (sum * parts >= bytes * bounds.size())
            bounds.push_back(i + 1);
    }
    bounds.push_back(lines.size());
    std::vector<std::thread> helpers;
    size_t helped = bounds.size() - 1;  // the parts from here on are this thread's
    for (size_t k = 1; k + 1 < bounds.size(); ++k) {
        try {
            helpers.emplace_back(readRange, bounds[k], bounds[k + 1]);
        } catch (const std::system_error&) {
            helped = k;  // no thread to be had: this one reads the rest
            break;
        }
    }
    readRange(bounds[0], bounds[1]);
    if (helped < bounds.size() - 1)
        readRange(bounds[helped], lines.size());
    for (std::thread& t : helpers)
        t.join();
}

}  // namespace

void TThDownLoad::holdLines(std::vector<std::string>&& lines)
{
    if (lines.empty())
        return;
    // Lines taken while the charset was undecided are plain ASCII, the same
    // in every charset. Lines held in another charset than these (a judge
    // that changed its mind rereads the answer, so this does not happen)
    // are read at once.
    if (charset_ != heldCharset_ && charset_ != IncomingCharset::Unknown) {
        readHeldLines();
        heldCharset_ = charset_;
    }
    if (heldLines_.empty()) {
        heldLines_ = std::move(lines);
        draftHeldLines();
        return;
    }
    const size_t want = heldLines_.size() + lines.size();
    if (want > heldLines_.capacity() && parsePos_ > 0 && inflated_.capacity() > parsePos_) {
        // The unpacked text's room was sized from the answer's length: room
        // for as many lines as it holds at the length of those so far, so
        // that the list is not made again and again as it grows.
        const double linesPerByte = static_cast<double>(want) / static_cast<double>(parsePos_);
        heldLines_.reserve(
            std::max(want, static_cast<size_t>(linesPerByte * static_cast<double>(inflated_.capacity()) * 1.05)));
    }
    heldLines_.insert(heldLines_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    draftHeldLines();
}

void TThDownLoad::readHeldLines()
{
    readLinesIn(heldLines_, heldRawFrom_, heldCharset_);
    heldRawFrom_ = heldLines_.size();
}

bool TThDownLoad::readsTogether() const
{
    // A preview's owner reads the lines as they come.
    return !inflater_ && !preview_ && (charset_ == IncomingCharset::EucJp || charset_ == IncomingCharset::Utf8);
}

void TThDownLoad::readTogether(std::vector<std::string>&& lines, bool all)
{
    for (const std::string& line : lines)
        togetherBytes_ += line.size();
    if (together_.empty())
        together_ = std::move(lines);
    else
        together_.insert(together_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    if (together_.empty() || (!all && togetherBytes_ < kReadTogether))
        return;
    // Read in the charset they came in: a change of it reads the answer
    // again from its start, and drops them.
    readLinesIn(together_, 0, charset_);
    appendNewLines(std::move(together_));
    together_.clear();
    togetherBytes_ = 0;
}

void TThDownLoad::draftHeldLines()
{
    if (owner_->DraftPath.empty() || (heldDrafted_ == 0 && heldDraftTried_))
        return;
    {
        // Only a first fetch's log: one whose lines follow others held is
        // saved as before.
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        if (thread_->NewLines.count() != 0)
            return;
    }
    if (heldCharset_ == IncomingCharset::EucJp || heldCharset_ == IncomingCharset::Utf8) {
        // Lines to be read in another charset wait until there are enough
        // of them to share among a few threads, as at the end.
        size_t unread = 0;
        for (size_t i = heldRawFrom_; i < heldLines_.size() && unread < kReadTogether; ++i)
            unread += heldLines_[i].size();
        if (unread < kReadTogether)
            return;
    }
    // Written as the thread will hold them: never read again after.
    readHeldLines();
    heldDraftTried_ = true;
    draftLines(heldLines_, heldDrafted_, heldDrafted_, heldDrafted_ == 0);
    heldDrafted_ = owner_->LogDraft ? heldLines_.size() : 0;
}

void TThDownLoad::dropHeldLines()
{
    // What the draft holds of them is no log.
    if (heldDrafted_ > 0)
        owner_->LogDraft.reset();
    heldDrafted_ = 0;
    heldDraftTried_ = false;
    heldLines_.clear();
    heldRawFrom_ = 0;
    heldCharset_ = IncomingCharset::Unknown;
}
