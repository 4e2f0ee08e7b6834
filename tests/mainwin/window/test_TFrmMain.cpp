#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <sys/stat.h>
#include <functional>

#include "dialogs/arrange/TDlgArrange.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/window/TFrmMain.h"
#include "mainwin/window/TFrmMessBox.h"
#include "view/browser/MemoryBrowser.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/TitleFit.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "support/TestSupport.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Runs events past every step queued so far and every timer of ms or less
// started so far: what ms of events do on an idle machine, however busy
// this one is.
void waitMs(int ms) { EXPECT_TRUE(testsupport::runPastTimers(ms)); }

// Runs the event loop until the window is exposed.
bool waitExposed(QWidget& w) {
    return testsupport::spinUntil([&w] { return w.windowHandle() && w.windowHandle()->isExposed(); });
}

// The viewer opens where the last one was closed; a maximised or minimised
// window says nothing about that place, so closing one keeps the cells.
TEST(TFrmMessBoxPlace, OnlyAWindowInItsNormalStateRecordsItsPlaceAndSize) {
    resetSettings();
    struct Case {
        const char* what;
        Qt::WindowState state;
        bool records;
    } cases[] = {
        {"normal", Qt::WindowNoState, true},
        {"maximised", Qt::WindowMaximized, false},
        {"minimised", Qt::WindowMinimized, false},
        {"full screen", Qt::WindowFullScreen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& b = Cfg.MessBox;
        b.Form_Left = 40;
        b.Form_Top = 30;
        b.Form_Width = 330;
        b.Form_Height = 190;
        QPointer<TFrmMessBox> box = new TFrmMessBox(nullptr, std::string());
        box->show();
        ASSERT_TRUE(waitExposed(*box));
        box->move(70, 60);
        box->resize(350, 210);
        waitMs(20);
        // A window's place is the corner of its inside, as every window keeps it.
        const QRect normal = box->geometry();
        if (c.state != Qt::WindowNoState) {
            box->setWindowState(c.state);
            ASSERT_TRUE(testsupport::spinUntil([&] { return bool(box->windowState() & c.state); }));
            waitMs(20);
        }
        box->close();
        waitMs(20);
        EXPECT_TRUE(box.isNull());
        if (c.records) {
            EXPECT_EQ(b.Form_Left, normal.x());
            EXPECT_EQ(b.Form_Top, normal.y());
            EXPECT_EQ(b.Form_Width, 350);
            EXPECT_EQ(b.Form_Height, 210);
        } else {
            EXPECT_EQ(b.Form_Left, 40);
            EXPECT_EQ(b.Form_Top, 30);
            EXPECT_EQ(b.Form_Width, 330);
            EXPECT_EQ(b.Form_Height, 190);
        }
    }
    resetSettings();
}

TEST(TFrmMainWindow, StartsShowsItsStatusBarAndWritesConfigAtClose) {
    qputenv("ZAVEL2_SECRETS", "file");  // never the desktop keyring from a test
    resetSettings();
    TempDir root;
    writeFile(root.file("conf/Config.ini"),
              "[Main]\r\nForm_Width=abc\r\nForm_Height=600\r\nUnknown=kept\r\nAutoUpdate=0\r\n"
              "[Frm_C]\r\nHintBack_Cl=#zz\r\n");
    std::string boards = "\x81\x79MyBoard\x81\x7a\t0\r\n";  // 【MyBoard】
    for (int i = 0; i < 20; ++i) boards += "b" + std::to_string(i) + "\thttp://127.0.0.1:9/b/\r\n";
    writeFile(root.file("conf/2ちゃんねる/board.txt"), boards);
    writeFile(root.file("temp/left/over.txt"), "x");
    writeFile(root.file("temp/image.jpg"), "x");
    {
        TFrmMain w(root.path(), nullptr, [] { return std::make_unique<MemoryBrowser>(); });
        ASSERT_TRUE(w.EnvReady);
        w.show();
        ASSERT_TRUE(waitExposed(w));
        EXPECT_TRUE(w.statusBar()->isVisible());
        EXPECT_TRUE(w.CGauge1->isVisible());
        EXPECT_EQ(w.PnlStSub3->text(), "-");
        EXPECT_EQ(w.height(), 600);
        EXPECT_EQ(w.width(), 750) << "a bad number reads as the default";
        EXPECT_EQ(Cfg.Frm_C.HintBack_Cl, 14811135) << "a bad colour reads as the default";
        EXPECT_EQ(statusBarSink(), static_cast<StatusBarSink*>(&w));

        Cfg.GaugeColor = 6974207;
        SetStatusText(utf8ToSjis("取得中"), 0, 30, true);
        EXPECT_EQ(w.PnlStMain->text(), QStringLiteral("取得中"));
        EXPECT_EQ(w.CGauge1->value(), 30);
        SetStatusText("-", 0, 250, false);
        EXPECT_EQ(w.PnlStMain->text(), QStringLiteral("取得中"));
        EXPECT_EQ(w.CGauge1->value(), 100);

        Cfg.MessBox.Form_Width = 400;
        Cfg.MessBox.Form_Height = 220;
        ShowMessageWindow("", utf8ToSjis("一つ目"));
        ShowMessageWindow("Log", utf8ToSjis("二つ目"));
        waitMs(20);
        ASSERT_FALSE(FrmMessBox.isNull());
        EXPECT_EQ(FrmMessBox->windowTitle(), "Log");
        EXPECT_EQ(FrmMessBox->MemText->toPlainText(), QStringLiteral("二つ目"));
        EXPECT_LT(FrmMessBox->width(), 400) << "a one-line message takes its text's size, not the last window's";
        EXPECT_LT(FrmMessBox->height(), 220);
        FrmMessBox->resize(410, 230);
        FrmMessBox->close();
        waitMs(20);
        EXPECT_TRUE(FrmMessBox.isNull()) << "a closed message window frees itself";
        EXPECT_EQ(Cfg.MessBox.Form_Width, 410);

        // A text such as the list of keys shows whole: the window grows to it,
        // and a saved corner low on the screen gives way so that all of it shows.
        std::string keys;
        for (int i = 0; i < 25; ++i) keys += utf8ToSjis("Ctrl+Shift+F12    スレッドのタイトルとアドレスをコピー") + "\r\n";
        const QRect area = w.screen()->availableGeometry();
        Cfg.MessBox.Form_Left = area.right() - 50;
        Cfg.MessBox.Form_Top = area.bottom() - 50;
        ShowMessageWindow("", keys);
        waitMs(20);
        ASSERT_FALSE(FrmMessBox.isNull());
        EXPECT_TRUE(area.contains(FrmMessBox->frameGeometry())) << "on the screen whole";
        const QFontMetrics keyMetrics(FrmMessBox->MemText->font());
        EXPECT_GT(FrmMessBox->MemText->viewport()->width(),
                  keyMetrics.horizontalAdvance(QStringLiteral("Ctrl+Shift+F12    スレッドのタイトルとアドレスをコピー")));
        EXPECT_GT(FrmMessBox->height(), 220);
        FrmMessBox->close();
        waitMs(20);

        // The posting log is kept scrambled only: it goes at exit once its copy is made.
        Cfg.Main.KakikomiPass = "pw";
        Cfg.Main.KakikomiSave = 1;
        writeFile(root.file("conf/kakikomi.txt"), "post\r\n");

        w.resize(700, 500);
        EXPECT_TRUE(w.close());
        EXPECT_TRUE(w.ShuttingDown);
    }
    EXPECT_EQ(statusBarSink(), nullptr);
    const std::string ini = readFile(root.file("conf/Config.ini"));
    EXPECT_NE(ini.find("Form_Width=700"), std::string::npos) << ini.substr(0, 300);
    EXPECT_NE(ini.find("Unknown=kept"), std::string::npos);
    EXPECT_NE(ini.find("[MessBox]"), std::string::npos);
    EXPECT_TRUE(fileExists(root.file("skin/Header.html")));
    EXPECT_EQ(ini.find("KakikomiPass=pw"), std::string::npos) << "the password stays out of the file";
    EXPECT_FALSE(fileExists(root.file("conf/kakikomi.txt")));
    EXPECT_EQ(readFile(root.file("conf/kakikomiCrypt.txt")).size(), 6u);
    EXPECT_FALSE(fileExists(root.file("temp/image.jpg"))) << "the temporary folder is emptied at exit";
    EXPECT_TRUE(fileExists(root.file("temp/left/over.txt"))) << "of files only; folders stay";
}

TEST(TFrmMainWindow, RefusedEnvironmentClosesWithoutWritingSettings) {
    resetSettings();
    TempDir root;
    ASSERT_EQ(::mkdir(root.file("conf").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.file("conf/OtherBBS").c_str(), 0755), 0);
    // The refusal is a modal box of the window itself; answer it.
    int answered = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&answered] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            ++answered;
            m->close();
        }
    });
    closer.start(20);
    TFrmMain w(root.path());
    EXPECT_FALSE(w.EnvReady);
    EXPECT_EQ(answered, 1);
    w.show();
    waitMs(50);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(fileExists(root.file("conf/Config.ini")));
    EXPECT_FALSE(fileExists(root.file("log")));
}

