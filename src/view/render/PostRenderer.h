#pragma once
// A thread's .dat lines into HTML, one post at a time, with the skin, the
// hiding records and the links of the post bodies.
//
// Post fields go into the page as the server sent them (page scripts are
// off in thread views); what the renderer adds itself (ID links, the
// address of a hidden post, the thread's own addresses) is escaped.
//
// A full render of a thread's DatLines rebuilds its PostHtml, one entry per
// line (a post left out leaves an empty entry, so entry n-1 is post n); a
// render of the thread's own NewLines list appends to PostHtml, numbered on
// from PostCount + 1.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "model/fetch/DatLine.h"
#include "shared/settings/Settings.h"
#include "view/render/SkinTemplate.h"

class StringList;
class TCh2Thread;
struct RenderContext;

// The fields of the post rendered last, as the new-post pass keeps them.
struct RenderedPostFields {
    int number = 0;
    int state = -1;  // the ZavelKind it got
    std::string name, mailName, mail, date, plainId, id, host, rawDate, message, extra;
};

// One pass of posts through one template.
class PostRenderPass {
public:
    // The skin template of kind (0 header, 1 post, 2 new post, 3 footer,
    // other kinds an empty template) from settings, normalised and given
    // the thread's values. Sets Cfg.DateFormat to the format it names.
    PostRenderPass(TCh2Thread& thread, int kind, const RenderSettings& settings,
                   std::shared_ptr<const RenderContext> ctx);
    // A template that is normalised and has its thread values already, and
    // the date format its normalisation gave.
    PostRenderPass(TCh2Thread& thread, int kind, std::string tmpl, std::string dateFormat,
                   const RenderSettings& settings, std::shared_ptr<const RenderContext> ctx);

    const std::string& templateText() const { return template_.text(); }
    const std::string& dateFormat() const { return dateFormat_; }

    // Appends the HTML of post number (its .dat line) to out; nothing for a
    // post left out. fields, when given, receives the post's fields.
    void renderInto(std::string& out, int number, std::string_view line, RenderedPostFields* fields = nullptr);

private:
    void prepare();

    TCh2Thread& thread_;
    int kind_;
    RenderSettings settings_;
    std::shared_ptr<const RenderContext> ctx_;
    std::string dateFormat_;
    PostTemplate template_;
    std::string anchorBase_;  // escaped "ROOT test/read.cgi/BBS/KEY/"
    int format_ = 0;
    int separators_ = 4;
    double now_ = 0;
    DatFields fields_;
    std::string plainId_, id_, mailName_, scratch_;
};

// One post with a template that is normalised and has its thread values
// (the date format is Cfg.DateFormat's). The thread's filter state must
// have been prepared (LoadFilters).
std::string RenderPost(TCh2Thread& thread, int kind, int number, const std::string& tmpl, std::string_view line);

// Fills thread.BrocraHits with the crasher entries whose address part
// occurs in lines.
void collectCrasherHits(TCh2Thread& thread, std::span<const std::string> lines, const RenderContext& ctx);
void collectCrasherHits(TCh2Thread& thread, const StringList& lines, const RenderContext& ctx);

// The body of TCh2Thread::RenderLines: crasher hits, filters, template,
// then every line into PostHtml. Takes the thread's ListLock. The lines
// are added to PostHtml as posts PostCount + 1, ... when they are the
// thread's NewLines, as posts appendFrom, ... when appendFrom > 0; other
// lines replace PostHtml.
void RenderThreadLines(TCh2Thread& thread, int kind, StringList& lines, int appendFrom = 0);
// The same for lines that the caller keeps still under the thread's
// ListLock (a stretch of its DatLines): appended as posts appendFrom, ...
// when appendFrom > 0, else in place of PostHtml.
void RenderThreadLineSpan(TCh2Thread& thread, int kind, std::span<const std::string> lines, int appendFrom);

// A long thread's post HTML before upTo, once the page holds it, is let go:
// the entries stay (empty), so that counts and the posts after upTo, which a
// renew writes again, are as they were. A thread whose HTML there is short
// keeps it. Takes the thread's ListLock.
void LetGoPostHtml(TCh2Thread& thread, int upTo);

// Every entry's HTML whole again where some was let go (the posts the list
// held rendered again, their count unchanged); nothing otherwise. Before
// anything reads posts the page was given before. Takes the thread's
// ListLock.
void EnsurePostHtml(TCh2Thread& thread);

// Registers the renderer with the model, so that TCh2Thread::RenderLines and
// TCh2Thread::LoadFilters render. Call once at start-up.
void installThreadRenderer();
