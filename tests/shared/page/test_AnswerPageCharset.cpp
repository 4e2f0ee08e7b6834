#include "shared/page/AnswerPageCharset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/Sjis.h"
#include "shared/text/Jconvert.h"

namespace {

std::string euc(const std::string& utf8) { return sjis2euc(utf8ToSjis(utf8)); }

// Bytes that name no charset and that no byte tells apart as EUC-JP or
// Shift_JIS: EUC-JP text reads as EUC-JP, half-width katakana in Shift_JIS
// as Shift_JIS.
TEST(AnswerPageCharset, UndecidedBytesReadAsTheirLikelyCharset)
{
    struct Case {
        const char* what;
        std::string body;
        std::string utf8;  // what it reads as
    };
    const Case cases[] = {
        {"EUC-JP katakana and a kanji", euc("メンテナンス中"), "メンテナンス中"},
        {"EUC-JP hiragana, no byte from 0xE0 on", euc("ただいま"), "ただいま"},
        {"EUC-JP kanji alone", euc("保守作業"), "保守作業"},
        {"EUC-JP in a page", euc("<html><head><title>メンテナンス中</title></head><body>ただいま作業中です。</body></html>"),
         "<html><head><title>メンテナンス中</title></head><body>ただいま作業中です。</body></html>"},
        {"Shift_JIS half-width katakana", utf8ToSjis("ﾒﾝﾃﾅﾝｽ"), "ﾒﾝﾃﾅﾝｽ"},
        {"Shift_JIS half-width katakana, an odd count", utf8ToSjis("ﾜﾛﾀ"), "ﾜﾛﾀ"},
        {"Shift_JIS half-width katakana with ASCII", utf8ToSjis("ｱｸｾｽ ｴﾗｰ 503"), "ｱｸｾｽ ｴﾗｰ 503"},
        {"Shift_JIS that its bytes tell", utf8ToSjis("メンテナンス中"), "メンテナンス中"},
        {"UTF-8", "メンテナンス中", "メンテナンス中"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sjisToUtf8(DecodeAnswerPage(c.body, "").sjis), c.utf8) << c.what;
}

// A part of an answer reads in the charset of the whole answer, not in the
// one its own few bytes suggest.
TEST(AnswerPageCharset, APartReadsInTheWholeAnswersCharset)
{
    const std::string line = euc("安全");  // alone, it reads as half-width katakana
    ASSERT_EQ(sjisToUtf8(DecodeAnswerPage(line, "").sjis), "ｰﾂﾁｴ");
    const std::string whole = line + "\n" + euc("ただいま点検中です。しばらくお待ちください。") + "\n";
    EXPECT_EQ(sjisToUtf8(AnswerPartToSjis(line, whole, "text/plain")), "安全");
    // The charset the header names holds for the part too.
    EXPECT_EQ(sjisToUtf8(AnswerPartToSjis(line, line, "text/plain; charset=EUC-JP")), "安全");
    EXPECT_EQ(sjisToUtf8(AnswerPartToSjis("\xE4\xBD\x9C", "\xE4\xBD\x9C\xE6\xA5\xAD", "")), "作");
}

}  // namespace
