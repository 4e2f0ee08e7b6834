// Alt, Ctrl and Shift, alone and in pairs, with a letter, a digit and a
// function key, pressed through the X server as a reader presses them. The
// settings dialog's shortcut box records each as pressed, and 設定 gives it
// to the chosen command, unless a menu opens with it; every other place that
// looks at keys on their way (the window-wide filters, the boxes and lists
// that watch Enter or Delete, the thread page, the compose, search and feed
// windows) lets each pass without ending or stalling the program. A key set
// runs its command in the window, and again after a restart; the box takes
// no key the reader did not press (AltGr, an accent key), and the keypad's
// keys stay the keypad's.
#include "MainWindowUnderWm.h"
#include "ThreadWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include "dialogs/TDlgConf.h"
#include "dialogs/TDlgEntryRSS.h"
#include "dialogs/keys/KeyBindingPage.h"
#include "dialogs/keys/ShortcutBox.h"
#include "dialogs/search/TDlgFind.h"
#include "mainwin/bars/UrlBar.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/ShortCutCode.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "mainwin/panes/ThreadListPage.h"
#include "posting/TDlgEditor.h"
#include "view/find/FindBar.h"

using wmtest::blankOf;
using wmtest::middleOf;
using wmtest::waitFor;
using wmtest::xdo;

namespace {

using testsupport::kLiveness;

// One combination: what xdotool presses, and what the reader means by it.
struct Combo {
    QString pressed;  // xdotool's name
    QKeyCombination meant;
};

// Each modifier and each pair of them, with a letter, a digit and a
// function key. None of them is a key the window manager or the X server
// takes for itself (Alt+F4, Alt+Tab, Ctrl+Alt with a function key).
std::vector<Combo> combinations()
{
    struct Mods {
        const char* name;
        Qt::KeyboardModifiers mods;
    } mods[] = {
        {"alt", Qt::AltModifier},
        {"ctrl", Qt::ControlModifier},
        {"shift", Qt::ShiftModifier},
        {"ctrl+alt", Qt::ControlModifier | Qt::AltModifier},
        {"alt+shift", Qt::AltModifier | Qt::ShiftModifier},
        {"ctrl+shift", Qt::ControlModifier | Qt::ShiftModifier},
    };
    struct Key {
        const char* name;
        Qt::Key key;
    } keys[] = {{"l", Qt::Key_L}, {"7", Qt::Key_7}, {"F7", Qt::Key_F7}};
    std::vector<Combo> out;
    for (const Mods& m : mods)
        for (const Key& k : keys)
            if (m.mods != (Qt::ControlModifier | Qt::AltModifier) || k.key < Qt::Key_F1)
                out.push_back({QString::fromLatin1(m.name) + QLatin1Char('+') + QLatin1String(k.name),
                               QKeyCombination(m.mods, k.key)});
    return out;
}

// A real click on the middle of an item of a list or tree.
bool clickItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    return !r.isEmpty() && wmtest::clickOn(tree->viewport(), r.center());
}

bool clickButton(QWidget* button) { return wmtest::clickOn(button, button->rect().center()); }

// The row of a command in a key list.
QTreeWidgetItem* rowOf(QTreeWidget* list, const char* name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String(name))
            return list->topLevelItem(i);
    return nullptr;
}

class KeyCombinationsUnderWm : public wmtest::MainWindowUnderWm {
protected:
    // Runs look on the modal window of type Dialog once it is on the screen
    // and active; the window is open while look runs (inside its own event
    // loop) and look closes it. Polled, never waited for inside: the key
    // that opens it runs the window's loop before anything after it.
    template <class Dialog>
    void whenOpen(std::function<void(Dialog&)> look, bool& done)
    {
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, [poll, look, &done] {
            auto* dlg = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dlg || !wmtest::framed(*dlg) || !dlg->isActiveWindow())
                return;
            poll->stop();
            poll->deleteLater();
            look(*dlg);
            done = true;
        });
        poll->start(20);
    }
};

