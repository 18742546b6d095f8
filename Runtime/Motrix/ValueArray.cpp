/*
 * Builds value arrays from a constant and then copies, blends and mixes their contents. A constant
 * is walked by position, and each entry there gives the kind, which selects a block, and the slot,
 * which selects an element in it. Masks, per-value weights and weight sums go by position, the
 * values themselves by slot. ValueArrayCopy works from the counts in the two headers alone, while
 * the functions that take a constant need arrays whose blocks cover its slots. Matching between
 * two constants goes through FindValueIndex, a linear search in which the first equal identifier
 * wins.
 */
#include "Runtime/Motrix/ValueArray.h"
#include <algorithm>
#include <cstring>

namespace motrix
{
namespace
{
// One block of a value array: zeroed elements, or an empty kind when the
// allocator has no room, so no count ever runs past a missing block.
template <class T>
void CreateValueBlock(memory::Allocator& allocator, uint32_t& count, OffsetPtr<T>& block, size_t alignment)
{
    // The zeroed header already has a null pointer for this kind, so an unused kind costs no
    // allocation.
    if (count == 0)
        return;
    T* p = CreateArray<T>(allocator, count, alignment);
    if (p == nullptr)
    {
        count = 0;
        return;
    }
    // All-zero bytes read as 0 in the integer blocks and as 0.0f in the float and vector blocks,
    // so one memset serves them.
    memset(static_cast<void*>(p), 0, count * sizeof(T));
    block = p;
}

// An empty kind has a null block and is skipped. The pointer is not cleared afterwards, since the
// header that holds it is freed next.
template <class T> void DestroyValueBlock(memory::Allocator& allocator, OffsetPtr<T>& block)
{
    if (!block.IsNull())
        allocator.Deallocate(block.Get());
}

// Tallies entries by kind number, so kinds 0, 1, 1, 4 and 9 give {1, 2, 0, 0, 1}. Kind 2 gets a
// tally as well, which the callers do not read; kinds of 5 and up are skipped to stay inside the
// array.
void CountKinds(const ValueArrayConstant* constant, uint32_t counts[5])
{
    for (int k = 0; k < 5; ++k)
        counts[k] = 0;
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        uint32_t type = constant->m_ValueArray[i].m_Type;
        if (type < 5)
            ++counts[type];
    }
}

// Gives the entry itself instead of its position, or null when the constant is null or lacks the
// identifier. The pointer leads into the constant and lives as long as it does.
const ValueConstant* FindValue(const ValueArrayConstant* constant, uint32_t id)
{
    int32_t i = FindValueIndex(constant, id);
    return i < 0 ? nullptr : &constant->m_ValueArray[uint32_t(i)];
}

// Copies one value of the given kind between slots; other kinds copy nothing.
void CopyValue(uint32_t type, const ValueArray* source, uint32_t sourceIndex, ValueArray* destination,
               uint32_t destinationIndex)
{
    switch (type)
    {
    case kVectorType:
        destination->m_VectorValues[destinationIndex] = source->m_VectorValues[sourceIndex];
        break;
    case kFloatType:
        destination->m_FloatValues[destinationIndex] = source->m_FloatValues[sourceIndex];
        break;
    case kInt32Type:
        destination->m_IntValues[destinationIndex] = source->m_IntValues[sourceIndex];
        break;
    case kBoolType:
        // Stores 0 or 1 whatever the other bits were: 0x03 becomes 1 and 0x02 becomes 0.
        destination->m_BoolValues[destinationIndex] = source->m_BoolValues[sourceIndex] & 1;
        break;
    default:
        break;
    }
}

// Calls mix(slot, weight) for the float entries that the mask lets through. The mask and the
// weights are read at the entry's position, but mix receives its slot, and the two differ as soon
// as another kind is listed before a float. A null mask lets everything through, and null weights
// count as 1.
template <class Mix>
void ForEachWeightedFloat(const ValueArrayConstant* constant, const float* valueWeights, const uint8_t* mask, Mix mix)
{
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        if (mask != nullptr && (mask[i] & 1) == 0)
            continue;
        const ValueConstant& value = constant->m_ValueArray[i];
        if (value.m_Type != kFloatType)
            continue;
        mix(value.m_Index, valueWeights != nullptr ? valueWeights[i] : 1.0f);
    }
}
} // namespace

