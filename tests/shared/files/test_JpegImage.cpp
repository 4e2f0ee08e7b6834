// JPEG decoding with libjpeg: whole pictures decode; cut-short, corrupt and
// oversized ones are refused with the decoder's reason.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "shared/files/JpegImage.h"

namespace {

// Gives each colour channel its own pattern, masked to 0..255: at x = 40 red is 280 & 255 = 24. A
// failed save is reported but does not stop the caller, which then gets whatever bytes were
// written.
QByteArray jpegOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x ^ y) & 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 90));
    return bytes;
}

// The frame header's height and width set to the given values.
QByteArray withFrameSize(QByteArray jpeg, int w, int h)
{
    // A frame header is FF, C0 or C2, two length bytes, one precision byte, then height and width,
    // high byte first; 20000 is 0x4E20, so 0x4E goes before 0x20. The loop bound keeps i + 8
    // inside the data, and only the first match is changed.
    for (qsizetype i = 0; i + 9 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            jpeg[i + 5] = static_cast<char>(h >> 8);
            jpeg[i + 6] = static_cast<char>(h & 255);
            jpeg[i + 7] = static_cast<char>(w >> 8);
            jpeg[i + 8] = static_cast<char>(w & 255);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST(JpegImageTest, WholePicturesDecodeAndBrokenOnesAreRefused)
{
    const QByteArray good = jpegOf(64, 48);
    QImage out;
    std::string why;
    ASSERT_TRUE(DecodeJpeg(good, out, why));
    EXPECT_EQ(out.size(), QSize(64, 48));

    const struct {
        const char* name;
        QByteArray data;
    } bad[] = {
        {"cut in half", good.left(good.size() / 2)},
        {"header only", good.left(40)},
        {"20000x20000", withFrameSize(good, 20000, 20000)},
        {"zero height", withFrameSize(good, 64, 0)},
        {"not a JPEG", QByteArray("GIF89a not a jpeg at all")},
        {"empty", QByteArray()},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        // A non-null picture and an empty reason go in, so each refusal has to clear the one and
        // fill the other itself.
        out = QImage(1, 1, QImage::Format_RGB32);
        why.clear();
        EXPECT_FALSE(DecodeJpeg(c.data, out, why));
        EXPECT_TRUE(out.isNull());
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