TEST_F(KeyCombinationsUnderWm, TheShortcutBoxRecordsEachCombinationAndSetsIt)
{
    const char* const command = "ActCtrlZavelBrowser";
    QAction* action = window->Commands->action(command);
    ASSERT_NE(action, nullptr);
    // The keys of the menus among them: 設定 refuses them, naming the menu.
    const auto menuOf = [](const QKeySequence& k) -> std::string {
        if (k == QKeySequence(QStringLiteral("Alt+L")))
            return "メニュー「スレッド一覧(L)」";
        if (k == QKeySequence(QStringLiteral("Alt+T")))
            return "メニュー「スレッド(T)」";
        return {};
    };
    // The table, and the keys a reader found ending the program here.
    std::vector<Combo> combos = combinations();
    combos.push_back({QStringLiteral("alt+t"), QKeyCombination(Qt::AltModifier, Qt::Key_T)});
    combos.push_back({QStringLiteral("alt+shift+f"), QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F)});
    combos.push_back({QStringLiteral("ctrl+alt+k"), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K)});
    bool done = false;
    QKeySequence lastSet;
    QString lastPressed;
    whenOpen<TDlgConf>(
        [&](TDlgConf& d) {
            // Questions about a key that another command holds are answered OK.
            mainwintest::BoxAnswerer yes(QMessageBox::Ok);
            const auto run = [&] {
                QTreeWidgetItem* page = nullptr;
                for (QTreeWidgetItem* item : d.TreMenu->findItems(QStringLiteral("キーバインド"),
                                                                  Qt::MatchExactly | Qt::MatchRecursive))
                    page = item;
                ASSERT_NE(page, nullptr);
                ASSERT_TRUE(clickItem(d.TreMenu, page));
                ASSERT_TRUE(waitFor([&] { return d.TabShortCut->HotKey1->isVisible(); }));
                QTreeWidgetItem* row = rowOf(d.TabShortCut->LsvActionNew, command);
                ASSERT_NE(row, nullptr);
                ASSERT_TRUE(clickItem(d.TabShortCut->LsvActionNew, row));
                ASSERT_TRUE(waitFor([&] { return row->isSelected(); }));
                ASSERT_TRUE(clickButton(d.TabShortCut->HotKey1));
                ASSERT_TRUE(waitFor([&] { return d.TabShortCut->HotKey1->hasFocus(); }));
                for (const Combo& c : combos) {
                    SCOPED_TRACE(c.pressed.toStdString());
                    const QKeySequence meant(c.meant);
                    ASSERT_TRUE(xdo({QStringLiteral("key"), c.pressed}));
                    EXPECT_TRUE(waitFor([&] { return d.TabShortCut->HotKey1->keySequence() == meant; }))
                        << "the box shows " << d.TabShortCut->HotKey1->keySequence().toString().toStdString();
                    if (d.TabShortCut->HotKey1->keySequence() != meant)
                        continue;
                    const size_t told = yes.texts.size();
                    ASSERT_TRUE(clickButton(d.TabShortCut->ButShortCutSet));
                    if (const std::string menu = menuOf(meant); !menu.empty()) {
                        ASSERT_TRUE(waitFor([&] { return yes.texts.size() > told; }, kLiveness));
                        EXPECT_NE(yes.texts.back().find(menu), std::string::npos) << yes.texts.back();
                        EXPECT_EQ(action->shortcut(), lastSet) << "the command keeps its key";
                        ASSERT_TRUE(waitFor([&] { return d.TabShortCut->HotKey1->hasFocus(); }));
                        continue;
                    }
                    EXPECT_TRUE(waitFor([&] { return action->shortcut() == meant; }))
                        << "the command has " << action->shortcut().toString().toStdString();
                    EXPECT_EQ(row->text(3).toStdString(), shortCutToText(keySequenceToShortCut(meant)));
                    lastSet = meant;
                    lastPressed = c.pressed;
                    // 設定 gives the keys back to the box.
                    ASSERT_TRUE(waitFor([&] { return d.TabShortCut->HotKey1->hasFocus(); }));
                }
            };
            run();
            // OK applies; the window closes however the keys went.
            if (!clickButton(d.ButOK) || !waitFor([&] { return !d.isVisible(); })) {
                ADD_FAILURE() << "OK did not close the settings";
                d.reject();
            }
        },
        done);
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+shift+c")}));
    ASSERT_TRUE(waitFor([&] { return done && !QApplication::activeModalWidget(); }));
    ASSERT_FALSE(lastSet.isEmpty());
    EXPECT_EQ(action->shortcut(), lastSet) << "the last key set stays with the command";
    // Back in the window, that key runs the command.
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    const bool before = action->isChecked();
    ASSERT_TRUE(xdo({QStringLiteral("key"), lastPressed}));
    EXPECT_TRUE(waitFor([&] { return action->isChecked() != before; })) << lastPressed.toStdString();
    EXPECT_EQ(Cfg.Main.ZavelBrowser, action->isChecked());
}

