/*
 * Holds byte lines filled from a file or a string and gives them back with CR LF ends. A line's
 * object pointer sits at the same index in objects_, but that vector may fall out of step, since
 * callers can change lines_ directly. Methods that read or shift objects therefore call
 * syncObjects first, and insert, remove and exchange then make the same change in both. The name
 * and value calls search from the top each time, so there is no index to keep up to date.
 */
#include "platform/files/StringList.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"

#include <algorithm>
#include <iterator>
#include <numeric>


// Const works because objects_ is mutable, so even object() on a const list may resize it. After
// lines were removed through lines(), pointers are cut off the end, whichever line went.
void StringList::syncObjects() const {
    // Lines may be added through lines(); objects follow with nullptr.
    if (objects_.size() != lines_.size()) objects_.resize(lines_.size(), nullptr);
}

bool StringList::loadFromFile(const std::string& path) {
    std::string bytes;
    if (!readFileUpTo(path, kOwnFileMaxBytes, bytes)) {
        clear();
        return false;
    }
    setText(bytes);
    return true;
}

bool StringList::loadFirstLinesFromFile(const std::string& path, int maxLines, size_t maxLineBytes) {
    clear();
    // Never waits on a pipe, nor reads a device, at the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string line;
    // Kept across reads: a CR can be the last byte of one buffer and its LF the first of the next,
    // where the LF would otherwise add an empty line.
    bool lastWasCr = false;
    bool ok = true;
    char buf[65536];
    while (count() < maxLines) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) {
            if (!line.empty()) add(std::move(line));
            break;
        }
        bool tooLong = false;
        for (ssize_t i = 0; i < n && count() < maxLines; ++i) {
            const char c = buf[i];
            if (c == '\n' && lastWasCr) {
                lastWasCr = false;  // the LF of a CR LF
                continue;
            }
            lastWasCr = c == '\r';
            if (c == '\r' || c == '\n') {
                add(std::move(line));
                line.clear();
            } else if (line.size() < maxLineBytes) {
                line += c;
            } else {
                // A line of exactly maxLineBytes passes; one byte more ends up here, and the part
                // gathered so far is dropped because this way out never reaches add.
                tooLong = true;
                break;
            }
        }
        if (tooLong) break;
    }
    ::close(fd);
    if (!ok) clear();
    return ok;
}

bool StringList::saveToFile(const std::string& path, FileFlush flush) const {
    return writeFileAtomicLines(path, lines_, "\r\n", flush);
}

std::string StringList::text() const {
    size_t total = 0;
    for (const auto& l : lines_) total += l.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto& l : lines_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void StringList::setText(std::string_view text) {
    clear();
    size_t start = 0;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // For a, CR, LF, LF, b: the first end takes two bytes and start becomes 3, the next LF
            // adds an empty line, and b is added after the loop.
            lines_.emplace_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) lines_.emplace_back(text.substr(start));
    objects_.assign(lines_.size(), nullptr);
}

void StringList::add(std::string line) { addObject(std::move(line), nullptr); }

void StringList::addObject(std::string line, void* obj) {
    syncObjects();
    lines_.push_back(std::move(line));
    objects_.push_back(obj);
}

