#include "view/render/PostRenderer.h"

#include <algorithm>

#include <climits>
#include <cmath>
#include <mutex>

#include "model/objects/ModelUi.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/DateTime.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/text/TextHelpers.h"
#include "view/hiding/Filters.h"
#include "view/hiding/HidingRules.h"
#include "view/render/HtmlText.h"
#include "view/render/Linkify.h"
#include "view/render/RenderContext.h"
#include "view/render/details/SjisScan.h"

namespace {

using viewdetail::containsAtBoundary;

const std::string& skinTemplateOf(int kind, const RenderSettings& s)
{
    static const std::string none;
    switch (kind) {
    case SkinHeaderKind: return s.SkinHeader;
    case SkinResKind: return s.SkinRes;
    case SkinNewResKind: return s.SkinNewRes;
    case SkinFooterKind: return s.SkinFooter;
    default: return none;
    }
}

// Whole days between two day-count dates; a date that did not read is
// older than any limit.
int daysBetween(TDateTime now, TDateTime then)
{
    if (then == 0) return INT_MAX;
    const double d = std::floor(std::fabs(now - then));
    return d >= INT_MAX ? INT_MAX : static_cast<int>(d);
}

void appendIdLink(std::string& out, std::string_view id)
{
    out += "<a href=\"ID:";
    appendHtmlEscaped(out, id);
    out += "\" target=_blank>ID:</a>";
}

void trimTrailingBlanks(std::string& s)
{
    while (!s.empty() && isBlankOrControl(s.back())) s.pop_back();
}

// The longest field of a post that is shown whole. The log keeps every post
// as the server sent it (its size is where the next byte range starts); only
// the page gets the front of a field beyond this, so that one hostile post
// cannot swamp the view.
constexpr size_t kFieldShowLimit = 4u * 1024 * 1024;

const std::string& cutMarker()
{
    static const std::string text = utf8ToSjis("[長すぎるため以下省略]");
    return text;
}

// Cuts a field longer than kFieldShowLimit on a character boundary, before
// any tag left open at the cut, and marks the cut.
void cutOversizedField(std::string& field)
{
    if (field.size() <= kFieldShowLimit) return;
    const std::string_view s(field);
    size_t end = 0;
    while (end < s.size()) {
        const size_t next = end + viewdetail::charLenAt(s, end);
        if (next > kFieldShowLimit) break;
        end = next;
    }
    const size_t open = s.rfind('<', end == 0 ? 0 : end - 1);
    if (open != std::string_view::npos && open < end) {
        const size_t close = s.find('>', open);
        if (close == std::string_view::npos || close >= end) end = open;
    }
    field.resize(end);
    field += cutMarker();
}

}  // namespace

PostRenderPass::PostRenderPass(TCh2Thread& thread, int kind, const RenderSettings& settings,
                               std::shared_ptr<const RenderContext> ctx)
    : thread_(thread), kind_(kind), settings_(settings), ctx_(std::move(ctx))
{
    const std::string normalised =
        NormalizeSkinTemplate(skinTemplateOf(kind, settings_), settings_.Std2chSkin, dateFormat_);
    Cfg.DateFormat = dateFormat_;
    template_ = PostTemplate(ExpandThreadPlaceholders(normalised, &thread_, ctx_->folders));
    prepare();
}

PostRenderPass::PostRenderPass(TCh2Thread& thread, int kind, std::string tmpl, std::string dateFormat,
                               const RenderSettings& settings, std::shared_ptr<const RenderContext> ctx)
    : thread_(thread),
      kind_(kind),
      settings_(settings),
      ctx_(std::move(ctx)),
      dateFormat_(std::move(dateFormat)),
      template_(std::move(tmpl))
{
    prepare();
}

void PostRenderPass::prepare()
{
    const TCh2Board* board = thread_.Board;
    anchorBase_ = anchorLinkBase(board ? board->ServerRoot : std::string(), board ? board->Folder : std::string(),
                                 thread_.Key);
    format_ = thread_.DatFormat;
    separators_ = thread_.FieldCount;
    if (format_ < 0) {
        // A log still empty: the layout is read from the first line at hand.
        const StringList& lines = thread_.DatLines.count() ? thread_.DatLines : thread_.NewLines;
        if (lines.count() > 0) {
            const std::string& first = lines[0];
            format_ = first.find("<>") != std::string::npos ? 0 : 1;
            separators_ = CountOccurrences(format_ == 0 ? "<>" : ",", first);
        } else {
            format_ = 0;
            separators_ = 4;
        }
    }
    now_ = nowLocal();
}