// The window of the class that a command opened, once it is on the screen
// and active.
template <class Window>
Window* shownWindow()
{
    Window* shown = nullptr;
    waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<Window*>(top); w && w->isVisible() && wmtest::framed(*w))
                shown = w;
        return shown && shown->isActiveWindow();
    });
    return shown;
}

// Counts the releases of keys other than the modifiers, wherever they go:
// once a key's release has come, its press has been handled.
class ReleaseCounter : public QObject {
public:
    int count = 0;
    ReleaseCounter() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Shift:
            case Qt::Key_Control:
            case Qt::Key_Alt:
            case Qt::Key_Meta:
                break;
            default:
                if (!key->isAutoRepeat())
                    ++count;
            }
        }
        return false;
    }
};

// Rejects a modal window that opens, keeping its class name: none should.
class ModalCloser {
public:
    std::vector<std::string> seen;
    ModalCloser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen.emplace_back(d->metaObject()->className());
                d->reject();
            }
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
};

class KeyPlacesUnderWm : public wmtest::ThreadWindowFixture {
protected:
    static constexpr int kPosts = 30;
    void SetUp() override
    {
        std::string dat;
        for (int i = 1; i <= kPosts; ++i)
            dat += sj("名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> 本文") + std::to_string(i) + " <>" +
                   (i == 1 ? sj("キーのスレッド") : std::string()) + "\n";
        startWith({{"1100000001", dat}});
    }

    // Whether the keys are with w or a widget inside it.
    static bool hasKeys(QWidget* w)
    {
        QWidget* f = QApplication::focusWidget();
        return f && w && (f == w || w->isAncestorOf(f)) && w->window()->isActiveWindow();
    }

    // Where the keys are, for a message.
    static std::string keysAt()
    {
        QWidget* w = QApplication::focusWidget();
        std::string name = w ? w->metaObject()->className() + (" " + w->objectName().toStdString()) : "nothing";
        for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
            name += std::string(" < ") + p->metaObject()->className();
        QWidget* a = QApplication::activeWindow();
        return name + "; active window: " + (a ? a->metaObject()->className() : "none");
    }

    // A menu that a key opened is closed again, and the menu bar left.
    bool closeMenus()
    {
        for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i) {
            // Each Escape closes one menu: the one open before it goes.
            QWidget* const open = QApplication::activePopupWidget();
            if (!xdo({QStringLiteral("key"), QStringLiteral("Escape")}) ||
                !waitFor([open] { return QApplication::activePopupWidget() != open; }))
                continue;
        }
        if (qobject_cast<QMenuBar*>(QApplication::focusWidget()) &&
            !xdo({QStringLiteral("key"), QStringLiteral("Escape")}))
            return false;
        return QApplication::activePopupWidget() == nullptr;
    }
};

