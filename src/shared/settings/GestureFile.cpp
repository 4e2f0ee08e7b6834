/*
 * Cuts gesture lines at their first "=", matches them against a mouse trail, and loads and saves
 * the list. A trail grows arrow by arrow through appendArrow; commandForTrail then finds its line
 * with indexOfGesture and takes the command from that line. The comparison works on bytes, so the
 * list and the trail must both be in Shift_JIS.
 */
#include "shared/settings/GestureFile.h"

#include "platform/text/Sjis.h"

StringList DefaultGestureLines() {
    StringList lines;
    lines.add(utf8ToSjis("↑↓=ActCtrlRoundAll"));
    lines.add(utf8ToSjis("↓↑=ActRSSRefreshAll"));
    lines.add(utf8ToSjis("←=ActThreadBack"));
    lines.add(utf8ToSjis("→=ActThreadForward"));
    lines.add(utf8ToSjis("→←→=ActThreadPageClose"));
    lines.add(utf8ToSjis("↓→=ActBbmOpenBoard"));
    return lines;
}

namespace gesture {

std::string up() { return "\x81\xaa"; }
std::string down() { return "\x81\xab"; }
std::string left() { return "\x81\xa9"; }
std::string right() { return "\x81\xa8"; }

std::string gestureOf(std::string_view line) {
    const size_t eq = line.find('=');
    return std::string(eq == std::string_view::npos ? line : line.substr(0, eq));
}

std::string commandOf(std::string_view line) {
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
}

namespace {
// Folds only the bytes 0x41 to 0x5A, so the arrows, made of 0x81 and 0xA8 to 0xAB, compare
// exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}
}  // namespace

int indexOfGesture(const StringList& lines, std::string_view g) {
    for (int i = 0; i < lines.count(); ++i)
        if (sameIgnoringCase(gestureOf(lines[i]), g)) return i;
    return -1;
}

std::string commandForTrail(const StringList& lines, std::string_view trail) {
    // A line such as "=Name" has an empty gesture, which an empty trail would otherwise match.
    if (trail.empty()) return {};
    const int at = indexOfGesture(lines, trail);
    return at < 0 ? std::string() : commandOf(lines[at]);
}

std::string appendArrow(const std::string& g, const std::string& arrow) {
    // Only the last arrow counts: "↑" followed by "↑" stays "↑", while "→←" followed by "→" grows
    // to "→←→".
    if (g.size() >= arrow.size() && g.compare(g.size() - arrow.size(), arrow.size(), arrow) == 0) return g;
    return g + arrow;
}

StringList loadGestures(const std::string& confPath) {
    StringList lines;
    if (!lines.loadFromFile(confPath + "MouseGesture.ini")) lines = DefaultGestureLines();
    return lines;
}

bool saveGestures(const StringList& lines, const std::string& confPath) {
    return lines.saveToFile(confPath + "MouseGesture.ini");
}

}  // namespace gesture
