/*
 * Builds a QAction for each catalogue row and runs the commands behind them. Row, action and
 * handler share one index, and a name is turned into that index by a catalogue search. Triggered
 * actions and calls by name meet in run, which refreshes the states before it decides whether the
 * handler may be called. A refresh copies the actions' flags into CommandStates, lets the update
 * rules change them, and writes the differences back. installOn makes refreshes happen by
 * themselves, on input events and whenever the event loop goes idle.
 */
#include "mainwin/commands/Commands.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>
#include <QtDebug>

#include <algorithm>
#include <exception>
#include <set>

#include "mainwin/commands/ShortCutCode.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/desktop/StatusText.h"

// The vectors run parallel to the catalogue: index i means the same command in each. The actions
// pointer refers to the registry's own main_ or sub_, so both lists can go through the same code.
struct CommandRegistry::List {
    std::span<const CommandEntry> catalogue;
    std::vector<QAction*>* actions = nullptr;
    std::vector<Handler> handlers;
    bool main = false;
};

namespace {

// Dynamic properties carry what QAction has no field for: the whole hint, the image index and the
// 16-bit key code. Separators get none of them.
constexpr char kHintProperty[] = "hint";
constexpr char kImageProperty[] = "imageIndex";
constexpr char kShortCutProperty[] = "shortCut";

// The length is passed along because a string_view need not end in a zero byte.
QString fromView(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A key code written in decimal; false for anything else.
bool parseShortCut(std::string_view text, uint16_t& code) {
    const std::string_view t = trimSpacesAndTabs(text);
    // Five digits reach at most 99999, so the sum below cannot overflow before the range test.
    // "65535" is accepted and "65536" refused; "000065" is refused for its length alone.
    if (t.empty() || t.size() > 5) return false;
    unsigned v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 0xFFFF) return false;
    code = static_cast<uint16_t>(v);
    return true;
}

}  // namespace

CommandRegistry::CommandRegistry(QObject* parent)
    : QObject(parent), dtmMenu_(std::make_unique<QObject>()), mainList_(std::make_unique<List>()),
      subList_(std::make_unique<List>()) {
    setObjectName(QStringLiteral("ActManager"));
    dtmMenu_->setObjectName(QStringLiteral("DtmMenu"));

    mainList_->catalogue = mainCommandCatalogue();
    mainList_->actions = &main_;
    mainList_->main = true;
    subList_->catalogue = subCommandCatalogue();
    subList_->actions = &sub_;

    for (List* list : {mainList_.get(), subList_.get()}) {
        QObject* owner = list->main ? static_cast<QObject*>(this) : dtmMenu_.get();
        list->handlers.resize(list->catalogue.size());
        for (size_t i = 0; i < list->catalogue.size(); ++i) {
            QAction* a = makeAction(list->catalogue[i], owner);
            list->actions->push_back(a);
            const int index = static_cast<int>(i);
            // The lambda keeps the List pointer, which stays valid because each List lives on the
            // heap for as long as the registry owns it. The index is used instead of the action,
            // since run needs the row and the handler too.
            connect(a, &QAction::triggered, this, [this, list, index](bool checked) { onTriggered(*list, index, checked); });
        }
    }
    // The developer's test command never shows.
    if (QAction* test = subAction("ActHelpTest")) test->setVisible(false);
}

CommandRegistry::~CommandRegistry() {
    // qApp is null when the application object has been destroyed before the registry.
    if (qApp) qApp->removeEventFilter(this);
}

