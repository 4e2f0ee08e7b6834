// The browser over the real Qt WebEngine (offscreen): written documents,
// scrolling, page scripts kept off, and links reported with their href as
// written.
#include "support/PageScript.h"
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
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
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

namespace {

using testsupport::kLiveness;

// Lets the application run until cond holds or the time runs out.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& cond, int ms = kLiveness) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > ms) return false;
        pause(10);
    }
    return true;
}

// What a mouse does over the view's input widget.
void sendMouse(QWidget* input, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent ev(type, QPointF(pos), input->mapToGlobal(QPointF(pos)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &ev);
}
void mouseMove(QWidget* input, QPoint pos) { sendMouse(input, QEvent::MouseMove, pos); }
void mouseClick(QWidget* input, QPoint pos) {
    sendMouse(input, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    sendMouse(input, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
}

using testsupport::evaluate;

std::string post(int n, const std::string& body) {
    return "<dl><dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) +
           " \x96\xbc\x96\xb3\x82\xb5</dt><dd>" + body + "</dd></dl>\r\n";  // 名無し
}

class WebEngineBrowserTest : public ::testing::Test {
protected:
    // Chromium's sandbox cannot run as root, as tests may. These must be in
    // place before the engine starts, which happens with the first browser.
    static void SetUpTestSuite() {
        if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }

    WebEngineBrowser browser;
    std::vector<std::string> events;

    void SetUp() override {
        browser.resize(800, 600);
        browser.show();
        ASSERT_TRUE(waitUntil([this] { return browser.windowHandle() && browser.windowHandle()->isExposed(); }));
        browser.OnStatusTextChange = [this](Browser&, const std::string& t) { events.push_back("status " + t); };
        browser.OnLinkClick = [this](Browser&, const LinkClickEvent& e) {
            events.push_back("click " + e.link.href + (e.newWindow ? " new" : ""));
        };
        browser.OnNewWindow2 = [this](Browser&, NewWindowEvent& e) {
            events.push_back("newWindow " + e.href);
            e.cancel = true;
        };
        browser.OnBeforeNavigate2 = [this](Browser&, BeforeNavigateEvent& e) {
            events.push_back("before " + e.url + " href=" + e.href);
            e.cancel = true;
        };
    }

    bool sawEvent(const std::string& line) {
        return waitUntil([&] { return std::find(events.begin(), events.end(), line) != events.end(); });
    }

    // The centre of the n-th link (from 0) in view coordinates, after
    // scrolling it into view.
    QPoint linkCentre(int n) {
        const QVariantList r = evaluate(browser, QStringLiteral("(function () { var a = document.links[%1];"
                                                                " a.scrollIntoView(true); var b = a.getBoundingClientRect();"
                                                                " return [b.left + b.width / 2, b.top + b.height / 2]; })()")
                                                     .arg(n))
                                   .toList();
        EXPECT_EQ(r.size(), 2);
        return r.size() == 2 ? QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble())) : QPoint();
    }
};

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

TEST_F(WebEngineBrowserTest, HoverAndClickReportTheHrefAsWritten) {
    browser.openDocument();
    browser.write("<html><body style=\"font-size:40px\">"
                  "<a href=\"ID:AbC/\" target=_blank>ID:</a><br>"
                  "<a href=\"../test/read.cgi/x/1/2\" target=\"_blank\">&gt;&gt;2</a><br>"
                  "<a href=\"menu:5\">5</a><br><p>plain</p></body></html>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    QWidget* input = browser.focusProxy();
    ASSERT_NE(input, nullptr);

    const QPoint id = linkCentre(0);
    mouseMove(input, id);
    ASSERT_TRUE(sawEvent("status ID:AbC/"));
    EXPECT_EQ(browser.hoveredLink().href, "ID:AbC/");
    EXPECT_EQ(browser.hoveredLink().text, "ID:");
    mouseClick(input, id);
    ASSERT_TRUE(sawEvent("newWindow ID:AbC/"));
    EXPECT_TRUE(sawEvent("click ID:AbC/ new"));
    EXPECT_EQ(browser.activeLinkHref(), "ID:AbC/");

    const QPoint relative = linkCentre(1);
    mouseMove(input, relative);
    ASSERT_TRUE(sawEvent("status ../test/read.cgi/x/1/2"));
    mouseClick(input, relative);
    ASSERT_TRUE(sawEvent("newWindow ../test/read.cgi/x/1/2"));

    // A plain link asks before it navigates; cancelled, the document stays.
    const QPoint menu = linkCentre(2);
    mouseMove(input, menu);
    mouseClick(input, menu);
    ASSERT_TRUE(sawEvent("before menu:5 href=menu:5"));
    EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
    EXPECT_EQ(evaluate(browser, "document.links.length").toInt(), 3);

    // Off the links the status text empties.
    const QVariantList p = evaluate(browser, "(function () { var b = document.getElementsByTagName('p')[0]"
                                             ".getBoundingClientRect(); return [b.left + 5, b.top + b.height / 2]; })()")
                               .toList();
    ASSERT_EQ(p.size(), 2);
    mouseMove(input, QPoint(qRound(p[0].toDouble()), qRound(p[1].toDouble())));
    ASSERT_TRUE(sawEvent("status "));
    EXPECT_TRUE(browser.hoveredLink().empty());
}

// The page tells of the pointer's moves late. A link it tells of after the
// view heard the pointer leave lies under the pointer no more: the view
// tells of no link until the pointer comes back, and then of the link
// under it.
TEST_F(WebEngineBrowserTest, ALinkToldAfterThePointerLeftIsNotUnderIt) {
    browser.openDocument();
    browser.write("<html><body style=\"font-size:40px\"><a href=\"http://example.com/a\">a</a><p>plain</p></body></html>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    QWidget* input = browser.focusProxy();
    ASSERT_NE(input, nullptr);
    const QPoint a = linkCentre(0);
    mouseMove(input, a);
    ASSERT_TRUE(sawEvent("status http://example.com/a"));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&browser, &leave);
    ASSERT_TRUE(sawEvent("status "));
    events.clear();
    // The page's word of the link comes after the leaving; a click the
    // page tells of after it shows that the word has been heard.
    evaluate(browser, "var a = document.links[0]; a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));"
                      " a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, button: 0})); 0");
    ASSERT_TRUE(sawEvent("click http://example.com/a"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "status http://example.com/a"), 0);
    EXPECT_TRUE(browser.hoveredLink().empty());

    // Back onto the link.
    QEnterEvent enter{QPointF(a), QPointF(a), browser.mapToGlobal(QPointF(a))};
    QCoreApplication::sendEvent(&browser, &enter);
    ASSERT_TRUE(sawEvent("status http://example.com/a"));
    EXPECT_EQ(browser.hoveredLink().href, "http://example.com/a");
}

TEST_F(WebEngineBrowserTest, AllowedClickNavigatesWithoutAskingTwice) {
    browser.openDocument();
    browser.write("<a href=\"http://127.0.0.1:9/x\">x</a>");
    browser.closeDocument();
    int asked = 0;
    browser.OnBeforeNavigate2 = [&](Browser&, BeforeNavigateEvent& e) {
        ++asked;
        events.push_back("before " + e.url + " href=" + e.href);
    };
    evaluate(browser, "document.links[0].click(); 0");
    ASSERT_TRUE(sawEvent("before http://127.0.0.1:9/x href=http://127.0.0.1:9/x"));
    ASSERT_TRUE(waitUntil([&] { return browser.locationUrl() == "http://127.0.0.1:9/x"; }));
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_EQ(asked, 1);
}

TEST_F(WebEngineBrowserTest, SelectionIsReadAsShiftJis) {
    browser.openDocument();
    browser.write("<p id=\"s\">\x83\x58\x83\x8c\x83\x62\x83\x68</p>");  // スレッド
    browser.closeDocument();
    evaluate(browser, "window.getSelection().selectAllChildren(document.getElementById('s')); 0");
    ASSERT_TRUE(waitUntil([&] { return !browser.selectedText().empty(); }));
    EXPECT_EQ(browser.selectedText(), "\x83\x58\x83\x8c\x83\x62\x83\x68");
}

TEST_F(WebEngineBrowserTest, WebPageNavigationAsksAndMaySwitchPageScriptsOn) {
    browser.openDocument();
    browser.write(post(1, "kept"));
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));

    // Cancelled: the written document stays as it was.
    browser.navigate("http://127.0.0.1:9/");
    ASSERT_TRUE(sawEvent("before http://127.0.0.1:9/ href="));
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
    EXPECT_EQ(evaluate(browser, "document.getElementsByTagName('dl').length").toInt(), 1);

    // Allowed: a web page loads with its scripts on; a new written document
    // turns them off again.
    browser.OnBeforeNavigate2 = nullptr;
    std::string completed;
    browser.OnDocumentComplete = [&](Browser&, const std::string& url) { completed = url; };
    browser.navigate("data:text/html,<title>web</title><script>document.title='ran'</script>");
    ASSERT_TRUE(waitUntil([&] { return browser.title() == "ran"; }));
    EXPECT_TRUE(browser.pageScriptsEnabled());
    ASSERT_TRUE(waitUntil([&] { return completed.rfind("data:", 0) == 0; }));

    browser.openDocument();
    browser.write("<title>thread</title><script>document.title='ran again'</script>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_FALSE(browser.pageScriptsEnabled());
    EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
    // A script in the written text would have run as it was written.
    EXPECT_EQ(evaluate(browser, "document.title").toString(), QStringLiteral("thread"));
    EXPECT_TRUE(waitUntil([&] { return browser.title() == "thread"; })) << browser.title();
}

TEST_F(WebEngineBrowserTest, WebPageLinkIsAskedAboutWithItsHref) {
    browser.OnBeforeNavigate2 = nullptr;
    browser.navigate("data:text/html,<body style='font-size:40px'><a href='HTTP://127.0.0.1:9/AbC'>go</a></body>");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_TRUE(browser.pageScriptsEnabled());
    browser.OnBeforeNavigate2 = [this](Browser&, BeforeNavigateEvent& e) {
        events.push_back("before " + e.url + " href=" + e.href);
        e.cancel = true;
    };
    const QPoint link = linkCentre(0);
    mouseMove(browser.focusProxy(), link);
    ASSERT_TRUE(sawEvent("status HTTP://127.0.0.1:9/AbC"));
    mouseClick(browser.focusProxy(), link);
    ASSERT_TRUE(sawEvent("before http://127.0.0.1:9/AbC href=HTTP://127.0.0.1:9/AbC"));
    EXPECT_TRUE(sawEvent("click HTTP://127.0.0.1:9/AbC"));
    EXPECT_EQ(browser.locationUrl().rfind("data:", 0), 0u);
}

// What a page starts by itself, with nobody clicking: a refresh, a frame, an
// object, a script's move, window or click, a form sent by a script. A
// written document moves nowhere and loads no frame; a web page goes on by
// itself only in place and only on the web. Nobody is asked to open
// anything (the handlers that would open a browser, a mail program or a
// tab), and the address named sees no request but the one a web page went
// on to. (A mail or ftp address that a page moves to by itself the engine
// drops before it asks.)
TEST_F(WebEngineBrowserTest, APageMovesNowhereByItselfAndOpensNothing) {
    testsupport::TempDir elsewhereRoot;
    TestBbsServer elsewhere(elsewhereRoot.path());
    ASSERT_TRUE(elsewhere.start());
    TestBbsServer site(testsupport::fixturePath("bbs"));  // serves the web pages
    ASSERT_TRUE(site.start());
    const std::string b = elsewhere.baseUrl();
    elsewhere.setCanned("/next.html", CannedAnswer{200, {{"Content-Type", "text/html"}}, "next"});
    bool programLoad = false;
    std::vector<std::string> asked;
    browser.OnBeforeNavigate2 = [&](Browser&, BeforeNavigateEvent& e) {
        if (!programLoad) asked.push_back("before " + e.url);
    };
    browser.OnNewWindow2 = [&](Browser&, NewWindowEvent& e) {
        asked.push_back("window " + e.url);
        e.cancel = true;
    };
    const struct {
        const char* what;
        bool web;           // in a web page (scripts on), else in a written document
        std::string html;
        std::string lands;  // where the page goes on to by itself; "" nowhere
    } cases[] = {
        {"a written refresh", false, "<meta http-equiv=refresh content=\"0;url=" + b + "/refresh.html\">x", ""},
        {"a written frame", false, "<iframe src=\"" + b + "/frame.html\"></iframe>", ""},
        {"a written object", false, "<object type=\"text/html\" data=\"" + b + "/object.html\"></object>", ""},
        {"a written embed", false, "<embed type=\"text/html\" src=\"" + b + "/embed.html\">", ""},
        {"a web page's window", true, "<script>window.open('" + b + "/window.html');</script>", ""},
        {"a web page's click on a link with a target", true,
         "<a id=a target=_blank href=\"" + b + "/target.html\">a</a><script>document.getElementById('a').click();</script>",
         ""},
        {"a web page's refresh on the web", true, "<meta http-equiv=refresh content=\"0;url=" + b + "/next.html\">x",
         b + "/next.html"},
        {"a web page's script to the web", true, "<script>location.href = '" + b + "/next.html?2';</script>",
         b + "/next.html?2"},
        {"a web page's script to the web once loaded", true,
         "<script>window.onload = function () { setTimeout(function () { location.href = '" + b +
             "/next.html?4'; }, 0); };</script>",
         b + "/next.html?4"},
        {"a web page's script clicking a link", true,
         "<a id=a href=\"" + b + "/next.html?5\">a</a><script>document.getElementById('a').click();</script>",
         b + "/next.html?5"},
        {"a web page's form sent by its script", true,
         "<form action=\"" + b + "/next.html\"><input name=q value=3></form><script>document.forms[0].submit();</script>",
         b + "/next.html?q=3"},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        const int refused = browser.refusedUnasked();
        const size_t before = elsewhere.requests().size();
        if (c.web) {
            const std::string path = "/page" + std::to_string(row++) + ".html";
            site.setCanned(path, CannedAnswer{200, {{"Content-Type", "text/html"}}, "<html><body>" + c.html + "</body></html>"});
            programLoad = true;
            browser.navigate(site.url(path));
            programLoad = false;
        } else {
            browser.openDocument();
            browser.write(c.html);
            browser.closeDocument();
        }
        // The page has tried: the try was refused, somebody was asked, or
        // the page went somewhere.
        ASSERT_TRUE(waitUntil([&] {
            return browser.refusedUnasked() > refused || !asked.empty() ||
                   (c.lands.empty() ? elsewhere.requests().size() > before : browser.locationUrl() == c.lands);
        }));
        ASSERT_TRUE(browser.processPending(kLiveness));
        EXPECT_TRUE(asked.empty()) << testing::PrintToString(asked);
        const std::vector<RecordedRequest> requests = elsewhere.requests();
        if (c.lands.empty()) {
            EXPECT_GT(browser.refusedUnasked(), refused);
            EXPECT_EQ(requests.size(), before) << requests.back().path;
            if (!c.web) {
                EXPECT_EQ(browser.locationUrl(), kBlankPageUrl);
            }
        } else {
            EXPECT_EQ(browser.locationUrl(), c.lands);
            for (size_t i = before; i < requests.size(); ++i)
                EXPECT_TRUE(requests[i].path == "/next.html" || requests[i].path == "/favicon.ico") << requests[i].path;
        }
    }
}

// The reader's own click on a web page's link with a target asks for a
// window, with the link's href.
TEST_F(WebEngineBrowserTest, AWebPagesLinkWithATargetClickedByTheReaderAsksForAWindow) {
    browser.OnBeforeNavigate2 = nullptr;
    browser.navigate("data:text/html,<body style='font-size:40px'><a href='http://127.0.0.1:9/W' target=_blank>go</a></body>");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_TRUE(browser.pageScriptsEnabled());
    const QPoint link = linkCentre(0);
    mouseMove(browser.focusProxy(), link);
    ASSERT_TRUE(sawEvent("status http://127.0.0.1:9/W"));
    mouseClick(browser.focusProxy(), link);
    ASSERT_TRUE(sawEvent("newWindow http://127.0.0.1:9/W"));
    EXPECT_EQ(browser.refusedUnasked(), 0);
}

}  // namespace

