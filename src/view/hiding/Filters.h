#pragma once
// Applying the hiding records and the extraction to the posts of one pass.
//
// LoadFilters prepares a pass over some lines: which post rules have their
// word in those lines (MatchedRules, AnyRuleMatched), the thread's .idx
// hide lines (HiddenPostList: normal, weak, transparent, as ",n,m,"), and
// an empty chain list. ApplyFilters then decides each post of the pass:
//   1. post rules, in file order: every rule whose word is in the whole
//      line and in its field sets the kind, so the last one decides;
//   2. only when no rule decided: the .idx lines, normal before weak
//      before transparent;
//   3. with chains on, a shown post that anchors an earlier hidden post
//      (within the chain depth) is hidden too;
//   4. an extraction shows only the posts that match it; hidden posts are
//      then left out altogether.
// The result is a ZavelKind: -1 shown, 0 hidden, 1 hidden with a link, 2
// left out. Both take the thread's ListLock.
#include <span>
#include <string>
#include <string_view>

#include "shared/settings/Settings.h"

class StringList;
class TCh2Thread;
struct RenderContext;

void LoadFilters(TCh2Thread& thread, std::span<const std::string> lines, const RenderSettings& settings,
                 const RenderContext& ctx);
void LoadFilters(TCh2Thread& thread, const StringList& lines, const RenderSettings& settings,
                 const RenderContext& ctx);
// With a settings snapshot and the current render context.
void LoadFilters(TCh2Thread& thread, const StringList& lines);

int ApplyFilters(TCh2Thread& thread, std::string_view line, int number, std::string_view name,
                 std::string_view mail, std::string_view rawDate, std::string_view message,
                 const RenderSettings& settings, const RenderContext& ctx);
int ApplyFilters(TCh2Thread& thread, std::string_view line, int number, std::string_view name,
                 std::string_view mail, std::string_view rawDate, std::string_view message);
