// Image popups: fetching the picture (limits, errors, redirects), the popup
// window's views and place, and saving with the same-name rule.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QBuffer>
#include <QImage>
#include <QDir>

#include <zlib.h>

#include <chrono>

#include "platform/Sjis.h"
#include "server/TestBbsServer.h"
#include "shared/Settings.h"
#include "support/TestSupport.h"
#include "view/popup/ImageFetch.h"
#include "view/popup/ImagePopup.h"

using namespace testsupport;

namespace {

// A small picture made here: w x h, red.
std::string pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data.toStdString();
}

// A PNG header that claims a canvas of w x h, and nothing behind it.
std::string pngClaiming(uint32_t w, uint32_t h)
{
    std::string png = pngBytes(1, 1);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    put(16, w);  // IHDR width and height
    put(20, h);
    // The chunk's check sum over its type and data, so that only the size is odd.
    put(29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    return png;
}

CannedAnswer answer(int status, const std::string& type, std::string body,
                    std::vector<std::pair<std::string, std::string>> extra = {})
{
    CannedAnswer a;
    a.status = status;
    a.headers = std::move(extra);
    a.headers.emplace_back("Content-Type", type);
    a.body = std::move(body);
    return a;
}

class ImageFetchTest : public ::testing::Test {
protected:
    TestBbsServer server{fixturePath("bbs")};
    TempDir dir;
    void SetUp() override
    {
        resetSettings();
        ASSERT_TRUE(server.start());
        server.setCanned("/img/a.png", answer(200, "image/png", pngBytes(40, 20)));
        server.setCanned("/img/page.png", answer(200, "text/html", "<html>not a picture</html>"));
        server.setCanned("/img/broken.png", answer(200, "image/png", "\x89PNG\r\n\x1a\n broken"));
        server.setCanned("/img/missing.png", answer(404, "text/html", "gone"));
        server.setCanned("/img/huge.png", answer(200, "image/png", std::string(kImageMaxBytes + 1024, 'x')));
        server.setCanned("/img/canvas.png", answer(200, "image/png", pngClaiming(20000, 20000)));
        server.setCanned("/img/moved.png", answer(302, "text/html", "", {{"Location", "/img/a.png"}}));
        server.setCanned("/img/to-file.png",
                         answer(302, "text/html", "", {{"Location", "file:///etc/passwd"}}));
        server.setCanned("/img/slow.png", answer(200, "image/png", pngBytes(400, 400)));
        server.trickleBody("/img/slow.png", 16, 300);
    }
};

TEST_F(ImageFetchTest, FetchGivesThePictureOrAClearText)
{
    struct Case {
        const char* path;
        bool ok;
        const char* errorStart;  // UTF-8
    };
    const Case cases[] = {
        {"/img/a.png", true, ""},
        {"/img/moved.png", true, ""},
        {"/img/page.png", false, "画像ではありません"},
        {"/img/broken.png", false, "画像を表示できません"},
        {"/img/missing.png", false, "画像を読み込めませんでした: HTTP 404"},
        {"/img/huge.png", false, "画像が大きすぎます（20MB まで）"},
        {"/img/canvas.png", false, "画像が大きすぎます（20000x20000"},
        {"/img/to-file.png", false, "画像のアドレスが http と https 以外へ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ImageFetchResult r = FetchImage(server.url(c.path));
        EXPECT_EQ(r.ok, c.ok) << sjisToQString(r.error).toStdString();
        if (c.ok) {
            EXPECT_EQ(r.image.size(), QSize(40, 20));
            EXPECT_TRUE(r.error.empty());
        } else {
            EXPECT_EQ(r.error.rfind(utf8ToSjis(c.errorStart), 0), 0u) << sjisToQString(r.error).toStdString();
            EXPECT_TRUE(r.image.isNull());
        }
    }
}

TEST_F(ImageFetchTest, OnlyWebAddressesAreFetched)
{
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "javascript:alert(1)", ""}) {
        const ImageFetchResult r = FetchImage(url);
        EXPECT_FALSE(r.ok) << url;
        EXPECT_FALSE(r.error.empty()) << url;
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ImageFetchTest, ASlowPictureEndsAtTheTimeLimit)
{
    ImageFetchLimits limits;
    limits.timeoutMs = 700;
    const auto start = std::chrono::steady_clock::now();
    const ImageFetchResult r = FetchImage(server.url("/img/slow.png"), limits);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, utf8ToSjis("画像の読み込みが時間切れになりました。"));
    // The trickle would take minutes whole: only the time limit ends it this soon.
    EXPECT_LT(ms, 60000);
}

