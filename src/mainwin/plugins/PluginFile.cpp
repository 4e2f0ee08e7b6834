#include "mainwin/plugins/PluginFile.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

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
// What is kept of a child's output; the rest is read and dropped.
constexpr size_t kMaxOutput = 64 * 1024;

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
    int startError = 0;     // errno when it could not be started
    bool timedOut = false;  // killed (with its process group) at the time limit
    int status = 0;         // as waitpid tells
    std::string out, err;   // at most kMaxOutput bytes of each
};

// Runs program with args and env (stdin from /dev/null, its own process
// group, the signals at their defaults) and waits at most timeoutMs for it
// to end, reading what it writes to standard output and error.
Child run(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
          int timeoutMs)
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
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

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

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true, ended = false;
    char buffer[4096];
    while (!ended || outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            if (!ended) {
                ::kill(-pid, SIGKILL);
                while (::waitpid(pid, &child.status, 0) < 0 && errno == EINTR) {
                }
                child.timedOut = true;
            }
            break;
        }
        pollfd fds[2];
        nfds_t n = 0;
        if (outOpen)
            fds[n++] = {outRead.get(), POLLIN, 0};
        if (errOpen)
            fds[n++] = {errRead.get(), POLLIN, 0};
        // Once the child has ended, what it left in the pipes is read; a
        // process it started that still holds them is not waited for.
        const int wait = ended ? 0 : int(std::min<long long>(left, 100));
        const int ready = n > 0 ? ::poll(fds, n, wait) : (::usleep(useconds_t(wait) * 1000), 0);
        if (ready < 0 && errno != EINTR)
            break;
        bool readSome = false;
        for (nfds_t k = 0; ready > 0 && k < n; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const bool isOut = fds[k].fd == outRead.get();
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                std::string& to = isOut ? child.out : child.err;
                to.append(buffer, std::min(size_t(got), kMaxOutput - std::min(kMaxOutput, to.size())));
                readSome = true;
            } else if (got == 0 || errno != EINTR) {
                (isOut ? outOpen : errOpen) = false;
            }
        }
        if (!ended) {
            const pid_t done = ::waitpid(pid, &child.status, WNOHANG);
            ended = done == pid || (done < 0 && errno != EINTR);
        } else if (!readSome) {
            break;
        }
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

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A library the loader would map: the folder its name is in, the file it
// leads to (through any links) and that file's folder must all be the
// user's or root's, writable by nobody else.
std::string checkLibrary(const std::string& path)
{
    const std::string folder = realPath(parentOf(path));
    const std::string file = realPath(path);
    if (folder.empty() || file.empty())
        return "依存ライブラリ " + path + ": 見つかりません";
    for (const std::string& f : {folder, parentOf(file)})
        if (std::string why = checkOwnedEntry(f, true, true); !why.empty())
            return "依存ライブラリのフォルダ " + f + ": " + why;
    if (std::string why = checkOwnedEntry(file, false, true); !why.empty())
        return "依存ライブラリ " + file + ": " + why;
    return {};
}

std::string seconds(int timeoutMs)
{
    return std::to_string((timeoutMs + 999) / 1000);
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
    const Child child = run(loader, {"--list", path}, env, timeoutMs);
    if (child.startError != 0)
        return "依存ライブラリを調べるローダー " + loader + " を起動できません (" + std::strerror(child.startError) + ")";
    if (child.timedOut)
        return "依存ライブラリを調べるローダーが " + seconds(timeoutMs) + " 秒たっても終わりません";
    if (WIFSIGNALED(child.status))
        return "ファイルか依存ライブラリが壊れています (ローダーが異常終了: " + signalText(child.status) + ")";
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
        const std::string why = firstLine(child.err);
        return "依存ライブラリを読み込めません (" +
               (why.empty() ? "終了コード " + std::to_string(WEXITSTATUS(child.status)) : why) + ")";
    }
    // One library a line: "name => /path (0x…)", "name => not found", or
    // "/path (0x…)" for one named by its path; a name without a path is the
    // kernel's own (vDSO).
    size_t from = 0;
    while (from < child.out.size()) {
        size_t end = child.out.find('\n', from);
        if (end == std::string::npos)
            end = child.out.size();
        std::string line = child.out.substr(from, end - from);
        from = end + 1;
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.empty())
            continue;
        const size_t arrow = line.find(" => ");
        const std::string name = line.substr(0, arrow);
        std::string where = arrow == std::string::npos ? line : line.substr(arrow + 4);
        if (where == "not found")
            return "依存ライブラリ " + name + " が見つかりません";
        if (const size_t address = where.rfind(" (0x"); address != std::string::npos && where.back() == ')')
            where.resize(address);
        if (arrow == std::string::npos && where.find('/') == std::string::npos)
            continue;
        if (where.empty() || where[0] != '/')
            return "依存ライブラリ " + where + " が相対パスです (起動したフォルダによって変わります)";
        if (std::string why = checkLibrary(where); !why.empty())
            return why;
    }
    return {};
}

std::string probeLoad(const std::string& path, const std::string& probe, int timeoutMs)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    const Child child = run(probe, {path}, env, timeoutMs);
    const std::string said = firstLine(child.out);
    if (child.startError != 0)
        return "読み込みを試すプログラム " + probe + " を起動できません (" + std::strerror(child.startError) + ")";
    if (child.timedOut)
        return "読み込みが " + seconds(timeoutMs) + " 秒たっても終わりません";
    if (WIFSIGNALED(child.status))
        return "読み込むとプログラムが異常終了します (" + signalText(child.status) + ")";
    const int code = WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
    if (code == 0 && said == "ok")
        return {};
    if (code == 2)
        return "読み込めません (" + said + ")";
    if (code == 3)
        return "関数 Init がありません";
    if (code == 4)
        return "関数 Execute がありません";
    return "読み込むとプログラムが終了します (終了コード " + std::to_string(code) + ")";
}

}  // namespace pluginfile