TEST_F(WebEngineBrowserTest, SelectionCanBeEmptied) {
    browser.openDocument();
    browser.write("<p id=\"s\">abc</p>");
    browser.closeDocument();
    evaluate(browser, "window.getSelection().selectAllChildren(document.getElementById('s')); 0");
    ASSERT_TRUE(waitUntil([&] { return !browser.selectedText().empty(); }));
    browser.clearSelection();
    EXPECT_TRUE(waitUntil([&] { return browser.selectedText().empty(); }));
}

// The engine's direct request for its context menu, as the engine makes it.
struct MenuProbe : WebEngineBrowser {
    using WebEngineBrowser::contextMenuEvent;
};

TEST_F(WebEngineBrowserTest, TheEnginesMenuAsksTheGateFirst) {
    MenuProbe probe;
    std::vector<QPoint> asked;
    WebEngineBrowser::setContextMenuGate([&](WebEngineBrowser& b, const QContextMenuEvent& e) {
        EXPECT_EQ(&b, &probe);
        asked.push_back(e.pos());
        return false;  // held back
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 6), probe.mapToGlobal(QPoint(5, 6)));
    probe.contextMenuEvent(&request);
    WebEngineBrowser::setContextMenuGate({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QPoint(5, 6));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu showed";
}

namespace {
QMenu* shownMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
void closeMenus() {
    while (QWidget* w = QApplication::activePopupWidget()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
QStringList menuTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text();
    return out;
}
}  // namespace

TEST_F(WebEngineBrowserTest, OnlyTheProgramsOwnMenusEverShow) {
    MenuProbe probe;
    probe.resize(400, 300);
    probe.show();
    probe.openDocument();
    probe.write("<html><body>" + post(1, "some text") + "</body></html>");
    probe.closeDocument();
    ASSERT_TRUE(probe.processPending(kLiveness));
    const QPoint at(10, 10);
    auto ask = [&] {
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, probe.mapToGlobal(at));
        probe.contextMenuEvent(&request);
    };

    // Nothing selected in a written document: the small menu of our own, in
    // Japanese, copy greyed; select all selects the document.
    const QStringList items{QStringLiteral("コピー(&C)"), QStringLiteral("すべて選択(&A)")};
    ask();
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("BrowserMenu"));
    EXPECT_EQ(menuTexts(menu), items);
    EXPECT_FALSE(menu->actions().front()->isEnabled());
    menu->actions().back()->trigger();
    closeMenus();
    ASSERT_TRUE(waitUntil([&] { return !probe.selectedText().empty(); }));

    // Selected text: copy can be chosen.
    ask();
    menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu), items);
    EXPECT_TRUE(menu->actions().front()->isEnabled());
    closeMenus();

    // A handler's menu stands in for it.
    int asked = 0;
    probe.OnContextMenu = [&](Browser&, int, int) {
        ++asked;
        return true;
    };
    ask();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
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

