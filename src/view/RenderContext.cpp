/*
 * Builds a snapshot of the post rules, crasher lines, link options and skin folders, and shares it
 * through one global pointer. A refresh fills a new context and publishes it whole; the published
 * object is const and is replaced, not edited. A reader that holds the pointer from
 * currentRenderContext therefore keeps one consistent set while a later refresh swaps in another.
 * The mutex guards just the pointer, not the building.
 */
#include "view/RenderContext.h"

#include <mutex>

#include <QCoreApplication>
#include <QThread>

#include "model/TCh2Object.h"
#include "shared/Settings.h"

namespace {

std::mutex g_contextMutex;
std::shared_ptr<const RenderContext> g_context;

// Without a tab, find gives npos and substr returns the whole line: "a\tb" gives "a", "ab" gives
// "ab".
std::string textBeforeTab(const std::string& line) { return line.substr(0, line.find('\t')); }

}  // namespace

std::shared_ptr<const RenderContext> makeRenderContext(const StringList& postRuleLines, const StringList& brocraLines)
{
    auto ctx = std::make_shared<RenderContext>();
    const int n = postRuleLines.count();
    ctx->ruleWords.reserve(static_cast<size_t>(n));
    ctx->rules.resize(static_cast<size_t>(n));
    ctx->ruleUsable.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ctx->ruleWords.push_back(textBeforeTab(postRuleLines[i]));
        // A line that fails to parse still keeps its slot, so index i means the same rule in
        // ruleWords, rules and ruleUsable.
        ctx->ruleUsable[static_cast<size_t>(i)] = ParsePostRule(postRuleLines[i], ctx->rules[static_cast<size_t>(i)]);
    }
    ctx->ruleWordSet = viewdetail::WordSet(ctx->ruleWords);

    ctx->brocraLines = brocraLines;
    std::vector<std::string> urlParts;
    urlParts.reserve(static_cast<size_t>(brocraLines.count()));
    for (const std::string& line : brocraLines.lines()) urlParts.push_back(textBeforeTab(line));
    ctx->brocraUrlSet = viewdetail::WordSet(urlParts);

    ctx->linkify = currentLinkifyOptions();
    ctx->folders = currentSkinFolders();
    return ctx;
}

std::shared_ptr<const RenderContext> currentRenderContext()
{
    {
        std::lock_guard<std::mutex> g(g_contextMutex);
        if (g_context) return g_context;
    }
    // Nothing taken yet: an empty context (no rules, no crashers).
    static const std::shared_ptr<const RenderContext> empty = std::make_shared<RenderContext>();
    return empty;
}

void publishRenderContext(std::shared_ptr<const RenderContext> ctx)
{
    std::lock_guard<std::mutex> g(g_contextMutex);
    g_context = std::move(ctx);
}

std::shared_ptr<const RenderContext> refreshRenderContext()
{
    std::shared_ptr<const RenderContext> ctx;
    if (Ch2Obj) {
        ctx = makeRenderContext(Ch2Obj->PostRuleLines, Ch2Obj->BrocraLines);
    } else {
        // Without the model, the rules and crasher lines published last are carried over in a
        // copy.
        auto fresh = std::make_shared<RenderContext>(*currentRenderContext());
        fresh->linkify = currentLinkifyOptions();
        fresh->folders = currentSkinFolders();
        ctx = std::move(fresh);
    }
    publishRenderContext(ctx);
    return ctx;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, every thread counts as the main one.
    return !app || QThread::currentThread() == app->thread();
}
