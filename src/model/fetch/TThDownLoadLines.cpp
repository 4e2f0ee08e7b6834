// The answer's lines: scanned out of its text, read in its charset, added
// to the thread's new lines and to the log written as it comes.
#include "model/fetch/TThDownLoad.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>

#include "model/fetch/DownloadOwner.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "shared/text/UrlHelpers.h"

namespace {

// This many NUL bytes in a row end the data.
constexpr size_t kZeroRunLimit = 1024;

// True when line holds a run of kZeroRunLimit NUL bytes: the data ends there.
bool endsInZeros(std::string_view line)
{
    size_t run = 0;
    for (char c : line) {
        run = c == '\0' ? run + 1 : 0;
        if (run >= kZeroRunLimit)
            return true;
    }
    return false;
}

// The scan ExtractLines describes; take(line) gets each line taken, with a
// NUL or a CR already made "*", and read in charset (in Shift_JIS). A line
// is looked for with memchr, and written once, converted as it is copied
// out of the text: a log of many megabytes is scanned at memory speed.
template <class Take>
void scanLines(std::string_view text, size_t from, size_t limit, bool resumeCheck, size_t& parsePos,
               TThDownLoad::ExtractOutcome* outcome, IncomingCharset charset, Take take)
{
    const bool convert = charset == IncomingCharset::EucJp || charset == IncomingCharset::Utf8;
    using Outcome = TThDownLoad::ExtractOutcome;
    if (outcome)
        *outcome = Outcome::Lines;
    size_t pos = from;
    if (resumeCheck) {
        if (text.empty())
            return;
        if (text[0] != '\n') {
            if (outcome)
                *outcome = text.starts_with("-ERR") ? Outcome::ErrAnswer : Outcome::Broken;
            return;
        }
        pos = std::max<size_t>(pos, 1);
    }
    // The raw read CGI puts one "+OK ..." line before the log. Only the
    // first line of a whole answer can be that: any later line is a post,
    // and so is the first line of a partial answer (a header there would
    // have failed the resume check).
    const bool headerPossible = !resumeCheck;

    // Every line the server sends is one post, whatever it holds: an empty
    // line, one the parser cannot split, one of any length. Leaving one out
    // would renumber every later post, and stopping at it would hold the
    // thread there for good, since the next download starts at the same
    // byte. Lines are never cut either: the log must stay the server's bytes
    // one for one (a NUL or a CR becomes one "*"), because its size is where
    // the next byte range starts. Posts too long to show are cut by the
    // renderer, not here.
    const size_t end = std::min(limit, text.size());
    const char* base = text.data();
    while (pos < end) {
        const void* hit = std::memchr(base + pos, '\n', end - pos);
        const size_t lf = hit ? static_cast<size_t>(static_cast<const char*>(hit) - base) : end;
        const std::string_view line = text.substr(pos, lf - pos);
        const bool zeros = std::memchr(line.data(), '\0', line.size()) != nullptr;
        if (zeros && endsInZeros(line))
            return;
        if (!hit)
            return;
        const bool okLine = headerPossible && pos == 0 && line.size() >= 3 && line[0] == '+' &&
                            (line[1] == 'O' || line[1] == 'o') && (line[2] == 'K' || line[2] == 'k');
        if (!okLine) {
            if (zeros || std::memchr(line.data(), '\r', line.size()) != nullptr) {
                // The bytes as the server sent them, the stray ones made
                // "*", are what is read in the charset.
                std::string taken(line);
                for (char& c : taken)
                    if (c == '\0' || c == '\r')
                        c = '*';
                take(convert ? IncomingLineToSjis(taken, charset, UnmappedChar::Reference) : std::move(taken));
            } else {
                take(convert ? IncomingLineToSjis(line, charset, UnmappedChar::Reference) : std::string(line));
            }
        }
        parsePos = lf + 1;
        pos = lf + 1;
    }
}

}  // namespace

std::string TThDownLoad::ExtractLines(std::string_view text, size_t from, size_t limit, bool resumeCheck,
                                      size_t& parsePos, ExtractOutcome* outcome)
{
    std::string result;
    scanLines(text, from, limit, resumeCheck, parsePos, outcome, IncomingCharset::Unknown, [&result](std::string&& line) {
        result += line;
        result += '\n';
    });
    return result;
}

std::vector<std::string> TThDownLoad::ExtractLineList(std::string_view text, size_t from, size_t limit,
                                                      bool resumeCheck, size_t& parsePos, ExtractOutcome* outcome,
                                                      IncomingCharset charset)
{
    std::vector<std::string> lines;
    scanLines(text, from, limit, resumeCheck, parsePos, outcome, charset,
              [&lines](std::string&& line) { lines.push_back(std::move(line)); });
    return lines;
}

