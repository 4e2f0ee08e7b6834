// Windows put back at saved places under a real window manager: a place off
// the screen comes back onto it, a place on it is kept to the pixel, and a
// message window grown to its text shows whole.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "WmSupport.h"
#include "mainwin/window/TFrmMessBox.h"
#include "platform/Sjis.h"
#include "platform/WindowPlace.h"
#include "shared/Settings.h"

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

}  // namespace
