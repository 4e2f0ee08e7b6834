#include "mainwin/app/InstanceHandOver.h"

#include <algorithm>

#include "model/objects/ModelHelpers.h"
#include "shared/SafePath.h"
#include "shared/TextHelpers.h"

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
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// One argument applied to the request. withSkin: "/s" and the names after
// it count (a hand-over), else they are ignored (the first start).
void applyField(Request& r, const std::string& field, bool withSkin)
{
    if (field == "/n") {
        r.logSaveOff = true;
    } else if (field == "/c") {
        r.patrol = true;
    } else if (field == "/s") {
        if (withSkin)
            r.skinGiven = true;
    } else if (startsWith(field, "http://") || startsWith(field, "https://")) {
        r.urls.push_back(field);
    } else if (withSkin && r.skinGiven) {
        // The name becomes a folder below the skin folder: one plain name only.
        const std::string name = trimText(field);
        if (isSafePathSegment(name))
            r.skinName = name;
    }
}

}  // namespace

Payload makePayload(const std::vector<std::string>& sjisArguments)
{
    Payload p;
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

Request parseHandOver(const Payload& payload)
{
    // Only the first 256 bytes count, and only up to a NUL among them.
    std::string text = payload.text.substr(0, kMaxTextBytes);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);

    Request r;
    const uint32_t count = std::min(payload.count, kMaxArgumentCount);
    for (uint32_t i = 0; i < count; ++i)
        applyField(r, ExtractField(text, "\t", static_cast<int>(i)), true);
    return r;
}

Request parseCommandLine(const std::vector<std::string>& sjisArguments)
{
    Request r;
    for (const std::string& a : sjisArguments)
        applyField(r, a, false);
    return r;
}

}  // namespace handover
