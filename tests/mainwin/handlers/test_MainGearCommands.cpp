// The tools and look commands of the live window: the external-tools window
// rebuilds the tools menu when it closes with 閉じる.
#include "MainWindowFixture.h"

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>

#include "dialogs/DialogRunner.h"
#include "dialogs/look/TDlgAbout.h"
#include "dialogs/tools/TDlgGearConf.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/window/MainUiHost.h"
#include "view/look/AviClip.h"

using namespace mainwintest;

namespace {

// Fixture for the tool and look commands. Dialogs are answered through the process-wide dialog
// runner, which a test sets before it runs a command; toolItems() then reads back what the menu
// shows.
class MainGearCommandsTest : public MainWindowFixture {
protected:
    void TearDown() override
    {
        // The runner is taken back before the window goes. It is global and may hold references to
        // locals of a finished test, so a dialog opened later must not reach it.
        setDialogRunner(nullptr);
        MainWindowFixture::TearDown();
    }
    // Gives the menu entries after MnuGearSep, a separator as "-". A menu of fixed items,
    // MnuGearSep, ls, a separator and cat gives "ls", "-", "cat"; with nothing behind MnuGearSep
    // the list is empty.
    QStringList toolItems() const
    {
        const QList<QAction*> all = window->MnuGear->actions();
        QStringList out;
        for (QAction* a : all.mid(all.indexOf(window->MnuGearSep) + 1))
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
};

TEST_F(MainGearCommandsTest, RegisteredToolsReachTheMenuAtOnce)
{
    writeBoardList(30);
    writeConfig();
    start();
    EXPECT_TRUE(toolItems().isEmpty());
    setDialogRunner([](QDialog& d) {
        // The cast is to a reference, so a command that opens another dialog throws here instead
        // of going on with the wrong one.
        auto& dlg = dynamic_cast<TDlgGearConf&>(d);
        dlg.FormShow();
        // A tool titled "-" becomes a separator in the menu, between the two real tools.
        for (const char* title : {"ls", "-", "cat"}) {
            dlg.EdtTitle->setText(QString::fromUtf8(title));
            dlg.EdtFileName->setText(QStringLiteral("/bin/") + QString::fromUtf8(title));
            dlg.EdtExecDir->setText(QStringLiteral("/tmp"));
            dlg.ButAddClick();
        }
        dlg.ButCloseClick();
        return dlg.result();
    });
    ASSERT_TRUE(window->Commands->executeSub("ActGearConf"));
    EXPECT_EQ(toolItems(), (QStringList{"ls", "-", "cat"}));

    // Closed by the title bar: the menu and the file stay.
    setDialogRunner([](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgGearConf&>(d);
        dlg.FormShow();
        dlg.LsbTools->setCurrentRow(0);
        dlg.ButDeleteClick();
        dlg.reject();
        return dlg.result();
    });
    // Answers the message boxes that come up while the entry is deleted; nobody else could close
    // them.
    BoxAnswerer ok(QMessageBox::Ok);
    ASSERT_TRUE(window->Commands->executeSub("ActGearConf"));
    EXPECT_EQ(toolItems(), (QStringList{"ls", "-", "cat"}));
    // Still the three entries written by the first close: the deletion lived in the dialog and
    // went with it.
    EXPECT_EQ(ReadToolsIni().size(), 3u);
}

TEST_F(MainGearCommandsTest, TheAboutBoxShowsTheUsersPictureFromTheDataRoot)
{
    writeBoardList(30);
    writeConfig();
    // The size is an unusual one, so the 300 by 120 found in the dialog points to this file.
    QImage picture(300, 120, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(root.file("Splash.jpg")), "JPEG"));
    start();
    QSize shown;
    setDialogRunner([&](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgAbout&>(d);
        dlg.FormShow();
        shown = dlg.picture().image.size();
        dlg.accept();
        return dlg.result();
    });
    ASSERT_TRUE(window->Commands->execute("ActHelpAbout"));
    EXPECT_EQ(shown, QSize(300, 120));
}

TEST_F(MainGearCommandsTest, TheBusySignIsTheSettingsClipWhenOneIsNamed)
{
    writeBoardList(30);
    // Four bytes are enough here: the test asks whether a clip is named and shown, not whether it
    // has frames.
    const std::string clip = root.file("busy.avi");
    testsupport::writeFile(clip, "RIFF");
    writeConfig("AviFile=" + clip + "\r\n");
    start();
    ASSERT_TRUE(window->BusyClip->hasClip());
    window->UiHost->busyAnimationStep(1);
    EXPECT_TRUE(window->BusyClip->isVisible());
    EXPECT_FALSE(window->AnmAvi->isVisible());
    // The steps are balanced: +1 starts the sign and -1 ends it. The clip must then be hidden and
    // also no longer playing.
    window->UiHost->busyAnimationStep(-1);
    EXPECT_FALSE(window->BusyClip->isVisible());
    EXPECT_FALSE(window->BusyClip->playing());

    // Without a clip the window's own bar shows.
    window->BusyClip->setFile("");
    window->UiHost->busyAnimationStep(1);
    EXPECT_TRUE(window->AnmAvi->isVisible());
    window->UiHost->busyAnimationStep(-1);
}

}  // namespace
