#pragma once
// JPEG pictures decoded with libjpeg into a QImage, with bounds: a picture
// whose header announces more than maxSide pixels on a side, or whose data
// ends early or is corrupt, is refused instead of being shown half grey.
#include <QImage>

#include <string>

class QByteArray;

// False with why (libjpeg's own English text, or a short reason) when the
// data is no whole JPEG picture within the bounds.
bool DecodeJpeg(const QByteArray& data, QImage& out, std::string& why, int maxSide = 4096);
