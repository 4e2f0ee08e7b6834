#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads the whole of a regular file into out, however long (a thread's
// log). False when it is missing, unreadable or not a regular file: a pipe,
// a device or a socket at the name (or where a link there leads) is never
// waited on nor read. out is then empty.
bool readWholeFile(const std::string& path, std::string& out);

// The most that the program's own small files read whole may hold: its
// lists, settings, and a thread's index and memo. Far above any such file
// in use, it bounds what one put there by hand (a huge or sparse file)
// costs to read: such a file is read as unreadable.
inline constexpr size_t kOwnFileMaxBytes = size_t(256) << 20;

// Reads a regular file of at most maxBytes bytes into out. False when it is
// missing, unreadable, not a regular file (a pipe or a device is never
// waited on), or longer than maxBytes, and then *tooLarge (when given) says
// whether it was the length; out is then empty. However large the file is
// or grows meanwhile, no more than maxBytes + 1 bytes are read.
bool readFileUpTo(const std::string& path, size_t maxBytes, std::string& out, bool* tooLarge = nullptr);

// Whether a rewritten file is flushed to disk before it replaces the old one.
// User data (settings, favourites, thread state, logs) is; a cache that can be
// fetched again (a board's stored thread list) need not wait for the disk: it
// still goes through a temporary file and a rename, so no reader ever sees it
// half-written, but after a power cut it may be older or empty.
enum class FileFlush { Sync, NoSync };

// Writes bytes to a temporary file beside path (".zavel2~", path's name,
// shortened where it would pass the file system's 255 bytes, then ".tmp" and
// six characters), flushes it to disk (unless NoSync) and renames it over path. Creates no folders. On failure the old
// file is left whole, the temporary file is removed and the result is false.
// An existing file's permission bits are kept; a new file gets the usual 0666
// less the umask.
bool writeFileAtomic(const std::string& path, std::string_view bytes, FileFlush flush = FileFlush::Sync);

// Same as writeFileAtomic for the lines, each followed by lineEnd.
bool writeFileAtomicLines(const std::string& path, const std::vector<std::string>& lines, std::string_view lineEnd,
                          FileFlush flush = FileFlush::Sync);

// A file of lines written while its lines are still coming (a thread's log
// as the server sends it), then put in place as writeFileAtomicLines would
// have written it: the writing and most of the flush have happened by the
// time the last line comes. The lines go to the temporary file beside the
// target (the name writeFileAtomic uses, so a run that ends meanwhile
// leaves nothing the start-up sweep misses) on a thread of the draft's own.
// A draft that is not put in place is removed when it goes.
class LineFileDraft {
public:
    // Null when the temporary file cannot be made (no folder, no room).
    static std::unique_ptr<LineFileDraft> begin(const std::string& path, std::string_view lineEnd);
    ~LineFileDraft();
    LineFileDraft(const LineFileDraft&) = delete;
    LineFileDraft& operator=(const LineFileDraft&) = delete;

    const std::string& path() const;
    // The lines added so far.
    size_t lineCount() const;
    // Adds the lines after those added before. The lines are written as
    // they are now: the caller keeps them as they are (it may move them
    // elsewhere, as a vector is moved, but not change them).
    void add(std::span<const std::string> lines);
    // Whether lines are the very lines added, one for one and in order (the
    // same strings, moved but neither copied nor changed in length): the
    // file then holds them. Lines added, then taken back and others put in
    // their place, are not.
    bool holds(const std::vector<std::string>& lines) const;
    // Writes what is left, flushes it and renames the file over the target,
    // whatever is there (a directory excepted), keeping an old file's
    // permission bits. False when anything failed: the target is then as it
    // was and the draft is gone. Either way the draft holds no lines after.
    bool commit();

private:
    LineFileDraft();
    struct State;
    std::unique_ptr<State> s_;
};

// What appendLinesAfterPrefix did.
enum class AppendOutcome {
    Appended,    // the file held the first lines; the rest is now after them, on disk
    Same,        // the file held every line already: nothing written
    NotAPrefix,  // the file is missing or holds anything else: left untouched
    Failed,      // the rest could not be written or flushed: the file is cut back to what it held
};

// Where path is a regular file of its own (not a link, no second name) that
// holds exactly the first lines, each followed by lineEnd, and nothing more,
// writes the other lines after them and flushes them to disk: a long log
// that gained a few lines costs the new lines, not a new copy of the whole.
// Whatever else is there is only read (NotAPrefix), for the caller to
// rewrite whole with writeFileAtomicLines. An append cut short (a crash, a
// power cut) leaves the old lines whole, and at most a last line without
// its end, which is then no prefix and is rewritten whole.
AppendOutcome appendLinesAfterPrefix(const std::string& path, const std::vector<std::string>& lines,
                                     std::string_view lineEnd);

// Same as writeFileAtomic, but a regular file at path that already holds
// exactly these bytes is left as it is (true, and *written false): a list
// fetched again unchanged costs a read, not a new file and a rename.
bool writeFileAtomicUnlessSame(const std::string& path, std::string_view bytes, FileFlush flush = FileFlush::Sync,
                               bool* written = nullptr);

// Same, but the file gets exactly the given permission bits, and the
// temporary file is created with them (never wider, not even for a moment).
bool writeFileAtomicWithMode(const std::string& path, std::string_view bytes, unsigned mode);

// Copies the regular file from to a temporary file beside to and renames it
// over to: whatever is at to, a symbolic link included, is replaced, never
// written through. from itself is never read through a link. The copy gets
// from's permission bits. False with errno set when from is no regular file
// or the copy fails; to is then left as it was.
bool copyFileOver(const std::string& from, const std::string& to);

// Longest file name the file systems here take, in bytes.
inline constexpr size_t kFileNameMaxBytes = 255;

// The first bytes of a name on disk (UTF-8), at most maxBytes, never ending
// inside a character.
std::string cutDiskName(std::string_view name, size_t maxBytes);

// True for the name of a temporary file that the writes above leave behind
// when the process dies between making it and renaming it: ".zavel2~", the
// target's name, ".tmp" and six letters or digits. A name without the
// prefix is never one of ours, whatever its end.
bool isAtomicTempName(std::string_view fileName);

// Removes such leftovers (regular files only) in folder and, unless
// subfolders is false, in its subfolders; symbolic links are not followed.
// Returns how many were removed. Only for a folder no other process writes
// to meanwhile.
int removeAtomicTempFiles(const std::string& folder, bool subfolders = true);

// Removes, in folder alone (no subfolders), the leftovers of this user that
// were last written before the given time: for a folder outside the data root
// that other writes of this process may use at the same moment. A leftover of
// a process that was killed is older than the process running now, while a
// write of this one in progress is not.
int removeAtomicTempFilesOlderThan(const std::string& folder, std::filesystem::file_time_type before);

// Renames from to to (on another disk: a copy, then the original goes; a
// link is made again as a link, never copied from what it leads to), never
// replacing what is at to: false with errno EEXIST when to is taken.
bool renameNoReplace(const std::string& from, const std::string& to);

// mkdir -p. True when the folder exists afterwards.
bool ensureFolder(const std::string& path);