// A thread written with its posts in groups that the engine lays out only
// near the view: a jump lays out what the view shows, never the posts it
// passes over; the groups not laid out stand with a guessed height.
namespace {

std::string groupedThreadHeader() { return "<html><head><title>t</title></head><body><dl>\r\n"; }

std::string groupedThreadPost(int n) {
    std::string s = "<dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name<dd>";
    for (int line = 0; line <= n % 5; ++line) s += "line " + std::to_string(line) + " of post " + std::to_string(n) + "<br>";
    return s;
}

constexpr int kGroupedPosts = 2500;

// Where the anchor of post n stands in the view.
double anchorInView(WebEngineBrowser& b, int n) {
    return evaluate(b, QStringLiteral("document.getElementsByName('%1')[0].getBoundingClientRect().top").arg(n))
        .toDouble();
}

void waitForFrames(WebEngineBrowser& b) { ASSERT_TRUE(testsupport::waitForFrames(b)); }

// Whether group i (from 0) is laid out, has never been, or was let go.
QString groupState(WebEngineBrowser& b, int i) {
    return evaluate(b, QStringLiteral("(function () { var c = window.__zavel2.cv, g = c.list[%1];"
                                      " return g.classList.contains(c.off) ? 'gone' :"
                                      " g.style.contentVisibility === 'visible' ? 'laid' : 'guessed'; })()")
                           .arg(i))
        .toString();
}

// The reading place as the page tells it: [post, offset].
QVariantList placeInPage(WebEngineBrowser& b) { return evaluate(b, "window.__zavel2.where()").toList(); }

// Writes the posts in groups, as the thread view does.
void writeGrouped(WebEngineBrowser& b, const std::string& header, const std::function<std::string(int)>& post,
                  const std::string& footer, int posts = kGroupedPosts) {
    PostGroups groups(b.postGroupTag(), b.packsPostGroups());
    std::string grouped;
    for (int i = 1; i <= posts; ++i) groups.add(grouped, post(i), i);
    groups.finish(grouped);
    b.openDocument();
    b.write(header);
    b.write(grouped);
    b.write(footer);
    b.closeDocument();
    ASSERT_TRUE(b.processPending(kLiveness));
}

}  // namespace

