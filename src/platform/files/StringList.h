#pragma once
// A list of byte lines loaded and saved as a whole file, with an optional
// object pointer per line and "name=value" helpers.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/AtomicFile.h"

// Calls fn(line) for each line of text as StringList::setText splits it (CR
// LF, LF or a lone CR ends a line; a final line end adds no empty line),
// without copying any line: one pass over a file of a million lines.
template <class Fn>
void forEachLine(std::string_view text, Fn&& fn)
{
    const char* p = text.data();
    const size_t n = text.size();
    size_t start = 0;
    while (start < n) {
        const auto* lf = static_cast<const char*>(std::memchr(p + start, '\n', n - start));
        const size_t lfAt = lf ? static_cast<size_t>(lf - p) : n;
        if (const auto* cr = static_cast<const char*>(std::memchr(p + start, '\r', lfAt - start))) {
            const size_t crAt = static_cast<size_t>(cr - p);
            fn(text.substr(start, crAt - start));
            start = crAt + 1;
            if (start < n && p[start] == '\n')
                ++start;
            continue;
        }
        fn(text.substr(start, lfAt - start));
        start = lfAt + 1;
    }
}

class StringList {
public:
    StringList() = default;

    // Splits at CR LF, LF or a lone CR; a final line end adds no empty line.
    // False when the file is missing or unreadable, no regular file (a pipe
    // or a device is never waited on nor read) or longer than
    // kOwnFileMaxBytes; the list is then empty.
    bool loadFromFile(const std::string& path);
    // The first maxLines lines only, for a list kept to a cap (a history): the
    // file is read no further than their ends, however large it has grown.
    // A regular file only, as loadFromFile.
    // A line of more than maxLineBytes ends the reading there (the lines
    // before it are kept): it is no entry of such a list.
    bool loadFirstLinesFromFile(const std::string& path, int maxLines, size_t maxLineBytes = size_t(1) << 16);
    // Atomic; every line followed by CR LF. NoSync for caches that can be
    // fetched again (see FileFlush).
    bool saveToFile(const std::string& path, FileFlush flush = FileFlush::Sync) const;

    std::string text() const;
    void setText(std::string_view text);

    int count() const { return static_cast<int>(lines_.size()); }
    bool empty() const { return lines_.empty(); }
    std::string& operator[](int i) { return lines_[static_cast<size_t>(i)]; }
    const std::string& operator[](int i) const { return lines_[static_cast<size_t>(i)]; }

    void add(std::string line);
    void addObject(std::string line, void* obj);
    // Adds the lines at the end, without objects; an empty list takes the
    // vector itself (a long log's lines are neither copied nor moved one by one).
    void addLines(std::vector<std::string>&& more);
    void insert(int index, std::string line);
    void remove(int index);
    void clear();
    void move(int from, int to);
    void exchange(int a, int b);

    void* object(int index) const;
    void setObject(int index, void* obj);
    // The first line whose object is obj; -1 when none or obj is null.
    int indexOfObject(const void* obj) const;

    // Whole line, exact; -1 when none.
    int indexOf(std::string_view s) const;

    // "name=value" lines. Names compare ASCII case-insensitively.
    std::string name(int i) const;
    std::string valueFromIndex(int i) const;
    int indexOfName(std::string_view name) const;
    std::string value(std::string_view name) const;
    // Adds the line when missing; an empty value removes the line.
    void setValue(std::string_view name, std::string_view value);

    // Byte order; objects move with their lines.
    void sort();

    // Direct access to the lines. Lines added here get no object; after
    // removing lines here, objects no longer follow their lines.
    std::vector<std::string>& lines() { return lines_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void syncObjects() const;
    std::vector<std::string> lines_;
    mutable std::vector<void*> objects_;
};
