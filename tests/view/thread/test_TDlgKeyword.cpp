// The related-keyword window: the keywords fetched only when asked, through
// the local test server, a failure told in the window, and where the links
// found there go.
#include "ViewerFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolBar>
#include <QtTest/QTest>

#include <QSplitter>

#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "support/TestSupport.h"
#include "view/thread/TDlgKeyword.h"
#include "view/browser/WebEngineBrowser.h"
#include "support/Accelerators.h"

using namespace viewertest;
using testsupport::writeFile;

namespace {

class KeywordWindowTest : public ViewerFixture {
protected:
    QPointer<TDlgKeyword> dlg;
    std::vector<std::string> opened;
    bool answered = false;
    bool closed = false;

    void SetUp() override
    {
        ViewerFixture::SetUp();
        dlg = new TDlgKeyword([] { return std::make_unique<MemoryBrowser>(); });
        dlg->openInProgram = [this](const std::string& url) { opened.push_back(url); };
        dlg->onAnswer = [this] { answered = true; };
        dlg->onClosed = [this] { closed = true; };
    }
    void TearDown() override
    {
        if (dlg)
            delete dlg.data();
        ViewerFixture::TearDown();
    }
    MemoryBrowser* keywords() const { return static_cast<MemoryBrowser*>(dlg->WebKeyword()); }
    MemoryBrowser* pages() const { return static_cast<MemoryBrowser*>(dlg->WebMain()); }
    size_t requestsTo(const std::string& path) const
    {
        size_t n = 0;
        for (const auto& r : server->requests())
            n += r.path == path;
        return n;
    }
};

TEST_F(KeywordWindowTest, KeywordsComeOnlyFromANamedServiceAndFailuresAreTold)
{
    const std::string thread = "http://h.example/test/read.cgi/news/1/l50";
    writeFile(site.file("kw/getf.cgi"), "<a href=\"" + server->url("/search/?q=a") + "\" target=_blank>A</a>");
    struct Case {
        const char* what;
        std::string prefix;
        std::string shows;  // a piece of the page written
        size_t requests;    // to /kw/getf.cgi so far
    };
    const Case cases[] = {
        {"no service named: nothing goes out", "", sj("アドレスが設定されていません"), 0},
        {"the service answers", server->url("/kw/getf.cgi?"), ">A</a>", 1},
        {"the service is not there", server->url("/kw/none.cgi?"), "HTTP 404", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cfg.DlgKeyword.KeywordURL = c.prefix;
        answered = false;
        dlg->ShowKeywords(sj("[news]スレ"), thread);
        if (!c.prefix.empty()) {
            ASSERT_TRUE(pumpUntil([&] { return answered; }));
        }
        EXPECT_NE(keywords()->documentText().find(c.shows), std::string::npos) << keywords()->documentText();
        EXPECT_EQ(requestsTo("/kw/getf.cgi"), c.requests);
    }
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("関連キーワード - [news]スレ"));
    // The thread's address rides on the query.
    for (const auto& r : server->requests()) {
        if (r.path == "/kw/getf.cgi") {
            EXPECT_EQ(r.query, thread);
        }
    }

    // An answer past the cap is refused, not shown.
    writeFile(site.file("kw/big.cgi"), std::string(TDlgKeyword::kMaxAnswerBytes + 10, 'x'));
    Cfg.DlgKeyword.KeywordURL = server->url("/kw/big.cgi?");
    answered = false;
    dlg->ShowKeywords("big", thread);
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
    EXPECT_NE(keywords()->documentText().find(sj("取得できませんでした")), std::string::npos);
    EXPECT_EQ(keywords()->documentText().find("xxxx"), std::string::npos);
}

TEST_F(KeywordWindowTest, LinksGoBelowToTheSearchOrOpenInTheProgram)
{
    Cfg.DlgKeyword.KeywordURL = "http://kw.example/getf.cgi?";
    Cfg.DlgKeyword.SearchURL = "http://find.example/?";
    // A keyword clicked: its page loads below.
    NewWindowEvent click = keywords()->simulateNewWindow("http://find.example/?q=word&nbsp; ");
    EXPECT_TRUE(click.cancel);
    EXPECT_EQ(pages()->locationUrl(), "http://find.example/?q=word");
    struct Case {
        std::string url;
        bool stays;
    };
    const Case cases[] = {
        {"http://find.example/?q=other", true},
        {"http://h.example/test/read.cgi/news/1234567890/", false},
        {"http://kw.example/getf.cgi?http://x/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        EXPECT_EQ(pages()->simulateNavigation(c.url), c.stays);
        EXPECT_EQ(opened.empty(), c.stays);
    }
    // A script address never loads.
    keywords()->simulateNewWindow("javascript:alert(1)");
    EXPECT_EQ(pages()->locationUrl(), "http://find.example/?q=other");
}

TEST_F(KeywordWindowTest, ClosingKeepsThePlaceAndTellsTheMainWindow)
{
    Cfg.DlgKeyword.Form_Split = 60;
    dlg->show();
    dlg->resize(500, 320);
    dlg->Splitter1->setSizes({80, 200});
    const int split = dlg->Splitter1->sizes().front();
    ASSERT_NE(split, 60);
    dlg->close();
    EXPECT_TRUE(closed);
    EXPECT_EQ(Cfg.DlgKeyword.Form_Width, 500);
    EXPECT_EQ(Cfg.DlgKeyword.Form_Split, split);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());
}

// Esc closes the window like its close button, typed on the window or on
// one of its parts (the key goes up to the window when the part leaves it).
TEST_F(KeywordWindowTest, EscClosesTheWindow)
{
    struct Case {
        const char* where;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    } cases[] = {
        {"window", Qt::NoModifier, true},
        {"tool bar", Qt::NoModifier, true},
        {"window", Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        closed = false;
        dlg->show();
        QWidget* target = dlg.data();
        if (std::string(c.where) == "tool bar")
            target = dlg->findChild<QToolBar*>();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, c.modifiers);
        QApplication::sendEvent(target, &press);
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(dlg->isVisible(), !c.closes);
    }
}


// On the real engine a page takes every key it is given. Esc and Alt with
// the letter of the close button still close the window when the focus is
// in one of its pages, as typed by the user.
TEST_F(KeywordWindowTest, EscAndAltXCloseTheWindowWithTheFocusInItsPage)
{
    delete dlg.data();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Esc", Qt::Key_Escape, Qt::NoModifier}, {"Alt+X", Qt::Key_X, Qt::AltModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        closed = false;
        dlg = new TDlgKeyword([] { return std::make_unique<WebEngineBrowser>(); });
        dlg->onClosed = [this] { closed = true; };
        for (const std::string& dead : testsupport::deadShownAccelerators(dlg.data()))
            ADD_FAILURE() << "shown but not pressed by Alt: " << dead;
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.data(), testsupport::kLiveness));
        for (const std::string& fault : testsupport::acceleratorFaults(dlg.data()))
            ADD_FAILURE() << fault;
        auto* page = dynamic_cast<QWidget*>(dlg->WebKeyword());
        ASSERT_NE(page, nullptr);
        // The page's own input widget comes with its first load.
        const auto inPage = [page] {
            QWidget* f = QApplication::focusWidget();
            return f && f != page && page->isAncestorOf(f);
        };
        ASSERT_TRUE(pumpUntil([&] {
            if (!inPage())
                page->setFocus();
            return inPage();
        }));
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        EXPECT_TRUE(pumpUntil([&] { return closed; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dlg.isNull());
        if (dlg)
            delete dlg.data();
    }
}

}  // namespace
