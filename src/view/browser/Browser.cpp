/*
 * Turns clicks and hovers into the optional handler calls and acts on their answers. A click
 * stores its href first, so handlers already see it as the active link.
 */
#include "view/browser/Browser.h"

Browser::Browser() = default;
Browser::~Browser() = default;

void Browser::findInPage(const FindRequest&, std::function<void(const FindResult&)> done)
{
    if (done)
        done(FindResult{});
}

bool Browser::dispatchLinkClick(const LinkClickEvent& click) {
    setActiveLinkHref(click.link.href);
    if (OnLinkClick) OnLinkClick(*this, click);
    // A link whose address could not be resolved still goes on with its text.
    const std::string& url = click.link.url.empty() ? click.link.href : click.link.url;
    if (click.newWindow) {
        NewWindowEvent ev;
        ev.url = url;
        ev.href = click.link.href;
        ev.userClick = true;
        if (OnNewWindow2) OnNewWindow2(*this, ev);
        // Without a window from the handler, or with this browser itself, nothing is opened and
        // the result is still false unless cancelled.
        if (!ev.cancel && ev.window && ev.window != this) openInWindow(*ev.window, url);
        return ev.cancel;
    }
    BeforeNavigateEvent ev;
    ev.url = url;
    ev.href = click.link.href;
    if (OnBeforeNavigate2) OnBeforeNavigate2(*this, ev);
    if (!ev.cancel) navigateAfterClick(url);
    return ev.cancel;
}

void Browser::openInWindow(Browser& window, const std::string& url) { window.navigate(url); }

void Browser::dispatchHover(const BrowserLink& link, bool always) {
    // Compared before hovered_ is overwritten, which in turn happens before the event, so a
    // handler reading hoveredLink gets the new link.
    const bool changed = link.href != hovered_.href;
    hovered_ = link;
    if ((changed || always) && OnStatusTextChange) OnStatusTextChange(*this, link.href);
}
