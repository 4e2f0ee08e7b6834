// The display worker against recording browsers and the local test server:
// what it writes into a tab and in which order, appending to a document that
// shows the thread, a whole re-fetch, the display window of long threads, a
// tab closed or a download stuck while it runs, previews and HTML files.
#include "ViewerFixture.h"

#include <QTimer>

#include <functional>
#include <mutex>
#include <regex>

#include "support/TestSupport.h"
#include "view/browser/BrowserHelpers.h"

using namespace viewertest;
using testsupport::readFile;

namespace {

const std::string kKey = "1100000001";

std::string res(int n) { return "<a name=\"" + std::to_string(n) + "\"></a>[R" + std::to_string(n) + ":post " + std::to_string(n) + "]"; }
std::string fresh(int n) { return "<a name=\"" + std::to_string(n) + "\"></a>[N" + std::to_string(n) + ":post " + std::to_string(n) + "]"; }
std::string resRun(int from, int to)
{
    std::string s;
    for (int n = from; n <= to; ++n)
        s += res(n) + "\r\n";
    return s;
}

// The post numbers of the stored posts in html, in order.
std::vector<int> storedNumbers(const std::string& html)
{
    std::vector<int> out;
    static const std::regex re("\\[R([0-9]+):");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoi((*it)[1]));
    return out;
}

class TThBrowsTest : public ViewerFixture {};

TEST_F(TThBrowsTest, OpenThenRenewWritesHeaderStoredNewPostsAndFooterInOrder)
{
    serve(kKey, posts(1, 3));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->documentText(),
              "<html><body>[H]" + fresh(1) + fresh(2) + fresh(3) + "[F3]</body></html>");
    EXPECT_EQ(pane->page(0)->tabImage(), ThreadTabImage::Normal);
    EXPECT_EQ(pane->pageCaption(0), "title");
    EXPECT_EQ(t->PostCount, 3);
    EXPECT_EQ(t->PostHtml.count(), 3);
    EXPECT_EQ(statusBar.panes[3], "3");
    EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(posts(1, 3), "\n", "\r\n"));

    serve(kKey, posts(1, 5));
    b->Calls.clear();
    b->Writes.clear();
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    // The header stays; what came after it is written again: the stored
    // posts, the new ones and the footer. The view stays where the reader has
    // it until the new posts came; then it goes to the last post read. All of
    // it once the new posts are here, held and let go together, so that the
    // page is drawn once with the posts and the reader's place.
    const std::vector<std::string> calls = {"hold",  "cut",   "write", "mark", "write", "write", "scrollToAnchor 3",
                                            "write", "close", "release"};
    EXPECT_EQ(b->Calls, calls);
    const std::vector<std::string> writes = {resRun(1, 3), fresh(4), fresh(5), "[F5]</body></html>"};
    EXPECT_EQ(b->Writes, writes);
    EXPECT_EQ(b->documentText(), "<html><body>[H]" + resRun(1, 3) + fresh(4) + fresh(5) + "[F5]</body></html>");
    EXPECT_EQ(t->PostCount, 5);
    EXPECT_EQ(t->NewPostCount, 2);
    // The new posts are stored posts for the next showing.
    ASSERT_EQ(t->PostHtml.count(), 5);
    EXPECT_EQ(t->PostHtml[4], res(5));
    EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(posts(1, 5), "\n", "\r\n"));
    EXPECT_EQ(pane->page(0)->tabImage(), ThreadTabImage::Normal);
}

// The scroll steps a browser was asked for, in order.
std::vector<std::string> scrollCalls(const MemoryBrowser& b)
{
    std::vector<std::string> out;
    for (const std::string& c : b.Calls)
        if (c.rfind("setScrollTop", 0) == 0 || c.rfind("scrollToAnchor", 0) == 0 || c.rfind("setReadingPlace", 0) == 0)
            out.push_back(c);
    return out;
}