QAction* CommandRegistry::makeAction(const CommandEntry& e, QObject* owner) {
    auto* a = new QAction(owner);  // owned by its list's owner
    a->setObjectName(fromView(e.name));
    a->setText(fromView(e.caption));
    // A separator leaves before any property is set, so its key reads as 0 and its image as -1.
    if (e.isSeparator()) {
        a->setSeparator(true);
        return a;
    }
    setHintOf(a, fromView(e.hint));
    a->setProperty(kImageProperty, e.imageIndex);
    // The action must be checkable before the start mark is set, as Qt shows a mark only on
    // checkable actions.
    a->setCheckable(e.checkable());
    a->setChecked((e.flags & CmdStartChecked) != 0);
    a->setEnabled((e.flags & CmdStartDisabled) == 0);
    setShortCutOf(a, defaultShortCut(e));
    return a;
}

QAction* CommandRegistry::action(std::string_view name) const {
    const int i = findCommandEntry(mainList_->catalogue, name);
    return i < 0 ? nullptr : main_[static_cast<size_t>(i)];
}

QAction* CommandRegistry::subAction(std::string_view name) const {
    const int i = findCommandEntry(subList_->catalogue, name);
    return i < 0 ? nullptr : sub_[static_cast<size_t>(i)];
}

// The main list wins when both lists hold a name. A separator's name falls through to the command
// module's list, so no separator is returned from the main list.
QAction* CommandRegistry::findCommand(std::string_view name) const {
    if (QAction* a = action(name); a && !a->isSeparator()) return a;
    return subAction(name);
}

// A later handler replaces the earlier one. False means that the name is unknown or belongs to a
// separator, and nothing is stored.
bool CommandRegistry::setHandler(std::string_view name, Handler handler) {
    const int i = findCommandEntry(mainList_->catalogue, name);
    if (i < 0 || mainList_->catalogue[static_cast<size_t>(i)].isSeparator()) return false;
    mainList_->handlers[static_cast<size_t>(i)] = std::move(handler);
    return true;
}

bool CommandRegistry::setSubHandler(std::string_view name, Handler handler) {
    const int i = findCommandEntry(subList_->catalogue, name);
    if (i < 0) return false;
    subList_->handlers[static_cast<size_t>(i)] = std::move(handler);
    return true;
}

bool CommandRegistry::hasHandler(std::string_view name) const {
    const int i = findCommandEntry(mainList_->catalogue, name);
    return i >= 0 && static_cast<bool>(mainList_->handlers[static_cast<size_t>(i)]);
}

bool CommandRegistry::hasSubHandler(std::string_view name) const {
    const int i = findCommandEntry(subList_->catalogue, name);
    return i >= 0 && static_cast<bool>(subList_->handlers[static_cast<size_t>(i)]);
}

// Only the three flags are read. Caption, hint and image stay empty in the states, so writeStates
// changes a look only where the update has just given one.
void CommandRegistry::readStates(const List& list, CommandStates& states) const {
    for (size_t i = 0; i < list.actions->size(); ++i) {
        const QAction* a = (*list.actions)[i];
        CommandState& s = states.at(i);
        s.enabled = a->isEnabled();
        s.visible = a->isVisible();
        s.checked = a->isChecked();
    }
}

void CommandRegistry::writeStates(List& list, const CommandStates& states) {
    for (size_t i = 0; i < list.actions->size(); ++i) {
        QAction* a = (*list.actions)[i];
        const CommandState& s = states.at(i);
        // Each value is compared first, so a pass that finds nothing new leaves the actions
        // untouched. That matters because this runs on every idle pass and on many input events.
        if (a->isEnabled() != s.enabled) a->setEnabled(s.enabled);
        if (a->isVisible() != s.visible) a->setVisible(s.visible);
        if (a->isCheckable() && a->isChecked() != s.checked) a->setChecked(s.checked);
        if (!s.caption.empty() && a->text() != fromView(s.caption)) a->setText(fromView(s.caption));
        if (!s.hint.empty()) {
            // A hint keeps the key text that the start-up gave it.
            QString hint = fromView(s.hint);
            if (const uint16_t key = shortCutOf(a))
                hint += QLatin1String(" (") + QString::fromStdString(shortCutToText(key)) + QLatin1Char(')');
            if (hintOf(a) != hint) setHintOf(a, hint);
        }
        if (s.image && imageIndexOf(a) != *s.image) a->setProperty(kImageProperty, *s.image);
    }
}

