#pragma once
// The charsets a test server serves a board's logs and lists in, and the
// bytes of a text (written in UTF-8 in the tests) in each.
#include <string>

#include "platform/text/Sjis.h"
#include "shared/text/Jconvert.h"

namespace modeltest {

enum class Charset { ShiftJis, EucJp, Utf8 };

inline const char* nameOf(Charset c)
{
    return c == Charset::ShiftJis ? "Shift_JIS" : c == Charset::EucJp ? "EUC-JP" : "UTF-8";
}

inline std::string encoded(const std::string& utf8, Charset c)
{
    switch (c) {
    case Charset::ShiftJis:
        return utf8ToSjis(utf8);
    case Charset::EucJp:
        return sjis2euc(utf8ToSjis(utf8));
    case Charset::Utf8:
        break;
    }
    return utf8;
}

}  // namespace modeltest
