// Alt, Ctrl and Shift, alone and in pairs, with a letter, a digit and a
// function key, pressed through the X server as a reader presses them. The
// settings dialog's shortcut box records each as pressed, and 設定 gives it
// to the chosen command; every other place that looks at keys on their way
// (the window-wide filters, the boxes and lists that watch Enter or Delete,
// the thread page and its popups) lets each pass without ending or
// stalling the program.
#include "mainwin/MainWindowFixture.h"

#include <QAction>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include "WmSupport.h"
#include "dialogs/TDlgConf.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/ShortCutCode.h"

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
    } keys[] = {{"l", Qt::Key_L}, {"t", Qt::Key_T}, {"7", Qt::Key_7}, {"F7", Qt::Key_F7}};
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

bool clickButton(QWidget* button) { return wmtest::clickAt(button->mapToGlobal(button->rect().center())); }

// The row of a command in a key list.
QTreeWidgetItem* rowOf(QTreeWidget* list, const char* name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String(name))
            return list->topLevelItem(i);
    return nullptr;
}

class KeyCombinationsUnderWm : public mainwintest::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!wmtest::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        MainWindowFixture::SetUp();
        writeBoardList(20);
        writeConfig("Form_Left=60\r\nForm_Top=60\r\nForm_Width=1200\r\nForm_Height=800\r\n");
        start();
        ASSERT_TRUE(wmtest::waitFramed(*window));
    }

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
    const std::vector<Combo> combos = combinations();
    bool done = false;
    QKeySequence lastSet;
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
    EXPECT_FALSE(lastSet.isEmpty());
    EXPECT_EQ(action->shortcut(), lastSet) << "the last key set stays with the command";
}

}  // namespace