void CommandRegistry::updateStates() {
    CommandContext ctx;
    try {
        // Without a context function the default context applies, with no pane showing. If the
        // function throws, no state is touched, as there is no snapshot to judge by.
        if (context_) ctx = context_();
    } catch (...) {
        return;
    }
    // Only the main list's update depends on this switch; the command module's list is updated
    // either way.
    if (updateAttached_) {
        CommandStates s(mainList_->catalogue);
        readStates(*mainList_, s);
        try {
            ActManagerUpdate(ctx, s);
        } catch (...) {
            // What was set before the fault stays; the next pass tries again.
        }
        writeStates(*mainList_, s);
    }
    CommandStates s(subList_->catalogue);
    readStates(*subList_, s);
    try {
        AcmSubUpdate(ctx, s);
    } catch (...) {
    }
    writeStates(*subList_, s);
    // The menus come last because their enabled state depends on the visibility just written to
    // both lists.
    updateMenus();
}

// Disabled items count as shown, hidden ones and separators do not. A menu with two separators and
// one hidden command therefore shows nothing. The test against the menu itself keeps one that
// contains itself from recursing without end.
bool CommandRegistry::showsAnItem(const QMenu* menu) const {
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const QMenu* sub = a->menu();
        // A submenu filled here shows something when its own items do; one
        // filled elsewhere (themes, tools) is taken as it is.
        if (sub && sub != menu && std::find(menus_.begin(), menus_.end(), sub) != menus_.end() && !showsAnItem(sub))
            continue;
        return true;
    }
    return false;
}

void CommandRegistry::updateMenus() {
    // Menus deleted elsewhere leave null pointers behind, which must go before the loop below
    // dereferences the entries.
    std::erase_if(menus_, [](const QPointer<QMenu>& m) { return m.isNull(); });
    for (const QPointer<QMenu>& menu : menus_) {
        const bool shows = showsAnItem(menu);
        if (menu->menuAction()->isEnabled() != shows) menu->menuAction()->setEnabled(shows);
    }
}

// Returns true once the handler has been called, even if it threw. A separator, a disabled command
// or a missing handler gives false.
bool CommandRegistry::run(List& list, int index, bool fromTrigger, bool checkedBefore) {
    const size_t i = static_cast<size_t>(index);
    const CommandEntry& e = list.catalogue[i];
    QAction* a = (*list.actions)[i];
    if (fromTrigger && a->isCheckable()) {
        // The action flipped its own mark before telling us; the mark flips
        // only once the command is known to run, and only for auto-check.
        a->setChecked(checkedBefore);
    }
    if (e.isSeparator()) return false;
    // The refresh must come before the enabled test, otherwise the command would be judged by the
    // situation at the last pass. It also comes after the mark is restored, so that the states
    // read the old mark.
    updateStates();
    if (!a->isEnabled()) return false;
    const Handler& handler = list.handlers[i];
    if (!handler) {
        // A command whose feature is not there yet must not look as if it ran.
        std::string_view hint = e.hint.substr(0, e.hint.find('|'));
        if (hint.empty()) hint = e.name;
        SayNotBuiltYet(hint);
        return false;
    }
    // The flip precedes the handler, which can then read the new mark from the action. A command
    // that is checkable without auto-check keeps its restored mark here.
    if (e.autoCheck()) a->setChecked(!a->isChecked());
    try {
        // Exceptions end here because Qt does not support them passing through its event loop. An
        // auto-check mark stays flipped after a failure.
        handler();
    } catch (const std::exception& ex) {
        qWarning("%s: %s", a->objectName().toUtf8().constData(), ex.what());
    } catch (...) {
        qWarning("%s: failed", a->objectName().toUtf8().constData());
    }
    return true;
}

