/*
 * A byte stream in memory that grows as it is written. Reading and writing keep separate positions
 * in one buffer, so stored data can be read from its start without rewinding. The typed methods
 * copy raw bytes with no type marks, so values must be read in the order and sizes they were
 * stored in.
 */
#include "Runtime/Physics/MemoryStream.h"
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
template <class T> T ReadValue(const MemoryStream& stream)
{
    // Starts at zero, which is what a refused read returns.
    T value{};
    stream.readBuffer(&value, sizeof(T));
    return value;
}
} // namespace

// A null buffer makes the stream allocate and own its memory; a given one stays the caller's.
MemoryStream::MemoryStream(uint8_t* buffer, uint32_t length)
    : m_OwnsBuffer(buffer == nullptr), m_ReadPosition(0), m_WritePosition(0), m_Capacity(length), m_Buffer(buffer)
{
    if (m_Buffer == nullptr && length > 0)
        m_Buffer = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemPhysics, length, 16));
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        RAROD_FREE(kMemPhysics, m_Buffer);
}

MemoryStream* MemoryStream::ConstructInPlace(void* storage, uint8_t* buffer, uint32_t length)
{
    // The caller provides the storage, so it must run the destructor itself and free the storage.
    return new (storage) MemoryStream(buffer, length);
}

void MemoryStream::readBuffer(void* destination, NxU32 length) const
{
    // The sum is taken in 64 bits: in 32, position 16 plus length 0xFFFFFFFF would wrap to 15 and
    // pass. A refused read copies nothing and leaves the position alone.
    if (uint64_t(m_ReadPosition) + length > m_Capacity)
        return;
    memcpy(destination, m_Buffer + m_ReadPosition, length);
    m_ReadPosition += length;
}

NxU8 MemoryStream::readByte() const
{
    return ReadValue<NxU8>(*this);
}

NxU16 MemoryStream::readWord() const
{
    return ReadValue<NxU16>(*this);
}

NxU32 MemoryStream::readDword() const
{
    return ReadValue<NxU32>(*this);
}

NxF32 MemoryStream::readFloat() const
{
    return ReadValue<NxF32>(*this);
}

NxF64 MemoryStream::readDouble() const
{
    return ReadValue<NxF64>(*this);
}

NxStream& MemoryStream::storeBuffer(const void* source, NxU32 length)
{
    // Strictly less: a store that would fill the buffer exactly grows it too.
    if (!(uint64_t(m_WritePosition) + length < m_Capacity))
    {
        // Storing 4 bytes in an empty stream adds 4096; storing 5000 into a full one adds 10000.
        const uint32_t increase = length <= 4096 ? 4096u : 2u * length;
        uint8_t* grown = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemPhysics, size_t(m_Capacity) + increase, 16));
        if (m_WritePosition > 0)
            memcpy(grown, m_Buffer, m_WritePosition);
        // A borrowed buffer is left to its owner; from here on the stream owns the grown copy.
        if (m_OwnsBuffer && m_Buffer != nullptr)
            RAROD_FREE(kMemPhysics, m_Buffer);
        m_Buffer = grown;
        m_OwnsBuffer = true;
        m_Capacity += increase;
    }
    if (length > 0)
        memcpy(m_Buffer + m_WritePosition, source, length);
    m_WritePosition += length;
    return *this;
}

NxStream& MemoryStream::storeByte(NxU8 b)
{
    return storeBuffer(&b, sizeof(b));
}

NxStream& MemoryStream::storeWord(NxU16 w)
{
    return storeBuffer(&w, sizeof(w));
}

NxStream& MemoryStream::storeDword(NxU32 d)
{
    return storeBuffer(&d, sizeof(d));
}

NxStream& MemoryStream::storeFloat(NxF32 f)
{
    return storeBuffer(&f, sizeof(f));
}

NxStream& MemoryStream::storeDouble(NxF64 f)
{
    return storeBuffer(&f, sizeof(f));
}