// A message box with a short text still shows its whole title.
TEST(TFrmMainWindow, AMessageBoxShowsItsTitleWhole) {
    resetSettings();
    TempDir root;
    TFrmMain w(root.path());
    struct Case {
        const char* caption;
        const char* text;
    } cases[] = {
        {"Zavel2 Message", "OK"},
        {"Zavel2 Message", "スレッドを削除しますか？"},
        {"ログファイルの整理とスレッド倉庫の確認", "完了"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        int width = 0, needed = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->text() != QString::fromUtf8(c.text)) return;
            width = box->width();
            needed = widthForTitle(*box, box->windowTitle());
            box->reject();
        });
        closer.start(20);
        w.messageBox(utf8ToSjis(c.caption), utf8ToSjis(c.text), mbOk);
        ASSERT_GT(needed, 0);
        EXPECT_GE(width, needed);
    }
}

// A box that asks for a line (a new folder's name in the board tree and the
// organiser, a post number to move to) shows its whole title, however short
// its prompt, and hands back what was typed only on OK.
TEST(TFrmMainWindow, AnInputBoxShowsItsTitleWhole) {
    resetSettings();
    TempDir root;
    TFrmMain w(root.path());
    TDlgArrange organiser(nullptr);
    const struct {
        const char* what;
        std::function<bool(std::string&)> ask;
        bool ok;
    } cases[] = {
        {"a folder in the board tree",
         [&](std::string& t) { return w.CommandHandlers->askText(kDefaultMessageCaption, sj("フォルダ名"), t); }, true},
        {"a post number", [&](std::string& t) {
             return w.CommandHandlers->askText(kDefaultMessageCaption, sj("移動先のレス番号"), t);
         }, true},
        {"a folder in the organiser", [&](std::string& t) { return organiser.askFolderName(t); }, true},
        {"cancelled", [&](std::string& t) { return organiser.askFolderName(t); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int width = 0, needed = 0;
        QString title;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            width = box->width();
            title = box->windowTitle();
            needed = widthForTitle(*box, title);
            box->setTextValue(QStringLiteral("12"));
            c.ok ? box->accept() : box->reject();
        });
        closer.start(20);
        std::string text = "x";
        EXPECT_EQ(c.ask(text), c.ok);
        EXPECT_EQ(text, c.ok ? "12" : "x");
        EXPECT_EQ(title, QStringLiteral("Zavel2 Message"));
        ASSERT_GT(needed, 0);
        EXPECT_GE(width, needed);
    }
}

// A server's words in a message box are shown as written: markup in them is
// text, never rich text (no picture fetched, no link, nothing hidden).
TEST(TFrmMainWindow, AMessageBoxShowsServerTextAsPlainText) {
    resetSettings();
    TempDir root;
    TFrmMain w(root.path());
    const std::string text = "<b>ERROR</b><img src=\"http://127.0.0.1:1/x.png\"><a href=\"x\">link</a>&amp;";
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        format = box->textFormat();
        shown = box->text();
        box->reject();
    });
    closer.start(20);
    w.messageBox("Zavel2 Message", text, mbOk);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown.toStdString(), text);
}

}  // namespace
