// Leaving the program for another program's window, as a reader does: the
// window manager makes another X window (xlogo) the active one while the
// pointer still rests on a link, and the post popup or the plain hint that
// the link opened closes once the program counts itself inactive.
#include "ThreadWindowFixture.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "support/PageScript.h"
#include "view/popup/TFrmHint.h"

using wmtest::waitFor;
using wmtest::xdo;

namespace {

const char kKey[] = "1100000001";

class LeavingTheProgramUnderWm : public wmtest::ThreadWindowFixture {
protected:
    QProcess other;  // the other program
    unsigned long otherId = 0;
    WebEngineBrowser* b = nullptr;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty())
            GTEST_SKIP() << "xlogo is not installed (x11-apps; scripts/deps.sh installs it)";
        startWith({{kKey, sj("名無しさん<><>2005/01/01(土) 12:34:56 ID:abcdEF12<> 一番目の書き込みです。 <>スレッド\n"
                             "名無しさん<>sage<>2005/01/01(土) 12:35:10 ID:xyzw9876<> &gt;&gt;1 二番目です。 <>\n")}});
        if (HasFatalFailure() || IsSkipped())
            return;
        // Beside the main window, never under the pointer.
        other.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("160x160+1400+60")});
        ASSERT_TRUE(other.waitForStarted(wmtest::kWait));
        ASSERT_TRUE(waitFor([&] {
            otherId = wmtest::findWindow({QStringLiteral("--onlyvisible"), QStringLiteral("--classname"), QStringLiteral("^xlogo$")});
            for (unsigned long id : wmtest::stacking())
                if (otherId != 0 && id == otherId)
                    return true;
            return false;
        })) << "xlogo's window is not managed";
        b = open(kKey, 2);
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(wmtest::kWait);
        }
        ThreadWindowFixture::TearDown();
    }

    QWidget* input() const { return inputOf(b); }
    // The middle of the link ">>1" on the screen.
    QPoint link() const { return linkOnScreen(b, QStringLiteral(">>1")).center(); }

    TFrmHint* popup() const { return window->PaneC->HintPopup; }
    // Which window the window manager has active, by name.
    std::string activeNow() const
    {
        const unsigned long id = wmtest::activeWindow();
        if (id == otherId)
            return "xlogo";
        if (id == wmtest::idOf(*window))
            return "the main window";
        if (popup() && id == wmtest::idOf(*popup()))
            return "the popup";
        return "window " + std::to_string(id) + (QApplication::activeWindow() ? ", the program active" : "");
    }
    bool nothingShown() const { return !popup() && !plainHintShowing(); }
};

TEST_F(LeavingTheProgramUnderWm, AnotherWindowMadeActiveClosesThePopupsOfTheLink)
{
    const struct {
        const char* what;
        bool htmlPopups;
    } cases[] = {
        {"the post popup", true},
        {"the plain hint", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cfg.Frm_C.IEHint = c.htmlPopups;
        // From blank space in the view, where nothing is shown, onto the link.
        ASSERT_TRUE(pointerTo(input()->mapToGlobal(QPoint(input()->width() - 80, input()->height() / 2))));
        ASSERT_TRUE(waitFor([&] { return nothingShown() && b->hoveredLink().empty(); }));
        ASSERT_TRUE(active());
        const QPoint onLink = link();
        ASSERT_FALSE(onLink.isNull());
        ASSERT_TRUE(pointerTo(onLink));
        QPointer<TFrmHint> shown;
        ASSERT_TRUE(waitFor([&] {
            shown = popup();
            return c.htmlPopups ? shown && shown->isVisible() && !shown->Closing : plainHintShowing();
        }));
        // The program has taken the window it gives the keys to (the post
        // popup takes them), as the window manager and the program see it:
        // the reader leaves a program at rest.
        QWidget* keys = c.htmlPopups ? static_cast<QWidget*>(shown.data()) : window.get();
        ASSERT_TRUE(waitFor([&] {
            return shown == popup() && wmtest::activeWindow() == wmtest::idOf(*keys) && QApplication::activeWindow() == keys;
        })) << "active: " << activeNow();

        // The other window is made the active one, the pointer left where
        // it rests.
        ASSERT_TRUE(xdo({QStringLiteral("windowactivate"), QString::number(otherId)}));
        ASSERT_TRUE(waitFor([&] { return wmtest::activeWindow() == otherId; })) << "active: " << activeNow();
        EXPECT_TRUE(waitFor([&] { return nothingShown() && (!shown || shown->Closing || !shown->isVisible()); }))
            << "still shown with another program's window active; active now: " << activeNow();
        EXPECT_FALSE(b->hoveredLink().empty()) << "the pointer left the link: the popup closed for that";
    }
}

}  // namespace
