// What resting the pointer on a link of a thread tab shows: the posts an
// anchor or a range names (at most the last 30 of a range), the posts of an
// ID, the post a mail link's text names, an image popup, or a small plain
// hint; and the closing of the popup that no longer matches the link under
// the pointer.
//
// A hover only reads: it makes no model objects and writes no file.
#include "view/TFrmC.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <mutex>

#include "model/DatLine.h"
#include "model/ModelHelpers.h"
#include "model/TCh2Object.h"
#include "model/TCh2Thread.h"
#include "platform/Sjis.h"
#include "shared/Settings.h"
#include "shared/StatusText.h"
#include "shared/TextHelpers.h"
#include "shared/UrlHelpers.h"
#include "view/Browser.h"
#include "view/BrowserHelpers.h"
#include "view/HtmlText.h"
#include "view/Linkify.h"
#include "view/PopupHtml.h"
#include "view/TFrmHint.h"

namespace {

// The most posts a range popup shows: the last ones of the range.
constexpr int kRangeLimit = 30;
// How long a popup waits for the pointer that left its link towards it.
constexpr int kGapWaitMs = 200;
// When the pane makes the next popup's browser in advance.
constexpr int kSpareBrowserDelayMs = 100;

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

// The extension of a link's last path segment, lower-cased, when it is one
// of the picture extensions of the settings.
bool isImageLink(const std::string& h)
{
    if (!Cfg.Frm_C.ImagePopup)
        return false;
    if (containsText(h, "ghttp://") || containsText(h, "ghttps://"))
        return false;
    const std::string segment = GetLastPathSegment(h);
    const size_t dot = segment.rfind('.');
    if (dot == std::string::npos || dot + 1 == segment.size())
        return false;
    std::string list = lowerAscii(Cfg.HtmlHint.ImageExt.empty() ? ".jpg;.jpeg;.gif;.png;" : Cfg.HtmlHint.ImageExt);
    if (list.back() != ';')
        list += ';';
    return containsText(";" + list, ";" + lowerAscii(segment.substr(dot)) + ";");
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
    if (text.empty() && showing(HintPopup) && !HintPopup->Entered && !HintPopup->pinned()) {
        if (pointerAtPopup(HintPopup, false))
            return;
        if (pointerAtPopup(HintPopup, true)) {
            QPointer<TFrmHint> popup = HintPopup;
            QPointer<TFrmC> self = this;
            QTimer::singleShot(kGapWaitMs, this, [self, popup] {
                if (!self || !popup || popup != self->HintPopup || popup->Entered || popup->pinned() ||
                    popup->Closing || pointerAtPopup(popup, false))
                    return;
                Browser* active = self->GetActiveBrowser();
                if (active && !active->hoveredLink().empty())
                    return;  // on a link again: its own hover decided
                popup->close();
                self->HintPopup = nullptr;
                LastHoverLink.clear();
            });
            return;
        }
    }

    // 2. A message of the browser, not a link.
    if (!containsText(h, "mailto:") && text.find(' ') != std::string::npos) {
        HidePlainHint();
        if (showing(HintPopup) && LastHoverLink != text && !HintPopup->pinned())
            ClosePopup(HintPopup);
        LastHoverLink.clear();
        return;
    }
    // 3. The popup of another link goes.
    closeTopPopupIfStale(h);
    // 4. The same link again.
    if (LastHoverLink == h) {
        if (h.empty())
            SetStatusText(text, StatusPaneMain, 0, false);
        return;
    }
    // 5. No address.
    if (offLink) {
        if (h.empty()) {
            SetStatusText("", StatusPaneMain, 0, false);
            LastHoverLink.clear();
        }
        HidePlainHint();
        return;
    }
    // 6. Local files show nothing.
    if (containsText(h, "file://")) {
        HidePlainHint();
        return;
    }
    // 7. Web, thread and board addresses and mail links go to the status
    // bar; post numbers and IDs ("menu:", "ID:") are no addresses.
    if (containsText(h, "://") || containsText(h, "to:"))
        SetStatusText(text, StatusPaneMain, 0, false);

    // 8. What the link is.
    std::string host, board, datFile, dir, option;
    const int kind = Ch2Obj->ParseUrl(h, host, board, datFile, dir, option);
    TCh2Thread* thread = GetActiveThread();
    const bool busy = thread && thread->DisplayWorker.load() != nullptr;

    // 9. What to show. While the thread's display worker runs, its posts
    // are not read: thread, ID, mail and image links show nothing.
    std::string html;
    if (kind == 1) {
        // Board links: their popup is not built yet.
        return;
    }
    if (!thread || busy)
        return;
    if (kind == 2) {
        hoverThreadLink(h, host, board, datFile, *thread, html);
    } else if (kind <= 0) {
        if (isImageLink(h)) {
            if (!popupInput().escapeHeld())
                hoverImageLink(text, h);
        } else if (containsText(h, "mailto:")) {
            if (!hoverMailLink(browser, h, *thread, html))
                return;
        } else if (h.compare(0, 3, "id:") == 0) {
            hoverIdLink(text, h, *thread, html);
            if (html == "\x01")
                return;
        }
    }

    // 18. What no popup took: the plain hint (a mail link's address).
    if (!html.empty() && !HintPopup) {
        LastHoverLink = h;
        std::string shown = sjisReplaceAll(html, "&rlo;", "", true);
        shown = sjisReplaceAll(shown, "<b>", "", true);
        shown = sjisReplaceAll(shown, "</b>", "", true);
        ShowPlainHint(shown, popupInput().cursorPos());
    }
}

void TFrmC::hoverThreadLink(const std::string& h, const std::string& host, const std::string& board,
                            const std::string& datFile, TCh2Thread& thread, std::string& html)
{
    // 10. The posts the link's last path segment names.
    std::string segment = trimText(GetLastPathSegment(h));
    int first = 0;
    int last = 0;
    if (!segment.empty()) {
        segment.erase(std::remove(segment.begin(), segment.end(), 'n'), segment.end());
        if (const size_t dash = segment.find('-'); dash != std::string::npos) {
            first = intOrZero(std::string_view(segment).substr(0, dash));
            last = intOrZero(std::string_view(segment).substr(dash + 1));
        } else if (segment.find('.') == std::string::npos) {
            first = last = intOrZero(segment);
        }
    }
    if (first > 10000 && datFile.compare(0, segment.size(), segment) == 0 && !segment.empty())
        first = last = 1;
    else if (first == 0)
        first = 1;
    if (last == 0)
        last = 1;
    if (last < first)
        last = first;
    if (last - first + 1 > kRangeLimit)
        first = last - (kRangeLimit - 1);

    // 11. Posts of another thread: not shown yet.
    const std::string datUrl = lowerAscii(thread.DatUrl);
    if (datFile.empty() || !containsText(datUrl, host) || !containsText(datUrl, "/" + board + "/") ||
        !containsText(datUrl, datFile))
        return;

    // 12. Posts of this thread.
    std::string plain;
    {
        std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
        const int count = thread.DatLines.count();
        if (count == 0) {
            // nothing to show
        } else if (count < last || count < first) {
            html = "-1<<" + PopupNotYetMessage() + ">>";
            plain = PopupNotYetMessage() + "\n";
        } else {
            std::string numbers;
            for (int n = first; n <= last; ++n) {
                plain += DatLineToText(n, thread.DatLines[n - 1]);
                numbers += std::to_string(n);
                numbers += ',';
            }
            html = MakePopupHtml(thread, numbers);
        }
    }
    // 13. Show.
    showTopPopup(h, html, plain);
}

void TFrmC::hoverIdLink(const std::string& text, const std::string& h, TCh2Thread& thread, std::string& html)
{
    // 15.1 The ID as the link writes it ("ID:AbC", or "id://AbC/" as an
    // engine may report it).
    std::string id = text;
    if (h.compare(0, 5, "id://") == 0 && !h.empty() && h.back() == '/')
        id.pop_back();
    id = id.size() > 3 ? id.substr(3) : std::string();
    if (id.empty() || id.compare(0, 3, "???") == 0) {
        html = "\x01";  // shows nothing, not even the plain hint
        return;
    }
    static const std::string heading = utf8ToSjis("書き込み回数：");
    static const std::string times = utf8ToSjis("回 (");
    std::string plain = heading + "\n";
    std::string numbers;
    int count = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
        int format = thread.DatFormat < 0 ? 0 : thread.DatFormat;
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
    if (count > 0) {
        html = heading + std::to_string(count) + times + htmlEscape(id) + ")<br>\n" + MakePopupHtml(thread, numbers);
        showTopPopup(h, html, plain);
    }
}

bool TFrmC::hoverMailLink(Browser& browser, const std::string& h, TCh2Thread& thread, std::string& html)
{
    // 16. The post that the link's text names ("12", also in full-width
    // digits), else the address as a plain hint.
    const std::string mail = h.substr(sjisFind(h, "mailto:", 0, true) + 7);
    const BrowserLink& link = browser.hoveredLink();
    int n = 0;
    const std::string shown = anchorToHalfWidth(trimText(link.text));
    if (shown.size() <= 255) {
        size_t digits = 0;
        while (digits < shown.size() && shown[digits] >= '0' && shown[digits] <= '9')
            ++digits;
        if (digits > 0) {
            const auto [end, ec] = std::from_chars(shown.data(), shown.data() + digits, n);
            if (ec != std::errc())
                n = 1;
        }
    }
    std::string plain;
    {
        std::lock_guard<std::recursive_mutex> lock(thread.ListLock);
        if (n > 0 && n <= thread.DatLines.count())
            plain = "\n" + DatLineToText(n, thread.DatLines[n - 1]);
    }
    if (!plain.empty()) {
        html = MakePopupHtml(thread, std::to_string(n) + ",");
        LastHoverLink = h;
        HintPopup = ShowPopup(this, this, html, plain);
        html.clear();
        return true;
    }
    html = "[" + mail + "]";  // shown as plain text
    return true;
}

void TFrmC::hoverImageLink(const std::string& text, const std::string& h)
{
    // 17. A picture: a pinned image popup takes it, else a new one opens.
    LastHoverLink = h;
    TFrmHint* popup = HintPopup;
    if (showing(popup) && popup->pinned()) {
        popup->Content = text;
        popup->showPopup();
        return;
    }
    const QPoint cursor = popupInput().cursorPos();
    auto* image = new TFrmHint(this, this, cursor.x(), cursor.y(), text, std::string(), 1);
    HintPopup = image;
    image->showPopup();
    FocusBrowser(GetActiveBrowser());
}
