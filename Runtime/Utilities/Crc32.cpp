#include "Runtime/Utilities/Crc32.h"

namespace
{
uint32_t Reflect(uint32_t value, int bits)
{
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            r |= 1u << (bits - 1 - i);
    return r;
}

struct Crc32Bytes
{
    uint32_t entries[256];

    // The MSB-first table of the polynomial with index and value
    // bit-reversed, which is the table of the reflected polynomial.
    Crc32Bytes()
    {
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = Reflect(n, 8) << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            entries[n] = Reflect(c, 32);
        }
    }
};
} // namespace

const uint32_t* Crc32Table()
{
    // A function-local static is built once even when several threads reach
    // it together.
    static const Crc32Bytes table;
    return table.entries;
}

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* bytes, size_t length)
{
    const uint32_t* table = Crc32Table();
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