TEST_F(KeyPlacesUnderWm, EveryCombinationPassesEveryPlaceThatWatchesKeys)
{
    WebEngineBrowser* b = open("1100000001", kPosts);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(active());
    showEveryPane();
    ThreadListPage* listPage = window->PaneB->activePage();
    ASSERT_NE(listPage, nullptr);

    // The keys that run a command of the window are the commands' own.
    std::vector<Combo> combos;
    for (const Combo& c : combinations()) {
        bool command = false;
        for (const auto* list : {&window->Commands->mainActions(), &window->Commands->subActions()})
            for (QAction* a : *list)
                command = command || a->shortcut() == QKeySequence(c.meant);
        if (!command)
            combos.push_back(c);
    }
    ASSERT_LE(combinations().size() - combos.size(), 3u) << "only a few of them are command keys";

    ReleaseCounter released;
    ModalCloser modals;
    struct Place {
        const char* name;
        std::function<QPoint()> at;  // where the reader clicks to give it the keys
        QWidget* has;                // what then has them
    };
    // Each combination in turn, in each place, the place given the keys
    // again whenever one took them away (a menu, a pane's key).
    const auto pressEverywhere = [&](const std::vector<Place>& places) {
        for (const Place& p : places) {
            SCOPED_TRACE(p.name);
            const auto give = [&] { return wmtest::clickAt(p.at()) && waitFor([&] { return hasKeys(p.has); }); };
            ASSERT_TRUE(give()) << "the place did not take the keys; they are with " << keysAt();
            for (const Combo& c : combos) {
                SCOPED_TRACE(c.pressed.toStdString());
                const int before = released.count;
                ASSERT_TRUE(xdo({QStringLiteral("key"), c.pressed}));
                ASSERT_TRUE(waitFor([&] { return released.count > before; }))
                    << "the key was not handled; the keys are with " << keysAt();
                ASSERT_TRUE(closeMenus());
                if (!hasKeys(p.has)) {
                    ASSERT_TRUE(give()) << "the place did not take the keys back; they are with " << keysAt();
                }
            }
        }
    };
    QWidget* pageInput = b->focusProxy() ? b->focusProxy() : b;
    pressEverywhere({
        {"board tree", [&] { return blankOf(window->PaneA->TreBoard); }, window->PaneA->TreBoard},
        {"thread list", [&] { return blankOf(listPage->view()); }, listPage->view()},
        {"favourite boards", [&] { return blankOf(window->PaneD->LsvBoardBM); }, window->PaneD->LsvBoardBM},
        {"thread-list find box", [&] { return middleOf(window->PaneB->CmbFind); }, window->PaneB->CmbFind},
        {"find bar", [&] { return middleOf(window->PaneC->TlbFind->CmbFind); }, window->PaneC->TlbFind->CmbFind},
        {"address box", [&] { return middleOf(window->UrlBox->CmbURL); }, window->UrlBox->CmbURL},
        {"thread page",
         [&] { return pageInput->mapToGlobal(QPoint(pageInput->width() - 80, pageInput->height() / 2)); }, pageInput},
    });
    if (HasFatalFailure())
        return;

    // The windows of their own that watch keys, opened as the reader opens
    // them, one at a time, each gone after its boxes without its questions
    // about what the keys typed.
    {
        ASSERT_TRUE(window->Commands->execute("ActThreadEdit"));
        QPointer<TDlgEditor> compose = shownWindow<TDlgEditor>();
        ASSERT_NE(compose, nullptr);
        pressEverywhere({
            {"compose body", [&] { return middleOf(compose->MemEditer); }, compose->MemEditer},
            {"compose name", [&] { return middleOf(compose->CmbName); }, compose->CmbName},
        });
        delete compose.data();
    }
    if (HasFatalFailure())
        return;
    {
        ASSERT_TRUE(window->Commands->execute("ActCtrlFind"));
        QPointer<TDlgFind> search = shownWindow<TDlgFind>();
        ASSERT_NE(search, nullptr);
        pressEverywhere({{"search box", [&] { return middleOf(search->CmbFindText); }, search->CmbFindText}});
        if (search)
            search->close();
    }
    if (HasFatalFailure())
        return;
    {
        auto feed = std::make_unique<TDlgEntryRSS>(window.get(), dataRoot() + "rss/");
        feed->setWindowModality(Qt::NonModal);
        feed->show();
        ASSERT_TRUE(wmtest::waitFramed(*feed));
        pressEverywhere({{"feed address", [&] { return middleOf(feed->EdiUrl); }, feed->EdiUrl}});
    }
    EXPECT_TRUE(modals.seen.empty()) << modals.seen.front();
}

