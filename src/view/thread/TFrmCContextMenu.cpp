// A right click (or the menu key) in a thread tab or a popup of the pane:
// the program's own menus in place of the browser engine's.
//   on a post number   the post menu, as a click on it gives
//   on an ID           the ID menu
//   on selected text   copying, then the selection menu (Frm_C.SelTextMenu)
// Anything else in a thread shows no menu; web tabs keep the browser's
// small default menu (back, forward, reload, copy).
#include "view/thread/TFrmC.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "model/objects/ModelHelpers.h"
#include "view/browser/Browser.h"

bool TFrmC::browserContextMenu(Browser& browser, int x, int y)
{
    ThreadBrowserTab* page = tabOfBrowser(browser);
    // A popup's posts are those of the active thread.
    TCh2Thread* thread = page ? page->thread() : (browser.tag() ? browser.tag() : GetActiveThread());
    if (!thread)
        return false;
    const QPoint at(x, y);
    const std::string& href = browser.hoveredLink().href;
    if (const size_t menu = href.find("menu:"); menu != std::string::npos) {
        const int number = TCh2Object::ToIntOrZero(href.substr(menu + 5));
        if (number > 0 && window_)
            window_->popupPostMenu(number);
        return true;
    }
    if (href.compare(0, 3, "ID:") == 0) {
        MenuId = href.substr(3);
        if (window_)
            window_->popupIdMenu();
        return true;
    }
    const std::string selection = trimText(browser.selectedText());
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("PmnExCopy"));
    // The text as selected now: the browser may go with its popup before
    // the item is chosen.
    const QString text = sjisToQString(browser.selectedText());
    QAction* copy =
        menu->addAction(QStringLiteral("コピー(&C)"), this, [text] { QGuiApplication::clipboard()->setText(text); });
    copy->setEnabled(!selection.empty());
    // The browser may go with its tab or popup before the item is chosen.
    std::weak_ptr<ThreadBrowserTab> tab = page ? tabHandle(page) : nullptr;
    QPointer<QObject> widget = dynamic_cast<QObject*>(&browser);
    Browser* target = &browser;
    menu->addAction(QStringLiteral("すべて選択(&A)"), this, [tab, widget, target] {
        if (const auto held = tab.lock())
            held->browser()->selectAll();
        else if (widget)
            target->selectAll();
    });
    if (!selection.empty() && Cfg.Frm_C.SelTextMenu) {
        // What can be done with the selected text, when the settings use
        // the selection menu.
        buildPostMenus();
        SelectedText = selection;
        menu->addSeparator();
        menu->addActions(PmnEx->actions());
    }
    menu->popup(at);
    return true;
}
