#pragma once
// The command lists of the main window as QActions.
//
// CommandRegistry makes one QAction per catalogue entry of the main list
// (children of the registry, object name = the command's name, so
// findChild<QAction*>("ActThreadListOpen") finds it) and of the command
// module's list (children of the module object, DtmMenu, kept apart because
// three of its names repeat names of the main list).
//
// A command runs through execute(): the list's state update runs first, and
// only an enabled command flips its mark (auto-check) and calls its handler.
// Menus, tool bars, keys and code all come through that path, so a disabled
// command runs from nowhere. Handlers are attached by name as the features
// that own them are built; a command without one does nothing.
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mainwin/commands/CommandCatalogue.h"
#include "mainwin/commands/CommandState.h"

class QAction;
class QMenu;
class QWidget;

class CommandRegistry : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using ContextProvider = std::function<CommandContext()>;

    explicit CommandRegistry(QObject* parent = nullptr);
    ~CommandRegistry() override;

    // The main list (ActManager) and the command module's list (AcmSub), in
    // list order; the main list's separator entries included.
    const std::vector<QAction*>& mainActions() const { return main_; }
    const std::vector<QAction*>& subActions() const { return sub_; }
    // The module object that owns the command module's actions.
    QObject* dtmMenu() const { return dtmMenu_.get(); }

    // By exact name; nullptr when none.
    QAction* action(std::string_view name) const;
    QAction* subAction(std::string_view name) const;
    // The main list first, then the command module's (how gestures resolve).
    QAction* findCommand(std::string_view name) const;

    // Attaches the handler named name + "Execute". False when no such command.
    bool setHandler(std::string_view name, Handler handler);
    bool setSubHandler(std::string_view name, Handler handler);
    // Whether a command of the main list / of the command module has a
    // handler attached (false for unknown names and separators).
    bool hasHandler(std::string_view name) const;
    bool hasSubHandler(std::string_view name) const;

    // Where the update reads what is active. Without one the update uses a
    // default context (nothing showing).
    void setContextProvider(ContextProvider provider) { context_ = std::move(provider); }

    // The main list's update handler is attached at the end of start-up and
    // detached while the colour theme reloads or the tool bars are
    // customised; while detached its states stay as last set. The command
    // module's handler is always attached.
    void attachUpdate() { updateAttached_ = true; }
    void detachUpdate() { updateAttached_ = false; }
    bool updateAttached() const { return updateAttached_; }

    // Recomputes the states of both lists from the current context. An
    // exception while the context is taken ends the pass and leaves every
    // state as it was.
    void updateStates();

    // Runs a command of the main list / of the command module. False when the
    // command is unknown, disabled after the update, a separator, or has no
    // handler yet. A handler's exception ends at this edge.
    bool execute(std::string_view name);
    bool executeSub(std::string_view name);

    // Key codes (0 none). A command's key lives in its code; the QAction's
    // shortcut follows it.
    uint16_t shortCut(std::string_view name) const;
    bool setShortCut(std::string_view name, uint16_t code);
    static uint16_t shortCutOf(const QAction* action);
    static void setShortCutOf(QAction* action, uint16_t code);

    // ShortCut.ini: "Name=code" lines, CR LF. Load applies the first line of
    // each exact command name; names of no command are ignored. A line whose
    // value is not a key code is skipped (its command keeps its key) and the
    // load reports false; every other line applies. A missing file changes
    // nothing and reports true. Save replaces the file atomically.
    bool LoadShortCuts(const std::string& path);
    // The file's name in the conf folder.
    static constexpr const char* kShortCutFile = "ShortCut.ini";
    // Every entry but the last and the separators, in list order.
    bool SaveShortCuts(const std::string& path) const;
    // The built-in key table: the design key of every command it lists. A
    // command it leaves out keeps its key unless the table gives that key
    // to another command; then it loses it, as two commands never share a
    // key. Returns those, in list order, each with the key it had.
    std::vector<std::pair<QAction*, uint16_t>> LoadDefaultShortCuts();
    // The lines of that table, in list order.
    static std::vector<std::string> defaultShortCutLines();

    // Makes the keys live in window (and in its floating panes) and keeps the
    // states current: before a key is matched, before a mouse press is
    // handled, when a menu opens, and each time the event loop falls idle
    // for what changes on its own (never by polling).
    void installOn(QWidget* window);

    // Appends commands to a menu: main-list names first, then the command
    // module's; "-" adds a separator line. Unknown names are skipped. The
    // menu is disabled, with each state update, while every item in it is
    // hidden, rather than dropping down empty; a submenu that it disables
    // counts as hidden in the menus around it.
    void addCommands(QMenu* menu, std::initializer_list<std::string_view> names);

    // A command's hint: "short|long"; the tool tip shows the short part, the
    // status tip the long part when there is one.
    static QString hintOf(const QAction* action);
    static void setHintOf(QAction* action, const QString& hint);
    // The picture index of the tool image list, -1 none.
    static int imageIndexOf(const QAction* action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct List;
    QAction* makeAction(const CommandEntry& entry, QObject* owner);
    bool run(List& list, int index, bool fromTrigger, bool checkedBefore);
    void onTriggered(List& list, int index, bool checkedNow);
    void readStates(const List& list, CommandStates& states) const;
    void writeStates(List& list, const CommandStates& states);
    bool showsAnItem(const QMenu* menu) const;
    void updateMenus();

    std::unique_ptr<QObject> dtmMenu_;
    std::vector<QAction*> main_;
    std::vector<QAction*> sub_;
    std::unique_ptr<List> mainList_;
    std::unique_ptr<List> subList_;
    ContextProvider context_;
    bool updateAttached_ = false;
    bool idleHooked_ = false;
    std::vector<QPointer<QMenu>> menus_;  // those addCommands filled
};
