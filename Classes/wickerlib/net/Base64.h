#pragma once
// Base64 with the standard alphabet and "=" padding.
//
// The decoder is lenient: characters outside the alphabet (other than "=")
// are skipped; decoding ends at the first "=", where two pending values
// give one byte and three give two (a single pending value also gives
// one); values pending at the end of a text without "=" are dropped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A null text gives no bytes.
std::vector<uint8_t> Base64DecodeText(const char* text, size_t length);
inline std::vector<uint8_t> Base64DecodeText(const std::string& text)
{
    return Base64DecodeText(text.data(), text.size());
}

// Standard encoding, padded to a multiple of four characters, no line breaks.
std::string Base64EncodeData(const uint8_t* bytes, size_t length);
