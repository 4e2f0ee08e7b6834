// The frames of a hand-over. Toolkit-free and without the program's other
// parts: the quick hand-over of a later start links only this.
#include "mainwin/app/InstanceHandOver.h"

#include <algorithm>

namespace handover {

namespace {

constexpr std::string_view kMagic = "ZHO1";

void putLe32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t getLe32(std::string_view bytes, size_t at)
{
    // Built from the highest byte down: 01 02 00 00 gives 0x0201, which is 513. Without the
    // unsigned cast a byte from 0x80 up could be sign-extended and spoil the higher bits.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

}  // namespace

Payload makePayload(const std::vector<std::string>& sjisArguments)
{
    Payload p;
    // The count covers all arguments, even those the cut below drops: two of 200 bytes make 401
    // with the TAB and are cut to 256, yet the count stays 2.
    p.count = static_cast<uint32_t>(sjisArguments.size());
    for (size_t i = 0; i < sjisArguments.size(); ++i) {
        if (i > 0)
            p.text.push_back('\t');
        p.text += sjisArguments[i];
        if (p.text.size() >= kMaxTextBytes)
            break;
    }
    if (p.text.size() > kMaxTextBytes)
        p.text.resize(kMaxTextBytes);
    return p;
}

std::string encodeFrame(const Payload& payload)
{
    std::string out(kMagic);
    putLe32(out, payload.count);
    putLe32(out, static_cast<uint32_t>(payload.text.size()));
    out += payload.text;
    return out;
}

// Can be called again with a longer buffer while the result is Incomplete, as out and used are
// written only for a complete frame. Bytes after the frame are allowed; used tells where they
// begin.
FrameStatus decodeFrame(std::string_view bytes, Payload& out, size_t* used)
{
    // A wrong start is refused as soon as it shows.
    const size_t magicSeen = std::min(bytes.size(), kMagic.size());
    if (bytes.substr(0, magicSeen) != kMagic.substr(0, magicSeen))
        return FrameStatus::Invalid;
    if (bytes.size() < kHeaderBytes)
        return FrameStatus::Incomplete;
    const uint32_t count = getLe32(bytes, 4);
    const uint32_t length = getLe32(bytes, 8);
    // Comes before the wait for the text, so an oversized frame is refused from its 12 header
    // bytes alone. It also bounds the sum below to 12 + 4096.
    if (count > kMaxArgumentCount || length > kMaxFrameTextBytes)
        return FrameStatus::Invalid;
    if (bytes.size() < kHeaderBytes + length)
        return FrameStatus::Incomplete;
    out.count = count;
    out.text.assign(bytes.substr(kHeaderBytes, length));
    if (used)
        *used = kHeaderBytes + length;
    return FrameStatus::Complete;
}

}  // namespace handover
