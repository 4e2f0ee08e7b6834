#pragma once
// An ini file with Windows profile semantics, kept whole in memory: sections
// and keys compare ASCII case-insensitively, every read takes a default,
// comments, blank lines, unknown keys and their order survive a save.
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& fileName() const { return path_; }
    // True when the file existed and was read: a regular file of at most
    // kOwnFileMaxBytes (a pipe or a device at the name is never waited on
    // nor read; the file then reads as empty).
    bool loaded() const { return loaded_; }

    // Values are trimmed of surrounding blanks, lose one pair of enclosing
    // quotes (" or ') and are cut to at most 2047 bytes without splitting a
    // two-byte character. The default comes back when the key is missing.
    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal or "0x" hexadecimal; anything else gives def.
    int readInteger(std::string_view section, std::string_view key, int def) const;
    // A number other than 0 is true; not a number gives def.
    bool readBool(std::string_view section, std::string_view key, bool def) const;
    double readFloat(std::string_view section, std::string_view key, double def) const;

    // A line break in the value would start a new line of the file; each CR
    // or LF is written as a blank instead.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void writeFloat(std::string_view section, std::string_view key, double value);

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> readSections() const;
    // Key names of the section, in file order.
    std::vector<std::string> readSection(std::string_view section) const;
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);

    // Atomic save with CR LF line ends. False on failure; the old file stays whole.
    bool updateFile();

    // Longest value a read returns.
    static constexpr size_t kMaxValueBytes = 2047;

private:
    struct Line {
        std::string raw;    // the line as it stands in the file
        std::string key;    // trimmed key name; empty for other lines
        bool isKey = false;
    };
    struct Section {
        std::string name;    // trimmed name
        std::string header;  // header line as read; empty for the lines before any section
        std::vector<Line> lines;
    };
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    const Line* findKey(std::string_view section, std::string_view key) const;
    // The trimmed value of a key, or false when the key is missing.
    bool rawValue(std::string_view section, std::string_view key, std::string& out) const;

    std::string path_;
    bool loaded_ = false;
    std::vector<Section> sections_;  // sections_[0] holds the lines before the first section
    // The first section of each name, by the name with its ASCII letters made
    // small: a file of many sections is read in time linear in its size.
    std::unordered_map<std::string, size_t> sectionIndex_;
    void indexSection(size_t i);
    void rebuildSectionIndex();
};