void PostRenderPass::renderInto(std::string& out, int number, std::string_view line, RenderedPostFields* fields)
{
    DatFields& f = fields_;
    ParseDatLine(line, format_, separators_, dateFormat_, f);
    if (line.empty()) {
        // An empty line in the log is still a post (its number counts): it
        // shows like any line that cannot be split.
        f.date.assign(kBrokenDatLineMarker);
        f.message.assign(kBrokenDatLineMarker);
    } else if (line.size() > kFieldShowLimit) {
        for (std::string* field : {&f.name, &f.mail, &f.date, &f.idText, &f.hostText, &f.message, &f.extra})
            cutOversizedField(*field);
    }
    const int state = ApplyFilters(thread_, line, number, f.name, f.mail, f.rawDate, f.message, settings_, *ctx_);
    const std::string numberText = std::to_string(number);
    if (state == ZavelTransparent) {
        if (fields) {
            *fields = RenderedPostFields{};
            fields->number = number;
            fields->state = state;
        }
        return;
    }

    if (state == ZavelNormal || state == ZavelWeak) {
        f.name.assign(kAboneText);
        f.mail.clear();
        f.date.assign(kAboneText);
        f.idText.clear();
        f.hostText.clear();
        if (state == ZavelNormal) {
            f.message.assign(kAboneText);
        } else {
            f.message = "<a href=\"";
            f.message += anchorBase_;
            f.message += numberText;
            f.message += "\" target=\"_blank\">";
            f.message += kAboneText;
            f.message += "</a>";
        }
    }

    // The poster's ID as a link to the ID menu.
    plainId_.clear();
    id_ = f.idText;
    if (f.idText.size() >= 9) {
        const std::string h = sjisReplaceAll(trimView(f.idText), "ID:", "");
        plainId_ = h.substr(0, h.find(' '));
        id_.clear();
        appendIdLink(id_, plainId_);
        id_ += h;
    }
    // The ID inside the date text (dates shown as the server wrote them).
    if (containsAtBoundary(f.date, "ID:")) {
        const std::string_view trimmed = trimView(f.date);
        const size_t at = viewdetail::findAtBoundary(trimmed, "ID:");
        const size_t blank = trimmed.find(' ', at);
        const std::string p(trimmed.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at));
        const std::string_view q = std::string_view(p).substr(3);
        scratch_.clear();
        appendIdLink(scratch_, q);
        scratch_ += q;
        f.date = sjisReplaceAll(f.date, p, scratch_);
    }

    if (f.message.find("://") != std::string::npos) {
        bool thumbnails;
        if (thread_.Thumbnail == 2)
            thumbnails = false;
        else if (thread_.Thumbnail == 1)
            thumbnails = true;
        else
            thumbnails = settings_.ImageThumbnailMax == 0 ||
                         daysBetween(now_, f.dateTime) < settings_.ImageThumbnailMax;
        f.message = LinkifyUrls(f.message, thumbnails, thread_.BrocraHits, ctx_->linkify);
    }
    // A message without "&gt;" or "＞" comes through the anchor linker
    // unchanged, so the linker's one walk also stands for the test.
    scratch_.clear();
    scratch_.reserve(f.message.size() + 128);
    appendLinkifiedAnchors(scratch_, f.message, anchorBase_);
    f.message.swap(scratch_);

    f.name.insert(0, "<b>");
    f.name += "</b>";
    mailName_ = f.name;
    if (!trimView(f.mail).empty()) {
        mailName_.insert(0, "<a href=\"mailto:" + attributeQuoteEscape(f.mail) + "\">");
        mailName_ += "</a>";
    }
    if (!trimView(f.extra).empty()) {
        f.message.insert(0, "<br>");
        f.message.insert(0, f.extra);
    }

    PostTexts texts;
    texts.message = f.message;
    texts.host = f.hostText;
    texts.plainId = plainId_;
    texts.id = id_;
    texts.date = f.date;
    texts.mailName = mailName_;
    texts.mail = f.mail;
    texts.name = f.name;
    texts.number = numberText;
    if (kind_ == SkinResKind || kind_ == SkinNewResKind)
        template_.expandInto(out, texts);
    else
        out += ExpandResPlaceholders(kind_, template_.text(), &thread_, texts);

    if (fields) {
        fields->number = number;
        fields->state = state;
        fields->name = f.name;
        fields->mailName = mailName_;
        fields->mail = f.mail;
        fields->date = f.date;
        fields->plainId = plainId_;
        fields->id = id_;
        fields->host = f.hostText;
        fields->rawDate = f.rawDate;
        fields->message = f.message;
        fields->extra = f.extra;
    }
}

std::string RenderPost(TCh2Thread& thread, int kind, int number, const std::string& tmpl, std::string_view line)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    PostRenderPass pass(thread, kind, tmpl, Cfg.DateFormat.get(), renderSettingsSnapshot(), currentRenderContext());
    std::string out;
    pass.renderInto(out, number, line);
    return out;
}

