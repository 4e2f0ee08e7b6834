// Esc pressed on the keyboard (through the X server, as a user's key comes)
// in windows whose focus lies in a box that takes keys of its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>
#include <QSpinBox>

#include "WmSupport.h"
#include "shared/settings/Settings.h"
#include "view/popup/ImagePopup.h"

using wmtest::waitFor;

namespace {

struct EscapeUnderWm : ::testing::Test {
    HtmlHintSettings saved = Cfg.HtmlHint;
    void SetUp() override
    {
        if (!wmtest::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        Cfg.HtmlHint.SmallImage = false;
        Cfg.HtmlHint.NoClose = true;
        Cfg.HtmlHint.Form_Left_L = 100;
        Cfg.HtmlHint.Form_Top_L = 100;
        Cfg.HtmlHint.Form_Width_L = 500;
        Cfg.HtmlHint.Form_Height_L = 400;
    }
    void TearDown() override
    {
        delete CurrentImagePopup();
        Cfg.HtmlHint = saved;
    }
};

// The reader clicks into the enlarged, pinned popup's width or height box
// and presses Esc: the popup closes. Its owner has a window-wide Esc of its
// own (as the main window's stop), which the key does not reach.
TEST_F(EscapeUnderWm, EscClosesTheEnlargedPinnedImagePopupFromItsSizeBoxes)
{
    QWidget owner;
    owner.setGeometry(700, 100, 300, 200);
    QAction stop(&owner);
    stop.setShortcut(QKeySequence(Qt::Key_Escape));
    owner.addAction(&stop);
    int stops = 0;
    QObject::connect(&stop, &QAction::triggered, [&] { ++stops; });
    owner.show();
    ASSERT_TRUE(wmtest::waitFramed(owner));
    for (const char* name : {"EdtWidth", "EdtHeight"}) {
        SCOPED_TRACE(name);
        // A closed port of this machine: the picture fails at once, the window stays.
        QPointer<ImagePopup> popup = ShowImagePopup("http://127.0.0.1:9/picture.png", QPoint(700, 600), &owner);
        ASSERT_TRUE(popup);
        ASSERT_TRUE(wmtest::waitFramed(*popup));
        ASSERT_TRUE(popup->enlarged());
        ASSERT_TRUE(popup->pinned());
        auto* box = popup->findChild<QSpinBox*>(QLatin1String(name));
        ASSERT_NE(box, nullptr);
        const QPoint at = box->mapToGlobal(box->rect().center());
        ASSERT_TRUE(wmtest::xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(waitFor([&] { return popup && box->hasFocus(); })) << "the click puts the focus in the box";
        ASSERT_TRUE(wmtest::xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
        EXPECT_TRUE(waitFor([&] { return !popup || !popup->isVisible(); })) << "Esc closes the popup";
        EXPECT_EQ(stops, 0) << "the owner's Esc did not run";
        delete popup.data();
    }
}

}  // namespace