// The key page of the settings, opened through its node as a reader does.
void openKeyPage(TDlgConf& d)
{
    QTreeWidgetItem* page = nullptr;
    for (QTreeWidgetItem* item :
         d.TreMenu->findItems(QStringLiteral("キーバインド"), Qt::MatchExactly | Qt::MatchRecursive))
        page = item;
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(clickItem(d.TreMenu, page));
    ASSERT_TRUE(waitFor([&] { return d.TabShortCut->HotKey1->isVisible(); }));
}

// Chooses the command's row and gives the keys to the shortcut box.
void chooseCommand(TDlgConf& d, const char* command)
{
    QTreeWidgetItem* row = rowOf(d.TabShortCut->LsvActionNew, command);
    ASSERT_NE(row, nullptr) << command;
    ASSERT_TRUE(clickItem(d.TabShortCut->LsvActionNew, row));
    ASSERT_TRUE(waitFor([&] { return row->isSelected(); }));
    ASSERT_TRUE(clickButton(d.TabShortCut->HotKey1));
    ASSERT_TRUE(waitFor([&] { return d.TabShortCut->HotKey1->hasFocus(); }));
}

// OK, and the settings are gone however the keys went.
void closeWithOk(TDlgConf& d)
{
    if (!clickButton(d.ButOK) || !waitFor([&] { return !d.isVisible(); }, kLiveness)) {
        ADD_FAILURE() << "OK did not close the settings";
        d.reject();
    }
}

// The display's keyboard layout, set with setxkbmap; "us" again when the
// holder goes, however the test ends.
class Layout {
public:
    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty(); }
    static bool set(const char* name, const char* variant = nullptr)
    {
        QProcess p;
        QStringList args{QStringLiteral("-layout"), QString::fromLatin1(name)};
        if (variant)
            args << QStringLiteral("-variant") << QString::fromLatin1(variant);
        p.start(QStringLiteral("setxkbmap"), args);
        return p.waitForFinished(kLiveness) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    ~Layout() { set("us"); }
};

class KeysRunUnderWm : public KeyCombinationsUnderWm {
protected:
    // Gives the keys to the board tree, where no box keeps any of them.
    void keysToTheBoardTree()
    {
        QWidget* tree = window->PaneA->TreBoard;
        ASSERT_TRUE(wmtest::clickAt(blankOf(window->PaneA->TreBoard)));
        ASSERT_TRUE(waitFor([&] { return tree->hasFocus() && window->isActiveWindow(); }, kLiveness));
    }
    // Presses the keys in the window; true once the command's mark flipped.
    bool runsIt(const char* command, const QString& pressed)
    {
        QAction* a = window->Commands->action(command);
        if (!a)
            return false;
        const bool before = a->isChecked();
        return xdo({QStringLiteral("key"), pressed}) && waitFor([&] { return a->isChecked() != before; }, kLiveness);
    }
    // Alt+L opens the menu スレッド一覧(L), which is closed again.
    bool altLOpensItsMenu()
    {
        if (!xdo({QStringLiteral("key"), QStringLiteral("alt+l")}) ||
            !waitFor([&] { return QApplication::activePopupWidget() == window->MnuThreadList; }, kLiveness))
            return false;
        if (!xdo({QStringLiteral("key"), QStringLiteral("Escape")}) ||
            !waitFor([] { return QApplication::activePopupWidget() == nullptr; }, kLiveness))
            return false;
        // The menu bar may keep the keys after its menu closed.
        if (qobject_cast<QMenuBar*>(QApplication::focusWidget()))
            return xdo({QStringLiteral("key"), QStringLiteral("Escape")}) &&
                   waitFor([] { return !qobject_cast<QMenuBar*>(QApplication::focusWidget()); }, kLiveness);
        return true;
    }
    // Starts again on the same data root, and waits for the window.
    void restartFramed()
    {
        restart();
        ASSERT_TRUE(wmtest::waitFramed(*window));
        ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }, kLiveness));
    }
};

