/*
 * Decides for the posts of one pass whether each is shown or hidden, and in which way. LoadFilters
 * runs first and leaves its findings in the thread: the rule words found, the post numbers hidden
 * by kind, and an emptied ChainList. ApplyFilters reads that state for one post at a time and,
 * with chains on, records hidden posts in ChainList, so posts must come in ascending number order
 * for a later post to find the earlier ones it anchors. The shorter overloads only supply the
 * current settings and context.
 */
#include "view/hiding/Filters.h"

#include <mutex>
#include <string>
#include <vector>

#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "view/hiding/HidingRules.h"
#include "view/render/Linkify.h"
#include "view/render/RenderContext.h"
#include "view/render/details/SjisScan.h"

namespace {

using viewdetail::containsAtBoundary;

// The size test makes a text shorter than the prefix plain false. Callers here pass a number with
// its "=", so "1=" does not take the entry "12=zavel=0".
bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The depth of a chain entry: its third "=" field (0 when it does not read).
int chainDepth(std::string_view entry)
{
    size_t pos = 0;
    // Two "=" are stepped over to reach the depth: in "15=zavel=1=12" reading starts at the "1"
    // and stops at the next "=", so the source number after it does not count.
    for (int i = 0; i < 2; ++i) {
        pos = entry.find('=', pos);
        if (pos == std::string_view::npos) return 0;
        ++pos;
    }
    int depth = 0;
    // The cap keeps a long run of digits within int: the largest step is 1000000 * 10 + 9.
    for (; pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9'; ++pos)
        depth = std::min(depth * 10 + (entry[pos] - '0'), 1000000);
    return depth;
}

// Gives "12=zavelSE=0" for a weakly hidden post 12. ApplyFilters adds "=" and the source number
// for a chained post.
std::string chainEntry(int number, int kind, int depth)
{
    std::string e = std::to_string(number);
    e += '=';
    e += ZavelToken(kind);
    e += '=';
    e += std::to_string(depth);
    return e;
}

// Whether criterion (lower-cased unless case-sensitive) occurs in text.
bool criterionMatches(const std::string& criterion, std::string_view text, bool caseSensitive)
{
    if (caseSensitive) return containsAtBoundary(text, criterion);
    return containsAtBoundary(sjisToLowerAscii(text), criterion);
}

int applyExtraction(int state, int number, std::string_view name, std::string_view mail, std::string_view rawDate,
                    std::string_view message, const RenderSettings& s)
{
    // Extraction leaves no trace of a hidden post, whatever its kind, so the criteria are not even
    // tested.
    if (state >= 0) return ZavelTransparent;
    const bool cs = s.ExtractCaseSensitive;
    int asked = 0, matched = 0;
    auto test = [&](const std::string& criterion, auto&& matches) {
        // An empty criterion is not counted as asked, so it can neither match nor fail.
        if (criterion.empty()) return;
        ++asked;
        if (matches()) ++matched;
    };
    test(s.ExtractName, [&] {
        // Bold tags are taken out first, so that a criterion also matches a name that they split.
        const std::string plainName = sjisReplaceAll(sjisReplaceAll(name, "<b>", "", true), "</b>", "", true);
        return criterionMatches(s.ExtractName, plainName, cs);
    });
    test(s.ExtractMail, [&] { return criterionMatches(s.ExtractMail, mail, cs); });
    test(s.ExtractId, [&] { return criterionMatches(s.ExtractId, rawDate, cs); });
    test(s.ExtractText, [&] { return criterionMatches(s.ExtractText, message, cs); });
    test(s.ExtractResList, [&] {
        // The commas on both sides make the match whole: post 2 looks for ",2," and does not hit
        // ",12,". The list must therefore begin and end with a comma.
        std::string key = ",";
        key += std::to_string(number);
        key += ',';
        return s.ExtractResList.find(key) != std::string::npos;
    });
    // With three criteria asked and two matched, mode 0 leaves the post out and the other modes
    // show it. With none asked, mode 0 shows every post that gets here and the other modes show
    // none.
    const bool shown = s.ExtractMode == 0 ? matched == asked : matched > 0;
    return shown ? ZavelShown : ZavelTransparent;
}

}  // namespace

void LoadFilters(TCh2Thread& thread, std::span<const std::string> lines, const RenderSettings& settings,
                 const RenderContext& ctx)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    thread.AnyRuleMatched = false;
    if (!settings.NoZavel) {
        thread.MatchedRules.clear();
        std::vector<char> found(ctx.ruleWords.size(), 0);
        size_t count = 0;
        for (const std::string& line : lines) {
            // The running count goes in and comes back for each line, so the scan can stop as soon
            // as it reaches the size of the word set.
            count = ctx.ruleWordSet.markFound(line, found, count);
            if (count == ctx.ruleWordSet.size()) break;
        }
        for (size_t i = 0; i < ctx.ruleWords.size(); ++i) {
            if (found[i]) {
                thread.MatchedRules.add(ctx.ruleWords[i]);
                thread.AnyRuleMatched = true;
            } else {
                // A rule without a hit still takes a place, because ApplyFilters pairs
                // MatchedRules[i] with ctx.rules[i] by position.
                thread.MatchedRules.add(std::string());
            }
        }
    }

