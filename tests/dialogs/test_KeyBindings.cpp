// The key page and the gesture page: keys move between commands at once,
// ShortCut.ini waits for Apply; gestures are saved at every change.
#include <QFontMetrics>
#include <QApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "DialogsFixture.h"
#include "dialogs/keys/GesturePage.h"
#include "dialogs/keys/KeyBindingPage.h"
#include "dialogs/keys/ShortcutBox.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/settings/GestureFile.h"

using namespace dialogstest;
using testsupport::readFile;

namespace {

QTreeWidgetItem* rowOf(QTreeWidget* list, const char* name) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == QLatin1String(name)) return list->topLevelItem(i);
    return nullptr;
}

void choose(QTreeWidget* list, const char* name) {
    list->clearSelection();
    QTreeWidgetItem* row = rowOf(list, name);
    ASSERT_NE(row, nullptr) << name;
    row->setSelected(true);
}

}  // namespace

class KeyPage : public DlgConfTest {
protected:
    void SetUp() override {
        DlgConfTest::SetUp();
        Cfg.GestureList = DefaultGestureLines();
    }
};

TEST_F(KeyPage, ListsEveryCommandButSeparatorsAndTheLast) {
    auto d = open(11);
    EXPECT_EQ(d->TabShortCut->LsvActionNew->topLevelItemCount(), 6);
    EXPECT_EQ(rowOf(d->TabShortCut->LsvActionNew, "ActRSSRefresh"), nullptr);
    EXPECT_EQ(rowOf(d->TabMouse->LsvAction, "ActRSSRefresh"), nullptr);
    QTreeWidgetItem* row = rowOf(d->TabShortCut->LsvActionOld, "ActThreadPageClose");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1), QStringLiteral("スレッド(T)"));
    EXPECT_EQ(row->text(2), QStringLiteral("アクティブなタブを閉じる(W)"));
    EXPECT_EQ(row->text(3), QStringLiteral("Ctrl+W"));
    EXPECT_TRUE(d->TabShortCut->LsvActionNew->selectedItems().isEmpty());
    // No key is an empty box, not the toolkit's English placeholder.
    ShortcutBox* keyEdit = d->TabShortCut->HotKey1;
    EXPECT_TRUE(keyEdit->placeholderText().isEmpty()) << keyEdit->placeholderText().toStdString();
    EXPECT_TRUE(keyEdit->text().isEmpty());
}

// At a large font the captions and keys show whole in their columns.
TEST_F(KeyPage, ColumnsFitTheirTextsAtTheFont) {
    const QFont before = QApplication::font();
    QFont big = before;
    big.setPointSize(14);
    QApplication::setFont(big);
    auto d = open(11);
    QApplication::setFont(before);
    for (QTreeWidget* t : {d->TabShortCut->LsvActionOld, d->TabShortCut->LsvActionNew}) {
        const QFontMetrics fm(t->font());
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            for (int c = 1; c < t->columnCount(); ++c)
                EXPECT_GT(t->columnWidth(c), fm.horizontalAdvance(t->topLevelItem(i)->text(c)))
                    << t->objectName().toStdString() << " " << t->topLevelItem(i)->text(c).toStdString();
    }
}

// Two commands never share a key (neither would run from it): キャンセル
// leaves both as they were.
TEST_F(KeyPage, MovingAKeyAsksAndFollowsTheAnswer) {
    struct Case {
        int answer;
        bool moved;
    };
    for (const Case c : {Case{idOk, true}, Case{idCancel, false}}) {
        SCOPED_TRACE(c.answer);
        host = FakeHost();
        boxes.texts.clear();
        boxes.answer = c.answer;
        auto d = open(11);
        const uint16_t ctrlW = host.commandKey("ActThreadPageClose");
        choose(d->TabShortCut->LsvActionNew, "ActThreadBack");
        d->TabShortCut->HotKey1->setKeySequence(QKeySequence(QStringLiteral("Ctrl+W")));
        d->TabShortCut->ButShortCutSetClick();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(sj("」に設定されています。")), std::string::npos);
        EXPECT_EQ(host.commandKey("ActThreadBack"), c.moved ? ctrlW : 0);
        EXPECT_EQ(host.commandKey("ActThreadPageClose"), c.moved ? 0 : ctrlW);
        EXPECT_EQ(rowOf(d->TabShortCut->LsvActionOld, "ActThreadPageClose")->text(3),
                  c.moved ? QString() : QStringLiteral("Ctrl+W"));
        EXPECT_EQ(rowOf(d->TabShortCut->LsvActionNew, "ActThreadBack")->text(3),
                  c.moved ? QStringLiteral("Ctrl+W") : QString());
        EXPECT_EQ(rowOf(d->TabShortCut->LsvActionNew, "ActThreadPageClose")->text(3),
                  c.moved ? QString() : QStringLiteral("Ctrl+W"));
        // The dialog's Cancel keeps the keys on the commands but writes no key file.
        d->ButCanselClick();
        EXPECT_EQ(host.saves, 0);
        EXPECT_EQ(host.commandKey("ActThreadBack"), c.moved ? ctrlW : 0);
    }
}

