#include "posting/Tripcode.h"

#include <crypt.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Keys of this many bytes or more take the newer forms.
constexpr size_t kLongKeyBytes = 12;

// One salt character as the boards' servers derive it from a key byte: bytes
// outside "." to "z" (all bytes of 0x80 and above among them) become ".", and
// the punctuation between the digits and the letters maps onto letters:
// ":;<=>?@" to "ABCDEFG" and "[\]^_`" to "abcdef".
char saltChar(unsigned char c)
{
    if (c < '.' || c > 'z')
        return '.';
    if (c >= ':' && c <= '@')
        return static_cast<char>('A' + (c - ':'));
    if (c >= '[' && c <= '`')
        return static_cast<char>('a' + (c - '['));
    return static_cast<char>(c);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

bool isSaltByte(char c)
{
    return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The 13 characters of traditional DES crypt, or "" when crypt refuses.
std::string desCrypt(const char* key, const char salt[3])
{
    // crypt's work area is large (tens of kilobytes); one per thread.
    thread_local std::unique_ptr<crypt_data> data;
    if (!data)
        data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* hashed = crypt_rn(key, salt, data.get(), sizeof(crypt_data));
    if (!hashed || std::strlen(hashed) != 13 || hashed[0] == '*')
        return {};
    return hashed;
}

std::string lastDigits(const std::string& hashed, int digits)
{
    if (hashed.empty())
        return {};
    if (digits < 0)
        digits = 0;
    if (digits > static_cast<int>(hashed.size()))
        digits = static_cast<int>(hashed.size());
    return hashed.substr(hashed.size() - static_cast<size_t>(digits));
}

// A long key: "#" + 16 hex digits + at most 2 salt characters is the raw
// form (DES of those 8 bytes); any other key beginning with "#" or "$" is
// reserved ("???"); anything else is the first 12 characters of the base64
// of its SHA-1, "+" made ".".
std::string longKeyTrip(const std::string& key, int digits)
{
    if (key[0] == '#' || key[0] == '$') {
        const size_t n = key.size();
        bool raw = key[0] == '#' && n >= 17 && n <= 19;
        for (size_t i = 1; raw && i < 17; ++i)
            raw = isHexDigit(key[i]);
        for (size_t i = 17; raw && i < n; ++i)
            raw = isSaltByte(key[i]);
        if (!raw)
            return "???";
        char bytes[9] = {};
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>(hexValue(key[1 + 2 * i]) * 16 + hexValue(key[2 + 2 * i]));
        const std::string saltText = key.substr(17) + "..";
        const char salt[3] = {saltText[0], saltText[1], '\0'};
        // crypt reads the bytes up to the first zero byte, as the servers' does.
        return lastDigits(desCrypt(bytes, salt), digits);
    }
    const QByteArray sha1 =
        QCryptographicHash::hash(QByteArray(key.data(), static_cast<qsizetype>(key.size())), QCryptographicHash::Sha1);
    std::string trip = sha1.toBase64().left(12).toStdString();
    for (char& c : trip)
        if (c == '+')
            c = '.';
    return trip;
}

}  // namespace

const char* get_2ch_trip(const char* key, int digits)
{
    thread_local char result[16];
    result[0] = '\0';
    if (!key)
        return result;

    std::string trip;
    const std::string text(key);
    if (text.size() >= kLongKeyBytes) {
        trip = longKeyTrip(text, digits);
    } else {
        // The salt is the second and third key characters, padded with "H."
        // when the key is shorter: "H." for an empty or one-character key,
        // the second character and "H" for a two-character key.
        const std::string padded = *key ? text + "H." : std::string("HH.");
        const char salt[3] = {saltChar(static_cast<unsigned char>(padded[1])),
                              saltChar(static_cast<unsigned char>(padded[2])), '\0'};
        trip = lastDigits(desCrypt(key, salt), digits);
    }
    std::memcpy(result, trip.c_str(), std::min(trip.size(), sizeof(result) - 1) + 1);
    result[sizeof(result) - 1] = '\0';
    return result;
}

size_t FindTripMark(std::string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '#')
            return i;
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && i + 1 < name.size()) {
            if (c == 0x81 && static_cast<unsigned char>(name[i + 1]) == 0x94)
                return i;
            ++i;
        }
    }
    return std::string_view::npos;
}
