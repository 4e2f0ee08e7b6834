// The browser over the real Qt WebEngine (offscreen): written documents,
// scrolling, page scripts kept off, and the program's own pages. Links and
// menus are in test_WebEngineLinks.cpp, long threads written in groups in
// test_WebEngineGroups.cpp.
#include "support/PageScript.h"
#include "WebEngineBrowserFixture.h"
#include "view/browser/WebEngineBrowser.h"
#include "view/render/PostContainment.h"
#include "view/render/SkinTemplate.h"

#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/settings/Settings.h"
#include "server/TestBbsServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWindow>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <signal.h>
#include <string>
#include <vector>

using namespace webenginetest;

// The engine's flags turn its script cache off, and keep a user's own
// script-engine flags (and every other flag) as they are.
TEST(BrowserEngineFlags, ScriptCacheOffUnlessTheUserSetsScriptFlags) {
    struct Case {
        const char* label;
        QByteArray flags;
        QByteArray want;
    } cases[] = {
        {"none", "", "--js-flags=--no-compilation-cache"},
        {"other flags", "--disable-gpu --process-per-site",
         "--disable-gpu --process-per-site --js-flags=--no-compilation-cache"},
        {"blanks around", "  --disable-gpu ", "--disable-gpu --js-flags=--no-compilation-cache"},
        {"the user's script flags", "--disable-gpu --js-flags=--expose-gc", "--disable-gpu --js-flags=--expose-gc"},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutScriptCache(c.flags), c.want) << c.label;
}

TEST_F(WebEngineBrowserTest, LongThreadWrittenInPiecesScrollsToItsLastAnchor) {
    browser.navigate(kBlankPageUrl);
    browser.openDocument();
    browser.write("<html><head><title>t</title></head><body>\r\n");
    // The first half one post at a time, the rest as one text long enough to
    // go to the document in several pieces.
    std::string rest;
    for (int n = 1; n <= 3000; ++n) {
        const std::string p = post(n, "body of post " + std::to_string(n) + " \"quoted\" \\ back<br>" + std::string(200, 'w') + " <a href=\"menu:" +
                                          std::to_string(n) + "\">&gt;&gt;" + std::to_string(n) + "</a>");
        if (n <= 1500)
            browser.write(p);
        else
            rest += p;
    }
    ASSERT_GT(static_cast<int>(rest.size()), WebEngineBrowser::kWriteChunk);
    browser.write(rest);
    browser.write("</body></html>");
    browser.closeDocument();

    browser.scrollToAnchor("3000");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_GT(browser.scrollTop(), 0);
    EXPECT_EQ(evaluate(browser, "document.getElementsByName('3000').length").toInt(), 1);
    EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('dl').length").toInt(), 3000);
    EXPECT_GT(evaluate(browser, "document.getElementsByTagName('dd')[2999].textContent.indexOf('\"quoted\" \\\\ back')")
                  .toInt(),
              0);
    EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
    EXPECT_EQ(browser.title(), "t");

    // Names are matched exactly: neither of these exists, the view stays.
    const int top = browser.scrollTop();
    browser.scrollToAnchor("03000");
    browser.scrollToAnchor("30000");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_EQ(browser.scrollTop(), top);
    browser.setScrollTop(0);
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_EQ(browser.scrollTop(), 0);

    // A scroll that is not ours (the user's wheel, a key) is known too, and
    // the last scroll counts, whoever made it.
    evaluate(browser, "window.scrollTo(0, 1234); 0");
    EXPECT_TRUE(waitUntil([&] { return browser.scrollTop() == 1234; })) << browser.scrollTop();
    browser.setScrollTop(600);
    evaluate(browser, "window.scrollTo(0, 700); 0");
    EXPECT_TRUE(waitUntil([&] { return browser.scrollTop() == 700; })) << browser.scrollTop();
}

