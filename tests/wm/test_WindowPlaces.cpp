// Windows put back at saved places under a real window manager: a place off
// the screen comes back onto it, a place on it is kept to the pixel, and a
// message window grown to its text shows whole.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "WmSupport.h"
#include "dialogs/thread/TDlgThreadProperty.h"
#include "mainwin/window/TFrmMessBox.h"
#include "model/ModelFixture.h"
#include "platform/Sjis.h"
#include "platform/StringList.h"
#include "platform/WindowPlace.h"
#include "posting/TDlgEditor.h"
#include "shared/Settings.h"
#include "view/browser/MemoryBrowser.h"
#include "view/thread/TDlgBrocraList.h"
#include "view/thread/TDlgKeyword.h"

using wmtest::waitFor;

namespace {

// A window of its own (not a dialog, which the window manager puts on the
// screen itself), as the message window and the board windows are.
struct Sample : QWidget {
    explicit Sample(QWidget* owner = nullptr) : QWidget(owner, Qt::Window)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("検索する文字列を入力してください"), this));
        resize(420, 260);
    }
};

TEST(WindowPlacesUnderWm, ASavedPlaceOnTheScreenIsKeptAndOneOffItComesBack)
{
    const QRect screen = wmtest::screenArea();
    struct Case {
        const char* name;
        QPoint saved;
        bool kept;  // else: brought wholly onto the screen
    } cases[] = {
        {"on the screen", {300, 200}, true},
        {"by the top left corner", {30, 40}, true},
        {"far off (a screen taken away)", {5000, 3000}, false},
        {"saved on a wider screen, 37 px left", {screen.right() - 37, 300}, false},
        {"caption above the screen", {200, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample dlg;
        restoreWindowPlace(dlg, c.saved);
        dlg.show();
        ASSERT_TRUE(wmtest::waitFramed(dlg));
        if (c.kept) {
            EXPECT_EQ(dlg.geometry().topLeft(), c.saved);
        } else {
            EXPECT_TRUE(waitFor([&] { return screen.contains(dlg.frameGeometry()); }))
                << dlg.frameGeometry().x() << "," << dlg.frameGeometry().y();
        }
        EXPECT_EQ(dlg.size(), QSize(420, 260));
        dlg.close();
    }
}

TEST(WindowPlacesUnderWm, AMessageWindowGrownToALongTextShowsWhole)
{
    const QRect screen = wmtest::screenArea();
    const WindowBounds saved = Cfg.MessBox;
    // The list of keys: category, command and key, cut by tabs.
    std::string keys;
    for (int i = 0; i < 90; ++i)
        keys += utf8ToSjis("スレッド(T)\tスレッドのタイトルとアドレスをコピー(C)\tShift+Ctrl+F" + std::to_string(i % 12 + 1)) +
                "\r\n";
    struct Case {
        const char* name;
        QPoint saved;
    } cases[] = {
        {"the default place", {200, 200}},
        {"low on the screen", {screen.right() - 50, screen.bottom() - 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cfg.MessBox.Form_Left = c.saved.x();
        Cfg.MessBox.Form_Top = c.saved.y();
        Cfg.MessBox.Form_Width = 320;
        Cfg.MessBox.Form_Height = 180;
        QPointer<TFrmMessBox> box = new TFrmMessBox(nullptr, keys);
        box->show();
        ASSERT_TRUE(wmtest::waitFramed(*box));
        EXPECT_TRUE(waitFor([&] { return screen.contains(box->frameGeometry()); }))
            << box->frameGeometry().x() << "," << box->frameGeometry().y() << " " << box->frameGeometry().width()
            << "x" << box->frameGeometry().height();
        // Longer than the screen: it scrolls inside.
        EXPECT_GT(box->height(), 400);
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Cfg.MessBox = saved;
}

class SavedWindowsUnderWm : public modeltest::WindowsFixture {};

// The windows that place themselves when made or shown, frame and all: a
// saved place off the screen comes back whole, one on it is kept.
TEST_F(SavedWindowsUnderWm, ASavedPlaceOffTheScreenOpensWholeOnIt)
{
    const QRect screen = wmtest::screenArea();
    StringList crashers;
    const auto browsers = [] { return std::make_unique<MemoryBrowser>(); };
    struct Window {
        const char* name;
        std::function<void(QPoint)> save;
        std::function<QWidget*()> open;
    } windows[] = {
        {"compose",
         [](QPoint at) {
             Cfg.Editer.Form_Left = at.x();
             Cfg.Editer.Form_Top = at.y();
             Cfg.Editer.Form_Width = 600;
             Cfg.Editer.Form_Height = 450;
         },
         [&] { return new TDlgEditor(thread, nullptr, browsers); }},
        {"related keywords",
         [](QPoint at) {
             Cfg.DlgKeyword.Form_Left = at.x();
             Cfg.DlgKeyword.Form_Top = at.y();
         },
         [&] { return new TDlgKeyword(browsers); }},
        {"thread property",
         [](QPoint at) {
             Cfg.ThProperty.Form_Left = at.x();
             Cfg.ThProperty.Form_Top = at.y();
         },
         [] { return new TDlgThreadProperty(nullptr); }},
        {"crasher list",
         [](QPoint at) {
             Cfg.BrocraList.Form_Left = at.x();
             Cfg.BrocraList.Form_Top = at.y();
         },
         [&] { return new TDlgBrocraList(nullptr, crashers, [] { return true; }); }},
    };
    struct Place {
        const char* name;
        QPoint saved;
        bool kept;  // else: brought wholly onto the screen
    } places[] = {
        {"on the screen", {300, 200}, true},
        {"saved at 2500,300 on a wider screen", {2500, 300}, false},
        {"past the left edge", {-1500, 200}, false},
        {"above the screen", {200, -1000}, false},
        {"below the screen", {200, screen.bottom() + 400}, false},
        {"mostly off: 37 px show", {screen.right() - 37, 300}, false},
        {"at the top edge, the caption above it", {200, 0}, false},
        {"on a second screen taken away", {-1200, -800}, false},
    };
    for (const Window& w : windows) {
        for (const Place& p : places) {
            SCOPED_TRACE(std::string(w.name) + ", " + p.name);
            w.save(p.saved);
            QPointer<QWidget> window = w.open();
            window->show();
            ASSERT_TRUE(wmtest::waitFramed(*window));
            if (p.kept) {
                EXPECT_EQ(window->geometry().topLeft(), p.saved);
            }
            // The frame as the window manager tells it.
            EXPECT_TRUE(waitFor([&] { return screen.contains(wmtest::outerGeometry(*window)); }))
                << wmtest::outerGeometry(*window).x() << "," << wmtest::outerGeometry(*window).y() << " "
                << wmtest::outerGeometry(*window).width() << "x" << wmtest::outerGeometry(*window).height();
            delete window.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

}  // namespace
