/*
 * Adds a board of another BBS to the board list. DeriveOtherBbsUrls works out the subject and
 * write addresses from the board's own address, and RegisterOtherBbsBoard puts such a set, held in
 * the board's urls, into OtherBBS.ini and the board itself into the list's lines. What the caller
 * supplies as text is cleaned first, because tabs and line breaks separate fields and lines there.
 */
#include "dialogs/boards/OtherBbsEntry.h"

#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Net.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

// Every occurrence of needle in text removed, ASCII letters compared
// without case.
std::string removeAllNoCase(const std::string& text, const std::string& needle)
{
    if (needle.empty())
        return text;
    const std::string lowText = lowerAscii(text);
    const std::string lowNeedle = lowerAscii(needle);
    std::string out;
    size_t from = 0;
    // Matches are found in the lowered copy and the gaps copied from the original: "a/News/b/"
    // without "news/" copies "a/", moves from to 7, and ends as "a/b/".
    for (size_t at = lowText.find(lowNeedle); at != std::string::npos; at = lowText.find(lowNeedle, from)) {
        out.append(text, from, at - from);
        from = at + needle.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// A TAB or line break would split the list line it is written into.
std::string oneField(std::string s)
{
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// The category key gets its own bracket pair, so a name given with or without brackets leads to
// the same category line.
std::string withoutBrackets(std::string s)
{
    for (const std::string& b : {utf8ToSjis("【"), utf8ToSjis("】")})
        for (size_t at = s.find(b); at != std::string::npos; at = s.find(b))
            s.erase(at, b.size());
    return s;
}

}  // namespace

bool DeriveOtherBbsUrls(const std::string& boardUrl, int type, OtherBbsUrls& out)
{
    const std::string dir = GetUrlDir(trimText(boardUrl), false);
    const std::string board = GetBoardNameFromUrl(dir);
    const std::string base = removeAllNoCase(dir, board + "/");
    // out is written only past this check, so a false return leaves it untouched.
    if (base.empty() || board.empty() || (type != 0 && type != 1))
        return false;
    if (type == 0) {
        out.subjectUrl = base + board + "/subject.txt";
        out.writeUrl = base + "test/bbs.cgi?";
    } else {
        out.subjectUrl = base + "readtitle.cgi?bo=" + board + "&br=no";
        out.writeUrl = base + "megabbs.cgi?";
    }
    out.key = board;
    return true;
}

bool RegisterOtherBbsBoard(TCh2Net& net, const OtherBbsBoard& b, std::string& why)
{
    const std::string category = oneField(withoutBrackets(b.category));
    const std::string categoryKey = utf8ToSjis("【") + category + utf8ToSjis("】");
    int at = net.IndexOfBoard(categoryKey);
    if (at < 0) {
        net.BoardLines.add(categoryKey + "\t0");
        at = net.BoardLines.count() - 1;
    }
    // Placed directly under its category line, so the newest board comes first there, also when
    // the category was just added at the end.
    net.BoardLines.insert(at + 1, oneField(b.name) + "\t" + oneField(b.url));

    const std::string iniPath = net.Folder() + "OtherBBS.ini";
    StringList entries;
    entries.loadFromFile(iniPath);
    const std::string line = oneField(b.url) + "=" + std::to_string(b.type) + "\t" + oneField(b.urls.key) + "\t" +
                             oneField(b.urls.subjectUrl) + "\t" + oneField(b.urls.writeUrl) + "\t";
    const std::string lowUrl = lowerAscii(oneField(b.url));
    int found = -1;
    for (int i = 0; i < entries.count(); ++i) {
        // An address already entered, compared without case, has its line replaced in place; the
        // other entries keep their order.
        if (lowerAscii(lineName(entries[i])) == lowUrl) {
            found = i;
            break;
        }
    }
    if (found >= 0)
        entries[found] = line;
    else
        entries.add(line);
    ensureFolder(net.Folder());
    // The two saves are independent: when the first fails the second is still tried, and why then
    // holds both reasons on separate lines. The lines added to BoardLines stay in memory either
    // way.
    bool ok = true;
    if (!entries.saveToFile(iniPath)) {
        why = utf8ToSjis("OtherBBS.ini を保存できませんでした。\r\n") + iniPath;
        ok = false;
    }
    if (!net.SaveList(-1)) {
        why += (why.empty() ? "" : "\r\n") + utf8ToSjis("板一覧(board.txt)を保存できませんでした。");
        ok = false;
    }
    return ok;
}
