// Which window the window manager keeps over which: a window that stands for
// the user's work stays in reach, and none covers a dialog opened after it.
#include "model/ModelFixture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "WmSupport.h"
#include "posting/TDlgEditor.h"
#include "shared/settings/Settings.h"
#include "view/browser/MemoryBrowser.h"
#include "view/popup/ImagePopup.h"
#include "view/thread/TDlgKeyword.h"
#include "view/thread/TFrmC.h"

using wmtest::waitFor;

namespace {

// A main window of the tests: it opens a dialog for the settings command
// and runs check while the dialog is up.
struct MainWindow : QWidget, ThreadViewerWindow {
    std::function<void(QDialog&)> check;
    MainWindow()
    {
        setWindowTitle(QStringLiteral("main"));
        setGeometry(100, 100, 1000, 700);
    }
    void runCommand(const std::string& name) override
    {
        if (name != "ActCtrlConf")
            return;
        QDialog settings(this);
        settings.setWindowTitle(QStringLiteral("設定"));
        settings.setGeometry(300, 250, 600, 500);
        QTimer::singleShot(0, &settings, [this, &settings] {
            if (check)
                check(settings);
            settings.reject();
        });
        settings.exec();
    }
};

// The main window raised and made active, as a click on it does; returns
// once the window manager has answered.
bool clickOn(QWidget& main)
{
    main.raise();
    main.activateWindow();
    return waitFor([&] { return wmtest::activeWindow() == wmtest::idOf(main); });
}

TEST(StackingUnderWm, TheImagePopupGoesBelowTheSettingsItOpens)
{
    const HtmlHintSettings saved = Cfg.HtmlHint;
    Cfg.HtmlHint.SmallImage = false;
    Cfg.HtmlHint.NoClose = true;
    Cfg.HtmlHint.Form_Left_L = 350;
    Cfg.HtmlHint.Form_Top_L = 300;
    MainWindow main;
    main.show();
    ASSERT_TRUE(wmtest::waitFramed(main));
    ImagePopup* popup = ShowImagePopup("http://127.0.0.1:9/picture.png", QPoint(400, 400), &main);
    ASSERT_TRUE(wmtest::waitFramed(*popup));
    bool dialogOver = false;
    main.check = [&](QDialog& settings) {
        if (!wmtest::waitFramed(settings))
            return;
        dialogOver = waitFor([&] { return wmtest::stackedOver(settings, *popup); });
    };
    popup->ActImageConfig->trigger();
    EXPECT_TRUE(dialogOver) << "the settings dialog is over the popup it was opened from";
    // Back above everything once the dialog is gone.
    ASSERT_NE(popup->windowHandle(), nullptr);
    EXPECT_TRUE(popup->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    delete popup;
    Cfg.HtmlHint = saved;
}

TEST(StackingUnderWm, TheKeywordWindowStaysOverTheMainWindowButNotOverADialog)
{
    MainWindow main;
    main.show();
    ASSERT_TRUE(wmtest::waitFramed(main));
    QPointer<TDlgKeyword> keywords = new TDlgKeyword(nullptr, &main);
    keywords->show();
    ASSERT_TRUE(wmtest::waitFramed(*keywords));
    ASSERT_TRUE(clickOn(main));
    EXPECT_TRUE(waitFor([&] { return wmtest::stackedOver(*keywords, main); }));

    QDialog dialog(&main);
    dialog.setGeometry(300, 250, 600, 500);
    bool dialogOver = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (wmtest::waitFramed(dialog))
            dialogOver = waitFor([&] { return wmtest::stackedOver(dialog, *keywords); });
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(dialogOver) << "a modal dialog opened later is over the keyword window";
    delete keywords.data();
}

class SendingUnderWm : public modeltest::ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        makeComposeFolders();
        makeModel();
    }
};

TEST_F(SendingUnderWm, TheBusyBoxStaysOverTheMainWindowAfterAClickOnIt)
{
    startServer(testsupport::fixturePath("bbs"));
    const std::string url = server->url("/news/");
    TCh2Board* board = TCh2Board::Create(url, "News", "", &mainNet());
    TCh2Thread::Create(url + "dat/1000000009.dat", board);
    TCh2Thread* thread = TCh2Thread::Create(url + "dat/1000000001.dat", board);
    thread->Title = sj("テスト");
    // Only the stop ends the send within the liveness bound.
    Cfg.Main.TimeOut.set(testsupport::kBeyondLiveness / 1000);
    server->stallBody("/test/bbs.cgi", 10, testsupport::kBeyondLiveness);

    MainWindow main;
    main.show();
    ASSERT_TRUE(wmtest::waitFramed(main));
    QPointer<TDlgEditor> editor = new TDlgEditor(thread, nullptr, [] { return std::make_unique<MemoryBrowser>(); });
    editor->setOwnerWindow(&main);
    editor->show();
    ASSERT_TRUE(wmtest::waitFramed(*editor));
    editor->MemEditer->setPlainText(QStringLiteral("stalled"));

    bool busyShown = false;
    bool mainActive = false;
    bool busyOver = false;
    QTimer::singleShot(0, [&] {
        QWidget* busy = nullptr;
        busyShown = waitFor([&] {
            busy = editor ? editor->sendBusyBox() : nullptr;
            return busy && wmtest::framed(*busy);
        });
        if (busyShown) {
            mainActive = clickOn(main);
            // The window manager has answered the click: the box is still over it.
            busyOver = wmtest::stackedOver(*busy, main);
        }
        if (editor)
            editor->cancelSend();
    });
    editor->ButSend->click();
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(mainActive) << "the main window takes the click while the post is sent";
    EXPECT_TRUE(busyOver) << "the busy box, and its 中止, stay over the main window";
    ASSERT_TRUE(editor);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