void collectCrasherHits(TCh2Thread& thread, std::span<const std::string> lines, const RenderContext& ctx)
{
    thread.BrocraHits.clear();
    if (ctx.brocraLines.count() == 0) return;
    std::vector<char> found(ctx.brocraUrlSet.size(), 0);
    size_t count = 0;
    for (const std::string& line : lines) count = ctx.brocraUrlSet.markFound(line, found, count);
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i]) thread.BrocraHits.add(ctx.brocraLines[static_cast<int>(i)]);
}

void collectCrasherHits(TCh2Thread& thread, const StringList& lines, const RenderContext& ctx)
{
    collectCrasherHits(thread, std::span<const std::string>(lines.lines()), ctx);
}

namespace {

// first: the number of lines[0]; appending: added to PostHtml, else in its
// place. The thread's ListLock is held.
void renderLinesLocked(TCh2Thread& thread, int kind, std::span<const std::string> lines, int first, bool appending)
{
    const RenderSettings settings = renderSettingsSnapshot();
    const std::shared_ptr<const RenderContext> ctx = onMainThread() ? refreshRenderContext() : currentRenderContext();

    collectCrasherHits(thread, lines, *ctx);

    LoadFilters(thread, lines, settings, *ctx);
    PostRenderPass pass(thread, kind, settings, ctx);

    if (!appending) {
        thread.PostHtml.clear();
        thread.PostHtmlLetGo = 0;
    }
    thread.PostHtml.lines().reserve(thread.PostHtml.lines().size() + lines.size());
    // Each post is made in one buffer that keeps its room, and held in a
    // string of its own size: a string grown as it is written keeps the
    // room of its last doubling, which for a long thread is megabytes held
    // for nothing as long as the thread is open.
    std::string html;
    for (size_t i = 0; i < lines.size(); ++i) {
        html.clear();
        pass.renderInto(html, first + static_cast<int>(i), lines[i]);
        trimTrailingBlanks(html);
        thread.PostHtml.add(std::string(html));
    }
}

}  // namespace

void RenderThreadLines(TCh2Thread& thread, int kind, StringList& lines, int appendFrom)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    const bool appending = appendFrom > 0 || &lines == &thread.NewLines;
    const int first = appendFrom > 0 ? appendFrom : appending ? thread.PostCount + 1 : 1;
    renderLinesLocked(thread, kind, lines.lines(), first, appending);
}

void RenderThreadLineSpan(TCh2Thread& thread, int kind, std::span<const std::string> lines, int appendFrom)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    renderLinesLocked(thread, kind, lines, appendFrom > 0 ? appendFrom : 1, appendFrom > 0);
}

// Below this many bytes the HTML is kept: a thread of a few thousand posts
// or fewer, whose copy costs little and is read again at once by a
// rewrite.
constexpr size_t kLetGoPostHtmlBytes = size_t(1) << 20;

void LetGoPostHtml(TCh2Thread& thread, int upTo)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    upTo = std::min(upTo, thread.PostHtml.count());
    if (upTo <= thread.PostHtmlLetGo)
        return;
    size_t bytes = 0;
    for (int i = thread.PostHtmlLetGo; i < upTo; ++i)
        bytes += thread.PostHtml[i].size();
    if (bytes < kLetGoPostHtmlBytes)
        return;
    for (int i = thread.PostHtmlLetGo; i < upTo; ++i)
        std::string().swap(thread.PostHtml[i]);
    thread.PostHtmlLetGo = upTo;
}

void EnsurePostHtml(TCh2Thread& thread)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    if (thread.PostHtmlLetGo <= 0)
        return;
    thread.PostHtmlLetGo = 0;
    // The posts the list held, and no more: a renew may already have put
    // its new posts in the log, which are written as new ones and then
    // added to the list (a list emptied since holds nothing let go).
    const int held = std::min(thread.PostHtml.count(), thread.DatLines.count());
    if (held <= 0)
        return;
    RenderThreadLineSpan(thread, 1, std::span<const std::string>(thread.DatLines.lines()).first(static_cast<size_t>(held)),
                         0);
}

namespace {

class ViewThreadRenderer final : public ThreadRenderer {
public:
    void renderLines(TCh2Thread& thread, int kind, StringList& lines, int appendFrom) override
    {
        RenderThreadLines(thread, kind, lines, appendFrom);
    }
    void renderLineSpan(TCh2Thread& thread, int kind, std::span<const std::string> lines, int appendFrom) override
    {
        RenderThreadLineSpan(thread, kind, lines, appendFrom);
    }
    void loadFilters(TCh2Thread& thread, StringList& lines) override
    {
        const auto ctx = onMainThread() ? refreshRenderContext() : currentRenderContext();
        LoadFilters(thread, lines, renderSettingsSnapshot(), *ctx);
    }
};

}  // namespace

void installThreadRenderer()
{
    static ViewThreadRenderer renderer;
    setThreadRenderer(&renderer);
}
