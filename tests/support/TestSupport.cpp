/*
 * Gives tests scratch folders, whole-file access, small pictures, byte comparison, memory figures,
 * bounded waits and temporary changes to the process. What must be undone sits in objects whose
 * constructor records the old state and whose destructor puts it back, so scope decides how long a
 * change lasts. The waits share one polling loop and differ in the step it runs between looks at
 * the condition: the Qt event loop, or only the steps handed over by workers. The timer wait
 * builds on the event-loop one.
 */
#include "support/TestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files/StringList.h"
#include "platform/jobs/Worker.h"
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// The address checker's own count (its interface header does not come with
// every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp overwrites the X's in this string with the name it chose, so the string has to be a
    // writable copy.
    std::string tmpl = (fs::temp_directory_path() / "zavel2-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

OtherFileSystemDir::OtherFileSystemDir() {
    struct stat shm {}, tmp {};
    std::string tmpl = "/dev/shm/zavel2-test-XXXXXX";
    // The device numbers are compared before mkdtemp runs, so no folder is left behind when both
    // places turn out to be one file system; path_ then stays empty.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(fs::temp_directory_path().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev || !mkdtemp(tmpl.data()))
        return;
    path_ = tmpl + "/";
}

OtherFileSystemDir::~OtherFileSystemDir() {
    std::error_code ec;
    if (!path_.empty())
        fs::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Also true for a folder, as exists asks only whether the path names something.
bool fileExists(const std::string& path) { return fs::exists(path); }

bool folderExists(const std::string& path) { return fs::is_directory(path); }

std::string pictureBytes(const std::string& format, unsigned rgb)
{
    if (format == "gif") {
        // 1x1, a global table of two colours, the pixel of the first.
        std::string gif = "GIF89a";
        // The explicit length keeps the zero bytes; without it the string would end at the first
        // of them.
        gif += std::string("\x01\x00\x01\x00\x80\x00\x00", 7);
        // Red, green, blue in that order: 0x3366CC gives 33, 66, CC.
        gif += static_cast<char>((rgb >> 16) & 0xFF);
        gif += static_cast<char>((rgb >> 8) & 0xFF);
        gif += static_cast<char>(rgb & 0xFF);
        gif += std::string("\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 19);
        return gif;
    }
    QImage image(2, 2, QImage::Format_RGB32);
    // fromRgb ignores the top byte, so a plain 0xRRGGBB still gives an opaque colour.
    image.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format.c_str());
    return bytes.toStdString();
}

std::string fixturePath(const std::string& name) {
    return std::string(ZAVEL2_FIXTURES_DIR) + "/" + name;
}

std::string samplePath(const std::string& name) {
    fs::path dir(ZAVEL2_SAMPLES_DIR);
    if (!fs::is_directory(dir)) return {};
    return (dir / name).string();
}

namespace {

// At most length bytes of text from offset, printable ASCII as it is, the
// rest as \xNN escapes; "..." marks a cut on either side.
std::string excerpt(std::string_view text, size_t offset, size_t length) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = offset > 0 ? "..." : "";
    const size_t end = std::min(text.size(), offset + length);
    for (size_t i = offset; i < end; ++i) {
        // Unsigned, so that a byte from 0x80 up does not turn negative and index outside hex: 0x96
        // becomes \x96.
        const auto c = static_cast<unsigned char>(text[i]);
        // Doubled, so that a backslash in the text cannot be taken for the start of an escape.
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    if (end < text.size()) out += "...";
    return out;
}

}  // namespace

::testing::AssertionResult sameBytes(std::string_view got, std::string_view want) {
    if (got == want) return ::testing::AssertionSuccess();
    // When one text is the beginning of the other, the loop stops here, and the offset reported is
    // the shorter one's length.
    const size_t common = std::min(got.size(), want.size());
    size_t at = 0;
    while (at < common && got[at] == want[at]) ++at;
    // Up to 16 equal bytes lead in: a difference at 40 shows bytes 24 to 71, one at 5 starts from
    // 0.
    const size_t from = at > 16 ? at - 16 : 0;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were expected; they differ first at offset " << at
                                         << "\n     got: \"" << excerpt(got, from, 48) << "\"\n    want: \""
                                         << excerpt(want, from, 48) << "\"";
}

std::vector<std::string> linesOf(std::string_view text) {
    StringList l;
    l.setText(text);
    return l.lines();
}

namespace {
// Runs step, in short slices, until pred holds or ms pass; pred's last answer.
bool runUntil(const std::function<bool()>& pred, int ms, const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    // The condition is asked before the first step and once more at the deadline, so one that
    // already holds succeeds even with ms at 0. The clock is read only between steps, so a long
    // step can overrun ms.
    while (!pred()) {
        if (timer.elapsed() >= ms)
            return pred();
        step();
        QThread::msleep(2);
    }
    return true;
}
}  // namespace

long residentKb() {
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(in >> size >> resident)) return -1;
    // statm counts in pages: with pages of 4096 bytes, 250 resident pages give 1000 kB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long long heapInUseBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    // Small blocks in the pools, and the large ones mapped apart.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

bool spinUntil(const std::function<bool()>& pred, int ms) {
    return runUntil(pred, ms, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

bool runHandedOverStepsUntil(const std::function<bool()>& pred, int ms) {
    return runUntil(pred, ms, [] { runPendingSynchronized(); });
}

bool runPastTimers(int ms) {
    // A timer object of its own, started from a queued step: the steps
    // queued before run first, and the timers started before with no longer
    // an interval fall due first (a single shot of 0 ms would only be queued).
    QObject context;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire some percent early or late, which would upset the order this wait
    // relies on.
    timer.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&timer, &QTimer::timeout, &context, [&fired] { fired = true; });
    // If the wait gives up first, destroying context drops this call while it is still queued, so
    // it cannot reach the locals after they are gone.
    QMetaObject::invokeMethod(&context, [&timer, ms] { timer.start(ms); }, Qt::QueuedConnection);
    // The interval is added to the bound, so a long ms does not use up the time allowed for a busy
    // machine.
    return spinUntil([&fired] { return fired; }, ms + kLiveness);
}

// Only the pointer to the name is kept, so the name must outlive the object; a literal does.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    // Kept apart from the value, so that a variable set to nothing comes back empty and not unset.
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        ::setenv(name_, old_.c_str(), 1);
    else
        ::unsetenv(name_);
}

void writeScript(const std::string& path, const std::string& body) {
    fs::create_directories(fs::path(path).parent_path());
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    // Set after writing, as a newly created file is not executable.
    fs::permissions(path, fs::perms::owner_all);
}

ScopedFilePermissions::ScopedFilePermissions() {
    if (::geteuid() != 0) {
        active_ = true;  // permissions hold already
        return;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};  // 0: this thread
    // Version 3 of the interface spreads the capability bits over two 32-bit words, so the kernel
    // fills two entries.
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    effective_[0] = data[0].effective;
    effective_[1] = data[1].effective;
    const unsigned override = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    // Both capabilities lie in the first word (bits 1 and 2, mask 6). The permitted set is left
    // alone, which is what lets the destructor raise them again.
    data[0].effective &= ~override;
    if (::syscall(SYS_capset, &header, data) != 0)
        return;
    restore_ = true;
    active_ = true;
}

ScopedFilePermissions::~ScopedFilePermissions() {
    if (!restore_)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    // Read afresh so that only the effective words are put back. The call acts on the calling
    // thread, so the object must end on the thread that made it.
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective = effective_[0];
    data[1].effective = effective_[1];
    ::syscall(SYS_capset, &header, data);
}

}  // namespace testsupport
