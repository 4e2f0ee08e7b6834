// The image popup's place under a real window manager, which frames the
// window only after it is mapped. The first popup of a run is placed before
// any frame of this program has been seen: it is tested in a fresh run.
#include <gtest/gtest.h>

#include <QWindow>

#include "FreshRun.h"
#include "WmSupport.h"
#include "shared/settings/Settings.h"
#include "view/popup/ImagePopup.h"

using wmtest::waitFor;

namespace {

// A closed port of this machine: the picture fails at once, the window stays.
const std::string kPicture = "http://127.0.0.1:9/picture.png";

struct PopupSettings : ::testing::Test {
    HtmlHintSettings saved = Cfg.HtmlHint;
    void SetUp() override
    {
        Cfg.HtmlHint.Form_Width = 350;
        Cfg.HtmlHint.Form_Height = 250;
        Cfg.HtmlHint.Form_Width_L = 400;
        Cfg.HtmlHint.Form_Height_L = 300;
        // Pinned: the real pointer, wherever it is, never closes it.
        Cfg.HtmlHint.NoClose = true;
        Cfg.Frm_C.HintVertical = 0;
        Cfg.Frm_C.HintHorizon = 0;
    }
    void TearDown() override
    {
        delete CurrentImagePopup();
        Cfg.HtmlHint = saved;
    }
};

TEST_F(PopupSettings, TheFirstSmallPopupOfARunSitsByThePointerFrameIncluded)
{
    if (wmtest::freshRunCase().isEmpty()) {
        EXPECT_TRUE(wmtest::runFresh(QStringLiteral("the first window")));
        return;
    }
    Cfg.HtmlHint.SmallImage = true;
    const QPoint cursor(700, 600);
    ImagePopup* popup = ShowImagePopup(kPicture, cursor);
    ASSERT_TRUE(wmtest::waitFramed(*popup));
    // Its bottom edge (the frame's) by the pointer, its left edge 10 left of
    // it. The frame as the window manager tells it, where the X server has
    // it: the toolkit's reading may have been taken while the frame was
    // being made.
    EXPECT_TRUE(waitFor([&] {
        const QRect frame = wmtest::outerGeometry(*popup);
        return frame.bottom() == cursor.y() && frame.left() == cursor.x() - 10;
    }))
        << "frame " << wmtest::outerGeometry(*popup).left() << "," << wmtest::outerGeometry(*popup).bottom()
        << ", inside " << popup->geometry().left() << "," << popup->geometry().bottom();
    EXPECT_EQ(wmtest::serverGeometry(*popup).size(), QSize(350, 250));
}

TEST_F(PopupSettings, TheEnlargedPopupAtItsDefaultPlaceShowsItsCaption)
{
    Cfg.HtmlHint.SmallImage = false;
    Cfg.HtmlHint.Form_Left_L = 0;
    Cfg.HtmlHint.Form_Top_L = 0;
    ImagePopup* popup = ShowImagePopup(kPicture, QPoint(700, 600));
    ASSERT_TRUE(wmtest::waitFramed(*popup));
    // The caption, the frame's top, is on the screen to be grabbed: the
    // frame where the X server has it, not where the toolkit last heard it
    // was, which can be from before the window manager framed the window.
    EXPECT_TRUE(waitFor([&] {
        const QRect frame = wmtest::outerGeometry(*popup);
        return frame.topLeft() == QPoint(0, 0) && wmtest::screenArea().contains(frame);
    }))
        << wmtest::outerGeometry(*popup).x() << "," << wmtest::outerGeometry(*popup).y();
    EXPECT_EQ(wmtest::serverGeometry(*popup).size(), QSize(400, 300));
}

}  // namespace
