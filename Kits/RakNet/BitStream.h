#pragma once
// Byte-aligned message buffers: numbers in network byte order (big-endian),
// doubles as their IEEE-754 bits in the same order. Reads past the end fail
// and leave the output untouched; nothing is read outside the buffer.
#include <cstdint>
#include <string>
#include <vector>

namespace RakNet
{
class BitStream
{
public:
    BitStream() = default;
    // A reader over foreign bytes (not copied; they must outlive the stream).
    BitStream(const unsigned char* data, size_t length) : m_Foreign(data), m_ForeignLength(length) {}

    void WriteUInt8(uint8_t v) { m_Bytes.push_back(v); }
    void WriteUInt16(uint16_t v);
    void WriteUInt32(uint32_t v);
    void WriteDouble(double v);
    void WriteBytes(const void* data, size_t length);
    // uint16 length, then the bytes (texts longer than 65535 are cut there).
    void WriteString(const std::string& text);

    bool ReadUInt8(uint8_t& v);
    bool ReadUInt16(uint16_t& v);
    bool ReadUInt32(uint32_t& v);
    bool ReadDouble(double& v);
    bool ReadBytes(void* out, size_t length);
    bool ReadString(std::string& text);
    bool Skip(size_t length);

    const unsigned char* GetData() const { return m_Foreign ? m_Foreign : m_Bytes.data(); }
    size_t GetLength() const { return m_Foreign ? m_ForeignLength : m_Bytes.size(); }
    size_t GetReadOffset() const { return m_ReadOffset; }
    size_t GetUnreadLength() const { return GetLength() - m_ReadOffset; }

private:
    std::vector<unsigned char> m_Bytes;
    const unsigned char* m_Foreign = nullptr;
    size_t m_ForeignLength = 0;
    size_t m_ReadOffset = 0;
};
} // namespace RakNet
