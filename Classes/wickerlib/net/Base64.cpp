#include "Classes/wickerlib/net/Base64.h"
#include <nettle/base64.h>

namespace
{
bool IsAlphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
} // namespace

std::vector<uint8_t> Base64DecodeText(const char* text, size_t length)
{
    std::vector<uint8_t> bytes;
    if (text == nullptr)
        return bytes;
    // Keep the alphabet's characters up to the first pad.
    std::string filtered;
    filtered.reserve(length);
    size_t i = 0;
    for (; i < length && text[i] != '='; ++i)
        if (IsAlphabet(text[i]))
            filtered += text[i];
    const bool padded = i < length;
    const size_t whole = filtered.size() / 4 * 4;
    const size_t pending = filtered.size() - whole;
    std::string groups = filtered.substr(0, whole);
    if (padded && pending > 0)
    {
        // The tail rule: one or two pending values give one byte, three give two.
        std::string tail = filtered.substr(whole);
        if (tail.size() == 1)
            tail += 'A';
        tail.append(4 - tail.size(), '=');
        groups += tail;
    }
    bytes.resize(BASE64_DECODE_LENGTH(groups.size()) + 1);
    base64_decode_ctx context;
    base64_decode_init(&context);
    size_t written = bytes.size();
    if (!base64_decode_update(&context, &written, bytes.data(), groups.size(), groups.data()))
        written = 0;
    bytes.resize(written);
    return bytes;
}

std::string Base64EncodeData(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return std::string();
    std::string text(BASE64_ENCODE_RAW_LENGTH(length), '\0');
    base64_encode_raw(reinterpret_cast<char*>(text.data()), length, bytes);
    return text;
}