// Qt reports the mark after its own flip, so the earlier one is its opposite: an unmarked command
// arrives with true and is passed on as false.
void CommandRegistry::onTriggered(List& list, int index, bool checkedNow) {
    QAction* a = (*list.actions)[static_cast<size_t>(index)];
    run(list, index, true, a->isCheckable() ? !checkedNow : checkedNow);
}

// No action was clicked, so Qt has flipped no mark and run is told not to restore one.
bool CommandRegistry::execute(std::string_view name) {
    const int i = findCommandEntry(mainList_->catalogue, name);
    return i >= 0 && run(*mainList_, i, false, false);
}

bool CommandRegistry::executeSub(std::string_view name) {
    const int i = findCommandEntry(subList_->catalogue, name);
    return i >= 0 && run(*subList_, i, false, false);
}

uint16_t CommandRegistry::shortCutOf(const QAction* action) {
    return static_cast<uint16_t>(action->property(kShortCutProperty).toUInt());
}

// Both places must change together: shortCutOf and saving read the property, while Qt matches key
// presses against the action's shortcut.
void CommandRegistry::setShortCutOf(QAction* action, uint16_t code) {
    action->setProperty(kShortCutProperty, static_cast<uint>(code));
    action->setShortcut(shortCutToKeySequence(code));
}

uint16_t CommandRegistry::shortCut(std::string_view name) const {
    const QAction* a = action(name);
    return a ? shortCutOf(a) : 0;
}

bool CommandRegistry::setShortCut(std::string_view name, uint16_t code) {
    QAction* a = action(name);
    if (!a || a->isSeparator()) return false;
    setShortCutOf(a, code);
    return true;
}

// Reads lines of the form name=code. A file that does not load keeps the present keys and still
// returns true; false means that at least one known command had an unreadable value. Lines without
// "=" and unknown names are skipped without affecting the result.
bool CommandRegistry::LoadShortCuts(const std::string& path) {
    StringList lines;
    if (!lines.loadFromFile(path)) return true;
    std::set<std::string, std::less<>> seen;
    bool allRead = true;
    for (const std::string& line : lines.lines()) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view name(line.data(), eq);
        const int i = findCommandEntry(mainList_->catalogue, name);
        if (i < 0 || mainList_->catalogue[static_cast<size_t>(i)].isSeparator()) continue;
        // The name is taken before its value is parsed, so an unreadable first line also blocks
        // later ones: after "name=abc", a line "name=65" is ignored and the key stays as it was.
        if (!seen.insert(std::string(name)).second) continue;  // the first line of a name counts
        uint16_t code = 0;
        // A line whose value is no key code is passed over; the rest of the
        // user's keys still apply.
        if (!parseShortCut(std::string_view(line).substr(eq + 1), code)) {
            allRead = false;
            continue;
        }
        setShortCutOf(main_[static_cast<size_t>(i)], code);
    }
    return allRead;
}

bool CommandRegistry::SaveShortCuts(const std::string& path) const {
    StringList lines;
    for (size_t i = 0; i + 1 < main_.size(); ++i) {
        if (mainList_->catalogue[i].isSeparator()) continue;
        // A command without a key is written as name=0, which loads back as no key instead of
        // leaving the default in place.
        lines.add(std::string(mainList_->catalogue[i].name) + "=" + std::to_string(shortCutOf(main_[i])));
    }
    return lines.saveToFile(path);
}

// Gives the built-in table in the same name=code form as the key file, with 0 for commands that
// have no default key.
std::vector<std::string> CommandRegistry::defaultShortCutLines() {
    std::vector<std::string> out;
    for (const CommandEntry& e : mainCommandCatalogue()) {
        if (e.isSeparator() || (e.flags & CmdNotInDefaultKeys)) continue;
        out.push_back(std::string(e.name) + "=" + std::to_string(defaultShortCut(e)));
    }
    return out;
}

