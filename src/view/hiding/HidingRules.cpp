/*
 * Reads and writes the text records that say what is hidden. The Parse functions check a whole
 * line before they touch their result, and the Format functions build the same layout back without
 * checks. SetHideLine and RemoveHideLine load a file, change one line and save it whole, so two
 * writers of the same file must not overlap.
 */
#include "view/hiding/HidingRules.h"

#include <sys/stat.h>

#include "model/objects/TCh2Board.h"
#include "platform/files/StringList.h"
#include "shared/files/SafePath.h"
#include "shared/text/TextHelpers.h"
#include "shared/settings/Settings.h"

namespace {

bool holdsLineBreakOrTab(std::string_view s) { return s.find_first_of("\t\r\n") != std::string_view::npos; }

// A whole number 0..max written alone (blanks around allowed).
bool readSmallNumber(std::string_view text, int max, int& out)
{
    // The length limit keeps the sum at 999 or less before max is tested. " 2 " and "002" both
    // read as 2, and out is left alone on failure.
    text = trimView(text);
    if (text.empty() || text.size() > 3) return false;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > max) return false;
    out = n;
    return true;
}

}  // namespace

std::string_view ZavelToken(int kind)
{
    switch (kind) {
    case ZavelNormal: return "zavel";
    case ZavelWeak: return "zavelSE";
    case ZavelTransparent: return "zavelEX";
    default: return {};
    }
}

std::string_view ZavelCaption(int kind)
{
    switch (kind) {
    case ZavelNormal: return kAboneText;
    case ZavelWeak: return "\x8e\xe3\x82\xa0\x82\xda\x81\x60\x82\xf1";            // 弱あぼ～ん
    case ZavelTransparent: return "\x93\xa7\x96\xbe\x82\xa0\x82\xda\x81\x60\x82\xf1";  // 透明あぼ～ん
    default: return {};
    }
}

int HideLineKind(std::string_view line)
{
    // "=zavel" begins all three forms, so it can only rule a line out; the longer tokens are then
    // tested before normal is assumed. The search covers the whole line, which also lets it read
    // chain entries such as "15=zavel=1=12".
    if (line.find("=zavel") == std::string_view::npos) return ZavelShown;
    if (line.find("=zavelSE") != std::string_view::npos) return ZavelWeak;
    if (line.find("=zavelEX") != std::string_view::npos) return ZavelTransparent;
    return ZavelNormal;
}

// Without a "=" the whole line is the key, since find gives npos and substr then takes everything.
std::string HideLineKey(std::string_view line) { return std::string(line.substr(0, line.find('='))); }

bool ParsePostRule(std::string_view line, PostRule& rule)
{
    const size_t t1 = line.find('\t');
    if (t1 == std::string_view::npos || t1 == 0) return false;
    const size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) return false;
    const std::string_view field = line.substr(t1 + 1, t2 - t1 - 1);
    if (field.size() != 1 || field[0] < '0' || field[0] > '3') return false;
    std::string_view kind = line.substr(t2 + 1);
    // Text after a third TAB is ignored: "word\t3\t1\tx" reads as field 3, kind 1.
    kind = kind.substr(0, kind.find('\t'));
    int k = 0;
    if (!readSmallNumber(kind, 2, k)) return false;
    rule.word.assign(line.substr(0, t1));
    rule.field = field[0] - '0';
    rule.kind = k;
    return true;
}

std::string FormatPostRule(std::string_view word, int field, int kind)
{
    return std::string(word) + "\t" + std::to_string(field) + "\t" + std::to_string(kind);
}

bool ParseTitleRule(std::string_view line, TitleRule& rule)
{
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) return false;
    std::string_view kind = line.substr(tab + 1);
    kind = kind.substr(0, kind.find('\t'));
    // Compared as exact text, so unlike in a post rule a blank beside the digit makes the line
    // invalid. Kind 1 is refused too.
    if (kind != "0" && kind != "2") return false;
    rule.word.assign(line.substr(0, tab));
    rule.kind = kind[0] - '0';
    return true;
}

std::string FormatTitleRule(std::string_view word, int kind) { return std::string(word) + "\t" + std::to_string(kind); }

std::string PostRulesPath() { return Cfg.ConfPath + "zavel.lst"; }
std::string TitleRulesPath() { return Cfg.ConfPath + "zavel_th.lst"; }

std::string BoardIniPath(const TCh2Board& board)
{
    // Callers must take the empty path as "no file"; SetHideLine and RemoveHideLine return false
    // on it.
    if (!isSafeRelativePath(board.LogFolder, true)) return {};
    return Cfg.LogPath + board.LogFolder + "Board.ini";
}

bool AppendPostRule(StringList& rules, const std::string& path, std::string_view word, int field, int kind)
{
    // An empty token stands for an unknown kind, so this test also limits kind to 0 to 2.
    if (word.empty() || holdsLineBreakOrTab(word) || field < 0 || field > 3 || ZavelToken(kind).empty())
        return false;
    rules.add(FormatPostRule(word, field, kind));
    return !path.empty() && rules.saveToFile(path);
}

bool SetHideLine(const std::string& path, std::string_view key, int kind, bool startWithMark)
{
    if (path.empty() || key.empty() || key.find_first_of("=\r\n") != std::string_view::npos ||
        ZavelToken(kind).empty())
        return false;
    StringList lines;
    if (!lines.loadFromFile(path)) {
        // A file that is there but cannot be read is never replaced.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return false;
        if (startWithMark) lines.add("Mark=0");
    }
    const std::string entry = std::string(key) + "=" + std::string(ZavelToken(kind));
    bool replaced = false;
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines[i];
        // The whole name is compared, not its beginning: key "12" does not take the line
        // "123=zavel". Only the first such line is replaced.
        if (std::string_view(line).substr(0, line.find('=')) == key) {
            lines[i] = entry;
            replaced = true;
            break;
        }
    }
    if (!replaced) lines.add(entry);
    return lines.saveToFile(path);
}

bool RemoveHideLine(const std::string& path, std::string_view key)
{
    if (path.empty() || key.empty()) return false;
    StringList lines;
    if (!lines.loadFromFile(path)) return false;
    // This start fits all three kinds, as "=zavelSE" and "=zavelEX" begin the same way. When no
    // line has it, the file is not written at all.
    const std::string start = std::string(key) + "=zavel";
    for (int i = 0; i < lines.count(); ++i) {
        if (lines[i].compare(0, start.size(), start) == 0) {
            lines.remove(i);
            return lines.saveToFile(path);
        }
    }
    return false;
}
