// The keys of a thread shown in a real browser tab, pressed as a reader
// presses them (xdotool through the X server, under the window manager):
// after a click on blank space, on a post's text or on a link-free part of
// a post's header, after a second start hands a thread over, after a first
// start given a thread asked whether to fetch the board list, after a tab
// switch and after the find bar goes, PageDown, End, Space, Down and
// Ctrl+End scroll the page. The main window's menus open by Alt and their
// letters wherever the keys are: in the page, a post popup's page, the
// other panes and the boxes of the bars.
#include "ThreadWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <optional>

#include "mainwin/app/InstanceHandOver.h"
#include "mainwin/bars/UrlBar.h"
#include "mainwin/commands/Commands.h"
#include "mainwin/panes/BoardTreePane.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/panes/TFrmD.h"
#include "mainwin/panes/ThreadListPage.h"
#include "mainwin/window/TFrmMessBox.h"
#include "support/PageScript.h"
#include "view/find/FindBar.h"
#include "view/popup/TFrmHint.h"

using wmtest::blankOf;
using wmtest::middleOf;
using wmtest::waitFor;
using wmtest::xdo;

namespace {

constexpr int kPosts = 600;

class ThreadKeysUnderWm : public wmtest::ThreadWindowFixture {
protected:
    void SetUp() override { startThreads(); }
    void startThreads()
    {
        std::vector<std::pair<std::string, std::string>> threads;
        for (const char* key : {"1100000001", "1100000002"}) {
            std::string dat;
            for (int i = 1; i <= kPosts; ++i)
                dat += sj("名無し<><>2005/01/01(土) 12:00:00 ID:aaaa<> 本文") + std::to_string(i) + " <>" +
                       (i == 1 ? sj("長いスレッド") + key : std::string()) + "\n";
            threads.emplace_back(key, dat);
        }
        startWith(threads);
    }

    WebEngineBrowser* shown() { return ThreadWindowFixture::shown(kPosts); }
    WebEngineBrowser* open(const char* key) { return ThreadWindowFixture::open(key, kPosts); }

    bool scrollTo(WebEngineBrowser& b, int top)
    {
        b.setScrollTop(top);
        return waitFor([&] { return b.processPending(wmtest::kWait) && b.scrollTop() == top; });
    }

    // A screen point of the view: the middle of the first visible text
    // outside any link that holds word (in the view's middle third, or
    // anywhere in a small view such as a popup's), or, for an empty word,
    // blank space right of the posts.
    std::optional<QPoint> pointOf(WebEngineBrowser& b, const QString& word, bool middleThird = true)
    {
        QWidget* input = b.focusProxy() ? b.focusProxy() : &b;
        if (word.isEmpty())
            return input->mapToGlobal(QPoint(input->width() - 80, input->height() / 2));
        const QVariantList r =
            testsupport::evaluate(b, QStringLiteral(R"JS((function (word) {
  var w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (var n; (n = w.nextNode());) {
    if (n.parentElement.closest('a')) continue;
    var i = n.data.indexOf(word);
    if (i < 0) continue;
    var range = document.createRange();
    range.setStart(n, i);
    range.setEnd(n, i + word.length);
    var box = range.getBoundingClientRect();
    if (box.top < 0 || box.bottom > innerHeight) continue;
    if (%2 && (box.top < innerHeight / 3 || box.bottom > innerHeight * 2 / 3)) continue;
    return [box.left + box.width / 2, box.top + box.height / 2];
  }
  return null;
})("%1"))JS")
                                                     .arg(word, middleThird ? QStringLiteral("true") : QStringLiteral("false")))
                .toList();
        if (r.size() != 2)
            return std::nullopt;
        return input->mapToGlobal(QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble())));
    }

    bool click(QPoint at) { return wmtest::clickAt(at); }

    static std::string focusName()
    {
        QWidget* w = QApplication::focusWidget();
        std::string name = w ? w->metaObject()->className() : "nothing";
        for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
            name += std::string(" < ") + p->metaObject()->className();
        return name + (QApplication::activeWindow() ? " (active window)" : " (no active window)");
    }

    // What the page itself says when a key did not scroll: its focus, its
    // real offset and the windows shown over it.
    static std::string pageState(WebEngineBrowser& b)
    {
        const QVariantList r = testsupport::evaluate(b, QStringLiteral(
            "[document.hasFocus(), document.activeElement ? document.activeElement.localName : '',"
            " window.scrollY, document.documentElement.scrollHeight, innerHeight]")).toList();
        static const char* const names[] = {"document focused", "active element", "scrollY", "height", "innerHeight"};
        std::string s = "the page says";
        for (int i = 0; i < r.size() && i < 5; ++i)
            s += std::string(" ") + names[i] + "=" + r[i].toString().toStdString();
        s += "; windows shown:";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                s += std::string(" ") + w->metaObject()->className() + "(" + w->objectName().toStdString() + ")";
        return s;
    }

    // A second start hands a thread over while the keys are in the address
    // box; the tab it shows, in the active window (null when it failed).
    WebEngineBrowser* handOver()
    {
        if (!active())
            return nullptr;
        window->UrlBox->CmbURL->setFocus();
        window->WMCopyData(handover::makePayload({datUrl("1100000001")}));
        WebEngineBrowser* b = shown();
        return b && active() ? b : nullptr;
    }

    // Each key moves the page down from where it stands; Ctrl+End from the top.
    void keysScroll(WebEngineBrowser& b, const char* after)
    {
        SCOPED_TRACE(after);
        for (const char* key : {"Down", "Next", "space", "End"}) {
            const int before = b.scrollTop();
            ASSERT_TRUE(xdo({QStringLiteral("key"), QString::fromLatin1(key)}));
            EXPECT_TRUE(waitFor([&] { return b.scrollTop() > before; }))
                << key << " did not scroll (" << before << "); the keys are with " << focusName() << "; "
                << pageState(b);
        }
        ASSERT_TRUE(scrollTo(b, 0));
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+End")}));
        EXPECT_TRUE(waitFor([&] { return b.scrollTop() > 0; })) << "Ctrl+End did not scroll";
    }
};