TEST_F(WebEngineBrowserTest, AJumpLaysOutOnlyWhatTheViewShows) {
    std::string posts;
    for (int n = 1; n <= kGroupedPosts; ++n) posts += groupedThreadPost(n) + "\r\n";
    browser.navigate(kBlankPageUrl);
    browser.openDocument();
    browser.write(groupedThreadHeader() + posts + "</dl></body></html>");
    browser.closeDocument();
    const double wholeHeight = evaluate(browser, "document.documentElement.scrollHeight").toDouble();

    ASSERT_FALSE(browser.postGroupTag().empty());
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>"));
    EXPECT_EQ(evaluate(browser, "document.querySelectorAll('dl > div').length").toInt(),
              (kGroupedPosts + kPostsPerGroup - 1) / kPostsPerGroup);
    // The groups not laid out take their height from those that are, so
    // the scroll bar is about right from the start.
    EXPECT_NEAR(evaluate(browser, "document.documentElement.scrollHeight").toDouble(), wholeHeight,
                wholeHeight * 0.05);
    EXPECT_TRUE(evaluate(browser, "var g = document.querySelectorAll('dl > div'); g[g.length - 1].style.containIntrinsicSize")
                    .toString()
                    .endsWith(QLatin1String("px")))
        << "the last group takes the measured guess in place of the written one";

    // A jump far down shows the post at the top of the view at once; the
    // groups it passed over stay as they were.
    browser.scrollToAnchor("2400");
    EXPECT_NEAR(anchorInView(browser, 2400), 0, 1.0);
    EXPECT_EQ(browser.readingAnchor(), (ReadingAnchor{2400, 0}));
    EXPECT_EQ(browser.scrollTop(), qRound(evaluate(browser, "window.scrollY").toDouble()));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_NEAR(anchorInView(browser, 2400), 0, 1.0) << "the view stays on the post once the page has drawn it";
    for (int i = 5; i < 45; ++i) EXPECT_EQ(groupState(browser, i), QStringLiteral("guessed")) << "group " << i;
    EXPECT_EQ(groupState(browser, (2400 - 1) / kPostsPerGroup), QStringLiteral("laid"));
    EXPECT_NEAR(evaluate(browser, "document.documentElement.scrollHeight").toDouble(), wholeHeight,
                wholeHeight * 0.05)
        << "the scroll bar stays near the true one";

    // The end of the page, as Ctrl+End takes the view there: the view
    // stays at the end while what it shows takes its true height.
    evaluate(browser, "window.scrollTo(0, document.documentElement.scrollHeight); 0");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_TRUE(evaluate(browser, "window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1")
                    .toBool());
    const double last = anchorInView(browser, kGroupedPosts);
    EXPECT_GT(last, 0);
    EXPECT_LT(last, evaluate(browser, "window.innerHeight").toDouble());
    EXPECT_EQ(groupState(browser, 20), QStringLiteral("guessed"));
}

