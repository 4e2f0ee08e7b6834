// The help asked from the search window (a window that is no modal dialog)
// opens over it in a window of its own with the keys, and Esc pressed
// through the X server closes it, the search window staying; the search
// window closed by Esc takes its help window with it.
#include "MainWindowUnderWm.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include "dialogs/look/HelpWindow.h"
#include "dialogs/search/TDlgFind.h"
#include "mainwin/commands/Commands.h"

using wmtest::waitFor;
using wmtest::xdo;

namespace {

class HelpWindowKeysUnderWm : public wmtest::MainWindowUnderWm {
protected:
    QPointer<TDlgFind> search;

    void openSearch()
    {
        ASSERT_TRUE(window->Commands->execute("ActCtrlFind"));
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TDlgFind*>(top); d && d->isVisible())
                    search = d;
            return search && wmtest::framed(*search) && wmtest::activeWindow() == wmtest::idOf(*search);
        })) << "the search window did not come with the keys";
    }
    // Clicks ヘルプ, and waits for the help window over the search window
    // with the keys.
    QPointer<HelpWindow> askForHelp()
    {
        QPointer<HelpWindow> help;
        EXPECT_TRUE(wmtest::clickOn(search->ButHelp, search->ButHelp->rect().center()));
        EXPECT_TRUE(waitFor([&] {
            help = search->findChild<HelpWindow*>();
            return help && wmtest::framed(*help) && wmtest::activeWindow() == wmtest::idOf(*help) &&
                   help->isActiveWindow();
        })) << "no help window with the keys";
        return help;
    }
};

TEST_F(HelpWindowKeysUnderWm, EscClosesTheHelpOfTheSearchWindow)
{
    ASSERT_NO_FATAL_FAILURE(openSearch());
    const int tabs = window->PaneC->pageCount();
    QPointer<HelpWindow> help = askForHelp();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->topic(), "use_find.html");
    EXPECT_EQ(window->PaneC->pageCount(), tabs) << "the help went into a tab behind the search window";
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitFor([&] { return !help || !help->isVisible(); })) << "the help window is still open";
    EXPECT_TRUE(search && search->isVisible()) << "Esc closed the search window too";

    // Asked again, then the keys given back to the search window (the help
    // stands over it: by the window manager, as Alt+Tab does): Esc closes
    // the search window, and its help goes with it.
    help = askForHelp();
    ASSERT_TRUE(help);
    ASSERT_TRUE(xdo({QStringLiteral("windowactivate"), QString::number(wmtest::idOf(*search))}));
    ASSERT_TRUE(waitFor([&] { return wmtest::activeWindow() == wmtest::idOf(*search); }));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(waitFor([&] { return !search || !search->isVisible(); })) << "Esc did not close the search window";
    EXPECT_TRUE(waitFor([&] { return !help || !help->isVisible(); })) << "the help window stayed without its window";
}

}  // namespace
