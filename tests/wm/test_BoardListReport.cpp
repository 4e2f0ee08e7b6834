// At a first start that asks for the board list and is given no address,
// the refresh's report comes up with the keys, and the reader closes it by
// its keys as a dialog is closed: its button's letter, Esc or Enter,
// pressed through the X server. None of them reaches the main window
// behind it (Alt+C is also the main menu's コントロール).
#include "ThreadWindowFixture.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

#include "mainwin/window/TFrmMessBox.h"

using wmtest::waitFor;
using wmtest::xdo;

namespace {

class BoardListReportUnderWm : public wmtest::ThreadWindowFixture {
protected:
    void SetUp() override {}

    // Starts with the board-list question answered by Enter, and closes
    // the report that follows by key.
    void closeBy(const char* key)
    {
        boardListAnswer = QStringLiteral("Return");
        ASSERT_NO_FATAL_FAILURE(
            startWith({{"1100000001", "a<>b<>2005/01/01 12:00:00 ID:abc<>one<>title\n"}}));
        ASSERT_TRUE(boardListAsked) << "the question was not asked";
        ASSERT_TRUE(waitFor([] { return FrmMessBox && FrmMessBox->isVisible(); })) << "no report of the refresh";
        QPointer<TFrmMessBox> report = FrmMessBox;
        ASSERT_TRUE(wmtest::waitFramed(*report));
        EXPECT_TRUE(report->ButClose->text().contains(QStringLiteral("(&C)")));
        ASSERT_TRUE(waitFor([&] {
            return report && report->isActiveWindow() && wmtest::activeWindow() == wmtest::idOf(*report);
        })) << "the report did not get the keys; they are with "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "nobody");
        // Whatever the focus in it, the keys are the window's.
        report->MemText->setFocus();
        ASSERT_TRUE(xdo({QStringLiteral("key"), QString::fromLatin1(key)}));
        EXPECT_TRUE(waitFor([&] { return !report; })) << "the report is still open";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu of the main window opened";
        EXPECT_NE(QApplication::focusWidget(), static_cast<QWidget*>(window->menuBar())) << "the main window's menu bar took the key";
    }
};

TEST_F(BoardListReportUnderWm, ItsButtonsLetterClosesIt) { closeBy("alt+c"); }

TEST_F(BoardListReportUnderWm, EscClosesIt) { closeBy("Escape"); }

TEST_F(BoardListReportUnderWm, EnterClosesIt) { closeBy("Return"); }

}  // namespace