TEST_F(TThBrowsTest, ReopenedThreadComesBackWhereTheReaderLeft)
{
    struct Case {
        const char* name;
        int scrollMode;
        bool fetch;
        bool newPosts;
        std::vector<std::string> scrolls;
        bool background = false;
    };
    // "place": back to the reading place, by the post at the top of the
    // view when the reader left it.
    const Case cases[] = {
        {"from the log", 0, false, false, {"place"}},
        {"fetched, nothing new", 0, true, false, {"place"}},
        {"new posts: to the last read", 0, true, true, {"place", "scrollToAnchor 10"}},
        {"new posts, the view stays", 2, true, true, {"place"}},
        {"the stored place always", 1, true, true, {"place", "place"}},
        // A tab the start-up restores behind another: the reader finds it
        // where it was left, new posts or not.
        {"restored in the background", 0, true, true, {"place"}, true},
    };
    Cfg.Frm_C.LastTabInfo = false;  // every reopen gets a browser of its own
    int n = 0;
    for (const Case& c : cases) {
        const std::string key = "12000000" + std::to_string(10 + n++);
        Cfg.Frm_C.Scroll = 0;
        serve(key, posts(1, 10));
        TCh2Thread* first = makeThread(key);
        first->Open(0, true, false, false, false);
        ASSERT_TRUE(settle(first)) << c.name;
        MemoryBrowser* before = browserShowing(first);
        ASSERT_NE(before, nullptr) << c.name;
        before->simulateScroll(345);  // the reader stops at a post in the middle
        const ReadingAnchor anchor = before->readingAnchor();
        ASSERT_GT(anchor.post, 1) << c.name;
        ASSERT_GT(anchor.offset, 0) << c.name;
        pane->CloseThreadTab(pane->activePageIndex());

        if (c.newPosts)
            serve(key, posts(1, 12));
        Cfg.Frm_C.Scroll = c.scrollMode;
        TCh2Thread* again = makeThread(key);
        EXPECT_EQ(again->ScrollTop, 345) << c.name << ": kept with the thread's state";
        EXPECT_EQ(again->TopAnchor, anchor) << c.name;
        again->Open(0, c.fetch, false, false, c.background);
        ASSERT_TRUE(settle(again)) << c.name;
        MemoryBrowser* after = browserShowing(again);
        ASSERT_NE(after, nullptr) << c.name;
        std::vector<std::string> expected = c.scrolls;
        for (std::string& call : expected)
            if (call == "place")
                call = "setReadingPlace " + std::to_string(anchor.post) + ":" + std::to_string(anchor.offset);
        EXPECT_EQ(scrollCalls(*after), expected) << c.name;
        EXPECT_EQ(again->PostCount, c.fetch && c.newPosts ? 12 : 10) << c.name;
        pane->CloseThreadTab(pane->activePageIndex());
    }
    Cfg.Frm_C.Scroll = 0;
}

TEST_F(TThBrowsTest, RedrawAndRenewKeepTheReadersPlace)
{
    serve(kKey, posts(1, 10));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);

    b->simulateScroll(210);
    const ReadingAnchor anchor = b->readingAnchor();
    ASSERT_TRUE(anchor.known());
    b->Calls.clear();
    t->ReShow(0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(scrollCalls(*b), std::vector<std::string>{"setReadingPlace " + std::to_string(anchor.post) + ":" +
                                                        std::to_string(anchor.offset)});
    EXPECT_EQ(b->readingAnchor(), anchor) << "the same post, as far into it";

    // Nothing new: the renew goes into the document shown, after its mark,
    // and leaves the place alone; setting it again would have the engine lay
    // out everything above it first.
    b->simulateScroll(420);
    b->Calls.clear();
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_TRUE(scrollCalls(*b).empty());
    EXPECT_EQ(b->scrollTop(), 420);

    // The same in append mode, and in the mode that always keeps the place.
    for (const int mode : {0, 1}) {
        Cfg.Frm_C.Scroll = mode;
        Cfg.Frm_C.HtmlWriteType = mode;
        b->Calls.clear();
        t->Renew(0, 0);
        ASSERT_TRUE(settle(t));
        EXPECT_TRUE(scrollCalls(*b).empty()) << "mode " << mode;
        EXPECT_EQ(b->scrollTop(), 420);
    }
    Cfg.Frm_C.Scroll = 0;
    Cfg.Frm_C.HtmlWriteType = 0;
}

