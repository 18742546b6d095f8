#pragma once
// A PNG header of the given size: enough for a data set archive's checks,
// which read the picture's size and never decode it.
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> TrakPngHeader(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            p.push_back(uint8_t(v >> s));
    p.resize(33, 0);
    return p;
}