TEST_F(ThreadKeysUnderWm, AClickAnywhereInThePageLeavesTheKeysWithIt)
{
    WebEngineBrowser* b = open("1100000001");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(active());
    struct Case {
        const char* name;
        QString word;  // empty: blank space
    } cases[] = {
        {"blank space right of the posts", QString()},
        {"the text of a post", QStringLiteral("本文")},
        {"the date in a post's header", QStringLiteral("2005/01/01")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(scrollTo(*b, 3000));
        const std::optional<QPoint> at = pointOf(*b, c.word);
        ASSERT_TRUE(at);
        ASSERT_TRUE(click(*at));
        // The click went through the window's input filter.
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
        keysScroll(*b, c.name);
    }
}

TEST_F(ThreadKeysUnderWm, AThreadHandedOverKeepsTheKeysAfterAClick)
{
    WebEngineBrowser* b = handOver();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(scrollTo(*b, 3000));
    ASSERT_TRUE(click(*pointOf(*b, QString())));
    keysScroll(*b, "handed over, then a click");
}

// On a loaded machine the empty page of a tab out of sight may end its
// load after the thread is shown: the keys stay with the page shown.
TEST_F(ThreadKeysUnderWm, AThreadHandedOverTakesTheKeys)
{
    WebEngineBrowser* b = handOver();
    ASSERT_NE(b, nullptr);
    keysScroll(*b, "handed over");
}

TEST_F(ThreadKeysUnderWm, TheTabSwitchedToTakesTheKeys)
{
    WebEngineBrowser* first = open("1100000001");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(active());
    ASSERT_TRUE(click(*pointOf(*first, QString())));
    // A second thread in a tab of its own.
    Ch2Obj->OpenUrl(datUrl("1100000002"), 1, true, false, false);
    ASSERT_TRUE(waitFor([&] { return window->PaneC->GetActiveBrowser() != first; }));
    WebEngineBrowser* second = shown();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    auto* pages = window->PaneC->findChild<QTabWidget*>(QStringLiteral("Pgc"));
    ASSERT_NE(pages, nullptr);
    const int index = pages->indexOf(first->parentWidget());
    ASSERT_GE(index, 0);
    // The keys are in the second tab's page when the reader goes back to
    // the first tab, next to it, with the key the program binds to 次のタブ
    // or 前のタブ (a function key), whichever way the first tab lies.
    const int current = pages->currentIndex();
    ASSERT_EQ(std::abs(index - current), 1);
    const QKeySequence key = window->Commands->action(index > current ? "ActThreadNextpage" : "ActThreadFrontpage")
                                 ->shortcut();
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(click(*pointOf(*second, QString())));
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
    ASSERT_TRUE(xdo({QStringLiteral("key"), key.toString()})) << key.toString().toStdString();
    ASSERT_TRUE(waitFor([&] { return window->PaneC->GetActiveBrowser() == first; }));
    ASSERT_TRUE(first->processPending(wmtest::kWait));
    keysScroll(*first, "back on the first tab");
}

TEST_F(ThreadKeysUnderWm, TheKeysGoBackToThePageWhenTheFindBarGoes)
{
    WebEngineBrowser* b = open("1100000001");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(active());
    FindBar* bar = window->PaneC->TlbFind;
    ASSERT_TRUE(bar && bar->isVisible());
    ASSERT_TRUE(click(bar->CmbFind->mapToGlobal(bar->CmbFind->rect().center())));
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("abc")}));
    ASSERT_TRUE(waitFor([&] { return bar->CmbFind->currentText() == QStringLiteral("abc"); }));
    // 表示 > ツールバー > スレッド内検索バー, from the keyboard.
    for (const char* key : {"alt+s", "o", "f"})
        ASSERT_TRUE(xdo({QStringLiteral("key"), QString::fromLatin1(key)})) << key;
    ASSERT_TRUE(waitFor([&] { return bar->isHidden(); })) << "the menu hid the find bar";
    EXPECT_EQ(bar->CmbFind->currentText(), QStringLiteral("abc")) << "the menu's letters typed nothing";
    keysScroll(*b, "the find bar hidden");
}