// Downloaded lines that cannot be read as posts, and very long ones, show in
// their place as they do from a stored log; the renew after them goes on.
TEST_F(TThBrowsTest, OddDownloadedLinesShowInTheirPlace)
{
    const std::string longBody(150 * 1024, 'y');
    const std::string log = posts(1, 1) + "no separators\n" + "\n" + "name<>sage<>2005/01/01<>" + longBody + "<>\n" +
                            "a<>b<>2005/01/01<>extra<><>x<>y\n" + post(6);
    serve(kKey, log);
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    const std::string broken(kBrokenDatLineMarker);
    auto shown = [](int n, const std::string& kind, const std::string& message) {
        return "<a name=\"" + std::to_string(n) + "\"></a>[" + kind + std::to_string(n) + ":" + message + "]";
    };
    // (Compared as booleans: a failure would print the long post.)
    EXPECT_TRUE(b->documentText() == "<html><body>[H]" + fresh(1) + shown(2, "N", broken) + shown(3, "N", broken) +
                                         shown(4, "N", longBody) + shown(5, "N", "x<>y<br>extra") + fresh(6) +
                                         "[F6]</body></html>");

    serve(kKey, log + post(7));
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    const std::string doc = b->documentText();
    EXPECT_NE(doc.find(shown(3, "R", broken) + "\r\n" + shown(4, "R", longBody) + "\r\n"), std::string::npos);
    EXPECT_NE(doc.find(fresh(7) + "[F7]"), std::string::npos);
    EXPECT_EQ(t->PostCount, 7);
    EXPECT_TRUE(readFile(t->LogFilePath()) == sjisReplaceAll(log + post(7), "\n", "\r\n"));
}

TEST_F(TThBrowsTest, AppendModeAddsOnlyTheNewPostsToTheOpenDocument)
{
    Cfg.Frm_C.HtmlWriteType = 1;
    serve(kKey, posts(1, 3));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->documentOpen());  // no footer: the next run goes on writing

    serve(kKey, posts(1, 5));
    b->Calls.clear();
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(std::count(b->Calls.begin(), b->Calls.end(), "open"), 0);
    EXPECT_EQ(b->documentText(), "<html><body>[H]" + fresh(1) + fresh(2) + fresh(3) + fresh(4) + fresh(5));
    EXPECT_TRUE(b->documentOpen());

    // A re-show always writes the document anew.
    t->ReShow(0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(b->documentText(), "<html><body>[H]" + resRun(1, 5));
}

// A long stored thread renewed without new-post appending: its stored posts
// stay in the document, only the new posts and the footer are written, and
// the document reads as if written anew. The posts that were new become
// stored posts at the next renew.
TEST_F(TThBrowsTest, RenewOfALongThreadWritesOnlyTheNewPostsAndTheFooter)
{
    constexpr int kStored = 3000;
    store(kKey, posts(1, kStored));
    serve(kKey, posts(1, kStored));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    const std::string header = "<html><body>[H]";
    ASSERT_EQ(b->documentText(), header + resRun(1, kStored) + "[F3000]</body></html>");

    serve(kKey, posts(1, kStored + 10));
    b->Calls.clear();
    b->Writes.clear();
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(std::count(b->Calls.begin(), b->Calls.end(), "open"), 0);
    size_t written = 0;
    for (const std::string& w : b->Writes)
        written += w.size();
    std::string freshRun;
    for (int n = kStored + 1; n <= kStored + 10; ++n)
        freshRun += fresh(n);
    EXPECT_EQ(written, freshRun.size() + std::string("[F3010]</body></html>").size());
    EXPECT_EQ(b->documentText(), header + resRun(1, kStored) + freshRun + "[F3010]</body></html>");
    EXPECT_EQ(b->scrolledAnchor(), "3000");

    serve(kKey, posts(1, kStored + 12));
    b->Writes.clear();
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(b->documentText(),
              header + resRun(1, kStored + 10) + fresh(3011) + fresh(3012) + "[F3012]</body></html>");
    EXPECT_EQ(b->Writes.front(), resRun(kStored + 1, kStored + 10));
}