ValueArray* CreateValueArrayRecord(memory::Allocator& allocator, size_t alignment)
{
    return CreateZeroedRecord<ValueArray>(allocator, alignment);
}

ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    uint32_t counts[5];
    CountKinds(constant, counts);
    ValueArray* values = CreateValueArrayRecord(allocator, 4);
    if (values == nullptr)
        return nullptr;
    // The counts go in before the blocks are made: CreateValueBlock takes each by reference, sizes
    // the block from it and sets it back to 0 when the allocation fails.
    values->m_BoolCount = counts[kBoolType];
    values->m_IntCount = counts[kInt32Type];
    values->m_FloatCount = counts[kFloatType];
    values->m_VectorCount = counts[kVectorType];
    CreateValueBlock(allocator, values->m_BoolCount, values->m_BoolValues, 1);
    CreateValueBlock(allocator, values->m_IntCount, values->m_IntValues, 4);
    CreateValueBlock(allocator, values->m_FloatCount, values->m_FloatValues, 4);
    CreateValueBlock(allocator, values->m_VectorCount, values->m_VectorValues, 16);
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values == nullptr)
        return;
    // The header goes last, because the block pointers are read from it.
    DestroyValueBlock(allocator, values->m_BoolValues);
    DestroyValueBlock(allocator, values->m_IntValues);
    DestroyValueBlock(allocator, values->m_FloatValues);
    DestroyValueBlock(allocator, values->m_VectorValues);
    allocator.Deallocate(values);
}

// Recounts the constant and compares with the header. With one bool and two floats counted but the
// float block refused, the header says 0 floats against 2 and the answer is false.
bool ValueArrayIsComplete(const ValueArrayConstant* constant, const ValueArray* values)
{
    if (values == nullptr)
        return false;
    uint32_t counts[5];
    CountKinds(constant, counts);
    return values->m_BoolCount == counts[kBoolType] && values->m_IntCount == counts[kInt32Type] &&
           values->m_FloatCount == counts[kFloatType] && values->m_VectorCount == counts[kVectorType];
}

// Pairs elements by slot without looking at identifiers, so the two arrays should share a layout
// for the result to make sense. Destination elements past the smaller count keep their values.
void ValueArrayCopy(const ValueArray* source, ValueArray* destination)
{
    uint32_t n = std::min(source->m_BoolCount, destination->m_BoolCount);
    for (uint32_t i = 0; i < n; ++i)
        destination->m_BoolValues[i] = source->m_BoolValues[i] & 1;
    n = std::min(source->m_IntCount, destination->m_IntCount);
    for (uint32_t i = 0; i < n; ++i)
        destination->m_IntValues[i] = source->m_IntValues[i];
    n = std::min(source->m_FloatCount, destination->m_FloatCount);
    for (uint32_t i = 0; i < n; ++i)
        destination->m_FloatValues[i] = source->m_FloatValues[i];
    n = std::min(source->m_VectorCount, destination->m_VectorCount);
    for (uint32_t i = 0; i < n; ++i)
        destination->m_VectorValues[i] = source->m_VectorValues[i];
}

// The search costs one pass over the constant, and the matching copy and the blend repeat it for
// each value they look up.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        if (entries[i].m_ID == id)
            return int32_t(i);
    return -1;
}