TEST_F(WebEngineBrowserTest, ScriptsInPostsDoNotRunButOurOwnDo) {
    browser.openDocument();  // finds the empty page by itself
    browser.write("<html><head><title>safe</title></head><body>");
    browser.write(post(1, "<script>document.title='pwned'</script>"));
    browser.write(post(2, "<img src=\"zavel2:nothing.png\" onerror=\"document.title='pwned'\">"));
    browser.write(post(3, "<svg onload=\"document.title='pwned'\"></svg>"));
    browser.closeDocument();
    // Added to the closed document too.
    browser.write(post(4, "<img src=\"zavel2:nothing.png\" onerror=\"document.title='pwned'\">"));
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_FALSE(browser.pageScriptsEnabled());
    // Each failed picture has told its error (an image turns complete as its
    // error event is queued); one more script after that runs once those
    // events have gone out.
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(browser, "Array.prototype.every.call(document.images, function (i) { return i.complete; })")
            .toBool();
    }));
    EXPECT_EQ(evaluate(browser, "document.title").toString(), QStringLiteral("safe"));
    EXPECT_TRUE(waitUntil([&] { return browser.title() == "safe"; })) << browser.title();
    EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('dl').length").toInt(), 4);
}

TEST_F(WebEngineBrowserTest, PicturesFromTheWebShowInAWrittenDocument) {
    QImage picture(2, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&out, "PNG"));
    TestBbsServer server(testsupport::fixturePath("bbs"));
    ASSERT_TRUE(server.start());
    server.setCanned("/pic.png", CannedAnswer{200, {{"Content-Type", "image/png"}}, png.toStdString()});

    browser.openDocument();
    browser.write(post(1, "<a href=\"g" + server.url("/pic.png") + "\" target=\"_blank\"><img src=\"" +
                              server.url("/pic.png") + "\" height=\"96\" border=\"0\"></a>"));
    browser.closeDocument();
    ASSERT_TRUE(waitUntil([&] { return evaluate(browser, "document.images[0].naturalWidth").toInt() == 2; }));
    EXPECT_EQ(server.lastRequest().path, "/pic.png");
}

// A skin's pictures come from its folder on disk through <SKINURL/>, also
// under folders named with characters whose second Shift_JIS byte is a
// backslash (表, ソ). No other file reaches the page: a post's picture of a
// file outside the skin folder stays empty, and so does one that a link in
// the skin folder points to.
TEST_F(WebEngineBrowserTest, SkinPicturesShowFromTheSkinFolderAndNoOtherFileDoes) {
    QImage picture(2, 3, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&out, "PNG"));
    testsupport::TempDir root;
    const std::string outside = root.file("outside.png");
    testsupport::writeFile(outside, png.toStdString());
    const std::string outsideUrl = QUrl::fromLocalFile(QString::fromStdString(outside)).toEncoded().toStdString();
    const struct {
        const char* what;
        std::string skinPath;  // on disk
        std::string selSkin;   // Shift_JIS
        std::string folder;    // where the picture lies
    } cases[] = {
        {"plain names", root.file("plain/skin/"), "Mine", root.file("plain/skin/Mine/")},
        {"表 and ソ in the data root and the skin", root.file("表/ソ/skin/"), sj("表示"), root.file("表/ソ/skin/表示/")},
        {"the built-in skin under 表", root.file("表/skin/"), "", root.file("表/skin/")},
        {"skins named 表 and ソ alone", root.file("plain/skin/"), "\x95\x5c", root.file("plain/skin/表/")},
        {"", root.file("plain/skin/"), "\x83\x5c", root.file("plain/skin/ソ/")},
        // Folders unpacked with the Shift_JIS names of 表 and ソ: a backslash
        // byte in the name on disk.
        {"names on disk in Shift_JIS", root.file("\x95\x5c\x83\x5c/skin/"), "", root.file("\x95\x5c\x83\x5c/skin/")},
        {"a backslash in a name on disk", root.file("a\\b/skin/"), "Mine", root.file("a\\b/skin/Mine/")},
    };
    const std::string before = Cfg.SkinPath;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(c.folder + "pic.png", png.toStdString());
        std::filesystem::remove(c.folder + "out.png");
        std::filesystem::create_symlink(outside, c.folder + "out.png");
        Cfg.SkinPath = c.skinPath;
        const SkinFolders folders{c.skinPath, c.selSkin};
        browser.openDocument();
        browser.write(post(1, ExpandThreadPlaceholders("<img src=\"<SKINURL/>pic.png\">", nullptr, folders) +
                                  "<img src=\"" + outsideUrl + "\">" +
                                  ExpandThreadPlaceholders("<img src=\"<SKINURL/>out.png\">", nullptr, folders)));
        browser.closeDocument();
        EXPECT_TRUE(waitUntil([&] { return evaluate(browser, "document.images[0].naturalWidth").toInt() == 2; }))
            << evaluate(browser, "document.images[0].src").toString().toStdString();
        for (const char* i : {"1", "2"}) {
            EXPECT_TRUE(waitUntil([&] { return evaluate(browser, QStringLiteral("document.images[%1].complete").arg(i)).toBool(); }));
            EXPECT_EQ(evaluate(browser, QStringLiteral("document.images[%1].naturalWidth").arg(i)).toInt(), 0)
                << (i[0] == '1' ? "the file outside" : "the link to it in the skin folder");
        }
    }
    Cfg.SkinPath = before;
}

