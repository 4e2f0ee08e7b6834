// Answer pages on the real browser engine, with scripts on as a browser
// shows a page: the held-out pages' document.title and marker comments are
// what the table says, and so what the answer reader reads; and a page's
// bytes are decoded in the encoding the reader sniffs for them.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "HeldOutPages.h"
#include "Utf16Text.h"
#include "platform/text/Sjis.h"
#include "posting/PostingAnswers.h"
#include "posting/PostingHttpSession.h"
#include "shared/text/Jconvert.h"
#include "support/TestSupport.h"

namespace {

using testsupport::spinUntil;

// Runs one expression in the page and returns its value. runJavaScript answers through a callback,
// so the function spins until the callback has set done. If it never comes, the test is marked
// failed and an invalid QVariant is returned, which the callers read as an empty string or list.
QVariant evaluate(QWebEnginePage& page, const QString& expression)
{
    QVariant value;
    bool done = false;
    // ApplicationWorld shares the DOM with the page but not its JavaScript globals, so a page's
    // own scripts cannot redefine what the expression uses.
    page.runJavaScript(expression, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, which a function returning
    // QVariant does not allow.
    EXPECT_TRUE(spinUntil([&] { return done; })) << expression.toStdString();
    return value;
}

TEST(PageReadingWebEngine, TheBrowserReadsTheHeldOutPagesAsTheTableSays)
{
    QWebEngineProfile profile;
    // Declared after the profile, so it is destroyed before it; a page must not outlive its
    // profile.
    QWebEnginePage page(&profile);
    // Scripting changes the parse itself: with it on, a noscript in the head is raw text, with it
    // off its tags are markup. The table would then be checked against another reading.
    ASSERT_TRUE(page.settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    // Every comment node of the document (a template's contents are a
    // fragment of their own, outside it).
    const QString comments = QStringLiteral(
        "(function () { var w = document.createTreeWalker(document, NodeFilter.SHOW_COMMENT);"
        " var a = []; while (w.nextNode()) a.push(w.currentNode.data); return a; })()");
    for (const heldout::Page& p : heldout::pages()) {
        SCOPED_TRACE(p.name);
        bool loaded = false;
        // The slot ignores the success flag, so a failed load ends the wait too and the checks
        // below judge what was loaded. It holds a reference to this round's loaded, which is why
        // it is disconnected before the round ends.
        const QMetaObject::Connection c =
            QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        // setHtml takes text already decoded from UTF-8, so no charset sniffing happens here; this
        // test is about parsing only.
        page.setHtml(QString::fromUtf8(p.utf8.data(), static_cast<qsizetype>(p.utf8.size())),
                     QUrl(QStringLiteral("http://answer.invalid/test/bbs.cgi")));
        ASSERT_TRUE(spinUntil([&] { return loaded; }));
        QObject::disconnect(c);
        // document.title comes with outer white space stripped and inner runs collapsed to one
        // space, so the table has to hold titles in that form.
        EXPECT_EQ(evaluate(page, QStringLiteral("document.title")).toString().toStdString(), p.title);
        const QStringList found = evaluate(page, comments).toStringList();
        // The match is on the comment's whole data, blanks and case included: "<!-- 2ch_X:true
        // -->" counts, "<!--2ch_X:true-->" does not.
        EXPECT_EQ(found.contains(QStringLiteral(" 2ch_X:true ")), p.writtenMarker) << found.join('|').toStdString();
        EXPECT_EQ(found.contains(QStringLiteral(" 2ch_X:error ")), p.errorMarker) << found.join('|').toStdString();
    }
}

}  // namespace

namespace {

// Answer pages as bytes under a Content-Type, read by the real browser
// engine and by the answer reader: the same encoding is sniffed (a byte
// order mark, then the header's charset, then the meta tag's), so the same
// title is read.
TEST(PageReadingWebEngine, TheBrowserSniffsAnAnswerPageAsTheReaderDoes)
{
    const std::string written = "書きこみました。";
    const std::string page = "<html><head><title>" + written + "</title></head><body>済</body></html>";
    // The meta tag goes before the title, so a row can place a charset, or a decoy for one, ahead
    // of the text it affects.
    const auto withMeta = [&](const std::string& meta) {
        return "<html><head>" + meta + "<title>" + written + "</title></head><body>済</body></html>";
    };
    const std::string sjisPage = utf8ToSjis(withMeta("<meta charset=\"shift_jis\">"));
    // An empty title is a real expectation: both readers must find none. UTF-16BE bytes read as
    // UTF-16LE turn "<" (00 3C) into U+3C00, so no tag is seen and there is no title.
    struct Case {
        const char* name;
        // The raw bytes as a server would send them, in whichever encoding the row is about.
        std::string body;
        const char* contentType;
        std::string title;  // UTF-8; "?" when it reads as something else than written
    } cases[] = {
        {"UTF-16 without its mark, named in its meta tag only",
         utf16Bytes(withMeta("<meta charset=\"utf-16\">"), true, false), "text/html", ""},
        {"UTF-8 whose meta tag says UTF-16", withMeta("<meta charset=\"utf-16\">"), "text/html", written},
        {"UTF-16LE without its mark, the header says UTF-16", utf16Bytes(page, true, false),
         "text/html;charset=utf-16", written},
        {"UTF-16BE without its mark, the header says UTF-16", utf16Bytes(page, false, false),
         "text/html;charset=utf-16", ""},
        {"UTF-16BE with its mark, the header says Shift_JIS", utf16Bytes(page, false, true),
         "text/html;charset=shift_jis", written},
        {"UTF-8 with its mark, the header says Shift_JIS", "\xEF\xBB\xBF" + page, "text/html;charset=shift_jis",
         written},
        {"UTF-8, the header says Shift_JIS", page, "text/html;charset=shift_jis", "?"},
        {"UTF-8 whose meta tag says Shift_JIS", withMeta("<meta charset=\"shift_jis\">"), "text/html", "?"},
        {"Shift_JIS, a charset no browser knows in the header", sjisPage, "text/html;charset=x-unknown", written},
        {"EUC-JP named by http-equiv",
         StrictConvertJCode(utf8ToSjis(withMeta("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                                                "charset=EUC-JP\">")),
                            JCODE_SJIS, JCODE_EUC),
         "text/html", written},
        {"a content charset without http-equiv counts for nothing",
         utf8ToSjis(withMeta("<meta content=\"text/html; charset=EUC-JP\"><meta charset=sjis>")), "text/html",
         written},
        {"a meta tag in a comment counts for nothing",
         utf8ToSjis(withMeta("<!-- <meta charset=\"euc-jp\"> --><meta charset=\"x-sjis\">")), "text/html", written},
        {"a meta tag in another tag's attribute counts for nothing",
         utf8ToSjis(withMeta("<link title=\"<meta charset=euc-jp>\"><meta charset=\"windows-31j\">")), "text/html",
         written},
        {"a meta tag in a script's text counts for nothing",
         utf8ToSjis(withMeta("<script>var m = '<meta charset=\"euc-jp\">';</script><meta charset=\"shift_jis\">")),
         "text/html", written},
        {"a meta tag in a noscript counts", withMeta("<noscript><meta charset=\"windows-1252\"></noscript>"),
         "text/html", "?"},
        {"a meta tag past the first 1024 bytes, still in the head",
         withMeta("<style>" + std::string(1100, ' ') + "</style><meta charset=\"windows-1252\">"), "text/html", "?"},
        {"a meta tag in the body, within the first 1024 bytes",
         page.substr(0, page.find("</body>")) + "<meta charset=\"windows-1252\"></body></html>", "text/html", "?"},
        {"x-user-defined in a meta tag is windows-1252", withMeta("<meta charset=\"x-user-defined\">"), "text/html",
         "?"},
    };
    QWebEngineProfile profile;
    QWebEnginePage engine(&profile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedAnswerPage decoded = DecodeAnswerPage(c.body, c.contentType);
        // The reader works in Shift_JIS, so its title is converted back to UTF-8 to be compared
        // with the table and the browser.
        const std::string ours = sjisToUtf8(ExtractPageTitle(decoded.sjis));

        bool loaded = false;
        const QMetaObject::Connection done =
            QObject::connect(&engine, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        // setContent hands over undecoded bytes with their Content-Type, leaving the engine to
        // choose the encoding. The size is given because UTF-16 has zero bytes: "<" in little
        // endian is 3C 00, and a C string would end there.
        engine.setContent(QByteArray(c.body.data(), static_cast<qsizetype>(c.body.size())),
                          QString::fromLatin1(c.contentType), QUrl(QStringLiteral("http://answer.invalid/test/bbs.cgi")));
        ASSERT_TRUE(spinUntil([&] { return loaded; }));
        QObject::disconnect(done);
        const std::string theirs = evaluate(engine, QStringLiteral("document.title")).toString().toStdString();
        // Only shown when a check on the browser's title fails, to tell which encoding it chose.
        const std::string charset = evaluate(engine, QStringLiteral("document.characterSet")).toString().toStdString();
        // For a misread page only the difference from the written title is checked, for each
        // reader by itself; the two garbled titles need not be equal.
        if (c.title == "?") {
            EXPECT_NE(theirs, written) << charset;
            EXPECT_NE(ours, written);
        } else {
            EXPECT_EQ(theirs, c.title) << charset;
            EXPECT_EQ(ours, c.title);
        }
    }
}

}  // namespace
