// The board information's parts as the server sends them: head.txt, the
// SETTING.TXT and the pictures it names are each taken only when they are
// what they stand for (a page, a notice, nothing, a redirect, an error
// status, a picture of another kind is not), a kept part stays until its
// replacement has come whole, and a picture's address is made whole as a
// browser makes it whole. Against the local test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/boards/BoardInfoFetch.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "server/TestBbsServer.h"
#include "shared/text/Jconvert.h"
#include "support/TestSupport.h"

namespace {

using testsupport::fileExists;
using testsupport::pictureBytes;
using testsupport::readFile;
using testsupport::sameBytes;
using testsupport::writeFile;

std::string sj(const char* utf8) { return utf8ToSjis(utf8); }
std::string utf8(const std::string& sjis) { return sjisToQString(sjis).toStdString(); }

const char* const kMaintenancePage =
    "<!DOCTYPE html>\n<html><head><title>メンテナンス中</title></head><body>しばらくお待ちください</body></html>\n";

CannedAnswer answer(int status, const std::string& type, const std::string& body,
                    std::vector<std::pair<std::string, std::string>> more = {})
{
    CannedAnswer a;
    a.status = status;
    a.headers = std::move(more);
    a.headers.emplace_back("Content-Type", type);
    a.body = body;
    return a;
}

TEST(BoardInfoJudge, SettingTxtIsTakenOnlyWhenItReadsAsABoardsSettings)
{
    const struct {
        const char* what;
        std::string type;
        std::string body;
        const char* refusal;  // the start of why (UTF-8); "" taken
    } cases[] = {
        {"settings alone", "text/plain", sj("BBS_TITLE=ニュース\r\nBBS_NONAME_NAME=名無し\r\n"), ""},
        {"the board named first", "text/plain", "news@127.0.0.1\nBBS_TITLE=news\nBBS_TITLE_PICTURE=k.gif\n", ""},
        {"the board's folder alone first", "text/plain", "news\r\nBBS_TITLE=news\r\n", ""},
        {"a byte order mark and blank lines first", "text/plain", "\xEF\xBB\xBF\r\n\r\nBBS_TITLE=news\r\n", ""},
        {"other keys before the board's", "text/plain", "timecount=10\nBBS_TITLE=news\n", ""},
        {"sent as a page, but settings", "text/html", "BBS_TITLE=news\n", ""},
        {"a maintenance page", "text/html", utf8ToSjis(kMaintenancePage),
         "SETTING.TXTではないページが返りました 「メンテナンス中」 (Error:SETTING.TXT)"},
        {"an untyped page", "", "<html><title>Sign in</title></html>",
         "SETTING.TXTではないページが返りました 「Sign in」"},
        {"a notice", "text/plain", sj("ただいまメンテナンス中です。\n"),
         "SETTING.TXTとして読めませんでした 「ただいまメンテナンス中です。」"},
        {"a notice with an at sign", "text/plain", "closed @ 10:00\nback soon\n", "SETTING.TXTとして読めませんでした"},
        {"an empty body", "text/plain", "", "空の応答が返りました (Error:SETTING.TXT)"},
        {"blanks only", "text/plain", " \r\n\r\n", "空の応答が返りました"},
        {"keys of no board", "text/plain", "title=news\ncolor=red\n", "SETTING.TXTとして読めませんでした"},
        {"a key line in markup", "text/html", "<p>BBS_TITLE=news</p>\n", "SETTING.TXTではないページが返りました"},
        {"a value without a key", "text/plain", "=BBS_TITLE\n", "SETTING.TXTとして読めませんでした"},
        {"the board's name alone", "text/plain", "news@127.0.0.1\n", "SETTING.TXTとして読めませんでした"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = utf8(BoardSettingsRefusal(c.type, c.body));
        if (*c.refusal == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_TRUE(why.starts_with(c.refusal)) << why;
    }
}

// Settings files that servers written by others serve.
TEST(BoardInfoJudge, SettingsFilesOfOtherServersAreTaken)
{
    for (const char* name : {"setting-genkai-minimal-sjis.txt", "setting-p2p2ch-utf8.txt"}) {
        const std::string path = testsupport::samplePath(name);
        if (path.empty())
            GTEST_SKIP() << "samples folder absent";
        EXPECT_EQ(BoardSettingsRefusal("text/plain", readFile(path)), "") << name;
    }
}

TEST(BoardInfoJudge, HeadTxtIsAnyTextOrNoneButAPageOfTheServersOwn)
{
    const struct {
        const char* what;
        std::string type;
        std::string body;
        const char* refusal;
    } cases[] = {
        {"rules in markup", "text/plain", sj("<b>ローカルルール</b><br>荒らしは放置"), ""},
        {"rules sent as a page", "text/html", sj("<font size=2>ローカルルール</font>"), ""},
        {"plain rules", "text/plain", sj("ローカルルール\n"), ""},
        {"a notice is text like the rules", "text/plain", sj("メンテナンス中\n"), ""},
        {"rules with their own style first", "text/plain",
         sj("<style type=\"text/css\">.r{color:red}</style>\n<b class=r>ローカルルール</b>"), ""},
        {"rules after a comment", "text/html", sj("<!-- 2024/01 改訂 -->\nローカルルール<br>"), ""},
        {"rules after a script and a meta element", "text/plain",
         sj("<meta charset=\"Shift_JIS\"><script>var a = \"<html>\";</script>ローカルルール"), ""},
        {"a page after a comment", "text/html", "<!-- generated -->\n<!DOCTYPE html><html><title>Busy</title></html>",
         "head.txtではないページが返りました 「Busy」"},
        {"a page that opens with its meta element", "", "<meta charset=\"utf-8\">\n<title>Sign in</title><p>...",
         "head.txtではないページが返りました 「Sign in」"},
        {"a whole page", "text/html", utf8ToSjis(kMaintenancePage),
         "head.txtではないページが返りました 「メンテナンス中」 (Error:head.txt)"},
        {"a page without its type", "", "<html><head><title>Login</title></head></html>",
         "head.txtではないページが返りました 「Login」"},
        {"an XML document", "application/xml", "<?xml version=\"1.0\"?><error/>", "head.txtではないページが返りました"},
        // Rules that say nothing (a board whose rules are not written yet).
        {"an empty body", "text/plain", "", ""},
        {"blanks only", "text/plain", "\r\n \r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = utf8(BoardHeadRefusal(c.type, c.body));
        if (*c.refusal == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_TRUE(why.starts_with(c.refusal)) << why;
    }
}

// A board's texts pass the judge its logs pass: the charset the answer
// names unless the bytes contradict it, a meta tag of the rules, the bytes,
// and where the bytes read whole in more than one charset, the one the board
// is known to write in. Only bytes that single their charset out teach it.
TEST(BoardInfoJudge, ABoardsTextIsReadAsItsLogsAre)
{
    const std::string agreed = sj("賛成");  // in EUC-JP, whole as Shift_JIS half-width kana too
    const std::string euc = sjis2euc(agreed);
    const std::string utf8Agreed = "賛成";
    const std::string eucOnly = sjis2euc(sj("実験スレ"));  // no Shift_JIS reads these bytes
    const auto E = IncomingCharset::EucJp;
    const auto S = IncomingCharset::ShiftJis;
    const auto U = IncomingCharset::Utf8;
    const auto none = IncomingCharset::Unknown;
    const struct {
        const char* what;
        BoardText which;
        std::string bytes;
        const char* type;
        IncomingCharset known;
        std::string shown;  // Shift_JIS
        IncomingCharset readIn;
        bool told;
    } cases[] = {
        {"EUC-JP named", BoardText::Head, euc, "text/plain; charset=EUC-JP", none, agreed, E, false},
        {"EUC-JP named nowhere, the board's", BoardText::Head, euc, "text/plain", E, agreed, E, false},
        {"EUC-JP said to be UTF-8, the board's", BoardText::Settings, euc, "text/plain; charset=UTF-8", E, agreed, E,
         false},
        {"EUC-JP under a charset no board writes in", BoardText::Head, euc, "text/plain; charset=ISO-8859-1", E,
         agreed, E, false},
        // A name the bytes do not contradict holds over what the board is
        // known to write in.
        {"EUC-JP said to be Shift_JIS", BoardText::Head, euc, "text/plain; charset=Shift_JIS", E, sj("ｻｿﾀｮ"), S,
         false},
        {"EUC-JP in a meta tag of the rules", BoardText::Head,
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">" + euc, "text/plain", none,
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">" + agreed, E, false},
        {"the header's name before the meta tag's", BoardText::Head, "<meta charset=\"Shift_JIS\">" + euc,
         "text/html; charset=euc-jp", none, "<meta charset=\"Shift_JIS\">" + agreed, E, false},
        {"EUC-JP that only EUC-JP reads", BoardText::Head, eucOnly, "text/plain", none, sj("実験スレ"), E, true},
        {"UTF-8 named", BoardText::Settings, utf8Agreed, "text/plain; charset=utf-8", E, agreed, U, true},
        {"Shift_JIS on a board known for EUC-JP", BoardText::Head, agreed, "text/plain", E, agreed, S, true},
        {"Shift_JIS named", BoardText::Settings, agreed, "text/plain; charset=Shift_JIS", none, agreed, S, true},
        {"UTF-16 by its mark", BoardText::Head, std::string("\xFF\xFE\xDB\x8C\x10\x62", 6), "text/plain", E, agreed,
         none, false},
        // What Shift_JIS lacks: a reference in the rules, shown as HTML.
        {"an emoji in the rules", BoardText::Head, "\xF0\x9F\x98\x80" + utf8Agreed, "text/plain", none,
         "&#128512;" + agreed, U, true},
        {"an emoji in the settings", BoardText::Settings, "\xF0\x9F\x98\x80" + utf8Agreed, "text/plain", none,
         "?" + agreed, U, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BoardTextRead read = BoardTextToSjis(c.which, c.bytes, c.type, c.known);
        EXPECT_EQ(utf8(read.sjis), utf8(c.shown));
        EXPECT_EQ(read.charset, c.readIn);
        EXPECT_EQ(read.told, c.told);
    }
}

TEST(BoardInfoJudge, APictureIsAnImageOfTheKindItsNameSays)
{
    const std::string png = pictureBytes("png");
    const struct {
        const char* what;
        std::string bytes;
        const char* ext;
        const char* refusal;
    } cases[] = {
        {"a GIF", pictureBytes("gif"), ".gif", ""},
        {"a PNG", png, ".png", ""},
        {"a JPEG named .jpg", pictureBytes("jpeg"), ".jpg", ""},
        {"a JPEG named .jpeg", pictureBytes("jpeg"), ".jpeg", ""},
        {"a BMP", pictureBytes("bmp"), ".bmp", ""},
        {"a PNG named .gif", png, ".gif", "GIF画像ではなく、PNG画像が返りました (Error:kanban.gif)"},
        {"a GIF named .png", pictureBytes("gif"), ".png", "PNG画像ではなく、GIF画像が返りました"},
        {"a JPEG named .bmp", pictureBytes("jpeg"), ".bmp", "BMP画像ではなく、JPEG画像が返りました"},
        {"a page", utf8ToSjis(kMaintenancePage), ".gif", "画像ではないページが返りました 「メンテナンス中」 (Error:kanban.gif)"},
        {"a notice", sj("ただいま混雑しています\n"), ".gif", "画像として読めませんでした 「ただいま混雑しています」"},
        {"an empty body", "", ".gif", "空の応答が返りました (Error:kanban.gif)"},
        {"bytes of nothing known", std::string("\x01\x02\x03\x04\xFF\xFE", 6), ".gif", "画像として読めませんでした (Error:kanban.gif)"},
        {"a PNG cut short", png.substr(0, png.size() / 2), ".png", "PNG画像が壊れています (Error:kanban.gif"},
        {"a GIF's opening alone", "GIF89a", ".gif", "GIF画像が壊れています"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = utf8(BoardPictureRefusal("image/gif", c.bytes, c.ext, "kanban.gif"));
        if (*c.refusal == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_TRUE(why.starts_with(c.refusal)) << why;
    }
}

TEST(BoardInfoJudge, PictureAddressesAreMadeWholeAsABrowserDoes)
{
    const std::string setting = "http://h.example/realtest/SETTING.TXT";
    const struct {
        const char* base;
        std::string value;
        const char* whole;
    } cases[] = {
        {"", "http://img.example/kanban.gif", "http://img.example/kanban.gif"},
        {"", "https://img.example/kanban.gif", "https://img.example/kanban.gif"},
        {"", "kanban.gif", "http://h.example/realtest/kanban.gif"},
        {"", " kanban.gif ", "http://h.example/realtest/kanban.gif"},
        {"", "img/kanban.gif", "http://h.example/realtest/img/kanban.gif"},
        {"", "/realtest/kanban.gif", "http://h.example/realtest/kanban.gif"},
        {"", "/kanban.gif", "http://h.example/kanban.gif"},
        {"", "../kanban.gif", "http://h.example/kanban.gif"},
        {"", "//img.example/kanban.gif", "http://img.example/kanban.gif"},
        {"https://h.example/realtest/SETTING.TXT", "//img.example/kanban.gif", "https://img.example/kanban.gif"},
        {"", "kanban.gif?v=2", "http://h.example/realtest/kanban.gif?v=2"},
        {"", "k anban.gif", "http://h.example/realtest/k%20anban.gif"},
        {"", sj("看板.gif"), "http://h.example/realtest/%E7%9C%8B%E6%9D%BF.gif"},
        // Where SETTING.TXT came from after a redirect.
        {"http://other.example/moved/SETTING.TXT", "kanban.gif", "http://other.example/moved/kanban.gif"},
        {"", "", ""},
        {"", "javascript:alert(1)", ""},
        {"", "ftp://img.example/kanban.gif", ""},
        {"", "file:///etc/passwd", ""},
        {"", "data:image/gif;base64,R0lGOD", ""},
        {"", "http:///kanban.gif", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(BoardPictureUrl(*c.base ? c.base : setting, c.value), c.whole);
    }
}

// A board "realtest" whose SETTING.TXT names its title picture from the
// server's root and its background picture by a relative name, with a
// copy of everything kept from an earlier run.
class BoardInfoGatherTest : public ::testing::Test {
protected:
    testsupport::TempDir site;
    testsupport::TempDir kept;
    std::unique_ptr<TestBbsServer> server;
    HttpSettings settings;
    const std::string oldGif = pictureBytes("gif", 0x111111);
    const std::string newGif = pictureBytes("gif", 0x222222);
    const std::string oldPng = pictureBytes("png", 0x111111);
    const std::string newPng = pictureBytes("png", 0x222222);
    const std::string oldHead = sj("<b>前の規則</b>");
    const std::string newHead = sj("<b>新しい規則</b>");
    std::string dir;  // the board's log folder

    void SetUp() override
    {
        writeFile(site.file("realtest/head.txt"), newHead);
        writeFile(site.file("realtest/SETTING.TXT"),
                  "realtest@127.0.0.1\r\nBBS_TITLE=test\r\nBBS_TITLE_PICTURE=/realtest/kanban.gif\r\n"
                  "BBS_BG_PICTURE=back.png\r\n");
        writeFile(site.file("realtest/kanban.gif"), newGif);
        writeFile(site.file("realtest/back.png"), newPng);
        writeFile(site.file("pics/other.gif"), newGif);
        server = std::make_unique<TestBbsServer>(site.path());
        ASSERT_TRUE(server->start());
        settings.connectTimeoutMs = 60000;
        settings.readTimeoutMs = 60000;
        dir = kept.file("log/realtest/");
    }
    std::string boardUrl() const { return server->baseUrl() + "/realtest/"; }
    void keepOld()
    {
        writeFile(dir + "head.txt", oldHead);
        writeFile(dir + "title.gif", oldGif);
        writeFile(dir + "back.png", oldPng);
    }
    // The paths asked for, HEAD and GET alike.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> paths;
        for (const RecordedRequest& r : server->requests())
            paths.push_back(r.path);
        return paths;
    }
};

// Fetched again, with every part kept: each part that is not what it stands
// for leaves the kept one on disk and shown, and says why; each one that is
// replaces it.
TEST_F(BoardInfoGatherTest, APartReplacesTheKeptOneOnlyWhenItIsWhatItStandsFor)
{
    const std::string page = utf8ToSjis(kMaintenancePage);
    writeFile(site.file("login.html"), "<html><head><title>Sign in</title></head><body>id</body></html>");
    const struct {
        const char* what;
        std::string path;  // answered so; "" none
        CannedAnswer canned;
        bool headNew, titleNew, backNew;
        const char* said;  // in the status text (UTF-8); "" all came
    } cases[] = {
        {"everything comes", "", {}, true, true, true, ""},
        {"head.txt a page", "/realtest/head.txt", answer(200, "text/html", page), false, true, true,
         "head.txt: head.txtではないページが返りました 「メンテナンス中」 http://"},
        {"head.txt empty", "/realtest/head.txt", answer(200, "text/plain", ""), false, true, true,
         "head.txt: 空の応答が返りました http://"},
        {"head.txt redirected", "/realtest/head.txt",
         answer(302, "text/html", "", {{"Location", "/notice/head.txt"}}), false, true, true,
         "head.txt: head.txtの代わりに別のアドレスへ転送されました HTTP 302"},
        {"head.txt missing", "/realtest/head.txt", answer(404, "text/html", "<html>gone</html>"), false, true, true,
         "head.txt: HTTP 404"},
        {"head.txt busy", "/realtest/head.txt", answer(503, "text/html", page), false, true, true,
         "head.txt: HTTP 503"},
        {"SETTING.TXT a page", "/realtest/SETTING.TXT", answer(200, "text/html", page), true, false, false,
         "SETTING.TXT: SETTING.TXTではないページが返りました 「メンテナンス中」"},
        {"SETTING.TXT a notice", "/realtest/SETTING.TXT", answer(200, "text/plain", sj("ただいまメンテナンス中です。\n")),
         true, false, false, "SETTING.TXT: SETTING.TXTとして読めませんでした 「ただいまメンテナンス中です。」"},
        {"SETTING.TXT empty", "/realtest/SETTING.TXT", answer(200, "text/plain", ""), true, false, false,
         "SETTING.TXT: 空の応答が返りました"},
        {"SETTING.TXT missing", "/realtest/SETTING.TXT", answer(404, "text/html", "<html>gone</html>"), true, false,
         false, "SETTING.TXT: HTTP 404"},
        {"SETTING.TXT busy", "/realtest/SETTING.TXT", answer(503, "text/html", page), true, false, false,
         "SETTING.TXT: HTTP 503"},
        {"SETTING.TXT redirected to a sign-in page", "/realtest/SETTING.TXT",
         answer(302, "text/html", "", {{"Location", "/login.html"}}), true, false, false,
         "SETTING.TXT: SETTING.TXTではないページが返りました 「Sign in」"},
        {"the title picture a page", "/realtest/kanban.gif", answer(200, "text/html", page), true, false, true,
         "タイトル画像: 画像ではないページが返りました 「メンテナンス中」 http://"},
        {"the title picture a page sent as a picture", "/realtest/kanban.gif", answer(200, "image/gif", page), true,
         false, true, "タイトル画像: 画像ではないページが返りました"},
        {"the title picture of another kind", "/realtest/kanban.gif", answer(200, "image/gif", newPng), true, false,
         true, "タイトル画像: GIF画像ではなく、PNG画像が返りました"},
        {"the title picture empty", "/realtest/kanban.gif", answer(200, "image/gif", ""), true, false, true,
         "タイトル画像: 空の応答が返りました"},
        {"the title picture broken", "/realtest/kanban.gif", answer(200, "image/gif", newGif.substr(0, 20)), true,
         false, true, "タイトル画像: GIF画像が壊れています"},
        {"the title picture missing", "/realtest/kanban.gif", answer(404, "text/html", "<html>gone</html>"), true,
         false, true, "タイトル画像: HTTP 404"},
        {"the title picture moved", "/realtest/kanban.gif",
         answer(301, "text/html", "", {{"Location", "/pics/other.gif"}}), true, true, true, ""},
        {"the background picture a JPEG", "/realtest/back.png", answer(200, "image/png", pictureBytes("jpeg")), true,
         true, false, "背景画像: PNG画像ではなく、JPEG画像が返りました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keepOld();
        if (!c.path.empty())
            server->setCanned(c.path, c.canned);
        server->clearRequests();
        const BoardInfoFiles files = GatherBoardInfoFiles(settings, boardUrl(), dir, {}, true);
        if (!c.path.empty())
            server->clearCanned(c.path);
        ASSERT_TRUE(files.ok) << utf8(files.why);
        // On disk, and shown.
        EXPECT_EQ(readFile(dir + "head.txt"), c.headNew ? newHead : oldHead);
        EXPECT_EQ(files.head, c.headNew ? newHead : oldHead);
        EXPECT_TRUE(sameBytes(readFile(dir + "title.gif"), c.titleNew ? newGif : oldGif));
        EXPECT_TRUE(sameBytes(readFile(dir + "back.png"), c.backNew ? newPng : oldPng));
        EXPECT_EQ(files.titlePath, dir + "title.gif");
        EXPECT_EQ(files.backPath, dir + "back.png");
        const std::string said = utf8(BoardInfoStatusText(files));
        if (*c.said == 0) {
            EXPECT_TRUE(files.problems.empty()) << said;
            EXPECT_EQ(said, "看板を取得しました: head.txt、SETTING.TXT、タイトル画像、背景画像");
        } else {
            EXPECT_TRUE(files.stale);
            EXPECT_TRUE(said.starts_with("看板を再取得できなかったため、保存してある内容を表示します: ")) << said;
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
        // The title picture is asked where a browser asks for it.
        if (c.path != "/realtest/SETTING.TXT") {
            const std::vector<std::string> paths = asked();
            EXPECT_NE(std::find(paths.begin(), paths.end(), "/realtest/kanban.gif"), paths.end())
                << testing::PrintToString(paths);
        }
    }
}

// A first showing, nothing kept: only what is what it stands for is written;
// a page in place of a picture leaves no picture file at all. Whatever came
// is shown; only when nothing came is there nothing to show. An empty
// head.txt is rules that say nothing: shown, and nothing kept of it.
TEST_F(BoardInfoGatherTest, WithNothingKeptOnlyWhatIsWhatItStandsForIsWritten)
{
    const std::string page = utf8ToSjis(kMaintenancePage);
    const CannedAnswer busy = answer(503, "text/html", page);
    const struct {
        const char* what;
        std::vector<std::string> paths;
        CannedAnswer canned;
        bool ok;
        bool head, setting, title, back;  // written
        const char* said;
    } cases[] = {
        {"everything comes", {}, {}, true, true, true, true, true,
         "看板を取得しました: head.txt、SETTING.TXT、タイトル画像、背景画像"},
        {"the title picture a page", {"/realtest/kanban.gif"}, answer(200, "image/gif", page), true, true, true, false,
         true, "看板の一部を取得できませんでした: タイトル画像: 画像ではないページが返りました"},
        {"the background of another kind", {"/realtest/back.png"}, answer(200, "image/png", newGif), true, true, true,
         true, false, "看板の一部を取得できませんでした: 背景画像: PNG画像ではなく、GIF画像が返りました"},
        {"head.txt a page", {"/realtest/head.txt"}, answer(200, "text/html", page), true, false, true, true, true,
         "看板の一部を取得できませんでした: head.txt: head.txtではないページが返りました"},
        {"head.txt empty", {"/realtest/head.txt"}, answer(200, "text/plain", ""), true, false, true, true, true,
         "看板を取得しました: head.txt (空)、SETTING.TXT、タイトル画像、背景画像"},
        {"SETTING.TXT a page", {"/realtest/SETTING.TXT"}, answer(200, "text/html", page), true, true, false, false,
         false, "看板の一部を取得できませんでした: SETTING.TXT: SETTING.TXTではないページが返りました"},
        {"head.txt empty and SETTING.TXT busy", {"/realtest/SETTING.TXT"}, busy, true, false, false, false, false,
         "看板の一部を取得できませんでした: SETTING.TXT: HTTP 503"},
        {"nothing comes", {"/realtest/head.txt", "/realtest/SETTING.TXT"}, busy, false, false, false, false, false,
         "看板を取得できませんでした: head.txt: HTTP 503 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        for (const std::string& path : c.paths)
            server->setCanned(path, c.canned);
        if (std::string(c.what).starts_with("head.txt empty and"))
            server->setCanned("/realtest/head.txt", answer(200, "text/plain", "\r\n"));
        const BoardInfoFiles files = GatherBoardInfoFiles(settings, boardUrl(), dir);
        for (const char* path : {"/realtest/head.txt", "/realtest/SETTING.TXT", "/realtest/kanban.gif",
                                 "/realtest/back.png"})
            server->clearCanned(path);
        EXPECT_EQ(files.ok, c.ok);
        EXPECT_FALSE(files.stale);
        EXPECT_EQ(fileExists(dir + "head.txt"), c.head);
        EXPECT_EQ(fileExists(dir + "SETTING.TXT"), c.setting);
        EXPECT_EQ(fileExists(dir + "title.gif"), c.title);
        EXPECT_EQ(fileExists(dir + "back.png"), c.back);
        EXPECT_EQ(files.head, c.head ? newHead : "");
        EXPECT_EQ(files.titlePath.empty(), !c.title);
        EXPECT_EQ(files.backPath.empty(), !c.back);
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "head.txt" || name == "SETTING.TXT" || name == "title.gif" || name == "back.png")
                << name;
        }
        const std::string said = utf8(BoardInfoStatusText(files));
        EXPECT_TRUE(said.starts_with(c.said)) << said;
        if (!c.ok) {
            EXPECT_NE(said.find(" / SETTING.TXT: HTTP 503"), std::string::npos) << said;
        }
        // The sign says what the status bar says of what did not come.
        const std::string note = utf8(BoardInfoSignNote(files));
        const bool cameEmpty = std::string(c.what).starts_with("head.txt empty");
        EXPECT_EQ(note.find("サーバーの head.txt は空でした。") != std::string::npos, cameEmpty) << note;
        EXPECT_EQ(note.empty(), files.problems.empty() && !cameEmpty) << note;
        for (const std::string& p : files.problems)
            EXPECT_NE(note.find(utf8(p)), std::string::npos) << note;
    }
}

// Copies an older run kept that are not what they stand for (a page kept as
// head.txt, a page kept as title.gif) are not shown and are fetched again;
// the kept ones that are serve as they are, and nothing is asked.
TEST_F(BoardInfoGatherTest, KeptCopiesThatAreNotWhatTheyStandForAreFetchedAgain)
{
    writeFile(dir + "head.txt", utf8ToSjis(kMaintenancePage));
    writeFile(dir + "title.gif", utf8ToSjis(kMaintenancePage));
    writeFile(dir + "back.png", oldPng);
    BoardInfoFiles files = GatherBoardInfoFiles(settings, boardUrl(), dir);
    ASSERT_TRUE(files.ok) << utf8(files.why);
    EXPECT_EQ(readFile(dir + "head.txt"), newHead);
    EXPECT_TRUE(sameBytes(readFile(dir + "title.gif"), newGif));
    EXPECT_TRUE(sameBytes(readFile(dir + "back.png"), oldPng)) << "a good kept picture is not asked again";
    EXPECT_EQ(utf8(BoardInfoStatusText(files)),
              "看板を取得しました: head.txt、SETTING.TXT、タイトル画像 (保存してある内容: 背景画像)");

    server->clearRequests();
    files = GatherBoardInfoFiles(settings, boardUrl(), dir);
    ASSERT_TRUE(files.ok);
    EXPECT_EQ(files.head, newHead);
    EXPECT_EQ(server->requestCount(), 0u);
    EXPECT_EQ(utf8(BoardInfoStatusText(files)), "保存してある看板を表示します。");
}

// A sign shown from what is kept, not asked for again, says which of what it
// shows are kept copies, on the sign and in the status bar; one fetched
// again says nothing of it. The window opened from kept copies alone, from
// a kept head.txt with a picture fetched, and again by 再取得.
TEST_F(BoardInfoGatherTest, TheSignSaysWhichPartsShownAreKeptCopies)
{
    const std::string keptNote = "保存してある内容を表示しています (「再取得」でサーバーから取り直します): ";
    const struct {
        const char* what;
        bool title;  // a title picture kept
        bool fetchAgain;
        const char* kept;  // named on the sign; "" nothing
        const char* said;
    } cases[] = {
        {"everything kept", true, false, "head.txt、タイトル画像、背景画像", "保存してある看板を表示します。"},
        {"the title picture fetched", false, false, "head.txt、背景画像",
         "看板を取得しました: SETTING.TXT、タイトル画像 (保存してある内容: head.txt、背景画像)"},
        {"fetched again", true, true, "", "看板を取得しました: head.txt、SETTING.TXT、タイトル画像、背景画像"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        keepOld();
        if (!c.title)
            std::filesystem::remove(dir + "title.gif");
        const BoardInfoFiles files = GatherBoardInfoFiles(settings, boardUrl(), dir, {}, c.fetchAgain);
        ASSERT_TRUE(files.ok) << utf8(files.why);
        EXPECT_TRUE(files.problems.empty());
        EXPECT_EQ(files.head, c.fetchAgain ? newHead : oldHead);
        EXPECT_EQ(utf8(BoardInfoStatusText(files)), c.said);
        const std::string note = utf8(BoardInfoSignNote(files));
        EXPECT_EQ(note, *c.kept ? keptNote + c.kept : std::string());
    }
}

// The picture SETTING.TXT names is asked where a browser asks for it, made
// whole against the address SETTING.TXT came from, redirects included.
TEST_F(BoardInfoGatherTest, PicturesAreAskedWhereABrowserAsksForThem)
{
    const std::string host = server->baseUrl().substr(std::string("http:").size());  // "//127.0.0.1:PORT"
    writeFile(site.file("realtest/img/kanban.gif"), newGif);
    writeFile(site.file("moved/kanban.gif"), newGif);
    writeFile(site.file("moved/SETTING.TXT"), "BBS_TITLE=test\nBBS_TITLE_PICTURE=kanban.gif\n");
    const struct {
        const char* what;
        std::string value;  // BBS_TITLE_PICTURE
        bool settingMoved;  // SETTING.TXT answers 302 to /moved/SETTING.TXT
        const char* asked;
    } cases[] = {
        {"absolute", server->baseUrl() + "/realtest/kanban.gif", false, "/realtest/kanban.gif"},
        {"relative", "kanban.gif", false, "/realtest/kanban.gif"},
        {"relative below", "img/kanban.gif", false, "/realtest/img/kanban.gif"},
        {"from the root", "/realtest/kanban.gif", false, "/realtest/kanban.gif"},
        {"without a scheme", host + "/realtest/kanban.gif", false, "/realtest/kanban.gif"},
        {"where SETTING.TXT went", "", true, "/moved/kanban.gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        writeFile(dir + "back.png", oldPng);
        if (c.settingMoved)
            server->setCanned("/realtest/SETTING.TXT",
                              answer(302, "text/html", "", {{"Location", server->baseUrl() + "/moved/SETTING.TXT"}}));
        else
            server->setCanned("/realtest/SETTING.TXT", answer(200, "text/plain", "BBS_TITLE_PICTURE=" + c.value + "\r\n"));
        server->clearRequests();
        const BoardInfoFiles files = GatherBoardInfoFiles(settings, boardUrl(), dir);
        server->clearCanned("/realtest/SETTING.TXT");
        ASSERT_TRUE(files.ok) << utf8(files.why);
        EXPECT_TRUE(files.problems.empty()) << utf8(BoardInfoStatusText(files));
        const std::vector<std::string> paths = asked();
        EXPECT_NE(std::find(paths.begin(), paths.end(), c.asked), paths.end()) << testing::PrintToString(paths);
        for (const std::string& p : paths)
            EXPECT_EQ(p.find("//"), std::string::npos) << p;
        EXPECT_TRUE(sameBytes(readFile(dir + "title.gif"), newGif));
    }
}

// A redirect of SETTING.TXT or a picture goes where its Location's bytes
// say, read as a browser reads them (UTF-8 as UTF-8, other bytes as they
// came); a Location that is no address ends the fetch, and says so.
TEST_F(BoardInfoGatherTest, ARedirectGoesWhereItsLocationsBytesSay)
{
    const std::string settingTxt = "BBS_TITLE=test\nBBS_TITLE_PICTURE=kanban.gif\n";
    writeFile(site.file("realtest/k.gif"), newGif);
    server->setCanned("/%E7%9C%8B/SETTING.TXT", answer(200, "text/plain", settingTxt));
    server->setCanned("/%8A%C5/SETTING.TXT", answer(200, "text/plain", settingTxt));
    server->setCanned("/%8A%C5/k.gif", answer(200, "image/gif", newGif));
    const struct {
        const char* what;
        BoardInfoPart part;
        const char* location;
        const char* from;  // the address the answer came from (after the board's URL); "" fails
        const char* why;
    } cases[] = {
        {"UTF-8", BoardInfoPart::Settings, "/\xE7\x9C\x8B/SETTING.TXT", "/%E7%9C%8B/SETTING.TXT", ""},
        {"Shift_JIS", BoardInfoPart::Settings, "/\x8A\xC5/SETTING.TXT", "/%8A%C5/SETTING.TXT", ""},
        {"a picture", BoardInfoPart::TitlePicture, "/\x8A\xC5/k.gif", "/%8A%C5/k.gif", ""},
        {"no address", BoardInfoPart::Settings, "http://[::1/SETTING.TXT", "", "転送先のアドレスが読めませんでした http://"},
        {"empty", BoardInfoPart::TitlePicture, "", "", "転送先のアドレスが読めませんでした http://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.part == BoardInfoPart::Settings ? "/realtest/SETTING.TXT" : "/realtest/kanban.gif";
        server->setCanned(path, answer(302, "text/html", "", {{"Location", c.location}}));
        server->clearRequests();
        const BoardInfoAnswer got = FetchBoardInfoFile(settings, c.part, server->baseUrl() + path);
        server->clearCanned(path);
        EXPECT_EQ(got.ok, *c.from != 0) << utf8(got.why);
        if (*c.from) {
            EXPECT_EQ(got.url, server->baseUrl() + c.from);
        } else {
            EXPECT_TRUE(utf8(got.why).starts_with(c.why)) << utf8(got.why);
            for (const std::string& p : asked())
                EXPECT_EQ(p, path) << "nothing asked after a Location that is no address";
        }
    }
}

// Boards write in Shift_JIS, EUC-JP or UTF-8: head.txt and the settings
// page are kept and shown in Shift_JIS whichever came, by what the bytes
// are, whatever charset the server's header names for its text files.
TEST_F(BoardInfoGatherTest, TheRulesAreKeptInShiftJisWhateverTheBoardWritesIn)
{
    const std::string rules = "<b>" + sj("ローカルルール：荒らしは放置") + "</b>";
    const std::string utf8Rules = sjisToQString(rules).toStdString();
    const struct {
        const char* what;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"Shift_JIS", rules, "text/plain"},
        {"EUC-JP", sjis2euc(rules), "text/plain"},
        {"UTF-8", utf8Rules, "text/plain"},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8Rules, "text/plain"},
        {"Shift_JIS said to be UTF-8", rules, "text/plain; charset=utf-8"},
        {"EUC-JP said to be Shift_JIS", sjis2euc(rules), "text/plain; charset=Shift_JIS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->setCanned("/realtest/head.txt", answer(200, c.type, c.bytes));
        std::filesystem::remove_all(dir);
        const BoardInfoFiles files = GatherBoardInfoFiles(settings, boardUrl(), dir);
        ASSERT_TRUE(files.ok) << utf8(files.why);
        EXPECT_EQ(files.head, rules);
        EXPECT_EQ(readFile(dir + "head.txt"), rules);
        // The settings page the window shows reads the same way.
        std::string settingBytes = "BBS_TITLE=" + c.bytes + "\n";
        if (c.bytes.starts_with("\xEF\xBB\xBF"))
            settingBytes = "\xEF\xBB\xBF" "BBS_TITLE=" + c.bytes.substr(3) + "\n";
        server->setCanned("/realtest/SETTING.TXT", answer(200, c.type, settingBytes));
        const BoardInfoAnswer setting =
            FetchBoardInfoFile(settings, BoardInfoPart::Settings, boardUrl() + "SETTING.TXT");
        ASSERT_TRUE(setting.ok) << utf8(setting.why);
        EXPECT_EQ(setting.body, "BBS_TITLE=" + rules + "\n");
        server->clearCanned("/realtest/SETTING.TXT");
    }
}

// The board's texts read in its charset on the board information's road:
// the rules and settings that came shown and kept in Shift_JIS, the charset
// their bytes told handed on for the board to learn (and to read the next
// text in), and a kept copy read back right by a later opening whose fetch
// fails, as after a restart, also one an older version kept as it came.
TEST_F(BoardInfoGatherTest, TheTextsAreReadInTheBoardsCharsetAndTellIt)
{
    const std::string agreed = sj("<b>賛成</b>");
    const std::string settingTxt = sj("BBS_TITLE=賛成\nBBS_TITLE_PICTURE=/realtest/kanban.gif\n");
    const struct {
        const char* what;
        std::string head, setting;  // as the server sends them
        const char* type;
        IncomingCharset known;  // the board's, as its Charset.txt keeps it
        IncomingCharset told;   // for the board to learn
    } cases[] = {
        {"EUC-JP named", sjis2euc(agreed), sjis2euc(settingTxt), "text/plain; charset=EUC-JP", IncomingCharset::Unknown,
         IncomingCharset::Unknown},
        {"EUC-JP named nowhere on an EUC-JP board", sjis2euc(agreed), sjis2euc(settingTxt), "text/plain",
         IncomingCharset::EucJp, IncomingCharset::Unknown},
        // The rules' bytes tell EUC-JP: the settings, named nowhere, are
        // read in it too.
        {"EUC-JP rules that tell it", sjis2euc(sj("<b>実験スレ</b>") + agreed), sjis2euc(settingTxt), "text/plain",
         IncomingCharset::Unknown, IncomingCharset::EucJp},
        {"UTF-8 named", sjisToUtf8(agreed), sjisToUtf8(settingTxt), "text/plain; charset=UTF-8",
         IncomingCharset::EucJp, IncomingCharset::Utf8},
        {"Shift_JIS on a board known for EUC-JP", agreed, settingTxt, "text/plain", IncomingCharset::EucJp,
         IncomingCharset::ShiftJis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        server->setCanned("/realtest/head.txt", answer(200, c.type, c.head));
        server->setCanned("/realtest/SETTING.TXT", answer(200, c.type, c.setting));
        const BoardInfoFiles files = GatherBoardInfoFiles(settings, boardUrl(), dir, {}, false, c.known);
        ASSERT_TRUE(files.ok) << utf8(files.why);
        EXPECT_NE(utf8(files.head).find("<b>賛成</b>"), std::string::npos) << utf8(files.head);
        EXPECT_EQ(readFile(dir + "head.txt"), files.head);
        EXPECT_EQ(utf8(readFile(dir + "SETTING.TXT")), utf8(settingTxt));
        EXPECT_EQ(files.charsetTold, c.told);

        // Opened again with the server failing: the kept copies read back.
        server->setCanned("/realtest/head.txt", answer(503, "text/html", "<html>busy</html>"));
        server->setCanned("/realtest/SETTING.TXT", answer(503, "text/html", "<html>busy</html>"));
        const BoardInfoFiles again = GatherBoardInfoFiles(settings, boardUrl(), dir, {}, true);
        EXPECT_TRUE(again.stale);
        EXPECT_EQ(again.head, files.head);
        EXPECT_EQ(utf8(KeptBoardText(BoardText::Settings, dir)), utf8(settingTxt));
    }

    // Copies an older version kept as they came, in a charset their bytes
    // tell, read in it.
    for (const std::string& kept : {sjis2euc(sj("<b>実験スレ</b>")), sjisToUtf8(sj("<b>実験スレ</b>"))}) {
        writeFile(dir + "head.txt", kept);
        EXPECT_EQ(utf8(KeptBoardText(BoardText::Head, dir)), "<b>実験スレ</b>");
    }
}

}  // namespace