// A long thread's post HTML is let go once the page holds it: the program
// does not keep a second copy of what it has shown. A renew still writes
// only the new posts, and whatever writes the stored posts again (here a
// header that changed) makes them anew, every one whole.
TEST_F(TThBrowsTest, ALongThreadsPostsAreLetGoOnceThePageHoldsThem)
{
    constexpr int kStored = 3000;
    const std::string padding(400, 'p');
    auto longPosts = [&](int from, int to) {
        std::string s;
        for (int n = from; n <= to; ++n)
            s += "name<>sage<>2005/01/01 12:00:00 ID:abcd<>post " + std::to_string(n) + " " + padding + "<>\n";
        return s;
    };
    auto longRes = [&](const char* kind, int n) {
        return "<a name=\"" + std::to_string(n) + "\"></a>[" + kind + std::to_string(n) + ":post " + std::to_string(n) +
               " " + padding + "]";
    };
    store(kKey, longPosts(1, kStored));
    serve(kKey, longPosts(1, kStored));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    std::string stored;
    for (int n = 1; n <= kStored; ++n)
        stored += longRes("R", n) + "\r\n";
    ASSERT_TRUE(b->documentText() == "<html><body>[H]" + stored + "[F3000]</body></html>");
    {
        std::lock_guard<std::recursive_mutex> lock(t->ListLock);
        EXPECT_EQ(t->PostHtml.count(), kStored);
        EXPECT_EQ(t->PostHtmlLetGo, kStored);
        size_t held = 0;
        for (const std::string& h : t->PostHtml.lines())
            held += h.capacity() > 15 ? h.size() : 0;
        EXPECT_EQ(held, 0u);
    }

    // A renew: the new posts only, after those the page holds.
    serve(kKey, longPosts(1, kStored + 2));
    b->Calls.clear();
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(std::count(b->Calls.begin(), b->Calls.end(), "open"), 0);
    const std::string fresh2 = longRes("N", kStored + 1) + longRes("N", kStored + 2);
    EXPECT_TRUE(b->documentText() == "<html><body>[H]" + stored + fresh2 + "[F3002]</body></html>");

    // The header changes: the document is written anew, every post in it.
    Cfg.SkinHeader = std::string("<html><body>[H<ALLRESCOUNT/>]");
    serve(kKey, longPosts(1, kStored + 3));
    b->Calls.clear();
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(std::count(b->Calls.begin(), b->Calls.end(), "open"), 1);
    const std::string text = b->documentText();
    EXPECT_EQ(storedNumbers(text).size(), size_t(kStored + 2));
    EXPECT_NE(text.find(longRes("R", 1) + "\r\n" + longRes("R", 2)), std::string::npos);
    EXPECT_NE(text.find(longRes("R", kStored + 2)), std::string::npos);
    EXPECT_NE(text.find(longRes("N", kStored + 3)), std::string::npos);
    Cfg.SkinHeader = std::string("<html><body>[H]");
}

// A thread long enough is written as a large document (a renderer of its
// own, which gives its memory back when the tab goes); shorter ones are not.
// Its first fetch too, whose length is known only once the posts are here.
TEST_F(TThBrowsTest, LongThreadsAreWrittenAsLargeDocuments)
{
    const struct {
        const char* key;
        bool stored;
        int posts;
        int large;
    } cases[] = {{"1100000002", true, kLargeDocumentPosts - 1, 0},
                 {"1100000003", true, kLargeDocumentPosts, 1},
                 {"1100000004", false, kLargeDocumentPosts - 1, 0},
                 {"1100000005", false, kLargeDocumentPosts, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? "stored " : "fetched ") + std::to_string(c.posts));
        if (c.stored)
            store(c.key, posts(1, c.posts));
        serve(c.key, posts(1, c.posts));
        TCh2Thread* t = makeThread(c.key);
        t->Open(0, !c.stored, true, false, false);
        ASSERT_TRUE(settle(t));
        ASSERT_EQ(t->PostCount, c.posts);
        MemoryBrowser* b = browserShowing(t);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->LargeDocuments, c.large);
        const std::string text = b->documentText();
        EXPECT_EQ(text.rfind("<html><body>[H]", 0), 0u) << "the header once, at the top";
        EXPECT_EQ(text.find("[H]", text.find("[H]") + 1), std::string::npos);
        if (!c.stored) {
            // A renew goes on after the header, where the first fetch's
            // document had its mark.
            EXPECT_TRUE(b->hasMark());
            EXPECT_EQ(b->markedPosts, 0);
        }
        static const std::regex post("\\[[RN][0-9]+:");
        EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), post), std::sregex_iterator()),
                  c.posts);
    }
}

