#include "mainwin/plugins/PluginFile.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/jobs/WatchedProcess.h"

extern char** environ;

namespace pluginfile {

namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
constexpr const char* kUsualLoader = "/lib64/ld-linux-x86-64.so.2";
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
constexpr const char* kUsualLoader = "/lib/ld-linux-aarch64.so.1";
#elif defined(__powerpc64__)
constexpr uint16_t kMachine = EM_PPC64;
constexpr const char* kUsualLoader = "/lib64/ld64.so.2";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr uint16_t kMachine = EM_RISCV;
constexpr const char* kUsualLoader = "/lib/ld-linux-riscv64-lp64d.so.1";
#elif defined(__s390x__)
constexpr uint16_t kMachine = EM_S390;
constexpr const char* kUsualLoader = "/lib/ld64.so.1";
#else
#error "the plug-in host knows no ELF machine number for this processor"
#endif
static_assert(sizeof(void*) == 8, "the plug-in host reads 64-bit libraries only");

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

constexpr unsigned kMaxProgramHeaders = 1024;
// The loader's answer is read whole or not taken: this much and no more.
constexpr size_t kMaxAnswer = size_t(8) << 20;
// What the probe reports ("ok" or the loader's words).
constexpr size_t kMaxReport = 64 * 1024;
// What is kept of a child's error output (its first line is told); the
// rest is read and dropped.
constexpr size_t kMaxErrorKept = 64 * 1024;
// Once a child has ended and its process group is killed: how long its
// pipes may take to close and its processes to go.
constexpr int kEndGraceMs = 2000;
// More entries than this in a dynamic section is no library the host reads.
constexpr uint64_t kMaxDynamicEntries = 65536;
// As the kernel's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

const char* const kUnreadable = "共有ライブラリとして読めません";

std::string unreadable(const char* why)
{
    return std::string(kUnreadable) + " (" + why + ")";
}

const char* machineName(uint16_t machine)
{
    switch (machine) {
    case EM_X86_64: return "x86-64";
    case EM_386: return "x86";
    case EM_AARCH64: return "AArch64";
    case EM_ARM: return "ARM";
    case EM_PPC64: return "PowerPC64";
    case EM_PPC: return "PowerPC";
    case EM_RISCV: return "RISC-V";
    case EM_S390: return "s390";
    case EM_MIPS: return "MIPS";
    case EM_SPARCV9: return "SPARC V9";
    case EM_LOONGARCH: return "LoongArch";
    default: return nullptr;
    }
}

std::string machineText(uint16_t machine)
{
    const char* name = machineName(machine);
    return name ? std::string(name) : "番号 " + std::to_string(machine);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

bool readAt(int fd, uint64_t size, uint64_t offset, void* to, uint64_t length)
{
    if (offset > size || length > size - offset)
        return false;
    auto* p = static_cast<char*>(to);
    while (length > 0) {
        const ssize_t got = ::pread(fd, p, length, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        offset += uint64_t(got);
        length -= uint64_t(got);
    }
    return true;
}

// What a child process did: how it ended and what it wrote.
struct Child {
    int startError = 0;      // errno when it could not be started
    bool timedOut = false;   // killed at the time limit
    int status = 0;          // as waitpid tells
    std::string out, err;    // what it wrote (err: at most kMaxErrorKept bytes)
    bool outWhole = false;   // its standard output read to the end, within the limit
    bool groupGone = false;  // no process of its group is left
};

using Clock = std::chrono::steady_clock;

int msUntil(Clock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// One pipe from the child, read as it comes.
struct Stream {
    int fd;
    size_t limit;       // more than this is not kept
    std::string* to;
    bool open = true;
    bool over = false;  // it wrote more than the limit

    void readSome()
    {
        char buffer[16384];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            const size_t room = limit - std::min(limit, to->size());
            to->append(buffer, std::min(size_t(got), room));
            over = over || size_t(got) > room;
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            open = false;
        }
    }
};

// Whether a process of group pgid is alive (a zombie is not: only its
// parent's wait is missing, and one whose parent is gone may be left so by
// a system that reaps no orphans).
bool groupAlive(pid_t pgid)
{
    if (::kill(-pgid, 0) != 0 && errno == ESRCH)
        return false;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool alive = false;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        char path[sizeof "/proc/" + sizeof e->d_name + sizeof "/stat"];
        std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
        char text[512];
        const ssize_t n = fd.get() >= 0 ? ::read(fd.get(), text, sizeof text - 1) : -1;
        if (n <= 0)
            continue;
        text[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything but
        // ends at the last ')'.
        const char* close = std::strrchr(text, ')');
        char state = 0;
        long ppid = 0, pgrp = 0;
        if (close && std::sscanf(close + 1, " %c %ld %ld", &state, &ppid, &pgrp) == 3 && pgrp == pgid &&
            state != 'Z' && state != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

// Whether the child has ended, leaving it to be waited for.
bool hasEnded(pid_t pid)
{
    siginfo_t info {};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Runs program with args and env (stdin from /dev/null, its own process
// group, the signals at their defaults) and waits at most timeoutMs for it
// to end, reading what it writes to standard output (at most outLimit
// bytes) and error. However it ends, its whole process group is then
// killed, and what it wrote is read to the end while every process of the
// group goes.
Child run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
          int timeoutMs, size_t outLimit)
{
    Child child;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        child.startError = errno;
        return child;
    }
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        child.startError = errno;
        return child;
    }
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    posix_spawnattr_t attributes;
    initCleanSpawnAttributes(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    outWrite.reset();
    errWrite.reset();
    if (started != 0) {
        child.startError = started;
        return child;
    }

    Stream out{outRead.get(), outLimit, &child.out};
    Stream err{errRead.get(), kMaxErrorKept, &child.err};
    // The child's end is waited on itself; without a descriptor for it,
    // looked at every few milliseconds.
    Fd ending(openProcessFd(pid));
    const auto readReady = [&](int waitMs, bool withEnding) {
        pollfd fds[3];
        Stream* streams[3] = {};
        nfds_t n = 0;
        for (Stream* s : {&out, &err})
            if (s->open) {
                streams[n] = s;
                fds[n++] = {s->fd, POLLIN, 0};
            }
        const nfds_t endingAt = n;
        if (withEnding && ending.get() >= 0)
            fds[n++] = {ending.get(), POLLIN, 0};
        if (n == 0) {
            ::usleep(useconds_t(waitMs) * 1000);
            return false;
        }
        const int ready = ::poll(fds, n, waitMs);
        if (ready <= 0)
            return false;
        for (nfds_t k = 0; k < endingAt; ++k)
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR))
                streams[k]->readSome();
        return endingAt < n && (fds[endingAt].revents & (POLLIN | POLLHUP | POLLERR));
    };

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = msUntil(deadline);
        if (left <= 0) {
            child.timedOut = !hasEnded(pid);
            break;
        }
        if (readReady(ending.get() >= 0 ? left : std::min(left, 5), true) || (ending.get() < 0 && hasEnded(pid)))
            break;
    }
    // The child has ended or is to be killed; while it is not yet waited
    // for, its number still names its group, so the signal reaches only
    // what it started there.
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &child.status, 0) < 0 && errno == EINTR) {
    }
    // Every process that could hold the pipes is killed: what they hold is
    // read to its end.
    const auto grace = Clock::now() + std::chrono::milliseconds(kEndGraceMs);
    while ((out.open || err.open) && msUntil(grace) > 0)
        readReady(msUntil(grace), false);
    child.outWhole = !out.open && !out.over;
    // The group's number is held while any of its processes is, even one
    // left unwaited: the signal is sent again to none but them.
    while ((child.groupGone = !groupAlive(pid)) == false && msUntil(grace) > 0) {
        ::kill(-pid, SIGKILL);
        ::usleep(1000);
    }
    return child;
}

std::string signalText(int status)
{
    const int number = WTERMSIG(status);
    const char* name = ::strsignal(number);
    return "シグナル " + std::to_string(number) + (name ? std::string(": ") + name : std::string());
}

// The first line of text, its blanks trimmed.
std::string firstLine(const std::string& text)
{
    const size_t from = text.find_first_not_of(" \t\r\n");
    if (from == std::string::npos)
        return {};
    std::string line = text.substr(from, text.find('\n', from) - from);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::string seconds(int timeoutMs)
{
    return std::to_string((timeoutMs + 999) / 1000);
}

bool ownerAccepted(uid_t owner)
{
    return owner == ::getuid() || owner == 0;
}

// The name the kernel's vDSO goes by (its own soname, as the loader names
// it), read from this process's copy; empty without one.
const std::string& vdsoName()
{
    static const std::string name = []() -> std::string {
        const uintptr_t base = ::getauxval(AT_SYSINFO_EHDR);
        if (base == 0)
            return {};
        const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
        if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_phentsize != sizeof(Elf64_Phdr))
            return {};
        const auto* headers = reinterpret_cast<const Elf64_Phdr*>(base + header->e_phoff);
        const Elf64_Phdr* load = nullptr;
        const Elf64_Phdr* dynamic = nullptr;
        for (unsigned k = 0; k < header->e_phnum; ++k) {
            if (headers[k].p_type == PT_LOAD && !load)
                load = &headers[k];
            if (headers[k].p_type == PT_DYNAMIC)
                dynamic = &headers[k];
        }
        if (!load || !dynamic)
            return {};
        const uintptr_t bias = base + load->p_offset - load->p_vaddr;
        uintptr_t strings = 0;
        uint64_t soname = UINT64_MAX;
        for (const auto* d = reinterpret_cast<const Elf64_Dyn*>(bias + dynamic->p_vaddr); d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == DT_STRTAB)
                strings = d->d_un.d_ptr;
            else if (d->d_tag == DT_SONAME)
                soname = d->d_un.d_val;
        }
        if (strings == 0 || soname == UINT64_MAX)
            return {};
        return std::string(reinterpret_cast<const char*>(bias + strings + soname));
    }();
    return name;
}

