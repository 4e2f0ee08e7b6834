#include "platform/files/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <system_error>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What mkostemp makes of the template: the program's own prefix, the
// target's name, the suffix, then six characters. The prefix keeps the
// sweeps off files of other programs that merely end the same way
// ("holiday.tmp2024ab" in a picture folder); the leading dot keeps a file
// being written out of the user's sight.
constexpr std::string_view kTempPrefix = ".zavel2~";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandomChars = 6;

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes the rename itself durable; a failure here is not worth failing for.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The temporary file's mkostemp template: the prefix, path's name, the
// suffix and six characters. A name near the file system's limit is shortened first (never
// inside a UTF-8 character), so a file whose own name fits can always be
// written; the sweeps know the temporary file by its tail alone.
std::string tempTemplateFor(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t room = kFileNameMaxBytes - kTempPrefix.size() - kTempSuffix.size() - kTempRandomChars;
    const std::string name = cutDiskName(std::string_view(path).substr(nameStart), room);
    return path.substr(0, nameStart) + std::string(kTempPrefix) + name + std::string(kTempSuffix) + "XXXXXX";
}

// Gives the temporary file tmpl (open as fd, written when ok) its bits,
// flushes it (unless NoSync), closes it and renames it over path; on any
// failure removes it and returns false. old is what was at path before, if
// anything. exactMode < 0: keep the old file's bits, or 0666 less the umask
// for a new file.
bool putInPlace(int fd, const std::string& tmpl, const std::string& path, bool ok, const struct stat* old,
                int exactMode, FileFlush flush);

// fill writes the content to the temporary file.
bool writeAtomicWith(const std::string& path, const std::function<bool(int)>& fill, int exactMode,
                     FileFlush flush = FileFlush::Sync) {
    if (path.empty() || path.back() == '/') return false;
    struct stat old {};
    bool haveOld = ::stat(path.c_str(), &old) == 0;
    if (haveOld && S_ISDIR(old.st_mode)) return false;

    std::string tmpl = tempTemplateFor(path);
    // mkstemp creates the file with 0600, so nothing is ever wider than the
    // owner while it is written.
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    return putInPlace(fd, tmpl, path, fill(fd), haveOld ? &old : nullptr, exactMode, flush);
}

bool putInPlace(int fd, const std::string& tmpl, const std::string& path, bool ok, const struct stat* old,
                int exactMode, FileFlush flush) {
    const bool haveOld = old != nullptr;
    if (ok) {
        mode_t mode;
        if (exactMode >= 0) {
            mode = static_cast<mode_t>(exactMode);
        } else if (haveOld) {
            mode = old->st_mode & 07777;
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ok = ::fchmod(fd, mode) == 0;
    }
    if (ok && flush == FileFlush::Sync) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    if (flush == FileFlush::Sync) syncFolder(folderOf(path));
    return true;
}

// Copies the rest of what in holds to out.
bool copyAll(int in, int out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!writeAll(out, std::string_view(buf, static_cast<size_t>(n)))) return false;
    }
}

bool writeAtomic(const std::string& path, std::string_view bytes, int exactMode, FileFlush flush = FileFlush::Sync) {
    return writeAtomicWith(path, [bytes](int fd) { return writeAll(fd, bytes); }, exactMode, flush);
}

// Reads fd to its end into out, at most one byte past maxBytes (so a caller
// tells a file that grew past its bound while it was read); false on a read
// error, with out cleared. Closes fd either way.
bool readToEnd(int fd, size_t maxBytes, std::string& out) {
    char buf[65536];
    for (;;) {
        const size_t room = maxBytes - std::min(maxBytes, out.size());
        const size_t want = room >= sizeof buf ? sizeof buf : room + 1;
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0 || out.size() + static_cast<size_t>(n) > maxBytes) {
            out.append(buf, static_cast<size_t>(n));
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& out) {
    return readFileUpTo(path, SIZE_MAX, out);
}

bool readFileUpTo(const std::string& path, size_t maxBytes, std::string& out, bool* tooLarge) {
    out.clear();
    if (tooLarge) *tooLarge = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        if (tooLarge) *tooLarge = true;
        return false;
    }
    out.reserve(static_cast<size_t>(st.st_size));
    if (!readToEnd(fd, maxBytes, out)) return false;
    if (out.size() > maxBytes) {
        // It grew past the bound while it was read.
        out.clear();
        if (tooLarge) *tooLarge = true;
        return false;
    }
    return true;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, FileFlush flush) {
    return writeAtomic(path, bytes, -1, flush);
}