TEST_F(KeyPage, NoKeyRemovesTheChosenCommandsKeyAndDefaultRestores) {
    auto d = open(11);
    choose(d->TabShortCut->LsvActionNew, "ActCtrlRoundAll");
    d->TabShortCut->LsvActionNewChange();
    EXPECT_EQ(d->TabShortCut->HotKey1->keySequence(), QKeySequence(QStringLiteral("Ctrl+R")));
    d->TabShortCut->HotKey1->clear();
    d->TabShortCut->ButShortCutSetClick();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(host.commandKey("ActCtrlRoundAll"), 0);
    // A key of a command the default list does not name stays.
    const uint16_t f5 = host.keyOf(QKeySequence(QStringLiteral("F5")));
    host.setCommandKey("ActThreadForward", f5);
    d->TabShortCut->ButShortCutDefaClick();
    EXPECT_EQ(host.keyText(host.commandKey("ActCtrlRoundAll")), "Ctrl+R");
    EXPECT_EQ(host.commandKey("ActThreadForward"), f5);
    EXPECT_EQ(rowOf(d->TabShortCut->LsvActionNew, "ActCtrlRoundAll")->text(3), QStringLiteral("Ctrl+R"));
    d->ButApplyClick();
    EXPECT_EQ(host.saves, 1);
}

TEST_F(KeyPage, RecorderButtonsStandInACross) {
    auto d = open(12);
    d->resize(900, 650);
    d->show();
    QApplication::processEvents();
    auto centre = [&d](const char* name) {
        const QWidget* b = d->findChild<QWidget*>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b ? b->mapTo(d.get(), b->rect().center()) : QPoint();
    };
    const QPoint up = centre("ButUp"), left = centre("ButLeft"), clear = centre("ButClear"),
                 right = centre("ButRight"), down = centre("ButDown");
    EXPECT_EQ(up.x(), clear.x());
    EXPECT_EQ(down.x(), clear.x());
    EXPECT_LT(up.y(), clear.y());
    EXPECT_GT(down.y(), clear.y());
    EXPECT_EQ(left.y(), clear.y());
    EXPECT_EQ(right.y(), clear.y());
    EXPECT_LT(left.x(), clear.x());
    EXPECT_GT(right.x(), clear.x());
}

TEST_F(KeyPage, RecorderNeverRepeatsAnArrow) {
    auto d = open(12);
    d->TabMouse->ButArrowClick(gesture::down());
    d->TabMouse->ButArrowClick(gesture::down());
    EXPECT_EQ(d->TabMouse->EdtGesture->text(), QStringLiteral("↓"));
    d->TabMouse->ButArrowClick(gesture::left());
    d->TabMouse->ButArrowClick(gesture::down());
    EXPECT_EQ(d->TabMouse->EdtGesture->text(), QStringLiteral("↓←↓"));
    d->TabMouse->ButArrowClick(std::string());
    EXPECT_EQ(d->TabMouse->EdtGesture->text(), QString());
}

