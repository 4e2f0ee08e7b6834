// The external-tools registration window: loading Tools.ini, the edits and
// their checks, reordering, and writing the file anew on 閉じる only.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "dialogs/tools/TDlgGearConf.h"
#include "platform/files/IniFile.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"

namespace {

// Each test drives a TDlgGearConf by calling its handlers directly, against a Tools.ini in a
// temporary folder that Cfg.ConfPath points at. Tools.ini has to be written before FormShow, which
// fills the list from it. Message boxes go to a recording host that answers at once, so refusals
// and confirmations are checked by their text. Outcomes are read from the widgets, from tools()
// and from the file left on disk.
struct Boxes : MessageBoxHost {
    std::vector<std::string> texts;
    int answer = idOk;
    int messageBox(const std::string&, const std::string& text, int buttons) override
    {
        texts.push_back(text);
        // A box with only an OK button has no other answer; the preset one counts where the user
        // has a choice.
        return buttons == mbOk ? idOk : answer;
    }
    void messageWindow(const std::string& text) override { texts.push_back(text); }
};

class GearConfTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    Boxes boxes;
    std::string savedConf;

    void SetUp() override
    {
        // Cfg outlives the test, so its path is kept here and put back in TearDown.
        savedConf = Cfg.ConfPath;
        Cfg.ConfPath = dir.path();
        setMessageBoxHost(&boxes);
    }
    void TearDown() override
    {
        // The host is a plain pointer to a member of this fixture, so it is unset before that
        // member is destroyed.
        setMessageBoxHost(nullptr);
        Cfg.ConfPath = savedConf;
    }
    void writeTools(const std::string& ini) { testsupport::writeFile(dir.file("Tools.ini"), ini); }
    std::string toolsFile() { return testsupport::readFile(dir.file("Tools.ini")); }
    // One whole section, with the title also naming the program: tool(1, "cat") gives [Tool1] with
    // FileName=/bin/cat and Style=5.
    static std::string tool(int n, const std::string& title, int style = 5)
    {
        return "[Tool" + std::to_string(n) + "]\r\nTitle=" + title + "\r\nFileName=/bin/" + title +
               "\r\nExecDir=/tmp\r\nOption=-x\r\nStyle=" + std::to_string(style) + "\r\n";
    }
};

TEST_F(GearConfTest, AGapEndsTheListAndCloseWritesWhatIsShown)
{
    // Tool2 is missing, so loading stops after "cat". Closing writes the two loaded tools, and
    // Tool3 is gone from the file.
    writeTools(tool(0, "ls") + tool(1, "cat") + tool(3, "echo"));
    TDlgGearConf dlg(nullptr);
    int rebuilt = 0;
    dlg.rebuildMenu = [&] { ++rebuilt; };
    dlg.FormShow();
    ASSERT_EQ(dlg.LsbTools->count(), 2);
    EXPECT_EQ(dlg.LsbTools->item(1)->text(), QStringLiteral("cat"));
    dlg.ButCloseClick();
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const IniFile ini(dir.file("Tools.ini"));
    EXPECT_EQ(ini.readString("Tool1", "Title", ""), "cat");
    EXPECT_EQ(ini.readString("Tool1", "Option", ""), "-x");
    EXPECT_FALSE(ini.sectionExists("Tool3"));
}

TEST_F(GearConfTest, ChangingATitleKeepsItsStoredStyle)
{
    writeTools(tool(0, "ls", 2) + "[Tool1]\r\nTitle=bare\r\nFileName=x\r\nExecDir=y\r\n");
    TDlgGearConf dlg(nullptr);
    dlg.FormShow();
    dlg.LsbTools->setCurrentRow(0);
    // Style 2 sits at index 1 of the box, so row and stored number differ; an edit that stored the
    // row would leave 1.
    EXPECT_EQ(dlg.CmbStyle->currentIndex(), 1);
    dlg.EdtTitle->setText(QStringLiteral("list"));
    dlg.ButEditClick();
    EXPECT_EQ(dlg.tools()[0].title, "list");
    EXPECT_EQ(dlg.tools()[0].style, 2);

    // A section without Style shows the normal window and keeps 0.
    dlg.LsbTools->setCurrentRow(1);
    EXPECT_EQ(dlg.CmbStyle->currentIndex(), 0);
    dlg.ButEditClick();
    EXPECT_EQ(dlg.tools()[1].style, 0);
}

