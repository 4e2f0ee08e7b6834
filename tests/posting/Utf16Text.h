#pragma once
// Text in UTF-16 bytes, as a server that writes its pages in UTF-16 sends it.
#include <QString>

#include <string>

inline std::string utf16Bytes(const std::string& utf8, bool littleEndian, bool byteOrderMark)
{
    std::string out;
    if (byteOrderMark)
        out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode() & 0xFF);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}
