/*
 * Turns Base64 text into bytes and back. Decoding gathers 6-bit values in a register and writes
 * three bytes for each full group of four, while encoding is left to nettle once the result has
 * its final size.
 */
#include "Classes/wickerlib/net/Base64.h"
#include <nettle/base64.h>

namespace
{
// The character's 6-bit value; -1 outside the alphabet.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::vector<uint8_t> Base64DecodeText(const char* text, size_t length)
{
    std::vector<uint8_t> bytes;
    if (text == nullptr)
        return bytes;
    bytes.reserve(length / 4 * 3 + 2);
    uint32_t group = 0;
    int pending = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == '=')
        {
            // Leftover low bits of the last value are not looked at.
            if (pending == 1)
                bytes.push_back(uint8_t(group << 2));
            else if (pending > 1)
                bytes.push_back(uint8_t(group >> (pending * 6 - 8)));
            // Three pending values hold 18 bits: the shift by 10 above gave the first byte, this
            // gives the second. "TWE=" leaves 79236, which yields 77 and 97, "Ma".
            if (pending == 3)
                bytes.push_back(uint8_t(group >> 2));
            return bytes;
        }
        const int value = Base64Value(text[i]);
        if (value < 0)
            continue;
        group = (group << 6) | uint32_t(value);
        if (++pending == 4)
        {
            bytes.push_back(uint8_t(group >> 16));
            bytes.push_back(uint8_t(group >> 8));
            bytes.push_back(uint8_t(group));
            group = 0;
            pending = 0;
        }
    }
    return bytes;
}

std::string Base64EncodeData(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return std::string();
    std::string text(BASE64_ENCODE_RAW_LENGTH(length), '\0');
    // nettle writes exactly the characters the string was sized for and no terminator, so 4 bytes
    // fill 8 characters.
    base64_encode_raw(reinterpret_cast<char*>(text.data()), length, bytes);
    return text;
}