TEST_F(KeyPage, GesturesAreSavedAtEveryChange) {
    const std::string file = Cfg.ConfPath + "MouseGesture.ini";
    auto d = open(12);
    EXPECT_EQ(d->TabMouse->LsvGestureNew->topLevelItemCount(), 6);
    EXPECT_EQ(d->TabMouse->LsvGestureNew->topLevelItem(0)->text(1), QStringLiteral("コントロール"));
    EXPECT_EQ(d->TabMouse->LsvGestureNew->topLevelItem(5)->text(1), QString());  // a category without "(&"

    struct Refusal {
        const char* command;
        std::vector<std::string> arrows;
        const char* message;
    };
    for (const Refusal& r : {Refusal{nullptr, {gesture::left()}, "登録するアクションを選択して下さい。"},
                             Refusal{"ActThreadBack", {}, "ジェスチャを指定して下さい。"},
                             Refusal{"ActThreadBack", {gesture::up(), gesture::down()},
                                     "このジェスチャは既に登録されています。"}}) {
        SCOPED_TRACE(r.message);
        boxes.texts.clear();
        d->TabMouse->LsvAction->clearSelection();
        if (r.command) choose(d->TabMouse->LsvAction, r.command);
        d->TabMouse->ButArrowClick(std::string());
        for (const auto& a : r.arrows) d->TabMouse->ButArrowClick(a);
        d->TabMouse->Button2Click();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], sj(r.message));
        EXPECT_FALSE(testsupport::fileExists(file));
    }

    choose(d->TabMouse->LsvAction, "ActThreadBack");
    d->TabMouse->ButArrowClick(std::string());
    d->TabMouse->ButArrowClick(gesture::left());
    d->TabMouse->ButArrowClick(gesture::up());
    d->TabMouse->Button2Click();
    EXPECT_EQ(d->TabMouse->EdtGesture->text(), QString());
    auto lines = testsupport::linesOf(readFile(file));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines.back(), sj("←↑=ActThreadBack"));
    EXPECT_EQ(readFile(file).substr(readFile(file).size() - 2), "\r\n");

    // Delete the first default line.
    boxes.texts.clear();
    d->TabMouse->LsvGestureNew->clearSelection();
    d->TabMouse->LsvGestureNew->topLevelItem(0)->setSelected(true);
    d->TabMouse->ButDeleteClick();
    EXPECT_TRUE(boxes.texts.empty());
    lines = testsupport::linesOf(readFile(file));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], sj("↓↑=ActRSSRefreshAll"));
    EXPECT_EQ(d->TabMouse->LsvGestureNew->topLevelItemCount(), 6);

    // Reset: a question, then the six defaults.
    boxes.answer = idCancel;
    d->TabMouse->ButDefaultClick();
    EXPECT_EQ(testsupport::linesOf(readFile(file)).size(), 6u);
    EXPECT_EQ(testsupport::linesOf(readFile(file))[0], sj("↓↑=ActRSSRefreshAll"));
    boxes.answer = idOk;
    d->TabMouse->ButDefaultClick();
    EXPECT_EQ(readFile(file), DefaultGestureLines().text());
    // Cancel undoes nothing of it.
    d->ButCanselClick();
    EXPECT_EQ(Cfg.GestureList.text(), DefaultGestureLines().text());
}

TEST_F(KeyPage, LinesOfUnknownCommandsStayInTheFileButAreNotShown) {
    Cfg.GestureList.add(sj("↑=NoSuchCommand"));
    auto d = open(12);
    EXPECT_EQ(d->TabMouse->LsvGestureNew->topLevelItemCount(), 6);
    choose(d->TabMouse->LsvAction, "ActThreadBack");
    d->TabMouse->ButArrowClick(gesture::right());
    d->TabMouse->ButArrowClick(gesture::down());
    d->TabMouse->Button2Click();
    EXPECT_NE(readFile(Cfg.ConfPath + "MouseGesture.ini").find(sj("↑=NoSuchCommand")), std::string::npos);
}

namespace {

// Presses a key as a keyboard does: each modifier key first, its press
// carrying the modifiers held before it, then the key with all of them.
void pressAsAKeyboard(QWidget* box, Qt::KeyboardModifiers mods, Qt::Key key) {
    const std::pair<Qt::KeyboardModifier, Qt::Key> modifierKeys[] = {
        {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}, {Qt::ShiftModifier, Qt::Key_Shift}};
    Qt::KeyboardModifiers held = mods & Qt::KeypadModifier;
    for (const auto& [mod, modKey] : modifierKeys) {
        if (!(mods & mod)) continue;
        QKeyEvent down(QEvent::KeyPress, modKey, held);
        QApplication::sendEvent(box, &down);
        held |= mod;
    }
    if (key == Qt::Key_unknown) return;
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(box, &down);
}

}  // namespace

