// The thread properties dialog: the facts it shows, what OK writes (state
// line, favourites, thumbnail mode and from there the .idx), the refusal for
// a thread without a state line, and the editor link.
#include "ThreadDialogFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "dialogs/thread/TDlgThreadProperty.h"

using namespace dialogstest;

namespace {

class ThreadPropertyTest : public ThreadDialogFixture {
protected:
    // Looks the line up and parses it anew on each call, so it shows what OK has just written. The
    // thread must have a state line when this is called.
    ResEntry stateLine() { return mainNet().ParseResEntry(mainNet().IndexOfResEntry(datUrl)); }
    std::string savedStateLines() { return testsupport::readFile(mainFolder() + "GetResList.txt"); }
    // The editors the dialog starts, each with its arguments.
    std::vector<QStringList> started;
    // Replaces the dialog's editor start, so no process is launched. The program goes first and
    // its arguments after it in one list, and true reports a successful start. The lambda holds
    // this fixture, so the dialog must not outlive it.
    void recordEditorStarts(TDlgThreadProperty& dlg)
    {
        dlg.startEditor = [this](const QString& program, const QStringList& args) {
            started.push_back(QStringList{program} + args);
            return true;
        };
    }
};

TEST_F(ThreadPropertyTest, ShowsTheFactsAndTheTitleAsSubCaption)
{
    TDlgThreadProperty dlg(nullptr);
    // The thread has to be set before FormShow(), which fills the controls from it.
    dlg.thread = thread;
    dlg.FormShow();
    EXPECT_TRUE(dlg.EdtThreadSubCaption->isEnabled());
    EXPECT_EQ(dlg.EdtThreadSubCaption->text(), QString::fromUtf8("スレタイ"));
    EXPECT_EQ(dlg.EdtThreadUrl->text(), QString::fromStdString(datUrl));
    EXPECT_EQ(dlg.LblBoardCaption->text(), QString::fromUtf8("ニュース"));
    EXPECT_EQ(dlg.LblResCount->text(), QStringLiteral("2"));
    EXPECT_EQ(dlg.LblDataFN->text(), QString::fromStdString(thread->LogFilePath()));
    EXPECT_EQ(dlg.CmbDegree->currentIndex(), 0);
    EXPECT_FALSE(dlg.ChkBookmark->isChecked());

    // OK without a change stores the title as the sub-caption.
    dlg.ButOKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(stateLine().subCaption, sj("スレタイ"));
    EXPECT_NE(savedStateLines().find(sj("スレタイ")), std::string::npos);
}

// The list runs from the highest importance to the lowest, so the stored value is 6 less the
// index: item 5 gives 1, item 0 gives 6 and item 3 gives 3. The cases share one thread, so each
// starts from the importance the one before it stored.
TEST_F(ThreadPropertyTest, ImportanceItemsStoreSixLessTheirIndex)
{
    const struct {
        int item, degree;
    } cases[] = {{5, 1}, {0, 6}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        TDlgThreadProperty dlg(nullptr);
        dlg.thread = thread;
        dlg.FormShow();
        dlg.CmbDegree->setCurrentIndex(c.item);
        dlg.EdtThreadSubCaption->setText(QString::fromUtf8("自分の題"));
        dlg.ButOKClick();
        EXPECT_EQ(thread->Degree, c.degree);
        EXPECT_EQ(stateLine().degree, c.degree);
        EXPECT_EQ(stateLine().subCaption, sj("自分の題"));
    }
}

TEST_F(ThreadPropertyTest, TheServersDateAndTheLogsCharsetAfterTheNinthFieldSurviveTheRewrite)
{
    const int index = mainNet().IndexOfResEntry(datUrl);
    // Adds two more tab-separated fields to the stored line. A rewrite built only from the fields
    // the dialog edits would lose them.
    mainNet().ResLines[index] += "\tMon, 01 Jan 2024 00:00:00 GMT\tEUC-JP";
    TDlgThreadProperty dlg(nullptr);
    dlg.thread = thread;
    dlg.FormShow();
    dlg.CmbDegree->setCurrentIndex(2);
    dlg.ButOKClick();
    // The index is looked up again, so the check does not depend on the line keeping its place
    // after the rewrite.
    const std::string line = mainNet().ResLines[mainNet().IndexOfResEntry(datUrl)];
    EXPECT_EQ(mainNet().ParseResEntry(mainNet().IndexOfResEntry(datUrl)).degree, 4);
    EXPECT_TRUE(line.ends_with("\tMon, 01 Jan 2024 00:00:00 GMT\tEUC-JP")) << line;
}

TEST_F(ThreadPropertyTest, AnUnregisteredThreadRefusesANewImportanceButTakesTheRest)
{
    // Without its state line the thread counts as unregistered, and there is nowhere to store an
    // importance or a sub-caption.
    mainNet().ResLines.clear();
    TDlgThreadProperty dlg(nullptr);
    dlg.thread = thread;
    dlg.FormShow();
    EXPECT_FALSE(dlg.EdtThreadSubCaption->isEnabled());

    // The new importance is what triggers the refusal. The thumbnail choice below would be
    // acceptable by itself, but it is held back with it.
    dlg.CmbDegree->setCurrentIndex(4);
    dlg.CmbThumbnail->setCurrentIndex(2);
    dlg.ButOKClick();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find(sj("未読スレッドのタイトルは変更出来ません。")), std::string::npos);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(thread->Thumbnail, 0);  // nothing below the refusal applied
    // The refusal must not create a state line for the thread either.
    EXPECT_EQ(mainNet().ResLines.count(), 0);

