// EUC-JP to Shift_JIS of a 10 MB thread log: ConvertJCode beside glibc's
// iconv (EUC-JP to CP932) on the same buffer; the same log in UTF-8 to
// Shift_JIS, as a log fetched in UTF-8 is read, beside iconv (UTF-8 to
// CP932) writing into a buffer made ready beforehand. And the judge of an answer's
// charset over a log that comes in pieces: one whose bytes decide at once,
// and one whose bytes read as EUC-JP and Shift_JIS alike to its end (every
// byte read by each charset and by the detector: its worst case).
#include "BenchRatio.h"

#include "shared/text/IncomingCharsetJudge.h"
#include "platform/text/Sjis.h"
#include "shared/text/Jconvert.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr size_t kTextSize = 10u << 20;

// A thread log in EUC-JP: numbered lines of ASCII fields around Japanese
// names and bodies (hiragana, katakana, level-1 kanji, some half-width
// katakana), all characters that iconv maps to CP932.
const std::string& eucText() {
    static const std::string text = [] {
        std::string s;
        s.reserve(kTextSize + 256);
        uint32_t x = 2463534242u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        auto japanese = [&](int chars) {
            for (int i = 0; i < chars; ++i) {
                uint32_t r = next();
                unsigned row, cell;
                switch (r % 8) {
                case 0:
                case 1:
                case 2:
                    row = 0x24, cell = 0x21 + (r >> 8) % 0x53;  // hiragana
                    break;
                case 3:
                    row = 0x25, cell = 0x21 + (r >> 8) % 0x56;  // katakana
                    break;
                case 4:
                    s += '\x8E';  // half-width katakana
                    s += static_cast<char>(0xA6 + (r >> 8) % 0x38);
                    continue;
                default:
                    row = 0x30 + (r >> 8) % 0x1F, cell = 0x21 + (r >> 16) % 0x5E;  // kanji
                    break;
                }
                s += static_cast<char>(row | 0x80);
                s += static_cast<char>(cell | 0x80);
            }
        };
        for (unsigned line = 1; s.size() < kTextSize; ++line) {
            japanese(4);
            s += "<>sage<>2008/04/12 01:36:13 ID:";
            s += std::to_string(next() % 100000000);
            s += "<> ";
            for (int part = 0; part < 4; ++part) {
                japanese(10 + next() % 30);
                s += part % 2 ? " <br> " : " >>" + std::to_string(line % 1000) + " ";
            }
            s += "<>\n";
        }
        s.resize(kTextSize);
        // Do not end inside a character.
        while (!s.empty() && static_cast<unsigned char>(s.back()) >= 0x80) s.pop_back();
        return s;
    }();
    return text;
}

bool iconvToCp932(iconv_t cd, const std::string& in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
    out.resize(out.size() - dstLeft);
    return true;
}

void BM_ConvertJCode_EucToSjis(benchmark::State& state) {
    const std::string& text = eucText();
    for (auto _ : state) {
        std::string sjis = ConvertJCode(text, 5);
        benchmark::DoNotOptimize(sjis.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// iconv from `from` to CP932 over text, writing into a buffer made ready
// beforehand (its best case), once it has given what ours gives.
void iconvToCp932Bench(benchmark::State& state, const char* from, const std::string& text, const std::string& ours) {
    iconv_t cd = iconv_open("CP932", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv has no such conversion");
        return;
    }
    std::string buffer(text.size(), '\0');
    {
        std::string check = buffer;
        if (!iconvToCp932(cd, text, check) || check != ours) {
            iconv_close(cd);
            state.SkipWithError("iconv and our conversion disagree on the text");
            return;
        }
    }
    for (auto _ : state) {
        buffer.resize(text.size());
        iconvToCp932(cd, text, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_Iconv_EucToCp932(benchmark::State& state) {
    iconvToCp932Bench(state, "EUC-JP", eucText(), ConvertJCode(eucText(), 5));
}

const std::string& utf8Text() {
    static const std::string text = sjisToUtf8(ConvertJCode(eucText(), 5));
    return text;
}

void BM_Utf8ToSjis(benchmark::State& state) {
    const std::string& text = utf8Text();
    for (auto _ : state) {
        std::string sjis = utf8ToSjisWithReferences(text);
        benchmark::DoNotOptimize(sjis.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_Iconv_Utf8ToCp932(benchmark::State& state) {
    iconvToCp932Bench(state, "UTF-8", utf8Text(), utf8ToSjisWithReferences(utf8Text()));
}

// The text fed to a judge as a download hands it over: the body so far,
// grown by a piece at a time.
void judgeInPieces(benchmark::State& state, const std::string& text) {
    constexpr size_t kPiece = 16384;
    for (auto _ : state) {
        IncomingCharsetJudge judge;
        for (size_t end = kPiece;; end += kPiece) {
            const size_t n = std::min(end, text.size());
            judge.feed(std::string_view(text).substr(0, n), n == text.size());
            if (n == text.size())
                break;
        }
        if (judge.charset() != IncomingCharset::EucJp)
            state.SkipWithError("the judge did not read the text as EUC-JP");
        benchmark::DoNotOptimize(judge.charset());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_JudgeEucLogInPieces(benchmark::State& state) { judgeInPieces(state, eucText()); }

void BM_JudgeUndecidedLogInPieces(benchmark::State& state) {
    static const std::string text = [] {
        // 名無し<><>2024/01/02(火) 12:00:00<> テスト <> in EUC-JP, bytes
        // that half-width katakana in Shift_JIS are made of too.
        const std::string line = "\xCC\xBE\xCC\xB5\xA4\xB7<><>2024/01/02(\xB2\xD0) 12:00:00<> "
                                 "\xA5\xC6\xA5\xB9\xA5\xC8 <>\n";
        std::string s;
        while (s.size() < kTextSize)
            s += line;
        return s;
    }();
    judgeInPieces(state, text);
}

BENCHMARK(BM_ConvertJCode_EucToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JudgeEucLogInPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JudgeUndecidedLogInPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_EucToCp932)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_Utf8ToCp932)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::run(argc, argv,
                           {{"BM_ConvertJCode_EucToSjis", "BM_Iconv_EucToCp932"}, {"BM_Utf8ToSjis", "BM_Iconv_Utf8ToCp932"}});
}
