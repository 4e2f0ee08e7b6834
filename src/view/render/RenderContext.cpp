/*
 * Builds the read-only tables a rendering works on and keeps the newest set in one global pointer
 * behind a mutex. A refresh compares the model's lists and the settings cells with the current
 * context, then returns that same one, a copy with new settings, or a rebuilt one. A published
 * context is not altered; a new one takes its place, and readers keep the old one alive through
 * their shared pointer.
 */
#include "view/render/RenderContext.h"

#include <mutex>

#include <QCoreApplication>
#include <QThread>

#include "model/objects/TCh2Object.h"
#include "shared/settings/Settings.h"

namespace {

std::mutex g_contextMutex;
std::shared_ptr<const RenderContext> g_context;

// Without a TAB, find gives npos and substr takes the whole line.
std::string textBeforeTab(const std::string& line) { return line.substr(0, line.find('\t')); }

}  // namespace

std::shared_ptr<const RenderContext> makeRenderContext(const StringList& postRuleLines, const StringList& brocraLines)
{
    auto ctx = std::make_shared<RenderContext>();
    const int n = postRuleLines.count();
    ctx->ruleLines = postRuleLines.lines();
    ctx->ruleWords.reserve(static_cast<size_t>(n));
    // Sized up front so that entry i is parsed in place and belongs to line i of ruleLines and
    // ruleWords. A line that gives no usable rule still keeps its slot, so the indices stay in
    // step.
    ctx->rules.resize(static_cast<size_t>(n));
    ctx->ruleUsable.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ctx->ruleWords.push_back(textBeforeTab(postRuleLines[i]));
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
    const std::shared_ptr<const RenderContext> current = currentRenderContext();
    // The lists unchanged (the usual case): their tables are kept.
    const bool sameLists = !Ch2Obj || (current->ruleLines == Ch2Obj->PostRuleLines.lines() &&
                                       current->brocraLines.lines() == Ch2Obj->BrocraLines.lines());
    // Ch2Obj is set here: without a model sameLists is true.
    if (!sameLists) {
        auto ctx = makeRenderContext(Ch2Obj->PostRuleLines, Ch2Obj->BrocraLines);
        publishRenderContext(ctx);
        return ctx;
    }
    const LinkifyOptions linkify = currentLinkifyOptions();
    SkinFolders folders = currentSkinFolders();
    if (linkify.imageThumbnail == current->linkify.imageThumbnail && linkify.imageExt == current->linkify.imageExt &&
        folders.skinPath == current->folders.skinPath && folders.selSkin == current->folders.selSkin)
        return current;
    // A worker may be reading current, so the new settings go into a copy, which also carries over
    // the parsed rules and word sets.
    auto fresh = std::make_shared<RenderContext>(*current);
    fresh->linkify = linkify;
    fresh->folders = std::move(folders);
    publishRenderContext(fresh);
    return fresh;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
