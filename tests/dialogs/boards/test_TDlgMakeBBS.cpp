// The outside-BBS wizard: the addresses derived from a board URL, the page
// checks, and what registration writes into board.txt and OtherBBS.ini.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/boards/OtherBbsEntry.h"
#include "dialogs/boards/TDlgMakeBBS.h"
#include "model/ModelFixture.h"

using namespace modeltest;

namespace {

// For type 0 the last folder of the address is the key, subject.txt lies inside it, and the write
// address is test/bbs.cgi beside it: .../a/b/index.html gives b, .../a/b/subject.txt and
// .../a/test/bbs.cgi?. Type 1 puts both scripts in the parent folder and passes the key as bo=b.
// Blanks around the address are dropped, and the case of the key is kept, as News shows.
TEST(OtherBbsUrlsTest, DerivedFromTheBoardUrl)
{
    const struct {
        const char* url;
        int type;
        bool ok;
        const char *subject, *write, *key;
    } cases[] = {
        {"http://s.example/a/b/index.html", 0, true, "http://s.example/a/b/subject.txt",
         "http://s.example/a/test/bbs.cgi?", "b"},
        {"http://s.example/a/b/index.html", 1, true, "http://s.example/a/readtitle.cgi?bo=b&br=no",
         "http://s.example/a/megabbs.cgi?", "b"},
        {"https://s.example/b/x/b/", 0, true, "https://s.example/x/b/subject.txt", "https://s.example/x/test/bbs.cgi?",
         "b"},
        {"  https://s.example/News/  ", 0, true, "https://s.example/News/subject.txt",
         "https://s.example/test/bbs.cgi?", "News"},
        {"https://s.example/a/b/", -1, false, "", "", ""},  // no type chosen yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        OtherBbsUrls urls;
        ASSERT_EQ(DeriveOtherBbsUrls(c.url, c.type, urls), c.ok);
        // A refused address has no results to compare.
        if (!c.ok)
            continue;
        EXPECT_EQ(urls.subjectUrl, c.subject);
        EXPECT_EQ(urls.writeUrl, c.write);
        EXPECT_EQ(urls.key, c.key);
    }
}

// Gives each test a model whose outside boards are one visible category, one board in it and one
// category marked -1. The tests then compare the model's lines and the files in the same folder.
class MakeBbsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // The file must be there before makeModel, as the tests expect the model to hold these
        // three lines from the start.
        writeAt(otherFolder() + "board.txt", sj("【既存】\t0\r\n古い板\thttp://old.example/o/\r\n【隠し】\t-1\r\n"));
        makeModel();
    }
    // Reads the file anew on each call, so it shows what is on disk at that moment.
    std::string otherBbsIni() { return testsupport::readFile(otherFolder() + "OtherBBS.ini"); }
};

