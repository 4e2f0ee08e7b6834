#pragma once
// Small helpers shared by the tests: fresh temporary folders, whole-file
// reads and writes, and the paths of the fixtures and of the outside samples.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/UiHooks.h"

namespace testsupport {

// A fresh folder that is removed again when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder's path, ending in "/".
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }
private:
    std::string path_;
};

// A fresh folder on another file system than TempDir's (/dev/shm), where a
// move from a TempDir cannot rename and copies instead; removed with all it
// holds when it goes. path() is empty where the machine has no such place.
class OtherFileSystemDir {
public:
    OtherFileSystemDir();
    ~OtherFileSystemDir();
    OtherFileSystemDir(const OtherFileSystemDir&) = delete;
    OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;
    // The folder's path, ending in "/"; empty when there is none.
    const std::string& path() const { return path_; }
private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
bool folderExists(const std::string& path);

// The lines of text as a StringList splits them.
std::vector<std::string> linesOf(std::string_view text);

// The one bound on a wait for something that is to happen: it only turns a
// hang into a failure, so it is long enough for a machine far busier than it
// has cores (a load of a hundred on eight). A test never waits a time of its
// own guessing for an event; what takes long says so in its ctest TIMEOUT.
constexpr int kLiveness = 120000;
// A stall of the test server, or a time-out of the program, that no wait of a
// test outlasts: what ends within the liveness bound was ended otherwise.
constexpr int kBeyondLiveness = 5 * kLiveness;
// The program's network time-out (TimeOut of Config.ini, in seconds) for a
// test that waits for anything but a time-out: no fetch it waits for ends
// by the clock before its own answer has come.
constexpr int kTimeOutBeyondLivenessSecs = kBeyondLiveness / 1000;

// Runs the main thread's event loop (and with it the steps that workers
// hand over) until pred holds or ms pass; pred's last answer.
bool spinUntil(const std::function<bool()>& pred, int ms = kLiveness);

// Holds the main thread as a wait that turns no event loop holds it (a
// worker's waitFor, a wait in slices): only the steps that other threads
// hand over run, until pred holds or ms pass; pred's last answer.
bool runHandedOverStepsUntil(const std::function<bool()>& pred, int ms = kLiveness);

// Resident memory of this process in kB (from /proc), -1 when unreadable.
long residentKb();

// Bytes of the heap this process holds in blocks not yet freed, as its
// allocator counts them (the C library's, or the address checker's in such a
// build); -1 where neither tells.
long long heapInUseBytes();

// Whether this build runs under the address sanitizer, whose allocator
// stands in for the C library's: the library's pools, and what giving their
// free pages back does to the resident size, are not there to be seen.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
// The reason a test of those pools gives when it is skipped there.
constexpr const char* kNoLibraryPools =
    "the address sanitizer's allocator replaces the C library's pools this test reads";

// Runs the main thread's event loop until a timer of ms, started now, has
// fired: by then every step queued before it has run, and every timer
// started before it with an interval no longer has fired too, as Qt fires
// the timers that fall due in the order they do, however busy the machine
// (a timer of two seconds or more, a coarse one, may fall due a twentieth
// late: give that much more). For a check that such a step or timer of the
// program did nothing it should not; runPastTimers(0) for queued steps and
// zero timers. False when the liveness bound passed first.
bool runPastTimers(int ms);

// While it lives, the environment variable name holds value; the old value
// (or its absence) comes back when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
private:
    const char* name_;
    bool had_;
    std::string old_;
};

// An executable shell script at path (folders made) that runs body.
void writeScript(const std::string& path, const std::string& body);

// While it lives, the calling thread obeys file permissions even when it runs
// as root (CI does), so a file with mode 0 really cannot be read or written
// by it. Only this thread is affected, and only its effective capabilities:
// they come back when the object goes. active() is false where the thread
// could not give them up; a test then cannot show an unreadable file.
class ScopedFilePermissions {
public:
    ScopedFilePermissions();
    ~ScopedFilePermissions();
    ScopedFilePermissions(const ScopedFilePermissions&) = delete;
    ScopedFilePermissions& operator=(const ScopedFilePermissions&) = delete;
    bool active() const { return active_; }
private:
    bool active_ = false;
    bool restore_ = false;
    unsigned effective_[2] = {0, 0};
};

// While it lives, what the status bar's main pane shows (Shift_JIS).
struct MainStatusPane : StatusBarSink {
    MainStatusPane() { setStatusBarSink(this); }
    ~MainStatusPane() override { setStatusBarSink(nullptr); }
    void setPanelText(int pane, const std::string& sjisText) override
    {
        if (pane == 0)
            text = sjisText;
    }
    void setProgress(int) override {}
    void setGaugeColor(uint32_t) override {}
    std::string text;
};

// Whether got holds exactly the bytes of want. When it does not, the message
// is short whatever their length (a template or a log may be megabytes): both
// sizes, the first offset where they differ, and some bytes of each from a
// little before it, escaped.
::testing::AssertionResult sameBytes(std::string_view got, std::string_view want);

// The bytes of a small picture file of format ("gif", "png", "jpeg",
// "bmp") in one colour (0xRRGGBB), as an image reader reads it: a GIF is
// written by hand (Qt reads GIF but does not write it), the others by
// QImage.
std::string pictureBytes(const std::string& format, unsigned rgb = 0xFFFFFF);

// tests/fixtures/<name>
std::string fixturePath(const std::string& name);
// ../shared/samples/<name>; empty when the samples folder is absent.
std::string samplePath(const std::string& name);

}  // namespace testsupport
