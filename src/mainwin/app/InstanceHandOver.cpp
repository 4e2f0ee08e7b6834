#include "mainwin/app/InstanceHandOver.h"

#include <algorithm>

#include "model/objects/ModelHelpers.h"
#include "shared/files/SafePath.h"
#include "shared/text/TextHelpers.h"

namespace handover {

namespace {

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