// " (0x" hexadecimal digits ")" at the end of line: the address the loader
// mapped a library at. Cut off when it is there.
bool cutAddress(std::string& line)
{
    if (line.empty() || line.back() != ')')
        return false;
    const size_t at = line.rfind(" (0x");
    if (at == std::string::npos || at + 5 >= line.size())
        return false;
    for (size_t k = at + 4; k + 1 < line.size(); ++k)
        if (!std::isxdigit(static_cast<unsigned char>(line[k])))
            return false;
    line.resize(at);
    return true;
}

// The bytes of a library as the loader maps them: its loaded segments
// (what lies past a segment's bytes in the file reads as zeros) at their
// addresses.
class MappedView {
public:
    MappedView(int fd, uint64_t size, const std::vector<Elf64_Phdr>& headers) : fd_(fd), size_(size)
    {
        for (const Elf64_Phdr& h : headers)
            if (h.p_type == PT_LOAD)
                loads_.push_back(h);
        const long page = ::sysconf(_SC_PAGESIZE);
        page_ = page > 0 ? uint64_t(page) : 4096;
    }

    // length bytes at address, all in one segment that no other's pages
    // cover (where segments overlap, which wins is the loader's affair).
    bool read(uint64_t address, void* to, uint64_t length) const
    {
        const Elf64_Phdr* in = nullptr;
        for (const Elf64_Phdr& h : loads_) {
            const bool holds = address >= h.p_vaddr && h.p_memsz >= length && address - h.p_vaddr <= h.p_memsz - length;
            const uint64_t first = h.p_vaddr & ~(page_ - 1);
            const uint64_t last = (h.p_vaddr + h.p_memsz + page_ - 1) & ~(page_ - 1);
            const bool touches = address + length > first && address < last;
            if (holds && !in)
                in = &h;
            else if (touches)
                return false;
        }
        if (!in)
            return false;
        auto* bytes = static_cast<char*>(to);
        std::memset(bytes, 0, length);
        const uint64_t from = address - in->p_vaddr;
        if (from >= in->p_filesz)
            return true;
        const uint64_t inFile = std::min(length, in->p_filesz - from);
        return readAt(fd_, size_, in->p_offset + from, bytes, inFile);
    }

private:
    int fd_;
    uint64_t size_;
    uint64_t page_;
    std::vector<Elf64_Phdr> loads_;
};

