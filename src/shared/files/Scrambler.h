#pragma once
// The posting-log scrambler: kakikomi.txt can be kept on disk as
// kakikomiCrypt.txt, every byte XORed with a pseudo-random stream seeded from
// the user's password. The scrambled file has no header and no check value;
// scrambling twice with the same password gives the plain bytes back. Main
// thread only: the routines seed and draw from one generator.
#include <cstdint>
#include <string>
#include <string_view>

class StringList;

inline constexpr const char* kPostingLogFile = "kakikomi.txt";
inline constexpr const char* kScrambledPostingLogFile = "kakikomiCrypt.txt";

// The seed of a password: the sum of its bytes read as signed 8-bit values,
// in 32 bits, taken as unsigned.
uint32_t ScrambleSeed(std::string_view password);

// Seeds the generator that RandomBetween draws from.
void SeedRandom(uint32_t seed);
// a + (next draw 0..32767) * (b - a + 1) / 32768, truncated.
int RandomBetween(int a, int b);

// The bytes XORed with the password's stream.
std::string scrambleBytes(std::string_view bytes, const std::string& password);

// Writes target (atomically) as source scrambled with password. False, and
// target untouched, when source cannot be read or target cannot be written.
bool ScrambleFile(const std::string& source, const std::string& target, const std::string& password);

// Unscrambles path and appends its lines to lines: LF ends a line, the text
// of a line stops at its first CR or NUL, and bytes after the last LF are
// dropped. A missing file adds nothing (false).
bool ReadScrambledLines(const std::string& path, StringList& lines, const std::string& password);

// Start of the program: with a password, turns kakikomiCrypt.txt of confPath
// back into kakikomi.txt. A plain log that is already there is newer than the
// scrambled copy (it is only left beside one when the copy could not be made)
// and is kept. True when a plain log was written.
bool RestorePostingLog(const std::string& confPath, const std::string& password);

// End of the program: with a password, scrambles kakikomi.txt into
// kakikomiCrypt.txt and reads the copy back; then by kakikomiSave removes the
// scrambled copy (0), the plain log (1) or both (2). The plain log goes under
// mode 1 only when its scrambled copy was written and read back equal. False
// when a file that should have gone is still there.
bool FinishPostingLog(const std::string& confPath, const std::string& password, int kakikomiSave);
