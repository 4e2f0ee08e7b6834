// The key page and the gesture page: keys move between commands at once,
// ShortCut.ini waits for Apply; gestures are saved at every change.
#include <QFontMetrics>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "DialogsFixture.h"
#include "shared/AppEnvironment.h"
#include "shared/GestureFile.h"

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
    EXPECT_EQ(d->LsvActionNew->topLevelItemCount(), 6);
    EXPECT_EQ(rowOf(d->LsvActionNew, "ActRSSRefresh"), nullptr);
    EXPECT_EQ(rowOf(d->LsvAction, "ActRSSRefresh"), nullptr);
    QTreeWidgetItem* row = rowOf(d->LsvActionOld, "ActThreadPageClose");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1), QStringLiteral("スレッド(T)"));
    EXPECT_EQ(row->text(2), QStringLiteral("アクティブなタブを閉じる(W)"));
    EXPECT_EQ(row->text(3), QStringLiteral("Ctrl+W"));
    EXPECT_TRUE(d->LsvActionNew->selectedItems().isEmpty());
    // No key is an empty box, not the toolkit's English placeholder.
    auto* keyEdit = d->HotKey1->findChild<QLineEdit*>();
    ASSERT_NE(keyEdit, nullptr);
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
    for (QTreeWidget* t : {d->LsvActionOld, d->LsvActionNew}) {
        const QFontMetrics fm(t->font());
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            for (int c = 1; c < t->columnCount(); ++c)
                EXPECT_GT(t->columnWidth(c), fm.horizontalAdvance(t->topLevelItem(i)->text(c)))
                    << t->objectName().toStdString() << " " << t->topLevelItem(i)->text(c).toStdString();
    }
}

TEST_F(KeyPage, MovingAKeyAsksAndFollowsTheAnswer) {
    struct Case {
        int answer;
        uint16_t holderAfter;  // 0: the holder lost the key
    };
    for (const Case c : {Case{idOk, 0}, Case{idCancel, 1}}) {
        SCOPED_TRACE(c.answer);
        host = FakeHost();
        boxes.texts.clear();
        boxes.answer = c.answer;
        auto d = open(11);
        const uint16_t ctrlW = host.commandKey("ActThreadPageClose");
        choose(d->LsvActionNew, "ActThreadBack");
        d->HotKey1->setKeySequence(QKeySequence(QStringLiteral("Ctrl+W")));
        d->ButShortCutSetClick();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(sj("」に設定されています。")), std::string::npos);
        EXPECT_EQ(host.commandKey("ActThreadBack"), ctrlW);
        EXPECT_EQ(host.commandKey("ActThreadPageClose"), c.holderAfter ? ctrlW : 0);
        EXPECT_EQ(rowOf(d->LsvActionOld, "ActThreadPageClose")->text(3), QString());
        EXPECT_EQ(rowOf(d->LsvActionNew, "ActThreadBack")->text(3), QStringLiteral("Ctrl+W"));
        // Cancel keeps the keys on the commands but writes no key file.
        d->ButCanselClick();
        EXPECT_EQ(host.saves, 0);
        EXPECT_EQ(host.commandKey("ActThreadBack"), ctrlW);
    }
}

TEST_F(KeyPage, NoKeyRemovesTheChosenCommandsKeyAndDefaultRestores) {
    auto d = open(11);
    choose(d->LsvActionNew, "ActCtrlRoundAll");
    d->LsvActionNewChange();
    EXPECT_EQ(d->HotKey1->keySequence(), QKeySequence(QStringLiteral("Ctrl+R")));
    d->HotKey1->clear();
    d->ButShortCutSetClick();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(host.commandKey("ActCtrlRoundAll"), 0);
    // A key of a command the default list does not name stays.
    const uint16_t f5 = host.keyOf(QKeySequence(QStringLiteral("F5")));
    host.setCommandKey("ActThreadForward", f5);
    d->ButShortCutDefaClick();
    EXPECT_EQ(host.keyText(host.commandKey("ActCtrlRoundAll")), "Ctrl+R");
    EXPECT_EQ(host.commandKey("ActThreadForward"), f5);
    EXPECT_EQ(rowOf(d->LsvActionNew, "ActCtrlRoundAll")->text(3), QStringLiteral("Ctrl+R"));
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
    d->ButArrowClick(gesture::down());
    d->ButArrowClick(gesture::down());
    EXPECT_EQ(d->EdtGesture->text(), QStringLiteral("↓"));
    d->ButArrowClick(gesture::left());
    d->ButArrowClick(gesture::down());
    EXPECT_EQ(d->EdtGesture->text(), QStringLiteral("↓←↓"));
    d->ButArrowClick(std::string());
    EXPECT_EQ(d->EdtGesture->text(), QString());
}

