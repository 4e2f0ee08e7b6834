// The compose window under the offscreen platform: where it stands and how
// big (rolled up, maximised, above the main window, within the screen), and
// its tool bar and menus shown whole at the user's font.
#include "EditorWindowFixture.h"
#include "model/FakeViews.h"
#include "model/ModelFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QDir>
#include <QFile>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QWindow>

#include <utility>

#include "model/objects/ThreadDisplay.h"
#include "posting/TDlgEditor.h"
#include "shared/files/KeptTempFiles.h"
#include "shared/files/StoredLogs.h"
#include "shared/text/Jconvert.h"
#include "view/browser/MemoryBrowser.h"
#include "support/Accelerators.h"

using namespace editorwindowtest;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::spinUntil;

// Another window taking the focus rolls the window up to its title bar; it
// stays on the screen, and the window manager's steps while it rolls up and
// down never become the saved height.
TEST_F(EditorWindowTest, RollUpKeepsTheTitleBarAndTheSavedHeight)
{
    Cfg.Editer.Form_Left = 10;
    Cfg.Editer.Form_Top = 10;
    Cfg.Editer.Form_Width = 490;
    Cfg.Editer.Form_Height = 400;
    QPointer<TDlgEditor> w = open(makeThread());
    w->activateWindow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return w->isActiveWindow(); }));
    ASSERT_EQ(w->height(), 400);

    QWidget other;
    other.setGeometry(600, 10, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return w->rolledUp(); }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->testAttribute(Qt::WA_OutsideWSRange)) << "a window of height 0 leaves the screen whole";
    EXPECT_GE(w->height(), 1);
    EXPECT_EQ(Cfg.Editer.Form_Height, 400);

    w->activateWindow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !w->rolledUp(); }));
    w->resize(490, 251);  // the window manager's step on the way down
    EXPECT_EQ(Cfg.Editer.Form_Height, 400);
    w->close();
    deleteClosed();
    EXPECT_EQ(Cfg.Editer.Form_Height, 400) << "closing right after unrolling";

    // Once settled, the user's own size counts.
    QPointer<TDlgEditor> again = open(makeThread());
    again->activateWindow();
    ASSERT_TRUE(testsupport::spinUntil([&] { return again->isActiveWindow(); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !again->rollSettling(); }));
    again->resize(490, 450);
    EXPECT_EQ(Cfg.Editer.Form_Height, 450);
    again->close();
    deleteClosed();
}

// Saved taller than the screen, the window opens no taller than its free
// area, rolls back down to that height and saves it: a roll-up and back
// never brings the buttons at its foot below the screen.
TEST_F(EditorWindowTest, ATallSavedHeightStaysOnTheScreenThroughRollUps)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Cfg.Editer.Form_Left = area.left() + 20;
    Cfg.Editer.Form_Top = area.top() + 40;
    Cfg.Editer.Form_Width = 500;
    Cfg.Editer.Form_Height = area.height() * 2;
    QPointer<TDlgEditor> w = open(makeThread());
    w->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return w->isActiveWindow(); }));
    ASSERT_TRUE(spinUntil([&] { return !w->rollSettling(); }));
    EXPECT_TRUE(spinUntil([&] { return area.contains(w->frameGeometry()); }));
    const int shown = w->height();
    EXPECT_EQ(Cfg.Editer.Form_Height, shown);

    QWidget other;
    other.setGeometry(area.left() + 600, area.top() + 10, 150, 100);
    for (int roll = 0; roll < 3; ++roll) {
        SCOPED_TRACE(roll);
        // Last, a height saved while the window stood on a larger screen.
        if (roll == 2)
            Cfg.Editer.Form_Height = area.height() * 2;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(spinUntil([&] { return w->rolledUp(); }));
        w->activateWindow();
        ASSERT_TRUE(spinUntil([&] { return !w->rolledUp() && w->isActiveWindow(); }));
        EXPECT_EQ(w->height(), shown);
        EXPECT_TRUE(area.contains(w->frameGeometry()))
            << w->frameGeometry().y() << " " << w->frameGeometry().height();
        EXPECT_TRUE(area.contains(w->ButSend->mapToGlobal(w->ButSend->rect().bottomRight())));
        EXPECT_EQ(Cfg.Editer.Form_Height, shown);
    }
    ASSERT_TRUE(spinUntil([&] { return !w->rollSettling(); }));
    w->close();
    deleteClosed();
    EXPECT_EQ(Cfg.Editer.Form_Height, shown);
}

