/*
 * Passes text through byte by byte: the std::string conversions return a copy of their input, and
 * the QString ones treat each byte as one Latin-1 character.
 */
#include "platform/Sjis.h"

std::string sjisToLowerAscii(std::string_view s) { return std::string(s); }
std::string sjisToUpperAscii(std::string_view s) { return std::string(s); }
// Compares exact bytes whatever the last argument is, and gives npos when nothing matches.
size_t sjisFind(std::string_view hay, std::string_view needle, size_t from, bool) { return hay.find(needle, from); }
std::string sjisReplaceAll(std::string_view s, std::string_view, std::string_view, bool) { return std::string(s); }
QString sjisToQString(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string qstringToSjis(const QString& t) { return t.toLatin1().toStdString(); }
std::string utf8ToSjis(std::string_view s) { return std::string(s); }
std::string sjisToUtf8(std::string_view s) { return std::string(s); }
