// Alt, Ctrl and Shift, alone and in pairs, with a letter, a digit and a
// function key, pressed through the X server as a reader presses them. The
// settings dialog's shortcut box records each as pressed, and 設定 gives it
// to the chosen command; every other place that looks at keys on their way
// (the window-wide filters, the boxes and lists that watch Enter or Delete,
// the thread page, the compose, search and feed windows) lets each pass
// without ending or stalling the program.
#include "MainWindowUnderWm.h"
#include "ThreadWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QKeySequenceEdit>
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
    return !r.isEmpty() && wmtest::clickAt(tree->viewport()->mapToGlobal(r.center()));
}

bool clickButton(QWidget* button) { return wmtest::clickAt(middleOf(button)); }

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
                ASSERT_TRUE(waitFor([&] { return d.HotKey1->isVisible(); }));
                QTreeWidgetItem* row = rowOf(d.LsvActionNew, command);
                ASSERT_NE(row, nullptr);
                ASSERT_TRUE(clickItem(d.LsvActionNew, row));
                ASSERT_TRUE(waitFor([&] { return row->isSelected(); }));
                ASSERT_TRUE(clickButton(d.HotKey1));
                ASSERT_TRUE(waitFor([&] { return d.HotKey1->hasFocus(); }));
                for (const Combo& c : combos) {
                    SCOPED_TRACE(c.pressed.toStdString());
                    const QKeySequence meant(c.meant);
                    ASSERT_TRUE(xdo({QStringLiteral("key"), c.pressed}));
                    EXPECT_TRUE(waitFor([&] { return d.HotKey1->keySequence() == meant; }))
                        << "the box shows " << d.HotKey1->keySequence().toString().toStdString();
                    if (d.HotKey1->keySequence() != meant)
                        continue;
                    ASSERT_TRUE(clickButton(d.ButShortCutSet));
                    EXPECT_TRUE(waitFor([&] { return action->shortcut() == meant; }))
                        << "the command has " << action->shortcut().toString().toStdString();
                    EXPECT_EQ(row->text(3).toStdString(), shortCutToText(keySequenceToShortCut(meant)));
                    lastSet = meant;
                    lastPressed = c.pressed;
                    // 設定 gives the keys back to the box.
                    ASSERT_TRUE(waitFor([&] { return d.HotKey1->hasFocus(); }));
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
        for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i)
            if (!xdo({QStringLiteral("key"), QStringLiteral("Escape")}) ||
                !waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000))
                continue;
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

}  // namespace
