#pragma once
// The program's picture, shared by the splash and the about box: Splash.bmp
// or Splash.jpg of the program folder when the user put one there, else the
// built-in JPEG. A picture that cannot be decoded, is cut short or is larger
// than a screen gives way to the next source; the built-in one always works.
#include <QImage>
#include <QRegion>

#include <string>

struct SplashPicture {
    enum Source { Bitmap, Jpeg, BuiltIn };
    QImage image;
    Source source = BuiltIn;
};

// Largest side a user picture may have, and its largest file size.
inline constexpr int kSplashMaxSide = 4096;
inline constexpr qint64 kSplashMaxFileBytes = 32 * 1024 * 1024;

// folder is the program folder (ends in "/"). Refused user pictures are
// reported on standard error, in Japanese with the decoder's detail after.
SplashPicture LoadSplashPicture(const std::string& folder);

// Most rectangles a window shape may have; the display server refuses a
// request much past this.
inline constexpr int kSplashMaxRegionRects = 65536;

// The region of the picture's pixels that are not magenta (255, 0, 255):
// runs of such pixels, row by row. Empty when every pixel is magenta, and
// when the shape would take more than kSplashMaxRegionRects rectangles.
QRegion BitmapToRegion(const QImage& image);
