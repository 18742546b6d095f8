/*
 * Appends values to an owned byte vector and reads them back through m_ReadOffset, a cursor that
 * moves past bytes only once they are known to be there. The fixed-size readers all go through
 * ReadBytes, so the bounds check sits in one place. A failed read leaves the cursor where it was,
 * which lets callers chain reads with || and stop at the first false.
 */
#include "Kits/RakNet/BitStream.h"
#include <cstring>

namespace RakNet
{
void BitStream::WriteUInt16(uint16_t v)
{
    WriteUInt8(uint8_t(v >> 8));
    WriteUInt8(uint8_t(v));
}

void BitStream::WriteUInt32(uint32_t v)
{
    // The highest byte goes first, so 0x01020304 is written as 01 02 03 04 on any host.
    for (int shift = 24; shift >= 0; shift -= 8)
        WriteUInt8(uint8_t(v >> shift));
}

void BitStream::WriteDouble(double v)
{
    uint64_t bits;
    // memcpy takes the bit pattern without a conversion: 1.0 is 0x3FF0000000000000 and goes out as
    // 3F F0 and six zero bytes.
    memcpy(&bits, &v, sizeof(bits));
    for (int shift = 56; shift >= 0; shift -= 8)
        WriteUInt8(uint8_t(bits >> shift));
}

void BitStream::WriteBytes(const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (length > 0)
        m_Bytes.insert(m_Bytes.end(), p, p + length);
}

void BitStream::WriteString(const std::string& text)
{
    // Without the cap, 65536 bytes would be announced as length 0 and the reader would lose its
    // place.
    size_t length = text.size() > 0xFFFF ? 0xFFFF : text.size();
    WriteUInt16(uint16_t(length));
    WriteBytes(text.data(), length);
}

bool BitStream::ReadBytes(void* out, size_t length)
{
    // Comparing with the unread count avoids a sum of offset and length that could wrap.
    if (length > GetUnreadLength())
        return false;
    if (length > 0)
        memcpy(out, GetData() + m_ReadOffset, length);
    m_ReadOffset += length;
    return true;
}

bool BitStream::Skip(size_t length)
{
    if (length > GetUnreadLength())
        return false;
    m_ReadOffset += length;
    return true;
}

bool BitStream::ReadUInt8(uint8_t& v)
{
    return ReadBytes(&v, 1);
}

bool BitStream::ReadUInt16(uint16_t& v)
{
    unsigned char b[2];
    if (!ReadBytes(b, 2))
        return false;
    v = uint16_t((b[0] << 8) | b[1]);
    return true;
}

bool BitStream::ReadUInt32(uint32_t& v)
{
    unsigned char b[4];
    if (!ReadBytes(b, 4))
        return false;
    v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

bool BitStream::ReadDouble(double& v)
{
    unsigned char b[8];
    if (!ReadBytes(b, 8))
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | b[i];
    memcpy(&v, &bits, sizeof(v));
    return true;
}

bool BitStream::ReadString(std::string& text)
{
    uint16_t length;
    // ReadUInt16 moves the cursor by two, so a length that does not fit needs this position to
    // undo it.
    size_t start = m_ReadOffset;
    if (!ReadUInt16(length) || length > GetUnreadLength())
    {
        m_ReadOffset = start;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(GetData() + m_ReadOffset), length);
    m_ReadOffset += length;
    return true;
}
} // namespace RakNet