    // Each list starts as a single comma and every key adds its own after it, so 12 and 15 give
    // ",12,15," and the first number can be found like the others.
    for (std::string& list : thread.HiddenPostList) list.assign(1, ',');
    StringList index;
    const std::string path = thread.IndexFilePath();
    if (!path.empty() && index.loadFromFile(path)) {
        for (const std::string& line : index.lines()) {
            const int kind = HideLineKind(line);
            if (kind < 0) continue;
            std::string& list = thread.HiddenPostList[static_cast<size_t>(kind)];
            list += HideLineKey(line);
            list += ',';
        }
    }
    thread.ChainList.clear();
}

void LoadFilters(TCh2Thread& thread, const StringList& lines, const RenderSettings& settings,
                 const RenderContext& ctx)
{
    LoadFilters(thread, std::span<const std::string>(lines.lines()), settings, ctx);
}

void LoadFilters(TCh2Thread& thread, const StringList& lines)
{
    LoadFilters(thread, lines, renderSettingsSnapshot(), *currentRenderContext());
}

int ApplyFilters(TCh2Thread& thread, std::string_view line, int number, std::string_view name,
                 std::string_view mail, std::string_view rawDate, std::string_view message,
                 const RenderSettings& settings, const RenderContext& ctx)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    int state = ZavelShown;
    if (!settings.NoZavel) {
        if (thread.AnyRuleMatched) {
            // The context may hold fewer or more rules than at preparation time, so the smaller
            // count bounds both lists.
            const int count = std::min<int>(thread.MatchedRules.count(), static_cast<int>(ctx.rules.size()));
            for (int i = 0; i < count; ++i) {
                const std::string& word = thread.MatchedRules[i];
                const size_t r = static_cast<size_t>(i);
                // A rule list that changed since the pass was prepared: only
                // the rules that are still the same are used.
                if (word.empty() || !ctx.ruleUsable[r] || ctx.rules[r].word != word) continue;
                std::string_view field;
                switch (ctx.rules[r].field) {
                case RuleFieldName: field = name; break;
                case RuleFieldMail: field = mail; break;
                case RuleFieldId: field = rawDate; break;
                default: field = message; break;
                }
                if (containsAtBoundary(field, word) && containsAtBoundary(line, word)) state = ctx.rules[r].kind;
            }
        }

        std::string key = ",";
        key += std::to_string(number);
        key += ',';
        if (state == ZavelShown) {
            for (int kind = ZavelNormal; kind <= ZavelTransparent; ++kind) {
                if (thread.HiddenPostList[static_cast<size_t>(kind)].find(key) != std::string::npos) {
                    state = kind;
                    break;
                }
            }
        }

        if (settings.ZavelChain) {
            if (state >= 0) {
                // A post hidden by a rule or an .idx line is a chain source of depth 0.
                thread.ChainList.add(chainEntry(number, state, 0));
            } else {
                std::vector<int> anchors;
                collectAnchorNumberList(message, thread.PostCount + thread.NewLines.count(), settings.RangeAnchor,
                                        anchors);
                std::string own = std::to_string(number);
                own += '=';
                int best = -1;
                for (const int t : anchors) {
                    // Only earlier posts can be sources; an anchor to the post itself or to a
                    // later one is passed over.
                    if (t >= number) continue;
                    std::string tEq = std::to_string(t);
                    tEq += '=';
                    int sourceKind = -1, sourceDepth = 0;
                    for (const std::string& entry : thread.ChainList.lines()) {
                        // With ChainLevel 2 and post 5 hidden directly, post 6 anchoring 5 gets
                        // depth 1 and post 7 anchoring 6 gets depth 2. Post 8 anchoring 7 stays
                        // shown, as depth 2 is no longer below the level.
                        if (!startsWith(entry, tEq) || chainDepth(entry) >= settings.ChainLevel) continue;
                        // The cut keeps the "=" before the token, which HideLineKind needs to see.
                        const int kind = HideLineKind(entry.substr(tEq.size() - 1));
                        if (kind < 0) continue;
                        sourceKind = kind;
                        sourceDepth = chainDepth(entry);
                        break;
                    }
                    if (sourceKind < 0) continue;
                    int ownEntry = -1;
                    for (int i = 0; i < thread.ChainList.count(); ++i)
                        if (startsWith(thread.ChainList[i], own)) {
                            ownEntry = i;
                            break;
                        }
                    if (ownEntry >= 0) {
                        // Among several anchors the shallowest source wins, and the first one on a
                        // tie. If the sources have depth 2 and then 0, the entry of depth 3 is
                        // replaced by one of depth 1, which lets the chain run further from this
                        // post.
                        if (sourceDepth >= best) continue;
                        thread.ChainList.remove(ownEntry);
                    }
                    best = sourceDepth;
                    int kind = sourceKind;
                    switch (settings.ZavelTypeChain) {
                    case 1: kind = ZavelNormal; break;
                    case 2: kind = ZavelWeak; break;
                    case 3: kind = ZavelTransparent; break;
                    default: break;
                    }
                    state = kind;
                    std::string entry = chainEntry(number, kind, sourceDepth + 1);
                    entry += '=';
                    entry += std::to_string(t);
                    thread.ChainList.add(std::move(entry));
                }
            }
        }
    }

    // This stands outside the NoZavel test, so an extraction still works while hiding is switched
    // off.
    if (settings.ExtractMode >= 0) state = applyExtraction(state, number, name, mail, rawDate, message, settings);
    return state;
}

int ApplyFilters(TCh2Thread& thread, std::string_view line, int number, std::string_view name,
                 std::string_view mail, std::string_view rawDate, std::string_view message)
{
    return ApplyFilters(thread, line, number, name, mail, rawDate, message, renderSettingsSnapshot(),
                        *currentRenderContext());
}