void ValueArrayCopyMatching(const ValueArrayConstant* sourceConstant, const ValueArray* source, const int32_t* indices,
                            uint32_t count, const ValueArrayConstant* destinationConstant, ValueArray* destination,
                            float* writtenMask)
{
    // The mask has one element per destination entry, so without a destination constant there is
    // no length to clear.
    if (writtenMask != nullptr && destinationConstant != nullptr)
        std::fill(writtenMask, writtenMask + destinationConstant->m_Count, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t sourcePosition = indices != nullptr ? uint32_t(indices[i]) : i;
        const ValueConstant& from = sourceConstant->m_ValueArray[sourcePosition];
        // Also gives -1 when there is no destination constant, which turns the whole call into a
        // no-op.
        int32_t position = FindValueIndex(destinationConstant, from.m_ID);
        if (position < 0)
            continue;
        const ValueConstant& to = destinationConstant->m_ValueArray[uint32_t(position)];
        // A slot only has meaning within its own kind's block, so an int is not carried into a
        // float of the same identifier.
        if (to.m_Type != from.m_Type)
            continue;
        CopyValue(from.m_Type, source, from.m_Index, destination, to.m_Index);
        if (writtenMask != nullptr)
            writtenMask[position] = 1.0f;
    }
}

// The sums are not divided by the total weight; the caller gets that total in weightSums. Values
// 10 and 40 under weights 0.25 and 0.5 give 22.5 with a sum of 0.75. The destination must be a
// different array from the sources and the defaults, because its float slots are zeroed before
// those are read.
void ValueArrayBlendFloats(const ValueArrayConstant* const* sourceConstants, const ValueArray* const* sources,
                           const float* weights, uint32_t sourceCount, const ValueArrayConstant* destinationConstant,
                           const ValueArray* defaults, ValueArray* destination, float* weightSums)
{
    const uint32_t n = destinationConstant->m_Count;
    const ValueConstant* entries = destinationConstant->m_ValueArray.Get();
    for (uint32_t j = 0; j < n; ++j)
    {
        // Cleared for entries of other kinds too, which the second loop skips, so their sum reads
        // 0.
        weightSums[j] = 0.0f;
        if (entries[j].m_Type == kFloatType)
            destination->m_FloatValues[entries[j].m_Index] = 0.0f;
    }
    for (uint32_t j = 0; j < n; ++j)
    {
        if (entries[j].m_Type != kFloatType)
            continue;
        const uint32_t slot = entries[j].m_Index;
        // Read at the destination's slot, so the defaults must be laid out by the destination
        // constant.
        const float fallback = defaults->m_FloatValues[slot];
        float sum = 0.0f;
        for (uint32_t k = 0; k < sourceCount; ++k)
        {
            float value = fallback;
            if (const ValueConstant* found = FindValue(sourceConstants[k], entries[j].m_ID))
            {
                // The kind is not compared: a value of another kind under the
                // same identifier names a float slot only while it is in range.
                if (found->m_Index < sources[k]->m_FloatCount)
                    value = sources[k]->m_FloatValues[found->m_Index];
            }
            weightSums[j] += weights[k];
            sum += value * weights[k];
        }
        destination->m_FloatValues[slot] = sum;
    }
}

// Moves each selected float from its current value towards the source by weight times its own
// weight. With 1 and 5, weight 1 and value weight 0.5, the result is 3. The factor is not clamped,
// so one above 1 goes past the source value.
void ValueArrayLerp(const ValueArrayConstant* constant, ValueArray* destination, const ValueArray* source, float weight,
                    const float* valueWeights, const uint8_t* mask)
{
    float* dst = destination->m_FloatValues.Get();
    const float* src = source->m_FloatValues.Get();
    ForEachWeightedFloat(constant, valueWeights, mask,
                         [&](uint32_t c, float e)
                         {
                             float h = weight * e;
                             dst[c] = src[c] * h + dst[c] * (1.0f - h);
                         });
}

// Adds the scaled source on top and keeps the destination's own value whole, unlike the lerp: 1
// and 5 under weights 0.5 and 0.25 give 1.625.
void ValueArrayAdd(const ValueArrayConstant* constant, ValueArray* destination, const ValueArray* source, float weight,
                   const float* valueWeights, const uint8_t* mask)
{
    float* dst = destination->m_FloatValues.Get();
    const float* src = source->m_FloatValues.Get();
    ForEachWeightedFloat(constant, valueWeights, mask,
                         [&](uint32_t c, float e) { dst[c] = dst[c] + weight * src[c] * e; });
}
} // namespace motrix
