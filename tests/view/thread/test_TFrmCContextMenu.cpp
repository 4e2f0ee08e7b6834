// A right click in a thread tab or one of its popups gives the program's own
// menus; the ID menu closes the hover popup it would stand under.
#include "ViewerFixture.h"

#include <QApplication>
#include <QMenu>

#include "platform/Sjis.h"

using namespace viewertest;

namespace {

const std::string kKey = "1100000001";

class ContextMenuTest : public ViewerFixture {
protected:
    TCh2Thread* thread = nullptr;
    MemoryBrowser* tab = nullptr;

    void SetUp() override
    {
        ViewerFixture::SetUp();
        Cfg.Frm_C.IEHint = true;
        pane->resize(600, 400);
        store(kKey, posts(1, 20));
        thread = makeThread(kKey);
        thread->Open(0, false, false, false, false);
        ASSERT_TRUE(settle(thread));
        tab = browserOf(0);
        ASSERT_NE(tab, nullptr);
    }
    void TearDown() override
    {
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
    static QMenu* shownMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static void closeMenus()
    {
        while (QWidget* w = QApplication::activePopupWidget())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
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
        std::vector<int> postMenus;
        int idMenus;
        bool selectionMenu;
    };
    const Case cases[] = {
        {"post number", "menu:7", "", {7}, 0, false},
        {"ID", "ID:abcd", "", {}, 1, false},
        {"selected text", "", sj("あいう"), {}, 0, true},
        {"plain text, nothing selected", "", "", {}, 0, false},
    };
    for (const Case& c : cases) {
        window.postMenus.clear();
        window.idMenus = 0;
        tab->setSelectedText(c.selection);
        EXPECT_TRUE(tab->simulateContextMenu(linkTo(c.href), 100, 100)) << c.what << ": the engine's menu would show";
        EXPECT_EQ(window.postMenus, c.postMenus) << c.what;
        EXPECT_EQ(window.idMenus, c.idMenus) << c.what;
        QMenu* menu = shownMenu();
        EXPECT_EQ(menu != nullptr, c.selectionMenu) << c.what;
        if (menu && c.selectionMenu) {
            const QStringList items = texts(menu);
            ASSERT_FALSE(items.isEmpty());
            EXPECT_EQ(items.front(), QStringLiteral("コピー(&C)"));
            EXPECT_TRUE(items.contains(QStringLiteral("抽出(&X)..."))) << items.join(',').toStdString();
            EXPECT_EQ(pane->SelectedText, c.selection);
        }
        if (c.href == "ID:abcd") {
            EXPECT_EQ(pane->MenuId, "abcd");
        }
        closeMenus();
        tab->simulateHover(BrowserLink{});
    }
}

TEST_F(ContextMenuTest, AWebTabLeavesTheMenuToTheBrowser)
{
    ThreadBrowserTab* web = pane->AddThreadTab(1);
    auto* browser = dynamic_cast<MemoryBrowser*>(web->browser());
    ASSERT_NE(browser, nullptr);
    browser->setSelectedText("abc");
    EXPECT_FALSE(browser->simulateContextMenu(linkTo("menu:3")));
    EXPECT_TRUE(window.postMenus.empty());
}

TEST_F(ContextMenuTest, ThePopupsOwnMenusComeFromThePaneToo)
{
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!pane->HintPopup || !pane->HintPopup->isVisible());
}

}  // namespace
