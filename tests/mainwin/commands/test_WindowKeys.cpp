// The main window's keys that are not its commands' (the menu bar's access
// keys, the address label's, the thread-list find box's) are known by what
// holds them; the built-in keys all run their commands; and a key file that
// gives a command such a key, or a key another command holds, is not
// applied at start, the reader told once.
#include <QAction>
#include <QChildEvent>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "mainwin/commands/CommandCatalogue.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/commands/ShortCutCode.h"
#include "mainwin/commands/WindowKeys.h"
#include "mainwin/bars/BoardButtonBar.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "view/browser/MemoryBrowser.h"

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

namespace {

// Puts a button with an access key on a bar the first time the bar gets a
// button of its own once the window is made: a bar filled late in the
// start, after the key file is read.
class LateButton : public QObject {
public:
    LateButton(QWidget& bar, const QString& caption) : bar_(bar), caption_(caption) { bar.installEventFilter(this); }
    bool placed = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (!placed && e->type() == QEvent::ChildAdded &&
            qobject_cast<QToolButton*>(static_cast<QChildEvent*>(e)->child())) {
            placed = true;
            auto* b = new QToolButton(&bar_);
            b->setText(caption_);
        }
        return false;
    }

private:
    QWidget& bar_;
    QString caption_;
};

}  // namespace

// The keys are checked once the window is whole: a key held by a button
// that a bar gets as the start fills it (here the board bar, filled when
// the start network is chosen) is taken from the command the key file gives
// it, and the reader is told.
TEST_F(WindowKeysTest, AKeyHeldByABarFilledLateInTheStartIsNotApplied)
{
    testsupport::writeFile(conf("ShortCut.ini"), "ActShowDockFixed=" + std::to_string(kShortCutAlt | 'Q') + "\r\n");
    BoxAnswerer ok(QMessageBox::Ok);
    window = std::make_unique<TFrmMain>(dataRoot(), nullptr, [] { return std::make_unique<MemoryBrowser>(); });
    ASSERT_TRUE(window->EnvReady);
    ASSERT_NE(window->TlbBoard, nullptr);
    LateButton late(*window->TlbBoard, QStringLiteral("遅い(&Q)"));
    QObject::connect(window.get(), &TFrmMain::startupFinished, [this] { started = true; });
    window->show();
    ASSERT_TRUE(pumpUntil([this] { return started; })) << "the start-up work ran";
    ASSERT_TRUE(late.placed) << "the board bar got no button in the start";
    EXPECT_EQ(holderOf("Alt+Q"), "ボタン「遅い(Q)」のキー");
    EXPECT_EQ(window->Commands->shortCut("ActShowDockFixed"), 0);
    EXPECT_TRUE(window->Commands->action("ActShowDockFixed")->shortcut().isEmpty());
    ASSERT_EQ(ok.texts.size(), 1u);
    EXPECT_NE(ok.texts[0].find("Alt+Q 「各ペインの移動を禁止(J)」: ボタン「遅い(Q)」のキーです。"), std::string::npos)
        << ok.texts[0];
}

// A board's name with "&" shows it as it stands on the board's tab, and the
// tab holds no key: a command given Alt with the letter after the "&" keeps
// it, and runs from it, with the board's tab restored at start.
TEST_F(WindowKeysTest, ABoardsTabHoldsNoKeyOfItsName)
{
    writeConfig("OnLine=0\r\nStartTabRestore=1\r\n");
    testsupport::writeFile(mainNetFile("board.txt"),
                           testsupport::readFile(mainNetFile("board.txt")) + "Q&A\thttp://127.0.0.1:9/qa/\r\n");
    testsupport::writeFile(conf("HistoryBoard.txt"), "http://127.0.0.1:9/qa/\r\n");
    testsupport::writeFile(conf("HistoryThread.txt"), "");
    const uint16_t altA = kShortCutAlt | 'A';
    testsupport::writeFile(conf("ShortCut.ini"), "ActShowDockFixed=" + std::to_string(altA) + "\r\n");
    BoxAnswerer ok(QMessageBox::Ok);
    start();
    EXPECT_TRUE(ok.texts.empty()) << ok.texts.front();
    QTabWidget* tabs = window->PaneB->Pgc;
    int at = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->windowTitle() == QStringLiteral("Q&A"))
            at = i;
    ASSERT_GE(at, 0) << "the board's tab came back";
    tabs->setCurrentIndex(at);
    EXPECT_EQ(tabs->tabText(at).toStdString(), "Q&&A") << "shown as Q&A";
    EXPECT_EQ(holderOf("Alt+A"), "");
    EXPECT_EQ(window->Commands->shortCut("ActShowDockFixed"), altA);
    // The key runs its command.
    window->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return window->isActiveWindow(); }));
    QAction* a = window->Commands->action("ActShowDockFixed");
    const bool before = a->isChecked();
    QTest::keyClick(window.get(), Qt::Key_A, Qt::AltModifier);
    // Alt no longer counts as held for the tests after this one.
    QTest::keyRelease(window.get(), Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(pumpUntil([&] { return a->isChecked() != before; })) << "Alt+A did not run the command";
}
