#pragma once
// The engine's one CRC-32: reflected polynomial 0x04C11DB7 (0xEDB88320),
// initial value and final complement, the values zlib's crc32 gives.
#include <cstddef>
#include <cstdint>

// The 256-entry byte table, built on the first call (thread-safe) and kept.
const uint32_t* Crc32Table();
// Continues a finished CRC over more bytes; pass 0 to start.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* bytes, size_t length);
