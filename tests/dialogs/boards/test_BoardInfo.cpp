// The board information window: pages built from hostile server text carry
// no script, pictures only of the allowed kinds and only as data, links
// leave only for http, https and ftp, and the views run no page script.
#include <gtest/gtest.h>

#include <QImage>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "dialogs/boards/BoardInfoPages.h"
#include "dialogs/boards/TDlgBoardInfo.h"
#include "support/TestSupport.h"

namespace {

const char* const kHostileHead =
    "<b>rules</b><SCRIPT src=\"http://127.0.0.1:9/evil.js\"></SCRIPT>"
    "<script>alert(1)</script >text<Script type=x>document.write('x')</sCrIpT>end<script src=//x/y.js>";

std::string lowerCase(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(BoardInfoPagesTest, HostileHeaderTextLosesItsScripts)
{
    const std::string local = BoardLocalRulesHtml("news", kHostileHead);
    EXPECT_EQ(local.find("<script"), std::string::npos);
    EXPECT_EQ(local.find("<SCRIPT"), std::string::npos);
    EXPECT_EQ(local.find("evil.js"), std::string::npos);
    EXPECT_NE(local.find("<b>news</b><b>rules</b>textend"), std::string::npos) << local;
    EXPECT_NE(local.find("bgcolor=\"#CCFFCC\""), std::string::npos);

    const std::string sign =
        BoardSignHtml("<html><body background=\"&BGPic\">&TitlePic<hr>&LOCAL</body></html>", "", "", kHostileHead);
    EXPECT_EQ(lowerCase(sign).find("<script"), std::string::npos);
}

TEST(BoardInfoPagesTest, PicturesOfAllowedKindsOnlyAndAsData)
{
    const struct {
        const char* url;
        const char* ext;
    } cases[] = {
        {"http://h/b/title.GIF", ".gif"}, {"http://h/b/t.jpeg?x=1", ".jpeg"}, {"http://h/b/t.png", ".png"},
        {"http://h/b/title.js", ""},      {"http://h/b/t.exe", ""},           {"http://h/b.d/title", ""},
        {"http://h/b/t.html", ""},        {"t.svg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(AllowedPictureExtension(c.url), c.ext);
    }

    testsupport::TempDir dir;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(dir.file("title.png")), "PNG"));
    const std::string uri = PictureDataUri(dir.file("title.png"));
    EXPECT_EQ(uri.rfind("data:image/png;base64,", 0), 0u);
    EXPECT_EQ(PictureDataUri(dir.file("title.png"), 10), "");  // over the cap
    testsupport::writeFile(dir.file("title.js"), "alert(1)");
    EXPECT_EQ(PictureDataUri(dir.file("title.js")), "");
    const std::string sign = BoardSignHtml("&TitlePic", uri, "", "");
    EXPECT_EQ(sign, "<img src=\"" + uri + "\" border=0>");
}

TEST(BoardInfoWindowTest, ViewsRunNoScriptAndLinksLeaveOnlyForTheWeb)
{
    auto* info = new TDlgBoardInfo(nullptr, "news", "http://127.0.0.1:9/news/");
    for (QWebEngineView* view : {info->CwbPic, info->CwbLocal}) {
        const QWebEngineSettings* s = view->page()->settings();
        EXPECT_FALSE(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
        EXPECT_FALSE(s->testAttribute(QWebEngineSettings::PluginsEnabled));
        EXPECT_FALSE(s->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
        EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    }
    const struct {
        const char* url;
        bool leaves;
    } links[] = {{"http://a/", true},  {"https://a/", true},          {"ftp://a/f", true},
                 {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"mailto:a@b", false}};
    for (const auto& l : links)
        EXPECT_EQ(BoardInfoLinkMayLeave(QUrl(QString::fromLatin1(l.url))), l.leaves) << l.url;

    // The SETTING.TXT page asks through the given fetch; a failure says so.
    int asked = 0;
    info->fetch = [&](const std::string& url, std::string& body, std::string&) {
        ++asked;
        EXPECT_EQ(url, "http://127.0.0.1:9/news/SETTING.TXT");
        body = "  BBS_TITLE=news\r\n";
        return true;
    };
    info->ShowSettingTxt();
    EXPECT_EQ(info->MemSetting->toPlainText(), QStringLiteral("BBS_TITLE=news"));
    info->fetch = [&](const std::string&, std::string&, std::string& why) {
        why = "HTTP 404";
        return false;
    };
    info->ShowSettingTxt();
    EXPECT_EQ(info->MemSetting->toPlainText(), QString::fromUtf8("取得出来ませんでした。"));
    EXPECT_EQ(asked, 1);
    delete info;
}

}  // namespace