// Maximised, the window keeps none of its bounds: not while it is, not on
// closing; back in its normal state, the user's sizes count again.
TEST_F(EditorWindowTest, BoundsAreNotSavedWhileMaximised)
{
    Cfg.Editer.Form_Left = 10;
    Cfg.Editer.Form_Top = 20;
    Cfg.Editer.Form_Width = 490;
    Cfg.Editer.Form_Height = 400;
    QPointer<TDlgEditor> w = open(makeThread());
    w->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return w->isActiveWindow(); }));
    w->showMaximized();
    ASSERT_TRUE(spinUntil([&] { return w->isMaximized() && w->width() > 490 && w->height() > 400; }));
    EXPECT_FALSE(w->saveBounds());
    EXPECT_EQ(Cfg.Editer.Form_Height, 400) << "the maximised height";
    w->close();
    deleteClosed();
    EXPECT_EQ(Cfg.Editer.Form_Left, 10);
    EXPECT_EQ(Cfg.Editer.Form_Top, 20);
    EXPECT_EQ(Cfg.Editer.Form_Width, 490);
    EXPECT_EQ(Cfg.Editer.Form_Height, 400);

    QPointer<TDlgEditor> again = open(makeThread());
    again->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return again->isActiveWindow(); }));
    ASSERT_TRUE(spinUntil([&] { return !again->rollSettling(); }));
    ASSERT_TRUE(again->saveBounds());
    again->setGeometry(30, 40, 500, 410);
    again->close();
    deleteClosed();
    EXPECT_EQ(Cfg.Editer.Form_Left, 30);
    EXPECT_EQ(Cfg.Editer.Form_Top, 40);
    EXPECT_EQ(Cfg.Editer.Form_Width, 500);
    EXPECT_EQ(Cfg.Editer.Form_Height, 410);
}

// The compose window stays above the main window (transient for it), also
// rolled up; its own message box takes the focus, and once answered the
// window is back unrolled and active.
TEST_F(EditorWindowTest, StaysAboveTheMainWindowAndComesBackAfterItsOwnBox)
{
    Cfg.Editer.Form_Left = 10;
    Cfg.Editer.Form_Top = 10;
    Cfg.Editer.Form_Width = 490;
    Cfg.Editer.Form_Height = 400;
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 700, 500);
    mainWindow.show();
    QPointer<TDlgEditor> w = new TDlgEditor(makeThread(), nullptr, factory());
    w->setOwnerWindow(&mainWindow);
    w->show();
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), mainWindow.windowHandle());
    w->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return w->isActiveWindow(); }));

    // A click on the main window: rolled up, still above it.
    mainWindow.activateWindow();
    ASSERT_TRUE(spinUntil([&] { return w->rolledUp(); }));
    EXPECT_EQ(w->windowHandle()->transientParent(), mainWindow.windowHandle());
    w->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return !w->rolledUp() && w->isActiveWindow(); }));

    // The box takes the focus while it is up, as a real one does.
    struct FocusTakingBox : MessageBoxHost {
        QWidget* box = nullptr;
        std::vector<std::string> texts;
        int messageBox(const std::string&, const std::string& text, int) override
        {
            texts.push_back(sjisToUtf8(text));
            box->show();
            box->activateWindow();
            spinUntil([&] { return box->isActiveWindow(); });
            box->hide();
            return idOk;
        }
        void messageWindow(const std::string&) override {}
    } boxes;
    QWidget boxWindow;
    boxWindow.setGeometry(100, 100, 200, 80);
    boxes.box = &boxWindow;
    setMessageBoxHost(&boxes);
    setBody(w, "");
    w->ButSend->click();
    setMessageBoxHost(&messages);
    ASSERT_EQ(boxes.texts, std::vector<std::string>{"本文が未入力です。"});
    EXPECT_FALSE(w->rolledUp()) << "not rolled up under its own box";
    EXPECT_TRUE(spinUntil([&] { return w->isActiveWindow(); })) << "active again once answered";
    EXPECT_EQ(w->height(), 400);
    w->close();
    deleteClosed();
}

