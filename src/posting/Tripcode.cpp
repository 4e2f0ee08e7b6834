#include "posting/Tripcode.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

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

}  // namespace

const char* get_2ch_trip(const char* key, int digits)
{
    // crypt's work area is large (tens of kilobytes); one per thread keeps the
    // result valid until the same thread's next call.
    thread_local std::unique_ptr<crypt_data> data;
    thread_local char result[16];
    result[0] = '\0';
    if (!key)
        return result;

    // The salt is the second and third key characters, padded with "H." when
    // the key is shorter: "H." for an empty or one-character key, the second
    // character and "H" for a two-character key.
    const std::string padded = *key ? std::string(key) + "H." : std::string("HH.");
    const char salt[3] = {saltChar(static_cast<unsigned char>(padded[1])),
                          saltChar(static_cast<unsigned char>(padded[2])), '\0'};

    if (!data)
        data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* hashed = crypt_rn(key, salt, data.get(), sizeof(crypt_data));
    if (!hashed || std::strlen(hashed) != 13 || hashed[0] == '*')
        return result;

    if (digits < 0)
        digits = 0;
    if (digits > 13)
        digits = 13;
    std::memcpy(result, hashed + 13 - digits, static_cast<std::size_t>(digits) + 1);
    return result;
}
