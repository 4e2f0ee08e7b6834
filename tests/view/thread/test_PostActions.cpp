// The post menu, the ID menu and the selection menu of a thread tab, and the
// hiding manager: the records they write and the tab they show again.
#include "ViewerFixture.h"

#include <QLabel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTreeWidget>

#include <filesystem>

#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/desktop/StatusText.h"
#include "support/TestSupport.h"
#include "view/hiding/HidingRules.h"
#include "view/thread/PostActions.h"
#include "view/popup/TFrmHint.h"
#include "view/hiding/ZavelCfg.h"
#include "view/popup/ImagePopup.h"
#include "view/thread/TDlgBrocraList.h"
#include "view/thread/TDlgExtract.h"
#include "support/Accelerators.h"
#include <QTest>
#include <functional>

using namespace viewertest;

namespace {

// The copy test expects the address on the clipboard to end in this key and the post number:
// "/1200000001/5" for post 5.
const std::string kKey = "1200000001";

// Post n by poster id, message text.
std::string line(const std::string& id, const std::string& message, const std::string& title = "")
{
    // One log record: name, mail, date with the ID, message and title, parted by "<>". The mail is
    // "sage" in every post, which the query test relies on when it looks for an empty mail. Only
    // the first post is given a title; the others end in an empty last field.
    return "name<>sage<>2005/01/01 12:00:00 ID:" + id + "<>" + message + "<>" + title + "\n";
}

// Seven posts: ID "aaa" wrote 1, 4 and 6; post 3 answers 1, post 5 answers 1-2.
std::string log7()
{
    // A post's number is its place in this string, so adding or moving a line shifts the numbers
    // that the tests spell out. "&gt;&gt;" is the escaped ">>" of a reference, and "<br>" gives
    // post 4 the two lines the quote test needs.
    return line("aaa", "first", "title") + line("bbb", "second") + line("ccc", "&gt;&gt;1 yes") +
           line("aaa", "fourth<br>two lines") + line("ddd", "&gt;&gt;1-2 both") + line("aaa", "sixth") +
           line("eee", "seventh");
}

// Each test starts with the seven posts opened and shown. Tests act through the pane or the
// dialog, let the thread settle, then compare the tab's text with the records on disk.
class PostActionsTest : public ViewerFixture {
protected:
    TCh2Thread* thread = nullptr;

