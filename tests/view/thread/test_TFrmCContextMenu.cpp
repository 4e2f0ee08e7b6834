// A right click in a thread tab or one of its popups gives the program's own
// menus; the ID menu closes the hover popup it would stand under.
#include "ViewerFixture.h"

#include <QApplication>
#include <QMenu>

#include "platform/text/Sjis.h"
#include "view/thread/TDlgExtract.h"

#include <QLineEdit>

using namespace viewertest;

namespace {

const std::string kKey = "1100000001";

// Each test starts with a settled thread of twenty posts in tab 0 and feeds simulated right clicks
// or hovers to that tab's browser. Post and ID menus are read from the records in window. The text
// menu is a real QMenu, found as the application's active popup.
class ContextMenuTest : public ViewerFixture {
protected:
    TCh2Thread* thread = nullptr;
    MemoryBrowser* tab = nullptr;

    void SetUp() override
    {
        ViewerFixture::SetUp();
        Cfg.Frm_C.IEHint = true;
        pane->resize(600, 400);
        // The count matters beyond filling the tab: the heading "20回" expected of the ID popup
        // further down comes from these twenty posts.
        store(kKey, posts(1, 20));
        thread = makeThread(kKey);
        thread->Open(0, false, false, false, false);
        ASSERT_TRUE(settle(thread));
        tab = browserOf(0);
        ASSERT_NE(tab, nullptr);
    }
    void TearDown() override
    {
        // Menus are closed before the base class tears down, so no popup is still active when the
        // next test asks for one.
        closeMenus();
        ViewerFixture::TearDown();
    }
    static BrowserLink linkTo(const std::string& href)
    {
        BrowserLink l;
        l.href = href;
        l.url = href;
        return l;
    }
    // Null when no popup is up, and also when the active popup is not a QMenu; the cases that
    // expect no text menu rely on this.
    static QMenu* shownMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static void closeMenus()
    {
        // Closing one popup can make the one beneath it active, so the question is asked again
        // until none is left.
        while (QWidget* w = QApplication::activePopupWidget())
            w->close();
        // Widgets given to deleteLater go only when their event is delivered. No event loop runs
        // here, so the deletions are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Separators are left out, so a position in this list need not be the same position in
    // menu->actions().
    static QStringList texts(const QMenu* menu)
    {
        QStringList out;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    }
};

TEST_F(ContextMenuTest, RightClickGivesTheMenuOfWhatIsUnderThePointer)
{
    struct Case {
        std::string what;
        std::string href;
        std::string selection;
        // The expected results: the post numbers whose menus were asked for, how often the ID menu
        // was, and whether a text menu shows. "menu:7" gives {7}, 0 and false.
        std::vector<int> postMenus;
        int idMenus;
        bool textMenu;
    };
    const Case cases[] = {
        {"post number", "menu:7", "", {7}, 0, false},
        {"ID", "ID:abcd", "", {}, 1, false},
        {"selected text", "", sj("あいう"), {}, 0, true},
        {"plain text, nothing selected", "", "", {}, 0, true},
    };
    for (const Case& c : cases) {
        // The window's records add up over clicks, so each case starts from empty ones.
        window.postMenus.clear();
        window.idMenus = 0;
        tab->setSelectedText(c.selection);
        EXPECT_TRUE(tab->simulateContextMenu(linkTo(c.href), 100, 100)) << c.what << ": the engine's menu would show";
        EXPECT_EQ(window.postMenus, c.postMenus) << c.what;
        EXPECT_EQ(window.idMenus, c.idMenus) << c.what;
        QMenu* menu = shownMenu();
        EXPECT_EQ(menu != nullptr, c.textMenu) << c.what;
        if (menu && c.textMenu) {
            // Copy and select all always; what works on a selection only
            // with one.
            const bool selected = !c.selection.empty();
            const QStringList items = texts(menu);
            ASSERT_GE(items.size(), 2);
            EXPECT_EQ(items[0], QStringLiteral("コピー(&C)"));
            EXPECT_EQ(items[1], QStringLiteral("すべて選択(&A)"));
            // Without a selection the copy item stays in the menu but is disabled, while the
            // extract item is missing altogether.
            EXPECT_EQ(menu->actions().front()->isEnabled(), selected) << c.what;
            EXPECT_EQ(items.contains(QStringLiteral("抽出(&X)...")), selected) << items.join(',').toStdString();
            if (selected) {
                EXPECT_EQ(pane->SelectedText, c.selection);
            }
        }
        // The pane keeps the ID without its prefix: "ID:abcd" becomes "abcd".
        if (c.href == "ID:abcd") {
            EXPECT_EQ(pane->MenuId, "abcd");
        }
        closeMenus();
        // An empty link stands for the pointer leaving, so no hover is carried into the next case.
        tab->simulateHover(BrowserLink{});
    }
}

// The selection menu's items follow the setting that uses it; copying and
// selecting all stay.
TEST_F(ContextMenuTest, TheSelectionItemsFollowTheSelectionMenuSetting)
{
    for (const bool on : {true, false}) {
        Cfg.Frm_C.SelTextMenu = on;
        tab->setSelectedText(sj("あいう"));
        EXPECT_TRUE(tab->simulateContextMenu(linkTo(""), 100, 100));
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr);
        const QStringList items = texts(menu);
        EXPECT_EQ(items.contains(QStringLiteral("抽出(&X)...")), on) << items.join(',').toStdString();
        EXPECT_TRUE(items.contains(QStringLiteral("コピー(&C)")));
        closeMenus();
    }
    Cfg.Frm_C.SelTextMenu = true;
}

TEST_F(ContextMenuTest, SelectAllFromTheMenuSelectsTheWholeDocument)
{
    tab->setSelectedText("");
    ASSERT_TRUE(tab->simulateContextMenu(linkTo(""), 100, 100));
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    QAction* all = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("すべて選択(&A)"))
            all = a;
    ASSERT_NE(all, nullptr);
    // Cleared after the menu is up, so the comparison sees only the calls that the item itself
    // makes.
    tab->Calls.clear();
    all->trigger();
    EXPECT_EQ(tab->Calls, std::vector<std::string>{"selectAll"});

