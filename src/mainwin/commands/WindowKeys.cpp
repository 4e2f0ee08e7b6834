/*
 * Finds what else in a window holds a key, and takes such keys away from the commands.
 * windowKeyHolder searches menu bars, then labels, buttons, tabs and group boxes, then shortcuts,
 * then actions outside the registry, and words the first holder it meets. dropKeysThatCannotRun
 * asks it about the main list's keys and clears those that are held; droppedKeysMessage makes one
 * text of the result. Strings stay UTF-8 until that message is converted at its end.
 */
#include "mainwin/commands/WindowKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <map>

#include "mainwin/commands/Commands.h"
#include "mainwin/commands/ShortCutCode.h"
#include "platform/text/Sjis.h"

namespace {

// A private-use character holds the place of each "&&" while the single ones go: "A&&B(&C)"
// becomes "A&B(C)".
QString withoutAmp(QString text)
{
    // "&&" shows one "&"; a single "&" only marks the access key.
    text.replace(QLatin1String("&&"), QChar(0xE000));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text;
}

std::string words(const char* before, const QString& name, const char* after)
{
    return before + withoutAmp(name).toStdString() + after;
}

// Whether w takes keys as part of window: inside it, or inside one of its
// panes floating on their own; never inside a menu, whose items' letters
// count only while it is open.
bool takesKeysOf(const QWidget& window, const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<const QMenu*>(p))
            return false;
        // Must come before the isWindow test, which would refuse the main window itself as a
        // top-level one.
        if (p == &window)
            return true;
        // A floating pane is a window too, but the climb goes on through it to its parent; a
        // dialog ends it here.
        if (p->isWindow() && !qobject_cast<const QDockWidget*>(p))
            return false;
    }
    // A null w ends here as well, so callers may pass the result of a failed cast.
    return false;
}

bool isCommand(const CommandRegistry& commands, const QAction* a)
{
    for (const auto* list : {&commands.mainActions(), &commands.subActions()})
        if (std::find(list->begin(), list->end(), a) != list->end())
            return true;
    return false;
}

}  // namespace

std::string windowKeyHolder(const QWidget& window, const CommandRegistry& commands, const QKeySequence& key)
{
    if (key.isEmpty())
        return {};
    // Only the first chord is compared, so a holder whose own sequence has several chords does not
    // match.
    const QKeySequence one(key[0]);
    // The menu bar first: its letters are what a reader knows best.
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        if (!takesKeysOf(window, bar))
            continue;
        for (const QAction* a : bar->actions())
            if (!a->isSeparator() && QKeySequence::mnemonic(a->text()) == one)
                return words("メニュー「", a->text(), "」を開くキー");
    }
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // findChildren also goes down into dialogs and menus, whose widgets are left out here.
        if (!takesKeysOf(window, w))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            // A label's access key does something only when it has a buddy to give the focus to.
            if (label->buddy() && QKeySequence::mnemonic(label->text()) == one)
                return words("「", label->text(), "」の欄へ移るキー");
        } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
            // Qt sets a button's shortcut from the "&" in its text, so this covers access keys and
            // shortcuts set by hand.
            if (b->shortcut() == one)
                return words("ボタン「", b->text(), "」のキー");
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (QKeySequence::mnemonic(tabs->tabText(i)) == one)
                    return words("タブ「", tabs->tabText(i), "」へ移るキー");
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            if (QKeySequence::mnemonic(group->title()) == one)
                return words("「", group->title(), "」へ移るキー");
        }
    }
    for (const QShortcut* s : window.findChildren<QShortcut*>()) {
        if (!takesKeysOf(window, qobject_cast<const QWidget*>(s->parent())) || !s->keys().contains(one))
            continue;
        // A pane's own key says what it does in its "what's this".
        return s->whatsThis().isEmpty() ? std::string("このウィンドウの別の操作のキー") : s->whatsThis().toStdString();
    }
    for (const QAction* a : window.findChildren<QAction*>()) {
        // The registry's commands are left out, or a command would be found holding its own key.
        if (a->isSeparator() || isCommand(commands, a) || !a->shortcuts().contains(one))
            continue;
        // One widget that takes the window's keys is enough; an action added only to menus is no
        // holder.
        for (const QObject* o : a->associatedObjects())
            if (takesKeysOf(window, qobject_cast<const QWidget*>(o)))
                return words("「", a->text(), "」のキー");
    }
    return {};
}

std::vector<DroppedKey> dropKeysThatCannotRun(CommandRegistry& commands, const QWidget& window)
{
    std::vector<DroppedKey> dropped;
    // The keys left in place, each with the first command that has it; a command that lost its key
    // never blocks a later one.
    std::map<uint16_t, const QAction*> kept;
    for (QAction* a : commands.mainActions()) {
        const uint16_t key = CommandRegistry::shortCutOf(a);
        if (a->isSeparator() || key == 0)
            continue;
        // A code with no Qt key gives an empty sequence, which has no first chord to test and
        // finds no holder in the window.
        const QKeySequence seq = shortCutToKeySequence(key);
        // A keypad key never runs its own shortcut here (see pressedKeyOf).
        std::string holder = !seq.isEmpty() && (seq[0].keyboardModifiers() & Qt::KeypadModifier)
                                 ? std::string("テンキーのキーで、押してもほかのキーと区別できないキー")
                                 : windowKeyHolder(window, commands, seq);
        // Asked only when the window does not hold the key. Of three commands with one key the
        // first keeps it, and the other two both name that first one.
        if (holder.empty())
            if (const auto earlier = kept.find(key); earlier != kept.end())
                holder = words("「", earlier->second->text(), "」のキー");
        if (holder.empty()) {
            kept.emplace(key, a);
            continue;
        }
        CommandRegistry::setShortCutOf(a, 0);
        // The code is recorded here because the action has just lost it, and the object name lets
        // droppedKeysMessage look the command up again.
        dropped.push_back({a->objectName().toStdString(), key, holder});
    }
    return dropped;
}

std::string droppedKeysMessage(const CommandRegistry& commands, const std::vector<DroppedKey>& dropped,
                               const std::string& fromFile)
{
    // fromFile is joined to UTF-8 text and converted with it, so it must be UTF-8 too.
    std::string text = fromFile + " の次のキーは、押してもそのコマンドを実行できないため、割り当てませんでした。\r\n";
    for (const DroppedKey& d : dropped) {
        // When the name finds no action, the message shows the command name itself.
        const QAction* a = commands.action(d.command);
        text += "\r\n" + shortCutToText(d.key) + " 「" + (a ? withoutAmp(a->text()).toStdString() : d.command) +
                "」: " + d.holder + "です。";
    }
    text += "\r\n\r\n別のキーは、設定の「キーバインド」で割り当てられます。";
    return utf8ToSjis(text);
}
