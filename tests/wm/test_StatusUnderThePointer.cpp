// What the status bar says while the pointer rests on a thread, moved as a
// hand moves it through the X server under the window manager: a command
// run from the menu or the tool bar that could not hand the thread's address
// to a browser says why, and that stays there as the pointer leaves the menu
// or the button and moves over the thread, however often the view tells
// that no link is under the pointer; a link's address then stands over it
// while the pointer rests on the link, and the failure is back after.
#include "ThreadWindowFixture.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>

#include "mainwin/commands/Commands.h"
#include "platform/text/Sjis.h"
#include "support/PageScript.h"

using wmtest::waitFor;
using wmtest::xdo;

namespace {

const char kKey[] = "1100000001";

class StatusUnderThePointer : public wmtest::ThreadWindowFixture {
protected:
    testsupport::TempDir tools;
    std::unique_ptr<testsupport::ScopedEnv> path;
    WebEngineBrowser* b = nullptr;
    int reports = 0;  // what the view has told of the link under the pointer

    void SetUp() override
    {
        startWith({{kKey, sj("名無しさん<><>2005/01/01(土) 12:34:56 ID:abcdEF12<> 一番目の書き込みです。 <>スレッド\n"
                             "名無しさん<>sage<>2005/01/01(土) 12:35:10 ID:xyzw9876<> &gt;&gt;1 二番目です。<br> "
                             "改行もあります。 <>\n")}});
        if (HasFatalFailure() || IsSkipped())
            return;
        // The desktop's opener answers that no program takes the address,
        // as it does where no browser is installed; the X tools are still
        // found after it.
        testsupport::writeScript(tools.file("bin/xdg-open"), "exit 3");
        const char* was = std::getenv("PATH");
        path = std::make_unique<testsupport::ScopedEnv>("PATH", tools.file("bin") + ":" + (was ? was : ""));
        b = open(kKey, 2);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(active());
        // Every report of the view still goes to the pane; the test counts them.
        auto told = b->OnStatusTextChange;
        b->OnStatusTextChange = [this, told](Browser& from, const std::string& text) {
            ++reports;
            if (told)
                told(from, text);
        };
        window->Commands->updateStates();
    }
    void TearDown() override
    {
        ThreadWindowFixture::TearDown();
        path.reset();
    }

    QWidget* input() const { return inputOf(b); }
    std::string statusText() const { return qstringToSjis(window->PnlStMain->text()); }
    // What the status bar says when nothing opens the thread's address.
    std::string notOpened() const
    {
        TCh2Thread* thread = window->PaneC->GetActiveThread();
        return sj("「") + (thread ? thread->GetUrl(0, true) : std::string()) +
               sj("」を開くプログラムが見つからないため、開けませんでした。");
    }
    // A point of the view with no link under it, and the link ">>1".
    QPoint blank(int n) const { return input()->mapToGlobal(QPoint(input()->width() - 60 - 40 * n, input()->height() / 2)); }
    QPoint link() const { return linkOnScreen(b, QStringLiteral(">>1")).center(); }

    // The pointer goes over the thread, out of the view and back into it a
    // few times: each time the view tells again that no link is under it.
    // The failure's text stays all along.
    void overTheThread(const std::string& failure)
    {
        ASSERT_TRUE(pointerTo(blank(0)));
        ASSERT_TRUE(waitFor([&] { return b->underMouse(); }));
        for (int n = 1; n <= 3; ++n) {
            // Out, and in again: the view tells each.
            int before = reports;
            ASSERT_TRUE(pointerTo(offWindow()));
            EXPECT_TRUE(waitFor([&] { return !b->underMouse(); })) << "left " << n;
            ASSERT_TRUE(waitFor([&] { return reports > before; })) << "leaving " << n;
            before = reports;
            ASSERT_TRUE(pointerTo(blank(n)));
            ASSERT_TRUE(waitFor([&] { return reports > before; })) << "coming back " << n;
            testsupport::evaluate(*b, QStringLiteral("0"));
            QCoreApplication::processEvents();
            EXPECT_EQ(statusText(), failure) << "after crossing " << n;
        }
        // A link's address stands over it while the pointer rests on the
        // link; then the failure is back.
        const QPoint onLink = link();
        ASSERT_FALSE(onLink.isNull());
        ASSERT_TRUE(pointerTo(onLink));
        const std::string address = server->baseUrl() + "/test/read.cgi/news/" + kKey + "/1";
        EXPECT_TRUE(waitFor([&] { return statusText() == address; })) << statusText();
        ASSERT_TRUE(pointerTo(blank(0)));
        EXPECT_TRUE(waitFor([&] { return statusText() == failure; })) << statusText();
    }
};

TEST_F(StatusUnderThePointer, AFailureFromTheMenuStaysWhileThePointerMovesOverTheThread)
{
    QMenu* menu = window->MnuThread;
    QAction* item = window->Commands->action("ActThreadBrowser");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    const QRect title = window->menuBar()->actionGeometry(menu->menuAction());
    ASSERT_FALSE(title.isEmpty());
    ASSERT_TRUE(wmtest::clickAt(window->menuBar()->mapToGlobal(title.center())));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    const QRect at = menu->actionGeometry(item);
    ASSERT_FALSE(at.isEmpty());
    // Onto the item: its hint shows; the click runs it and the menu goes.
    ASSERT_TRUE(pointerTo(menu->mapToGlobal(at.center())));
    ASSERT_TRUE(waitFor([&] { return !statusText().empty(); }));
    ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return !menu->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return statusText() == notOpened(); })) << statusText();
    overTheThread(notOpened());
}

TEST_F(StatusUnderThePointer, AFailureFromAToolButtonStaysAsThePointerLeavesIt)
{
    QAction* item = window->Commands->action("ActThreadBrowser");
    ASSERT_NE(item, nullptr);
    QToolButton* button = nullptr;
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (bar->isVisible())
            if (auto* w = qobject_cast<QToolButton*>(bar->widgetForAction(item)); w && w->isVisible())
                button = w;
    if (!button)
        GTEST_SKIP() << "no tool bar shows the command";
    ASSERT_TRUE(wmtest::clickAt(button->mapToGlobal(button->rect().center())));
    ASSERT_TRUE(waitFor([&] { return statusText() == notOpened(); })) << statusText();
    overTheThread(notOpened());
}

}  // namespace
