#pragma once
// The kit's byte stream over memory: mesh cooking stores the cooked mesh
// into one and the SDK reads it back from its start. Reads are bounded by
// the capacity, not by what was written.
#include <cstdint>
#include "Kits/PhysicsKit/NxPhysics.h"

class MemoryStream : public NxStream
{
  public:
    // With a buffer the stream uses it and does not own it; without one it
    // allocates length bytes and owns them.
    MemoryStream(uint8_t* buffer, uint32_t length);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    // Runs the constructor on the caller's storage.
    static MemoryStream* ConstructInPlace(void* storage, uint8_t* buffer, uint32_t length);

    NxU8 readByte() const override;
    NxU16 readWord() const override;
    NxU32 readDword() const override;
    NxF32 readFloat() const override;
    NxF64 readDouble() const override;
    void readBuffer(void* destination, NxU32 length) const override;
    NxStream& storeByte(NxU8 b) override;
    NxStream& storeWord(NxU16 w) override;
    NxStream& storeDword(NxU32 d) override;
    NxStream& storeFloat(NxF32 f) override;
    NxStream& storeDouble(NxF64 f) override;
    NxStream& storeBuffer(const void* source, NxU32 length) override;

    bool OwnsBuffer() const { return m_OwnsBuffer; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    uint32_t GetWritePosition() const { return m_WritePosition; }
    uint32_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetBuffer() const { return m_Buffer; }

  private:
    bool m_OwnsBuffer;
    mutable uint32_t m_ReadPosition;
    uint32_t m_WritePosition;
    uint32_t m_Capacity;
    uint8_t* m_Buffer;
};