// What the dynamic section at address holds that the loader's listing
// treats otherwise than a load: why, or empty.
std::string checkDynamic(const MappedView& view, uint64_t address)
{
    for (uint64_t k = 0;; ++k) {
        if (k == kMaxDynamicEntries)
            return unreadable("動的セクションが長すぎます");
        Elf64_Dyn entry {};
        if (!view.read(address + k * sizeof entry, &entry, sizeof entry))
            return unreadable("動的セクションが読み込む部分の外にあります");
        if (entry.d_tag == DT_NULL)
            return {};
        if (entry.d_tag == DT_AUDIT || entry.d_tag == DT_DEPAUDIT)
            return std::string("読み込む前に別のライブラリを動かす指定 (") +
                   (entry.d_tag == DT_AUDIT ? "監査ライブラリ DT_AUDIT" : "依存監査ライブラリ DT_DEPAUDIT") +
                   ") があります。通常の読み込みでは使われず、調べるだけで動いてしまうため、読み込みません";
    }
}

}  // namespace

std::string checkOwnedEntry(const std::string& path, bool folder, bool rootToo)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "見つかりません";
    if (S_ISLNK(st.st_mode))
        return "シンボリックリンクです";
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return folder ? "フォルダではありません" : "通常のファイルではありません";
    if (st.st_uid != ::getuid() && !(rootToo && st.st_uid == 0))
        return "持ち主がこのユーザーではありません";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "他のユーザーから書き込めます";
    return {};
}