// Scrolling up from a jump far down: each group the view comes to is laid
// out as it comes, above the view, and the engine's scroll anchoring keeps
// what the reader sees where it is, however far the guess was from the
// true height.
TEST_F(WebEngineBrowserTest, GroupsLaidOutAboveTheViewDoNotMoveIt) {
    // Groups of short posts and groups of tall ones in turn: the guess, the
    // mean of the groups laid out, is far from each one's true height.
    const auto tall = [](int n) {
        std::string s = groupedThreadPost(n);
        if ((n - 1) / kPostsPerGroup % 2 == 1)
            for (int line = 0; line < 10; ++line) s += "more of post " + std::to_string(n) + "<br>";
        return s;
    };
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), tall, "</dl></body></html>"));
    browser.scrollToAnchor("2000");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    const int h = evaluate(browser, "window.innerHeight").toInt();
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        evaluate(browser, QStringLiteral("window.scrollBy(0, %1); 0").arg(-h));
        // The post the view shows as the scroll left it, before the page
        // draws (the one at its top, or the first below where the top
        // stands in a group not laid out yet), and where it stands; once
        // the page has drawn, with the groups above laid out, it stands
        // there still.
        const QVariantList before = placeInPage(browser);
        ASSERT_EQ(before.size(), 2);
        const int post = before.value(0).toInt();
        const double inView = anchorInView(browser, post);
        EXPECT_NEAR(inView, -before.value(1).toDouble(), 1.0);
        ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
        ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
        EXPECT_NEAR(anchorInView(browser, post), inView, 1.0) << "post " << post;
    }
    EXPECT_LT(placeInPage(browser).value(0).toInt(), 1900) << "the view went up past a few groups";
    int laid = 0;
    for (int i = 0; i < 30; ++i) laid += groupState(browser, i) == QStringLiteral("guessed") ? 0 : 1;
    EXPECT_EQ(laid, 1) << "only the groups near the view are laid out (the first, at the start)";
}

// The reading place by its post: the post at the top of the view and the
// offset into it come back exactly, in a document written anew, whatever
// its offsets in the page; without that post, the offset counts.
TEST_F(WebEngineBrowserTest, AReadingPlaceComesBackByItsPost) {
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>"));
    browser.scrollToAnchor("1800");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    evaluate(browser, "window.scrollBy(0, 10); 0");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    const ReadingAnchor place = browser.readingAnchor();
    const int top = browser.scrollTop();
    EXPECT_EQ(place, (ReadingAnchor{1800, 10}));
    EXPECT_EQ(placeInPage(browser), (QVariantList{place.post, place.offset}));
    EXPECT_NEAR(anchorInView(browser, place.post), -place.offset, 1.0);

    // Written anew, opened at the top: the place comes back by its post,
    // while the offset given is far from where that post now stands.
    for (const char* how : {"the first time", "again"}) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>"));
        browser.setReadingPlace(100, place);
        EXPECT_EQ(browser.readingAnchor(), place) << "the place asked for counts until the page tells";
        ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
        EXPECT_NEAR(anchorInView(browser, place.post), -place.offset, 1.0);
        EXPECT_EQ(browser.readingAnchor(), place);
        EXPECT_NEAR(browser.scrollTop(), top, top * 0.1) << "the offset in the page is about the same";
    }

    // A shorter document, without that post: the offset.
    ASSERT_NO_FATAL_FAILURE(
        writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>", 1000));
    browser.setReadingPlace(3000, place);
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_NEAR(evaluate(browser, "window.scrollY").toDouble(), 3000, 1.0);
    EXPECT_NEAR(browser.scrollTop(), 3000, 1.0);
    EXPECT_GT(browser.readingAnchor().post, 1);

    // A document without post anchors tells no place.
    browser.openDocument();
    browser.write("<html><body>" + std::string(3000, 'x') + "</body></html>");
    browser.closeDocument();
    browser.setScrollTop(0);
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_FALSE(browser.readingAnchor().known());
}

TEST_F(WebEngineBrowserTest, NewPostsAfterGroupsAreLaidOutInView) {
    PostGroups groups(browser.postGroupTag(), browser.packsPostGroups());
    std::string grouped;
    for (int n = 1; n <= 300; ++n) groups.add(grouped, groupedThreadPost(n), n);
    groups.finish(grouped);
    browser.navigate(kBlankPageUrl);
    browser.openDocument();
    browser.write(groupedThreadHeader() + grouped);
    browser.markEnd();
    browser.write("</dl></body></html>");
    browser.closeDocument();
    browser.scrollToAnchor("300");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_TRUE(browser.cutAtMark());
    for (int n = 301; n <= 340; ++n) browser.write(groupedThreadPost(n) + "\r\n");
    browser.closeDocument();
    EXPECT_EQ(evaluate(browser, "document.getElementsByName('301')[0].closest('dl') === document.querySelector('dl')")
                  .toBool(),
              true)
        << "the new post stands in the skin's list, after the groups";
    EXPECT_EQ(evaluate(browser, "var g = document.querySelectorAll('dl > div'); g[g.length - 1].style.contentVisibility")
                  .toString(),
              QStringLiteral("visible"));
    // A post outside every group names the reading place too.
    evaluate(browser, "document.getElementsByName('305')[0].scrollIntoView(true); 0");
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    EXPECT_EQ(browser.readingAnchor(), (ReadingAnchor{305, 0}));
}

