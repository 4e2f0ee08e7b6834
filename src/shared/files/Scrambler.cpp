/*
 * Scrambles the posting log by XOR with a stream drawn from one global generator. scrambleBytes
 * reseeds that generator from the password on each call, so the same call both scrambles and
 * restores, and the file functions build on it. At start-up RestorePostingLog rebuilds the plain
 * log; at exit FinishPostingLog writes the scrambled one and removes what the mode says.
 */
#include "shared/files/Scrambler.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "platform/files/StringList.h"

namespace {

// A 15-bit linear congruential generator (multiplier 22695477, increment 1,
// bits 16 to 30 of the state). Scrambled logs read back only with the very
// stream that wrote them, so these constants are part of the file format.
uint32_t g_state = 1;

int nextDraw() {
    g_state = g_state * 22695477u + 1u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when path is gone afterwards.
bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

// The sum is made in unsigned arithmetic, where overflow wraps instead of being undefined. "ab"
// gives 97 + 98 = 195; a single byte 0x83 counts as -125 and gives 0xFFFFFF83.
uint32_t ScrambleSeed(std::string_view password) {
    int32_t sum = 0;
    for (char c : password) sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(static_cast<int8_t>(c)));
    return static_cast<uint32_t>(sum);
}

void SeedRandom(uint32_t seed) { g_state = seed; }

int RandomBetween(int a, int b) {
    double r = nextDraw();
    // The range is computed in double, so b - a + 1 cannot overflow an int. The quotient stays
    // below 1, so b is the highest result: for 1 to 6 the draw 32767 gives 1 + 5 = 6.
    return a + static_cast<int>(r * (static_cast<double>(b) - a + 1) / 32768.0);
}

std::string scrambleBytes(std::string_view bytes, const std::string& password) {
    SeedRandom(ScrambleSeed(password));
    std::string out(bytes);
    // One draw per byte, in order. With seed 1 the first draw is 346, and 346 * 256 / 32768
    // truncates to 2, the first byte's key.
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ static_cast<unsigned char>(RandomBetween(0, 255)));
    return out;
}

bool ScrambleFile(const std::string& source, const std::string& target, const std::string& password) {
    std::string bytes;
    if (!readWholeFile(source, bytes)) return false;
    return writeFileAtomic(target, scrambleBytes(bytes, password));
}

bool ReadScrambledLines(const std::string& path, StringList& lines, const std::string& password) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) return false;
    // Unscrambled whole before splitting, as line ends mean nothing in the scrambled bytes.
    const std::string plain = scrambleBytes(bytes, password);
    std::string line;
    bool visibleEnded = false;  // a CR or NUL ends what the line shows
    for (char c : plain) {
        if (c == '\n') {
            lines.add(line);
            line.clear();
            visibleEnded = false;
        } else if (c == '\r' || c == '\0') {
            visibleEnded = true;
        } else if (!visibleEnded) {
            line += c;
        }
    }
    return true;
}

bool RestorePostingLog(const std::string& confPath, const std::string& password) {
    if (password.empty()) return false;
    const std::string plain = confPath + kPostingLogFile;
    const std::string scrambled = confPath + kScrambledPostingLogFile;
    if (!fileExists(scrambled) || fileExists(plain)) return false;
    return ScrambleFile(scrambled, plain, password);
}

bool FinishPostingLog(const std::string& confPath, const std::string& password, int kakikomiSave) {
    const std::string plain = confPath + kPostingLogFile;
    const std::string scrambled = confPath + kScrambledPostingLogFile;

    bool copyVerified = false;
    if (!password.empty() && fileExists(plain) && ScrambleFile(plain, scrambled, password)) {
        std::string original, written;
        // Compares the copy as read back from disk, not the bytes still in memory.
        copyVerified = readWholeFile(plain, original) && readWholeFile(scrambled, written) &&
                       scrambleBytes(written, password) == original;
    }

    switch (kakikomiSave) {
    case 1:
        // The plain log is the only copy until its scrambled form is proven.
        if (!fileExists(plain)) return true;
        return copyVerified && removeFile(plain);
    case 2: {
        // Two separate calls, so that a failure on the plain log does not keep the scrambled one
        // from being removed.
        bool a = removeFile(plain);
        bool b = removeFile(scrambled);
        return a && b;
    }
    // Mode 0 and any unknown value keep the plain log.
    default:
        return removeFile(scrambled);
    }
}
