#pragma once
// The option words that steer every transfer: transfer flags given to a
// transfer when it is made, and meta flags attached to single fields.
#include <cstdint>

enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    kTransferFileReferences = 0x1,        // references in file form (m_FileID, m_PathID)
    kTransferUnindexedFields = 0x20,      // type-tree nodes marked kMetaUnindexedField get no index
    kTransferFromSerializedFile = 0x100,
    kTransferSwappedBytes = 0x200,
    kTransferObjectStateOnly = 0x4000,    // hierarchy links stay out
    kTransferOnLoadingThread = 0x800000
};

enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    kMetaFileIdentifier = 0x1,
    kMetaStrongReference = 0x40,
    kMetaIntegerIsBoolean = 0x100,
    kMetaUnindexedField = 0x1000,
    kMetaAlignAfter = 0x4000,
    kMetaChildAligns = 0x8000
};

// Log mode of the "file is corrupted" report (error, fatal).
enum
{
    kCorruptedFileLogMode = 17
};
