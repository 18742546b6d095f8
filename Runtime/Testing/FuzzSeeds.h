#pragma once
// Fuzz seeds of entries whose inputs are a run of floats.
#include <cstdint>
#include <cstring>
#include <vector>

// The floats' bytes as an input, in the machine's order, as the entries read them back.
inline std::vector<uint8_t> FloatSeedBytes(const std::vector<float>& floats)
{
    std::vector<uint8_t> bytes(floats.size() * sizeof(float));
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    return bytes;
}