// Walks pages 0 to 5 with the Next and Front handlers. A page with something missing keeps its
// number, so each check is seen by pressing Next and finding the page unchanged.
TEST_F(MakeBbsTest, TheWalkChecksEachPageAndRegistersTheBoard)
{
    TDlgMakeBBS dlg(nullptr, &otherNet());
    // board.txt holds two categories, but the one marked -1 is not offered.
    EXPECT_EQ(dlg.CmbCategory->count(), 1);
    EXPECT_EQ(dlg.CmbCategory->currentText(), QString::fromUtf8("既存"));

    // Typing the URL before the type derives nothing, and the type alone does not either.
    dlg.EdtBbsUrl->setText(QStringLiteral("http://s.example/a/b/"));
    EXPECT_TRUE(dlg.EdtBbsSubject->text().isEmpty());

    dlg.ButNextClick();
    EXPECT_EQ(dlg.page(), 1);
    dlg.ButNextClick();  // no type
    EXPECT_EQ(dlg.page(), 1);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, sj("BBSタイプを選択して下さい。"));
    dlg.CmbScriptType->setCurrentIndex(0);
    EXPECT_TRUE(dlg.EdtBbsSubject->text().isEmpty());
    dlg.ButNextClick();
    EXPECT_EQ(dlg.page(), 2);
    dlg.ButNextClick();  // no board name
    EXPECT_EQ(dlg.page(), 2);
    dlg.CmbCategory->setEditText(QString::fromUtf8("【新カテ】"));
    dlg.EdtCaption->setText(QString::fromUtf8("新しい\t板"));
    dlg.ButNextClick();
    EXPECT_EQ(dlg.page(), 3);
    // With a type now chosen, a change of the URL text fills in the derived fields. The text has
    // to differ from the earlier one, since QLineEdit signals no change for an equal text.
    dlg.EdtBbsUrl->setText(QStringLiteral("http://s.example/a/b/index.html"));
    EXPECT_EQ(dlg.EdtBName->text(), QStringLiteral("b"));
    dlg.ButFrontClick();
    EXPECT_EQ(dlg.page(), 2);
    // Two presses are needed after the step back: 2 to 3, then 3 to 4.
    dlg.ButNextClick();
    dlg.ButNextClick();
    EXPECT_EQ(dlg.page(), 4);
    dlg.ButNextClick();
    EXPECT_EQ(dlg.page(), 5);
    EXPECT_EQ(dlg.ButNext->text(), QStringLiteral("OK"));
    EXPECT_FALSE(testsupport::fileExists(otherFolder() + "OtherBBS.ini"));  // nothing before the last step
    dlg.ButNextClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // A new category goes to the end, the board right after it; a TAB in
    // the name would split the line and becomes a blank.
    const auto lines = testsupport::linesOf(testsupport::readFile(otherFolder() + "board.txt"));
    // Three lines from SetUp plus the new category and its board.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], sj("【新カテ】\t0"));
    EXPECT_EQ(lines[4], sj("新しい 板") + "\thttp://s.example/a/b/index.html");
    // The line is the URL as typed, "=", the type, then key, subject address and write address,
    // each after a TAB, with one more TAB before the line end. The index.html stays in the URL
    // though it is dropped from the derived addresses.
    EXPECT_EQ(otherBbsIni(), "http://s.example/a/b/index.html=0\tb\thttp://s.example/a/b/subject.txt\t"
                             "http://s.example/a/test/bbs.cgi?\t\r\n");
}

TEST_F(MakeBbsTest, ASecondRegistrationReplacesTheIniLineWhateverTheCase)
{
    // The second line has the board's address in capitals and must be replaced, not joined by a
    // second entry. The first belongs to another board and must come through unchanged.
    testsupport::writeFile(otherFolder() + "OtherBBS.ini", "keep=1\tk\ts\tw\t\r\nHTTP://S.EXAMPLE/M/=0\tx\ty\tz\t\r\n");
    OtherBbsBoard board;
    board.type = 1;
    board.category = sj("既存");
    board.name = sj("メガ");
    board.url = "http://s.example/m/";
    // Registration is called here without the wizard, so the derived addresses must be put into
    // the board by hand first.
    ASSERT_TRUE(DeriveOtherBbsUrls(board.url, 1, board.urls));
    std::string why;
    ASSERT_TRUE(RegisterOtherBbsBoard(otherNet(), board, why)) << why;
    EXPECT_EQ(otherBbsIni(), "keep=1\tk\ts\tw\t\r\nhttp://s.example/m/=1\tm\thttp://s.example/readtitle.cgi?bo=m&br=no\t"
                             "http://s.example/megabbs.cgi?\t\r\n");
    // An existing category takes the board as its first.
    EXPECT_EQ(otherNet().BoardLines[1], sj("メガ") + "\thttp://s.example/m/");
}

TEST_F(MakeBbsTest, CancelWritesNothing)
{
    TDlgMakeBBS dlg(nullptr, &otherNet());
    dlg.CmbScriptType->setCurrentIndex(0);
    // The first two presses lead from page 0 to 2. No board name is entered, so the others do not
    // get past that page, and the dialog is cancelled there.
    for (int i = 0; i < 5; ++i)
        dlg.ButNextClick();
    dlg.reject();
    EXPECT_FALSE(testsupport::fileExists(otherFolder() + "OtherBBS.ini"));
    // The three lines from SetUp are still all the model holds.
    EXPECT_EQ(otherNet().BoardLines.count(), 3);
}

}  // namespace