std::string checkPathFromRoot(const std::string& path, const std::string& what)
{
    if (path.empty() || path[0] != '/')
        return what + " " + path + " が相対パスです (起動したフォルダによって変わります)";
    // The names still to walk, and the folder reached so far: a real one,
    // no link, whose every folder from "/" has passed.
    std::deque<std::string> names;
    const auto push = [&names](const std::string& text) {
        std::vector<std::string> parts;
        for (size_t from = 0; from <= text.size();) {
            const size_t slash = std::min(text.find('/', from), text.size());
            if (slash > from)
                parts.push_back(text.substr(from, slash - from));
            from = slash + 1;
        }
        names.insert(names.begin(), parts.begin(), parts.end());
    };
    push(path);
    std::string folder = "/";
    struct stat folderStat {};
    if (::lstat("/", &folderStat) != 0 || !ownerAccepted(folderStat.st_uid))
        return what + "のフォルダ /: 持ち主がこのユーザーでも root でもありません";
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            folder = folder == "/" ? folder : folder.substr(0, std::max<size_t>(folder.rfind('/'), 1));
            if (::lstat(folder.c_str(), &folderStat) != 0)
                return what + "のフォルダ " + folder + ": 見つかりません";
            continue;
        }
        const std::string entry = (folder == "/" ? folder : folder + "/") + name;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0)
            return what + " " + entry + ": 見つかりません";
        // Whoever may write to the folder may put another entry in this
        // one's place, unless the folder is sticky and the entry is one
        // nobody else may rename or remove.
        if (folderStat.st_mode & (S_IWGRP | S_IWOTH)) {
            if (!(folderStat.st_mode & S_ISVTX))
                return what + "のフォルダ " + folder + ": 他のユーザーから書き込めます";
            if (!ownerAccepted(st.st_uid))
                return what + "のフォルダ " + folder + " (誰でも書き込めるフォルダ) にある " + entry +
                       ": 持ち主がこのユーザーでも root でもありません";
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return what + " " + path + ": シンボリックリンクが多すぎます";
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(entry.c_str(), target.data(), target.size());
            if (n <= 0 || size_t(n) >= target.size())
                return what + " " + entry + ": リンク先を読めません";
            target.resize(size_t(n));
            push(target);
            if (target[0] == '/') {
                folder = "/";
                ::lstat("/", &folderStat);
            }
            continue;
        }
        if (names.empty()) {
            if (!S_ISREG(st.st_mode))
                return what + " " + entry + ": 通常のファイルではありません";
            if (!ownerAccepted(st.st_uid))
                return what + " " + entry + ": 持ち主がこのユーザーでも root でもありません";
            if (st.st_mode & (S_IWGRP | S_IWOTH))
                return what + " " + entry + ": 他のユーザーから書き込めます";
            return {};
        }
        if (!S_ISDIR(st.st_mode))
            return what + "のフォルダ " + entry + ": フォルダではありません";
        if (!ownerAccepted(st.st_uid))
            return what + "のフォルダ " + entry + ": 持ち主がこのユーザーでも root でもありません";
        folder = entry;
        folderStat = st;
    }
    return what + " " + path + ": ファイルではありません";
}

