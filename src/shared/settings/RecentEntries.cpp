/*
 * Searches before it inserts, so a known text only changes place and cannot push another entry
 * out.
 */
#include "shared/settings/RecentEntries.h"

#include "platform/files/StringList.h"

void PushRecentEntry(StringList& list, const std::string& text, int max)
{
    for (int i = 0; i < list.count(); ++i) {
        if (list[i] == text) {
            list.move(i, 0);
            return;
        }
    }
    list.insert(0, text);
    if (list.count() > max)
        list.remove(max);
}
