// A window reopens where it was closed: the saved place is the corner the
// restore puts the window's inside at, before and after it is shown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QWindow>
#include <QVBoxLayout>

#include "platform/WindowPlace.h"
#include "support/TestSupport.h"

namespace {

// A small dialog that takes its size from its content.
struct Sample : QDialog {
    Sample() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("検索する文字列を入力してください"), this));
    }
};

bool shown(QWidget& w)
{
    return testsupport::spinUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); });
}

}  // namespace

TEST(WindowPlace, SavedPlaceIsAFixedPointOverManyOpenings)
{
    struct Case {
        const char* name;
        QPoint start;
    } cases[] = {
        // Places whose frame is on the screen: a window system may move a
        // window whose title bar it cannot show.
        {"inside the screen", {300, 200}},
        {"near the top left corner", {30, 40}},
        {"further right and down", {700, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPoint saved = c.start;
        for (int opening = 0; opening < 10; ++opening) {
            Sample dlg;
            restoreWindowPlace(dlg, saved);
            dlg.show();
            ASSERT_TRUE(shown(dlg));
            EXPECT_EQ(dlg.geometry().topLeft(), c.start) << "opening " << opening;
            saved = windowPlace(dlg);
            dlg.close();
        }
        EXPECT_EQ(saved, c.start);
    }
}

TEST(WindowPlace, UnsizedWindowStillTakesItsOwnSize)
{
    Sample plain;
    plain.show();
    ASSERT_TRUE(shown(plain));
    const QSize own = plain.size();

    Sample placed;
    restoreWindowPlace(placed, QPoint(100, 100));
    placed.show();
    ASSERT_TRUE(shown(placed));
    EXPECT_EQ(placed.size(), own);
    EXPECT_EQ(windowPlace(placed), QPoint(100, 100));
}

TEST(WindowPlace, SizedWindowKeepsItsSizeAndShownWindowMoves)
{
    Sample dlg;
    dlg.resize(420, 260);
    restoreWindowPlace(dlg, QPoint(50, 60));
    dlg.show();
    ASSERT_TRUE(shown(dlg));
    EXPECT_EQ(dlg.size(), QSize(420, 260));

    // Moved while shown, it reports where it went.
    restoreWindowPlace(dlg, QPoint(200, 150));
    QCoreApplication::processEvents();
    EXPECT_EQ(windowPlace(dlg), QPoint(200, 150));
    EXPECT_EQ(dlg.size(), QSize(420, 260));

    restoreWindowGeometry(dlg, QRect(10, 20, 500, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.geometry(), QRect(10, 20, 500, 300));
}
