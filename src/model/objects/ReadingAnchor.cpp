/*
 * Turns a reading anchor into colon-joined numbers and back, yielding an empty anchor when the
 * text does not fit.
 */
#include "model/objects/ReadingAnchor.h"

#include "model/objects/ModelHelpers.h"

std::string ReadingAnchorField(const ReadingAnchor& anchor, int scrollTop)
{
    if (!anchor.known())
        return {};
    return std::to_string(anchor.post) + ":" + std::to_string(anchor.offset) + ":" + std::to_string(scrollTop);
}

ReadingAnchor ParseReadingAnchorField(std::string_view field, int scrollTop)
{
    const size_t first = field.find(':');
    // A missing first colon carries over as npos, so the one check below covers both.
    const size_t second = first == std::string_view::npos ? first : field.find(':', first + 1);
    if (second == std::string_view::npos)
        return {};
    ReadingAnchor anchor;
    int top = 0;
    // "12:40:300" gives post 12, offset 40 at scrollTop 300, but no anchor at 310.
    if (!parseDecimal(field.substr(0, first), anchor.post) ||
        !parseDecimal(field.substr(first + 1, second - first - 1), anchor.offset) ||
        !parseDecimal(field.substr(second + 1), top) || anchor.post <= 0 || top != scrollTop)
        return {};
    return anchor;
}
