#pragma once
// Value arrays: the animated quantities that are not bone transforms, in four
// packed blocks (bool, int, float, vector), described by a shared constant
// that gives each value its identifier, kind and slot.
#include <cstddef>
#include <cstdint>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/Float4.h"
#include "Runtime/Motrix/OffsetPtr.h"

namespace motrix
{
// Kinds of value; 2 has no block, is counted nowhere and never copied.
enum ValueType : uint32_t
{
    kVectorType = 0,
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4
};

struct ValueConstant
{
    uint32_t m_ID;
    uint32_t m_TypeID;
    uint32_t m_Type;
    uint32_t m_Index;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_ID, "m_ID");
        transfer.Field(m_TypeID, "m_TypeID");
        transfer.Field(m_Type, "m_Type");
        transfer.Field(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    uint32_t m_Count;
    OffsetPtr<ValueConstant> m_ValueArray;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_Count, "m_Count");
        transfer.Array(m_Count, m_ValueArray, "m_ValueArray");
    }
};

// Bools are bytes of which only bit 0 counts: every copy stores (byte & 1).
struct ValueArray
{
    uint32_t m_BoolCount;
    OffsetPtr<uint8_t> m_BoolValues;
    uint32_t m_IntCount;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_VectorCount;
    OffsetPtr<float4> m_VectorValues;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_BoolCount, "m_BoolCount");
        transfer.Array(m_BoolCount, m_BoolValues, "m_BoolValues");
        transfer.Field(m_IntCount, "m_IntCount");
        transfer.Array(m_IntCount, m_IntValues, "m_IntValues");
        transfer.Field(m_FloatCount, "m_FloatCount");
        transfer.Array(m_FloatCount, m_FloatValues, "m_FloatValues");
        transfer.Field(m_VectorCount, "m_VectorCount");
        transfer.Array(m_VectorCount, m_VectorValues, "m_VectorValues");
    }
};
static_assert(sizeof(ValueConstant) == 16 && sizeof(ValueArrayConstant) == 12 && alignof(ValueArrayConstant) == 4,
              "value constant layout");
static_assert(sizeof(ValueArray) == 48 && alignof(ValueArray) == 4 && offsetof(ValueArray, m_IntCount) == 12 &&
                  offsetof(ValueArray, m_FloatValues) == 28 && offsetof(ValueArray, m_VectorValues) == 40,
              "value array layout");

// A zeroed value-array header (48 bytes); null when the allocator has none.
ValueArray* CreateValueArrayRecord(memory::Allocator& allocator, size_t alignment);

// The header and one zeroed block per kind the constant counts. A block the
// allocator cannot give leaves that kind empty (count 0, offset 0).
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
// Whether every block the constant counts was given (CreateValueArray leaves
// a refused block empty).
bool ValueArrayIsComplete(const ValueArrayConstant* constant, const ValueArray* values);

// Element-wise copy of each kind up to the smaller count.
void ValueArrayCopy(const ValueArray* source, ValueArray* destination);

// Position of the first value with this identifier; -1 when none or no constant.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// Copies the values of the source that the destination describes under the
// same identifier and kind. indices (may be null) picks source positions;
// writtenMask (may be null) gets 1 for each destination value written, else 0.
void ValueArrayCopyMatching(const ValueArrayConstant* sourceConstant, const ValueArray* source, const int32_t* indices,
                            uint32_t count, const ValueArrayConstant* destinationConstant, ValueArray* destination,
                            float* writtenMask);

// Weighted sum of the float values of several sources into the destination;
// a source lacking a value contributes the default's value, still with its
// weight added into weightSums (one per destination value).
void ValueArrayBlendFloats(const ValueArrayConstant* const* sourceConstants, const ValueArray* const* sources,
                           const float* weights, uint32_t sourceCount, const ValueArrayConstant* destinationConstant,
                           const ValueArray* defaults, ValueArray* destination, float* weightSums);

// Float values only; weights and mask (may be null) are indexed by position
// in the constant, a value with (mask & 1) 0 is skipped.
void ValueArrayLerp(const ValueArrayConstant* constant, ValueArray* destination, const ValueArray* source, float weight,
                    const float* valueWeights, const uint8_t* mask);
void ValueArrayAdd(const ValueArrayConstant* constant, ValueArray* destination, const ValueArray* source, float weight,
                   const float* valueWeights, const uint8_t* mask);
} // namespace motrix
