#include "dialogs/arrange/ArrangeMerge.h"

#include <unordered_map>

#include "model/lists/BookmarkTree.h"
#include "platform/files/StringList.h"

namespace {

std::string stripIndent(const std::string& line)
{
    size_t cut = 0;
    while (cut < line.size() && (line[cut] == '\t' || line[cut] == ' '))
        ++cut;
    return line.substr(cut);
}

// The URL without its scheme and host: a board that moved to another host
// rewrites its threads' URLs in the lists, and the threads stay the same.
std::string hostFreeUrl(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t path = url.find('/', from);
    return path == std::string::npos ? url : url.substr(path);
}

// What identifies a line whatever else changed in it: a thread by its board
// and dat file, a folder by its name.
std::string identity(const std::string& line)
{
    const BookmarkFields f = parseBookmarkLine(stripIndent(line));
    if (f.isFolder())
        return "F\t" + f.title;
    if (f.url.empty())
        return "L\t" + stripIndent(line);
    return "T\t" + hostFreeUrl(f.url);
}

std::string urlOf(const std::string& line) { return parseBookmarkLine(stripIndent(line)).url; }

}  // namespace

std::vector<int> matchCopyToLive(const StringList& copy, const StringList& live)
{
    std::vector<int> map(static_cast<size_t>(copy.count()), -1);
    std::vector<bool> used(static_cast<size_t>(live.count()), false);
    std::unordered_map<std::string, std::vector<int>> byIdentity;  // live lines, in list order
    for (int j = 0; j < live.count(); ++j)
        byIdentity[identity(live[j])].push_back(j);
    std::vector<const std::vector<int>*> groups(static_cast<size_t>(copy.count()), nullptr);
    for (int i = 0; i < copy.count(); ++i) {
        const auto it = byIdentity.find(identity(copy[i]));
        if (it != byIdentity.end())
            groups[static_cast<size_t>(i)] = &it->second;
    }
    // Two threads of one identity (the same board and key on two hosts)
    // pair by their whole URL first.
    for (int i = 0; i < copy.count(); ++i) {
        const std::vector<int>* group = groups[static_cast<size_t>(i)];
        if (!group)
            continue;
        const std::string url = urlOf(copy[i]);
        if (url.empty())
            continue;
        for (int j : *group) {
            if (!used[static_cast<size_t>(j)] && urlOf(live[j]) == url) {
                map[static_cast<size_t>(i)] = j;
                used[static_cast<size_t>(j)] = true;
                break;
            }
        }
    }
    // What is left pairs in list order.
    std::unordered_map<const std::vector<int>*, size_t> next;
    for (int i = 0; i < copy.count(); ++i) {
        const std::vector<int>* group = groups[static_cast<size_t>(i)];
        if (!group || map[static_cast<size_t>(i)] >= 0)
            continue;
        size_t& k = next[group];
        while (k < group->size() && used[static_cast<size_t>((*group)[k])])
            ++k;
        if (k == group->size())
            continue;
        map[static_cast<size_t>(i)] = (*group)[k];
        used[static_cast<size_t>((*group)[k])] = true;
    }
    return map;
}

ArrangedLists mergeArrangedTrees(const std::vector<ArrangedNode> (&trees)[2], const StringList* const (&copies)[2],
                                 const StringList* const (&live)[2])
{
    BookmarkShape shapes[2];
    std::vector<int> maps[2];
    std::vector<bool> used[2];
    for (int k = 0; k < 2; ++k) {
        shapes[k] = bookmarkShape(*copies[k]);
        maps[k] = matchCopyToLive(*copies[k], *live[k]);
        used[k].assign(static_cast<size_t>(live[k]->count()), false);
        for (int j : maps[k])
            if (j >= 0)
                used[k][static_cast<size_t>(j)] = true;
    }
    // Lines that only the list now holds (added meanwhile) stay, in the list
    // they were added to, under its root.
    std::vector<std::string> added[2];
    for (int k = 0; k < 2; ++k)
        for (size_t j = 0; j < used[k].size(); ++j)
            if (!used[k][j])
                added[k].push_back((*live[k])[static_cast<int>(j)]);

    ArrangedLists out;
    std::vector<std::string>* results[2] = {&out.favourites, &out.store};
    for (int t = 0; t < 2; ++t) {
        const std::vector<ArrangedNode>& nodes = trees[t];
        std::vector<std::string>& lines = *results[t];
        std::vector<int> expectedParent;          // per emitted line: the emitted index of its node's parent
        std::vector<int> lineOf(nodes.size(), -1);  // node -> emitted line
        std::vector<std::string> fields;          // per emitted line, for re-indenting
        std::vector<int> levels;
        // A node whose line went meanwhile goes; its children (if any) stay,
        // taken up by its parent: parent and level as written.
        std::vector<int> parentOf(nodes.size(), -1), levelOf(nodes.size(), 0);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const ArrangedNode& n = nodes[i];
            const int up = n.parent;
            parentOf[i] = up < 0 ? -1 : lineOf[static_cast<size_t>(up)] >= 0 ? up : parentOf[static_cast<size_t>(up)];
            levelOf[i] = parentOf[i] < 0 ? 0 : levelOf[static_cast<size_t>(parentOf[i])] + 1;
            std::string text;
            bool keep = false;
            const int L = n.originList;
            if (L == 0 || L == 1) {
                const int copyIndex = n.originIndex;
                const bool known = copyIndex >= 0 && copyIndex < copies[L]->count();
                const int liveIndex = known ? maps[L][static_cast<size_t>(copyIndex)] : -1;
                if (known && liveIndex < 0)
                    continue;  // the line went meanwhile
                text = known ? (*live[L])[liveIndex] : n.fields;
                if (known && L == t) {
                    const int wasParent = shapes[L].parent[static_cast<size_t>(copyIndex)];
                    const ArrangedNode* p = parentOf[i] >= 0 ? &nodes[static_cast<size_t>(parentOf[i])] : nullptr;
                    const int isParent = !p ? -1 : p->originList == L ? p->originIndex : -2;
                    keep = shapes[L].level[static_cast<size_t>(copyIndex)] == levelOf[i] && wasParent == isParent;
                }
            } else {
                text = n.fields;
            }
            const std::string stripped = stripIndent(text);
            lineOf[i] = static_cast<int>(lines.size());
            expectedParent.push_back(parentOf[i] >= 0 ? lineOf[static_cast<size_t>(parentOf[i])] : -1);
            fields.push_back(stripped);
            levels.push_back(levelOf[i]);
            lines.push_back(keep ? text : std::string(static_cast<size_t>(levelOf[i]), '\t') + stripped);
        }
        for (const std::string& a : added[t]) {
            expectedParent.push_back(lines.empty() ? -1 : 0);
            fields.push_back(stripIndent(a));
            levels.push_back(lines.empty() ? 0 : 1);
            lines.push_back((lines.empty() ? "" : "\t") + stripIndent(a));
        }
        // A line kept as it stood must still read back under the same
        // parent; one that would not is given its level's indent.
        for (size_t round = 0; round <= lines.size(); ++round) {
            const BookmarkShape now = bookmarkShape(lines);
            bool changed = false;
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string fixed = std::string(static_cast<size_t>(levels[i]), '\t') + fields[i];
                if (now.parent[i] != expectedParent[i] && lines[i] != fixed) {
                    lines[i] = fixed;
                    changed = true;
                }
            }
            if (!changed)
                break;
        }
    }
    return out;
}