TEST_F(KeyPage, GesturesAreSavedAtEveryChange) {
    const std::string file = Cfg.ConfPath + "MouseGesture.ini";
    auto d = open(12);
    EXPECT_EQ(d->LsvGestureNew->topLevelItemCount(), 6);
    EXPECT_EQ(d->LsvGestureNew->topLevelItem(0)->text(1), QStringLiteral("コントロール"));
    EXPECT_EQ(d->LsvGestureNew->topLevelItem(5)->text(1), QString());  // a category without "(&"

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
        d->LsvAction->clearSelection();
        if (r.command) choose(d->LsvAction, r.command);
        d->ButArrowClick(std::string());
        for (const auto& a : r.arrows) d->ButArrowClick(a);
        d->Button2Click();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], sj(r.message));
        EXPECT_FALSE(testsupport::fileExists(file));
    }

    choose(d->LsvAction, "ActThreadBack");
    d->ButArrowClick(std::string());
    d->ButArrowClick(gesture::left());
    d->ButArrowClick(gesture::up());
    d->Button2Click();
    EXPECT_EQ(d->EdtGesture->text(), QString());
    auto lines = testsupport::linesOf(readFile(file));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines.back(), sj("←↑=ActThreadBack"));
    EXPECT_EQ(readFile(file).substr(readFile(file).size() - 2), "\r\n");

    // Delete the first default line.
    boxes.texts.clear();
    d->LsvGestureNew->clearSelection();
    d->LsvGestureNew->topLevelItem(0)->setSelected(true);
    d->ButDeleteClick();
    EXPECT_TRUE(boxes.texts.empty());
    lines = testsupport::linesOf(readFile(file));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], sj("↓↑=ActRSSRefreshAll"));
    EXPECT_EQ(d->LsvGestureNew->topLevelItemCount(), 6);

    // Reset: a question, then the six defaults.
    boxes.answer = idCancel;
    d->ButDefaultClick();
    EXPECT_EQ(testsupport::linesOf(readFile(file)).size(), 6u);
    EXPECT_EQ(testsupport::linesOf(readFile(file))[0], sj("↓↑=ActRSSRefreshAll"));
    boxes.answer = idOk;
    d->ButDefaultClick();
    EXPECT_EQ(readFile(file), DefaultGestureLines().text());
    // Cancel undoes nothing of it.
    d->ButCanselClick();
    EXPECT_EQ(Cfg.GestureList.text(), DefaultGestureLines().text());
}

TEST_F(KeyPage, LinesOfUnknownCommandsStayInTheFileButAreNotShown) {
    Cfg.GestureList.add(sj("↑=NoSuchCommand"));
    auto d = open(12);
    EXPECT_EQ(d->LsvGestureNew->topLevelItemCount(), 6);
    choose(d->LsvAction, "ActThreadBack");
    d->ButArrowClick(gesture::right());
    d->ButArrowClick(gesture::down());
    d->Button2Click();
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
        d->HotKey1->clear();
        pressAsAKeyboard(d->HotKey1, c.pressed, c.key);
        EXPECT_EQ(d->HotKey1->keySequence(), meant) << d->HotKey1->keySequence().toString().toStdString();
        // The box shows the one key, with no mark that more may follow.
        EXPECT_EQ(d->HotKey1->findChild<QLineEdit*>()->text(), meant.toString(QKeySequence::NativeText));
    }
    // A second key pressed at once takes the place of the first, shown alone.
    d->HotKey1->clear();
    pressAsAKeyboard(d->HotKey1, Qt::AltModifier, Qt::Key_L);
    pressAsAKeyboard(d->HotKey1, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F7);
    const QKeySequence last(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F7));
    EXPECT_EQ(d->HotKey1->findChild<QLineEdit*>()->text(), last.toString(QKeySequence::NativeText));
    for (Qt::KeyboardModifiers alone : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                        Qt::ControlModifier | Qt::AltModifier}) {
        d->HotKey1->clear();
        pressAsAKeyboard(d->HotKey1, alone, Qt::Key_unknown);
        EXPECT_TRUE(d->HotKey1->keySequence().isEmpty()) << d->HotKey1->keySequence().toString().toStdString();
    }
}

TEST_F(KeyPage, TheKeyBoxStoresShiftAndAltKeysAsPressed) {
    auto d = open(11);
    QTreeWidgetItem* row = rowOf(d->LsvActionNew, "ActThreadPageClose");
    ASSERT_NE(row, nullptr);
    d->LsvActionNew->setCurrentItem(row);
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
        d->HotKey1->clear();
        pressAsAKeyboard(d->HotKey1, c.mods, c.key);
        EXPECT_EQ(d->HotKey1->keySequence(), QKeySequence(QString::fromLatin1(c.stored))) << c.stored;
        d->ButShortCutSet->click();
        EXPECT_EQ(row->text(3), QKeySequence(QString::fromLatin1(c.stored)).toString()) << c.stored;
        EXPECT_EQ(host.find("ActThreadPageClose")->key, host.keyOf(QKeySequence(QString::fromLatin1(c.stored))))
            << c.stored;
    }
}