    // The tab closed while its menu was up: the item does nothing.
    tab->setSelectedText("");
    ASSERT_TRUE(tab->simulateContextMenu(linkTo(""), 100, 100));
    menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    // The menu stays up while its tab goes. No expectation follows: the test passes if triggering
    // the item runs through without harm.
    pane->CloseThreadTab(0);
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("すべて選択(&A)"))
            a->trigger();  // must not reach a freed browser
}

TEST_F(ContextMenuTest, AWebTabLeavesTheMenuToTheBrowser)
{
    ThreadBrowserTab* web = pane->AddThreadTab(1);
    auto* browser = dynamic_cast<MemoryBrowser*>(web->browser());
    ASSERT_NE(browser, nullptr);
    browser->setSelectedText("abc");
    // False leaves the click to the engine, even for a "menu:" link that would bring up the post
    // menu in a thread tab.
    EXPECT_FALSE(browser->simulateContextMenu(linkTo("menu:3")));
    EXPECT_TRUE(window.postMenus.empty());
}

TEST_F(ContextMenuTest, ThePopupsOwnMenusComeFromThePaneToo)
{
    // The address of post 5 in the open thread, which makes the hover bring up a popup with a
    // browser of its own.
    BrowserLink l = linkTo(server->baseUrl() + "/test/read.cgi/news/" + kKey + "/5");
    tab->simulateHover(l);
    ASSERT_TRUE(pane->HintPopup);
    auto* inPopup = dynamic_cast<MemoryBrowser*>(pane->HintPopup->browser());
    ASSERT_NE(inPopup, nullptr);
    EXPECT_TRUE(inPopup->simulateContextMenu(linkTo("menu:5")));
    EXPECT_EQ(window.postMenus, std::vector<int>{5});
}

TEST_F(ContextMenuTest, TheIdMenuClosesTheHoverPopup)
{
    tab->simulateHover(linkTo("ID:abcd"));
    ASSERT_TRUE(pane->HintPopup);
    ASSERT_TRUE(pane->HintPopup->isVisible());
    pane->MnuIdPopup();
    // The popup may be hidden at once or deleted later, so pending deletions are delivered first
    // and either outcome is accepted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!pane->HintPopup || !pane->HintPopup->isVisible());
}

TEST_F(ContextMenuTest, TheIdPopupOfASelectionIsHeadedByItsCount)
{
    // The blanks and the prefix are there on purpose: the heading must still name the bare ID,
    // "(abcd)".
    pane->SelectedText = " ID:abcd ";
    pane->PmnExIdPopupClick();
    ASSERT_TRUE(pane->HintPopup);
    auto* b = dynamic_cast<MemoryBrowser*>(pane->HintPopup->browser());
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->documentText().find(sj("書き込み回数：20回 (abcd)<br>")), std::string::npos) << b->documentText();
}

TEST_F(ContextMenuTest, ExtractionFromTheSelectionStartsWithIt)
{
    QString asked;
    bool ran = false;
    // The runner stands in for showing the dialog. It notes the text the dialog starts with and
    // answers Rejected, as if the user had cancelled.
    setExtractDialogRunner([&](TDlgExtract& dlg) {
        ran = true;
        asked = dlg.EdtText->text();
        return int(QDialog::Rejected);
    });
    pane->SelectedText = sj("post 7");
    pane->PmnExToExtractClick();
    // The runner holds references to this test's locals, so it must be taken out before they go
    // out of scope.
    setExtractDialogRunner({});
    EXPECT_TRUE(ran);
    EXPECT_EQ(asked, QStringLiteral("post 7"));
}

// A thread of 1000 posts takes no reply: the post menu's reply says so.
TEST_F(ContextMenuTest, ReplyIsRefusedAtAThousandPosts)
{
    struct Case {
        int posts;
        bool replies;
    };
    // Both sides of the limit: 999 still takes a reply, 1000 and 1001 do not.
    for (const Case c : {Case{999, true}, Case{1000, false}, Case{1001, false}}) {
        window.replies.clear();
        messages.boxes.clear();
        // The count is set directly, so the limit is tested without storing a thousand posts.
        thread->PostCount = c.posts;
        pane->MenuResNumber = 3;
        pane->MnuResReplyClick();
        // Exactly one of the two happens: a reply is started, or a message box is shown.
        EXPECT_EQ(window.replies.size(), c.replies ? 1u : 0u) << c.posts;
        EXPECT_EQ(messages.boxes.size(), c.replies ? 0u : 1u) << c.posts;
    }
}

}  // namespace