void StringList::addLines(std::vector<std::string>&& more) {
    // Cuts leftover pointers before the list grows. If lines() was shortened from 3 lines to 1,
    // objects_ still holds 3, and two new lines would make the sizes match again and inherit the
    // old pointers.
    syncObjects();
    if (lines_.empty()) {
        lines_ = std::move(more);
    } else {
        // Grows as push_back does (a log's lines come in many pieces):
        // room made for exactly each piece would copy the list every time.
        lines_.insert(lines_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    more.clear();
    // The new lines' objects follow as nullptr when first asked for.
}

void StringList::insert(int index, std::string line) {
    syncObjects();
    // A negative index inserts at the front and one past the end appends; remove and move ignore
    // such an index instead.
    index = std::clamp(index, 0, count());
    lines_.insert(lines_.begin() + index, std::move(line));
    objects_.insert(objects_.begin() + index, nullptr);
}

void StringList::remove(int index) {
    if (index < 0 || index >= count()) return;
    syncObjects();
    lines_.erase(lines_.begin() + index);
    objects_.erase(objects_.begin() + index);
}

void StringList::clear() {
    lines_.clear();
    objects_.clear();
}

void StringList::move(int from, int to) {
    if (from == to || from < 0 || from >= count() || to < 0 || to >= count()) return;
    syncObjects();
    std::string line = std::move(lines_[static_cast<size_t>(from)]);
    void* obj = objects_[static_cast<size_t>(from)];
    // to is the line's final index, counted after this removal: move(0, 2) on A, B, C, D leaves B,
    // C, D and then gives B, C, A, D.
    remove(from);
    lines_.insert(lines_.begin() + to, std::move(line));
    objects_.insert(objects_.begin() + to, obj);
}

void StringList::exchange(int a, int b) {
    if (a < 0 || a >= count() || b < 0 || b >= count()) return;
    syncObjects();
    std::swap(lines_[static_cast<size_t>(a)], lines_[static_cast<size_t>(b)]);
    std::swap(objects_[static_cast<size_t>(a)], objects_[static_cast<size_t>(b)]);
}

void* StringList::object(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    syncObjects();
    return objects_[static_cast<size_t>(index)];
}

int StringList::indexOfObject(const void* obj) const {
    // Lines without an object hold nullptr, so a search for null would find the first of those.
    if (!obj) return -1;
    syncObjects();
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i] == obj) return static_cast<int>(i);
    return -1;
}

void StringList::setObject(int index, void* obj) {
    if (index < 0 || index >= count()) return;
    syncObjects();
    objects_[static_cast<size_t>(index)] = obj;
}

int StringList::indexOf(std::string_view s) const {
    for (int i = 0; i < count(); ++i)
        if (lines_[static_cast<size_t>(i)] == s) return i;
    return -1;
}

std::string StringList::name(int i) const {
    if (i < 0 || i >= count()) return {};
    const std::string& l = lines_[static_cast<size_t>(i)];
    auto eq = l.find('=');
    // Only the first = separates: a=b=c has the name a and the value b=c.
    return eq == std::string::npos ? std::string() : l.substr(0, eq);
}

std::string StringList::valueFromIndex(int i) const {
    if (i < 0 || i >= count()) return {};
    const std::string& l = lines_[static_cast<size_t>(i)];
    auto eq = l.find('=');
    return eq == std::string::npos ? std::string() : l.substr(eq + 1);
}

int StringList::indexOfName(std::string_view n) const {
    for (int i = 0; i < count(); ++i) {
        const std::string& l = lines_[static_cast<size_t>(i)];
        auto eq = l.find('=');
        if (eq != std::string::npos && sjisEqualNoCase(std::string_view(l).substr(0, eq), n)) return i;
    }
    return -1;
}

std::string StringList::value(std::string_view n) const {
    int i = indexOfName(n);
    return i < 0 ? std::string() : valueFromIndex(i);
}

void StringList::setValue(std::string_view n, std::string_view v) {
    int i = indexOfName(n);
    if (v.empty()) {
        if (i >= 0) remove(i);
        return;
    }
    std::string line(n);
    line += '=';
    line += v;
    // Replacing in place keeps the line's position and object, while the name takes n's spelling:
    // setting key to 2 turns KEY=1 into key=2.
    if (i < 0)
        add(std::move(line));
    else
        lines_[static_cast<size_t>(i)] = std::move(line);
}

void StringList::sort() {
    syncObjects();
    // Sorts indices so that lines and objects can follow one order: b, a, a gives 1, 2, 0, and
    // equal lines keep their turn. Strings are moved out only after the sort, as its comparisons
    // read lines_.
    std::vector<size_t> order(lines_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return lines_[a] < lines_[b]; });
    std::vector<std::string> l;
    std::vector<void*> o;
    l.reserve(order.size());
    o.reserve(order.size());
    for (size_t k : order) {
        l.push_back(std::move(lines_[k]));
        o.push_back(objects_[k]);
    }
    lines_ = std::move(l);
    objects_ = std::move(o);
}
