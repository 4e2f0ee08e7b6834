#include "dialogs/look/SplashPicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/text/Sjis.h"
#include "shared/files/JpegImage.h"

namespace {

void report(const QString& file, const std::string& detail)
{
    std::fprintf(stderr, "zavel2: %s の画像を使えません。組み込みの画像を表示します。(%s)\n",
                 qPrintable(file), detail.c_str());
}

// The whole file, when it is a plain file of a bounded size.
bool readPicture(const QString& path, QByteArray& data)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (!info.isFile() || info.size() > kSplashMaxFileBytes) {
        report(path, "not a file, or larger than 32 MB");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(path, file.errorString().toStdString());
        return false;
    }
    data = file.readAll();
    return true;
}

uint32_t le(const QByteArray& data, int at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return v;
}

// The bytes a bitmap's header promises: where the pixels start plus their
// size. 0 when the header does not tell (a compressed bitmap without its
// image size); the decoder then judges the file alone.
qint64 promisedBitmapBytes(const QByteArray& data)
{
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
        return 0;
    const qint64 offset = le(data, 10, 4);
    const uint32_t headerSize = le(data, 14, 4);
    qint64 width = 0;
    qint64 height = 0;
    uint32_t bits = 0;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    if (headerSize == 12) {
        width = le(data, 18, 2);
        height = le(data, 20, 2);
        bits = le(data, 24, 2);
    } else if (headerSize >= 40 && data.size() >= 38) {
        width = static_cast<int32_t>(le(data, 18, 4));
        height = static_cast<int32_t>(le(data, 22, 4));
        bits = le(data, 28, 2);
        compression = le(data, 30, 4);
        imageSize = le(data, 34, 4);
    } else {
        return 0;
    }
    // Uncompressed rows (BI_RGB, BI_BITFIELDS) have a size the header fixes.
    if (compression == 0 || compression == 3) {
        if (width <= 0 || bits == 0)
            return 0;
        const qint64 stride = (width * bits + 31) / 32 * 4;
        return offset + stride * (height < 0 ? -height : height);
    }
    return imageSize ? offset + imageSize : 0;
}

bool decodeBitmap(const QString& path, const QByteArray& data, QImage& out)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kSplashMaxSide || size.height() > kSplashMaxSide) {
        report(path, size.isValid() ? "picture larger than 4096x4096 pixels" : "unreadable bitmap header or size");
        return false;
    }
    // A bitmap's rows come bottom-up: a file cut short would lose the top,
    // which the decoder leaves black without a word.
    if (data.size() < promisedBitmapBytes(data)) {
        report(path, "bitmap file cut short");
        return false;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        report(path, reader.errorString().toStdString());
        return false;
    }
    out = image.convertToFormat(QImage::Format_RGB32);
    return true;
}

}  // namespace

SplashPicture LoadSplashPicture(const std::string& folder)
{
    SplashPicture picture;
    const QString dir = QString::fromStdString(folder);
    QByteArray data;
    const QString bmp = dir + QStringLiteral("Splash.bmp");
    if (readPicture(bmp, data) && decodeBitmap(bmp, data, picture.image)) {
        picture.source = SplashPicture::Bitmap;
        return picture;
    }
    const QString jpg = dir + QStringLiteral("Splash.jpg");
    std::string why;
    if (readPicture(jpg, data)) {
        if (DecodeJpeg(data, picture.image, why, kSplashMaxSide)) {
            picture.source = SplashPicture::Jpeg;
            return picture;
        }
        report(jpg, why);
    }
    QFile builtIn(QStringLiteral(":/JPEG/SPLASH"));
    if (builtIn.open(QIODevice::ReadOnly) && DecodeJpeg(builtIn.readAll(), picture.image, why, kSplashMaxSide)) {
        picture.source = SplashPicture::BuiltIn;
        return picture;
    }
    // Never without a picture: a plain one stands in.
    picture.image = QImage(400, 100, QImage::Format_RGB32);
    picture.image.fill(QColor(24, 48, 96));
    picture.source = SplashPicture::BuiltIn;
    return picture;
}

QRegion BitmapToRegion(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const QRgb magenta = qRgb(255, 0, 255);
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (row[x] & 0xFFFFFF) == (magenta & 0xFFFFFF))
                ++x;
            const int start = x;
            while (x < image.width() && (row[x] & 0xFFFFFF) != (magenta & 0xFFFFFF))
                ++x;
            if (x > start)
                runs.emplace_back(start, y, x - start, 1);
            // A window shape of that many rectangles is more than the display
            // server takes in one request: such a picture keeps its full
            // rectangle.
            if (runs.size() > static_cast<size_t>(kSplashMaxRegionRects))
                return {};
        }
    }
    // The runs come in scanning order, as a region's bands want them.
    QRegion region;
    if (!runs.empty())
        region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}