// Whatever would make the document read differently from one written anew
// has it written anew.
TEST_F(TThBrowsTest, RenewWritesTheDocumentAnewWhenItsBeginningWouldChange)
{
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the header shows the post count", [] { Cfg.SkinHeader = std::string("<html><body>[H<ALLRESCOUNT/>]"); }},
        {"a display window", [] { Cfg.Frm_C.MaxResShow = 100; }},
        {"an extraction", [] {
             Cfg.ExtractMode = 0;
             Cfg.ExtractResList = std::string(",2,");
         }},
    };
    int key = 1100000300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string k = std::to_string(key++);
        serve(k, posts(1, 3));
        TCh2Thread* t = makeThread(k);
        t->Open(0, true, false, false, false);
        ASSERT_TRUE(settle(t));
        MemoryBrowser* b = browserShowing(t);
        ASSERT_NE(b, nullptr);
        c.change();
        serve(k, posts(1, 4));
        b->Calls.clear();
        t->Renew(0, 0);
        ASSERT_TRUE(settle(t));
        EXPECT_EQ(std::count(b->Calls.begin(), b->Calls.end(), "open"), 1);
        EXPECT_EQ(std::count(b->Calls.begin(), b->Calls.end(), "cut"), 0);
        Cfg.SkinHeader = std::string("<html><body>[H]");
        Cfg.Frm_C.MaxResShow = 0;
        Cfg.ExtractMode = -1;
        pane->CloseThreadTab(-1);
    }
}

TEST_F(TThBrowsTest, WholeRefetchClearsThePageAndWritesTheHeaderAgain)
{
    serve(kKey, posts(1, 3));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);

    // The server's log is now shorter than what is held: the range is
    // refused and the whole log comes again.
    serve(kKey, posts(1, 1) + "x<>y<>2005/01/02 00:00:00<>other<>\n");
    b->Calls.clear();
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(std::count(b->Calls.begin(), b->Calls.end(), "open"), 1);
    const std::string doc = b->documentText();
    EXPECT_EQ(doc.find("[R"), std::string::npos) << doc;
    EXPECT_EQ(doc, "<html><body>[H]" + fresh(1) +
                       "<a name=\"2\"></a>[N2:other][F2]</body></html>");
    EXPECT_EQ(t->PostCount, 2);
    EXPECT_EQ(t->PostHtml.count(), 2);
}

// A renew against a server whose log is only the first part of the one
// held (a server put back from an older copy): the posts shown stay on the
// page and in the log file, and the status bar says so; スレッドを再取得
// shows the server's log.
TEST_F(TThBrowsTest, ARenewAgainstAShorterServerLogKeepsThePostsShown)
{
    serve(kKey, posts(1, 5));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    const std::string log = readFile(t->LogFilePath());

    serve(kKey, posts(1, 3));
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    const std::string said = sj("「スレッドを再取得」でサーバーのログに置き換えられます: "
                                "サーバーのログが手元のログより短いため、手元のログを残しました (サーバー 3 件、手元 5 件)");
    EXPECT_TRUE(pumpUntil([&] { return statusBar.panes[0].rfind(said, 0) == 0; })) << statusBar.panes[0];
    EXPECT_EQ(b->documentText(), "<html><body>[H]" + resRun(1, 5) + "[F5]</body></html>");
    EXPECT_EQ(t->PostCount, 5);
    EXPECT_EQ(readFile(t->LogFilePath()), log);

    t->Reget();
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(b->documentText(), "<html><body>[H]" + fresh(1) + fresh(2) + fresh(3) + "[F3]</body></html>");
    EXPECT_EQ(t->PostCount, 3);
    EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(posts(1, 3), "\n", "\r\n"));
}

// A renew answered with a maintenance page in place of the log: the posts
// shown stay, the tab keeps its title, the log file its bytes, the status
// bar says what came; the next renew brings the new posts as before.
TEST_F(TThBrowsTest, RenewAnsweredWithAPageKeepsThePostsAndTheTitle)
{
    serve(kKey, posts(1, 3));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    const std::string log = readFile(t->LogFilePath());

    const std::string path = "/news/dat/" + kKey + ".dat";
    server->setCanned(path, {200, {{"Content-Type", "text/html"}},
                             sj("<html><head><title>メンテナンス中</title></head><body>しばらくお待ちください</body></html>\n")});
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_TRUE(pumpUntil([&] {
        return statusBar.panes[0] ==
               sj("ログではないページが返りました 「メンテナンス中」: 「") + t->Title + sj("」 ") + t->DatUrl + " (Error:dat)";
    })) << statusBar.panes[0];
    // The three posts, now as stored ones, as after a renew that found nothing.
    EXPECT_EQ(b->documentText(), "<html><body>[H]" + resRun(1, 3) + "[F3]</body></html>");
    EXPECT_EQ(pane->pageCaption(0), "title");
    EXPECT_EQ(t->PostCount, 3);
    EXPECT_EQ(t->PostHtml.count(), 3);
    EXPECT_EQ(readFile(t->LogFilePath()), log);

    server->clearCanned(path);
    serve(kKey, posts(1, 5));
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(b->documentText(), "<html><body>[H]" + resRun(1, 3) + fresh(4) + fresh(5) + "[F5]</body></html>");
    EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(posts(1, 5), "\n", "\r\n"));
}

