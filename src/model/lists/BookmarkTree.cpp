/*
 * Converts between tree lines and their fields, and works out from the depths alone which tree the
 * lines form. Subtree ends and insertion places are counted on the levels bookmarkShape gives, not
 * on the TABs, so they agree with the tree as built. The remaining functions choose picture
 * numbers and derive or format board addresses. Nothing is kept between calls.
 */
#include "model/lists/BookmarkTree.h"

#include "model/objects/TCh2Net.h"
#include "model/lists/ThreadListRows.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

int bookmarkDepth(std::string_view line)
{
    int depth = 0;
    while (static_cast<size_t>(depth) < line.size() && line[static_cast<size_t>(depth)] == '\t')
        ++depth;
    return depth;
}

BookmarkFields parseBookmarkLine(std::string_view line)
{
    // The fields overwrite the defaults of BookmarkFields, so a blank line yields an empty kind,
    // not "1".
    const std::string_view rest = line.substr(static_cast<size_t>(bookmarkDepth(line)));
    BookmarkFields f;
    f.kind = ExtractField(rest, "\t", 0);
    f.title = ExtractField(rest, "\t", 1);
    f.boardName = ExtractField(rest, "\t", 2);
    f.url = ExtractField(rest, "\t", 3);
    f.expand = ExtractField(rest, "\t", 4);
    f.netKind = ExtractField(rest, "\t", 5);
    f.bbsType = ExtractField(rest, "\t", 6);
    return f;
}

std::string formatBookmarkLine(int depth, const BookmarkFields& f)
{
    // A negative depth counts as 0; cast directly it would become a huge length.
    std::string line(static_cast<size_t>(depth > 0 ? depth : 0), '\t');
    // The order must stay the one parseBookmarkLine reads by number, or lines written here come
    // back with their fields exchanged.
    const std::string* fields[] = {&f.kind, &f.title, &f.boardName, &f.url, &f.expand, &f.netKind, &f.bbsType};
    bool first = true;
    for (const std::string* field : fields) {
        if (!first)
            line += '\t';
        first = false;
        line += cleanListField(*field);
    }
    return line;
}

std::string bookmarkFolderLine(int depth, const std::string& name)
{
    BookmarkFields f;
    f.kind = "0";
    f.title = name;
    return formatBookmarkLine(depth, f);
}

BookmarkShape bookmarkShape(const std::vector<std::string>& lines)
{
    BookmarkShape shape;
    const size_t n = lines.size();
    shape.level.resize(n);
    shape.parent.resize(n);
    // The open chain from the top to the previous node: chain[l] is the line
    // of the last node placed at level l.
    std::vector<int> chain;
    for (size_t i = 0; i < n; ++i) {
        const int depth = bookmarkDepth(lines[i]);
        int level;
        if (i == 0) {
            // The first line has no node before it to hang from, so it is top-level whatever its
            // TABs.
            level = 0;
        } else {
            // The depth is compared with the level given to the previous line, not with that
            // line's TABs. Depths 0, 3, 3, 1 give levels 0, 1, 2, 1 and parents -1, 0, 1, 0.
            const int prevLevel = shape.level[i - 1];
            if (depth == prevLevel)
                level = prevLevel;
            else if (depth > prevLevel)
                level = prevLevel + 1;  // one level deeper, however many TABs more
            else
                level = depth;          // climbs to the ancestor at that depth
        }
        // Cuts the chain back to the ancestors of this line. A level is at most one above the
        // previous, so this never lengthens the chain and chain[level - 1] is always a placed
        // node.
        chain.resize(static_cast<size_t>(level));
        shape.level[i] = level;
        shape.parent[i] = level > 0 ? chain[static_cast<size_t>(level - 1)] : -1;
        chain.push_back(static_cast<int>(i));
    }
    return shape;
}

BookmarkShape bookmarkShape(const StringList& lines)
{
    return bookmarkShape(lines.lines());
}

int bookmarkSubtreeEnd(const BookmarkShape& shape, int index)
{
    const int n = static_cast<int>(shape.level.size());
    // An index outside the lines gives the end of the list.
    if (index < 0 || index >= n)
        return n;
    const int level = shape.level[static_cast<size_t>(index)];
    int end = index + 1;
    while (end < n && shape.level[static_cast<size_t>(end)] > level)
        ++end;
    return end;
}

BookmarkPlace placeNewBookmark(const StringList& lines, int selected, bool selectedIsFolder)
{
    BookmarkPlace place;
    if (selected < 0 || selected >= lines.count()) {
        place.index = lines.count();
        place.depth = 1;
        return place;
    }
    const BookmarkShape shape = bookmarkShape(lines);
    const int level = shape.level[static_cast<size_t>(selected)];
    if (selectedIsFolder) {
        place.index = bookmarkSubtreeEnd(shape, selected);
        place.depth = level + 1;
    } else {
        place.index = selected;
        place.depth = level;
    }
    return place;
}

int bookmarkStatePicture(int subjectCount, int localCount, bool inFavourites, bool inStore)
{
    int picture = ThreadIcon::LogNotListed;
    // 130 listed against 120 held means more posts, 120 against 120 complete, 0 against 120 not
    // listed. The marks are applied last, on whichever picture was chosen.
    if (subjectCount > localCount)
        picture = ThreadIcon::LogMorePosts;
    else if (subjectCount != 0)
        picture = ThreadIcon::LogComplete;
    return WithBookmarkMarks(picture, inFavourites, inStore);
}

int newPostPicture(int image)
{
    // The two ranges lose different amounts so that they meet: 14 and 19 both become 10, 11 and 16
    // both become 7. The marks for favourites and store thus survive the change.
    if (image >= 11 && image <= 14)
        return image - 4;
    if (image >= 15 && image <= 19)
        return image - 9;
    return image;
}

int bookmarkNetworkPicture(std::string_view netKindField, int networkCount)
{
    if (netKindField.empty())
        return 30 + networkCount;
    // Tested before the digits are read, which would otherwise make it 129. With three networks
    // "99" gives 32, an empty field 33 and "1" gives 31.
    if (netKindField == "99")
        return 29 + networkCount;
    int kind = 0;
    for (const char c : netKindField) {
        if (c < '0' || c > '9')
            return 30 + networkCount;
        kind = kind * 10 + (c - '0');
        // Stopping here keeps the multiplication from overflowing on a long run of digits; such a
        // field is treated like an empty one.
        if (kind > 1000)
            return 30 + networkCount;
    }
    return 30 + kind;
}

std::string boardUrlOfDatUrl(std::string_view datUrl)
{
    std::string dir = GetUrlDir(datUrl, false);
    for (const char* tail : {"/dat/", "/txt/"}) {
        const std::string_view t = tail;
        if (dir.size() > t.size() && sjisEqualNoCase(std::string_view(dir).substr(dir.size() - t.size()), t)) {
            // The + 1 keeps the slash in front of the tail: of "/dat/" only "dat/" is dropped, so
            // the result still ends in "/". At most one tail is removed, and other folders come
            // back unchanged.
            dir.resize(dir.size() - t.size() + 1);
            break;
        }
    }
    return dir;
}

std::string formatBoardBookmarkLine(int networkKind, const std::string& boardName, const std::string& boardUrl,
                                    const std::string& category)
{
    // Only the texts need cleaning, since a formatted number cannot contain a separator.
    return std::to_string(networkKind) + "\t" + cleanListField(boardName) + "\t" + cleanListField(boardUrl) + "\t" +
           cleanListField(category);
}
