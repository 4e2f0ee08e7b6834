#pragma once
// Plain ASCII, which every charset this program reads writes as itself,
// copied eight bytes at a time: a converter calls it where a run of ASCII
// begins, and goes on byte by byte from where it stops.
#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies the run of ASCII bytes of p from i (whole words of eight, up to n)
// to w, which moves on; returns the offset the run stopped at.
inline size_t copyAsciiRun(const unsigned char* p, size_t i, size_t n, char*& w)
{
    while (i + 8 <= n) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        if (v & 0x8080808080808080ULL)
            break;
        std::memcpy(w, &v, 8);
        w += 8;
        i += 8;
    }
    return i;
}