TEST_F(WebEngineBrowserTest, WaitingForThePageMarksALiveWait) {
    // While the caller waits for the page, the window knows not to close
    // under it (the wait runs events, user input included).
    bool markedWhileWaiting = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { markedWhileWaiting |= keepingWindowLive(); });
    probe.start(1);
    browser.navigate(kBlankPageUrl);
    browser.openDocument();
    for (int n = 1; n <= 300; ++n) browser.write(post(n, std::string(500, 'x')));
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_TRUE(markedWhileWaiting);
    EXPECT_FALSE(keepingWindowLive());
}

TEST_F(WebEngineBrowserTest, AppendAfterCloseKeepsWhatWasShown) {
    browser.openDocument();
    browser.write("<html><body>");
    for (int n = 1; n <= 3; ++n) browser.write(post(n, "old"));
    browser.write("</body></html>");
    browser.closeDocument();
    browser.write(post(4, "new"));
    browser.write(post(5, "\x90\x56\x92\x85"));  // 新着
    EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('dl').length").toInt(), 5);
    EXPECT_EQ(evaluate(browser, "document.body.lastElementChild.textContent").toString(),
              QString::fromUtf8("5 名無し新着"));
    EXPECT_FALSE(browser.documentOpen());

    // A new document starts empty again.
    browser.openDocument();
    browser.write(post(1, "again"));
    browser.closeDocument();
    EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('dl').length").toInt(), 1);
}

