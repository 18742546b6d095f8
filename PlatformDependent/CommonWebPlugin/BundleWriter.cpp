/*
 * Builds a bundle in memory in two layers: the data, which is a directory followed by the padded
 * file bytes, and the header in front of it. File offsets are worked out before any byte is
 * written, and the directory, the padding and the level ends all use those same offsets. The data
 * may then be compressed as a whole, and the header's own size is filled in once the header is
 * complete.
 */
#include "PlatformDependent/CommonWebPlugin/BundleWriter.h"
#include "PlatformDependent/CommonWebPlugin/FileStream.h"

namespace
{
void Put32(WebByteBuffer& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void PutString(WebByteBuffer& out, const EngineString& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void Set32(WebByteBuffer& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}

// Four bytes for the count, then per file its name, a zero byte, offset and size: one file named
// "ab" gives 4 + 2 + 1 + 8 = 15.
size_t DirectorySize(const BundleFiles& files)
{
    size_t size = 4;
    for (const BundleFile& file : files)
        size += file.name.size() + 1 + 8;
    return size;
}
} // namespace

void WriteBundleData(const BundleFiles& files, WebByteBuffer& data)
{
    data.clear();
    std::vector<uint32_t, stl_allocator<uint32_t, kMemFileId>> offsets;
    BundleFileOffsets(files, offsets);
    Put32(data, uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
    {
        PutString(data, files[i].name);
        Put32(data, offsets[i]);
        Put32(data, uint32_t(files[i].bytes.size()));
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Zero padding up to the aligned offset. The loop above wrote exactly DirectorySize bytes,
        // so this never cuts any off.
        data.resize(offsets[i], 0);
        data.insert(data.end(), files[i].bytes.begin(), files[i].bytes.end());
    }
}

uint64_t BundleFileOffsets(const BundleFiles& files, std::vector<uint32_t, stl_allocator<uint32_t, kMemFileId>>& offsets)
{
    offsets.clear();
    uint64_t position = DirectorySize(files);
    for (const BundleFile& file : files)
    {
        // Rounds up, which needs a power of two as alignment: 15 becomes 18 & ~3 = 16, and 16
        // stays 16.
        position = (position + kBundleFileAlignment - 1) & ~uint64_t(kBundleFileAlignment - 1);
        offsets.push_back(uint32_t(position));
        position += file.bytes.size();
    }
    return position;
}

uint32_t BundleFilesCrc(const BundleFiles& files)
{
    // Directory and padding are left out, because FileStream::VerifyCrc also runs over the file
    // ranges only.
    uint32_t crc = 0;
    for (const BundleFile& file : files)
        crc = UpdateCrc32(crc, file.bytes.data(), file.bytes.size());
    return crc;
}

bool WriteRarodBundle(const BundleWriteOptions& options, const BundleFiles& files, WebByteBuffer& out)
{
    out.clear();
    std::vector<uint32_t, stl_allocator<uint32_t, kMemFileId>> offsets;
    uint64_t total = BundleFileOffsets(files, offsets);
    // The reader keeps file ranges as signed 32-bit numbers and skips an entry that ends above
    // this limit.
    if (total > 0x7FFFFFFFu)
        return false;
    WebByteBuffer data;
    WriteBundleData(files, data);

    // Level ends: the end of the last file each level needs.
    std::vector<uint32_t, stl_allocator<uint32_t, kMemFileId>> ends;
    if (options.levelFileCounts.empty())
        ends.push_back(uint32_t(total));
    for (uint32_t count : options.levelFileCounts)
    {
        // A level that needs no files still needs the directory, so it ends right after it.
        uint32_t end = uint32_t(DirectorySize(files));
        if (count > files.size())
            count = uint32_t(files.size());
        if (count > 0)
            end = offsets[count - 1] + uint32_t(files[count - 1].bytes.size());
        ends.push_back(end);
    }
    return WriteRarodBundleFromData(options, data, ends, out);
}

bool WriteRarodBundleFromData(const BundleWriteOptions& options, const WebByteBuffer& data,
                              const std::vector<uint32_t, stl_allocator<uint32_t, kMemFileId>>& ends,
                              WebByteBuffer& out)
{
    out.clear();
    WebByteBuffer compressed;
    if (options.compressed && !LzmaCompress(data.data(), data.size(), options.lzmaLevel, options.dictionarySize,
                                            compressed))
        return false;
    const WebByteBuffer& payload = options.compressed ? compressed : data;
    // Asking for more levels than exist would otherwise never be met.
    uint32_t levelsNeeded = options.levelsNeeded < ends.size() ? options.levelsNeeded : uint32_t(ends.size());

    PutString(out, options.compressed ? "RarodWeb" : "RarodRaw");
    Put32(out, options.formatVersion);
    PutString(out, options.playerVersion);
    PutString(out, options.engineVersion);
    Put32(out, 0);
    size_t headerSizeAt = out.size();
    Put32(out, 0);
    Put32(out, levelsNeeded);
    Put32(out, uint32_t(ends.size()));
    // Must match what is written below, since the level table already needs the final size: two
    // levels in version 3 add 16 + 4 + 4 bytes.
    size_t headerSize = out.size() + 8 * ends.size() + (options.formatVersion >= 2 ? 4 : 0) +
                        (options.formatVersion >= 3 ? 4 : 0);
    // Compressed data is one stream, so each level then counts the whole payload as its file
    // bytes.
    for (uint32_t end : ends)
    {
        // The file bytes up to the level; the reader keeps the value only.
        uint32_t fileBytes = uint32_t(headerSize + (options.compressed ? payload.size() : end));
        Put32(out, fileBytes);
        Put32(out, end);
    }
    if (options.formatVersion >= 2)
        Put32(out, uint32_t(headerSize + payload.size()));
    if (options.formatVersion >= 3)
        Put32(out, 0);
    Set32(out, headerSizeAt, uint32_t(out.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}