// At 1024 pixels wide and a large font, every part of the tool bar shows:
// the commands, 監視モード, the caret and the byte counter.
TEST_F(EditorWindowTest, TheWholeToolBarFitsAt1024PixelsAtTheUsersFont)
{
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(14);
    QApplication::setFont(large);
    Cfg.Editer.Form_Left = 0;
    Cfg.Editer.Form_Top = 0;
    Cfg.Editer.Form_Width = 1024;
    Cfg.Editer.Form_Height = 500;
    QPointer<TDlgEditor> w = open(makeThread());
    w->resize(1024, 500);
    ASSERT_TRUE(testsupport::runPastTimers(100));
    EXPECT_LE(w->width(), 1024) << "it does not open wider than asked";
    QToolBar* bar = w->ToolBar1;
    for (QAction* a : bar->actions()) {
        QWidget* item = bar->widgetForAction(a);
        if (!item || a->isSeparator())
            continue;
        const std::string name = a->objectName().isEmpty() ? a->text().toStdString() : a->objectName().toStdString();
        EXPECT_TRUE(item->isVisible()) << name;
        EXPECT_TRUE(bar->rect().contains(item->geometry())) << name;
    }
    for (QWidget* part : {static_cast<QWidget*>(w->ChkSpace), static_cast<QWidget*>(w->Label6),
                          static_cast<QWidget*>(w->Label7)}) {
        EXPECT_TRUE(part->isVisible()) << part->metaObject()->className();
        EXPECT_TRUE(bar->rect().contains(part->geometry()));
    }
    w->close();
    deleteClosed();
    QApplication::setFont(before);
}

// At the width the window opens with, typing a long post keeps every part
// of the tool bar in view: the caret's line and column and the byte count
// grow without pushing the counter into the overflow.
TEST_F(EditorWindowTest, TheWholeToolBarShowsAtItsOpeningWidthWithALongLineTyped)
{
    const QFont before = QApplication::font();
    // The application font, then a larger one (the test screen is 800 pixels
    // wide: the window opens no wider than nine tenths of it).
    for (const int points : {0, 11}) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont font = before;
            font.setPointSize(points);
            QApplication::setFont(font);
        }
        QPointer<TDlgEditor> w = open(makeThread());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data(), testsupport::kLiveness));
        // The layouts the opening asked for are done before its width is read.
        QCoreApplication::sendPostedEvents();
        const int opening = w->width();
        // 120 lines, the last of 3,000 characters: line 120, column 3001,
        // over six thousand bytes.
        std::string body;
        for (int i = 1; i < 120; ++i)
            body += "line\n";
        for (int i = 0; i < 3000; ++i)
            body += "あ";
        setBody(w, body.c_str());
        w->MemEditer->moveCursor(QTextCursor::End);
        EXPECT_TRUE(spinUntil([&] { return w->Label6->text() == QString::fromUtf8("120：3001"); }))
            << w->Label6->text().toStdString();
        // The tool bar's layout after the counters grew.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(w->width(), opening);
        QToolBar* bar = w->ToolBar1;
        for (QWidget* part : {static_cast<QWidget*>(w->ChkSpace), static_cast<QWidget*>(w->Label6),
                              static_cast<QWidget*>(w->Label7)}) {
            EXPECT_TRUE(part->isVisible()) << part->metaObject()->className();
            EXPECT_TRUE(bar->rect().contains(part->geometry())) << part->metaObject()->className();
        }
        for (QAction* a : bar->actions()) {
            if (QWidget* item = bar->widgetForAction(a); item && !a->isSeparator()) {
                EXPECT_TRUE(item->isVisible()) << a->objectName().toStdString();
            }
        }
        w->close();
        deleteClosed();
    }
    QApplication::setFont(before);
}

TEST_F(EditorWindowTest, NoMenuSharesALetterAndEveryLetterShownWorks)
{
    QPointer<TDlgEditor> w = open(makeThread());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.data(), testsupport::kLiveness));
    // Its menus, tool bar, buttons, check boxes and labels alike.
    for (const std::string& fault : testsupport::acceleratorFaults(w.data()))
        ADD_FAILURE() << fault;
    w->close();
    deleteClosed();
}

TEST_F(EditorWindowTest, TheToolBarShowsWholeEvenInANarrowWindow)
{
    Cfg.Editer.Form_Width = 200;
    Cfg.Editer.Form_Height = 400;
    QPointer<TDlgEditor> w = open(makeThread());
    // As wide as the tool bar, within the screen.
    const int screen = w->screen()->availableGeometry().width() * 9 / 10;
    EXPECT_GE(w->width(), std::min(w->ToolBar1->sizeHint().width(), screen));
    EXPECT_GT(w->width(), 200);
    w->close();
    deleteClosed();
}