// Keys set in the settings with real presses run their commands in the
// window at once and after a restart; Alt+L, the key of the menu
// スレッド一覧(L), is refused to the settings command with a message naming
// that menu, and goes on opening it.
TEST_F(KeysRunUnderWm, AKeySetRunsItsCommandNowAndAfterARestart)
{
    struct Binding {
        const char* command;
        const char* pressed;
        const char* shown;  // the key as the box shows it
    };
    const Binding bindings[] = {
        {"ActCtrlZavelBrowser", "ctrl+alt+k", "Ctrl+Alt+K"},
        {"ActShowIEHint", "shift+7", "Shift+7"},
        {"ActShowDockFixed", "alt+y", "Alt+Y"},
    };
    const QKeySequence settingsKey = window->Commands->action("ActCtrlConf")->shortcut();
    ASSERT_FALSE(settingsKey.isEmpty());
    bool done = false;
    std::vector<std::string> told;
    whenOpen<TDlgConf>(
        [&](TDlgConf& d) {
            mainwintest::BoxAnswerer ok(QMessageBox::Ok);
            const auto run = [&] {
                openKeyPage(d);
                ASSERT_NO_FATAL_FAILURE(chooseCommand(d, "ActCtrlConf"));
                ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+l")}));
                ASSERT_TRUE(waitFor([&] { return d.TabShortCut->HotKey1->text() == QStringLiteral("Alt+L"); }, kLiveness));
                ASSERT_TRUE(clickButton(d.TabShortCut->ButShortCutSet));
                ASSERT_TRUE(waitFor([&] { return !ok.texts.empty(); }, kLiveness));
                for (const Binding& b : bindings) {
                    SCOPED_TRACE(b.command);
                    ASSERT_NO_FATAL_FAILURE(chooseCommand(d, b.command));
                    ASSERT_TRUE(xdo({QStringLiteral("key"), QString::fromLatin1(b.pressed)}));
                    ASSERT_TRUE(waitFor([&] { return d.TabShortCut->HotKey1->text() == QLatin1String(b.shown); }, kLiveness))
                        << d.TabShortCut->HotKey1->text().toStdString();
                    ASSERT_TRUE(clickButton(d.TabShortCut->ButShortCutSet));
                    QAction* a = window->Commands->action(b.command);
                    ASSERT_TRUE(waitFor([&] { return a->shortcut() == d.TabShortCut->HotKey1->keySequence(); }, kLiveness));
                }
            };
            run();
            told = ok.texts;
            closeWithOk(d);
        },
        done);
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+shift+c")}));
    ASSERT_TRUE(waitFor([&] { return done && !QApplication::activeModalWidget(); }, kLiveness));
    if (HasFatalFailure())
        return;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Alt+L はメニュー「スレッド一覧(L)」を開くキーなので、設定できません。");
    EXPECT_EQ(window->Commands->action("ActCtrlConf")->shortcut(), settingsKey);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as set" : "after a restart");
        if (run == 1) {
            mainwintest::BoxAnswerer ok(QMessageBox::Ok);
            ASSERT_NO_FATAL_FAILURE(restartFramed());
            EXPECT_TRUE(ok.texts.empty()) << ok.texts.front();
        }
        ASSERT_NO_FATAL_FAILURE(keysToTheBoardTree());
        EXPECT_TRUE(altLOpensItsMenu());
        for (const Binding& b : bindings)
            EXPECT_TRUE(runsIt(b.command, QString::fromLatin1(b.pressed))) << b.pressed;
        EXPECT_EQ(window->Commands->action("ActCtrlConf")->shortcut(), settingsKey);
    }
}

// A key file that gives the settings command Alt+L, the key of the menu
// スレッド一覧(L), and two commands one key: at start the reader is told
// once, the menu keeps its key, and the first command in the list keeps the
// shared one and runs from it.
TEST_F(KeysRunUnderWm, AStoredKeyThatCannotRunIsToldAndTheMenuKeepsIt)
{
    const uint16_t ctrlAltK = kShortCutCtrl | kShortCutAlt | 'K';
    testsupport::writeFile(conf("ShortCut.ini"),
                           "ActCtrlConf=" + std::to_string(kShortCutAlt | 'L') + "\r\nActShowDockFixed=" +
                               std::to_string(ctrlAltK) + "\r\nActShowIEHint=" + std::to_string(ctrlAltK) + "\r\n");
    mainwintest::BoxAnswerer ok(QMessageBox::Ok);
    ASSERT_NO_FATAL_FAILURE(restartFramed());
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_NE(ok.texts[0].find("メニュー「スレッド一覧(L)」"), std::string::npos) << ok.texts[0];
    EXPECT_TRUE(window->Commands->action("ActCtrlConf")->shortcut().isEmpty());
    ASSERT_NO_FATAL_FAILURE(keysToTheBoardTree());
    EXPECT_TRUE(altLOpensItsMenu());
    const bool ieHint = window->Commands->action("ActShowIEHint")->isChecked();
    EXPECT_TRUE(runsIt("ActShowDockFixed", QStringLiteral("ctrl+alt+k")));
    EXPECT_EQ(window->Commands->action("ActShowIEHint")->isChecked(), ieHint);
    EXPECT_EQ(ok.texts.size(), 1u) << "told once";
}

