// The skins' Japanese font names in the real browser engine: ASCII art
// written for "ＭＳ Ｐゴシック" lines up as in the font made with its widths
// (Mona), in a span that names it and in text that names no font at all.
#include "support/PageScript.h"
#include "view/browser/WebEngineBrowser.h"

#include "platform/text/Sjis.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::kLiveness;

bool waitUntil(const std::function<bool()>& cond, int ms = kLiveness) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

using testsupport::evaluate;

// The lines of the posts of a .dat log that look like ASCII art: bodies of
// at least five lines. At most limit lines.
std::vector<std::string> asciiArtLines(const std::string& dat, std::size_t limit) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < dat.size() && out.size() < limit) {
        std::size_t end = dat.find('\n', start);
        if (end == std::string::npos) end = dat.size();
        const std::string line = dat.substr(start, end - start);
        start = end + 1;
        // name<>mail<>date<>body<>title
        std::size_t at = 0;
        for (int field = 0; field < 3 && at != std::string::npos; ++field) {
            at = line.find("<>", at);
            if (at != std::string::npos) at += 2;
        }
        if (at == std::string::npos) continue;
        const std::size_t bodyEnd = line.find("<>", at);
        const std::string body = line.substr(at, bodyEnd == std::string::npos ? std::string::npos : bodyEnd - at);
        std::vector<std::string> rows;
        for (std::size_t p = 0;;) {
            const std::size_t br = body.find("<br>", p);
            rows.push_back(body.substr(p, br == std::string::npos ? std::string::npos : br - p));
            if (br == std::string::npos) break;
            p = br + 4;
        }
        if (rows.size() < 5) continue;
        for (const std::string& row : rows)
            if (row.find_first_not_of(' ') != std::string::npos && out.size() < limit) out.push_back(row);
    }
    return out;
}

TEST(BrowserFonts, AsciiArtInTheSkinsGothicLinesUpAsInItsWidthCompatibleFont) {
    if (!QFontDatabase::families().contains(QStringLiteral("Mona")))
        GTEST_SKIP() << "the Mona font is not installed";
    const std::string sample = testsupport::samplePath("dat-2chapiproxy-aa-cp932.dat");
    if (sample.empty()) GTEST_SKIP() << "no samples";
    const std::vector<std::string> lines = asciiArtLines(testsupport::readFile(sample), 200);
    ASSERT_GE(lines.size(), 50u) << "the sample has ASCII art";

    // Each line three times: in the skins' font, in Mona itself, in no font
    // at all (the views' standard font); and in IPA P Gothic, a Gothic of
    // other widths, to show that the measure tells fonts apart.
    const std::string gothic = utf8ToSjis("ＭＳ Ｐゴシック");
    const char* looks[][2] = {{"a", nullptr}, {"m", "Mona"}, {"s", ""}, {"i", "IPAPGothic"}};
    std::string html = "<html><body>";
    for (std::size_t n = 0; n < lines.size(); ++n) {
        for (const auto& look : looks) {
            const std::string family = look[1] ? look[1] : gothic;
            html += std::string("<div><span id=\"") + look[0] + std::to_string(n) + "\" style=\"white-space:pre;" +
                    (family.empty() ? std::string() : "font-family:'" + family + "';") + "font-size:16px\">" +
                    lines[n] + "</span></div>\r\n";
        }
    }
    html += "</body></html>";

    WebEngineBrowser browser;
    browser.resize(1200, 800);
    browser.show();
    ASSERT_TRUE(waitUntil([&] { return browser.windowHandle() && browser.windowHandle()->isExposed(); }));
    browser.navigate(kBlankPageUrl);
    browser.openDocument();
    browser.write(html);
    browser.closeDocument();
    const QVariantList widths =
        evaluate(browser, QStringLiteral("(function () { var out = []; for (var n = 0; n < %1; ++n) {"
                                         " var row = []; ['a', 'm', 's', 'i'].forEach(function (k) {"
                                         " row.push(document.getElementById(k + n).getBoundingClientRect().width); });"
                                         " out.push(row); } return out; })()")
                              .arg(lines.size()))
            .toList();
    ASSERT_EQ(widths.size(), static_cast<qsizetype>(lines.size()));
    int differentInIpa = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const QVariantList row = widths[n].toList();
        ASSERT_EQ(row.size(), 4);
        const double skin = row[0].toDouble(), mona = row[1].toDouble(), standard = row[2].toDouble();
        EXPECT_DOUBLE_EQ(skin, mona) << "line " << n << ": " << sjisToUtf8(lines[n]);
        EXPECT_DOUBLE_EQ(standard, mona) << "line " << n << " in the standard font";
        if (row[3].toDouble() != mona) ++differentInIpa;
    }
    EXPECT_GT(differentInIpa, static_cast<int>(lines.size()) / 2) << "the measure tells fonts apart";
}

}  // namespace