    // The base set-up comes first because storing the log and making the thread need what it
    // prepares. A failed ASSERT here skips the test body, so no test runs on a thread that never
    // finished showing.
    void SetUp() override
    {
        ViewerFixture::SetUp();
        store(kKey, log7());
        thread = makeThread(kKey);
        thread->Open(0, false, false, false, false);
        ASSERT_TRUE(settle(thread));
        ASSERT_NE(pane->GetActiveThread(), nullptr);
    }
    // The runner is set through a free function, so it would outlive the test that set it. It is
    // cleared before the base tear-down, so that no later test runs this one's dialog script.
    void TearDown() override
    {
        setZavelDialogRunner({});
        ViewerFixture::TearDown();
    }
    // Without a browser for the thread the text is empty, and shows() is then false for every
    // message.
    std::string document() const
    {
        MemoryBrowser* b = browserShowing(thread);
        return b ? b->documentText() : std::string();
    }
    // Whether post n shows its own message in the tab.
    bool shows(const std::string& message) const { return document().find(message) != std::string::npos; }
    // The record is read from disk at each call, so a check sees what was really written and not a
    // copy in memory.
    std::string idxText() const { return testsupport::readFile(thread->IndexFilePath()); }
    std::string rulesText() const { return testsupport::readFile(PostRulesPath()); }
    std::string status() const { return statusBar.panes[StatusPaneMain]; }
};

// The four cases run on one thread without a reset, so the hide lines pile up in the .idx. Each
// case therefore hides a post that no earlier case touched.
TEST_F(PostActionsTest, HidingFromThePostMenuWritesTheIdxAndShowsTheThreadAgainAtOnce)
{
    struct Case {
        const char* what;
        int post;
        int kind;
        std::string message;
        std::string idxLine;
        std::string jumpedTo;
    };
    // A post hidden as normal or weak is still a place to jump to: 7 lands on 7 and 2 on 2. A
    // transparent one is not, so the view goes to its neighbour: 6 lands on 5, while 1, with no
    // post before it, lands on 2.
    const Case cases[] = {
        {"normal", 7, ZavelNormal, "seventh", "7=zavel", "7"},
        {"weak", 2, ZavelWeak, "second", "2=zavelSE", "2"},
        {"transparent", 6, ZavelTransparent, "sixth", "6=zavelEX", "5"},
        {"transparent first post", 1, ZavelTransparent, "first", "1=zavelEX", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The message must be there before hiding, or its absence afterwards would prove nothing.
        ASSERT_TRUE(shows(c.message));
        // The popup call chooses the post; the click that follows is given only the kind of
        // hiding.
        pane->MnuResPopup(c.post);
        pane->MnuResZavelZavelClick(c.kind);
        ASSERT_TRUE(settle(thread));
        EXPECT_FALSE(shows(c.message));
        // The line end is part of the search, since "7=zavel" alone would also be found inside
        // "7=zavelEX" or "7=zavelSE".
        EXPECT_NE(idxText().find(c.idxLine + "\r\n"), std::string::npos) << idxText();
        EXPECT_EQ(browserShowing(thread)->scrolledAnchor(), c.jumpedTo);
    }
    // A new .idx keeps the thread's own lines in front of the hide lines.
    EXPECT_EQ(idxText().rfind("7=zavel"), idxText().find("7=zavel"));
}

// Two commands of the ID menu are compared: the first writes one .idx line for each post of the ID
// here, the second writes a rule with the ID itself. Both take the ID from MenuId.
TEST_F(PostActionsTest, HidingAnIdHidesItsPostsHereOrInEveryThread)
{
    pane->MenuId = "aaa";
    pane->MnuIdZavelZavelClick(ZavelNormal);
    ASSERT_TRUE(settle(thread));
    for (const char* gone : {"first", "fourth", "sixth"})
        EXPECT_FALSE(shows(gone)) << gone;
    EXPECT_TRUE(shows("second"));
    for (const char* entry : {"1=zavel\r\n", "4=zavel\r\n", "6=zavel\r\n"})
        EXPECT_NE(idxText().find(entry), std::string::npos) << entry;

    // The automatic rule goes to zavel.lst, twice when asked twice.
    pane->MenuId = "ddd";
    // The rule is written as word, field and kind: "ddd", 2 for the ID field, 2 for transparent.
    // The second call adds an equal line, for equal rules are not merged.
    pane->MnuIdZavelAutoZavelClick(ZavelTransparent);
    ASSERT_TRUE(settle(thread));
    pane->MnuIdZavelAutoZavelClick(ZavelTransparent);
    ASSERT_TRUE(settle(thread));
    EXPECT_EQ(rulesText(), "ddd\t2\t2\r\nddd\t2\t2\r\n");
    EXPECT_EQ(Ch2Obj->PostRuleLines.count(), 2);
    EXPECT_FALSE(shows("both"));
    // Post 5 is the only one by "ddd" and is now transparent, so the view lands on the post before
    // it. Post 4 was hidden above, but as normal, and can still be jumped to.
    EXPECT_EQ(browserShowing(thread)->scrolledAnchor(), "4");
}

// A tab parts the fields of a rule and a line break parts the rules. Written as it stands, "a\tb"
// would put "b" where the field number belongs, and "a\nb" would make two lines out of one rule.
TEST_F(PostActionsTest, ARuleWordWithATabOrALineBreakIsRefused)
{
    for (const std::string id : {"a\tb", "a\nb", "a\r\nb", ""}) {
        // The empty ID is refused along with the broken ones.
        EXPECT_FALSE(AddIdRule(*thread, id, ZavelNormal));
    }
    EXPECT_EQ(Ch2Obj->PostRuleLines.count(), 0);
    // A refusal must leave no trace: no rule in memory, and not even an empty rules file.
    EXPECT_FALSE(testsupport::fileExists(PostRulesPath()));

    TDlgZavel dlg(pane.get(), thread, ZavelModeAuto);
    // The dialog refuses the same tab, and also a word of blanks only. A blank beside other
    // letters is kept, as " yes" in the round trip test shows.
    for (const char* word : {"a\tb", "   "}) {
        dlg.EdtKeyWord->setText(QString::fromUtf8(word));
        dlg.ButEntClick(RuleFieldMessage);
    }
    EXPECT_EQ(dlg.LsvRule[RuleFieldMessage]->topLevelItemCount(), 0);
}

// The message beside the buttons is read whole on every tab, even when the
// dialog was last closed at its smallest.
TEST_F(PostActionsTest, TheHidingManagersMessageIsNeverCut)
{
    // The remembered place and size are set before the dialog is made, so that it opens with them.
    Cfg.ZavelCfg.Form_Left = 100;
    Cfg.ZavelCfg.Form_Top = 100;
    Cfg.ZavelCfg.Form_Width = 425;
    Cfg.ZavelCfg.Form_Height = 280;
    for (int mode : {ZavelModeAuto, ZavelModeReZavel}) {
        SCOPED_TRACE(mode);
        TDlgZavel dlg(pane.get(), thread, mode);
        dlg.show();
        // The layout is settled by the event loop. Measured before that, the label would not have
        // its final width.
        QCoreApplication::processEvents();
        for (int tab = 0; tab < dlg.Pgc->count(); ++tab) {
            dlg.Pgc->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const QString text = dlg.PnlMessage->text();
            ASSERT_FALSE(text.isEmpty());
            // The text is measured as one unwrapped line against the room inside the label's
            // margins, so a message even one pixel too long fails.
            EXPECT_GE(dlg.PnlMessage->contentsRect().width(), dlg.PnlMessage->fontMetrics().horizontalAdvance(text))
                << text.toStdString();
        }
        dlg.close();
    }
}

TEST_F(PostActionsTest, CopyPutsThePostAddressOnTheClipboard)
{
    pane->MnuResPopup(5);
    pane->MnuResCopyClick();
    // The clipboard gives Unicode, while the thread's own strings are Shift_JIS bytes; the text is
    // converted so that both sides compare as the same bytes.
    const std::string address = qstringToSjis(QGuiApplication::clipboard()->text());
    EXPECT_TRUE(address.ends_with("/" + kKey + "/5")) << address;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the address begins with "http".
    EXPECT_EQ(address.rfind("http", 0), 0u) << address;
    // No new popup is needed: the longer copy uses the post chosen above and puts the title on a
    // line before the same address.
    pane->MnuResCopyExClick();
    EXPECT_EQ(qstringToSjis(QGuiApplication::clipboard()->text()), thread->Title + "\r\n" + address);
}

TEST_F(PostActionsTest, PostMenuListsBackReferencesAndDisablesWhatNeedsAStoredPost)
{
    pane->MnuResPopup(1);
    QMenu* refs = pane->MnuRes->findChild<QMenu*>("MnuResReRes");
    ASSERT_NE(refs, nullptr);
    // Post 3 names post 1 directly and post 5 names it through the range 1-2, so a range counts as
    // a reference to each post within it.
    ASSERT_EQ(refs->actions().size(), 2);
    EXPECT_EQ(qstringToSjis(refs->actions()[0]->text()), utf8ToSjis("Res：3"));
    EXPECT_EQ(qstringToSjis(refs->actions()[1]->text()), utf8ToSjis("Res：5"));
    refs->actions()[1]->trigger();
    EXPECT_EQ(browserShowing(thread)->scrolledAnchor(), "5");

    // An entry is found by its own name or by that of its submenu. An unknown name is reported as
    // a failure of its own, since a plain false would pass for a disabled entry.
    auto enabled = [&](const char* name) {
        for (QAction* a : pane->MnuRes->actions())
            if (a->objectName() == name || (a->menu() && a->menu()->objectName() == name))
                return a->isEnabled();
        ADD_FAILURE() << name;
        return false;
    };
    EXPECT_TRUE(enabled("MnuResReply"));
    // Post 1 holds no picture address, so there is nothing to save, though the post itself is
    // stored.
    EXPECT_FALSE(enabled("MnuResSaveImage"));
    // The log ends at post 7, so 8 has no stored text to reply to, mark or hide.
    pane->MnuResPopup(8);
    for (const char* name : {"MnuResReply", "MnuResMark", "MnuResZavel", "MnuResReZavel"})
        EXPECT_FALSE(enabled(name)) << name;
    // The submenu found at the first popup is looked at again; it belongs to the menu and is
    // filled anew, not replaced.
    EXPECT_FALSE(refs->isEnabled());
}

TEST_F(PostActionsTest, QuoteMarksEveryLineOfThePost)
{
    const std::string quote = PostQuote(*thread, 4);
    ASSERT_FALSE(quote.empty());
    // Splitting at the line feed would leave an empty last piece if the quote ended in a line
    // break, and that piece would fail the check. The quote must therefore end with text.
    for (const QString& l : sjisToQString(quote).split(QLatin1Char('\n')))
        EXPECT_TRUE(l.startsWith(QStringLiteral("> "))) << quote;
    EXPECT_NE(quote.find("> fourth"), std::string::npos) << quote;
    EXPECT_NE(quote.find("> two lines"), std::string::npos) << quote;
    // A post beyond the end of the log gives an empty quote, not a lone "> ".
    EXPECT_TRUE(PostQuote(*thread, 8).empty());
}

TEST_F(PostActionsTest, IdPopupShowsThePostsOfTheId)
{
    // Each number is followed by a comma, the last one too; an ID without posts gives an empty
    // string.
    EXPECT_EQ(IdPostNumbers(*thread, "aaa"), "1,4,6,");
    EXPECT_EQ(IdPostNumbers(*thread, "zzz"), "");
    pane->SelectedText = "ID:aaa";
    pane->PmnExIdPopupClick();
    ASSERT_TRUE(pane->HintPopup);
    // The guarded pointer turns null if the popup is deleted, so the comparison below never uses a
    // dead one.
    QPointer<TFrmHint> shown = pane->HintPopup;
    pane->SelectedText = "ID:???0";
    pane->PmnExIdPopupClick();
    EXPECT_EQ(pane->HintPopup, shown.data()) << "no popup for an unknown ID";
    shown->close();
    // A deletion that closing has put off to the event loop is carried out here, before the
    // fixture goes down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PostActionsTest, ManagerPostRulesRoundTripTheFileAndShowOpenTabsAgain)
{
    // The rules start with all three fields and one line without tabs. That line fits no rule, so
    // it gets no row and is gone from the file once the dialog is saved.
    StringList start;
    start.add(FormatPostRule("body1", RuleFieldMessage, ZavelNormal));
    start.add(FormatPostRule("nameA", RuleFieldName, ZavelWeak));
    start.add("broken line");
    start.add(FormatPostRule("idB", RuleFieldId, ZavelTransparent));
    ASSERT_TRUE(start.saveToFile(PostRulesPath()));
    // File and memory start out equal, as the dialog's OK is expected to change both.
    Ch2Obj->PostRuleLines = start;

    // Add a body rule hiding post 3, delete the name rule, keep the rest.
    setZavelDialogRunner([](TDlgZavel& dlg) {
        // This runs in place of the modal dialog and returns the result a user's click would give.
        // The rows are checked first: the broken line must not show up under the message rules.
        EXPECT_EQ(dlg.LsvRule[RuleFieldMessage]->topLevelItemCount(), 1);
        EXPECT_EQ(dlg.LsvRule[RuleFieldName]->topLevelItemCount(), 1);
        EXPECT_EQ(TDlgZavel::rowKind(dlg.LsvRule[RuleFieldName]->topLevelItem(0)), ZavelWeak);
        // In this box the index is the kind itself, so the constant can be used to choose the
        // entry.
        dlg.CmbZavelTypeAuto->setCurrentIndex(ZavelTransparent);
        dlg.EdtKeyWord->setText(QStringLiteral(" yes"));
        dlg.ButEntClick(RuleFieldMessage);
        // Delete works on the selected rows, so the name rule's row is selected first.
        dlg.LsvRule[RuleFieldName]->topLevelItem(0)->setSelected(true);
        dlg.ButDelClick(RuleFieldName);
        return dlg.ButOKClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    ASSERT_TRUE(shows("yes"));
    // The selection is set to show that it does not get into the rules: the file compared below
    // has no such word.
    pane->SelectedText = "ignored";
    pane->PmnExToZavelAutoClick();
    ASSERT_TRUE(settle(thread));
    // Grouped by field, each group in its list's order; the word as typed.
    EXPECT_EQ(testsupport::readFile(PostRulesPath()), "idB\t2\t2\r\nbody1\t3\t0\r\n yes\t3\t2\r\n");
    EXPECT_EQ(Ch2Obj->PostRuleLines.count(), 3);
    EXPECT_FALSE(shows("yes"));
    EXPECT_TRUE(shows("seventh"));

    // Cancel writes nothing.
    setZavelDialogRunner([](TDlgZavel& dlg) {
        // The list is emptied on screen and the dialog left without OK, so the three rules must
        // outlast a change that was never saved.
        dlg.LsvRule[RuleFieldId]->clear();
        return int(QDialog::Rejected);
    });
    pane->PmnExToZavelAutoClick();
    EXPECT_EQ(Ch2Obj->PostRuleLines.count(), 3);
}

TEST_F(PostActionsTest, ManagerUnhidesAndQueriesTheThreadsIdx)
{
    ASSERT_TRUE(SetHideLine(thread->IndexFilePath(), "2", ZavelNormal, true));
    ASSERT_TRUE(SetHideLine(thread->IndexFilePath(), "3", ZavelWeak, true));
    // The log has no post 99. Its line is there to show that saving from the dialog keeps records
    // it has no post for.
    ASSERT_TRUE(SetHideLine(thread->IndexFilePath(), "99", ZavelNormal, true));

    // Un-hide: the selected row's line goes, the others stay.
    {
        TDlgZavel dlg(pane.get(), thread, ZavelModeReZavel);
        // The undo list is built from the hide lines, not from the posts, so 99 has a row as well.
        ASSERT_EQ(dlg.LsvReZavel->topLevelItemCount(), 3);
        EXPECT_EQ(dlg.LsvReZavel->topLevelItem(0)->text(4).toStdString(), "second");
        dlg.LsvReZavel->topLevelItem(0)->setSelected(true);
        ASSERT_TRUE(dlg.ButOKClick());
    }
    EXPECT_EQ(idxText().find("2=zavel"), std::string::npos);
    EXPECT_NE(idxText().find("3=zavelSE"), std::string::npos);

    // Query: "一致" with an empty mail marks nothing here (every post has
    // a mail); the range 6-7 marks two posts; clearing post 3 un-hides it.
    {
        TDlgZavel dlg(pane.get(), thread, ZavelModeQuery);
        // The query list has one row for each post instead, so 99 has none here.
        ASSERT_EQ(dlg.LsvRes->topLevelItemCount(), 7);
        // Rows count from 0 and posts from 1, so row 2 is post 3. It comes in already marked, from
        // its line in the .idx.
        EXPECT_EQ(TDlgZavel::rowKind(dlg.LsvRes->topLevelItem(2)), ZavelWeak);
        dlg.CmbMailType->setCurrentIndex(0);
        dlg.UpdEnd->setValue(7);
        dlg.UpdStart->setValue(6);
        dlg.CmbZavelTypeQuery->setCurrentIndex(ZavelTransparent);
        dlg.ButSetClick();
        // The toggle takes the mark off post 3; on OK a row without a mark loses its hide line.
        dlg.LsvResToggle(dlg.LsvRes->topLevelItem(2));
        int marked = 0;
        // A row without a mark has a negative kind, so every kind from 0 upwards is counted.
        for (int i = 0; i < 7; ++i)
            marked += TDlgZavel::rowKind(dlg.LsvRes->topLevelItem(i)) >= 0;
        EXPECT_EQ(marked, 2);
        ASSERT_TRUE(dlg.ButOKClick());
    }
    // The text has no line end here on purpose: "3=zavel" is the start of all three kinds, so no
    // hide line of post 3 may be left.
    EXPECT_EQ(idxText().find("3=zavel"), std::string::npos);
    EXPECT_NE(idxText().find("6=zavelEX\r\n"), std::string::npos);
    EXPECT_NE(idxText().find("7=zavelEX\r\n"), std::string::npos);
    EXPECT_NE(idxText().find("99=zavel\r\n"), std::string::npos);
    // The dialog was worked directly, not through the pane, so the test itself asks for the thread
    // to be shown with the new lines.
    thread->ReShow(0);
    ASSERT_TRUE(settle(thread));
    EXPECT_TRUE(shows("second"));
    EXPECT_FALSE(shows("seventh"));
}

TEST_F(PostActionsTest, ManagerTitleRulesRoundTripTheirFile)
{
    StringList start;
    start.add(FormatTitleRule("old", 0));
    ASSERT_TRUE(start.saveToFile(TitleRulesPath()));
    Ch2Obj->TitleRuleLines = start;
    // A bare nullptr could not choose between the thread and the board constructor, hence the
    // cast. Title rules need no board.
    TDlgZavel dlg(pane.get(), static_cast<TCh2Board*>(nullptr), ZavelModeTitleAuto);
    ASSERT_EQ(dlg.LsvThAuto->topLevelItemCount(), 1);
    // Here the index is not the kind: entry 1 is written as 2, the number of transparent in the
    // file.
    dlg.CmbZavelTypeThAuto->setCurrentIndex(1);
    dlg.EdtThKeyword->setText(QStringLiteral("new"));
    dlg.ButEntKeywordClick();
    ASSERT_TRUE(dlg.ButOKClick());
    EXPECT_EQ(testsupport::readFile(TitleRulesPath()), "old\t0\r\nnew\t2\r\n");
    EXPECT_EQ(Ch2Obj->TitleRuleLines.count(), 2);
}

}  // namespace

namespace {

TEST_F(PostActionsTest, ManagerUnhidesThreadsOfABoardStillInItsList)
{
    TCh2Board* b = thread->Board;
    ASSERT_NE(b, nullptr);
    // The board's list holds "key.dat<>title (count)" per line; the rows take their titles from
    // it.
    b->SubjectLines.clear();
    b->SubjectLines.add(kKey + ".dat<>" + sj("テスト") + " (7)");
    b->SubjectLines.add("1200000002.dat<>other (3)");
    const std::string ini = BoardIniPath(*b);
    ASSERT_FALSE(ini.empty());
    ASSERT_TRUE(SetHideLine(ini, kKey + ".dat", ZavelNormal, false));
    ASSERT_TRUE(SetHideLine(ini, "1200000002.dat", ZavelTransparent, false));
    // This thread is in the .ini but not in the list. It has no row, yet its line must still be
    // there after OK.
    ASSERT_TRUE(SetHideLine(ini, "1999999999.dat", ZavelNormal, false));

    TDlgZavel dlg(pane.get(), b, ZavelModeThreadReZavel);
    ASSERT_EQ(dlg.LsvThreReZavel->topLevelItemCount(), 2) << "a thread gone from the list has no row";
    EXPECT_EQ(qstringToSjis(dlg.LsvThreReZavel->topLevelItem(0)->text(2)), sj("テスト"));
    EXPECT_EQ(TDlgZavel::rowKind(dlg.LsvThreReZavel->topLevelItem(1)), ZavelTransparent);
    dlg.LsvThreReZavel->topLevelItem(1)->setSelected(true);
    ASSERT_TRUE(dlg.ButOKClick());
    // Only the selected thread's line is gone; the other two keep their order.
    EXPECT_EQ(testsupport::readFile(ini), kKey + ".dat=zavel\r\n1999999999.dat=zavel\r\n");
}

}  // namespace

namespace {

// Extraction filters a single showing and hides nothing for good: the plain ReShow below brings
// the other posts back.
TEST_F(PostActionsTest, ExtractionByIdShowsOnlyItsPostsForOneShowing)
{
    pane->MenuId = "aaa";
    pane->ActIdExtractExecute();
    ASSERT_TRUE(settle(thread));
    EXPECT_TRUE(shows("first"));
    EXPECT_TRUE(shows("sixth"));
    EXPECT_FALSE(shows("second"));
    EXPECT_FALSE(shows("seventh"));
    thread->ReShow(0);
    ASSERT_TRUE(settle(thread));
    EXPECT_TRUE(shows("second"));
}

}  // namespace

namespace {

TEST_F(PostActionsTest, ManagerNeverWritesOverARecordItCouldNotRead)
{
    const std::string idx = thread->IndexFilePath();
    std::filesystem::remove(idx);
    // A folder at the record's path cannot be read as a file, whatever rights the user has, so the
    // read fails for certain.
    std::filesystem::create_directory(idx);
    TDlgZavel dlg(pane.get(), thread, ZavelModeQuery);
    dlg.UpdEnd->setValue(1);
    dlg.UpdStart->setValue(1);
    dlg.ButSetClick();
    EXPECT_FALSE(dlg.ButOKClick());
    EXPECT_TRUE(std::filesystem::is_directory(idx));
    EXPECT_FALSE(status().empty());
    // This removes a folder only while it is empty, so it would throw if something had been
    // written inside.
    std::filesystem::remove(idx);
}

}  // namespace

namespace {

TEST_F(PostActionsTest, HidingWaitsForNoRunningDisplayWorker)
{
    // Only whether a worker is set is looked at; it is never reached.
    alignas(TThBrows*) static char stand[64];
    // While a worker is set, both hiding commands must be refused with a word in the status bar,
    // leaving neither a hide line nor a rules file.
    thread->DisplayWorker = reinterpret_cast<TThBrows*>(stand);
    pane->MnuResPopup(2);
    pane->MnuResZavelZavelClick(ZavelNormal);
    pane->MenuId = "aaa";
    pane->MnuIdZavelAutoZavelClick(ZavelNormal);
    // The pointer is taken back before anything can follow it, the fixture's tear-down included.
    thread->DisplayWorker = nullptr;
    // The .idx may exist for other reasons, so only a hide line in it counts. The file is read
    // only if it is there.
    EXPECT_FALSE(testsupport::fileExists(thread->IndexFilePath()) && idxText().find("=zavel") != std::string::npos);
    EXPECT_FALSE(testsupport::fileExists(PostRulesPath()));
    EXPECT_FALSE(status().empty());
    EXPECT_TRUE(shows("second"));
}

}  // namespace

namespace {

// The hiding manager in each of its modes, the extraction and crasher list
// dialogs and the image popup: no letter is shared where one Alt press
// could reach both, and each letter shown is reached by Alt and the letter.
TEST_F(PostActionsTest, NoToolWindowSharesALetterAndEveryLetterShownWorks)
{
    StringList crashers;
    // Each entry makes its window when called, so a window is built in its own turn and gone
    // before the next.
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> open;
    } windows[] = {
        {"hiding settings", [&] { return std::unique_ptr<QWidget>(new TDlgZavel(pane.get(), thread, ZavelModeSettings)); }},
        {"hiding undo", [&] { return std::unique_ptr<QWidget>(new TDlgZavel(pane.get(), thread, ZavelModeReZavel)); }},
        {"hiding auto", [&] { return std::unique_ptr<QWidget>(new TDlgZavel(pane.get(), thread, ZavelModeAuto)); }},
        {"hiding query", [&] { return std::unique_ptr<QWidget>(new TDlgZavel(pane.get(), thread, ZavelModeQuery)); }},
        {"hiding threads",
         [&] { return std::unique_ptr<QWidget>(new TDlgZavel(pane.get(), thread->Board, ZavelModeThreadReZavel)); }},
        {"hiding titles",
         [&] { return std::unique_ptr<QWidget>(new TDlgZavel(pane.get(), thread->Board, ZavelModeTitleAuto)); }},
        {"extraction", [&] { return std::unique_ptr<QWidget>(new TDlgExtract(nullptr, thread)); }},
        {"crasher list",
         [&] { return std::unique_ptr<QWidget>(new TDlgBrocraList(nullptr, crashers, [] { return true; })); }},
        {"image popup", [&] { return std::unique_ptr<QWidget>(new ImagePopup(nullptr)); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<QWidget> window = w.open();
        for (const std::string& fault : testsupport::acceleratorFaultsWhenShown(*window))
            ADD_FAILURE() << fault;
    }
}

}  // namespace