// The box keeps a key with its modifiers as pressed, Shift alone and Alt
// alone among them; a modifier pressed alone is no key.
TEST_F(KeyPage, TheKeyBoxKeepsEachKeyAsPressed) {
    auto d = open(11);
    struct Case {
        Qt::KeyboardModifiers pressed;
        Qt::Key key;
    };
    const Case cases[] = {
        {Qt::ShiftModifier, Qt::Key_A},
        {Qt::AltModifier, Qt::Key_L},
        {Qt::AltModifier, Qt::Key_F4},
        {Qt::ShiftModifier, Qt::Key_F5},
        {Qt::AltModifier, Qt::Key_Delete},
        {Qt::NoModifier, Qt::Key_F5},
        {Qt::ShiftModifier | Qt::AltModifier, Qt::Key_F},
        {Qt::ControlModifier, Qt::Key_W},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_O},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_K},
        {Qt::AltModifier, Qt::Key_7},
    };
    for (const Case& c : cases) {
        const QKeySequence meant(QKeyCombination(c.pressed, c.key));
        SCOPED_TRACE(meant.toString().toStdString());
        d->TabShortCut->HotKey1->clear();
        pressAsAKeyboard(d->TabShortCut->HotKey1, c.pressed, c.key);
        EXPECT_EQ(d->TabShortCut->HotKey1->keySequence(), meant) << d->TabShortCut->HotKey1->keySequence().toString().toStdString();
        // The box shows the one key, with no mark that more may follow.
        EXPECT_EQ(d->TabShortCut->HotKey1->text(), meant.toString(QKeySequence::NativeText));
    }
    // A second key pressed at once takes the place of the first, shown alone.
    d->TabShortCut->HotKey1->clear();
    pressAsAKeyboard(d->TabShortCut->HotKey1, Qt::AltModifier, Qt::Key_L);
    pressAsAKeyboard(d->TabShortCut->HotKey1, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F7);
    const QKeySequence last(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F7));
    EXPECT_EQ(d->TabShortCut->HotKey1->text(), last.toString(QKeySequence::NativeText));
    for (Qt::KeyboardModifiers alone : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                        Qt::ControlModifier | Qt::AltModifier}) {
        d->TabShortCut->HotKey1->clear();
        pressAsAKeyboard(d->TabShortCut->HotKey1, alone, Qt::Key_unknown);
        EXPECT_TRUE(d->TabShortCut->HotKey1->keySequence().isEmpty()) << d->TabShortCut->HotKey1->keySequence().toString().toStdString();
    }
}

TEST_F(KeyPage, TheKeyBoxStoresShiftAndAltKeysAsPressed) {
    auto d = open(11);
    QTreeWidgetItem* row = rowOf(d->TabShortCut->LsvActionNew, "ActThreadPageClose");
    ASSERT_NE(row, nullptr);
    d->TabShortCut->LsvActionNew->setCurrentItem(row);
    struct Case {
        Qt::KeyboardModifiers mods;
        Qt::Key key;
        const char* stored;
    };
    const Case cases[] = {
        {Qt::ShiftModifier, Qt::Key_F6, "Shift+F6"},
        {Qt::AltModifier, Qt::Key_F7, "Alt+F7"},
        {Qt::AltModifier, Qt::Key_L, "Alt+L"},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F8, "Ctrl+Shift+F8"},
    };
    for (const Case& c : cases) {
        d->TabShortCut->HotKey1->clear();
        pressAsAKeyboard(d->TabShortCut->HotKey1, c.mods, c.key);
        EXPECT_EQ(d->TabShortCut->HotKey1->keySequence(), QKeySequence(QString::fromLatin1(c.stored))) << c.stored;
        d->TabShortCut->ButShortCutSet->click();
        EXPECT_EQ(row->text(3), QKeySequence(QString::fromLatin1(c.stored)).toString()) << c.stored;
        EXPECT_EQ(host.find("ActThreadPageClose")->key, host.keyOf(QKeySequence(QString::fromLatin1(c.stored))))
            << c.stored;
    }
}

