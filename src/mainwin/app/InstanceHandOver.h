#pragma once
// The command line of the program and the hand-over of a second instance's
// arguments to the running one.
//
// A second instance sends its arguments, converted to Shift_JIS and joined
// by one TAB each, together with their count. The running instance reads at
// most the first 256 bytes of that text, up to its first NUL, and looks at
// fields 0 .. count - 1 of it split at TAB (a field beyond the text is empty).
//
// On the local socket the hand-over travels as one frame:
//   "ZHO1", the count (32-bit little-endian), the text's length in bytes
//   (32-bit little-endian), the text
// and is answered with one byte, kAck when it was handled, kRefused when it
// was not. Frames whose length or count exceed the limits below are refused
// before their text is read. Toolkit-free.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace handover {

// What the running instance reads of the text.
constexpr size_t kMaxTextBytes = 256;
// Limits of a frame a receiver accepts.
constexpr uint32_t kMaxFrameTextBytes = 4096;
constexpr uint32_t kMaxArgumentCount = 1024;
constexpr size_t kHeaderBytes = 12;
constexpr char kAck = 0x06;
constexpr char kRefused = 0x15;

struct Payload {
    std::string text;    // Shift_JIS, fields joined by TAB
    uint32_t count = 0;  // number of arguments
};

// The payload of the arguments (Shift_JIS): joined by TAB, cut after
// kMaxTextBytes bytes, with the number of arguments.
Payload makePayload(const std::vector<std::string>& sjisArguments);

std::string encodeFrame(const Payload& payload);

enum class FrameStatus {
    Incomplete,  // more bytes are needed
    Complete,    // out holds the payload; used tells how many bytes it took
    Invalid,     // not a frame, or beyond the limits
};
FrameStatus decodeFrame(std::string_view bytes, Payload& out, size_t* used = nullptr);

// What a command line or a hand-over asks for.
struct Request {
    bool logSaveOff = false;  // "/n"
    bool patrol = false;      // "/c"
    bool skinGiven = false;   // "/s" came
    std::string skinName;     // the skin after "/s" (blanks trimmed); empty for none
    std::vector<std::string> urls;  // arguments beginning with "http://" or "https://", in order
};

// The running instance's reading of a hand-over. A skin name must be a
// single plain folder name; any other text after "/s" is ignored.
Request parseHandOver(const Payload& payload);

// The first start's reading of its own arguments: "/s" and skin names mean
// nothing here.
Request parseCommandLine(const std::vector<std::string>& sjisArguments);

}  // namespace handover
