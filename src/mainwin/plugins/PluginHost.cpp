#include "mainwin/plugins/PluginHost.h"

#include <QLibrary>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "mainwin/plugins/PluginFile.h"
#include "platform/files/AtomicFile.h"
#include "shared/text/TextHelpers.h"

namespace {

bool endsWithSo(const std::string& name)
{
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
}

std::string& probeSetting()
{
    static std::string path;
    return path;
}

int timeLimit = 30000;

// The record is a few lines a plug-in; one larger than this is not ours.
constexpr size_t kMaxRecord = size_t(1) << 20;
// How many plug-ins are checked at once.
constexpr unsigned kMaxCheckers = 8;

const char* const kEndedTwice = "2 回続けて、このファイルの読み込み中に起動が終わりました。"
                                "ファイルを置き換えるまで読み込みません";

// The file as it is now: its device, node, size and times of modification
// and of change. A record of it no longer matches once the file is
// replaced, also by a rewrite in place that puts back the size and the
// modification time (the change time cannot be put back).
std::string identity(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

std::string recordName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = '?';
    return out;
}

// One line of the record, "KIND N IDENTITY NAME", where N is how many starts
// in a row ended while the program itself was loading the file:
//   "loading N"   the program is loading it (its constructors and Init run
//                 in the program): should this start end, the next counts
//                 N + 1;
//   "checking N"  it is being checked or tried in processes apart (alone
//                 or with other files): nothing of it runs in the program,
//                 so should this start end, that is not held against it;
//   "waiting N"   it is still to come, alone (a start ended while it was
//                 under way);
//   "ended 2"     two starts in a row ended while the program was loading
//                 it: skipped until the file is replaced.
// IDENTITY is five fields (see identity). A start that gets to its end ends
// every count: only the "ended 2" lines stay.
enum class Kind { Loading, Checking, Waiting, Ended };

struct RecordLine {
    Kind kind = Kind::Waiting;
    int ended = 0;
    std::string id;
    std::string name;

    static const char* word(Kind kind)
    {
        switch (kind) {
        case Kind::Loading: return "loading";
        case Kind::Checking: return "checking";
        case Kind::Waiting: return "waiting";
        case Kind::Ended: return "ended";
        }
        return "";
    }
    std::string text() const
    {
        return std::string(word(kind)) + " " + std::to_string(ended) + " " + id + " " + recordName(name);
    }
    static bool parse(const std::string& line, RecordLine& out)
    {
        size_t at = 0;
        std::vector<std::string> fields;
        for (int k = 0; k < 7; ++k) {
            const size_t space = line.find(' ', at);
            if (space == std::string::npos || space == at)
                return false;
            fields.push_back(line.substr(at, space - at));
            at = space + 1;
        }
        bool known = false;
        for (Kind kind : {Kind::Loading, Kind::Checking, Kind::Waiting, Kind::Ended})
            if (fields[0] == word(kind)) {
                out.kind = kind;
                known = true;
            }
        if (!known || fields[1].size() != 1 || fields[1][0] < '0' || fields[1][0] > '2')
            return false;
        out.ended = fields[1][0] - '0';
        // Only a file kept out has two; one under way or to come has fewer.
        if ((out.kind == Kind::Ended) != (out.ended == 2))
            return false;
        out.id = fields[2] + " " + fields[3] + " " + fields[4] + " " + fields[5] + " " + fields[6];
        out.name = line.substr(at);
        return !out.name.empty();
    }
};

std::string tooBig()
{
    return "大きすぎます (" + std::to_string(kMaxRecord >> 20) + " MiB まで)";
}

// The record's lines; why it cannot be read (none is no record: empty).
// Only a regular file is opened: a link is not followed and a pipe or a
// device is not read, so nothing can make the start wait here.
std::string readRecord(const std::string& record, std::vector<RecordLine>& lines)
{
    if (record.empty())
        return {};
    struct stat st {};
    if (::lstat(record.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "シンボリックリンクです";
    if (!S_ISREG(st.st_mode))
        return "通常のファイルではありません";
    if (uint64_t(st.st_size) > kMaxRecord)
        return tooBig();
    const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return std::strerror(errno);
    std::string why;
    std::string text;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "通常のファイルではありません";
    } else {
        // Read to its end, but never more than the limit, however it grows.
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                why = std::strerror(errno);
                break;
            }
            if (got == 0)
                break;
            text.append(buffer, size_t(got));
            if (text.size() > kMaxRecord) {
                why = tooBig();
                break;
            }
        }
    }
    ::close(fd);
    if (!why.empty())
        return why;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        RecordLine line;
        if (RecordLine::parse(text.substr(from, end - from), line))
            lines.push_back(line);
        from = end + 1;
    }
    return {};
}

