#pragma once
// MurmurHash2 and MurmurHash2A (32-bit) and MurmurHash64A (64-bit), bit-exact
// with the published algorithms. Multi-byte blocks are read little-endian.
#include <cstddef>
#include <cstdint>

uint32_t MurmurHash2(const void* key, size_t length, uint32_t seed);
uint32_t MurmurHash2A(const void* key, size_t length, uint32_t seed);
uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed);
