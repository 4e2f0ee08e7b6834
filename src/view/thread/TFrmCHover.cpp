// What resting the pointer on a link of a thread tab shows: the posts an
// anchor or a range names (at most the last 30 of a range), the posts of an
// ID, the post a mail link's text names, an image popup, or a small plain
// hint; and the closing of the popup that no longer matches the link under
// the pointer.
//
// A hover only reads: it makes no model objects and writes no file.
#include "view/thread/TDlgBrocraList.h"
#include "view/thread/TFrmC.h"
#include "view/render/LinkRules.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <mutex>

#include "model/fetch/DatLine.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"
#include "view/browser/Browser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/popup/ImagePopup.h"
#include "view/render/HtmlText.h"
#include "view/popup/LinkedPopup.h"
#include "view/render/Linkify.h"
#include "view/popup/PopupHtml.h"
#include "view/popup/TFrmHint.h"

namespace {

// The most posts a range popup shows: the last ones of the range.
constexpr int kRangeLimit = 30;
// How long a popup waits for the pointer that left its link towards it.
constexpr int kGapWaitMs = 200;
// When the pane makes the next popup's or tab's browser in advance: after
// the thread just opened has been written and drawn, as the engine sets up
// the new page in the same renderer.
constexpr int kSpareBrowserDelayMs = 1000;

// StrToInt of a whole text; 0 when it is no integer.
int intOrZero(std::string_view text)
{
    text = trimView(text);
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last ? value : 0;
}

bool showing(const TFrmHint* popup)
{
    return popup && popup->isVisible();
}

// A picture link that the hover shows in the image popup.
bool isImageLink(const std::string& h)
{
    if (!Cfg.Frm_C.ImagePopup)
        return false;
    if (containsText(h, "ghttp://") || containsText(h, "ghttps://"))
        return false;
    return LinksToImage(Cfg.HtmlHint.ImageExt, h);
}

// The pointer is on the popup (gap: or in the few pixels between it and the
// link it stands above).
bool pointerAtPopup(const TFrmHint* popup, bool gap)
{
    if (!showing(popup))
        return false;
    const QRect frame = popup->frameGeometry();
    return (gap ? frame.adjusted(-2, 0, 2, 6) : frame).contains(popupInput().cursorPos());
}

// The posts a thread link's last path segment names. In a popup the
// segment is read more plainly: no "n" is dropped, "." and the thread's key
// have no rule, and a last below first stays so.
void threadLinkRange(const std::string& h, const std::string& datFile, bool inPopup, int& first, int& last)
{
    std::string segment = trimText(GetLastPathSegment(h));
    first = 0;
    last = 0;
    if (!segment.empty()) {
        if (!inPopup)
            segment.erase(std::remove(segment.begin(), segment.end(), 'n'), segment.end());
        if (const size_t dash = segment.find('-'); dash != std::string::npos) {
            first = intOrZero(std::string_view(segment).substr(0, dash));
            last = intOrZero(std::string_view(segment).substr(dash + 1));
        } else if (inPopup || segment.find('.') == std::string::npos) {
            first = last = intOrZero(segment);
        }
    }
    if (!inPopup && first > 10000 && !segment.empty() && datFile.compare(0, segment.size(), segment) == 0)
        first = last = 1;
    else if (first == 0)
        first = 1;
    if (last == 0)
        last = 1;
    if (!inPopup && last < first)
        last = first;
    if (last - first + 1 > kRangeLimit)
        first = last - (kRangeLimit - 1);
}

// Posts first..last of thread. The pane marks the apology for posts not
// written yet as a fragment (styled); a popup shows it bare.
void threadPostsTexts(TCh2Thread& thread, int first, int last, bool inPopup, std::string& html, std::string& plain)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    const int count = thread.DatLines.count();
    if (count == 0 && !inPopup)
        return;
    if (count < last || count < first) {
        html = inPopup ? PopupNotYetMessage() : "-1<<" + PopupNotYetMessage() + ">>";
        if (!inPopup)
            plain = PopupNotYetMessage() + "\n";
        return;
    }
    if (last < first)
        return;
    std::string numbers;
    for (int n = first; n <= last; ++n) {
        plain += DatLineToText(n, thread.DatLines[n - 1]);
        numbers += std::to_string(n);
        numbers += ',';
    }
    html = MakePopupHtml(thread, numbers);
}

