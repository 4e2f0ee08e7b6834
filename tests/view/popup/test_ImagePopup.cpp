// Image popups: fetching the picture (limits, errors, redirects), the popup
// window's views and place, and saving with the same-name rule.
#include <gtest/gtest.h>

#include <QAction>
#include <atomic>
#include <thread>

#include <QBuffer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QCursor>
#include <QPointer>
#include <QToolBar>
#include <QWidgetAction>
#include <QImage>
#include <QDir>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "server/TestBbsServer.h"
#include "shared/settings/Settings.h"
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
        server.setCanned("/img/tall.png", answer(200, "image/png", pngBytes(40, 60)));
        server.setCanned("/img/page.png", answer(200, "text/html", "<html>not a picture</html>"));
        server.setCanned("/img/broken.png", answer(200, "image/png", "\x89PNG\r\n\x1a\n broken"));
        server.setCanned("/img/missing.png", answer(404, "text/html", "gone"));
        server.setCanned("/img/huge.png", answer(200, "image/png", std::string(kImageMaxBytes + 1024, 'x')));
        server.setCanned("/img/canvas.png", answer(200, "image/png", pngClaiming(20000, 20000)));
        server.setCanned("/img/moved.png", answer(302, "text/html", "", {{"Location", "/img/a.png"}}));
        server.setCanned("/img/to-file.png",
                         answer(302, "text/html", "", {{"Location", "file:///etc/passwd"}}));
        // A Location in UTF-8, in Shift_JIS (its bytes go as they came), and
        // one that is no address.
        server.setCanned("/img/%E7%9C%8B.png", answer(200, "image/png", pngBytes(40, 20)));
        server.setCanned("/img/%8A%C5.png", answer(200, "image/png", pngBytes(40, 20)));
        server.setCanned("/img/to-utf8.png", answer(302, "text/html", "", {{"Location", "/img/\xE7\x9C\x8B.png"}}));
        server.setCanned("/img/to-sjis.png", answer(302, "text/html", "", {{"Location", "/img/\x8A\xC5.png"}}));
        server.setCanned("/img/to-nowhere.png", answer(302, "text/html", "", {{"Location", "http://[::1/a.png"}}));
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
        {"/img/to-utf8.png", true, ""},
        {"/img/to-sjis.png", true, ""},
        {"/img/to-nowhere.png", false, "画像の転送先のアドレスが読めませんでした"},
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
    EXPECT_LT(ms, testsupport::kLiveness);
}

TEST_F(ImageFetchTest, AFetchNoLongerWantedEndsAtOnce)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    ImageFetchLimits limits;
    limits.cancel = cancel;
    std::thread stopper([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kLiveness);
        while (server.requestCount() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        *cancel = true;
    });
    // The trickle would take minutes and the time limit half a minute: only
    // the cancel ends it with this text.
    const ImageFetchResult r = FetchImage(server.url("/img/slow.png"), limits);
    stopper.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, utf8ToSjis("画像の読み込みを中止しました。"));
}

