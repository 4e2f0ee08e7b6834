/*
 * Reads a thread's stored posts to list references and build quotes or addresses, and writes the
 * records and rules that hide posts. Post numbers count from 1 but DatLines from 0, so post n is
 * line n - 1. The lines are read under the thread's ListLock, which the hide commands do not hold
 * while they write or show the thread. Those commands share one order: check the arguments, ask
 * mayRender, write, then ReShow, so a refusal or a failed write returns before the display is
 * touched.
 */
#include "view/thread/PostActions.h"

#include <mutex>

#include "model/fetch/DatLine.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "model/objects/ThreadDisplay.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"
#include "view/hiding/HidingRules.h"
#include "view/render/Linkify.h"

namespace {

void replaceEvery(std::string& text, std::string_view from, std::string_view to)
{
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again. from must not be empty: it would match at every position and the loop would
    // not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string storedLine(TCh2Thread& thread, int n)
{
    // The line is returned as a copy, so the caller can use it after the lock is released.
    std::lock_guard lock(thread.ListLock);
    return n >= 1 && n <= thread.DatLines.count() ? thread.DatLines[n - 1] : std::string();
}

// Whether post line holds id in its date text or its ID part.
bool postHasId(const TCh2Thread& thread, const std::string& line, const std::string& id, DatFields& fields)
{
    // The plain search of the raw line comes first because it spares parsing every post that
    // cannot match. The callers hold ListLock, and fields is only scratch space they reuse between
    // lines.
    if (id.empty() || line.find(id) == std::string::npos)
        return false;
    ParseDatLine(line, thread.DatFormat, thread.FieldCount, fields);
    return fields.date.find(id) != std::string::npos || fields.idText.find(id) != std::string::npos;
}

// A hide command may run only while no display worker renders the thread.
bool mayRender(TCh2Thread& thread)
{
    if (!ThreadBusy(thread))
        return true;
    SetStatusText(utf8ToSjis("表示中のため、あぼ～んできません。"), StatusPaneMain, 0, false);
    return false;
}

}  // namespace

std::vector<int> BackReferences(TCh2Thread& thread, int n)
{
    std::vector<int> out;
    std::lock_guard lock(thread.ListLock);
    const int count = thread.DatLines.count();
    std::vector<int> named;
    for (int m = n + 1; m <= count; ++m) {
        named.clear();
        collectAnchorNumberList(thread.DatLines[m - 1], count, true, named);
        for (const int k : named) {
            // One mention is enough: the break keeps a post that names n twice from being listed
            // twice.
            if (k == n) {
                out.push_back(m);
                break;
            }
        }
    }
    return out;
}

std::string PostAddress(const TCh2Thread& thread, int n)
{
    return GetUrlDir(thread.GetUrl(0, true), false) + std::to_string(n);
}

std::string PostTitleAndAddress(const TCh2Thread& thread, int n)
{
    return thread.Title + "\r\n" + PostAddress(thread, n);
}

std::string PostQuote(TCh2Thread& thread, int n)
{
    const std::string line = storedLine(thread, n);
    if (line.empty())
        return {};
    std::string text = StripAnchorTags(DatLineToText(n, line));
    replaceEvery(text, " \n ", "\n");
    // Entities are decoded only after the tags are gone, so a "<" written as an entity in the post
    // is not taken for the start of a tag.
    text = DecodeHtmlEntities(text);
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty() && part.back() == '\r')
            part.pop_back();
        if (!out.empty())
            out += '\n';
        // Blank lines inside the post get the prefix too: "a\r\n\nb" becomes "> a", "> " and ">
        // b". A line break at the very end adds no further line.
        out += "> " + part;
        start = end + 1;
    }
    return out;
}

int HideJumpTarget(int n, int kind)
{
    if (kind != ZavelTransparent)
        return n;
    return n == 1 ? 2 : n - 1;
}

bool HidePost(TCh2Thread& thread, int n, int kind)
{
    // mayRender stands last because it writes to the status bar; a call with a bad number or kind
    // is refused without that message.
    if (n < 1 || ZavelToken(kind).empty() || !mayRender(thread))
        return false;
    if (!SetHideLine(thread.IndexFilePath(), std::to_string(n), kind, true))
        return false;
    thread.ReShow(HideJumpTarget(n, kind));
    return true;
}

bool HideIdPosts(TCh2Thread& thread, const std::string& id, int kind)
{
    if (id.empty() || ZavelToken(kind).empty() || !mayRender(thread))
        return false;
    const std::string path = thread.IndexFilePath();
    std::vector<int> hits;
    {
        std::lock_guard lock(thread.ListLock);
        DatFields fields;
        for (int i = 1; i <= thread.DatLines.count(); ++i)
            if (postHasId(thread, thread.DatLines[i - 1], id, fields))
                hits.push_back(i);
    }
    // The numbers were gathered first, so the file is written once per post without holding the
    // lock. A failed write ends the loop; records already written stay, and the thread is not
    // shown again.
    for (const int i : hits)
        if (!SetHideLine(path, std::to_string(i), kind, true))
            return false;
    // Without a post of the ID the thread shows again where it was.
    thread.ReShow(hits.empty() ? 0 : HideJumpTarget(hits.back(), kind));
    return !hits.empty();
}

bool AddIdRule(TCh2Thread& thread, const std::string& id, int kind)
{
    if (!Ch2Obj || ZavelToken(kind).empty() || !mayRender(thread))
        return false;
    if (!AppendPostRule(Ch2Obj->PostRuleLines, PostRulesPath(), id, RuleFieldId, kind))
        return false;
    // Unlike HideIdPosts this returns true even when no stored post matches, since the saved rule
    // is the result; the scan only finds the place to show.
    int last = 0;
    {
        std::lock_guard lock(thread.ListLock);
        DatFields fields;
        for (int i = 1; i <= thread.DatLines.count(); ++i)
            if (postHasId(thread, thread.DatLines[i - 1], id, fields))
                last = i;
    }
    thread.ReShow(last == 0 ? 0 : HideJumpTarget(last, kind));
    return true;
}

std::string IdPostNumbers(TCh2Thread& thread, std::string id)
{
    std::lock_guard lock(thread.ListLock);
    for (int pass = 0; pass < 2; ++pass) {
        std::string numbers;
        bool anyLine = false;
        DatFields fields;
        for (int m = 1; m <= thread.DatLines.count(); ++m) {
            const std::string& line = thread.DatLines[m - 1];
            if (line.find(id) == std::string::npos)
                continue;
            anyLine = true;
            if (postHasId(thread, line, id, fields))
                numbers += std::to_string(m) + ",";
        }
        // The second pass depends on the raw lines, not on the numbers: a line that holds id
        // outside its date and ID fields already rules it out. "//ab/" found nowhere is tried
        // again as "//ab".
        if (anyLine || pass == 1 || id.size() < 3 || id.compare(0, 2, "//") != 0 || id.back() != '/')
            return numbers;
        id.pop_back();
    }
    return {};
}

void ShowNotReady(const char* what) { SayNotBuiltYet(what); }