// The posts of an ID link ("ID:AbC", or "id://AbC/" as an engine may report
// it). False for an ID that shows nothing ("???": posters without an ID).
bool idTexts(TCh2Thread& thread, const std::string& text, const std::string& h, std::string& html,
             std::string& plain)
{
    std::string id = text;
    if (h.compare(0, 5, "id://") == 0 && !h.empty() && h.back() == '/')
        id.pop_back();
    id = id.size() > 3 ? id.substr(3) : std::string();
    if (id.empty() || id.compare(0, 3, "???") == 0)
        return false;
    static const std::string heading = utf8ToSjis("書き込み回数：");
    static const std::string times = utf8ToSjis("回 (");
    plain = heading + "\n";
    std::string numbers;
    int count = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
        const int format = thread.DatFormat < 0 ? 0 : thread.DatFormat;
        DatFields f;
        auto scan = [&](const std::string& wanted) {
            bool anyLine = false;
            for (int i = 0; i < thread.DatLines.count(); ++i) {
                const std::string& line = thread.DatLines[i];
                if (line.find(wanted) == std::string::npos)
                    continue;
                anyLine = true;
                ParseDatLine(line, format, thread.FieldCount, f);
                if (f.rawDate.find(wanted) != std::string::npos || f.idText.find(wanted) != std::string::npos) {
                    ++count;
                    plain += DatLineToText(i + 1, line);
                    numbers += std::to_string(i + 1);
                    numbers += ',';
                }
            }
            return anyLine;
        };
        if (!scan(id) && id.size() > 3 && id.compare(0, 2, "//") == 0 && id.back() == '/') {
            id.pop_back();
            scan(id);
        }
    }
    if (count > 0)
        html = heading + std::to_string(count) + times + htmlEscape(id) + ")<br>\n" + MakePopupHtml(thread, numbers);
    return true;
}

// The post a mail link's text names: its leading digits, full-width ones
// too; 0 for none, 1 for digits too many for a number.
int mailLinkPostNumber(const std::string& linkText)
{
    const std::string shown = anchorToHalfWidth(trimText(linkText));
    if (shown.size() > 255)
        return 0;
    size_t digits = 0;
    while (digits < shown.size() && shown[digits] >= '0' && shown[digits] <= '9')
        ++digits;
    if (digits == 0)
        return 0;
    int n = 0;
    const auto [end, ec] = std::from_chars(shown.data(), shown.data() + digits, n);
    return ec == std::errc() ? n : 1;
}

// The plain text of post n of thread, "" when there is none.
std::string postText(TCh2Thread& thread, int n)
{
    std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
    return n > 0 && n <= thread.DatLines.count() ? DatLineToText(n, thread.DatLines[n - 1]) : std::string();
}

// What no popup took, in the plain hint.
void showFallbackHint(const std::string& html)
{
    std::string shown = sjisReplaceAll(html, "&rlo;", "", true);
    shown = sjisReplaceAll(shown, "<b>", "", true);
    shown = sjisReplaceAll(shown, "</b>", "", true);
    ShowPlainHint(shown, popupInput().cursorPos());
}

// What every hover does before it asks what a link is. Nothing under the
// pointer forgets the remembered link; a local file shows nothing; web,
// thread and board addresses and mail links go to the status bar (post
// numbers and IDs, "menu:" and "ID:", are no addresses). The status bar
// follows the link under the pointer: the address of the link the pointer
// left goes when the new one has none to show, but only while it still
// stands there (owner is the pane, whose hints they are). True when the
// hover ends here.
bool hoverEndsBeforeTheLink(const void* owner, bool noAddress, const std::string& h, const std::string& text,
                            std::string& lastLink)
{
    if (noAddress) {
        ClearPointerHint(owner);
        if (h.empty())
            lastLink.clear();
        HidePlainHint();
        return true;
    }
    if (containsText(h, "file://")) {
        ClearPointerHint(owner);
        HidePlainHint();
        return true;
    }
    if (containsText(h, "://") || containsText(h, "to:"))
        ShowPointerHint(owner, text);
    else
        ClearPointerHint(owner);
    return false;
}

}  // namespace