TEST_F(TThBrowsTest, ExtractionLastsForOneShowing)
{
    serve(kKey, posts(1, 3));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);

    Cfg.ExtractMode = 0;
    Cfg.ExtractResList = std::string(",2,");
    t->ReShow(0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(storedNumbers(b->documentText()), std::vector<int>{2});
    EXPECT_EQ(Cfg.ExtractMode.get(), -1);
    EXPECT_EQ(t->PostHtml.count(), 0);

    // The next showing renders every post again, the new ones after them.
    serve(kKey, posts(1, 4));
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(storedNumbers(b->documentText()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(t->PostHtml.count(), 4);

    // A fetch during an extraction leaves no new posts alone in the list:
    // the next showing renders all of them.
    Cfg.ExtractMode = 0;
    Cfg.ExtractResList = std::string(",2,");
    serve(kKey, posts(1, 5));
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(t->PostHtml.count(), 0);
    t->Renew(0, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(storedNumbers(b->documentText()), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(TThBrowsTest, AutoRenewKeepsItsTabPictureAndBacksOffWhenNothingCame)
{
    serve(kKey, posts(1, 3));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    t->AutoRenew = true;
    t->RenewInterval = 10000;
    t->RenewTimer->setInterval(10000);
    t->RenewTimer->start();

    t->Renew(1, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(pane->page(0)->tabImage(), ThreadTabImage::AutoRenew);
    EXPECT_EQ(statusBar.panes[3], "0");
    EXPECT_EQ(t->EmptyRenewCount, 1);
    EXPECT_EQ(t->RenewTimer->interval(), 11000);

    serve(kKey, posts(1, 4));
    t->Renew(1, 0);
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(t->EmptyRenewCount, 0);
    EXPECT_EQ(t->RenewTimer->interval(), 10000);
    EXPECT_EQ(pane->page(0)->tabImage(), ThreadTabImage::AutoRenew);
    t->RenewTimer->stop();
}

TEST_F(TThBrowsTest, DisplayWindowWritesTheFirstPostAndTheLastOnesEachOnce)
{
    struct Case {
        int posts, maxResShow;
        std::vector<int> written;
    };
    const Case cases[] = {
        {10, 4, {1, 8, 9, 10}},
        {4, 5, {1, 2, 3, 4}},  // one post shorter than the window
        {5, 5, {1, 2, 3, 4, 5}},
        {3, 0, {1, 2, 3}},
    };
    int key = 1100000100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.posts) + " posts, window " + std::to_string(c.maxResShow));
        Cfg.Frm_C.MaxResShow = c.maxResShow;
        const std::string k = std::to_string(key++);
        store(k, posts(1, c.posts));
        TCh2Thread* t = makeThread(k);
        ASSERT_EQ(t->PostCount, c.posts);
        t->Open(0, false, false, false, false);
        ASSERT_TRUE(settle(t));
        MemoryBrowser* b = browserShowing(t);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(storedNumbers(b->documentText()), c.written);
    }
}

TEST_F(TThBrowsTest, TabClosedWhileFetchingFreesTheThreadAndWritesNothingMore)
{
    for (const bool lastTabInfo : {true, false}) {
        SCOPED_TRACE(lastTabInfo ? "last tab becomes the information tab" : "last tab goes");
        Cfg.Frm_C.LastTabInfo = lastTabInfo;
        serve(kKey, posts(1, 40));
        server->clearRequests();
        // Neither the stall nor the network time-out ends before the liveness
        // bound: only the closing can free the thread within it.
        server->stallBody("/news/dat/" + kKey + ".dat", 200, testsupport::kBeyondLiveness);
        Cfg.Main.TimeOut = testsupport::kBeyondLiveness / 1000;
        TCh2Thread* t = makeThread(kKey);
        std::weak_ptr<TCh2Thread> weak = t->shared_from_this();
        t->Open(0, true, false, false, false);
        ASSERT_TRUE(pumpUntil([&] { return server->requestCount() == 1; }));
        ASSERT_EQ(pane->pageCount(), 1);

        pane->CloseThreadTab(0);
        ASSERT_TRUE(pumpUntil([&] { return weak.expired(); }));
        server->releaseStalls();
        if (lastTabInfo) {
            ASSERT_EQ(pane->pageCount(), 1);
            EXPECT_EQ(pane->page(0)->thread(), nullptr);
            EXPECT_EQ(pane->pageCaption(0), sj("インフォメーション"));
            EXPECT_EQ(browserOf(0)->documentText().find("[N"), std::string::npos);
            pane->CloseThreadTab(0);  // the information tab stays
            EXPECT_EQ(pane->pageCount(), 1);
        } else {
            EXPECT_EQ(pane->pageCount(), 0);
        }
        server->stallBody("/news/dat/" + kKey + ".dat", 0, 0);
    }
}

// A browser that notes, at the first write of a new post, what the thread's
// log file held then.
class LogWatchingBrowser : public MemoryBrowser {
public:
    std::function<std::string()> log;
    std::string logAtFirstNewPost = "(no new post written)";
    void write(const std::string& html) override
    {
        if (html.find("[N") != std::string::npos && logAtFirstNewPost == "(no new post written)")
            logAtFirstNewPost = log ? log() : std::string();
        MemoryBrowser::write(html);
    }
};

TEST_F(TThBrowsTest, TheFetchedLogIsSavedBeforeTheNewPostsAreShown)
{
    // Every browser the pane makes watches; the one the thread's tab shows
    // is looked at (the pane makes the next tab's browser in advance, a
    // while after the first thread is shown).
    LogWatchingBrowser* watched = nullptr;
    pane = std::make_unique<TFrmC>(nullptr, []() -> std::unique_ptr<Browser> {
        return std::make_unique<LogWatchingBrowser>();
    });
    pane->setViewerWindow(&window);
    setModelUiHost(pane.get());

    // A first fetch, then a renew that brings more posts than a group holds.
    TCh2Thread* t = makeThread(kKey);
    const std::string path = t->LogFilePath();
    for (const int last : {3, 140}) {
        SCOPED_TRACE(last);
        serve(kKey, posts(1, last));
        if (last == 3) {
            t->Open(0, true, false, false, false);
            watched = dynamic_cast<LogWatchingBrowser*>(browserShowing(t));
        } else {
            ASSERT_NE(watched, nullptr);
            ASSERT_EQ(browserShowing(t), watched);
            watched->logAtFirstNewPost = "(no new post written)";
            t->Renew(0, 0);
        }
        ASSERT_NE(watched, nullptr);
        watched->log = [path] { return readFile(path); };
        ASSERT_TRUE(settle(t));
        const std::string whole = sjisReplaceAll(posts(1, last), "\n", "\r\n");
        EXPECT_EQ(watched->logAtFirstNewPost, whole);
        EXPECT_EQ(readFile(path), whole);
        // Shown and kept as before: every post once, numbered on from the
        // stored ones.
        EXPECT_EQ(t->PostCount, last);
        EXPECT_EQ(t->NewPostCount, last == 3 ? 3 : last - 3);
        ASSERT_EQ(t->PostHtml.count(), last);
        EXPECT_EQ(t->PostHtml[last - 1], res(last));
        EXPECT_NE(watched->documentText().find(fresh(last) + "[F" + std::to_string(last) + "]"), std::string::npos);
        EXPECT_EQ(pane->pageCaption(0), "title");
    }
}

TEST_F(TThBrowsTest, StuckDownloadEndsTheRunWithoutNewPosts)
{
    Cfg.Main.TimeOut = 1;
    serve(kKey, posts(1, 40));
    // A stall that outlasts the liveness bound: only the time-out ends the
    // run within it.
    server->stallBody("/news/dat/" + kKey + ".dat", 0, testsupport::kBeyondLiveness);
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    ASSERT_TRUE(settle(t));
    server->releaseStalls();
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->documentText(), "<html><body>[H][F0]</body></html>");
    EXPECT_EQ(pane->page(0)->tabImage(), ThreadTabImage::Normal);
    EXPECT_TRUE(t->LastFetch.empty());
    EXPECT_EQ(t->PostCount, 0);
}

TEST_F(TThBrowsTest, PreviewShowsTheFirstPostsAndKeepsTheCounts)
{
    Cfg.Frm_C.DL_Count = 2;
    serve(kKey, posts(1, 6));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, true, true);
    ASSERT_TRUE(settle(t));
    MemoryBrowser* b = browserShowing(t);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->documentText(), "<html><body>[H]" + fresh(1) + fresh(2) + "[F0]</body></html>");
    EXPECT_EQ(t->PostCount, 0);
    EXPECT_EQ(t->LogSize, 0);
    EXPECT_EQ(t->FetchedBytes, 0);
    EXPECT_EQ(readFile(t->LogFilePath()), "");
}