namespace {

// True when path is a regular file of exactly these bytes. A file of another
// size is told by its size alone, without reading it; a pipe at path is
// never waited on.
bool holdsExactly(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) != bytes.size()) {
        ::close(fd);
        return false;
    }
    char buf[65536];
    size_t at = 0;
    bool same = true;
    while (same) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            same = false;
            break;
        }
        if (n == 0) break;
        const size_t got = static_cast<size_t>(n);
        same = at + got <= bytes.size() && std::memcmp(buf, bytes.data() + at, got) == 0;
        at += got;
    }
    ::close(fd);
    return same && at == bytes.size();
}

}  // namespace

bool writeFileAtomicUnlessSame(const std::string& path, std::string_view bytes, FileFlush flush, bool* written) {
    if (written) *written = false;
    if (!path.empty() && path.back() != '/' && holdsExactly(path, bytes)) return true;
    const bool ok = writeAtomic(path, bytes, -1, flush);
    if (written) *written = ok;
    return ok;
}

bool writeFileAtomicLines(const std::string& path, const std::vector<std::string>& lines, std::string_view lineEnd,
                          FileFlush flush) {
    // Through a buffer of a fixed size: a long file is never built whole in
    // memory before it is written.
    constexpr size_t kChunk = size_t(1) << 20;
    auto fill = [&](int fd) {
        std::string chunk;
        chunk.reserve(kChunk);
        // A file to be flushed has what is written of it sent to the disk
        // while the rest is made: the flush at the end then waits only for
        // the last part (a fetched log is many megabytes).
        off_t written = 0, sent = 0;
        auto put = [&](std::string_view bytes) {
            if (!writeAll(fd, bytes)) return false;
            written += static_cast<off_t>(bytes.size());
            if (flush == FileFlush::Sync && written - sent >= static_cast<off_t>(2 * kChunk)) {
                ::sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
                sent = written;
            }
            return true;
        };
        for (const std::string& line : lines) {
            if (chunk.size() + line.size() + lineEnd.size() > kChunk && !chunk.empty()) {
                if (!put(chunk)) return false;
                chunk.clear();
            }
            if (line.size() >= kChunk) {
                if (!put(line)) return false;
            } else {
                chunk += line;
            }
            chunk += lineEnd;
        }
        return writeAll(fd, chunk);
    };
    return writeAtomicWith(path, fill, -1, flush);
}

AppendOutcome appendLinesAfterPrefix(const std::string& path, const std::vector<std::string>& lines,
                                     std::string_view lineEnd) {
    // Never written through a link, never a pipe waited on; a file with a
    // second name is another's too.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return AppendOutcome::NotAPrefix;
    auto notAPrefix = [fd] {
        ::close(fd);
        return AppendOutcome::NotAPrefix;
    };
    struct stat st {};
    uint64_t total = 0;
    for (const std::string& line : lines) total += line.size() + lineEnd.size();
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) > total)
        return notAPrefix();
    const off_t size = st.st_size;
    // The file is compared with the lines a piece at a time: a long log
    // is never held twice, and a file that differs early is read no further.
    // k is the line the comparison stands in, at is how far into it and its
    // end.
    size_t k = 0, at = 0;
    std::vector<char> buf(size_t(1) << 20);
    for (off_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, buf.data(), std::min<off_t>(static_cast<off_t>(buf.size()), size - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return notAPrefix();
        for (size_t pos = 0; pos < static_cast<size_t>(n);) {
            const std::string& line = lines[k];  // the size bound keeps k in range
            const std::string_view piece = at < line.size() ? std::string_view(line).substr(at)
                                                            : lineEnd.substr(at - line.size());
            const size_t m = std::min(piece.size(), static_cast<size_t>(n) - pos);
            if (std::memcmp(buf.data() + pos, piece.data(), m) != 0) return notAPrefix();
            pos += m;
            at += m;
            if (at == line.size() + lineEnd.size()) {
                ++k;
                at = 0;
            }
        }
        done += n;
    }
    // A line the file holds only in part is no prefix.
    if (at != 0) return notAPrefix();
    if (k == lines.size()) {
        ::close(fd);
        return AppendOutcome::Same;
    }
    // The end is where the comparison ended, or the file changed meanwhile.
    if (::lseek(fd, 0, SEEK_END) != size) return notAPrefix();
    std::string rest;
    rest.reserve(static_cast<size_t>(total - static_cast<uint64_t>(size)));
    for (size_t i = k; i < lines.size(); ++i) {
        rest += lines[i];
        rest += lineEnd;
    }
    if (!writeAll(fd, rest) || ::fdatasync(fd) != 0) {
        const int saved = errno;
        // Nothing half-written stays after the lines it held.
        if (::ftruncate(fd, size) == 0) ::fdatasync(fd);
        ::close(fd);
        errno = saved;
        return AppendOutcome::Failed;
    }
    ::close(fd);
    return AppendOutcome::Appended;
}