// A long thread read far down keeps laid out only the groups near the view:
// those the view has left far behind are let go, their posts out of the
// layout, while each keeps the room it took, whatever margins the skin gives
// its posts; a jump back, a search or a selection brings them back.
namespace {

struct PostMarkup {
    const char* name;
    std::string header;
    std::string (*post)(int n);
    std::string footer;
};

std::string plainDlPost(int n) { return groupedThreadPost(n); }

// One block per post, with margins that meet those of the next post.
std::string marginDivPost(int n) {
    std::string s = "<div class=\"r\"><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name<br>";
    for (int line = 0; line <= n % 4; ++line) s += "line " + std::to_string(line) + " of post " + std::to_string(n) + "<br>";
    return s + "</div>";
}

// One list per post, its answer with a bottom margin of its own.
std::string marginDlPost(int n) {
    std::string s = "<dl><dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name</dt><dd>";
    for (int line = 0; line <= n % 3; ++line) s += "line " + std::to_string(line) + " of post " + std::to_string(n) + "<br>";
    return s + "</dd></dl>";
}

const PostMarkup kPostMarkups[] = {
    {"dt and dd in one list", groupedThreadHeader(), plainDlPost, "</dl></body></html>"},
    {"a block a post, with margins",
     "<html><head><style>.r { margin: 12px 0 20px 0; padding: 2px }</style></head><body>\r\n", marginDivPost,
     "</body></html>"},
    {"a list a post, dd with a bottom margin",
     "<html><head><style>dd { margin-bottom: 1.5em }</style></head><body>\r\n", marginDlPost, "</body></html>"},
};

// Jumps to post n and waits until the page has drawn it.
void jumpTo(WebEngineBrowser& b, const char* n) {
    b.scrollToAnchor(n);
    ASSERT_TRUE(b.processPending(kLiveness));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(b));
}

// How many groups are laid out as usual, and how many are let go (their
// posts out of the layout, or packed again).
int laidOutGroups(WebEngineBrowser& b) {
    return evaluate(b, "var n = 0, g = document.querySelectorAll('body > div:not(.r), dl > div');"
                       " for (var i = 0; i < g.length; ++i) if (g[i].style.contentVisibility === 'visible') ++n; n")
        .toInt();
}
int letGoGroups(WebEngineBrowser& b) {
    return evaluate(b, "var n = 0, c = window.__zavel2.cv;"
                       " for (var i = 0; i < c.list.length; ++i) { var g = c.list[i], f = g.firstElementChild;"
                       " if (g.classList.contains(c.off) && (f ? getComputedStyle(f).display === 'none' :"
                       " g.hasAttribute('data-zh'))) ++n; } n")
        .toInt();
}

// The room group i takes: its height, and the distance from its top to the
// top of the next group; and where post n stands below its top.
QVariantList groupRoom(WebEngineBrowser& b, int i, int n) {
    return evaluate(b, QStringLiteral("(function () { var l = window.__zavel2.cv.list, g = l[%1].getBoundingClientRect();"
                                      " var a = document.getElementsByName('%2')[0], f = l[%1].classList.contains("
                                      "window.__zavel2.cv.off);"
                                      " return [g.height, l[%1 + 1].getBoundingClientRect().top - g.top,"
                                      " f ? -1 : a.getBoundingClientRect().top - g.top]; })()")
                           .arg(i)
                           .arg(n))
        .toList();
}

}  // namespace

TEST_F(WebEngineBrowserTest, GroupsFarFromTheViewAreLetGoAndKeepTheirRoom) {
    for (const PostMarkup& markup : kPostMarkups) {
        SCOPED_TRACE(markup.name);
        browser.navigate(kBlankPageUrl);
        ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, markup.header, markup.post, markup.footer));
        const int g1000 = (1000 - 1) / kPostsPerGroup;
        ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "1000"));
        ASSERT_EQ(groupState(browser, g1000), QStringLiteral("laid"));
        ASSERT_EQ(groupState(browser, g1000 + 1), QStringLiteral("laid"));
        const QVariantList laid = groupRoom(browser, g1000, 1000);

        ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2400"));
        EXPECT_NEAR(anchorInView(browser, 2400), 0, 1.0) << "the view stayed on the post";
        EXPECT_EQ(groupState(browser, g1000), QStringLiteral("gone"));
        EXPECT_GE(letGoGroups(browser), 2) << "the groups far above are let go";
        EXPECT_LE(laidOutGroups(browser), 4) << "only the groups near the view stay laid out";
        const QVariantList let = groupRoom(browser, g1000, 1000);
        EXPECT_NEAR(let.value(0).toDouble(), laid.value(0).toDouble(), 0.5) << "its height";
        EXPECT_NEAR(let.value(1).toDouble(), laid.value(1).toDouble(), 0.5) << "the room to the next group";

        // Back to the posts let go: laid out again, where they were.
        ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "1000"));
        EXPECT_NEAR(anchorInView(browser, 1000), 0, 1.0);
        EXPECT_EQ(groupState(browser, g1000), QStringLiteral("laid"));
        const QVariantList again = groupRoom(browser, g1000, 1000);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(again.value(k).toDouble(), laid.value(k).toDouble(), 0.5) << k;
        EXPECT_TRUE(evaluate(browser, "var e = document.elementFromPoint(30, 3);"
                                      " e !== null && e.textContent.indexOf('1000 name') >= 0")
                        .toBool())
            << "the post is drawn where the view stands";
    }
}

// A narrower view wraps the posts anew: the groups let go take the height
// they had as their guess, and are laid out again when the view comes.
TEST_F(WebEngineBrowserTest, GroupsLetGoAreLaidOutAgainAfterTheViewsWidthChanges) {
    const PostMarkup& markup = kPostMarkups[1];
    // Posts of several lengths, so that a narrower view wraps some of them.
    const auto postAt = [&](int n) {
        std::string p = markup.post(n);
        std::string words;
        for (int i = 0; i < n % 7 * 6; ++i) words += "word ";
        return p.insert(p.size() - 6, words);  // before its "</div>"
    };
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, markup.header, postAt, markup.footer));
    const int g2000 = (2000 - 1) / kPostsPerGroup;
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2000"));
    const double wide = groupRoom(browser, g2000, 2000).value(0).toDouble();
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "100"));
    ASSERT_EQ(groupState(browser, g2000), QStringLiteral("gone"));

    browser.resize(300, 600);
    ASSERT_TRUE(waitUntil([&] { return evaluate(browser, "window.__zavel2.cv.width").toInt() == 300; }));
    EXPECT_EQ(letGoGroups(browser), 0) << "no height kept from the wider view holds";
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2000"));
    EXPECT_NEAR(anchorInView(browser, 2000), 0, 1.0);
    EXPECT_GT(groupRoom(browser, g2000, 2000).value(0).toDouble(), wide + 100) << "laid out at the new width";
    EXPECT_TRUE(evaluate(browser, "var e = document.elementFromPoint(10, 3);"
                                  " e !== null && e.textContent.indexOf('2000 name') >= 0")
                    .toBool());
}