std::unique_ptr<Browser> TFrmC::newBrowser()
{
    std::unique_ptr<Browser> browser = std::move(spareBrowser_);
    if (!browser && factory_)
        browser = factory_();
    scheduleSpareBrowser();
    return browser;
}

void TFrmC::scheduleSpareBrowser()
{
    if (spareBrowser_ || spareScheduled_ || !factory_)
        return;
    spareScheduled_ = true;
    // A moment later, so that making it never delays what is being shown.
    QTimer::singleShot(kSpareBrowserDelayMs, this, [this] {
        spareScheduled_ = false;
        if (spareBrowser_ || !factory_)
            return;
        spareBrowser_ = factory_();
        if (spareBrowser_)
            spareBrowser_->navigate(kBlankPageUrl);
    });
}

void TFrmC::enterEvent(QEnterEvent* event)
{
    CloseHintPopup();
    QWidget::enterEvent(event);
}

void TFrmC::CloseHintPopup()
{
    TFrmHint* popup = HintPopup;
    if (!popup || !popup->Entered || popup->Closing || popup->pinned())
        return;
    popup->close();
    HintPopup = nullptr;
}

void TFrmC::closeTopPopupIfStale(const std::string& link)
{
    TFrmHint* popup = HintPopup;
    if (showing(popup) && LastHoverLink != link && !popup->pinned()) {
        popup->close();
        HintPopup = nullptr;
    }
}

void TFrmC::showTopPopup(const std::string& h, std::string& html, const std::string& plain)
{
    TFrmHint* popup = HintPopup;
    if (showing(popup) && popup->pinned()) {
        popup->SetPopupText(html);
        html.clear();
        return;
    }
    closeTopPopupIfStale(h);
    if (!HintPopup) {
        LastHoverLink = h;
        HintPopup = ShowPopup(this, this, html, plain);
        html.clear();
    }
}

void TFrmC::ShowIdPopup(TCh2Thread& thread, const std::string& id)
{
    // As a hovered ID link shows it: the count and the ID above the posts.
    const std::string link = "ID:" + id;
    std::string html, plain;
    if (!idTexts(thread, link, lowerAscii(link), html, plain) || html.empty())
        return;
    showTopPopup(lowerAscii(id), html, plain);
}

TFrmHint* TFrmC::ShowPostsPopup(TCh2Thread& thread, const std::string& numbers)
{
    std::string plain;
    {
        std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
        size_t pos = 0;
        while (pos < numbers.size()) {
            const size_t comma = numbers.find(',', pos);
            const int n = intOrZero(std::string_view(numbers).substr(pos, comma == std::string::npos ? std::string::npos
                                                                                                      : comma - pos));
            if (n <= 0)
                break;
            if (n <= thread.DatLines.count())
                plain += DatLineToText(n, thread.DatLines[n - 1]);
            if (comma == std::string::npos)
                break;
            pos = comma + 1;
        }
    }
    std::string html = MakePopupHtml(thread, numbers);
    TFrmHint* popup = HintPopup;
    if (showing(popup) && popup->pinned()) {
        popup->SetPopupText(html);
        return popup;
    }
    if (popup && !popup->Closing)
        popup->close();
    HintPopup = ShowPopup(this, this, html, plain);
    return HintPopup;
}

