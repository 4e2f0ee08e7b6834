// The main window's keys that are not its commands' (the menu bar's access
// keys, the address label's, the thread-list find box's) are known by what
// holds them; the built-in keys all run their commands; and a key file that
// gives a command such a key, or a key another command holds, is not
// applied at start, the reader told once.
#include <QAction>
#include <QMenuBar>

#include "MainWindowFixture.h"
#include "mainwin/commands/CommandCatalogue.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/ShortCutCode.h"
#include "mainwin/commands/WindowKeys.h"

using namespace mainwintest;

namespace {

class WindowKeysTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        writeConfig();
        writeBoardList(25);
    }
    std::string holderOf(const char* key) const
    {
        return windowKeyHolder(*window, *window->Commands, QKeySequence(QString::fromLatin1(key)));
    }
};

}  // namespace

TEST_F(WindowKeysTest, TheWindowsOwnKeysAreNamed)
{
    start();
    const struct {
        const char* key;
        const char* holder;  // "" nothing but the commands
    } cases[] = {
        {"Alt+L", "メニュー「スレッド一覧(L)」を開くキー"},
        {"Alt+F", "メニュー「ファイル(F)」を開くキー"},
        {"Alt+K", "メニュー「スキン(K)」を開くキー"},
        {"Alt+D", "「アドレス(D)」の欄へ移るキー"},
        {"Alt+Z", "スレッドタイトル検索ボックスへ移るキー"},
        // A menu item's letter counts only while its menu is open.
        {"Alt+X", ""},
        {"Alt+Shift+L", ""},
        {"Ctrl+Alt+K", ""},
        // A command's own key is the commands' business.
        {"Ctrl+W", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(holderOf(c.key), c.holder);
    }
    // Hidden, the menu bar still holds its letters: it may be shown again.
    window->menuBar()->hide();
    EXPECT_EQ(holderOf("Alt+L"), "メニュー「スレッド一覧(L)」を開くキー");
}

TEST_F(WindowKeysTest, TheBuiltInKeysAllRunTheirCommands)
{
    start();
    window->Commands->LoadDefaultShortCuts();
    const auto dropped = dropKeysThatCannotRun(*window->Commands, *window);
    for (const DroppedKey& d : dropped)
        ADD_FAILURE() << d.command << " " << shortCutToText(d.key) << ": " << d.holder;
}

TEST_F(WindowKeysTest, AStoredKeyThatCannotRunIsNotAppliedAndToldOnce)
{
    const uint16_t altL = kShortCutAlt | 'L';
    const uint16_t altZ = kShortCutAlt | 'Z';
    const uint16_t ctrlAltK = kShortCutCtrl | kShortCutAlt | 'K';
    const uint16_t keypad7 = 0x67;
    const std::string file = "ActCtrlConf=" + std::to_string(altL) + "\r\nActCtrlLogin=" + std::to_string(altZ) +
                             "\r\nActThreadBack=" + std::to_string(keypad7) +
                             "\r\nActShowDockFixed=" + std::to_string(ctrlAltK) +
                             "\r\nActShowIEHint=" + std::to_string(ctrlAltK) + "\r\n";
    testsupport::writeFile(conf("ShortCut.ini"), file);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        BoxAnswerer ok(QMessageBox::Ok);
        if (run == 0)
            start();
        else
            restart();
        ASSERT_EQ(ok.texts.size(), 1u) << "told once at each start";
        const std::string& text = ok.texts[0];
        for (const char* piece : {"ShortCut.ini", "Alt+L 「設定(C)...」: メニュー「スレッド一覧(L)」を開くキーです。",
                                  "Alt+Z 「ログイン(L)」: スレッドタイトル検索ボックスへ移るキーです。",
                                  "Num+7 「戻る(1)」: テンキーのキーで",
                                  "Ctrl+Alt+K 「IE型レスポップアップモード(I)」: 「各ペインの移動を禁止(J)」のキーです。"})
            EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
        EXPECT_EQ(window->Commands->shortCut("ActCtrlConf"), 0);
        EXPECT_TRUE(window->Commands->action("ActCtrlConf")->shortcut().isEmpty());
        EXPECT_EQ(window->Commands->shortCut("ActCtrlLogin"), 0);
        EXPECT_EQ(window->Commands->shortCut("ActThreadBack"), 0);
        EXPECT_EQ(window->Commands->shortCut("ActShowDockFixed"), ctrlAltK);
        EXPECT_EQ(window->Commands->shortCut("ActShowIEHint"), 0);
        // The file stays as the reader wrote it.
        EXPECT_EQ(testsupport::readFile(conf("ShortCut.ini")), file);
    }
}

TEST_F(WindowKeysTest, AFreshStartTellsNothing)
{
    BoxAnswerer ok(QMessageBox::Ok);
    start();
    EXPECT_TRUE(ok.texts.empty()) << ok.texts.front();
}