TEST_F(GearConfTest, APickedFileFillsTitleFolderAndNoOption)
{
    TDlgGearConf dlg(nullptr);
    dlg.FormShow();
    // Set once, before the loop, so it is the first case that shows useFile clearing an old
    // option.
    dlg.EdtOption->setText(QStringLiteral("old"));
    // The title is the file name up to its first dot: "my.viewer.exe" gives "my", and a name
    // without a dot gives none. A file directly under the root keeps "/" as its folder.
    const struct {
        const char* path;
        const char* title;
        const char* folder;
    } cases[] = {
        {"/opt/Tools/my.viewer.exe", "my", "/opt/Tools"},
        {"/opt/Tools/README", "", "/opt/Tools"},
        {"/my.viewer", "my", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        dlg.useFile(QString::fromUtf8(c.path));
        EXPECT_EQ(dlg.EdtTitle->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(dlg.EdtExecDir->text(), QString::fromUtf8(c.folder));
        EXPECT_EQ(dlg.EdtFileName->text(), QString::fromUtf8(c.path));
        EXPECT_TRUE(dlg.EdtOption->text().isEmpty());
        EXPECT_EQ(dlg.currentStyle(), 5);
    }
}

TEST_F(GearConfTest, ChecksComeInOrderAndBlankTitleDisablesTheButtons)
{
    TDlgGearConf dlg(nullptr);
    dlg.FormShow();
    EXPECT_FALSE(dlg.ButAdd->isEnabled());
    // Each row blanks one field and fills the other two, so exactly one message is due. Spaces
    // alone count as blank.
    const struct {
        const char *title, *file, *dir, *message;
    } cases[] = {
        {"  ", "/bin/ls", "/tmp", "タイトルが未入力です。"},
        {"ls", " ", "/tmp", "ファイル名が未入力です。"},
        {"ls", "/bin/ls", "", "作業フォルダが未入力です。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        boxes.texts.clear();
        dlg.EdtTitle->setText(QString::fromUtf8(c.title));
        dlg.EdtFileName->setText(QString::fromUtf8(c.file));
        dlg.EdtExecDir->setText(QString::fromUtf8(c.dir));
        EXPECT_FALSE(dlg.ButAdd->isEnabled());
        // Called directly, the handler runs although its button is disabled, so it has to refuse
        // the input itself.
        dlg.ButAddClick();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], utf8ToSjis(c.message));
        EXPECT_TRUE(dlg.tools().empty());
    }
    // The file name is still "/bin/ls" from the last row, so these two fields complete the input.
    // The title is stored without its outer spaces.
    dlg.EdtTitle->setText(QStringLiteral(" ls "));
    dlg.EdtExecDir->setText(QStringLiteral("/tmp"));
    EXPECT_TRUE(dlg.ButAdd->isEnabled() && dlg.ButEdit->isEnabled() && dlg.ButDelete->isEnabled());
    // Quotes, semicolon and $(x) must be stored exactly as typed.
    dlg.EdtOption->setText(QStringLiteral("\"a b\" ; $(x)"));
    dlg.ButAddClick();
    ASSERT_EQ(dlg.tools().size(), 1u);
    EXPECT_EQ(dlg.tools()[0].title, "ls");
    EXPECT_EQ(dlg.tools()[0].option, "\"a b\" ; $(x)");
}

TEST_F(GearConfTest, MoveDeleteAndTheCloseBoxWritesNothing)
{
    const std::string before = tool(0, "a") + tool(1, "b") + tool(2, "c");
    writeTools(before);
    TDlgGearConf dlg(nullptr);
    dlg.FormShow();
    // Two moves up turn a, b, c into c, a, b.
    dlg.LsbTools->setCurrentRow(2);
    dlg.ButUpClick();
    dlg.ButUpClick();
    dlg.ButUpClick();  // already first: nothing
    EXPECT_EQ(dlg.tools()[0].title, "c");
    EXPECT_EQ(dlg.LsbTools->item(0)->text(), QStringLiteral("c"));
    EXPECT_EQ(dlg.LsbTools->currentRow(), 0);
    // The selection moves along with the tool, giving a, c, b, and the deletion below therefore
    // acts on "c".
    dlg.ButDownClick();
    EXPECT_EQ(dlg.tools()[1].title, "c");

    boxes.answer = idCancel;
    dlg.ButDeleteClick();
    EXPECT_EQ(dlg.tools().size(), 3u);
    boxes.answer = idOk;
    dlg.ButDeleteClick();
    EXPECT_EQ(boxes.texts.back(), utf8ToSjis("cを削除します。"));
    ASSERT_EQ(dlg.tools().size(), 2u);
    EXPECT_TRUE(dlg.EdtTitle->text().isEmpty());

    // The list in memory has changed by now, yet the file must still match its first contents byte
    // for byte.
    dlg.reject();
    EXPECT_EQ(toolsFile(), before);
}

TEST_F(GearConfTest, ToolsAfterTheTwentiethSurviveOpenAndClose)
{
    std::string ini;
    for (int n = 0; n < 25; ++n)
        ini += tool(n, "t" + std::to_string(n));
    writeTools(ini);
    TDlgGearConf dlg(nullptr);
    dlg.FormShow();
    EXPECT_EQ(dlg.LsbTools->count(), 25);
    dlg.ButCloseClick();
    // Read from disk again, so the count covers both the loading and the writing of all 25.
    EXPECT_EQ(ReadToolsIni().size(), 25u);
}

}  // namespace
