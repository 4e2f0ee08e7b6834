// What a click on a link, or a navigation, in a tab of the thread-viewer
// pane does; and how a web tab keeps its picture, caption and title bar.
//
// The link forms come from the renderer and the skins:
//   menu:N                           a post number: the post menu
//   about:blank#NAME                 an in-page link: scroll to NAME
//   ROOT/test/read.cgi/BBS/KEY/N-M   an anchor into this thread: scroll to N
//   ID:XXXX                          a poster's ID: the ID menu
//   gURL                             a picture's thumbnail: the image popup
//   mailto:...                       the mail program, by Frm_C.MailerBoot
//   anything else                    a board or thread opens in the program,
//                                    a web address in a browser or a tab
// Addresses that leave for a browser or a tab must be http, https or ftp.
#include "view/thread/TDlgBrocraList.h"
#include "view/thread/TFrmC.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>

#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/desktop/PingServer.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/UrlHelpers.h"
#include "view/browser/Browser.h"
#include "view/browser/BrowserHelpers.h"
#include "view/render/LinkRules.h"
#include "view/render/Linkify.h"

namespace {

constexpr int kWebPageLoading = 58;
constexpr int kWebPageLoaded = 14;

size_t findNoCase(std::string_view hay, std::string_view needle)
{
    return sjisFind(hay, needle, 0, true);
}

// text with its first occurrence of from (any case) replaced by to.
std::string replaceFirstNoCase(const std::string& text, std::string_view from, std::string_view to)
{
    const size_t at = findNoCase(text, from);
    if (at == std::string::npos)
        return text;
    std::string out = text;
    out.replace(at, from.size(), to);
    return out;
}

// A page title that is an address: "+" a blank, "%XX" that byte, "%%" a
// percent sign.
std::string formDecode(std::string_view text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// A link into thread: it names the thread's key and its board's folder, and
// read as the router reads it, it is that thread, on its board's server and
// in its folders, each whole. The same key on another server's board of
// that name is another thread, which opens.
bool linksIntoThread(const std::string& link, const TCh2Thread* thread)
{
    const std::string board = thread->Board ? thread->Board->Folder : std::string();
    if (thread->Key.empty() || board.empty() || !containsText(link, "/" + thread->Key) ||
        !containsText(link, "/" + board + "/") || !Ch2Obj)
        return false;
    std::string host, linkBoard, datFile, dir, option;
    return Ch2Obj->ParseUrl(link, host, linkBoard, datFile, dir, option) == 2 &&
           LinkNamesThread(thread, host, linkBoard, datFile);
}

}  // namespace

void TFrmC::damyChildLinkClick(Browser&, const LinkClickEvent& click)
{
    // The new-window request that follows reads the keys of this click.
    lastClickCtrl_ = click.ctrl;
}

void TFrmC::damyChildBeforeNavigate2(Browser& browser, BeforeNavigateEvent& ev)
{
    lastClickCtrl_ = false;
    // A page the start opened and the reader now sends elsewhere (F1 into
    // the empty first page) is the reader's: its coming takes the keys.
    if (!startOpening_)
        forgetOpenedByStart(browser);
    ThreadBrowserTab* page = tabOfBrowser(browser);
    TCh2Thread* thread = page ? page->thread() : browser.tag();
    // A thumbnail link is its picture's address behind a "g".
    const std::string url = IsThumbnailLink(ev.url) ? ev.url.substr(1) : ev.url;
    // The program's own information and help pages.
    if (!thread && !url.empty() && (url == infoPageUrl() || !helpTopicOfUrl(url).empty()))
        return;

    // The browser cannot show ftp: such a link goes to the outside browser.
    if (startsWithNoCaseAt(url, 0, "ftp://")) {
        ev.cancel = true;
        OpenUrlInBrowser(url);
        return;
    }

    // A web tab goes where its page leads, on the web only.
    if (!thread && containsText(url, "://")) {
        if (!IsWebLink(url)) {
            ev.cancel = true;
            return;
        }
        if (page && page == activeTab())
            page->setTabImage(kWebPageLoading);
        return;
    }

    // A post number: its post menu.
    if (const int number = PostMenuLinkNumber(url); number >= 0) {
        ev.cancel = true;
        if (number > 0)
            window_->popupPostMenu(number);
        return;
    }

    if (!containsText(url, "mailto:")) {
        // An in-page link of a written thread: scroll to its anchor.
        if (containsText(url, "about:") && thread && !containsText(url, thread->Key)) {
            ev.cancel = true;
            std::string name = url.substr(url.rfind('#') == std::string::npos ? url.size() : url.rfind('#') + 1);
            name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
            ScrollToAnchor(&browser, name);
            return;
        }
        // Anything else loads in the tab itself, when it is on the web.
        if (!IsWebLink(url))
            ev.cancel = true;
        return;
    }

    // Mail: the mail program opens, unless the setting forbids it.
    ev.cancel = true;
    if (thread && !MailerMayOpen(url, Cfg.Frm_C.MailerBoot))
        return;
    window_->openMailer(url.substr(findNoCase(url, "mailto:")));
}

void TFrmC::damyChildNewWindow2(Browser& browser, NewWindowEvent& ev)
{
    const bool ctrl = lastClickCtrl_;
    lastClickCtrl_ = false;
    ev.cancel = true;
    ThreadBrowserTab* page = tabOfBrowser(browser);
    TCh2Thread* thread = page ? page->thread() : browser.tag();

    // The link as the document has it.
    std::string link = ev.href;
    if (link.empty())
        link = trimText(replaceFirstNoCase(GetActiveLink(&browser), "&nbsp;", ""));
    if (link.empty())
        link = GetLinkAtCursor();

    // A thumbnail: with Ctrl its picture opens, else the image popup.
    if (IsThumbnailLink(link)) {
        const std::string image = ThumbnailLinkTarget(link);
        if (ctrl) {
            if (Ch2Obj)
                Ch2Obj->OpenUrl(image, 1, true, false, false);
            return;
        }
        if (LinksToImage(Cfg.HtmlHint.ImageExt, image))
            window_->showImageLink(image);
        return;
    }

    if (thread) {
        // An anchor into this thread: scroll to the first post it names.
        if (linksIntoThread(link, thread)) {
            const std::string segment = trimText(GetLastPathSegment(link));
            if (!segment.empty() && segment.find('.') == std::string::npos &&
                segment.find('l') == std::string::npos) {
                const int number = TCh2Object::ToIntOrZero(segment.substr(0, segment.find('-')));
                if (number > 0)
                    ScrollToAnchor(&browser, std::to_string(number));
            }
            return;
        }
        // A poster's ID: the ID menu.
        if (link.compare(0, 3, "ID:") == 0) {
            MenuId = link.substr(3);
            window_->popupIdMenu();
            return;
        }
        if (!link.empty() && !containsText(link, "<I")) {
            openLink(link, ctrl);
            return;
        }
        // No address could be read from the document.
        if (ctrl)
            link = CrasherCheckUrl(link);
        if (IsWebLink(link))
            OpenUrlInBrowser(link);
        return;
    }

    // A web page opens its new window in a tab after the active one, and
    // only when the user clicked for it: a page's script opens no tabs.
    if (!ev.userClick || !IsWebLink(ev.url))
        return;
    ThreadBrowserTab* tab = AddThreadTab(activePageIndex() + 1);
    ev.cancel = false;
    ev.window = tab->browser();
}

void TFrmC::openLink(std::string link, bool ctrl)
{
    // With Ctrl the link goes to the link-checking service first.
    if (ctrl)
        link = CrasherCheckUrl(link);
    // Only web addresses leave a post: "file:", "javascript:" and the
    // like are refused here, whatever the router would do with them.
    if (!IsWebLink(link) || !Ch2Obj)
        return;
    if (startsWithNoCaseAt(link, 0, "ftp://")) {
        OpenUrlInBrowser(link);
        return;
    }
    std::string host, board, datFile, dir, option;
    const int kind = Ch2Obj->ParseUrl(link, host, board, datFile, dir, option);
    if (kind <= 0 || !Cfg.Main.PingCheck) {
        Ch2Obj->OpenUrl(link, 1, true, false, false);
        return;
    }
    PingServer(GetUrlHost(link), this, [link](bool goAhead) {
        if (goAhead && Ch2Obj)
            Ch2Obj->OpenUrl(link, 1, true, false, false);
    });
}

void TFrmC::damyChildDocumentComplete(Browser& browser, const std::string& url)
{
    if (!Cfg.StartupDone)
        return;
    ThreadBrowserTab* page = tabOfBrowser(browser);
    if (url != kBlankPageUrl && page) {
        page->setTabImage(kWebPageLoaded);
        if (page == activeTab() && !page->thread())
            window_->showUrl(url);
    }
    // A page the start opened (the first page, a tab of the last run)
    // comes while the reader already works elsewhere: the keys stay there.
    if (openedByStart(browser) && !isAncestorOf(QApplication::focusWidget()))
        return;
    FocusBrowser(&browser);
}

void TFrmC::damyChildTitleChange(Browser& browser, const std::string& title)
{
    ThreadBrowserTab* page = tabOfBrowser(browser);
    if (!page || page != activeTab() || page->thread())
        return;
    const std::string url = browser.locationUrl();
    if (containsText(title, "http:///") || containsText(title, "https:///") || url == kBlankPageUrl)
        return;
    page->setCaption(title);
    window_->showUrl(url);
    const std::string shown = containsText(title, "://") ? formDecode(title) : title;
    SetThreadTitle(shown, "");
    window_->setMainCaption("Zavel2 - " + shown);
}
