// Unpacking a gzip body of about 5 MB: AGzip beside zlib's own uncompress of
// the same data packed as a zlib stream.
#include "BenchRatio.h"

#include "shared/text/AGzip.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Thread-log-like text that packs to about a quarter of its size.
const std::string& plainData() {
    // Built on the first call and kept, so both benchmarks unpack the same text and later calls
    // cost nothing. The seed is fixed, which makes the text the same in every run.
    static const std::string data = [] {
        constexpr size_t size = 12u << 20;
        std::string s;
        s.reserve(size + 256);
        // The xorshift state must not start at zero: shifts and xors of zero give zero for ever.
        uint32_t x = 88172645u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        for (unsigned line = 1; s.size() < size; ++line) {
            s += std::to_string(line);
            s += (next() & 1) ? "<>sage<>2008/04/12 01:36:13 ID:" : "<><>2008/04/13 22:01:49 ID:";
            for (int i = 0; i < 8; ++i) s += static_cast<char>('0' + next() % 75);
            s += "<> ";
            const int words = 8 + next() % 24;
            for (int i = 0; i < words; ++i) {
                const uint32_t r = next();
                // One random number makes one two-byte character: bit 0 picks the lead byte 82 or
                // 83, the bits above it a trail byte from 9F to EE. With r = 5 the pair is 83 A1.
                s += static_cast<char>(0x82 + (r & 1));
                s += static_cast<char>(0x9F + (r >> 1) % 0x50);
                if (r % 7 == 0) s += " <br> ";
            }
            s += " <>\n";
        }
        // The loop ends with the line that passes the size, so the surplus is cut here; the last
        // line may stop in mid-character.
        s.resize(size);
        return s;
    }();
    return data;
}

// Packs the whole input in one deflate call. That works because the output buffer has at least the
// size deflateBound gives for this stream, so Z_FINISH never runs out of room.
std::string packWith(int windowBits, const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

const std::string& gzipBody() {
    // MAX_WBITS is 15; adding 16 tells zlib to write a gzip header and trailer instead of the zlib
    // ones.
    static const std::string body = packWith(MAX_WBITS + 16, plainData());
    return body;
}

const std::string& zlibBody() {
    static const std::string body = packWith(MAX_WBITS, plainData());
    return body;
}

void BM_AGzip_Decompress(benchmark::State& state) {
    const std::string& body = gzipBody();
    std::string out;
    // Checked once before the timed loop, which also builds the text and the packed body outside
    // the measured time.
    if (AGzip::Decompress(body, out) != 1 || out != plainData()) {
        state.SkipWithError("AGzip failed on the body");
        return;
    }
    for (auto _ : state) {
        AGzip gz;
        gz.Decompress(body, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts unpacked bytes, as in BM_Zlib_Uncompress, so the two compare directly
    // although their packed sizes differ.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(plainData().size()));
    state.SetLabel("gzip body " + std::to_string(body.size() / 1024) + " KiB");
}

void BM_Zlib_Uncompress(benchmark::State& state) {
    const std::string& body = zlibBody();
    // uncompress writes into a buffer of the known size: its best case.
    std::string out(plainData().size(), '\0');
    for (auto _ : state) {
        // uncompress reads len as the room available and overwrites it with the bytes written, so
        // it is set again each round.
        uLongf len = static_cast<uLongf>(out.size());
        int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                            reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()));
        if (rc != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(plainData().size()));
    state.SetLabel("zlib body " + std::to_string(body.size() / 1024) + " KiB");
}

BENCHMARK(BM_AGzip_Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib_Uncompress)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::run(argc, argv, "BM_AGzip_Decompress", "BM_Zlib_Uncompress");
}