// Moves whatever is at the record's place (a file, a link, a pipe, a
// folder) to a free name beside it, never over another: the name it has
// now, or empty with errno set.
std::string setAside(const std::string& record)
{
    const std::string base = record + ".unreadable";
    for (int k = 0; k < 100; ++k) {
        const std::string to = k == 0 ? base : base + "-" + std::to_string(k);
        if (renameNoReplace(record, to))
            return to;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// Writes the record (none at all when there are no lines); why it could
// not be, or empty.
std::string writeRecord(const std::string& record, const std::vector<RecordLine>& lines)
{
    if (record.empty())
        return {};
    if (lines.empty()) {
        if (::unlink(record.c_str()) != 0 && errno != ENOENT)
            return std::strerror(errno);
        return {};
    }
    std::vector<std::string> text;
    for (const RecordLine& line : lines)
        text.push_back(line.text());
    // Read back after the program ended, not after the machine did: no
    // wait for the disk at each load.
    errno = 0;
    if (!writeFileAtomicLines(record, text, "\n", FileFlush::NoSync))
        return errno ? std::strerror(errno) : "書き込みに失敗しました";
    return {};
}

std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// Runs check(k) for every k below count, several at once (each mostly
// waits for processes of its own).
void sideBySide(size_t count, const std::function<void(size_t)>& check)
{
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < count;)
            check(k);
    };
    const size_t wanted = std::min<size_t>(count, std::clamp(std::thread::hardware_concurrency(), 2u, kMaxCheckers));
    std::vector<std::thread> workers;
    for (size_t w = 1; w < wanted; ++w) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the others and this thread do the rest
        }
    }
    work();
    for (std::thread& t : workers)
        t.join();
}

}  // namespace

void PluginHost::setProbeProgram(const std::string& path)
{
    probeSetting() = path;
}

std::string PluginHost::probeProgram()
{
    if (!probeSetting().empty())
        return probeSetting();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "zavel2-pluginprobe";
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "zavel2-pluginprobe";
}

void PluginHost::setTimeLimit(int milliseconds)
{
    timeLimit = milliseconds;
}

PluginHost::PluginHost() = default;

PluginHost::~PluginHost()
{
    unloadAll();
}

std::string PluginHost::checkFolder(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return pluginfile::checkOwnedEntry(path, true, false);
}

std::string PluginHost::checkFile(const std::string& path)
{
    return pluginfile::checkOwnedEntry(path, false, false);
}

