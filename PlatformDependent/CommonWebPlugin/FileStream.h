#pragma once
// File streams: the bytes after a bundle's header, split into the files its
// directory names. The memory streams keep the data in 100 KB blocks that are
// never moved, so files are ranges over them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/EngineString.h"

enum
{
    kFileStreamBlockSize = 102400,   // memory blocks of the data
    kLzmaOutputBufferSize = 0x40000 // decoder output per step
};

enum FileStreamKind
{
    kFileStreamCompressedMemory = 0,
    kFileStreamCompressedDiskCache = 1,
    kFileStreamUncompressedMemory = 2,
    kFileStreamUncompressedDiskCache = 3
};

struct FileStreamEntry
{
    EngineString name;
    int32_t end = 0;
    uint8_t** blocks = nullptr; // none for disk-cache streams
    int32_t begin = 0;
};

typedef std::vector<FileStreamEntry, stl_allocator<FileStreamEntry, kMemFileId>> FileStreamEntries;

// An array of lazily allocated 100 KB blocks covering a known size.
class FileStreamBlocks
{
  public:
    ~FileStreamBlocks() { Free(); }
    // Sizes the pointer array for the byte count; false (console message)
    // when it cannot be allocated.
    bool Allocate(uint32_t totalSize);
    // Copies bytes to the position, allocating blocks as they are reached;
    // false (console message) when a block cannot be allocated.
    bool Write(uint32_t position, const uint8_t* bytes, size_t length);
    void Free();
    uint8_t** Data() const { return m_Blocks; }
    size_t Count() const { return m_Count; }

  private:
    uint8_t** m_Blocks = nullptr;
    size_t m_Count = 0;
};

class FileStream
{
  public:
    FileStream();
    virtual void AddFile(const char* name, int32_t begin, int32_t end) = 0;
    virtual ~FileStream();
    virtual void Complete() = 0;
    virtual void Feed(const uint8_t* bytes, size_t length) = 0;
    virtual int GetKind() const = 0;
    virtual uint64_t GetTotalSize() const = 0;
    virtual uint64_t GetProcessedSize() const = 0;

    // Enters the files of a directory. Entries whose range overflows or
    // passes the data are left out. Running out of bytes sets the error
    // "Invalid Rarod Web File (Can't read Directory)." and answers false.
    bool ParseDirectory(const uint8_t* bytes, size_t length);
    // Parses the directory from the first memory block, over the bytes that
    // have arrived. Does nothing (true) without blocks. With clearErrors, an
    // error of this parse is dropped again when there was none before.
    bool ParseDirectoryFromBlocks(bool clearErrors);
    // With a non-zero expected CRC: CRC-32 over every entry's bytes in
    // directory order; a mismatch sets the error.
    void VerifyCrc();

    // The error text is shared by the worker and the main thread's advance,
    // so it is read and written under the stream's mutex.
    EngineString GetError() const;
    bool HasError() const;
    void SetError(const char* error);
    void ClearError();
    void SetExpectedCrc(uint32_t crc) { m_ExpectedCrc = crc; }
    uint32_t GetExpectedCrc() const { return m_ExpectedCrc; }

    // The file list; hold GetMutex while reading it on another thread.
    const FileStreamEntries& GetEntries() const { return m_Entries; }
    Mutex& GetMutex() { return m_Mutex; }

  protected:
    // The memory streams' blocks, for the directory parse and the CRC.
    virtual uint8_t** GetBlocks() const { return nullptr; }
    void EnterFile(const char* name, int32_t begin, int32_t end, uint8_t** blocks);

    FileStreamEntries m_Entries;
    mutable Mutex m_Mutex;
    EngineString m_Error;
    uint32_t m_ExpectedCrc;
};

// CRC-32 of the range [begin, end) stored in 100 KB blocks, continued from the
// running (not yet complemented) value.
uint32_t UpdateCrc32FromBlocks(uint32_t running, uint8_t** blocks, uint32_t begin, uint32_t end);

struct LzmaDecoderState;

class CompressedFileStream : public FileStream
{
  public:
    CompressedFileStream();
    ~CompressedFileStream() override;
    void Feed(const uint8_t* bytes, size_t length) override;
    uint64_t GetTotalSize() const override { return m_DecompressedSize; }
    uint64_t GetProcessedSize() const override { return m_DecompressedSoFar.load(std::memory_order_acquire); }
    // Takes the next length decompressed bytes from the output buffer.
    virtual void WriteOutput(size_t length) = 0;

  protected:
    // Frees the output buffer and the decoder.
    void ReleaseDecoder();
    bool ReadLzmaHeader(const uint8_t*& bytes, size_t& length);

    bool m_DecoderReady;
    LzmaDecoderState* m_Decoder;
    uint32_t m_DecompressedSize;
    std::atomic<uint32_t> m_DecompressedSoFar;
    uint8_t* m_Output;
};

class CompressedFileStreamMemory : public CompressedFileStream
{
  public:
    void AddFile(const char* name, int32_t begin, int32_t end) override;
    void Complete() override;
    int GetKind() const override { return kFileStreamCompressedMemory; }
    void WriteOutput(size_t length) override;

  protected:
    uint8_t** GetBlocks() const override { return m_Blocks.Data(); }

  private:
    FileStreamBlocks m_Blocks;
};

class UncompressedFileStream : public FileStream
{
  public:
    UncompressedFileStream();
    void AddFile(const char* name, int32_t begin, int32_t end) override;
    void Complete() override;
    void Feed(const uint8_t* bytes, size_t length) override;
    int GetKind() const override { return kFileStreamUncompressedMemory; }
    uint64_t GetTotalSize() const override { return m_TotalSize; }
    uint64_t GetProcessedSize() const override { return m_Received.load(std::memory_order_acquire); }
    void SetTotalSize(uint32_t size) { m_TotalSize = size; }

  protected:
    uint8_t** GetBlocks() const override { return m_Blocks.Data(); }

    uint32_t m_TotalSize;
    std::atomic<uint64_t> m_Received;

  private:
    FileStreamBlocks m_Blocks;
};