// The menu bar's menus that Alt and a letter open now (shown and enabled),
// by their letters.
std::vector<std::pair<QString, QMenu*>> menusByLetter(QMenuBar& bar)
{
    std::vector<std::pair<QString, QMenu*>> menus;
    for (QAction* a : bar.actions()) {
        const QString caption = a->text();
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        if (a->menu() && a->isVisible() && a->isEnabled() && amp >= 0 && amp + 1 < caption.size())
            menus.emplace_back(caption.mid(amp + 1, 1).toLower(), a->menu());
    }
    return menus;
}

TEST_F(ThreadKeysUnderWm, AltAndAMenuLetterOpensTheMenuWhereverTheKeysAre)
{
    WebEngineBrowser* b = open("1100000001");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(active());
    showEveryPane();
    ThreadListPage* listPage = window->PaneB->activePage();
    ASSERT_NE(listPage, nullptr);
    QTreeView* list = listPage->view();
    QWidget* pageInput = b->focusProxy() ? b->focusProxy() : b;
    QComboBox* findBox = window->PaneC->TlbFind->CmbFind;
    QComboBox* addressBox = window->UrlBox->CmbURL;
    const QKeySequence activeC = window->Commands->action("ActShowActiveC")->shortcut();
    ASSERT_FALSE(activeC.isEmpty());
    QPointer<TFrmHint> popup;

    struct Case {
        const char* name;
        std::function<bool()> give;     // gives the keys as a reader does
        std::function<QWidget*()> has;  // what then has them
        QComboBox* box = nullptr;       // a box that must keep its text
    } cases[] = {
        {"board tree", [&] { return click(blankOf(window->PaneA->TreBoard)); },
         [&] { return window->PaneA->TreBoard; }},
        {"thread list", [&] { return click(blankOf(list)); }, [&] { return list; }},
        {"thread page, clicked", [&] { return click(*pointOf(*b, QString())); }, [&] { return pageInput; }},
        {"thread page, a post's text clicked", [&] { return click(*pointOf(*b, QStringLiteral("本文"))); },
         [&] { return pageInput; }},
        {"thread page, by the pane's key",
         [&] {
             return click(blankOf(window->PaneA->TreBoard)) &&
                    waitFor([&] { return QApplication::focusWidget() == window->PaneA->TreBoard; }) &&
                    xdo({QStringLiteral("key"), activeC.toString()});
         },
         [&] { return pageInput; }},
        {"a post popup's page",
         [&] {
             // Shown over the page, the pointer moved in at once (one that
             // never comes closes it), then a click on its text, as a
             // reader does.
             if (!click(*pointOf(*b, QString())))
                 return false;
             popup = window->PaneC->ShowPostsPopup(*window->PaneC->GetActiveThread(), "1,");
             auto* page = popup ? dynamic_cast<WebEngineBrowser*>(popup->browser()) : nullptr;
             if (!page)
                 return false;
             const QPoint in = popup->geometry().center();
             if (!xdo({QStringLiteral("mousemove"), QString::number(in.x()), QString::number(in.y())}) ||
                 !waitFor([&] { return popup && popup->Entered && popup->windowOpacity() == 1.0; }) ||
                 !page->processPending(wmtest::kWait))
                 return false;
             const std::optional<QPoint> at = pointOf(*page, QStringLiteral("本文"), false);
             return at && popup && click(*at);
         },
         [&] { return popup.data(); }},
        {"favourite boards", [&] { return click(blankOf(window->PaneD->LsvBoardBM)); },
         [&] { return window->PaneD->LsvBoardBM; }},
        {"find bar", [&] { return click(middleOf(findBox)); }, [&] { return findBox; }, findBox},
        {"address box", [&] { return click(middleOf(addressBox)); }, [&] { return addressBox; }, addressBox},
    };
    const auto menus = menusByLetter(*window->menuBar());
    QString letters;
    for (const auto& [letter, menu] : menus)
        letters += letter;
    for (const QChar letter : QStringLiteral("fcbltsgh"))
        ASSERT_TRUE(letters.contains(letter)) << letters.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [letter, menu] : menus) {
            SCOPED_TRACE(letter.toStdString());
            if (c.box)
                c.box->setEditText(QStringLiteral("abc"));
            ASSERT_TRUE(c.give());
            ASSERT_TRUE(waitFor([&] {
                QWidget* f = QApplication::focusWidget();
                QWidget* has = c.has();
                return f && has && (f == has || has->isAncestorOf(f));
            })) << "the keys are with " << focusName();
            ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+") + letter}));
            EXPECT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == menu; }))
                << "no menu opened; the keys are with " << focusName();
            // Esc closes the menu, a second leaves the menu bar.
            ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
            ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
            if (QApplication::focusWidget() == window->menuBar()) {
                ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
            }
            if (c.box) {
                EXPECT_EQ(c.box->currentText(), QStringLiteral("abc")) << "the letter typed into the box";
            }
            if (popup)
                popup->close();
            popup = nullptr;
        }
    }
}