void PluginHost::load(const std::string& folder, const std::string& record)
{
    struct stat st {};
    if (::lstat(std::string(folder).c_str(), &st) != 0 && errno == ENOENT)
        return;
    if (std::string why = checkFolder(folder); !why.empty()) {
        refusals_.push_back({folder, "フォルダ: " + why});
        return;
    }
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (endsWithSo(name))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());

    // What became of the files under way when earlier starts ended.
    std::vector<RecordLine> earlier;
    if (std::string why = readRecord(record, earlier); !why.empty()) {
        // It would say the same at every start: it is moved aside, kept for
        // whoever wants to look at it, and a new record begins.
        const std::string aside = setAside(record);
        if (aside.empty()) {
            const std::string failure = std::strerror(errno);
            refusals_.push_back({record, "プラグインの読み込みの記録を読めず (" + why + ")、別の名前に移すこともできないため、"
                                         "この起動ではプラグインを読み込みません (" + failure + ")"});
            return;
        }
        notice_ = "プラグインの読み込みの記録 " + record + " を読めないため (" + why + ")、" + aside +
                  " に移して、新しく記録を始めます。";
        earlier.clear();
    }
    struct File {
        std::string name, path, id;
        int ended = 0;        // starts in a row that ended while it was under way alone
        bool alone = false;   // tried alone: a start ended while it was under way
        std::string reason;   // why it is refused
        bool loaded = false;  // by the program itself
        bool open() const { return reason.empty() && !loaded; }
    };
    std::vector<File> files;
    // Lines of the files kept out: in every record written.
    std::vector<RecordLine> keptOut;
    for (const std::string& name : names) {
        File f;
        f.name = name;
        f.path = absolutePath(folder + name);
        f.id = identity(f.path);
        for (const RecordLine& line : earlier)
            if (!f.id.empty() && line.id == f.id && line.name == recordName(name)) {
                f.ended = std::min(2, line.ended + (line.kind == Kind::Loading ? 1 : 0));
                f.alone = true;
            }
        if (f.ended >= 2) {
            keptOut.push_back({Kind::Ended, 2, f.id, name});
            f.reason = kEndedTwice;
        } else if (std::string why = checkFile(f.path); !why.empty()) {
            f.reason = why;
        } else if (std::string why = pluginfile::checkPathFromRoot(f.path, "プラグイン"); !why.empty()) {
            f.reason = why;
        } else if (std::string why = pluginfile::checkHeader(f.path); !why.empty()) {
            // Before any process is started for it: nothing of it runs.
            f.reason = why;
        }
        files.push_back(std::move(f));
    }

    // Should the program end while files are under way, the next start
    // knows which: the record names them before anything of them runs. A
    // file is blamed only for an end while the program itself was loading
    // it: a check or a trial runs in a process apart, which cannot end the
    // program, so an end then (the user's kill, the session's) says nothing
    // of the file. Those still to come alone keep their place and count.
    std::string recordFailure;
    bool recordWritten = false;
    // kind: Loading only for the program's own load of one file; a check or
    // a trial apart is Checking, however many files it holds, since the
    // process it runs in is not the program.
    const auto underWay = [&](const std::vector<File*>& now, Kind kind) {
        std::vector<RecordLine> lines = keptOut;
        for (const File& f : files)
            if (std::find(now.begin(), now.end(), &f) != now.end())
                lines.push_back({kind, f.ended, f.id, f.name});
            else if (f.alone && f.open())
                lines.push_back({Kind::Waiting, f.ended, f.id, f.name});
        recordWritten = true;
        if (std::string why = writeRecord(record, lines); !why.empty()) {
            recordFailure = why;
            return false;
        }
        return true;
    };
    // No library of a file runs before the loader has said which it would
    // bring in and each is found safe from other users; then a file whose
    // load crashes or ends the process does so elsewhere.
    const auto tryApart = [](File& f) {
        f.reason = pluginfile::checkDependencies(f.path, timeLimit);
        if (f.reason.empty())
            f.reason = pluginfile::probeLoad(f.path, probeProgram(), timeLimit);
    };
    // Files under way at no start that ended are asked of the loader side
    // by side, then loaded one after another in as few trial processes as
    // they allow (each process costs more than a load): a file is judged by
    // a failure only in a process where it came first, so one that fails
    // after others loaded is tried again alone, and the rest go on in a new
    // process. A file that was under way when a start ended is tried alone,
    // in a process of its own.
    std::vector<File*> fresh, again;
    for (File& f : files)
        if (f.open())
            (f.alone ? again : fresh).push_back(&f);
    if (!fresh.empty() && underWay(fresh, Kind::Checking)) {
        sideBySide(fresh.size(), [&](size_t k) {
            fresh[k]->reason = pluginfile::checkDependencies(fresh[k]->path, timeLimit);
        });
        std::vector<File*> left;
        for (File* f : fresh)
            if (f->reason.empty())
                left.push_back(f);
        while (!left.empty()) {
            std::vector<std::string> paths;
            for (const File* f : left)
                paths.push_back(f->path);
            const pluginfile::Trial trial = pluginfile::probeLoad(paths, probeProgram(), timeLimit);
            if (trial.reason.empty())
                break;
            File* failed = left[trial.loaded];
            failed->reason =
                trial.loaded == 0 ? trial.reason : pluginfile::probeLoad(failed->path, probeProgram(), timeLimit);
            left.erase(left.begin(), left.begin() + std::ptrdiff_t(trial.loaded) + 1);
        }
    }
    for (File* f : again)
        if (recordFailure.empty() && underWay({f}, Kind::Checking))
            tryApart(*f);

    for (File& f : files) {
        if (!f.reason.empty()) {
            refusals_.push_back({f.name, f.reason});
            continue;
        }
        if (!recordFailure.empty() || !underWay({&f}, Kind::Loading))
            continue;
        auto library = std::make_unique<QLibrary>(QString::fromLocal8Bit(f.path.c_str()));
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library->load()) {
            f.reason = "読み込めません (" + library->errorString().toStdString() + ")";
            refusals_.push_back({f.name, f.reason});
            continue;
        }
        // Everything is looked up before anything is called.
        auto init = reinterpret_cast<InitFn>(library->resolve("Init"));
        auto execute = reinterpret_cast<ExecuteFn>(library->resolve("Execute"));
        auto unInit = reinterpret_cast<UnInitFn>(library->resolve("UnInit"));
        if (!init || !execute) {
            f.reason = !init ? "関数 Init がありません" : "関数 Execute がありません";
            refusals_.push_back({f.name, f.reason});
            library->unload();
            continue;
        }
        // One byte more than the plug-in is told, so a buffer filled to the
        // end still ends in a NUL.
        char nameBuffer[kBufferSize + 1] = {};
        char commandBuffer[kBufferSize + 1] = {};
        const int answer = init(nameBuffer, commandBuffer);
        f.loaded = true;
        nameBuffer[kBufferSize] = '\0';
        commandBuffer[kBufferSize] = '\0';

        auto plugin = std::make_unique<Plugin>();
        plugin->file = f.name;
        plugin->name = nameBuffer;
        plugin->count = std::clamp(answer, -1, kMaxCommands);
        const std::string commands = commandBuffer;
        for (int j = 0; j < plugin->count; ++j)
            plugin->commands.push_back(ExtractField(commands, "\t", j));
        plugin->library = std::move(library);
        plugin->execute = execute;
        plugin->unInit = unInit;
        plugins_.push_back(std::move(plugin));
    }
    if (!recordFailure.empty()) {
        refusals_.push_back({record, "プラグインの読み込みの記録に書き込めないため、この起動ではプラグインを読み込みません (" +
                                         recordFailure + ")"});
        return;
    }
    // The start got here: every count ends, only the files kept out stay.
    const bool same = !recordWritten && keptOut.size() == earlier.size() &&
                      std::equal(keptOut.begin(), keptOut.end(), earlier.begin(),
                                 [](const RecordLine& a, const RecordLine& b) { return a.text() == b.text(); });
    if (!same)
        writeRecord(record, keptOut);
}

int PluginHost::execute(size_t plugin, int index)
{
    if (plugin >= plugins_.size() || !plugins_[plugin]->library || !plugins_[plugin]->execute)
        return -1;
    return plugins_[plugin]->execute(index);
}

void PluginHost::unloadAll()
{
    for (auto& p : plugins_) {
        if (!p->library)
            continue;
        if (p->unInit)
            p->unInit();
        p->execute = nullptr;
        p->unInit = nullptr;
        p->library->unload();
        p->library.reset();
    }
}