bool writeFileAtomicWithMode(const std::string& path, std::string_view bytes, unsigned mode) {
    return writeAtomic(path, bytes, static_cast<int>(mode & 07777));
}

bool copyFileOver(const std::string& from, const std::string& to) {
    // Not read through a link, nor from a pipe that would keep the copy
    // waiting.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        errno = EINVAL;
        return false;
    }
    errno = 0;
    const bool ok = writeAtomicWith(to, [in](int out) { return copyAll(in, out); }, static_cast<int>(st.st_mode & 07777));
    const int e = errno != 0 ? errno : EIO;
    ::close(in);
    errno = e;
    return ok;
}

bool ensureFolder(const std::string& path) {
    if (path.empty()) return false;
    std::string cur;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        cur = path.substr(0, next);
        if (!cur.empty()) {
            if (::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
        pos = next + 1;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string cutDiskName(std::string_view name, size_t maxBytes) {
    if (name.size() <= maxBytes) return std::string(name);
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

bool isAtomicTempName(std::string_view fileName) {
    if (fileName.size() <= kTempPrefix.size() + kTempSuffix.size() + kTempRandomChars) return false;
    if (fileName.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
    const std::string_view tail = fileName.substr(fileName.size() - kTempRandomChars);
    const std::string_view suffix =
        fileName.substr(fileName.size() - kTempRandomChars - kTempSuffix.size(), kTempSuffix.size());
    if (suffix != kTempSuffix) return false;
    for (char c : tail) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

int removeAtomicTempFilesOlderThan(const std::string& folder, std::filesystem::file_time_type before) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ec;
    fs::directory_iterator it(fs::u8path(folder), fs::directory_options::skip_permission_denied, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code e;
        if (entry.is_symlink(e) || !entry.is_regular_file(e)) continue;
        if (!isAtomicTempName(entry.path().filename().native())) continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        const fs::file_time_type written = entry.last_write_time(e);
        if (e || written >= before) continue;
        if (fs::remove(entry.path(), e)) ++removed;
    }
    return removed;
}

int removeAtomicTempFiles(const std::string& folder, bool subfolders) {
    namespace fs = std::filesystem;
    int removed = 0;
    auto take = [&removed](const fs::directory_entry& entry) {
        std::error_code statEc;
        if (!entry.is_regular_file(statEc) || entry.is_symlink(statEc)) return;
        if (!isAtomicTempName(entry.path().filename().native())) return;
        std::error_code rmEc;
        if (fs::remove(entry.path(), rmEc)) ++removed;
    };
    std::error_code ec;
    if (!subfolders) {
        fs::directory_iterator it(fs::u8path(folder), fs::directory_options::skip_permission_denied, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) take(*it);
        return removed;
    }
    fs::recursive_directory_iterator it(fs::u8path(folder), fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) take(*it);
    return removed;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: a hard link cannot replace either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        if (errno == EEXIST)
            return false;
    }
    if (errno == EXDEV) {
        // Another disk: a copy made exclusively, then the original goes. A
        // link is made again as the link it is: what it leads to (anywhere
        // on the disk) is never read into the copy.
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0)
            return false;
        if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            const std::filesystem::path target = std::filesystem::read_symlink(from, ec);
            if (ec || ::symlink(target.c_str(), to.c_str()) != 0) {
                if (ec)
                    errno = ec.value();
                return false;
            }
            ::unlink(from.c_str());
            return true;
        }
        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (in < 0)
            return false;
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(in);
            errno = EXDEV;  // only a file is copied over
            return false;
        }
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            const int e = errno;
            ::close(in);
            errno = e;
            return false;
        }
        bool ok = copyAll(in, out);
        ::close(in);
        if (::close(out) != 0)
            ok = false;
        if (!ok) {
            ::unlink(to.c_str());
            errno = EIO;
            return false;
        }
        ::unlink(from.c_str());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// A file of lines written while they come

namespace {

// What the draft's thread is handed at a time, and after how much written
// it flushes what it has: a flush of the whole file at the end would cost
// about as much as writing it did, even with the disk asked to start on it
// early, while a flush of the last part costs little.
constexpr size_t kDraftPiece = size_t(256) << 10;
constexpr off_t kDraftFlushEvery = off_t(2) << 20;
// Pieces written are kept for the next ones, up to this many: memory made
// anew for every piece costs more than the copy into it.
constexpr size_t kDraftSpares = 8;

}  // namespace

struct LineFileDraft::State {
    std::string path;
    std::string tmpl;
    std::string lineEnd;
    int fd = -1;
    // Each line added: where its bytes are and how many. A short line,
    // which its string may keep inside itself (its bytes then move with
    // it), is kept here as it was instead, with no place.
    std::vector<std::pair<const char*, size_t>> added;
    std::vector<std::string> shortLines;
    std::string piece;

    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> queue;
    std::vector<std::string> spare;
    bool stop = false;
    bool failed = false;
    std::thread writer;
    off_t written = 0, flushed = 0;

    void run() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [this] { return stop || !queue.empty(); });
            if (queue.empty()) return;
            std::string bytes = std::move(queue.front());
            queue.pop_front();
            const bool skip = failed;
            lock.unlock();
            bool ok = true;
            if (!skip) {
                ok = writeAll(fd, bytes);
                written += static_cast<off_t>(bytes.size());
                if (ok && written - flushed >= kDraftFlushEvery) {
                    ok = ::fdatasync(fd) == 0;
                    flushed = written;
                }
            }
            bytes.clear();
            lock.lock();
            if (!ok) failed = true;
            if (spare.size() < kDraftSpares) spare.push_back(std::move(bytes));
        }
    }

    // Hands the piece made so far to the writer (started at the first).
    // A draft that has failed only drops what it is given.
    void send() {
        if (piece.empty()) return;
        std::lock_guard<std::mutex> lock(m);
        if (!failed && !writer.joinable()) {
            try {
                writer = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread to be had: the draft fails, and the log is
                // written whole at its save, as without one.
                failed = true;
            }
        }
        if (failed) {
            piece.clear();
            return;
        }
        queue.push_back(std::move(piece));
        piece = std::string();
        if (!spare.empty()) {
            piece = std::move(spare.back());
            spare.pop_back();
        }
        cv.notify_one();
    }

    // Lets the writer finish what it was given; true when all of it was
    // written.
    bool drain() {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_one();
        if (writer.joinable()) writer.join();
        std::lock_guard<std::mutex> lock(m);
        return !failed;
    }
};