TEST_F(TThBrowsTest, SaveAsHtmlWritesEveryPostWhateverTheWindow)
{
    Cfg.Frm_C.MaxResShow = 2;
    store(kKey, posts(1, 4));
    TCh2Thread* t = makeThread(kKey);
    const std::string file = root.path() + "out.html";
    ASSERT_TRUE(pane->startDisplayWorker(*t, nullptr, file, 0, false, 0, false, false));
    ASSERT_TRUE(settle(t));
    EXPECT_EQ(readFile(file), "<html><body>[H]\r\n" + resRun(1, 4) + "\r\n[F4]</body></html>\r\n");
    EXPECT_EQ(pane->pageCount(), 0);
}

// A thread opened while the window is busy (painting the new tab, say):
// its request goes out without waiting for the main thread, and the
// thread shows as before once the window answers again.
TEST_F(TThBrowsTest, AFetchsRequestGoesOutWhileTheWindowIsBusy)
{
    for (const bool firstFetch : {true, false}) {
        SCOPED_TRACE(firstFetch ? "first fetch" : "renew");
        const std::string key = firstFetch ? kKey : "1100000002";
        if (!firstFetch)
            store(key, posts(1, 3));
        serve(key, posts(1, 5));
        server->clearRequests();
        TCh2Thread* t = makeThread(key);
        t->Open(0, true, false, false, false);
        // The main thread runs nothing here: not its event loop, nor the
        // steps the workers hand over.
        ASSERT_TRUE(server->waitForRequests(1, testsupport::kLiveness));
        ASSERT_EQ(server->requestCount(), 1);
        ASSERT_TRUE(settle(t));
        EXPECT_EQ(t->PostCount, 5);
        EXPECT_EQ(readFile(t->LogFilePath()), sjisReplaceAll(posts(1, 5), "\n", "\r\n"));
        MemoryBrowser* b = browserShowing(t);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b->documentText().find(fresh(5) + "[F5]"), std::string::npos);
    }
}