// The box records the key the reader pressed and nothing else. Shift with
// the keypad's Home (with Num Lock on or off) and the keypad's 7 are not
// taken for the main row's Shift+7 or 7: no keypad key is, as none can be
// told apart from the main keys when pressed. AltGr+Q (German layout) is
// not taken for Q. The box keeps the key it had, the note under it says
// why, and in the window (and after a restart) the key set runs the
// command while Shift+7 and Q do not. (An accent key is refused alike: see
// the test after this one.)
TEST_F(KeysRunUnderWm, TheBoxTakesOnlyTheKeyPressed)
{
    if (!Layout::available())
        GTEST_SKIP() << "setxkbmap is not installed (scripts/deps.sh installs it)";
    Layout layout;
    ASSERT_TRUE(Layout::set("us"));
    const char* const command = "ActShowDockFixed";
    const QKeySequence set(QStringLiteral("Ctrl+Alt+K"));
    bool done = false;
    whenOpen<TDlgConf>(
        [&](TDlgConf& d) {
            mainwintest::BoxAnswerer ok(QMessageBox::Ok);
            const auto run = [&] {
                openKeyPage(d);
                ASSERT_NO_FATAL_FAILURE(chooseCommand(d, command));
                ShortcutBox* box = d.TabShortCut->HotKey1;
                QLabel* note = d.TabShortCut->LblShortCutNote;
                ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
                ASSERT_TRUE(waitFor([&] { return box->keySequence() == set; }, kLiveness));
                ASSERT_TRUE(clickButton(d.TabShortCut->ButShortCutSet));
                QAction* a = window->Commands->action(command);
                ASSERT_TRUE(waitFor([&] { return a->shortcut() == set; }, kLiveness));
                ASSERT_TRUE(waitFor([&] { return box->hasFocus(); }, kLiveness));
                // xdotool turns Num Lock on for the keypad's 7 and leaves it
                // so; Shift with the keypad's Home comes with it on, then off.
                for (const char* pressed : {"shift+KP_Home", "KP_7", "shift+KP_Home", "KP_Home", "shift+KP_Home"}) {
                    SCOPED_TRACE(pressed);
                    note->clear();
                    ASSERT_TRUE(xdo({QStringLiteral("key"), QString::fromLatin1(pressed)}));
                    EXPECT_TRUE(waitFor([&] { return note->text().contains(QStringLiteral("テンキー")); }, kLiveness))
                        << note->text().toStdString();
                    EXPECT_EQ(box->keySequence(), set) << box->keySequence().toString().toStdString();
                }
                ASSERT_TRUE(Layout::set("de"));
                note->clear();
                // AltGr+Q types "@" in this layout.
                ASSERT_TRUE(xdo({QStringLiteral("keydown"), QStringLiteral("ISO_Level3_Shift")}) &&
                            xdo({QStringLiteral("key"), QStringLiteral("q")}) &&
                            xdo({QStringLiteral("keyup"), QStringLiteral("ISO_Level3_Shift")}));
                EXPECT_TRUE(waitFor([&] { return note->text().contains(QStringLiteral("AltGr")); }, kLiveness))
                    << note->text().toStdString();
                EXPECT_EQ(box->keySequence(), set) << box->keySequence().toString().toStdString();
                EXPECT_EQ(box->text(), set.toString(QKeySequence::NativeText));
                ASSERT_TRUE(Layout::set("us"));
                // 設定 gives the command the key the box shows, as it had.
                ASSERT_TRUE(clickButton(d.TabShortCut->ButShortCutSet));
                ASSERT_TRUE(waitFor([&] { return box->hasFocus(); }, kLiveness));
                EXPECT_EQ(a->shortcut(), set);
            };
            run();
            closeWithOk(d);
        },
        done);
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+shift+c")}));
    ASSERT_TRUE(waitFor([&] { return done && !QApplication::activeModalWidget(); }, kLiveness));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Layout::set("us"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "as set" : "after a restart");
        if (run == 1) {
            ASSERT_NO_FATAL_FAILURE(restartFramed());
        }
        ASSERT_NO_FATAL_FAILURE(keysToTheBoardTree());
        EXPECT_EQ(window->Commands->action(command)->shortcut(), set);
        // Shift+7 and Q are other keys: once a key's release has come, it
        // has been handled, and the command did not run.
        for (const char* other : {"shift+7", "q"}) {
            SCOPED_TRACE(other);
            ReleaseCounter released;
            const bool before = window->Commands->action(command)->isChecked();
            ASSERT_TRUE(xdo({QStringLiteral("key"), QString::fromLatin1(other)}));
            ASSERT_TRUE(waitFor([&] { return released.count > 0; }, kLiveness));
            EXPECT_EQ(window->Commands->action(command)->isChecked(), before);
        }
        EXPECT_TRUE(runsIt(command, QStringLiteral("ctrl+alt+k")));
    }
}

