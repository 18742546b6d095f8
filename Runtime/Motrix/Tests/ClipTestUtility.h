#pragma once
// Clip fixtures of the motrix tests: a built muscle clip, optionally read
// back through its transfers, with the records one Animator evaluates it
// through.
#include <gtest/gtest.h>
#include "Runtime/Motrix/Fixtures/ClipBuilder.h"
#include "Runtime/Motrix/MuscleClip.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

namespace motrix_test
{
// The constant written by its transfer and read into the allocator.
inline motrix::ClipMuscleConstant* ThroughTransfers(motrix::ClipMuscleConstant& constant,
                                                    motrix::memory::ChainedAllocator& into)
{
    dynamic_array<uint8_t> bytes;
    {
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetWriter(writer);
        TransferClipMuscleConstant(constant, transfer);
        EXPECT_TRUE(transfer.Finish());
    }
    motrix::ClipMuscleConstant* read = motrix::CreateClipMuscleConstant(into, 16);
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, bytes.size());
    transfer.SetAllocator(&into);
    TransferClipMuscleConstant(*read, transfer);
    EXPECT_FALSE(transfer.IsOutOfRange());
    transfer.Finish();
    return read;
}

// A clip with its result and state, freed together.
struct ClipFixture
{
    motrix::memory::ChainedAllocator constants{16 * 1024};
    motrix::memory::ChainedAllocator readBack{16 * 1024};
    motrix::memory::MotrixAllocator heap{kMemAnimation};
    motrix::ClipMuscleConstant* constant = nullptr;
    motrix::MuscleClipResult* result = nullptr;
    motrix::MuscleClipState* state = nullptr;

    // With throughFile the evaluated constant is the one read back.
    explicit ClipFixture(const motrix::ClipDescription& description, bool throughFile = false)
    {
        constant = motrix::BuildClipMuscleConstant(description, constants);
        if (throughFile)
            constant = ThroughTransfers(*constant, readBack);
    }
    ~ClipFixture()
    {
        motrix::DestroyMuscleClipResult(result, heap);
        motrix::DestroyMuscleClipState(state, heap);
    }
    ClipFixture(const ClipFixture&) = delete;
    ClipFixture& operator=(const ClipFixture&) = delete;

    // Makes the records once the constant's settings are final.
    void Bind(int32_t human = 0)
    {
        motrix::DestroyMuscleClipResult(result, heap);
        motrix::DestroyMuscleClipState(state, heap);
        result = motrix::CreateMuscleClipResult(constant, heap);
        state = motrix::CreateMuscleClipState(constant, human, nullptr, heap);
        ASSERT_NE(nullptr, result);
        ASSERT_NE(nullptr, state);
    }
    const motrix::Clip* Clip() const { return constant->m_Clip.Get(); }
    const float* Values() const { return result->values->m_Values->m_FloatValues.Get(); }
};
} // namespace motrix_test
