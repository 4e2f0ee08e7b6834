// The program's picture for the splash and the about box: the sources in
// order, refused pictures giving way to the built-in one, the window shape
// of a bitmap, and the about box's layout around the picture.
#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QImage>
#include <QLabel>

#include "dialogs/look/SplashPicture.h"
#include "shared/desktop/HelpTopics.h"
#include "dialogs/look/TDlgAbout.h"
#include "dialogs/look/TDlgSplash.h"
#include "support/TestSupport.h"

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QImage plain(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A bitmap with a magenta border of 10 pixels around a grey middle.
QImage framed(int w, int h)
{
    QImage image = plain(w, h, QColor(255, 0, 255));
    for (int y = 10; y < h - 10; ++y)
        for (int x = 10; x < w - 10; ++x)
            image.setPixel(x, y, qRgb(128, 128, 128));
    return image;
}

class SplashPictureTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    void put(const char* name, const QByteArray& bytes) { testsupport::writeFile(dir.file(name), bytes.toStdString()); }
};

TEST_F(SplashPictureTest, SourcesInOrderAndBadPicturesGiveWay)
{
    const SplashPicture builtIn = LoadSplashPicture(dir.path());
    EXPECT_EQ(builtIn.source, SplashPicture::BuiltIn);
    ASSERT_FALSE(builtIn.image.isNull());

    const QByteArray jpeg = encoded(plain(120, 60, Qt::green), "JPEG");
    put("Splash.jpg", jpeg);
    EXPECT_EQ(LoadSplashPicture(dir.path()).source, SplashPicture::Jpeg);
    EXPECT_EQ(LoadSplashPicture(dir.path()).image.size(), QSize(120, 60));

    put("Splash.bmp", encoded(framed(80, 50), "BMP"));
    EXPECT_EQ(LoadSplashPicture(dir.path()).source, SplashPicture::Bitmap);

    // A huge bitmap (its header says 20000x20000) falls to the JPEG; a cut
    // JPEG then falls to the built-in picture.
    QByteArray huge = encoded(framed(80, 50), "BMP");
    const qint32 side = 20000;
    memcpy(huge.data() + 18, &side, 4);
    memcpy(huge.data() + 22, &side, 4);
    put("Splash.bmp", huge);
    EXPECT_EQ(LoadSplashPicture(dir.path()).source, SplashPicture::Jpeg);
    put("Splash.jpg", jpeg.left(jpeg.size() / 2));
    const SplashPicture fallback = LoadSplashPicture(dir.path());
    EXPECT_EQ(fallback.source, SplashPicture::BuiltIn);
    EXPECT_EQ(fallback.image.size(), builtIn.image.size());
}

TEST_F(SplashPictureTest, AMagentaBorderIsCutFromTheSplashAndWhiteInTheAboutBox)
{
    const QRegion region = BitmapToRegion(framed(80, 50));
    EXPECT_EQ(region.boundingRect(), QRect(10, 10, 60, 30));
    EXPECT_TRUE(BitmapToRegion(plain(8, 8, QColor(255, 0, 255))).isEmpty());
    const QRegion whole = BitmapToRegion(plain(8, 8, Qt::white));
    EXPECT_EQ(whole.boundingRect(), QRect(0, 0, 8, 8));
    EXPECT_TRUE(whole.contains(QPoint(7, 7)));
    EXPECT_FALSE(region.contains(QPoint(5, 5)));
    EXPECT_TRUE(region.contains(QPoint(69, 39)));

    put("Splash.bmp", encoded(framed(80, 50), "BMP"));
    TDlgSplash splash(dir.path());
    EXPECT_EQ(splash.size(), QSize(80, 50));
    EXPECT_EQ(splash.mask().boundingRect(), QRect(10, 10, 60, 30));
    splash.SetMessage("loading");  // hidden: no effect
    EXPECT_TRUE(splash.LblMess->text().isEmpty());

    TDlgAbout about(dir.path());
    about.FormShow();
    const QImage shown = about.Image1->pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(40, 25), QColor(128, 128, 128));
}