TEST_F(ImageFetchTest, JobsThatGoStopTheirWorkAndReportNothing)
{
    auto* owner = new QObject;
    bool done = false;
    SaveImagesToFolder(ImageJobsOf(owner), {server.url("/img/slow.png"), server.url("/img/a.png")},
                       dir.path(), 1, [](const ImageSaveProgress&) {}, [&done](int) { done = true; });
    ASSERT_TRUE(spinUntil([&] { return server.requestCount() > 0; }));
    delete owner;  // stops the save and waits for it
    // Whatever the stopped work could still report is queued by now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    EXPECT_FALSE(fileExists(dir.file("slow.png")));
    EXPECT_FALSE(fileExists(dir.file("a.png"))) << "the rest is not fetched";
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

// A name longer than a file name may be is cut at the end of its stem,
// never inside a character, the extension kept; a numbered name fits too.
TEST_F(ImageFetchTest, ANameTooLongForTheDiskIsCutBeforeItsExtension)
{
    std::string kanji;
    for (int i = 0; i < 100; ++i)
        kanji += "表";  // three bytes each on disk
    const std::string folder = dir.path();
    const std::string target = ImageSaveTarget(folder + kanji + ".jpg", 1);
    const std::string name = target.substr(folder.size());
    EXPECT_EQ(name, kanji.substr(0, 83 * 3) + ".jpg");  // 251 bytes are left: 83 whole characters
    EXPECT_LE(name.size(), 255u);
    writeFile(target, "first");
    const std::string numbered = ImageSaveTarget(folder + kanji + ".jpg", 1).substr(folder.size());
    EXPECT_EQ(numbered, kanji.substr(0, 82 * 3) + "(2).jpg");
    writeFile(folder + numbered, "second");
    EXPECT_EQ(readFile(folder + numbered), "second");
    EXPECT_EQ(readFile(target), "first");

    // Plain letters are cut to the byte; a name without an extension at its end.
    const std::string letters(300, 'a');
    EXPECT_EQ(ImageSaveTarget(folder + letters + ".png", 1), folder + letters.substr(0, 251) + ".png");
    EXPECT_EQ(ImageSaveTarget(folder + letters, 1), folder + letters.substr(0, 255));
}

TEST(ImageFileNameOfUrlLength, AJapaneseNameLongerThanTheDiskTakesIsShortened)
{
    std::string kanji;
    for (int i = 0; i < 100; ++i)
        kanji += "表";
    const std::string name = ImageFileNameOfUrl("http://h/p/" + utf8ToSjis(kanji + ".jpg"));
    EXPECT_EQ(name, kanji.substr(0, 83 * 3) + ".jpg");
    // Short names stay whole.
    EXPECT_EQ(ImageFileNameOfUrl("http://h/p/" + utf8ToSjis("表.jpg")), "表.jpg");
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

TEST_F(ImageFetchTest, PicturesUpToTwentyMegabytesAreSaved)
{
    // Past the client's page cap, within the pictures' own.
    const std::string big(10 * 1024 * 1024, 'j');
    server.setCanned("/img/big.jpg", answer(200, "image/jpeg", big));
    const ImageSaveResult r = SaveImageFromUrl(server.url("/img/big.jpg"), dir.file("big.jpg"), 1);
    ASSERT_TRUE(r.saved) << sjisToQString(r.error).toStdString();
    EXPECT_EQ(readFile(dir.file("big.jpg")).size(), big.size());
}

TEST_F(ImageFetchTest, NamesUpToTheFileSystemLimitAreSaved)
{
    for (const size_t length : {246u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".png";
        const ImageSaveResult r = SaveImageFromUrl(server.url("/img/a.png"), dir.file(name), 1);
        ASSERT_TRUE(r.saved) << sjisToQString(r.error).toStdString();
        EXPECT_EQ(readFile(dir.file(name)), pngBytes(40, 20));
    }
}

TEST_F(ImageFetchTest, ASaveSweepsTheLeftoversOfAKilledSaveInItsFolder)
{
    namespace fs = std::filesystem;
    // A picture folder outside the data root, with a Japanese name.
    const std::string folder = dir.file("保存画像/");
    writeFile(folder + ".zavel2~old.jpg.tmpAbC123", std::string(1024, 'x'));
    writeFile(folder + "notes.tmp", "the user's own");
    // Another program's file, as old, that merely ends the way ours do.
    writeFile(folder + "holiday.tmp2024ab", "another program's");
    for (const char* old : {".zavel2~old.jpg.tmpAbC123", "holiday.tmp2024ab"})
        fs::last_write_time(fs::u8path(folder + old), fs::file_time_type::clock::now() - std::chrono::hours(2));
    const ImageSaveResult r = SaveImageFromUrl(server.url("/img/a.png"), folder + "a.png", 1);
    ASSERT_TRUE(r.saved) << sjisToQString(r.error).toStdString();
    EXPECT_FALSE(fileExists(folder + ".zavel2~old.jpg.tmpAbC123"));
    EXPECT_TRUE(fileExists(folder + "notes.tmp"));
    EXPECT_EQ(readFile(folder + "holiday.tmp2024ab"), "another program's");
    EXPECT_EQ(readFile(folder + "a.png"), pngBytes(40, 20));
}

TEST_F(ImageFetchTest, TheSaveFolderIsKeptAsTextAndUsedOnDisk)
{
    // The setting holds Shift_JIS text; the dialogs and the files take the
    // folder in the file system's form.
    const std::string folder = dir.file("画像フォルダ/表示/");
    KeepImageSaveFolder(folder);
    EXPECT_EQ(Cfg.Frm_C.ImageSavePath, utf8ToSjis(folder));
    EXPECT_EQ(ImageSaveFolder(), folder);
    Cfg.Frm_C.ImageSavePath = utf8ToSjis(dir.file("ソフト"));
    EXPECT_EQ(ImageSaveFolder(), dir.file("ソフト/"));
    // None kept: the data root, a name on disk already.
    Cfg.ExePath = dir.file("データ/");
    Cfg.Frm_C.ImageSavePath.clear();
    EXPECT_EQ(ImageSaveFolder(), dir.file("データ/"));
}

// Keys typed into an edit, one by one, as the user types them.
void typeInto(QWidget* edit, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + ch.digitValue(), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(edit, &press);
    }
}

// Where the user drags the window: its inside's place, as the window manager reports it.
void moveInside(QWidget* w, int x, int y) { w->setGeometry(QRect(QPoint(x, y), w->size())); }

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
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        QPoint cursor;
        QRect area;
        QPoint offsets;  // vertical, horizontal
        QRect expected;
    } cases[] = {
        {"bottom by the pointer, 10 px left of it", {500, 400}, screen, {}, {490, 151, 350, 250}},
        {"above the screen's top: 5 below it", {500, 100}, screen, {}, {490, 5, 350, 250}},
        {"past the right edge: against it", {1900, 400}, screen, {}, {1920 - 350, 151, 350, 250}},
        {"past the left edge: against it", {3, 400}, screen, {}, {0, 151, 350, 250}},
        {"offsets past the bottom: against it", {500, 1070}, screen, {40, 0}, {490, 1080 - 250, 350, 250}},
        {"the offsets move it", {500, 400}, screen, {7, -3}, {487, 158, 350, 250}},
        {"a screen above the primary: its own top", {500, -900}, QRect(0, -1000, 1920, 1000), {},
         {490, -995, 350, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImagePopupSmallGeometry(c.cursor, size, c.area, c.offsets.x(), c.offsets.y()), c.expected);
    }
}

TEST_F(ImagePopupTest, ShowsThePictureAtTheSmallWidthWithoutHoldingTheWindow)
{
    server.stallBody("/img/a.png", 10, 400);
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    ASSERT_NE(popup, nullptr);
    // The window is back at once, the picture still on its way.
    EXPECT_TRUE(popup->loading());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->frameGeometry().topLeft(), QPoint(390, 300 - popup->frameGeometry().height() + 1));
    EXPECT_EQ(popup->size(), QSize(350, 250));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    EXPECT_TRUE(popup->hasImage());
    EXPECT_EQ(popup->shownImageWidth(), Cfg.HtmlHint.Image_Width_S);
    EXPECT_EQ(popup->ImageFileName(), "a.png");
    // The window closes around the picture, its bottom edge by the pointer,
    // never narrower than its tool bar; the stored size is the user's and stays.
    EXPECT_LT(popup->height(), 250);
    EXPECT_GE(popup->height(), popup->ToolBar1->sizeHint().height() + 20);
    EXPECT_LE(popup->width(), 350);
    EXPECT_GE(popup->width(), std::min(350, popup->ToolBar1->sizeHint().width()));
    EXPECT_EQ(popup->frameGeometry().bottom(), 300);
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
    EXPECT_EQ(popup->geometry().topLeft(), QPoint(30, 40));
    EXPECT_EQ(popup->size(), QSize(500, 300));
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

// A picture save goes on after its popup has closed (as the pointer leaves
// it), so the stop command is what ends one that a server holds: the transfer
// ends at once, the file it would have replaced stays as it was, and the
// status bar says the save was stopped.
TEST_F(ImagePopupTest, TheStopEndsASaveThatOutlivesItsPopupAndWritesNothing)
{
    testsupport::MainStatusPane status;
    writeFile(dir.file("x.png"), "old");
    Cfg.Frm_C.ImageSameNameSave = 0;  // a save that ran would overwrite it
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    server.clearRequests();
    server.stallBody("/img/a.png", 10, testsupport::kBeyondLiveness);
    popup->saveTo(dir.file("x.png"));
    EXPECT_EQ(status.text, utf8ToSjis("画像を保存しています: x.png"));
    ASSERT_TRUE(spinUntil([&] {
        for (const RecordedRequest& r : server.requests())
            if (r.path == "/img/a.png" && !r.sentBody.empty())
                return true;
        return false;
    })) << "the picture is on its way";
    popup->close();  // the popup goes; its save does not
    StopImagePopupSaves();
    // The stall lasts five minutes: only the stop ends the save this soon.
    EXPECT_TRUE(spinUntil([&] { return status.text == utf8ToSjis("画像の保存を中止しました。"); }))
        << sjisToUtf8(status.text);
    EXPECT_EQ(readFile(dir.file("x.png")), "old");
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("x.png")})
        << "no other file, nor a temporary one, is left";
    server.releaseStalls();

    // Stopping when nothing is saved changes nothing; a later save runs, and
    // a stopped one in a popup still open tells the popup.
    StopImagePopupSaves();
    popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    QString savedAs;
    QObject::connect(popup, &ImagePopup::savedTo, [&savedAs](const QString& path) { savedAs = path; });
    popup->saveTo(dir.file("x.png"));
    ASSERT_TRUE(spinUntil([&] { return !savedAs.isEmpty(); }));
    EXPECT_EQ(readFile(dir.file("x.png")), pngBytes(40, 20));
    server.stallBody("/img/a.png", 10, testsupport::kBeyondLiveness);
    QString failed;
    QObject::connect(popup, &ImagePopup::saveFailed, [&failed](const QString& message) { failed = message; });
    popup->saveTo(dir.file("y.png"));
    StopImagePopupSaves();
    EXPECT_TRUE(spinUntil([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed, QStringLiteral("画像の保存を中止しました。"));
    EXPECT_FALSE(fileExists(dir.file("y.png")));
    server.releaseStalls();
}

TEST_F(ImagePopupTest, IsASizeableWindowWithACaptionAndItsToolBar)
{
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    EXPECT_FALSE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(popup->windowType(), Qt::Tool);
    EXPECT_FALSE(popup->windowTitle().isEmpty());
    EXPECT_NE(popup->maximumSize(), popup->minimumSize()) << "sizeable";

    std::vector<std::string> order;
    for (QAction* a : popup->ToolBar1->actions()) {
        if (a->isSeparator())
            order.push_back("|");
        else if (QWidget* w = popup->ToolBar1->widgetForAction(a); w && dynamic_cast<QWidgetAction*>(a))
            order.push_back(w->objectName().toStdString());
        else
            order.push_back(a->objectName().toStdString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ActImageClose", "|", "ActImageFullSize", "ActImageFullWidth",
                                               "ActImageSave", "ActImageConfig", "|", "EdtWidth", "EdtHeight",
                                               "ActNoClose"}));
    struct Case {
        QAction* action;
        const char* caption;
        const char* hint;
        bool checkable;
    };
    const Case cases[] = {
        {popup->ActImageClose, "閉じる(&X)", "閉じる", false},
        {popup->ActImageFullSize, "拡大表示(&B)", "拡大表示", true},
        {popup->ActImageFullWidth, "横幅を合わせる(&W)", "ウィンド幅に合わせる", true},
        {popup->ActImageSave, "画像を保存(&S)", "画像を保存", false},
        {popup->ActImageConfig, "設定(&O)...", "設定", false},
        {popup->ActNoClose, "自動クローズ禁止(&C)", "自動クローズ禁止", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.action->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(c.action->isCheckable(), c.checkable);
        EXPECT_FALSE(c.action->icon().isNull());
    }
    EXPECT_EQ(popup->EdtWidth->toolTip(), QStringLiteral("幅"));
    EXPECT_EQ(popup->EdtHeight->toolTip(), QStringLiteral("高さ"));
    EXPECT_EQ(popup->EdtWidth->minimum(), 0);
    EXPECT_EQ(popup->EdtWidth->maximum(), 1200);
    EXPECT_EQ(popup->EdtHeight->minimum(), 100);
    EXPECT_EQ(popup->EdtHeight->maximum(), 1200);
    // Every control in reach at the stored small size.
    EXPECT_LE(popup->ToolBar1->sizeHint().width(), Cfg.HtmlHint.Form_Width);

    // The close button closes it.
    popup->ActImageClose->trigger();
    ASSERT_TRUE(spinUntil([] { return CurrentImagePopup() == nullptr; }));
}

TEST_F(ImagePopupTest, ResizingKeepsTheSizeOfTheViewShownAndTheBoxesFollowAndSetIt)
{
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));

    // By the border, as the user drags it.
    popup->resize(380, 260);
    EXPECT_EQ(Cfg.HtmlHint.Form_Width, 380);
    EXPECT_EQ(Cfg.HtmlHint.Form_Height, 260);
    EXPECT_EQ(popup->EdtWidth->value(), 380);
    EXPECT_EQ(popup->EdtHeight->value(), 260);

    // By the boxes: the arrows, and typing ended with Enter.
    popup->EdtWidth->stepBy(5);
    EXPECT_EQ(popup->width(), 385);
    EXPECT_EQ(Cfg.HtmlHint.Form_Width, 385);
    popup->EdtHeight->findChild<QLineEdit*>()->setText(QStringLiteral("300"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(popup->EdtHeight, &enter);
    EXPECT_EQ(popup->height(), 300);
    EXPECT_EQ(Cfg.HtmlHint.Form_Height, 300);
    // A blank box ignores Enter.
    popup->EdtHeight->findChild<QLineEdit*>()->setText(QString());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(popup->EdtHeight, &again);
    EXPECT_EQ(popup->height(), 300);
    EXPECT_EQ(Cfg.HtmlHint.Form_Height, 300);

    // Maximised, neither size nor place is recorded.
    const QPoint placeBefore(Cfg.HtmlHint.Form_Left, Cfg.HtmlHint.Form_Top);
    ASSERT_NE(placeBefore, QPoint(0, 0));
    popup->showMaximized();
    ASSERT_TRUE(spinUntil([popup] { return popup->isMaximized() && popup->width() > 385; }));
    EXPECT_EQ(Cfg.HtmlHint.Form_Width, 385);
    EXPECT_EQ(Cfg.HtmlHint.Form_Height, 300);
    EXPECT_EQ(QPoint(Cfg.HtmlHint.Form_Left, Cfg.HtmlHint.Form_Top), placeBefore);
    popup->showNormal();
    ASSERT_TRUE(spinUntil([popup] { return !popup->isMaximized(); }));

    // The enlarged view from the tool bar: its own stored size, which its
    // resizes change, and back to the small view at its stored place.
    Cfg.HtmlHint.Form_Left = 60;
    Cfg.HtmlHint.Form_Top = 70;
    popup->ActImageFullSize->trigger();
    EXPECT_TRUE(popup->enlarged());
    EXPECT_EQ(popup->size(), QSize(Cfg.HtmlHint.Form_Width_L, Cfg.HtmlHint.Form_Height_L));
    EXPECT_EQ(popup->shownImageWidth(), 40);
    popup->resize(640, 480);
    EXPECT_EQ(Cfg.HtmlHint.Form_Width_L, 640);
    EXPECT_EQ(Cfg.HtmlHint.Form_Height_L, 480);
    EXPECT_EQ(Cfg.HtmlHint.Form_Width, 385);
    popup->ActImageFullSize->trigger();
    EXPECT_FALSE(popup->enlarged());
    EXPECT_EQ(popup->geometry().topLeft(), QPoint(60, 70 + 300 - popup->height())) << "the bottom edge stays as placed";
    EXPECT_EQ(popup->shownImageWidth(), Cfg.HtmlHint.Image_Width_S);
    EXPECT_EQ(Cfg.HtmlHint.Form_Width, 385);
    EXPECT_EQ(Cfg.HtmlHint.Form_Height, 300);

    // Closing keeps the size it had.
    popup->resize(390, 310);
    popup->close();
    EXPECT_EQ(Cfg.HtmlHint.Form_Width, 390);
}

// A value typed into either box is applied by Enter and by leaving the box,
// also the value the box held when the window changed size under the typing.
TEST_F(ImagePopupTest, TypedSizesAreAppliedByEnterAndByLeavingTheBox)
{
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    popup->resize(380, 260);
    popup->activateWindow();
    ASSERT_TRUE(spinUntil([popup] { return popup->isActiveWindow(); }));
    struct Case {
        bool width;    // else the height box
        bool byEnter;  // else by leaving it for the other box
        bool resizedMeanwhile;
        int value;
    };
    const Case cases[] = {
        {true, true, false, 401},   {true, false, false, 412},  {false, true, false, 303},
        {false, false, false, 314}, {true, true, true, 0},      {true, false, true, 0},
        {false, true, true, 0},     {false, false, true, 0},
    };
    for (const Case& c : cases) {
        QSpinBox* box = c.width ? popup->EdtWidth : popup->EdtHeight;
        QSpinBox* other = c.width ? popup->EdtHeight : popup->EdtWidth;
        SCOPED_TRACE(box->objectName().toStdString() + (c.byEnter ? " Enter" : " leaving") +
                     (c.resizedMeanwhile ? ", resized meanwhile" : ""));
        box->setFocus();
        ASSERT_TRUE(spinUntil([&] { return box->hasFocus(); }));
        QLineEdit* edit = box->findChild<QLineEdit*>();
        edit->selectAll();
        // Resized meanwhile: the box's own value typed, the window at another size.
        const QString typed = QString::number(c.resizedMeanwhile ? box->value() : c.value);
        typeInto(edit, typed.left(1));
        if (c.resizedMeanwhile)
            popup->resize(popup->size() - QSize(17, 17));
        typeInto(edit, typed.mid(1));
        ASSERT_EQ(edit->text(), typed);
        if (c.byEnter) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &enter);
        } else {
            other->setFocus();
            ASSERT_TRUE(spinUntil([&] { return other->hasFocus(); }));
        }
        const int now = c.width ? popup->width() : popup->height();
        EXPECT_EQ(now, typed.toInt());
        const int stored = c.width ? Cfg.HtmlHint.Form_Width : Cfg.HtmlHint.Form_Height;
        EXPECT_EQ(stored, typed.toInt());
    }
}

