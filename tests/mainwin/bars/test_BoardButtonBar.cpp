// The board bar's buttons: a click opens the board (the tree following when
// the setting says so, a board that changed category found by its name), a
// button's menu deletes it, and a button dragged with the right mouse button
// lands after the button it is let go on. Every change goes into the
// network's mybutton.txt and comes back when the bar is built again.
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>

#include "mainwin/bars/BoardButtonBar.h"
#include "mainwin/panes/BoardTreePane.h"
#include "model/ModelFixture.h"
#include "platform/desktop/UiHooks.h"

using namespace modeltest;
using testsupport::readFile;

namespace {

class BarHost : public ModelUiHost {
public:
    BoardTreePane* pane = nullptr;
    BoardButtonBar* bar = nullptr;
    TreeUi* boardTree() override { return pane->boardTreeUi(); }
    MenuUi* networkMenu() override { return pane->networkMenuUi(); }
    BoardBarUi* boardBar() override { return bar; }
};

class BoardButtonBarTest : public ModelFixture {
protected:
    QMainWindow window;
    BoardTreePane* pane = nullptr;
    BoardButtonBar* bar = nullptr;
    BarHost host;
    std::vector<std::string> opened;

    void SetUp() override
    {
        ModelFixture::SetUp();
        auto* dock = new QDockWidget(&window);
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        pane = installBoardTreePane(&window, dock);
        bar = window.findChild<BoardButtonBar*>(QStringLiteral("TlbBoard"));
        ASSERT_NE(bar, nullptr);
        pane->openUrl = [this](const std::string& url) { opened.push_back(url); };
        host.pane = pane;
        host.bar = bar;
        setModelUiHost(&host);
        writeAt(mainFolder() + "board.txt", sj("【News】\t0\r\nニュース\thttp://a.2ch.net/news/\r\n"
                                               "速報\thttp://a.2ch.net/flash/\r\n"
                                               "【雑談】\t0\r\n雑談\thttp://b.2ch.net/talk/\r\n"
                                               "質問\thttp://b.2ch.net/qa/\r\n"));
    }
    void TearDown() override
    {
        window.close();
        ModelFixture::TearDown();
    }