// Restores the defaults, then takes the key from any command outside the table that now clashes
// with one. If such a command held 116 and a default is also 116, it ends with 0 and is returned
// with its old 116, so the caller can tell what was lost.
std::vector<std::pair<QAction*, uint16_t>> CommandRegistry::LoadDefaultShortCuts() {
    std::set<uint16_t> given;
    for (size_t i = 0; i < main_.size(); ++i) {
        const CommandEntry& e = mainList_->catalogue[i];
        if (e.isSeparator() || (e.flags & CmdNotInDefaultKeys)) continue;
        const uint16_t key = defaultShortCut(e);
        setShortCutOf(main_[i], key);
        // Zero means no key and is kept out of the set, so that keyless commands never count as
        // clashing.
        if (key) given.insert(key);
    }
    std::vector<std::pair<QAction*, uint16_t>> lost;
    // This needs a second pass, as a clash may be with a default that belongs to a command further
    // down the list.
    for (size_t i = 0; i < main_.size(); ++i) {
        const CommandEntry& e = mainList_->catalogue[i];
        if (e.isSeparator() || !(e.flags & CmdNotInDefaultKeys)) continue;
        const uint16_t key = shortCutOf(main_[i]);
        if (key == 0 || !given.count(key)) continue;
        setShortCutOf(main_[i], 0);
        lost.emplace_back(main_[i], key);
    }
    return lost;
}

void CommandRegistry::installOn(QWidget* window) {
    // An action's shortcut works only once the action belongs to a widget, so commands that appear
    // in no menu need this too.
    for (QAction* a : main_)
        if (!a->isSeparator()) window->addAction(a);
    qApp->installEventFilter(this);
    // What changes on its own (a fetch ending, a tab closing) shows once the
    // event loop has nothing left to do, as an idle pass; an idle program
    // is never woken for it.
    if (!idleHooked_) {
        // Without a dispatcher the flag stays false and the next call tries again. Once connected,
        // the flag keeps further windows from adding a second idle pass.
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread())) {
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &CommandRegistry::updateStates);
            idleHooked_ = true;
        }
    }
}

bool CommandRegistry::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // This event arrives before Qt matches shortcuts, and the mouse press before a button reacts.
    // Refreshing now matters because Qt ignores a disabled action, so one that should have become
    // enabled would miss the input.
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        updateStates();
        break;
    case QEvent::Show:
        if (qobject_cast<QMenu*>(watched)) updateStates();
        break;
    default:
        break;
    }
    // The filter only watches; returning true would swallow the event.
    return false;
}

void CommandRegistry::addCommands(QMenu* menu, std::initializer_list<std::string_view> names) {
    // A menu is registered once, however often it is filled, so updateMenus can enable or disable
    // it by what it shows. Names found in neither list add nothing.
    if (std::find(menus_.begin(), menus_.end(), menu) == menus_.end()) menus_.emplace_back(menu);
    for (std::string_view n : names) {
        if (n == "-") {
            menu->addSeparator();
        } else if (QAction* a = findCommand(n)) {
            menu->addAction(a);
        }
    }
}

QString CommandRegistry::hintOf(const QAction* action) { return action->property(kHintProperty).toString(); }

// Splits at the first bar: "A|B" gives the tool tip "A" and the status tip "B". Without a bar both
// get the whole text.
void CommandRegistry::setHintOf(QAction* action, const QString& hint) {
    action->setProperty(kHintProperty, hint);
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    const QString shortHint = bar < 0 ? hint : hint.left(bar);
    const QString longHint = bar < 0 ? hint : hint.mid(bar + 1);
    action->setToolTip(shortHint);
    action->setStatusTip(longHint);
}

int CommandRegistry::imageIndexOf(const QAction* action) {
    const QVariant v = action->property(kImageProperty);
    // An unset property would convert to 0, which is a real image index, so it is reported as -1
    // instead.
    return v.isValid() ? v.toInt() : -1;
}
