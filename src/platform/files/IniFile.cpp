/*
 * Parses an ini file into sections of raw lines, answers typed lookups from them, and edits single
 * lines so that untouched text is saved as it was read. The constructor does all the parsing.
 * Lookups then go from a section name through an index of positions to a scan of that section's
 * lines. Typed reads share one raw lookup and typed writes share writeString, so trimming,
 * matching and the handling of repeats stay the same for each type. Changes live in memory until
 * updateFile writes the whole text back, and the index must be kept in step whenever sections are
 * added or removed.
 */
#include "platform/files/IniFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"

#include <charconv>
#include <cstdint>

namespace {

// The section name of a header line "[name]", or false.
bool headerName(std::string_view line, std::string& name) {
    std::string_view t = trimSpacesAndTabs(line);
    if (t.empty() || t.front() != '[') return false;
    // Text after the bracket is ignored, and a header without one takes the rest of the line: "[
    // main ] x" and "[main" both give "main".
    size_t close = t.find(']');
    if (close == std::string_view::npos) close = t.size();
    name = std::string(trimSpacesAndTabs(t.substr(1, close - 1)));
    return true;
}

bool isComment(std::string_view line) {
    std::string_view t = trimSpacesAndTabs(line);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// Decimal with an optional sign, or "0x" / "$" hexadecimal (32 bits, as the
// bits of an int). Surrounding blanks allowed, nothing else.
bool parseInteger(std::string_view s, int& out) {
    s = trimSpacesAndTabs(s);
    if (s.empty()) return false;
    bool hex = false;
    // The size test leaves a bare "0x" to the decimal branch, which stops at the 'x' and fails.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        hex = true;
    } else if (s.size() > 1 && s[0] == '$') {
        s.remove_prefix(1);
        hex = true;
    }
    if (hex) {
        // Parsed unsigned so that all 32 bits fit: "0xFFFFFFFF" gives -1, while a ninth
        // significant digit is out of range and fails.
        uint32_t v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
        if (ec != std::errc() || p != s.data() + s.size()) return false;
        out = static_cast<int>(v);
        return true;
    }
    // from_chars takes a leading '-' but no '+', so the plus is removed by hand. The digit check
    // then refuses "+-5", which would otherwise parse as -5.
    if (s[0] == '+') {
        s.remove_prefix(1);
        if (s.empty() || s[0] < '0' || s[0] > '9') return false;
    }
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    out = v;
    return true;
}

std::string withoutLineBreaks(std::string_view v) {
    std::string out(v);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    // Section 0 exists even when the read below fails, so lookups, writes and saving work on an
    // empty file too.
    sections_.push_back({});
    std::string bytes;
    if (!readFileUpTo(path_, kOwnFileMaxBytes, bytes)) return;
    loaded_ = true;
    StringList lines;
    lines.setText(bytes);
    for (auto& raw : lines.lines()) {
        std::string name;
        if (headerName(raw, name)) {
            sections_.push_back({std::move(name), std::move(raw), {}});
            indexSection(sections_.size() - 1);
            continue;
        }
        Line line;
        // A byte search is enough in Shift_JIS text: '=' is 0x3D, and second bytes of a two-byte
        // character start at 0x40. A line such as "=5" has an empty key and is kept as plain text.
        size_t eq = raw.find('=');
        if (eq != std::string::npos && !isComment(raw)) {
            line.key = std::string(trimSpacesAndTabs(std::string_view(raw).substr(0, eq)));
            line.isKey = !line.key.empty();
        }
        // Moved last, because the key above is copied out of raw.
        line.raw = std::move(raw);
        sections_.back().lines.push_back(std::move(line));
    }
}

IniFile::Section* IniFile::findSection(std::string_view name) {
    return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(name));
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    name = trimSpacesAndTabs(name);
    // Lines ahead of the first header and sections with an empty name cannot be reached by name.
    if (name.empty()) return nullptr;
    const auto it = sectionIndex_.find(sjisToLowerAscii(name));
    // The pointer goes into sections_, so it holds only until a section is added or removed.
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

void IniFile::indexSection(size_t i) {
    if (i == 0 || sections_[i].name.empty()) return;
    // A repeated name keeps pointing at its first section.
    sectionIndex_.emplace(sjisToLowerAscii(sections_[i].name), i);
}

void IniFile::rebuildSectionIndex() {
    sectionIndex_.clear();
    for (size_t i = 1; i < sections_.size(); ++i) indexSection(i);
}

const IniFile::Line* IniFile::findKey(std::string_view section, std::string_view key) const {
    const Section* sec = findSection(section);
    key = trimSpacesAndTabs(key);
    if (!sec || key.empty()) return nullptr;
    // The first matching line wins when a key is repeated.
    for (const auto& l : sec->lines)
        if (l.isKey && sjisEqualNoCase(l.key, key)) return &l;
    return nullptr;
}

bool IniFile::rawValue(std::string_view section, std::string_view key, std::string& out) const {
    const Line* l = findKey(section, key);
    if (!l) return false;
    std::string_view v = trimSpacesAndTabs(std::string_view(l->raw).substr(l->raw.find('=') + 1));
    // The length test keeps a lone quote from counting as both ends. Blanks inside the quotes
    // survive, since trimming came first, and the quotes don't count towards the length limit.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    out = sjisCutToBytes(v, kMaxValueBytes);
    return true;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    std::string v;
    if (rawValue(section, key, v)) return v;
    return std::string(def);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    std::string v;
    int n = 0;
    if (rawValue(section, key, v) && parseInteger(v, n)) return n;
    return def;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
    std::string v;
    if (!rawValue(section, key, v)) return def;
    std::string_view t = trimSpacesAndTabs(v);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    double d = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return def;
    return d;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    section = trimSpacesAndTabs(section);
    key = trimSpacesAndTabs(key);
    if (section.empty() || key.empty()) return;
    Section* sec = findSection(section);
    if (!sec) {
        std::string header = "[";
        header += section;
        header += ']';
        sections_.push_back({std::string(section), std::move(header), {}});
        indexSection(sections_.size() - 1);
        // Taken after the push_back, which may move every section in memory.
        sec = &sections_.back();
    }
    std::string v = withoutLineBreaks(value);
    size_t lastKey = 0;
    bool anyKey = false;
    for (size_t i = 0; i < sec->lines.size(); ++i) {
        Line& l = sec->lines[i];
        if (!l.isKey) continue;
        if (sjisEqualNoCase(l.key, key)) {
            // Keeps the file's spelling of the key but not the blanks around '=': writing 7 to
            // "width" turns "Width = 5" into "Width=7".
            l.raw = l.key + "=" + v;
            return;
        }
        lastKey = i;
        anyKey = true;
    }
    // New keys go after the section's last key, ahead of the blank lines
    // that part it from the next section.
    Line line{std::string(key) + "=" + v, std::string(key), true};
    // For the lines "a=1", "; note", "b=2" and a blank, lastKey is 2 and the new key goes in at 3.
    // Without any key it goes directly under the header.
    size_t at = anyKey ? lastKey + 1 : 0;
    sec->lines.insert(sec->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::writeFloat(std::string_view section, std::string_view key, double value) {
    char buf[64];
    // At most 15 significant digits, so 0.1 is written as "0.1" rather than with its binary
    // rounding error. to_chars ignores the locale, so the decimal point is always '.'.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    writeString(section, key, ec == std::errc() ? std::string_view(buf, static_cast<size_t>(p - buf)) : "0");
}

bool IniFile::sectionExists(std::string_view section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return findKey(section, key) != nullptr;
}

std::vector<std::string> IniFile::readSections() const {
    std::vector<std::string> out;
    for (size_t i = 1; i < sections_.size(); ++i) {
        const std::string& n = sections_[i].name;
        // The index leads to the first section of a name, so a different address marks a repeat.
        if (n.empty() || findSection(n) != &sections_[i]) continue;  // unnamed or repeated
        out.push_back(n);
    }
    return out;
}

std::vector<std::string> IniFile::readSection(std::string_view section) const {
    std::vector<std::string> out;
    const Section* sec = findSection(section);
    if (!sec) return out;
    // A repeated key is listed once, at the line findKey returns. Each key costs a scan of its
    // own.
    for (const auto& l : sec->lines)
        if (l.isKey && findKey(section, l.key) == &l) out.push_back(l.key);
    return out;
}

void IniFile::eraseSection(std::string_view section) {
    section = trimSpacesAndTabs(section);
    if (section.empty()) return;
    // Runs backwards so that an erase doesn't shift sections still to be checked, and stops at 1
    // to keep section 0. Repeats go too; otherwise the next one would take the erased section's
    // place.
    for (size_t i = sections_.size(); i-- > 1;)
        if (sjisEqualNoCase(sections_[i].name, section)) sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
    // Erasing shifts later sections, so the stored positions are stale.
    rebuildSectionIndex();
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    Section* sec = findSection(section);
    const Line* l = findKey(section, key);
    if (!sec || !l) return;
    // Both lookups resolve to the same section, so l points into sec->lines and the subtraction
    // gives its position.
    sec->lines.erase(sec->lines.begin() + (l - sec->lines.data()));
}

bool IniFile::updateFile() {
    std::string out;
    for (size_t i = 0; i < sections_.size(); ++i) {
        // Section 0 has no header, and writing one would put an empty line at the top on each
        // save.
        if (i > 0) {
            out += sections_[i].header;
            out += "\r\n";
        }
        for (const auto& l : sections_[i].lines) {
            out += l.raw;
            out += "\r\n";
        }
    }
    return writeFileAtomic(path_, out);
}