// A browser that, at its first write of new post deleteAt, empties the
// thread's log (as a deletion run by the events the display lets in).
class LogDeletingBrowser : public MemoryBrowser {
public:
    TCh2Thread* thread = nullptr;
    int deleteAt = 0;
    void write(const std::string& html) override
    {
        if (thread && deleteAt > 0 && html.find("[N" + std::to_string(deleteAt) + ":") != std::string::npos) {
            std::lock_guard<std::recursive_mutex> lock(thread->ListLock);
            std::vector<std::string>().swap(thread->DatLines.lines());
            thread->PostCount = 0;
            thread = nullptr;
        }
        MemoryBrowser::write(html);
    }
};

// The new posts of a fetch are shown from the thread's log: a log emptied
// while they are written ends the showing there, whole, and nothing of the
// emptied log is read after.
TEST_F(TThBrowsTest, ALogEmptiedWhileItsNewPostsAreShownEndsTheShowing)
{
    pane = std::make_unique<TFrmC>(nullptr, []() -> std::unique_ptr<Browser> {
        return std::make_unique<LogDeletingBrowser>();
    });
    pane->setViewerWindow(&window);
    setModelUiHost(pane.get());
    // Fewer than a group holds: each post is written alone.
    serve(kKey, posts(1, 15));
    TCh2Thread* t = makeThread(kKey);
    t->Open(0, true, false, false, false);
    auto* b = dynamic_cast<LogDeletingBrowser*>(browserShowing(t));
    ASSERT_NE(b, nullptr);
    b->thread = t;
    b->deleteAt = 5;
    ASSERT_TRUE(settle(t));
    const std::string text = b->documentText();
    EXPECT_NE(text.find(fresh(5)), std::string::npos);
    EXPECT_EQ(text.find(fresh(6)), std::string::npos);
    EXPECT_EQ(t->PostCount, 0);
    EXPECT_EQ(t->PostHtml.count(), 0);
}

}  // namespace