std::string checkHeader(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        return std::string("開けません (") + std::strerror(errno) + ")";
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return "通常のファイルではありません";
    const uint64_t size = uint64_t(st.st_size);
    unsigned char ident[EI_NIDENT] = {};
    if (!readAt(fd.get(), size, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return unreadable("ELF 形式のファイルではありません");
    if (ident[EI_CLASS] == ELFCLASS32)
        return "32 ビット用のライブラリです (このプログラムは 64 ビットです)";
    if (ident[EI_CLASS] != ELFCLASS64)
        return unreadable("ELF の種類が不明です");
    if (ident[EI_DATA] != kData)
        return "バイト順の違うマシン用のライブラリです";
    Elf64_Ehdr header {};
    if (!readAt(fd.get(), size, 0, &header, sizeof header))
        return unreadable("ファイルが短すぎます");
    if (header.e_machine != kMachine)
        return "別の種類のマシン用のライブラリです (" + machineText(header.e_machine) + " 用。このプログラムは " +
               machineText(kMachine) + ")";
    if (header.e_type != ET_DYN)
        return "共有ライブラリではありません (実行ファイルやオブジェクトファイルです)";
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum > kMaxProgramHeaders)
        return unreadable("プログラムヘッダーが壊れています");
    std::vector<Elf64_Phdr> headers(header.e_phnum);
    if (!readAt(fd.get(), size, header.e_phoff, headers.data(), headers.size() * sizeof(Elf64_Phdr)))
        return unreadable("プログラムヘッダーがファイルの終わりより先にあります");
    // The loader maps a segment that runs past the file's end all the same;
    // its missing pages would kill whoever touches them. Said plainly here:
    // the file is cut short.
    for (const Elf64_Phdr& h : headers)
        if (h.p_type == PT_LOAD && (h.p_offset > size || h.p_filesz > size - h.p_offset))
            return unreadable("読み込む部分がファイルの終わりより先にあります。ファイルが途中で切れています");
    // The loader's listing takes the file for a program: it reads the
    // dynamic section and the interpreter's name where the loader finds
    // them once mapped, whatever the headers' file offsets say. Of several
    // dynamic headers the loader takes the last; each is read all the same,
    // so that none it might take goes unjudged.
    const MappedView view(fd.get(), size, headers);
    for (const Elf64_Phdr& h : headers) {
        if (h.p_type == PT_DYNAMIC) {
            if (std::string why = checkDynamic(view, h.p_vaddr); !why.empty())
                return why;
        } else if (h.p_type == PT_INTERP) {
            // A library that names the program's own loader is listed as a
            // load takes it; another name would be taken for the loader
            // itself, and a library of that name not looked at.
            std::string name;
            for (uint64_t k = 0;; ++k) {
                char c = 0;
                if (k == PATH_MAX || !view.read(h.p_vaddr + k, &c, 1))
                    return unreadable("プログラムインタープリターの名前が読めません");
                if (c == '\0')
                    break;
                name += c;
            }
            if (name != systemLoader())
                return "別のローダーで動くプログラムの指定 (PT_INTERP: " + name + ") があります";
        }
    }
    return {};
}

std::string systemLoader()
{
    static const std::string loader = [] {
        Fd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
        struct stat st {};
        Elf64_Ehdr header {};
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 &&
            readAt(fd.get(), uint64_t(st.st_size), 0, &header, sizeof header) &&
            std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_phentsize == sizeof(Elf64_Phdr) &&
            header.e_phnum <= kMaxProgramHeaders) {
            std::vector<Elf64_Phdr> headers(header.e_phnum);
            if (readAt(fd.get(), uint64_t(st.st_size), header.e_phoff, headers.data(),
                       headers.size() * sizeof(Elf64_Phdr)))
                for (const Elf64_Phdr& h : headers)
                    if (h.p_type == PT_INTERP && h.p_filesz > 1 && h.p_filesz < PATH_MAX) {
                        std::string path(h.p_filesz, '\0');
                        if (readAt(fd.get(), uint64_t(st.st_size), h.p_offset, path.data(), h.p_filesz)) {
                            path.resize(std::strlen(path.c_str()));
                            if (!path.empty() && path[0] == '/')
                                return path;
                        }
                    }
        }
        return std::string(kUsualLoader);
    }();
    return loader;
}

