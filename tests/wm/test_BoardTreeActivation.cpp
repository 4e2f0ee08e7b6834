// The board-tree pane made active again by the reader's hand: a click back
// into it from another pane, or the main window coming back to the front
// over another window. The board selected in the tree shows its address
// again in the status bar's main pane and the URL box, whatever was put
// there meanwhile; a category empties the box and takes back no result; and
// nothing changes once the main window has begun closing.
#include "WmSupport.h"
#include "mainwin/MainWindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <string>

#include "mainwin/bars/UrlBar.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/ThreadListPage.h"
#include "shared/desktop/StatusText.h"

using wmtest::waitFor;

namespace {

using testsupport::kLiveness;

const std::string kElsewhere = "http://elsewhere.example/";

// The main window under the window manager, with one category of boards
// in its board tree.
class BoardTreeActivationUnderWm : public mainwintest::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!wmtest::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        MainWindowFixture::SetUp();
        writeNewsBoardList("http://127.0.0.1:9");
        writeConfig("Form_Left=60\r\nForm_Top=60\r\nForm_Width=1200\r\nForm_Height=800\r\n");
        start();
        ASSERT_TRUE(wmtest::waitFramed(*window));
    }

    QTreeWidget* tree() const { return window->PaneA->TreBoard; }
    QTreeWidgetItem* category() const { return tree()->topLevelItem(0); }
    // The board other0, the category's second.
    QTreeWidgetItem* board() const { return category() ? category()->child(1) : nullptr; }
    std::string boxText() const { return window->UrlBox->boxText(); }
    std::string statusText() const { return qstringToSjis(window->PnlStMain->text()); }
    std::string state() const
    {
        const QWidget* keys = QApplication::focusWidget();
        return "the box: \"" + boxText() + "\", the status: \"" + statusText() + "\", the keys with " +
               (keys ? keys->objectName().toStdString() + " (" + keys->metaObject()->className() + ")"
                     : std::string("none"));
    }

    // A real click on the middle of a node of the board tree.
    ::testing::AssertionResult clickNode(QTreeWidgetItem* node)
    {
        tree()->scrollToItem(node);
        const QRect r = tree()->visualItemRect(node);
        if (r.isEmpty() || !wmtest::clickOn(tree()->viewport(), r.center()))
            return ::testing::AssertionFailure() << "no click on the node";
        if (!waitFor([&] { return tree()->hasFocus() && tree()->currentItem() == node; }, kLiveness))
            return ::testing::AssertionFailure() << "the node did not become the tree's with the keys: " << state();
        return ::testing::AssertionSuccess();
    }
    // The keys go to the thread list by a real click on its blank space; the
    // box and the status bar's main pane are then given other words, as a
    // row chosen there and a result said there give them.
    ::testing::AssertionResult keysToTheThreadListAndOtherWords()
    {
        QTreeView* list = window->PaneB->activePage()->view();
        if (!wmtest::clickAt(wmtest::blankOf(list)) || !waitFor([&] { return list->hasFocus(); }, kLiveness))
            return ::testing::AssertionFailure() << "the keys did not reach the thread list: " << state();
        window->UrlBox->showUrl(kElsewhere);
        SetStatusText("result", StatusPaneMain, 0, false);
        if (boxText() != kElsewhere || statusText() != "result")
            return ::testing::AssertionFailure() << "the other words did not show: " << state();
        return ::testing::AssertionSuccess();
    }
};

// A board, chosen with a click, shows its address in both places; the
// pane made active again after they showed other words shows it again,
// whichever way the reader comes back to it.
TEST_F(BoardTreeActivationUnderWm, TheSelectedBoardsAddressShowsAgain)
{
    QTreeWidgetItem* node = board();
    ASSERT_NE(node, nullptr) << tree()->topLevelItemCount() << " top nodes";
    const std::string url = "http://127.0.0.1:9/o0/";
    struct WayBack {
        const char* name;
        // Run with the keys in the thread list; true once they are back in
        // the board tree.
        std::function<bool()> run;
    };
    const WayBack ways[] = {
        {"a click back on the selected node", [&] { return static_cast<bool>(clickNode(node)); }},
        {"the main window back to the front over another window",
         [&] {
             // The keys left in the tree as the window goes to the back.
             tree()->setFocus();
             if (!waitFor([&] { return tree()->hasFocus(); }, kLiveness))
                 return false;
             QLineEdit other;
             other.setWindowTitle(QStringLiteral("other"));
             other.setGeometry(1300, 100, 200, 40);
             other.show();
             if (!wmtest::waitFramed(other) || !wmtest::clickOn(&other, other.rect().center()) ||
                 !waitFor([&] { return other.hasFocus() && other.isActiveWindow(); }, kLiveness))
                 return false;
             window->UrlBox->showUrl(kElsewhere);
             SetStatusText("result", StatusPaneMain, 0, false);
             return wmtest::xdo({QStringLiteral("windowactivate"), QString::number(wmtest::idOf(*window))}) &&
                    waitFor([&] { return window->isActiveWindow() && tree()->hasFocus(); }, kLiveness);
         }},
    };
    for (const WayBack& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(clickNode(node));
        ASSERT_TRUE(waitFor([&] { return boxText() == url && statusText() == url; }, kLiveness)) << state();
        ASSERT_TRUE(keysToTheThreadListAndOtherWords());
        ASSERT_TRUE(way.run()) << state();
        EXPECT_EQ(tree()->currentItem(), node) << "the selection stayed";
        EXPECT_TRUE(waitFor([&] { return boxText() == url && statusText() == url; }, kLiveness)) << state();
    }
}

// A category empties the box when the pane becomes active again; the last
// result stays in the status bar, as when the category is chosen.
TEST_F(BoardTreeActivationUnderWm, ACategoryEmptiesTheBox)
{
    QTreeWidgetItem* category = this->category();
    ASSERT_NE(board(), nullptr);
    ASSERT_TRUE(clickNode(board()));
    ASSERT_TRUE(clickNode(category));
    ASSERT_TRUE(keysToTheThreadListAndOtherWords());
    ASSERT_TRUE(clickNode(category));
    EXPECT_TRUE(waitFor([&] { return boxText().empty(); }, kLiveness)) << state();
    EXPECT_EQ(statusText(), "result") << state();
}

// Once the main window has begun closing, the pane made active shows
// nothing: the other words stay.
TEST_F(BoardTreeActivationUnderWm, NothingOnceTheWindowHasBegunClosing)
{
    QTreeWidgetItem* node = board();
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(clickNode(node));
    ASSERT_TRUE(keysToTheThreadListAndOtherWords());
    window->MainClosing = true;
    // The activation runs as the keys arrive: once the tree has them, it
    // has run.
    ASSERT_TRUE(clickNode(node));
    EXPECT_EQ(boxText(), kElsewhere) << state();
    EXPECT_EQ(statusText(), "result") << state();
    window->MainClosing = false;
}

}  // namespace