// The pointer leaving the popup closes only the small view that is not pinned.
TEST_F(ImagePopupTest, ThePointerLeavingClosesOnlyASmallUnpinnedPopup)
{
    struct Case {
        const char* name;
        bool pinned;
        bool enlarged;
        bool closes;
    };
    // The pointer goes back where it was: other tests read it.
    struct PointerBack {
        QPoint at = QCursor::pos();
        ~PointerBack() { QCursor::setPos(at); }
    } pointerBack;
    const Case cases[] = {
        {"small", false, false, true},
        {"small, pinned", true, false, false},
        {"enlarged", false, true, false},
        {"enlarged, pinned", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cfg.HtmlHint.NoClose = c.pinned;
        Cfg.HtmlHint.SmallImage = !c.enlarged;
        QPointer<ImagePopup> popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
        ASSERT_TRUE(spinUntil([&] { return !popup->loading(); }));
        ASSERT_EQ(popup->pinned(), c.pinned);
        // Away from the window, then the window hears of it.
        QCursor::setPos(popup->frameGeometry().bottomRight() + QPoint(200, 200));
        ASSERT_FALSE(popup->frameGeometry().contains(QCursor::pos()));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(popup, &leave);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(popup.isNull(), c.closes);
        delete popup.data();
    }
}

// A popup closed around a small picture leaves the user's size as it was:
// the next popup opens at it.
TEST_F(ImagePopupTest, ClosingAroundASmallPictureKeepsTheUsersSize)
{
    Cfg.HtmlHint.Form_Width = 420;
    Cfg.HtmlHint.Form_Height = 320;
    QPointer<ImagePopup> popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    ASSERT_TRUE(spinUntil([&] { return !popup->loading(); }));
    ASSERT_LT(popup->height(), 320) << "closed around the picture";
    const QSize fitted = popup->size();
    // A taller picture in the same popup: it closes around it at a third size.
    popup->ShowImage(server.url("/img/tall.png"));
    ASSERT_TRUE(spinUntil([&] { return !popup->loading(); }));
    const QSize refitted = popup->size();
    ASSERT_NE(refitted, fitted);
    ASSERT_NE(refitted, QSize(420, 320));
    // A window manager answers each of the popup's own changes late, after
    // the next one: first with the size it opened at, then with each size it
    // closed around. None is the user's.
    popup->resize(420, 320);
    popup->resize(fitted);
    popup->resize(refitted);
    EXPECT_EQ(QSize(Cfg.HtmlHint.Form_Width, Cfg.HtmlHint.Form_Height), QSize(420, 320));
    popup->showMaximized();
    ASSERT_TRUE(spinUntil([&] { return popup->isMaximized(); }));
    popup->showNormal();
    ASSERT_TRUE(spinUntil([&] { return !popup->isMaximized(); }));
    popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(popup.isNull());
    EXPECT_EQ(Cfg.HtmlHint.Form_Width, 420);
    EXPECT_EQ(Cfg.HtmlHint.Form_Height, 320);

    popup = ShowImagePopup(server.url("/img/page.png"), QPoint(400, 300));
    EXPECT_EQ(popup->size(), QSize(420, 320));
    ASSERT_TRUE(spinUntil([&] { return !popup->loading(); }));
    // The sizes the user gives the window are kept.
    popup->resize(300, 200);
    EXPECT_EQ(QSize(Cfg.HtmlHint.Form_Width, Cfg.HtmlHint.Form_Height), QSize(300, 200));
    popup->resize(430, 330);
    EXPECT_EQ(QSize(Cfg.HtmlHint.Form_Width, Cfg.HtmlHint.Form_Height), QSize(430, 330));
}

// Taken down with the focus in a size box, the popup hears nothing from the
// box on its way out (a sanitizer build reports the call otherwise).
TEST_F(ImagePopupTest, APopupTakenDownWithTheFocusInASizeBoxIsNotCalledOnItsWayOut)
{
    for (const char* name : {"EdtWidth", "EdtHeight"}) {
        SCOPED_TRACE(name);
        QPointer<ImagePopup> popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
        ASSERT_TRUE(spinUntil([&] { return !popup->loading(); }));
        popup->activateWindow();
        ASSERT_TRUE(spinUntil([&] { return popup->isActiveWindow(); }));
        auto* box = popup->findChild<QSpinBox*>(QLatin1String(name));
        box->setFocus();
        ASSERT_TRUE(spinUntil([&] { return box->hasFocus(); }));
        // A value typed and not yet applied.
        QLineEdit* edit = box->findChild<QLineEdit*>();
        edit->selectAll();
        typeInto(edit, QStringLiteral("333"));
        delete popup.data();
        EXPECT_EQ(CurrentImagePopup(), nullptr);
    }
}

TEST_F(ImagePopupTest, MovesAreKeptForTheSmallViewAndForTheEnlargedOneOnlyWhilePinned)
{
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    moveInside(popup, 100, 120);
    EXPECT_EQ(Cfg.HtmlHint.Form_Left, 100);
    EXPECT_EQ(Cfg.HtmlHint.Form_Top, 120);

    Cfg.HtmlHint.Form_Left_L = 5;
    Cfg.HtmlHint.Form_Top_L = 6;
    popup->ActImageFullSize->trigger();
    EXPECT_EQ(popup->geometry().topLeft(), QPoint(100, 120)) << "unpinned, the enlarged view opens where the window is";
    moveInside(popup, 200, 210);
    EXPECT_EQ(Cfg.HtmlHint.Form_Left_L, 5);
    EXPECT_EQ(Cfg.HtmlHint.Form_Left, 100);

    popup->ActNoClose->trigger();
    EXPECT_TRUE(popup->pinned());
    EXPECT_TRUE(Cfg.HtmlHint.NoClose);
    moveInside(popup, 220, 230);
    EXPECT_EQ(Cfg.HtmlHint.Form_Left_L, 220);
    EXPECT_EQ(Cfg.HtmlHint.Form_Top_L, 230);

    // Pinned, going back and enlarging again takes the stored enlarged place.
    popup->ActImageFullSize->trigger();
    moveInside(popup, 150, 160);
    popup->ActImageFullSize->trigger();
    EXPECT_EQ(popup->geometry().topLeft(), QPoint(220, 230));
    EXPECT_EQ(Cfg.HtmlHint.Form_Left, 150);
}

TEST_F(ImagePopupTest, TheSaveButtonSavesThePictureByTheSameNameRule)
{
    writeFile(dir.file("a.png"), "old");
    Cfg.Frm_C.ImageSameNameSave = 1;
    Cfg.Frm_C.ImageSavePath = utf8ToSjis(dir.path());
    ImagePopup* popup = ShowImagePopup(server.url("/img/a.png"), QPoint(400, 300));
    EXPECT_FALSE(popup->ActImageSave->isEnabled()) << "nothing to save while the picture loads";
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    ASSERT_TRUE(popup->ActImageSave->isEnabled());
    QString proposed;
    popup->chooseSaveFile = [&](const QString& start) {
        proposed = start;
        return QString::fromStdString(dir.file("a.png"));
    };
    QString savedAs;
    QObject::connect(popup, &ImagePopup::savedTo, [&savedAs](const QString& path) { savedAs = path; });
    popup->ActImageSave->trigger();
    EXPECT_EQ(proposed, QString::fromStdString(dir.file("a.png")));
    ASSERT_TRUE(spinUntil([&] { return !savedAs.isEmpty(); }));
    EXPECT_EQ(savedAs, QString::fromStdString(dir.file("a(2).png")));
    EXPECT_EQ(readFile(dir.file("a(2).png")), pngBytes(40, 20));
    EXPECT_EQ(readFile(dir.file("a.png")), "old");

    // Cancelling the dialog saves nothing.
    popup->chooseSaveFile = [](const QString&) { return QString(); };
    popup->ActImageSave->trigger();
    EXPECT_FALSE(fileExists(dir.file("a(3).png")));

    // A page in place of a picture leaves nothing to save.
    popup->ShowImage(server.url("/img/page.png"));
    ASSERT_TRUE(spinUntil([popup] { return !popup->loading(); }));
    EXPECT_FALSE(popup->ActImageSave->isEnabled());
}

}  // namespace