void TFrmC::damyChildStatusTextChange(Browser& browser, const std::string& text)
{
    // 1. Only for the user's own pointer over an idle, active program.
    if (!Cfg.StartupDone || !Ch2Obj)
        return;
    // A drag or a menu is under way: the pointer only passes over the link.
    if (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton))
        return;
    if (!popupInput().applicationActive())
        return;

    const std::string h = lowerAscii(text);
    const bool offLink = h.find(':') == std::string::npos;
    // The pointer left the link upwards, into the popup above it: the
    // popup stays. The browser reports the leaving while the pointer is
    // still in the gap between link and popup; the popup then waits a
    // moment for the pointer to arrive.
    if (text.empty() && keepPopupForPointer(HintPopup, nullptr))
        return;

    // 2. A message of the browser, not a link.
    if (!containsText(h, "mailto:") && text.find(' ') != std::string::npos) {
        HidePlainHint();
        if (showing(HintPopup) && LastHoverLink != text && !HintPopup->pinned())
            ClosePopup(HintPopup);
        LastHoverLink.clear();
        return;
    }
    // 3. The popup of another link goes, the image popup's too.
    closeTopPopupIfStale(h);
    // (It opens at the pointer: leaving the link onto it keeps it.)
    if (ImagePopup* image = CurrentImagePopup(); image && LastHoverLink != h && !image->pinned() &&
        !(h.empty() && image->frameGeometry().contains(popupInput().cursorPos())))
        image->close();
    // 4. The same link again. Still nothing under the pointer: an address
    // left from before goes (a popup that kept it for a pointer on its way
    // has gone meanwhile), but what was said since stays.
    if (LastHoverLink == h) {
        if (h.empty())
            ClearPointerHint(this);
        return;
    }
    // 5-7. No address, a local file, an address for the status bar.
    if (hoverEndsBeforeTheLink(this, offLink, h, text, LastHoverLink))
        return;

    // 8. What the link is.
    std::string host, board, datFile, dir, option;
    const int kind = Ch2Obj->ParseUrl(h, host, board, datFile, dir, option);
    TCh2Thread* thread = GetActiveThread();
    const bool busy = thread && thread->DisplayWorker.load() != nullptr;

    // 9. What to show. While the thread's display worker runs, its posts
    // are not read: thread, ID, mail and image links show nothing.
    std::string html;
    std::string plain;
    if (kind == 1) {
        // 14. A board: its name. A pinned popup stays as it is.
        const std::string boardUrl = BoardPopupTexts(host, board, true, html, plain);
        closeTopPopupIfStale(boardUrl);
        if (!HintPopup) {
            LastHoverLink = boardUrl;
            HintPopup = ShowPopup(this, this, html, plain);
            html.clear();
        }
    } else if (!thread || busy) {
        return;
    } else if (kind == 2) {
        int first = 0;
        int last = 0;
        threadLinkRange(h, datFile, false, first, last);
        if (LinkNamesThread(thread, host, board, datFile))
            threadPostsTexts(*thread, first, last, false, html, plain);
        else
            OtherThreadPopupTexts(host, board, datFile, first, last, thread, html, plain);
        showTopPopup(h, html, plain);
    } else if (isImageLink(h)) {
        if (!popupInput().escapeHeld())
            hoverImageLink(text, h);
    } else if (containsText(h, "mailto:")) {
        // 16. The post the link's text names, else the address.
        const std::string mail = h.substr(sjisFind(h, "mailto:", 0, true) + 7);
        const int n = mailLinkPostNumber(browser.hoveredLink().text);
        plain = postText(*thread, n);
        if (!plain.empty()) {
            html = MakePopupHtml(*thread, std::to_string(n) + ",");
            LastHoverLink = h;
            HintPopup = ShowPopup(this, this, html, "\n" + plain);
            html.clear();
        } else {
            html = "[" + mail + "]";  // shown as plain text
        }
    } else if (h.compare(0, 3, "id:") == 0) {
        // 15. Every post of the ID, however many.
        if (!idTexts(*thread, text, h, html, plain))
            return;
        if (!html.empty())
            showTopPopup(h, html, plain);
    }

    // 18. What no popup took: the plain hint (a mail link's address).
    if (!html.empty() && !HintPopup) {
        LastHoverLink = h;
        showFallbackHint(html);
    }
}

bool TFrmC::keepPopupForPointer(TFrmHint* popup, TFrmHint* parent)
{
    if (!showing(popup) || popup->pinned())
        return false;
    // On the popup, it stays, however the crossing was told: the popup may
    // have heard of the pointer's coming before the browser told it left.
    if (pointerAtPopup(popup, false))
        return true;
    if (popup->Entered || !pointerAtPopup(popup, true))
        return false;
    QPointer<TFrmHint> watched = popup;
    QPointer<TFrmHint> owner = parent;
    QPointer<TFrmC> self = this;
    const bool top = parent == nullptr;
    QTimer::singleShot(kGapWaitMs, this, [self, watched, owner, top] {
        if (!self || !watched || watched->Entered || watched->pinned() || watched->Closing ||
            pointerAtPopup(watched, false))
            return;
        if (top) {
            if (watched != self->HintPopup)
                return;
            Browser* active = self->GetActiveBrowser();
            if (active && !active->hoveredLink().empty())
                return;  // on a link again: its own hover decided
            watched->close();
            self->HintPopup = nullptr;
            LastHoverLink.clear();
            ClearPointerHint(self.data());
        } else {
            if (!owner || owner->ChildPopup != watched)
                return;
            if (owner->browser() && !owner->browser()->hoveredLink().empty())
                return;
            watched->close();
            owner->ChildPopup = nullptr;
        }
    });
    return true;
}