// Quitting asks a save still downloading to stop: it stops, and no file is
// left behind.
TEST_F(ImageFetchTest, ASaveStopsWhenCancelled)
{
    testsupport::TempDir dir;
    std::atomic<bool> quit{false};
    ImageFetchLimits limits;
    limits.timeoutMs = 300000;
    limits.cancelled = [&] { return quit.load(); };
    std::thread quitter([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (server.requestCount() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        quit = true;
    });
    const ImageSaveResult r = SaveImageFromUrl(server.url("/img/slow.png"), dir.file("slow.png"), 0, limits);
    quitter.join();
    EXPECT_FALSE(r.saved);
    EXPECT_FALSE(testsupport::fileExists(dir.file("slow.png")));
}

TEST_F(ImageFetchTest, SameNameRuleNumbersTheFileNameOnly)
{
    const std::string folder = dir.path() + "pics.v2/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    writeFile(folder + "a.jpg", "1");
    writeFile(folder + "a(2).jpg", "2");
    writeFile(folder + "noext", "3");
    writeFile(folder + "b.JPG", "4");
    struct Case {
        const char* name;
        int mode;
        std::string target;
    };
    const Case cases[] = {
        {"free.jpg", 1, folder + "free.jpg"},
        {"a.jpg", 0, folder + "a.jpg"},
        {"a.jpg", 1, folder + "a(3).jpg"},
        {"a.jpg", 2, ""},
        {"noext", 1, folder + "noext(2)"},
        {"b.JPG", 1, folder + "b(2).JPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(ImageSaveTarget(folder + c.name, c.mode), c.target);
    }
    // Every numbered name taken: nothing is overwritten.
    for (int n = 2; n <= 999; ++n)
        writeFile(folder + "full(" + std::to_string(n) + ").png", "x");
    writeFile(folder + "full.png", "x");
    EXPECT_EQ(ImageSaveTarget(folder + "full.png", 1), "");
}

TEST_F(ImageFetchTest, SavingWritesOnlyPictures)
{
    writeFile(dir.file("a.png"), "old");
    const ImageSaveResult numbered = SaveImageFromUrl(server.url("/img/a.png"), dir.file("a.png"), 1);
    ASSERT_TRUE(numbered.saved) << numbered.error;
    EXPECT_EQ(numbered.path, dir.file("a(2).png"));
    EXPECT_EQ(readFile(dir.file("a(2).png")), pngBytes(40, 20));
    EXPECT_EQ(readFile(dir.file("a.png")), "old");

    const ImageSaveResult page = SaveImageFromUrl(server.url("/img/page.png"), dir.file("page.png"), 1);
    EXPECT_FALSE(page.saved);
    EXPECT_FALSE(fileExists(dir.file("page.png")));

    const ImageSaveResult kept = SaveImageFromUrl(server.url("/img/a.png"), dir.file("a.png"), 2);
    EXPECT_FALSE(kept.saved);
    EXPECT_EQ(readFile(dir.file("a.png")), "old");
}

class ImagePopupTest : public ImageFetchTest {
protected:
    void TearDown() override
    {
        if (ImagePopup* p = CurrentImagePopup())
            delete p;
    }
};

TEST(ImagePopupPlace, SmallViewSitsAtThePointerAndStaysOnTheScreen)
{
    const QSize size(350, 250);
    EXPECT_EQ(ImagePopupSmallGeometry({500, 400}, size, 1920, 0, 0), QRect(490, 151, 350, 250));
    // Above the screen's top: 5 from it.
    EXPECT_EQ(ImagePopupSmallGeometry({500, 100}, size, 1920, 0, 0).top(), 5);
    // Past the right edge: against it.
    EXPECT_EQ(ImagePopupSmallGeometry({1900, 400}, size, 1920, 0, 0).left(), 1920 - 350);
    // The offsets come last.
    EXPECT_EQ(ImagePopupSmallGeometry({500, 400}, size, 1920, 7, -3).topLeft(), QPoint(487, 158));
}

TEST_F(ImagePopupTest, ShowsThePictureAtTheSmallWidthWithoutHoldingTheWindow)
{
    server.stallBody("/img/a.png", 10, 400);
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    ASSERT_NE(popup, nullptr);
    // The window is back at once, the picture still on its way.
    EXPECT_TRUE(popup->loading());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->geometry(), QRect(390, 51, 350, 250));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    EXPECT_TRUE(popup->hasImage());
    EXPECT_EQ(popup->shownImageWidth(), Cfg.HtmlHint.Image_Width_S);
    EXPECT_EQ(popup->ImageFileName(), "a.png");
    // The window closes around the picture, its bottom edge by the pointer;
    // the stored size is the user's and stays.
    EXPECT_LT(popup->width(), 350);
    EXPECT_GE(popup->width(), popup->shownImageWidth());
    EXPECT_LT(popup->width(), popup->shownImageWidth() + 20);
    EXPECT_EQ(popup->geometry().bottom(), 300);
    EXPECT_EQ(Cfg.HtmlHint.Form_Width, 350);
    EXPECT_EQ(Cfg.HtmlHint.Form_Height, 250);

    // Enlarged: the picture's own width, at the enlarged size.
    popup->setEnlarged(true);
    EXPECT_EQ(popup->shownImageWidth(), 40);
    EXPECT_EQ(popup->size(), QSize(Cfg.HtmlHint.Form_Width_L, Cfg.HtmlHint.Form_Height_L));

    // A second link goes into the open popup, where it stands.
    const QPoint place = popup->pos();
    EXPECT_EQ(ShowImagePopup(server.url("/img/page.png"), QPoint(10, 10)), popup);
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    EXPECT_FALSE(popup->hasImage());
    EXPECT_TRUE(popup->messageText().startsWith(QStringLiteral("画像ではありません")));
    EXPECT_EQ(popup->pos(), place);
}

TEST_F(ImagePopupTest, FullWidthFitsThePictureToTheWindowAndPinningIsKept)
{
    Cfg.HtmlHint.NoClose = true;
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    EXPECT_TRUE(popup->pinned());
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    popup->setFullWidth(true);
    EXPECT_TRUE(Cfg.HtmlHint.HtmlHintAutoWidth);
    EXPECT_GT(popup->shownImageWidth(), Cfg.HtmlHint.Image_Width_S);
    EXPECT_LE(popup->shownImageWidth(), popup->width());
    popup->setPinned(false);
    EXPECT_FALSE(Cfg.HtmlHint.NoClose);
}

TEST_F(ImagePopupTest, EnlargedViewOpensAtItsStoredPlace)
{
    Cfg.HtmlHint.SmallImage = false;
    Cfg.HtmlHint.Form_Left_L = 30;
    Cfg.HtmlHint.Form_Top_L = 40;
    Cfg.HtmlHint.Form_Width_L = 500;
    Cfg.HtmlHint.Form_Height_L = 300;
    ImagePopup* popup = ShowImagePopup(server.url("/img/huge.png"), QPoint(400, 300));
    EXPECT_TRUE(popup->enlarged());
    EXPECT_EQ(popup->geometry(), QRect(30, 40, 500, 300));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    EXPECT_TRUE(popup->messageText().startsWith(QStringLiteral("画像が大きすぎます")));
}

TEST_F(ImagePopupTest, SavingFromThePopupKeepsTheFolder)
{
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    int saved = 0;
    QObject::connect(popup, &ImagePopup::savedTo, [&saved] { ++saved; });
    popup->saveTo(dir.file("x.png"));
    ASSERT_TRUE(spinUntil([&] { return saved == 1; }));
    EXPECT_EQ(readFile(dir.file("x.png")), pngBytes(40, 20));
    EXPECT_EQ(Cfg.Frm_C.ImageSavePath, dir.path().substr(0, dir.path().size() - 1));
}

}  // namespace