// An accent key of the layout (the international US one: an accent, then
// "e", types "é") comes to the box as the key it is, not as the start of a
// character: the box keeps its key and the note says why, the letter after
// it is recorded as its own key, and the box never shows a composed
// character beside a key. 設定 gives the command the key shown.
TEST_F(KeysRunUnderWm, AnAccentKeyComposesNothingInTheBox)
{
    if (!Layout::available())
        GTEST_SKIP() << "setxkbmap is not installed (scripts/deps.sh installs it)";
    Layout layout;
    ASSERT_TRUE(Layout::set("us", "intl"));
    const char* const command = "ActShowDockFixed";
    const QKeySequence shiftF2(QStringLiteral("Shift+F2"));
    const QKeySequence e(QStringLiteral("E"));
    bool done = false;
    whenOpen<TDlgConf>(
        [&](TDlgConf& d) {
            mainwintest::BoxAnswerer ok(QMessageBox::Ok);
            const auto run = [&] {
                openKeyPage(d);
                ASSERT_NO_FATAL_FAILURE(chooseCommand(d, command));
                ShortcutBox* box = d.TabShortCut->HotKey1;
                QLabel* note = d.TabShortCut->LblShortCutNote;
                ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("shift+F2")}));
                ASSERT_TRUE(waitFor([&] { return box->keySequence() == shiftF2; }, kLiveness));
                note->clear();
                ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("dead_acute")}));
                EXPECT_TRUE(waitFor([&] { return note->text().contains(QStringLiteral("デッドキー")); }, kLiveness))
                    << note->text().toStdString();
                EXPECT_EQ(box->text().toStdString(), shiftF2.toString(QKeySequence::NativeText).toStdString());
                ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("e")}));
                EXPECT_TRUE(waitFor([&] { return box->keySequence() == e; }, kLiveness))
                    << box->text().toStdString();
                EXPECT_EQ(box->text().toStdString(), box->keySequence().toString(QKeySequence::NativeText).toStdString());
                ASSERT_TRUE(clickButton(d.TabShortCut->ButShortCutSet));
                QAction* a = window->Commands->action(command);
                EXPECT_TRUE(waitFor([&] { return a->shortcut() == e; }, kLiveness))
                    << a->shortcut().toString().toStdString();
                EXPECT_EQ(box->text().toStdString(), e.toString(QKeySequence::NativeText).toStdString());
                EXPECT_TRUE(ok.texts.empty()) << ok.texts.front();
            };
            run();
            closeWithOk(d);
        },
        done);
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+shift+c")}));
    ASSERT_TRUE(waitFor([&] { return done && !QApplication::activeModalWidget(); }, kLiveness));
}

}  // namespace
