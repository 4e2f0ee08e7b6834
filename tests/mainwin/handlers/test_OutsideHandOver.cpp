// Commands that hand a file or an address to the desktop, on a machine whose
// opener takes nothing ("xdg-open" ends saying no program is there, as it
// does on a desktop without a browser): the status bar says what could not
// be opened, named as it is on disk, under a data root in folders named with
// characters whose second Shift_JIS byte is a backslash.
#include "MainWindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QStatusTipEvent>
#include <QTest>

#include "mainwin/commands/Commands.h"
#include "mainwin/panes/TFrmB.h"
#include "model/objects/TCh2Object.h"

using namespace mainwintest;
using testsupport::ScopedEnv;

namespace {

class OutsideHandOverTest : public MainWindowFixture {
protected:
    testsupport::TempDir tools;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        dataSubfolder = "表/ソ/";
    }
    std::string statusText() const { return window->PnlStMain->text().toStdString(); }
    // Runs a command of either list and waits for what the status bar says.
    std::string saidAfter(const char* command, bool sub)
    {
        window->PnlStMain->setText(QString());
        window->Commands->updateStates();
        EXPECT_TRUE(sub ? window->Commands->executeSub(command) : window->Commands->execute(command)) << command;
        EXPECT_TRUE(pumpUntil([this] { return !window->PnlStMain->text().isEmpty(); })) << command;
        return statusText();
    }
};

TEST_F(OutsideHandOverTest, PostingLogAndBoardPageSayThatNothingOpensThem)
{
    writeConfig("OnLine=0\r\nZavelBrowser=0\r\nKakikomiSave=0\r\n");
    writeBoardList(25);
    testsupport::writeFile(conf("kakikomi.txt"), sj("書き込み\r\n"));
    start();
    testsupport::writeScript(tools.file("bin/xdg-open"), "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3");
    const ScopedEnv path("PATH", tools.file("bin"));

    EXPECT_EQ(saidAfter("ActFileKakikomi", true),
              "「" + conf("kakikomi.txt") + "」を開くプログラムが見つからないため、開けませんでした。");

    Ch2Obj->OpenUrl("http://127.0.0.1:9/b1/", 1, false, false, false);
    ASSERT_NE(window->PaneB->GetActiveBoard(), nullptr);
    // Shift held would choose the built-in browser: no key is held (the
    // keys of an earlier test in this program may still count as held).
    QTest::keyRelease(window.get(), Qt::Key_Shift, Qt::NoModifier);
    QTest::keyRelease(window.get(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(saidAfter("ActThreadListBrowser", false),
              "「http://127.0.0.1:9/b1/」を開くプログラムが見つからないため、開けませんでした。");
}

// A tool button's or menu item's hint stands while the pointer rests on it
// and goes as the pointer leaves. When the item's command could not hand
// its address or file over, the status bar says so once the opener has
// answered; the empty hint of the pointer leaving the item, before that
// answer or after it, takes away nothing of what was said, and a later
// hint stands over it only while it lasts.
TEST_F(OutsideHandOverTest, WhatNothingOpensStaysAsThePointerLeavesTheItem)
{
    writeConfig("OnLine=0\r\nZavelBrowser=0\r\nKakikomiSave=0\r\n");
    writeBoardList(25);
    testsupport::writeFile(conf("kakikomi.txt"), sj("書き込み\r\n"));
    start();
    testsupport::writeScript(tools.file("bin/xdg-open"), "exit 3");
    const ScopedEnv path("PATH", tools.file("bin"));
    Ch2Obj->OpenUrl("http://127.0.0.1:9/b1/", 1, false, false, false);
    ASSERT_NE(window->PaneB->GetActiveBoard(), nullptr);
    QTest::keyRelease(window.get(), Qt::Key_Shift, Qt::NoModifier);
    QTest::keyRelease(window.get(), Qt::Key_Control, Qt::NoModifier);
    window->Commands->updateStates();

    struct Case {
        const char* command;
        bool sub;
        bool leaveBeforeTheAnswer;  // the pointer leaves while the opener runs
    };
    const Case cases[] = {
        {"ActThreadListBrowser", false, false},
        {"ActThreadListBrowser", false, true},
        {"ActFileKakikomi", true, false},
        {"ActFileKakikomi", true, true},
    };
    const std::string notOpened = "を開くプログラムが見つからないため、開けませんでした。";
    QStatusTipEvent leave{QString()};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.leaveBeforeTheAnswer ? ", left before the answer" : ""));
        QAction* item = c.sub ? window->Commands->subAction(c.command) : window->Commands->action(c.command);
        ASSERT_NE(item, nullptr);
        // Onto the item and off it again, without a click: what the pane
        // said before shows again.
        const std::string before = statusText();
        item->showStatusText(window.get());
        const std::string hint = statusText();
        EXPECT_FALSE(hint.empty());
        EXPECT_NE(hint, before);
        QApplication::sendEvent(window.get(), &leave);
        EXPECT_EQ(statusText(), before);

        item->showStatusText(window.get());
        ASSERT_TRUE(c.sub ? window->Commands->executeSub(c.command) : window->Commands->execute(c.command));
        if (c.leaveBeforeTheAnswer)
            QApplication::sendEvent(window.get(), &leave);
        ASSERT_TRUE(pumpUntil([&] { return statusText().find(notOpened) != std::string::npos; })) << statusText();
        const std::string failure = statusText();
        QApplication::sendEvent(window.get(), &leave);
        EXPECT_EQ(statusText(), failure);

        // The next hint takes its place, and goes with the pointer.
        item->showStatusText(window.get());
        EXPECT_EQ(statusText(), hint);
        QApplication::sendEvent(window.get(), &leave);
        EXPECT_EQ(statusText(), failure) << "the failure is back once the hint ends";
    }
}

}  // namespace