void TFrmC::hoverImageLink(const std::string& text, const std::string& h)
{
    // 17. A picture: the image popup takes it (a pinned one where it stands),
    // fetched through our own client with its size and time limits.
    LastHoverLink = h;
    const std::string url = IsThumbnailLink(text) ? ThumbnailLinkTarget(text) : text;
    ShowImagePopup(url, popupInput().cursorPos(), this);
    FocusBrowser(GetActiveBrowser());
}

// ---------------------------------------------------------------------------
// Links inside a popup: the same kinds of popup, as the popup's child.

void TFrmC::popupStatusTextChange(TFrmHint& popup, Browser& browser, const std::string& text)
{
    // 1. Not while a button drags or another program is in front.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
        return;
    if (!popupInput().applicationActive() || !Ch2Obj || popup.Closing)
        return;
    const std::string h = lowerAscii(text);
    // 2. A message of the browser: nothing.
    if (!containsText(h, "mailto:") && text.find(' ') != std::string::npos)
        return;
    // The pointer leaving the link towards the child above it.
    if (text.empty() && keepPopupForPointer(popup.ChildPopup, &popup))
        return;
    // 3. The child of another link goes.
    TFrmHint* child = popup.ChildPopup;
    if (showing(child) && LastHoverLink != h && !child->pinned()) {
        child->close();
        popup.ChildPopup = nullptr;
    }
    // 4. The same link again; no address; local files.
    if (popup.LastLink == h)
        return;
    // 5. Addresses go to the status bar.
    if (hoverEndsBeforeTheLink(this, h.find(':') == std::string::npos, h, text, popup.LastLink))
        return;

    // 6. The context: the thread of the active tab, busy or not (its
    // lines are read under its lock).
    std::string host, board, datFile, dir, option;
    const int kind = Ch2Obj->ParseUrl(h, host, board, datFile, dir, option);
    TCh2Thread* thread = GetActiveThread();
    std::string html;
    std::string plain;
    const QPoint cursor = popupInput().cursorPos();
    auto openChild = [&](int kind) {
        popup.LastLink = h;
        auto* next = new TFrmHint(this, &popup, cursor.x(), cursor.y(), html, plain, kind);
        popup.ChildPopup = next;
        next->showPopup();
        html.clear();
        FocusBrowser(GetActiveBrowser());
    };

    if (kind == 2) {
        // 7. Only when no child is open.
        if (popup.ChildPopup)
            return;
        int first = 0;
        int last = 0;
        threadLinkRange(h, datFile, true, first, last);
        if (LinkNamesThread(thread, host, board, datFile))
            threadPostsTexts(*thread, first, last, true, html, plain);
        else
            OtherThreadPopupTexts(host, board, datFile, first, last, nullptr, html, plain);
        openChild(0);
    } else if (kind == 1) {
        // 8. A board: the only nested popup that may be the plain hint.
        const std::string boardUrl = BoardPopupTexts(host, board, false, html, plain);
        child = popup.ChildPopup;
        if (showing(child) && LastHoverLink != boardUrl && !child->pinned()) {
            child->close();
            popup.ChildPopup = nullptr;
        }
        if (!popup.ChildPopup) {
            LastHoverLink = boardUrl;
            popup.ChildPopup = ShowPopup(this, &popup, html, plain);
            html.clear();
        }
    } else if (isImageLink(h)) {
        // 11. A picture.
        if (popupInput().escapeHeld())
            return;
        // The one image popup of the pane, as from a tab: its size and time
        // limits, its tools, and a pinned one taking the picture.
        hoverImageLink(text, h);
    } else if (containsText(h, "mailto:")) {
        // 10. The post the link's text names, else the address.
        const std::string mail = h.substr(sjisFind(h, "mailto:", 0, true) + 7);
        const int n = thread ? mailLinkPostNumber(browser.hoveredLink().text) : 0;
        const std::string post = thread ? postText(*thread, n) : std::string();
        if (!post.empty()) {
            html = MakePopupHtml(*thread, std::to_string(n) + ",");
            plain = "\n" + post;
            closeChildUnlessPinned(popup);
            openChild(0);
        } else {
            html = "[" + mail + "]";
        }
    } else if (h.compare(0, 3, "id:") == 0 && thread) {
        // 9. Every post of the ID.
        if (!idTexts(*thread, text, h, html, plain))
            return;
        if (!html.empty()) {
            closeChildUnlessPinned(popup);
            openChild(0);
        }
    }

    // 12. What no child took: the plain hint.
    if (!html.empty() && !popup.ChildPopup) {
        popup.LastLink = h;
        showFallbackHint(html);
    }
}

