/*
 * Implements the out-of-line half of the reader: counts, object references, raw blocks and arrays
 * whose bytes live in a resource image. Element counts are tested against the bytes left, so a bad
 * count becomes an empty field instead of a huge allocation. A selected image serves one array
 * only: the code that takes its count and offset from the stream also clears the selection, and
 * the next array is read inline again.
 */
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"

uint32_t StreamReadTransfer::ReadCheckedCount(size_t elementSize)
{
    uint32_t count = 0;
    m_Cursor.ReadInt32(count);
    if (count == 0)
        return 0;
    // The product is taken in 64 bits: 0x40000000 elements of 8 bytes need 8589934592 bytes, which
    // would wrap to 0 in 32 bits and pass the check.
    uint64_t needed = uint64_t(count) * uint64_t(elementSize);
    if (needed > m_Cursor.BytesLeft())
    {
        // Reported as a read past the end, before anything is allocated.
        size_t position = m_Cursor.GetPosition();
        m_Cursor.RangeCheck(position, size_t(needed));
        return 0;
    }
    return count;
}

void StreamReadTransfer::ReportFailedAllocation(uint32_t count, size_t skipBytes)
{
    ErrorStringMsg("Could not allocate memory for %u elements while reading a serialized object. The field is left "
                   "empty.",
                   count);
    // Callers pass 0 when elements have no fixed stream size, as nothing tells how far to skip.
    if (skipBytes != 0)
        m_Cursor.Skip(skipBytes);
}

void StreamReadTransfer::TransferReference(int32_t& instanceID, uint32_t)
{
    // Both values are consumed whatever the flags, so the next field starts at the right place.
    int32_t first = 0, second = 0;
    m_Cursor.ReadValue(first);
    m_Cursor.ReadValue(second);
    if (m_Flags & kTransferFileReferences)
        instanceID = ConvertLocalReferenceToInstanceID(first, second);
    else
        instanceID = first;
}

void StreamReadTransfer::TransferRawBytes(uint32_t size, void* buffer)
{
    // A zero-length block is aligned too, exactly as the writer pads it.
    if (size != 0)
    {
        if (buffer != nullptr)
            m_Cursor.Read(buffer, size);
        else
            m_Cursor.Skip(size);
    }
    m_Cursor.Align4();
}

void StreamReadTransfer::TakeImageCountAndOffset(uint32_t& count, uint32_t& offset)
{
    m_Cursor.ReadInt32(count);
    m_Cursor.ReadInt32(offset);
    // TransferDynamicArray must copy the image pointer before calling this, since the selection is
    // gone afterwards.
    m_ActiveImage = nullptr;
}

void StreamReadTransfer::GetStreamedResourceInfo(uint32_t offset, uint32_t size, StreamingInfo& info)
{
    // Offset and size stay filled in even when the path is emptied below, so test the path.
    info.offset = offset;
    info.size = size;
    info.path = m_ActiveImage != nullptr ? m_ActiveImage->GetPathName() : EngineString();
    // A place past the streamed file's end (a truncated file) hands out no
    // path: the reader of the place finds nothing rather than silence.
    if (m_ActiveImage != nullptr && uint64_t(offset) + size > m_ActiveImage->GetSize())
    {
        EmitLogMessage(FormatToString("The file '%s' is corrupted! Remove it and launch rarod again!\n[Position out "
                                      "of bounds! %zu %s %zu]",
                                      info.path.c_str(), size_t(uint64_t(offset) + size), ">",
                                      m_ActiveImage->GetSize())
                           .c_str(),
                       0, "", __LINE__, kCorruptedFileLogMode, 0, 0);
        info.path = EngineString();
    }
}

const void* StreamReadTransfer::ResolveResourceImageData(uint64_t offset, uint64_t size)
{
    return ResolveInImage(m_ActiveImage, offset, size);
}

const void* StreamReadTransfer::ResolveInImage(ResourceImage* image, uint64_t offset, uint64_t size)
{
    EngineString path = m_Cursor.GetReader() ? m_Cursor.GetReader()->GetPathName() : EngineString();
    if (image == nullptr || !image->IsValid() || (image->GetData() == nullptr && size != 0))
    {
        ErrorString((EngineString("Resource image for '") + path + "' couldn't be loaded!").c_str());
        return nullptr;
    }
    // Subtracting avoids overflow in offset + size. With an image of 100 bytes, offset 90 and size
    // 20, 20 > 10 is refused.
    if (offset > image->GetSize() || size > image->GetSize() - offset)
    {
        EmitLogMessage(FormatToString("The file '%s' is corrupted! Remove it and launch rarod again!\n[Position out "
                                      "of bounds! %zu %s %zu]",
                                      path.c_str(), size_t(offset + size), ">", image->GetSize())
                           .c_str(),
                       0, "", __LINE__, kCorruptedFileLogMode, 0, 0);
        return nullptr;
    }
    // Data can be null here only for a size of 0.
    return image->GetData() ? image->GetData() + offset : nullptr;
}