std::string checkLoaderAnswer(const std::string& answer)
{
    if (answer.empty())
        return "依存ライブラリを調べるローダーが何も答えません";
    if (answer.back() != '\n')
        return "依存ライブラリを調べるローダーの答えが途中で切れています";
    // One library a line, each after a TAB: "name => /path (0x…)", "name
    // => not found", "/path (0x…)" for one named by its path (the loader
    // among them), the vDSO by its name, or "statically linked" when
    // there is none. Anything else is not understood, and refuses.
    bool vdsoSeen = false;
    for (size_t from = 0; from < answer.size();) {
        const size_t end = answer.find('\n', from);
        std::string line = answer.substr(from, end - from);
        from = end + 1;
        const std::string shown = line.substr(0, 200);
        if (line.size() < 2 || line[0] != '\t' || line[1] == '\t' || line[1] == ' ')
            return "依存ライブラリを調べるローダーの答えに読めない行があります (" + shown + ")";
        line.erase(0, 1);
        if (line == "statically linked")
            continue;
        static const std::string kArrow = " => ";
        const size_t arrow = line.find(kArrow);
        if (arrow != std::string::npos && line.find(kArrow, arrow + 1) != std::string::npos)
            return "依存ライブラリを調べるローダーの答えに読めない行があります (" + shown + ")";
        if (arrow != std::string::npos && line.compare(arrow + kArrow.size(), std::string::npos, "not found") == 0)
            return "依存ライブラリ " + line.substr(0, arrow) + " が見つかりません";
        if (!cutAddress(line))
            return "依存ライブラリを調べるローダーの答えに読めない行があります (" + shown + ")";
        const std::string where = arrow == std::string::npos ? line : line.substr(arrow + kArrow.size());
        if (arrow == std::string::npos && where.find('/') == std::string::npos) {
            // A bare name is only ever the kernel's own library, once.
            if (vdsoSeen || where.empty() || where != vdsoName())
                return "依存ライブラリを調べるローダーの答えに読めない行があります (" + shown + ")";
            vdsoSeen = true;
            continue;
        }
        if (std::string why = checkPathFromRoot(where, "依存ライブラリ"); !why.empty())
            return why;
    }
    return {};
}

