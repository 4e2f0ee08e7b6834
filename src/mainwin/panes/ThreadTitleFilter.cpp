#include "mainwin/panes/ThreadTitleFilter.h"

#include "platform/text/Sjis.h"
#include "shared/text/TextHelpers.h"

std::string TitleFilterKey(std::string_view text) { return sjisToLowerAscii(trimView(text)); }

int FindTitleRow(int count, int selected, bool backward, const std::function<bool(int row)>& matches)
{
    if (count <= 0)
        return -1;
    const bool none = selected < 0 || selected >= count;
    // With no selection the start row is looked at last: start one step
    // before it, so the walk reaches it after every other row.
    const int start = none ? (backward ? count - 1 : 0) : selected;
    const int steps = none ? count : count - 1;
    for (int k = 1; k <= steps; ++k) {
        const int i = backward ? ((start - k) % count + count) % count : (start + k) % count;
        if (matches(i))
            return i;
    }
    return -1;
}