TEST_F(SplashPictureTest, TheAboutBoxGrowsWithItsPicture)
{
    auto sizeWith = [this](int w, int h) {
        put("Splash.jpg", encoded(plain(w, h, Qt::blue), "JPEG"));
        TDlgAbout about(dir.path());
        about.FormShow();
        return std::make_pair(about.size(), about.Image1->x());
    };
    const auto [base, baseLeft] = sizeWith(400, 100);
    const auto [tall, tallLeft] = sizeWith(400, 150);
    const auto [low, lowLeft] = sizeWith(400, 60);
    EXPECT_EQ(tall.height() - base.height(), 50);
    EXPECT_EQ(low.height() - base.height(), -40);
    EXPECT_GE(base.width(), 430);
    const auto [wide, wideLeft] = sizeWith(900, 100);
    EXPECT_EQ(wide.width(), 930);
    EXPECT_EQ(wideLeft, 15);

    TDlgAbout about(dir.path());
    about.FormShow();
    EXPECT_EQ(about.LblVersion->text(), QString::fromUtf8("Ver2.00-00 β22-09"));
    std::string opened;
    about.openHomePage = [&](const std::string& topic) { opened = topic; };
    about.LblURLClick();
    // No web site or mail address of its own: the help's page about the
    // program, a help topic that exists, and no address at all.
    EXPECT_EQ(opened, kAboutHelpTopic);
    EXPECT_TRUE(isHelpTopic(opened));
    EXPECT_EQ(about.LblMail->text(), QString::fromUtf8("なし"));
    for (const QLabel* label : about.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("example"))) << label->text().toStdString();
}

// A picture whose every other pixel is magenta would need a rectangle per
// pixel: past the bound the splash keeps its full rectangle and still opens.
// The about box's words are Japanese; its links keep their names.
TEST_F(SplashPictureTest, TheAboutBoxSpeaksJapanese)
{
    TDlgAbout about(dir.path());
    about.FormShow();
    QStringList texts;
    for (const QLabel* l : about.findChildren<QLabel*>())
        if (!l->text().isEmpty() && l != about.LblVersion) texts << l->text();
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts.join(u'|'), QStringList({QStringLiteral("Zavel2について（ヘルプ）"), QStringLiteral("なし"),
                                              QStringLiteral("ホームページ："), QStringLiteral("メール："),
                                              QStringLiteral("閉じる")})
                                    .join(u'|'))
        << texts.join(u'|').toStdString();
}

TEST_F(SplashPictureTest, AShapeOfTooManyRectanglesFallsBackToTheFullWindow)
{
    const auto checker = [](int w, int h) {
        QImage image = plain(w, h, Qt::white);
        for (int y = 0; y < h; ++y)
            for (int x = (y & 1); x < w; x += 2)
                image.setPixel(x, y, qRgb(255, 0, 255));
        return image;
    };
    // Small checkers still get their shape.
    const QRegion small = BitmapToRegion(checker(16, 16));
    EXPECT_EQ(small.rectCount(), 128);
    EXPECT_FALSE(small.contains(QPoint(0, 0)));
    EXPECT_TRUE(small.contains(QPoint(1, 0)));

    const QImage big = checker(kSplashMaxSide, kSplashMaxSide);
    EXPECT_TRUE(BitmapToRegion(big).isEmpty());
    // Two colours in a palette keep the file within the size a splash may have.
    const QImage indexed = big.convertToFormat(QImage::Format_Indexed8, {qRgb(255, 255, 255), qRgb(255, 0, 255)});
    put("Splash.bmp", encoded(indexed, "BMP"));
    ASSERT_EQ(LoadSplashPicture(dir.path()).source, SplashPicture::Bitmap);
    TDlgSplash splash(dir.path());
    EXPECT_EQ(splash.size(), QSize(kSplashMaxSide, kSplashMaxSide));
    EXPECT_TRUE(splash.mask().isEmpty());
}

// A bitmap cut short loses its top rows (they come last in the file): it is
// refused like any broken picture.
TEST_F(SplashPictureTest, ABitmapCutShortIsRefused)
{
    const QByteArray jpeg = encoded(plain(30, 20, Qt::green), "JPEG");
    put("Splash.jpg", jpeg);
    for (const int percent : {60, 99}) {
        const QByteArray whole = encoded(framed(80, 50), "BMP");
        put("Splash.bmp", whole.left(whole.size() * percent / 100));
        EXPECT_EQ(LoadSplashPicture(dir.path()).source, SplashPicture::Jpeg) << percent;
    }
    // The whole file is taken.
    put("Splash.bmp", encoded(framed(80, 50), "BMP"));
    EXPECT_EQ(LoadSplashPicture(dir.path()).source, SplashPicture::Bitmap);
}

}  // namespace