std::string checkDependencies(const std::string& path, int timeoutMs)
{
    // Only what decides the loader's search, as the program's own loader
    // has it; nothing that would bring in other code (no preloads, no
    // auditors).
    std::vector<std::string> env;
    for (const char* name : {"LD_LIBRARY_PATH", "GLIBC_TUNABLES"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    const std::string loader = systemLoader();
    const Child child = run(loader, {"--list", path}, env, timeoutMs, kMaxAnswer);
    if (child.startError != 0)
        return "依存ライブラリを調べるローダー " + loader + " を起動できません (" + std::strerror(child.startError) + ")";
    if (child.timedOut)
        return "依存ライブラリを調べるローダーが " + seconds(timeoutMs) + " 秒たっても終わりません";
    if (!child.groupGone)
        return "依存ライブラリを調べるローダーのプロセスが終わりません";
    if (WIFSIGNALED(child.status))
        return "ファイルか依存ライブラリが壊れています (ローダーが異常終了: " + signalText(child.status) + ")";
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
        const std::string why = firstLine(child.err);
        return "依存ライブラリを読み込めません (" +
               (why.empty() ? "終了コード " + std::to_string(WEXITSTATUS(child.status)) : why) + ")";
    }
    if (!child.outWhole)
        return "依存ライブラリを調べるローダーの答えを最後まで読めません (" + std::to_string(kMaxAnswer >> 20) +
               " MiB までです)";
    return checkLoaderAnswer(child.out);
}

Trial probeLoad(const std::vector<std::string>& paths, const std::string& probe, int timeoutMs)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    const Child child = run(probe, paths, env, timeoutMs, kMaxReport);
    Trial trial;
    if (child.startError != 0) {
        trial.reason = "読み込みを試すプログラム " + probe + " を起動できません (" + std::strerror(child.startError) + ")";
        return trial;
    }
    // One "ok" a file loaded, then the loader's words for the one that was not.
    size_t at = 0;
    while (trial.loaded < paths.size() && child.out.compare(at, 3, "ok\n") == 0) {
        ++trial.loaded;
        at += 3;
    }
    const std::string said = firstLine(child.out.substr(at));
    const int code = WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
    if (trial.loaded == paths.size() && code == 0 && !child.timedOut && child.groupGone && child.outWhole &&
        at == child.out.size())
        return trial;
    // Whatever else went wrong, no file after those that loaded is taken.
    const bool allSaidOk = trial.loaded == paths.size();
    trial.loaded = std::min(trial.loaded, paths.size() - 1);
    if (child.timedOut)
        trial.reason = "読み込みが " + seconds(timeoutMs) + " 秒たっても終わりません";
    else if (!child.groupGone)
        trial.reason = "読み込みを試したときに始まったプロセスが終わりません";
    else if (WIFSIGNALED(child.status))
        trial.reason = "読み込むとプログラムが異常終了します (" + signalText(child.status) + ")";
    else if (code == 2)
        trial.reason = "読み込めません (" + said + ")";
    else if (code == 3)
        trial.reason = "関数 Init がありません";
    else if (code == 4)
        trial.reason = "関数 Execute がありません";
    else if (code == 0 && allSaidOk)
        trial.reason = "読み込みを試すプログラムの答えが読めません";
    else
        trial.reason = "読み込むとプログラムが終了します (終了コード " + std::to_string(code) + ")";
    return trial;
}

std::string probeLoad(const std::string& path, const std::string& probe, int timeoutMs)
{
    return probeLoad(std::vector<std::string>{path}, probe, timeoutMs).reason;
}

}  // namespace pluginfile