// A renew in place: the document is cut back to the mark set after the
// stored posts (here inside a container the header opened and the footer
// closes) and what follows is written there again.
TEST_F(WebEngineBrowserTest, CutAtMarkKeepsTheNodesBeforeItAndWritesInTheirPlace) {
    browser.openDocument();
    browser.write("<html><body><div id=\"thread\">");
    for (int n = 1; n <= 3; ++n) browser.write(post(n, "old"));
    EXPECT_FALSE(browser.cutAtMark());  // no mark yet
    browser.markEnd();
    browser.write(post(4, "new"));
    browser.write("</div><p id=\"footer\">4</p></body></html>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_TRUE(browser.hasMark());
    evaluate(browser, "window.__first = document.getElementsByName('1')[0]; 0");

    ASSERT_TRUE(browser.cutAtMark());
    browser.write(post(4, "stored"));
    browser.markEnd();
    browser.write(post(5, "new"));
    browser.write("</div><p id=\"footer\">5</p></body></html>");
    browser.closeDocument();
    EXPECT_EQ(evaluate(browser, "window.__first === document.getElementsByName('1')[0]").toBool(), true);
    EXPECT_EQ(evaluate(browser, "document.getElementById('thread').getElementsByTagName('dl').length").toInt(), 5);
    EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('dd')[3].textContent").toString(), "stored");
    EXPECT_EQ(evaluate(browser, "document.querySelectorAll('p').length").toInt(), 1);
    EXPECT_EQ(evaluate(browser, "document.body.lastElementChild.textContent").toString(), "5");
    EXPECT_TRUE(browser.hasMark());

    // A new document has no mark.
    browser.openDocument();
    EXPECT_FALSE(browser.hasMark());
    EXPECT_FALSE(browser.cutAtMark());
    browser.closeDocument();
}

// A renew in place ends with the document a fresh write of the same texts
// gives, for skins whose posts leave their elements open (the default skin's
// "<dt>...<dd>..." lines), wrap them in a container, or write table rows.
TEST_F(WebEngineBrowserTest, CutAtMarkEndsAsAFreshWriteWouldWhateverTheSkin) {
    struct Skin {
        const char* name;
        std::string header, res, fresh, footer;
    };
    const Skin skins[] = {
        {"open dt and dd", "<html><body><dl>", "<dt>R%<dd>stored %<br><br>", "<dt><b>N%</b><dd>new %<br><br>",
         "<b><font size=\"-1\">footer</font></b></body></html>"},
        {"a list per post", "<html><body>", "<dl><dt>R%</dt><dd>stored %</dd></dl>", "<dl><dt>N%</dt><dd>new %</dd></dl>",
         "<hr>footer</body></html>"},
        {"container closed by the footer", "<html><body><div id=t>", "<p>R% stored %", "<p>N% new %",
         "</div><p>footer</body></html>"},
        {"table rows", "<html><body><table>", "<tr><td>R%<td>stored %", "<tr><td>N%<td>new %",
         "</table>footer</body></html>"},
    };
    auto fill = [](std::string t, int n) {
        for (size_t at; (at = t.find('%')) != std::string::npos;) t.replace(at, 1, std::to_string(n));
        return t;
    };
    for (const Skin& skin : skins) {
        SCOPED_TRACE(skin.name);
        // Fresh: posts 1-3 stored, 4-5 new.
        browser.openDocument();
        browser.write(skin.header);
        for (int n = 1; n <= 3; ++n) browser.write(fill(skin.res, n) + "\r\n");
        for (int n = 4; n <= 5; ++n) browser.write(fill(skin.fresh, n));
        browser.write(skin.footer);
        browser.closeDocument();
        const QString expected = evaluate(browser, "document.documentElement.outerHTML").toString();

        // In place: posts 1-2 stored, 3 new; then a renew brings 4-5.
        browser.openDocument();
        browser.write(skin.header);
        for (int n = 1; n <= 2; ++n) browser.write(fill(skin.res, n) + "\r\n");
        browser.markEnd();
        browser.write(fill(skin.fresh, 3));
        browser.write(skin.footer);
        browser.closeDocument();
        ASSERT_TRUE(browser.processPending(kLiveness));
        ASSERT_TRUE(browser.cutAtMark());
        browser.write(fill(skin.res, 3) + "\r\n");
        browser.markEnd();
        for (int n = 4; n <= 5; ++n) browser.write(fill(skin.fresh, n));
        browser.write(skin.footer);
        browser.closeDocument();
        const QString got = evaluate(browser, "var c = document.documentElement.cloneNode(true);"
                                              " var w = document.createTreeWalker(c, NodeFilter.SHOW_COMMENT), k, drop = [];"
                                              " while ((k = w.nextNode())) drop.push(k);"
                                              " drop.forEach(function (x) { x.remove(); }); c.outerHTML").toString();
        EXPECT_EQ(got.toStdString(), expected.toStdString());
    }
}

// A text long enough to go to the document in pieces comes whole, in
// order, whatever byte a piece's room ends on: on the second byte of a
// character (one whose second byte is a backslash too), in half-width kana,
// where no tag ends for a long way.
TEST_F(WebEngineBrowserTest, ALongTextComesWholeWhereverItsPiecesEnd) {
    const std::string kanji = "\x92\xb7";         // 長
    const std::string backslashed = "\x95\x5c";   // 表 (its second byte is "\\")
    const std::string kana = "\xb1";               // ｱ
    const struct {
        const char* name;
        std::string unit;
        std::string head;  // the units' paragraph begins the document
    } cases[] = {
        {"two-byte characters cut by the room", kanji, "<p id=t>x"},
        {"the same, one byte later", kanji, "<p id=t>"},
        {"second bytes that are backslashes", backslashed + kanji, "<p id=t>x"},
        {"half-width kana among them", kana + kanji + kana + kana, "<p id=t>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.head;
        while (text.size() < size_t(WebEngineBrowser::kWriteChunk) * 2 + 100) text += c.unit;
        const std::string body = text.substr(std::string("<p id=t>").size());
        browser.navigate(kBlankPageUrl);
        browser.openDocument();
        browser.write("<html><body>");
        browser.write(text + "</p>");
        browser.write("<p id=after>after</p></body></html>");
        browser.closeDocument();
        ASSERT_TRUE(browser.processPending(kLiveness));
        const QString shown = evaluate(browser, "document.getElementById('t').textContent").toString();
        EXPECT_EQ(shown.size(), sjisToQString(body).size());
        EXPECT_TRUE(shown == sjisToQString(body));
        EXPECT_EQ(evaluate(browser, "document.body.lastElementChild.id").toString(), QStringLiteral("after"));
        EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('p').length").toInt(), 2);
    }
}

// A post of 150 KB, as stored posts are written (one text into the open
// document) and as a new post after a renew in place (after the mark).
TEST_F(WebEngineBrowserTest, PostOf150KilobytesIsShownWhole) {
    std::string body = "BEGIN ";
    while (body.size() < 150 * 1024) body += "\x92\xb7\x82\xa2\x8f\x91\x82\xab\x8d\x9e\x82\xdd <br> ";  // 長い書き込み
    body += "END";
    browser.openDocument();
    browser.write("<html><body>");
    browser.write(post(1, body));
    browser.markEnd();
    browser.write("</body></html>");
    browser.closeDocument();
    const QString first = evaluate(browser, "document.getElementsByTagName('dd')[0].textContent").toString();
    EXPECT_TRUE(first.startsWith(QLatin1String("BEGIN "))) << first.left(40).toStdString();
    EXPECT_TRUE(first.endsWith(QLatin1String("END"))) << first.right(40).toStdString();
    EXPECT_GT(first.size(), 60000);

    ASSERT_TRUE(browser.cutAtMark());
    browser.write(post(2, body));
    browser.write("</body></html>");
    browser.closeDocument();
    EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('dd')[1].textContent").toString(), first);
}

TEST_F(WebEngineBrowserTest, TheEnginesReloadNeverEmptiesAWrittenDocument) {
    browser.openDocument();
    browser.write("<html><body>" + post(1, "kept") + "</body></html>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    int loadsStarted = 0;
    QObject::connect(browser.page(), &QWebEnginePage::loadStarted, &browser, [&] { ++loadsStarted; });
    for (QWebEnginePage::WebAction action :
         {QWebEnginePage::Reload, QWebEnginePage::ReloadAndBypassCache, QWebEnginePage::Back,
          QWebEnginePage::ViewSource, QWebEnginePage::SavePage})
        browser.page()->triggerAction(action);
    browser.reloadPage();
    // A load let through would have started before the answer to a script
    // asked after it comes back: the engine queues the one before the other.
    evaluate(browser, "0");
    EXPECT_EQ(loadsStarted, 0) << "a reload was let through";
    EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('dl').length").toInt(), 1);
    EXPECT_NE(evaluate(browser, "document.body.textContent").toString().indexOf(QStringLiteral("kept")), -1);
    EXPECT_FALSE(browser.engineActionAllowed(QWebEnginePage::Reload));
    EXPECT_TRUE(browser.engineActionAllowed(QWebEnginePage::Copy));
    EXPECT_FALSE(browser.engineActionAllowed(QWebEnginePage::InspectElement));
}

// A tab restored behind another one is written and scrolled while hidden;
// shown, it stands where the reader left it.
TEST_F(WebEngineBrowserTest, AHiddenViewKeepsItsReadPositionUntilShown) {
    QWidget holder;
    holder.resize(800, 600);
    auto* hidden = new WebEngineBrowser(&holder);
    hidden->resize(800, 600);
    hidden->hide();
    holder.show();
    hidden->openDocument();
    std::string body = "<html><body>";
    for (int n = 1; n <= 150; ++n) body += post(n, "<a name=\"" + std::to_string(n) + "\"></a>line " + std::to_string(n) + "<br>" + std::string(80, 'w'));
    hidden->write(body + "</body></html>");
    hidden->closeDocument();
    hidden->setScrollTop(3000);
    ASSERT_TRUE(hidden->processPending(kLiveness));
    // Whatever the page had to tell of its offset has come in (its messages
    // arrive in order with the answer to a script).
    evaluate(*hidden, "0");
    EXPECT_EQ(hidden->scrollTop(), 3000) << "the place asked for, while nothing can be laid out";
    hidden->show();
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(*hidden, "window.scrollY").toInt() == 3000;
    })) << evaluate(*hidden, "window.scrollY").toInt();
    EXPECT_EQ(hidden->scrollTop(), 3000);
}