LineFileDraft::LineFileDraft() : s_(std::make_unique<State>()) {}

std::unique_ptr<LineFileDraft> LineFileDraft::begin(const std::string& path, std::string_view lineEnd) {
    if (path.empty() || path.back() == '/') return nullptr;
    std::unique_ptr<LineFileDraft> draft(new LineFileDraft());
    State& s = *draft->s_;
    s.path = path;
    s.lineEnd = std::string(lineEnd);
    s.tmpl = tempTemplateFor(path);
    s.fd = ::mkostemp(s.tmpl.data(), O_CLOEXEC);
    if (s.fd < 0) return nullptr;
    return draft;
}

LineFileDraft::~LineFileDraft() {
    s_->drain();
    if (s_->fd >= 0) {
        ::close(s_->fd);
        ::unlink(s_->tmpl.c_str());
    }
}

const std::string& LineFileDraft::path() const { return s_->path; }

size_t LineFileDraft::lineCount() const { return s_->added.size(); }

void LineFileDraft::add(std::span<const std::string> lines) {
    State& s = *s_;
    if (s.fd < 0) return;
    for (const std::string& line : lines) {
        if (line.size() < sizeof(std::string)) {
            s.added.emplace_back(nullptr, line.size());
            s.shortLines.push_back(line);
        } else {
            s.added.emplace_back(line.data(), line.size());
        }
        if (s.piece.capacity() < kDraftPiece) s.piece.reserve(kDraftPiece + 4096);
        s.piece += line;
        s.piece += s.lineEnd;
        if (s.piece.size() >= kDraftPiece) s.send();
    }
}

bool LineFileDraft::holds(const std::vector<std::string>& lines) const {
    const auto& added = s_->added;
    if (lines.size() != added.size()) return false;
    size_t shortAt = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() != added[i].second) return false;
        if (added[i].first == nullptr) {
            if (lines[i] != s_->shortLines[shortAt++]) return false;
        } else if (lines[i].data() != added[i].first) {
            return false;
        }
    }
    return true;
}

bool LineFileDraft::commit() {
    State& s = *s_;
    if (s.fd < 0) return false;
    s.send();
    const bool written = s.drain();
    // What the lines were checked and written with is of no more use.
    std::vector<std::pair<const char*, size_t>>().swap(s.added);
    std::vector<std::string>().swap(s.shortLines);
    std::vector<std::string>().swap(s.spare);
    std::string().swap(s.piece);
    struct stat old {};
    const bool haveOld = ::stat(s.path.c_str(), &old) == 0;
    const int fd = s.fd;
    s.fd = -1;
    if (haveOld && S_ISDIR(old.st_mode)) {
        ::close(fd);
        ::unlink(s.tmpl.c_str());
        return false;
    }
    return putInPlace(fd, s.tmpl, s.path, written, haveOld ? &old : nullptr, -1, FileFlush::Sync);
}