// A first start given a thread's address, with a board list too short:
// once the reader answers the question 「板一覧情報がありません」 by its key
// (either way), the thread's tab is the only tab, it is in front, and the
// keys scroll its page without a click; answered yes, once the refresh's
// report, which has them first as every notice of the start does, is
// closed by Esc.
class FirstStartWithAThreadUnderWm : public ThreadKeysUnderWm {
protected:
    void SetUp() override {}
    void startAnswering(const char* key)
    {
        boardListAnswer = QString::fromLatin1(key);
        startThreadKeys = {"1100000001"};
        ASSERT_NO_FATAL_FAILURE(startThreads());
        ASSERT_TRUE(boardListAsked) << "the question was not asked";
        ASSERT_EQ(window->PaneC->pageCount(), 1) << "a page besides the thread's";
        WebEngineBrowser* b = shown();
        ASSERT_NE(b, nullptr) << "the thread is not in front";
        EXPECT_EQ(window->PaneC->GetActiveThread()->DatUrl, datUrl("1100000001"));
        if (boardListAnswer == QStringLiteral("Return")) {
            // The refresh's report stands over the window, to be read, with
            // the keys; Esc closes it.
            ASSERT_TRUE(FrmMessBox && FrmMessBox->isVisible()) << "no report of the refresh";
            QPointer<TFrmMessBox> report = FrmMessBox;
            ASSERT_TRUE(waitFor([&] { return report && wmtest::activeWindow() == wmtest::idOf(*report); }))
                << "the report did not get the keys; they are with " << focusName();
            ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
            ASSERT_TRUE(waitFor([&] { return !report || !report->isVisible(); })) << "Esc did not close the report";
        }
        EXPECT_TRUE(waitFor([&] { return window->isActiveWindow() && wmtest::activeWindow() == wmtest::idOf(*window); }))
            << "the window did not get the keys back";
        keysScroll(*b, "after the question");
        EXPECT_TRUE(window->isActiveWindow()) << "the keys went to " << focusName();
    }
};

TEST_F(FirstStartWithAThreadUnderWm, CancelledTheThreadIsInFrontWithTheKeys) { startAnswering("Escape"); }

TEST_F(FirstStartWithAThreadUnderWm, RefreshedTheThreadIsInFrontWithTheKeys) { startAnswering("Return"); }

}  // namespace