TEST_F(WebEngineBrowserTest, TheProgramsHelpPagesAreServedAndNothingElseOfTheirScheme) {
    browser.OnBeforeNavigate2 = nullptr;
    browser.navigate("zavel2:help/index.html");
    ASSERT_TRUE(waitUntil([&] { return browser.title() == utf8ToSjis("目次 - Zavel2 ヘルプ"); })) << browser.title();
    // A topic off the list is no page, whatever it names.
    // (An error page may name the address in its title; only what it shows counts.)
    std::string completed;
    browser.OnDocumentComplete = [&](Browser&, const std::string& url) { completed = url; };
    const std::string offTheList = "zavel2:help/../text/SKIN_RES";
    browser.navigate(offTheList);
    ASSERT_TRUE(waitUntil([&] { return completed == offTheList; })) << completed;
    EXPECT_EQ(evaluate(browser, "document.body ? document.body.innerText.indexOf('NUMBER') : -1").toInt(), -1);
    EXPECT_NE(browser.title(), utf8ToSjis("目次 - Zavel2 ヘルプ"));
}

// A large document gets a renderer process of its own, which ends once the
// browser shows anything else; small documents share theirs. Links, the
// page's own scripts kept off and the blank address work there as on the
// shared page.
TEST_F(WebEngineBrowserTest, LargeDocumentHasItsOwnRendererUntilTheBrowserShowsSomethingElse) {
    WebEngineBrowser small;
    small.resize(400, 300);
    small.openDocument();
    small.write("<p>small <a href=\"../test/read.cgi/x/1/2\">&gt;&gt;2</a></p>");
    small.closeDocument();
    browser.openLargeDocument();
    browser.write("<html><body style=\"font-size:40px\"><p>large <a href=\"../test/read.cgi/x/1/2\" "
                  "target=\"_blank\">&gt;&gt;2</a></p><script>document.title='ran'</script></body></html>");
    browser.closeDocument();
    ASSERT_TRUE(small.processPending(kLiveness));
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_TRUE(browser.onOwnRenderer());
    EXPECT_FALSE(small.onOwnRenderer());
    EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
    EXPECT_EQ(evaluate(browser, QStringLiteral("document.querySelector('p').textContent")).toString(), QStringLiteral("large >>2"));
    EXPECT_NE(browser.title(), "ran");
    EXPECT_EQ(evaluate(browser, QStringLiteral("document.links[0].href")).toString(),
              evaluate(small, QStringLiteral("document.links[0].href")).toString());
    QWidget* input = browser.focusProxy();
    ASSERT_NE(input, nullptr);
    const QPoint link = linkCentre(0);
    mouseMove(input, link);
    ASSERT_TRUE(sawEvent("status ../test/read.cgi/x/1/2"));
    mouseClick(input, link);
    EXPECT_TRUE(sawEvent("newWindow ../test/read.cgi/x/1/2"));

    ASSERT_TRUE(waitUntil([&] { return browser.page()->renderProcessPid() > 0 && small.page()->renderProcessPid() > 0; }));
    const qint64 own = browser.page()->renderProcessPid();
    EXPECT_NE(own, small.page()->renderProcessPid());

    // Opened large again: the same process, a new document.
    browser.openLargeDocument();
    browser.write("<p>again</p>");
    browser.closeDocument();
    EXPECT_EQ(evaluate(browser, QStringLiteral("document.body.textContent")).toString(), QStringLiteral("again"));
    EXPECT_EQ(browser.page()->renderProcessPid(), own);

    // A small document next: the large one's process goes.
    browser.openDocument();
    browser.write("<p>now small</p>");
    browser.closeDocument();
    EXPECT_EQ(evaluate(browser, QStringLiteral("document.body.textContent")).toString(), QStringLiteral("now small"));
    EXPECT_FALSE(browser.onOwnRenderer());
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(own), 0) != 0; })) << "the large document's process lives on";
}