    std::string buttonFile() { return mainFolder() + "mybutton.txt"; }
    void build(const std::string& lines)
    {
        model.reset();
        Ch2Obj = nullptr;
        writeAt(buttonFile(), sj(lines.c_str()));
        makeModel();
        window.resize(1400, 500);
        window.show();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    std::vector<std::string> captions()
    {
        std::vector<std::string> out;
        for (QToolButton* b : bar->boardButtons())
            out.push_back(BoardButtonBar::captionOf(b));
        return out;
    }
    QToolButton* button(const char* utf8Caption)
    {
        for (QToolButton* b : bar->boardButtons())
            if (BoardButtonBar::captionOf(b) == sj(utf8Caption))
                return b;
        return nullptr;
    }
    // Right button down on a button, moved by dx, let go.
    void rightDrag(QToolButton* b, int dx)
    {
        const QPoint at = b->rect().center();
        const QPoint global = b->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(b, &press);
        for (int step = 1; step <= 4; ++step) {
            const QPoint p = at + QPoint(dx * step / 4, 0);
            QMouseEvent move(QEvent::MouseMove, p, b->mapToGlobal(p), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(b, &move);
        }
        const QPoint end = at + QPoint(dx, 0);
        QMouseEvent release(QEvent::MouseButtonRelease, end, b->mapToGlobal(end), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(b, &release);
        settle();
    }
    // How far b must move for its left edge (where the frame shows it) to
    // lie just inside target.
    static int toMiddleOf(QToolButton* b, QToolButton* target)
    {
        return target->x() + 2 - b->x();
    }
};

const char* const kFour = "【News】\tニュース\t1\r\n【News】\t速報\t1\r\n【雑談】\t雑談\t1\r\n【雑談】\t質問\t1\r\n";

}  // namespace

TEST_F(BoardButtonBarTest, ADraggedButtonLandsAfterTheOneItIsLetGoOnAndStaysThere)
{
    struct Case {
        const char* drag;
        const char* onto;  // nullptr: let go left of every button
        std::vector<const char*> order;
    };
    const Case cases[] = {
        {"ニュース", "雑談", {"速報", "雑談", "ニュース", "質問"}},
        {"質問", "ニュース", {"ニュース", "質問", "速報", "雑談"}},
        {"速報", "質問", {"ニュース", "雑談", "質問", "速報"}},
        {"雑談", nullptr, {"雑談", "ニュース", "速報", "質問"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drag);
        build(kFour);
        QToolButton* dragged = button(c.drag);
        ASSERT_NE(dragged, nullptr);
        const int dx = c.onto ? toMiddleOf(dragged, button(c.onto))
                              : bar->boardButtons().front()->x() - dragged->x() - dragged->width();
        rightDrag(dragged, dx);
        std::vector<std::string> want;
        std::string file;
        for (const char* name : c.order) {
            want.push_back(sj(name));
            const bool news = std::string(name) == "ニュース" || std::string(name) == "速報";
            file += sj(news ? "【News】" : "【雑談】") + "\t" + sj(name) + "\t1\r\n";
        }
        EXPECT_EQ(captions(), want) << "the bar is built again from the file";
        EXPECT_EQ(readFile(buttonFile()), file);
        EXPECT_FALSE(bar->ButtonDragging);
        EXPECT_TRUE(opened.empty()) << "a drag opens nothing";
        model.reset();
        Ch2Obj = nullptr;
    }
}

TEST_F(BoardButtonBarTest, ARightClickWithoutMovingOffersDeleteAndLeavesTheFileAlone)
{
    build(kFour);
    const std::string before = readFile(buttonFile());
    QToolButton* b = button("速報");
    rightDrag(b, 0);
    EXPECT_EQ(readFile(buttonFile()), before);
    EXPECT_TRUE(bar->PmnBoardButControl->isVisible());
    EXPECT_EQ(bar->ButtonMenuOwner.data(), b);
    bar->MnuBoardButControlDelete->trigger();
    bar->PmnBoardButControl->hide();
    settle();
    EXPECT_EQ(readFile(buttonFile()),
              sj("【News】\tニュース\t1\r\n【雑談】\t雑談\t1\r\n【雑談】\t質問\t1\r\n"));
    EXPECT_EQ(captions(), (std::vector<std::string>{sj("ニュース"), sj("雑談"), sj("質問")}));
    // Rebuilt from the file, as at the next start.
    mainNet().ShowBoardButtons();
    settle();
    EXPECT_EQ(captions(), (std::vector<std::string>{sj("ニュース"), sj("雑談"), sj("質問")}));
}

TEST_F(BoardButtonBarTest, TwoLinesOfOneNameKeepTheFirstTwiceAfterAMove)
{
    build("【News】\tニュース\t1\r\n【雑談】\tニュース\t1\r\n【雑談】\t雑談\t1\r\n");
    rightDrag(button("雑談"), bar->boardButtons().front()->x() - button("雑談")->x() - 5);
    EXPECT_EQ(readFile(buttonFile()),
              sj("【雑談】\t雑談\t1\r\n【News】\tニュース\t1\r\n【News】\tニュース\t1\r\n"));
}

TEST_F(BoardButtonBarTest, AClickOpensTheBoardAndTheTreeFollowsOnlyWhenSetTo)
{
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        build(kFour);
        Cfg.Frm_A.TreeLink = follow;
        QTreeWidgetItem* before = pane->TreBoard->currentItem();
        opened.clear();
        button("質問")->click();
        EXPECT_EQ(opened, std::vector<std::string>{"http://b.2ch.net/qa/"});
        const QTreeWidgetItem* now = pane->TreBoard->currentItem();
        ASSERT_NE(now, nullptr);
        if (follow)
            EXPECT_EQ(now->text(0), QStringLiteral("質問"));
        else
            EXPECT_EQ(now, before);
        model.reset();
        Ch2Obj = nullptr;
    }
}

TEST_F(BoardButtonBarTest, ABoardThatChangedCategoryIsFoundByNameAndItsLineFollows)
{
    build("【Old】\t質問\t1\r\n【News】\tニュース\t1\r\n");
    QToolButton* b = button("質問");
    ASSERT_NE(b, nullptr);
    b->click();
    EXPECT_EQ(opened, std::vector<std::string>{"http://b.2ch.net/qa/"});
    EXPECT_EQ(readFile(buttonFile()), sj("【雑談】\t質問\t1\r\n【News】\tニュース\t1\r\n"));
    EXPECT_EQ(BoardButtonBar::hintOf(b), sj("【雑談】-質問"));
    // A category button's items open their boards the same way.
    build("【News】\t【News】\t0\r\n");
    opened.clear();
    QToolButton* category = button("【News】");
    ASSERT_NE(category, nullptr);
    ASSERT_NE(category->menu(), nullptr);
    category->menu()->actions().at(1)->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{"http://a.2ch.net/flash/"});
    // A name no tree node has opens nothing and changes nothing.
    build("【X】\tどこにもない\t1\r\n");
    opened.clear();
    button("どこにもない")->click();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(readFile(buttonFile()), sj("【X】\tどこにもない\t1\r\n"));
}

namespace {

TEST_F(BoardButtonBarTest, AGrownButtonFileBuildsTheBarInFileOrder)
{
    // Four thousand lines, category buttons among them: every button is
    // there, in the order of the file, behind the network button and the
    // separator, each category button dropping down its boards.
    std::string lines;
    for (int i = 0; i < 4000; ++i) {
        if (i % 1000 == 0)
            lines += "【雑談】\t【雑談】\t0\r\n";
        lines += "【News】\tb" + std::to_string(i) + "\t1\r\n";
    }
    build(lines);
    const QList<QAction*> actions = bar->buttonActions();
    ASSERT_EQ(actions.size(), 4000 + 4 + 2);
    EXPECT_TRUE(actions[1]->isSeparator());
    const std::vector<std::string> got = captions();
    ASSERT_EQ(got.size(), 4004u);
    EXPECT_EQ(got[0], sj("【雑談】"));
    EXPECT_EQ(got[1], "b0");
    EXPECT_EQ(got[1001], sj("【雑談】"));
    EXPECT_EQ(got.back(), "b3999");
    QToolButton* category = bar->boardButtons().front();
    ASSERT_NE(category->menu(), nullptr);
    ASSERT_EQ(category->menu()->actions().size(), 2);
    EXPECT_EQ(BoardButtonBar::hintOf(category->menu()->actions()[1]), sj("【雑談】-質問"));

    // Built again: nothing of the first bar is left.
    mainNet().ShowBoardButtons();
    settle();
    EXPECT_EQ(bar->buttonActions().size(), 4006);
}

TEST_F(BoardButtonBarTest, AFileOfMoreLinesThanTheBarShowsKeepsTheRest)
{
    // A file grown past what a bar of widgets can hold: the first lines
    // become buttons, the status bar says so, and moving a button keeps
    // the lines not shown behind the others.
    RecordingStatusBar status;
    setStatusBarSink(&status);
    const int most = TCh2Net::kMaxBoardButtons;
    std::string lines;
    for (int i = 0; i < most + 3; ++i)
        lines += "【News】\tb" + std::to_string(i) + "\t1\r\n";
    build(lines);
    std::vector<std::string> got = captions();
    ASSERT_EQ(got.size(), static_cast<size_t>(most));
    EXPECT_EQ(got.back(), "b" + std::to_string(most - 1));
    EXPECT_EQ(status.panes[0], sj(("板ボタンが多すぎるため、最初の" + std::to_string(most) + "行だけを表示しています。").c_str()));

    std::swap(got[0], got[1]);
    pane->boardButtonsReordered(got);
    settle();
    const std::string file = readFile(buttonFile());
    EXPECT_EQ(file.rfind(sj("【News】\tb1\t1\r\n【News】\tb0\t1\r\n"), 0), 0u);
    for (int i = most; i < most + 3; ++i)
        EXPECT_NE(file.find(sj("\tb") + std::to_string(i) + "\t1\r\n"), std::string::npos) << i;
    setStatusBarSink(nullptr);
}

}  // namespace