// A key no command can hold is not recorded: the box keeps what it showed
// and the note under it says why. A keypad key stays the keypad's, and
// Backspace alone empties the box.
TEST_F(KeyPage, TheKeyBoxTakesNoKeyItCannotName) {
    auto d = open(11);
    ShortcutBox* box = d->TabShortCut->HotKey1;
    const QKeySequence ctrlW(QStringLiteral("Ctrl+W"));
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* text;
        const char* why;  // a piece of the note
    };
    const Case cases[] = {
        {"AltGr+Q", Qt::Key_At, Qt::GroupSwitchModifier, "@", "AltGr"},
        {"Super+A", Qt::Key_A, Qt::MetaModifier, "a", "Windows"},
        {"dead acute", Qt::Key_Dead_Acute, Qt::NoModifier, "", "デッドキー"},
        {"compose", Qt::Key_Multi_key, Qt::NoModifier, "", "デッドキー"},
        {"unknown", Qt::Key_unknown, Qt::ControlModifier, "", "できません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->setKeySequence(ctrlW);
        d->TabShortCut->LblShortCutNote->clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
        QApplication::sendEvent(box, &press);
        EXPECT_EQ(box->keySequence(), ctrlW);
        EXPECT_EQ(box->text(), ctrlW.toString(QKeySequence::NativeText));
        EXPECT_TRUE(d->TabShortCut->LblShortCutNote->text().contains(QString::fromUtf8(c.why)))
            << d->TabShortCut->LblShortCutNote->text().toStdString();
    }
    // A key it can name takes the place, and the note goes.
    pressAsAKeyboard(box, Qt::ControlModifier | Qt::AltModifier, Qt::Key_K);
    EXPECT_EQ(box->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_TRUE(d->TabShortCut->LblShortCutNote->text().isEmpty());
    // A keypad key is told apart from the main keys by no shortcut: the
    // keypad's 7 with Shift is not taken for the main row's Shift+7.
    pressAsAKeyboard(box, Qt::ShiftModifier | Qt::KeypadModifier, Qt::Key_7);
    EXPECT_EQ(box->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_TRUE(d->TabShortCut->LblShortCutNote->text().contains(QStringLiteral("テンキー")));
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(box, &backspace);
    EXPECT_TRUE(box->keySequence().isEmpty());
    EXPECT_TRUE(box->text().isEmpty());
}

// The box shows only the key it holds: it tells the input method it takes
// no text, so an accent key and the letter after it come as keys, and text
// composed all the same (a commit, a composition under way) never reaches
// it. 設定 then gives the command the key shown.
TEST_F(KeyPage, TheKeyBoxTakesNoComposedText) {
    auto d = open(11);
    ShortcutBox* box = d->TabShortCut->HotKey1;
    choose(d->TabShortCut->LsvActionNew, "ActThreadPageClose");
    const QKeySequence shiftF2(QStringLiteral("Shift+F2"));
    const std::string shown = shiftF2.toString(QKeySequence::NativeText).toStdString();
    pressAsAKeyboard(box, Qt::ShiftModifier, Qt::Key_F2);
    ASSERT_EQ(box->keySequence(), shiftF2);

    QInputMethodQueryEvent asked(Qt::ImEnabled);
    QApplication::sendEvent(box, &asked);
    EXPECT_FALSE(asked.value(Qt::ImEnabled).toBool());

    struct Case {
        const char* name;
        const char* preedit;
        const char* commit;
    };
    const Case cases[] = {
        {"an accent composed", "", "é"},
        {"a composition under way", "か", ""},
        {"a composition committed", "", "漢字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QInputMethodEvent composed(QString::fromUtf8(c.preedit), {});
        composed.setCommitString(QString::fromUtf8(c.commit));
        QApplication::sendEvent(box, &composed);
        EXPECT_EQ(box->text().toStdString(), shown);
        EXPECT_EQ(box->displayText().toStdString(), shown);
        EXPECT_EQ(box->keySequence(), shiftF2);
    }
    // The composition ends; the box still shows the key alone.
    QInputMethodEvent ended;
    QApplication::sendEvent(box, &ended);
    EXPECT_EQ(box->text().toStdString(), shown);

    d->TabShortCut->ButShortCutSet->click();
    EXPECT_EQ(host.find("ActThreadPageClose")->key, host.keyOf(shiftF2));
    EXPECT_EQ(rowOf(d->TabShortCut->LsvActionNew, "ActThreadPageClose")->text(3), QStringLiteral("Shift+F2"));
}

// A key that a menu (or a box, or a pane) of the window holds would run
// neither: 設定 refuses it with a message naming the holder, and the note
// says so as soon as the key is pressed.
TEST_F(KeyPage, AKeyTheWindowHoldsIsRefusedNamingIt) {
    host.holders["Alt+L"] = "メニュー「スレッド一覧(L)」を開くキー";
    auto d = open(11);
    choose(d->TabShortCut->LsvActionNew, "ActThreadPageClose");
    const uint16_t ctrlW = host.commandKey("ActThreadPageClose");
    pressAsAKeyboard(d->TabShortCut->HotKey1, Qt::AltModifier, Qt::Key_L);
    EXPECT_EQ(d->TabShortCut->LblShortCutNote->text(),
              QStringLiteral("Alt+L はメニュー「スレッド一覧(L)」を開くキーなので、設定できません。"));
    d->TabShortCut->ButShortCutSetClick();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(sjisToQString(boxes.texts[0]),
              QStringLiteral("Alt+L はメニュー「スレッド一覧(L)」を開くキーなので、設定できません。"));
    EXPECT_EQ(host.commandKey("ActThreadPageClose"), ctrlW);
    EXPECT_EQ(rowOf(d->TabShortCut->LsvActionNew, "ActThreadPageClose")->text(3), QStringLiteral("Ctrl+W"));
}

// Where the text boxes keep a key for typing or editing, the note says the
// command runs outside them only; a key they leave alone has no note.
TEST_F(KeyPage, TheNoteSaysWhereTextBoxesKeepTheKey) {
    auto d = open(11);
    struct Case {
        Qt::KeyboardModifiers mods;
        Qt::Key key;
        bool kept;
    };
    for (const Case& c : {Case{Qt::ControlModifier, Qt::Key_Z, true}, Case{Qt::ShiftModifier, Qt::Key_A, true},
                          Case{Qt::NoModifier, Qt::Key_Home, true},
                          Case{Qt::ControlModifier | Qt::AltModifier, Qt::Key_K, false},
                          Case{Qt::NoModifier, Qt::Key_F5, false}}) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(c.mods, c.key)).toString().toStdString());
        pressAsAKeyboard(d->TabShortCut->HotKey1, c.mods, c.key);
        EXPECT_EQ(d->TabShortCut->LblShortCutNote->text().contains(QStringLiteral("入力欄")), c.kept)
            << d->TabShortCut->LblShortCutNote->text().toStdString();
    }
}

