#pragma once
// Deterministic mutations for the fuzz replays that every test run makes: a
// few byte flips, special words, cuts, copies and deletions per input, half
// of them in the first 64 bytes (headers).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

struct FuzzRandom
{
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
};

inline void MutateFuzzInput(std::vector<uint8_t>& bytes, FuzzRandom& random)
{
    static const uint32_t kWords[] = {0, 1, 2, 9, 10, 0x7F, 0x80, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0};
    const int steps = 1 + int(random.Below(4));
    for (int s = 0; s < steps && !bytes.empty(); ++s)
    {
        // Half of the changes land in the header and the start of the metadata.
        const size_t range = random.Below(2) ? std::min<size_t>(bytes.size(), 64) : bytes.size();
        const size_t at = random.Below(uint32_t(range));
        switch (random.Below(6))
        {
        case 0:
            bytes[at] ^= uint8_t(1u << random.Below(8));
            break;
        case 1:
            bytes[at] = uint8_t(kWords[random.Below(12)]);
            break;
        case 2:
            if (at + 4 <= bytes.size())
            {
                uint32_t w = kWords[random.Below(12)];
                if (random.Below(2))
                    w = __builtin_bswap32(w);
                memcpy(&bytes[at], &w, 4);
            }
            break;
        case 3:
            bytes.resize(at);
            break;
        case 4:
        {
            const size_t length = std::min<size_t>(random.Below(16) + 1, bytes.size() - at);
            std::vector<uint8_t> chunk(bytes.begin() + at, bytes.begin() + at + length);
            bytes.insert(bytes.begin() + random.Below(uint32_t(bytes.size())), chunk.begin(), chunk.end());
            break;
        }
        default:
            bytes.erase(bytes.begin() + at);
            break;
        }
    }
}

inline bool ReadFuzzInputFile(const char* path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path, "rb");
    if (f == nullptr)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    fclose(f);
    return true;
}