// A selection that reaches into groups let go or never laid out takes their
// posts in whole: what is copied is what the thread says.
TEST_F(WebEngineBrowserTest, ASelectionReachingGroupsNotLaidOutHoldsTheirText) {
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), groupedThreadPost, "</dl></body></html>"));
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "1500"));
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2400"));
    ASSERT_GE(letGoGroups(browser), 1);
    browser.selectAll();
    EXPECT_TRUE(waitUntil([&] {
        const QString text = evaluate(browser, "window.getSelection().toString()").toString();
        return text.contains(QLatin1String("line 0 of post 5")) && text.contains(QLatin1String("line 0 of post 1500")) &&
               text.contains(QLatin1String("line 0 of post 700"));
    }));
    EXPECT_EQ(letGoGroups(browser), 0) << "while the selection holds them";

    // A selection from one post into another far below (as a drag or
    // Shift+click makes it) takes every group between them.
    evaluate(browser, "window.getSelection().removeAllRanges(); 0");
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "1500"));
    ASSERT_NO_FATAL_FAILURE(jumpTo(browser, "2400"));
    ASSERT_GE(letGoGroups(browser), 1);
    evaluate(browser, "var a = document.getElementsByName('5')[0], b = document.getElementsByName('2400')[0];"
                      " window.getSelection().setBaseAndExtent(a, 0, b, 0); 0");
    EXPECT_TRUE(waitUntil([&] {
        const QString text = evaluate(browser, "window.getSelection().toString()").toString();
        return text.contains(QLatin1String("line 0 of post 5")) && text.contains(QLatin1String("line 0 of post 1500")) &&
               text.contains(QLatin1String("line 0 of post 700"));
    }));
    // (Groups below the selection's end may go as usual.)
    EXPECT_EQ(evaluate(browser, QStringLiteral("var n = 0, c = window.__zavel2.cv;"
                                               " for (var i = 0; i < %1; ++i) if (c.list[i].classList.contains(c.off) ||"
                                               " c.list[i].hasAttribute('data-zh')) ++n; n")
                                    .arg((2400 - 1) / kPostsPerGroup))
                  .toInt(),
              0)
        << "while the selection holds them";
}

// Past the first groups, a long thread's posts stand packed, as text, until
// the view comes to them: the page holds few elements however long the
// thread, and a packed post comes back as written, whatever bytes it holds
// (dashes and percents that could end or fake the packing, a comment of its
// own, Japanese text), by its number or by another anchor name.
namespace {

std::string awkwardPost(int n) {
    std::string s = "<dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name<dd>";
    if (n % 10 == 0) s += "<a name=\"x-" + std::to_string(n) + "\"></a>";
    s += "a -- b --> c --!> d %2D e %25 f % g - h <!-- hidden " + std::to_string(n) + " --> ";
    s += utf8ToSjis("日本語の書き込み ") + std::to_string(n) + "<br>";
    return s;
}

// The text of posts from..to of the page (each from its anchor), as
// written; "" where an anchor is not there.
QString postsText(WebEngineBrowser& b, int from, int to) {
    return evaluate(b, QStringLiteral("(function () { var a = document.getElementsByName('%1')[0],"
                                      " e = document.getElementsByName('%2')[0]; if (!a || !e) return '';"
                                      " var r = document.createRange(); r.setStartBefore(a); r.setEndBefore(e);"
                                      " return r.toString(); })()")
                           .arg(from)
                           .arg(to + 1))
        .toString();
}

}  // namespace

