#pragma once
// Plain ASCII, which every charset this program reads writes as itself,
// copied many bytes at a time: a converter calls it where a run of ASCII
// begins, and goes on byte by byte from where it stops.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Copies the run of ASCII bytes of p from i (up to n) to w, which moves on;
// returns the offset the run stopped at: the first byte that is not ASCII,
// or one of the last few, which the caller reads on its own. w may be p + i
// or before it (a conversion in place): every byte is read before the bytes
// it is written over.
inline size_t copyAsciiRun(const unsigned char* p, size_t i, size_t n, char*& w)
{
    // The ASCII bytes before the first that is not, one at a time.
    const auto lead = [&](unsigned count) {
        for (unsigned j = 0; j < count; ++j)
            w[j] = static_cast<char>(p[i + j]);
        w += count;
        return i + count;
    };
#ifdef __SSE2__
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high)
            return lead(static_cast<unsigned>(std::countr_zero(high)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
        w += 16;
        i += 16;
    }
#endif
    while (i + 8 <= n) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        if (const uint64_t high = v & 0x8080808080808080ULL)
            return lead(static_cast<unsigned>(std::countr_zero(high)) / 8);
        std::memcpy(w, &v, 8);
        w += 8;
        i += 8;
    }
    return i;
}