bool TThDownLoad::bodyText(const std::string& raw, bool final, std::string_view& text)
{
    std::string_view source;
    if (!answerSource(raw, final, source) || source.empty())
        return false;

    // The charset is judged on all of the answer that has come (each byte
    // looked at once), never fixed by a first piece that could be either.
    if (!judge_) {
        // An answer that continues the log held reads what could be either
        // as that log was read; a whole log as the board writes.
        // (Within one download, every answer after the first is of the
        // same log: a Mega BBS thread's second file, say.)
        const IncomingCharset known = (answerResumes_ || logCharsetFetched_) && logCharset_ != IncomingCharset::Unknown
                                          ? logCharset_
                                          : knownCharset_;
        judge_ = std::make_unique<IncomingCharsetJudge>(contentType_, known);
    }
    judge_->feed(source, final);
    if (judge_->revision() != judgedRevision_) {
        judgedRevision_ = judge_->revision();
        rereadAnswer();
    }
    if (!judge_->decided()) {
        // Nothing is read in a guess: only the plain ASCII it begins with
        // (the same in every charset) until the judge has decided.
        text = source.substr(0, judge_->plainBytes());
        return !text.empty();
    }
    charset_ = judge_->charset();
    if (charset_ != IncomingCharset::Unknown && ((final && !answerResumes_) || judge_->telling())) {
        // What the log was read in: a renew of it reads what could be
        // either as the log was read.
        logCharsetFetched_ = true;
        if (logCharset_ != charset_) {
            logCharset_ = charset_;
            thread_->LogCharset = static_cast<int>(charset_);
        }
    }
    if (judge_->telling() && knownCharset_ != charset_) {
        // What the answer's bytes told is what the board writes in: later
        // answers of this download, and the board's other threads, read
        // their undecided text in it.
        knownCharset_ = charset_;
        const std::shared_ptr<TCh2Thread> thread = thread_;
        const IncomingCharset told = charset_;
        runOnMainThread([thread, told] {
            if (!thread->Freed && thread->Board)
                thread->Board->LearnTextCharset(told);
        });
    }
    // A byte-order mark before the log is no character of it, whatever
    // the charset (the server's count of its bytes still holds it). The
    // lines are taken from the answer's own bytes, and each is converted as
    // it is taken (ExtractLineList): a line feed never lies inside a character.
    const size_t mark = std::min(judge_->markBytes(), source.size());
    text = source.substr(mark);
    return true;
}

void TThDownLoad::rereadAnswer()
{
    parsePos_ = 0;
    dropHeldLines();
    together_.clear();
    togetherBytes_ = 0;
    charset_ = IncomingCharset::Unknown;
    if (answerLinesBase_ < 0)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
        while (thread_->NewLines.count() > answerLinesBase_)
            thread_->NewLines.remove(thread_->NewLines.count() - 1);
    }
    serverBytes_ = answerServerBytesBase_;
    answerLinesBase_ = -1;
}

void TThDownLoad::appendNewLines(std::vector<std::string>&& lines, size_t drafted)
{
    if (lines.empty() || cancelled())
        return;
    std::lock_guard<std::recursive_mutex> lock(thread_->ListLock);
    if (answerLinesBase_ < 0) {
        answerLinesBase_ = thread_->NewLines.count();
        answerServerBytesBase_ = serverBytes_;
    }
    // A packed answer's draft is begun while its lines are held, never here.
    const auto held = static_cast<size_t>(thread_->NewLines.count());
    draftLines(lines, std::min(drafted, lines.size()), held + drafted, !inflater_);
    thread_->NewLines.addLines(std::move(lines));
}

void TThDownLoad::draftLines(const std::vector<std::string>& lines, size_t from, size_t before, bool mayBegin)
{
    if (owner_->DraftPath.empty())
        return;
    // Lines taken back or dropped since (an answer read again, a whole log
    // in place of a part): what the draft holds is no longer the log.
    if (owner_->LogDraft && owner_->LogDraft->lineCount() != before)
        owner_->LogDraft.reset();
    if (!owner_->LogDraft && before == 0 && mayBegin && ensureFolder(GetUrlDir(owner_->DraftPath, false)))
        owner_->LogDraft = LineFileDraft::begin(owner_->DraftPath, "\r\n");
    if (owner_->LogDraft && from < lines.size())
        owner_->LogDraft->add(std::span<const std::string>(lines).subspan(from));
}

// Where the server's log held ends once the lines taken so far from the
// current answer are added: the answer's own place in the log and the raw
// bytes (as the server counts them, before any conversion) up to the last
// line feed taken. The text the lines were taken from is the raw bytes
// themselves, after the byte-order mark where there is one.
void TThDownLoad::noteServerBytes(std::string_view raw, std::string_view text)
{
    const size_t offset = text.data() >= raw.data() && text.data() <= raw.data() + raw.size()
                              ? static_cast<size_t>(text.data() - raw.data())
                              : 0;
    const size_t rawEnd = std::min(offset + std::min(parsePos_, text.size()), raw.size());
    if (answerResumes_) {
        // The held log's last line feed, checked, is the answer's first byte.
        serverBytes_ = answerBase_ + static_cast<int64_t>(std::max<size_t>(rawEnd, 1));
        return;
    }
    // A whole answer: the read script's header line before the log is none
    // of it.
    const size_t from = std::min(verdict_.from, raw.size());
    if (rawEnd >= from && rawEnd > 0)
        serverBytes_ = answerBase_ + static_cast<int64_t>(rawEnd - from);
}
