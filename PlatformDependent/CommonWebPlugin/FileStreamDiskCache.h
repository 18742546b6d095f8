#pragma once
// File streams that write a bundle's files straight into a temporary cache
// folder while it downloads and move the folder into the cache at the end.
#include <set>
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "Runtime/Utilities/File.h"

// What both disk-cache streams share: the temporary folder with its held
// "__lock", the one bundle file open at a time, and the move into the cache.
class DiskCacheWriter
{
  public:
    DiskCacheWriter(const EngineString& url, int version);
    // Deletes the temporary folder when its data was never moved.
    ~DiskCacheWriter();

    // Empty when the temporary folder and its lock could be made.
    const char* SetupError() const { return m_SetupError; }
    // Writes the bytes of the data range [start, start + length) into the
    // files that overlap it. False with the error set on an open or write
    // failure.
    bool WriteRange(FileStream& stream, const FileStreamEntries& entries, uint64_t start, const uint8_t* bytes,
                    size_t length);
    // Makes space for the data; false with the error set.
    bool ReserveSpace(FileStream& stream, int64_t bytes);
    // Moves the written files into the cache.
    void MoveIntoCache(FileStream& stream, const FileStreamEntries& entries);

    const EngineString& GetTempFolder() const { return m_TempFolder; }
    int64_t GetBytesWritten() const { return m_BytesWritten; }

  private:
    bool OpenFile(const EngineString& name);

    DiskFile m_File;
    EngineString m_FileName;
    DiskFile m_Lock;
    EngineString m_TempFolder;
    EngineString m_Url;
    int m_Version;
    int64_t m_BytesWritten;
    const char* m_SetupError;
    bool m_Moved;
    // Files already made, so that a file taken up again is not truncated.
    std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemFileId>> m_Created;
};

class CompressedFileStreamDiskCache : public CompressedFileStream
{
  public:
    CompressedFileStreamDiskCache(const EngineString& url, int version);
    void AddFile(const char* name, int32_t begin, int32_t end) override;
    void Complete() override;
    int GetKind() const override { return kFileStreamCompressedDiskCache; }
    void WriteOutput(size_t length) override;
    const DiskCacheWriter& GetWriter() const { return m_Writer; }

  private:
    DiskCacheWriter m_Writer;
};

class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
  public:
    UncompressedFileStreamDiskCache(const EngineString& url, int version);
    ~UncompressedFileStreamDiskCache() override;
    void AddFile(const char* name, int32_t begin, int32_t end) override;
    void Complete() override;
    void Feed(const uint8_t* bytes, size_t length) override;
    int GetKind() const override { return kFileStreamUncompressedDiskCache; }
    const DiskCacheWriter& GetWriter() const { return m_Writer; }

  private:
    DiskCacheWriter m_Writer;
    uint8_t* m_Staging;
    bool m_DirectoryRead;
};