void TFrmC::closeChildUnlessPinned(TFrmHint& popup)
{
    // A popup keeps one child: the one it had goes first, unless pinned
    // (a pinned one stays open on its own).
    TFrmHint* child = popup.ChildPopup;
    if (child && !child->pinned() && !child->Closing)
        child->close();
    popup.ChildPopup = nullptr;
}

void TFrmC::popupBeforeNavigate(TFrmHint& popup, Browser& browser, BeforeNavigateEvent& ev)
{
    const std::string& url = ev.url;
    // A post number: the post menu.
    if (const int number = PostMenuLinkNumber(url); number >= 0) {
        ev.cancel = true;
        if (number > 0)
            window_->popupPostMenu(number);
        return;
    }
    if (containsText(url, "mailto:")) {
        ev.cancel = true;
        if (GetActiveThread() && !MailerMayOpen(url, Cfg.Frm_C.MailerBoot))
            return;
        window_->openMailer(url.substr(sjisFind(url, "mailto:", 0, true)));
        return;
    }
    // Only web addresses may load in a popup.
    if (!IsWebLink(url))
        ev.cancel = true;
}

void TFrmC::popupNewWindow(TFrmHint& popup, Browser& browser, NewWindowEvent& ev)
{
    ev.cancel = true;
    const bool ctrl = popupInput().modifiers() & Qt::ControlModifier;
    std::string link = ev.href;
    if (link.empty())
        link = trimText(sjisReplaceAll(GetActiveLink(&browser), "&nbsp;", " ", true));

    // A thumbnail: with Ctrl its picture opens, else the image popup shows it.
    if (IsThumbnailLink(link)) {
        const std::string image = ThumbnailLinkTarget(link);
        if (ctrl) {
            Ch2Obj->OpenUrl(image, 1, true, false, false);
            return;
        }
        if (!isImageLink(lowerAscii(image)) && Cfg.Frm_C.ImagePopup)
            return;
        hoverImageLink(image, lowerAscii(image));
        return;
    }

    TCh2Thread* thread = GetActiveThread();
    if (!thread) {
        if (Cfg.Main.ZavelBrowser && IsWebLink(link)) {
            ThreadBrowserTab* tab = AddThreadTab(activePageIndex() + 1);
            ev.cancel = false;
            ev.window = tab->browser();
            return;
        }
        if (ctrl)
            link = CrasherCheckUrl(link);
        if (IsWebLink(link))
            Ch2Obj->OpenUrl(link, 1, true, false, false);
        return;
    }
    // The thread itself and IDs: nothing.
    if (containsText(link, thread->Key) || containsText(link, "ID:"))
        return;
    if (!link.empty() && !containsText(link, "<I")) {
        // Opening it must not move the focus back into the popups.
        TFrmHint::OpeningLink = true;
        openLink(link, ctrl);
        ClosePopup(HintPopup);
        TFrmHint::OpeningLink = false;
        return;
    }
    if (ctrl)
        link = CrasherCheckUrl(link);
    if (IsWebLink(link))
        OpenUrlInBrowser(link);
}