TEST_F(WebEngineBrowserTest, PackedPostsComeBackAsWrittenWhenTheViewComes) {
    std::string plain;
    for (int n = 1; n <= kGroupedPosts; ++n) plain += awkwardPost(n) + "\r\n";
    browser.navigate(kBlankPageUrl);
    browser.openDocument();
    browser.write(groupedThreadHeader() + plain + "</dl></body></html>");
    browser.closeDocument();
    ASSERT_TRUE(browser.processPending(kLiveness));
    const QString written = postsText(browser, 1201, 1219);
    ASSERT_TRUE(written.contains(QStringLiteral("a -- b --> c --!> d %2D e %25 f % g - h")));
    ASSERT_FALSE(written.contains(QLatin1String("hidden")));

    ASSERT_TRUE(browser.packsPostGroups());
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), awkwardPost, "</dl></body></html>"));
    EXPECT_LT(evaluate(browser, "document.getElementsByTagName('*').length").toInt(), 1000)
        << "the packed posts are no elements";
    EXPECT_EQ(evaluate(browser, "document.getElementsByName('1201').length").toInt(), 0);

    // By number: the posts come back whole, each byte as written.
    browser.scrollToAnchor("1201");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_NEAR(anchorInView(browser, 1201), 0, 1.0);
    EXPECT_EQ(browser.readingAnchor(), (ReadingAnchor{1201, 0}));
    EXPECT_EQ(postsText(browser, 1201, 1219), written);
    EXPECT_EQ(evaluate(browser, "var w = document.createTreeWalker(document.getElementsByName('1210')[0].closest('div'),"
                                " NodeFilter.SHOW_COMMENT), n = 0, c;"
                                " while ((c = w.nextNode())) if (c.data === ' hidden 1210 ') ++n; n")
                  .toInt(),
              1)
        << "a post's own comment stays one";

    // By another name, in a group far below: found, and only that group is
    // made elements.
    browser.scrollToAnchor("x-2210");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_NEAR(evaluate(browser, "document.getElementsByName('x-2210')[0].getBoundingClientRect().top").toDouble(), 0,
                1.0);
    EXPECT_EQ(evaluate(browser, "document.getElementsByName('1900').length").toInt(), 0);
    // No such post: the view stays where it is.
    browser.scrollToAnchor("99999");
    browser.scrollToAnchor("x-99999");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_NEAR(evaluate(browser, "document.getElementsByName('x-2210')[0].getBoundingClientRect().top").toDouble(), 0,
                1.0);

    // Left far behind, a group is packed again, unless its posts were
    // changed while they were elements: then they stay as changed.
    browser.scrollToAnchor("1001");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    evaluate(browser, "var t = document.getElementsByName('1001')[0].nextSibling; t.data = t.data + ' changed'; 0");
    browser.scrollToAnchor("2400");
    ASSERT_TRUE(browser.processPending(kLiveness));
    ASSERT_NO_FATAL_FAILURE(waitForFrames(browser));
    const int g1201 = (1201 - 1) / kPostsPerGroup, g1001 = (1001 - 1) / kPostsPerGroup;
    EXPECT_EQ(groupState(browser, g1201), QStringLiteral("gone"));
    EXPECT_EQ(evaluate(browser, "document.getElementsByName('1201').length").toInt(), 0) << "packed again";
    EXPECT_EQ(groupState(browser, g1001), QStringLiteral("gone"));
    EXPECT_TRUE(evaluate(browser, "document.getElementsByName('1001')[0].nextSibling.data.indexOf(' changed') > 0")
                    .toBool());
    browser.scrollToAnchor("1201");
    ASSERT_TRUE(browser.processPending(kLiveness));
    EXPECT_EQ(postsText(browser, 1201, 1219), written) << "made again from its text";
}

// A search goes through packed posts without making elements of those that
// cannot hold a hit, and still finds each hit: one written with a
// character reference, one that runs from one packed group into the next,
// one in either case of its letters, one across tags and a comment, one of
// characters HTML writes otherwise; and the next hit from there.
namespace {

std::string searchedPost(int n) {
    std::string s = "<dt><a name=\"" + std::to_string(n) + "\"></a>" + std::to_string(n) + " name<dd>post " +
                    std::to_string(n) + " and some words more, as a post has them";
    if (n == 900) s += utf8ToSjis(" &#12354;いう");
    if (n == 1200) s += utf8ToSjis(" 境目");
    if (n == 1700) s += " MiXeD case";
    if (n == 1600) s += utf8ToSjis(" 分<b title=\"a>b\">断</b><!-- x -->語");
    if (n == 1650) s += " a &lt;b&gt; &amp; c";
    if (n == 1660) s += " x-y%z";
    if (n == 2100) s += utf8ToSjis(" 目印");
    if (n == 2300) s += utf8ToSjis(" 目印");
    return s + "<br>";
}

}  // namespace

TEST_F(WebEngineBrowserTest, ASearchThroughPackedPostsFindsEachHit) {
    browser.navigate(kBlankPageUrl);
    ASSERT_NO_FATAL_FAILURE(writeGrouped(browser, groupedThreadHeader(), searchedPost, "</dl></body></html>"));
    std::string bookmark;
    const auto find = [&](const char* utf8, bool fromLast = false) {
        bool done = false, found = false;
        browser.findInPage(Browser::FindRequest{utf8ToSjis(utf8), false, fromLast ? bookmark : std::string()},
                           [&](const Browser::FindResult& r) {
                               found = r.found;
                               if (found) bookmark = r.bookmark;
                               done = true;
                           });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return found ? evaluate(browser, "window.getSelection().toString()").toString().simplified() : QString();
    };
    const auto groupsMade = [&] {
        return evaluate(browser, "var c = window.__zavel2.cv, n = 0;"
                                 " for (var i = 0; i < c.list.length; ++i) if (!c.list[i].hasAttribute('data-zh')) ++n; n")
            .toInt();
    };
    const int before = groupsMade();
    EXPECT_EQ(find("目印"), QString::fromUtf8("目印"));
    EXPECT_NEAR(anchorInView(browser, 2100), 0, evaluate(browser, "window.innerHeight").toDouble());
    EXPECT_LE(groupsMade(), before + 4) << "the groups passed over stay packed";
    const auto groupsRead = [&] {
        return evaluate(browser, "var f = window.__zavel2find, c = window.__zavel2.cv, n = 0;"
                                 " for (var i = 5; i < 100; ++i) if (f.texts.has(c.list[i])) ++n; n")
            .toInt();
    };
    EXPECT_EQ(groupsRead(), 3)
        << "nor were they read, but for the group of post 900 (its reference) and the two beside it";
    // Once the next hit is searched ahead and the rest of the page read, the
    // groups passed over are still unread: their texts would stay with the
    // page.
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(browser, "var f = window.__zavel2find; !!(f.pre && f.pre.done && !f.filling)").toBool();
    }));
    EXPECT_EQ(groupsRead(), 3) << "packed groups are not read ahead";
    EXPECT_EQ(find("目印", true), QString::fromUtf8("目印"));
    EXPECT_NEAR(anchorInView(browser, 2300), 0, evaluate(browser, "window.innerHeight").toDouble());

    EXPECT_EQ(find("あいう"), QString::fromUtf8("あいう")) << "written as a reference";
    EXPECT_EQ(find("境目 1201 name"), QString::fromUtf8("境目 1201 name")) << "from one packed group into the next";
    EXPECT_EQ(find("mixed CASE"), QStringLiteral("MiXeD case"));
    EXPECT_EQ(find("分断語"), QString::fromUtf8("分断語")) << "across tags and a comment";
    EXPECT_EQ(find("a <b> & c"), QStringLiteral("a <b> & c"));
    EXPECT_EQ(find("x-y%z"), QStringLiteral("x-y%z"));
    EXPECT_EQ(find("目印なし"), QString());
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
