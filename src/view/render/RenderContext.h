#pragma once
// What a rendering reads besides the thread and the settings snapshot: the
// post rules of zavel.lst and the browser-crasher list as they stood when
// the context was taken, and the plain settings cells of the address links
// and the skin folders.
//
// The model's rule and crasher lists are changed on the main thread only,
// and renderings also run on the display worker. So a rendering never reads
// those lists: it works on a context, an immutable copy. The main thread
// takes a fresh copy at every rendering of its own (refreshRenderContext);
// a worker uses the copy taken last (currentRenderContext). A writer that
// changes the lists and renders again has its change in the next rendering.
#include <memory>
#include <string>
#include <vector>

#include "platform/files/StringList.h"
#include "view/hiding/HidingRules.h"
#include "view/render/Linkify.h"
#include "view/render/SkinTemplate.h"
#include "view/render/details/WordSet.h"

struct RenderContext {
    // zavel.lst, line by line: the word (text before the first TAB, which
    // decides whether a rule is looked at), the parsed rule and whether it
    // can hide anything at all.
    std::vector<std::string> ruleLines;  // as they stood
    std::vector<std::string> ruleWords;
    std::vector<PostRule> rules;
    std::vector<char> ruleUsable;
    viewdetail::WordSet ruleWordSet;

    // Brocralist.txt lines and their URL parts.
    StringList brocraLines;
    viewdetail::WordSet brocraUrlSet;

    LinkifyOptions linkify;
    SkinFolders folders;
};

// Builds a context from the given lists and the settings cells of Cfg.
std::shared_ptr<const RenderContext> makeRenderContext(const StringList& postRuleLines, const StringList& brocraLines);

// The context renderings use; an empty one until the first is taken.
std::shared_ptr<const RenderContext> currentRenderContext();
// Makes ctx the current context (tests, benchmarks, a caller that built one).
void publishRenderContext(std::shared_ptr<const RenderContext> ctx);
// Main thread: a fresh context from the model's lists (the current lists
// are kept when there is no model) and the settings cells; published and
// returned.
std::shared_ptr<const RenderContext> refreshRenderContext();

// True on the main (GUI) thread, and when there is no application object.
bool onMainThread();