    // Nothing changed in the guarded fields: the rest applies and it closes.
    TDlgThreadProperty again(nullptr);
    again.thread = thread;
    again.FormShow();
    again.CmbThumbnail->setCurrentIndex(2);
    again.ButOKClick();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(thread->Thumbnail, 2);
    ASSERT_TRUE(thread->SaveIndex());
    EXPECT_NE(testsupport::readFile(thread->IndexFilePath()).find("Thumbnail=2"), std::string::npos);
}

TEST_F(ThreadPropertyTest, FavouriteBoxTogglesTheListOnlyWhenChanged)
{
    TDlgThreadProperty dlg(nullptr);
    dlg.thread = thread;
    dlg.FormShow();
    dlg.ChkBookmark->setChecked(true);
    dlg.ButOKClick();
    // Only the lowest bit is compared, the one that the favourite box sets and clears here.
    EXPECT_EQ(model->BookmarkState(datUrl) & 1, 1);

    // Opened on a thread that is already a favourite and closed unchanged. If OK toggled the list
    // each time, this would remove the entry; comparing the box with wasBookmarked prevents that.
    TDlgThreadProperty same(nullptr);
    same.thread = thread;
    same.FormShow();
    EXPECT_TRUE(same.wasBookmarked);
    same.ButOKClick();
    EXPECT_EQ(model->BookmarkState(datUrl) & 1, 1);

    TDlgThreadProperty off(nullptr);
    off.thread = thread;
    off.FormShow();
    off.ChkBookmark->setChecked(false);
    off.ButOKClick();
    EXPECT_EQ(model->BookmarkState(datUrl) & 1, 0);
}

TEST_F(ThreadPropertyTest, TheLogOpensInTheEditorAsOneArgument)
{
    TDlgThreadProperty dlg(nullptr);
    dlg.thread = thread;
    recordEditorStarts(dlg);
    dlg.FormShow();

    // A setting of blanks alone counts as no editor: a message appears and nothing is started,
    // which the count of one start further down confirms.
    Cfg.Main.Editer = "  ";
    dlg.LblDataFNClick();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find(sj("エディタの設定が無効です。")), std::string::npos);

    // The path holds blanks and a semicolon, so it shows that the setting is taken whole as the
    // program. Splitting it at blanks would change the recorded list, which must hold exactly the
    // program and the log's path.
    const std::string editor = root.file("my editor; rm -rf");
    testsupport::writeFile(editor, "#!/bin/sh\n");
    Cfg.Main.Editer = editor;
    dlg.LblDataFNClick();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (QStringList{QString::fromStdString(editor), QString::fromStdString(thread->LogFilePath())}));
}

// Under a data root with a Japanese name the log's path reads as it
// stands on disk, and the editor is handed that very file.
TEST_F(ThreadPropertyTest, TheLogsPathReadsRightUnderAJapaneseDataRoot)
{
    // The log folder is changed after the thread was created, so the thread has to work out its
    // path from the current setting.
    Cfg.LogPath = root.path() + "2ちゃんねる/log/";
    const std::string log = Cfg.LogPath + DatUrlToLogPath(datUrl);
    writeAt(log, sj("名無し<>sage<>2024/01/01 00:00:00 ID:abc<>本文<>スレタイ\n"));
    // Checked first, because a thread that still named the old folder would make the checks below
    // meaningless.
    ASSERT_EQ(thread->LogFilePath(), log);
    TDlgThreadProperty dlg(nullptr);
    dlg.thread = thread;
    recordEditorStarts(dlg);
    dlg.FormShow();
    // The path's bytes are read as UTF-8; decoding them in another charset would garble the
    // Japanese folder name.
    EXPECT_EQ(dlg.LblDataFN->text(), QString::fromUtf8(log.c_str()));
    const std::string editor = root.file("editor");
    testsupport::writeFile(editor, "#!/bin/sh\n");
    Cfg.Main.Editer = editor;
    dlg.LblDataFNClick();
    ASSERT_EQ(started.size(), 1u);
    // value(1) gives an empty string if there is no argument, so a missing one fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(started[0].value(1), QString::fromUtf8(log.c_str()));
}

}  // namespace

// Every caption beside a fact or a choice ends in one full-width colon, as
// written: no doubled colon, no half-width one, none missing.
TEST_F(ThreadPropertyTest, EachCaptionEndsInOneColon)
{
    TDlgThreadProperty dlg(nullptr);
    dlg.thread = thread;
    dlg.FormShow();
    QStringList captions;
    for (const QLabel* label : dlg.findChildren<QLabel*>())
        if (label->objectName().isEmpty())  // the facts' own labels are named
            captions << label->text();
    // The comparison covers number, wording and order, so a new caption in the dialog has to be
    // added here in its place. A label for a fact needs an object name, or it would be counted as
    // a caption.
    EXPECT_EQ(captions, QStringList({QString::fromUtf8("タイトル："), QString::fromUtf8("URL："),
                                     QString::fromUtf8("板名："), QString::fromUtf8("datファイル："),
                                     QString::fromUtf8("既得レス数："), QString::fromUtf8("datサイズ："),
                                     QString::fromUtf8("取得時間："), QString::fromUtf8("書込時間："),
                                     QString::fromUtf8("属性："), QString::fromUtf8("重要度："),
                                     QString::fromUtf8("サムネイル表示：")}));
    for (const QString& c : captions) {
        // 0xFF1A is the full-width colon. Exactly one is wanted, and the next check rules out the
        // half-width form beside it.
        EXPECT_EQ(c.count(QChar(0xFF1A)), 1) << c.toStdString();
        EXPECT_FALSE(c.contains(QLatin1Char(':'))) << c.toStdString();
    }
}