// ﾃﾞﾌｫﾙﾄ gives the built-in keys back; a command the table leaves out that
// held one of them loses it, and the message names it.
TEST_F(KeyPage, DefaultsTakeTheirKeysBackAndSaySo) {
    auto d = open(11);
    const uint16_t ctrlW = host.commandKey("ActThreadPageClose");
    host.setCommandKey("ActThreadPageClose", 0);
    host.setCommandKey("ActThreadForward", ctrlW);
    d->TabShortCut->ButShortCutDefaClick();
    EXPECT_EQ(host.commandKey("ActThreadPageClose"), ctrlW);
    EXPECT_EQ(host.commandKey("ActThreadForward"), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    const QString text = sjisToQString(boxes.texts[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("Ctrl+W 「進む(2)」"))) << text.toStdString();
    EXPECT_EQ(rowOf(d->TabShortCut->LsvActionNew, "ActThreadForward")->text(3), QString());
}

// A command picked in 現在の設定 is the one 設定 binds, as one picked in
// アクション is: the other list follows the pick and the box shows its key.
TEST_F(KeyPage, ACommandPickedInTheCurrentListTakesTheKey) {
    struct Case {
        const char* command;
        const char* keyBefore;  // "" none
    };
    for (const Case& c : {Case{"ActCtrlRoundAll", "Ctrl+R"}, Case{"ActThreadBack", ""}}) {
        SCOPED_TRACE(c.command);
        host = FakeHost();
        boxes.texts.clear();
        auto d = open(11);
        KeyBindingPage* page = d->TabShortCut;
        QTreeWidgetItem* picked = rowOf(page->LsvActionOld, c.command);
        ASSERT_NE(picked, nullptr);
        page->LsvActionOld->setCurrentItem(picked);
        const auto following = page->LsvActionNew->selectedItems();
        ASSERT_EQ(following.size(), 1);
        EXPECT_EQ(following[0], rowOf(page->LsvActionNew, c.command));
        EXPECT_EQ(page->HotKey1->keySequence(), QKeySequence(QString::fromLatin1(c.keyBefore)));
        EXPECT_TRUE(picked->isSelected()) << "the pick stays marked where it was made";

        pressAsAKeyboard(page->HotKey1, Qt::NoModifier, Qt::Key_F9);
        page->ButShortCutSet->click();
        EXPECT_TRUE(boxes.texts.empty()) << sjisToUtf8(boxes.texts.empty() ? "" : boxes.texts[0]);
        EXPECT_EQ(host.commandKey(c.command), host.keyOf(QKeySequence(QStringLiteral("F9"))));
        EXPECT_EQ(rowOf(page->LsvActionNew, c.command)->text(3), QStringLiteral("F9"));
    }
}

// 設定 with the key the picked command holds already asks nothing and
// changes nothing.
TEST_F(KeyPage, SettingACommandsOwnKeyAsksNothing) {
    boxes.texts.clear();
    auto d = open(11);
    KeyBindingPage* page = d->TabShortCut;
    const uint16_t ctrlW = host.commandKey("ActThreadPageClose");
    ASSERT_NE(ctrlW, 0);
    choose(page->LsvActionNew, "ActThreadPageClose");
    page->HotKey1->setKeySequence(QKeySequence(QStringLiteral("Ctrl+W")));
    page->ButShortCutSetClick();
    EXPECT_TRUE(boxes.texts.empty()) << sjisToUtf8(boxes.texts.empty() ? "" : boxes.texts[0]);
    EXPECT_EQ(host.commandKey("ActThreadPageClose"), ctrlW);
    EXPECT_EQ(rowOf(page->LsvActionOld, "ActThreadPageClose")->text(3), QStringLiteral("Ctrl+W"));
    EXPECT_EQ(rowOf(page->LsvActionNew, "ActThreadPageClose")->text(3), QStringLiteral("Ctrl+W"));
}

// With no command picked in either list, 設定 says where to pick one and
// changes nothing; a key another command holds is still taken off it when
// the reader agrees, and only then.
TEST_F(KeyPage, SetWithNoCommandPickedSaysWhereToPickOne) {
    struct Case {
        const char* key;  // "" none
        bool asksToMove;
    };
    for (const Case& c : {Case{"F9", false}, Case{"", false}, Case{"Ctrl+W", true}}) {
        SCOPED_TRACE(c.key);
        host = FakeHost();
        boxes.texts.clear();
        boxes.answer = idOk;
        auto d = open(11);
        KeyBindingPage* page = d->TabShortCut;
        const uint16_t ctrlW = host.commandKey("ActThreadPageClose");
        const uint16_t ctrlR = host.commandKey("ActCtrlRoundAll");
        page->HotKey1->setKeySequence(QKeySequence(QString::fromLatin1(c.key)));
        ASSERT_TRUE(page->LsvActionNew->selectedItems().isEmpty());
        page->ButShortCutSet->click();
        ASSERT_EQ(boxes.texts.size(), 1u);
        const QString said = sjisToQString(boxes.texts[0]);
        if (c.asksToMove) {
            EXPECT_TRUE(said.contains(QStringLiteral("」に設定されています。"))) << said.toStdString();
            EXPECT_EQ(host.commandKey("ActThreadPageClose"), 0);
        } else {
            EXPECT_EQ(said, QStringLiteral("キーを設定するアクションを、「アクション」か「現在の設定」の一覧で選んで下さい。"));
            EXPECT_EQ(host.commandKey("ActThreadPageClose"), ctrlW);
        }
        EXPECT_EQ(host.commandKey("ActCtrlRoundAll"), ctrlR);
        EXPECT_EQ(host.commandKey("ActThreadBack"), 0);
    }
}
