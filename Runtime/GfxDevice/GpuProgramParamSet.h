#pragma once
// The parameter table of one GPU program variant: which shader properties it
// reads, at which GL locations, and in which built-in object-matrix slots.
// Filled while the program links, read every draw, and gathered into bytes
// when a pass's parameter values are hashed.
#include <cstdint>
#include <set>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Utilities/dynamic_array.h"

struct GpuValueParam
{
    int32_t propertyId;
    int32_t location;
    int32_t arraySize; // always 1 as added here
    uint8_t rows;
    uint8_t columns;
};

struct GpuTextureParam
{
    int32_t propertyId;
    int32_t location;
    int32_t sampler; // -1: the location itself selects the unit
    int32_t dimension;
};

struct GpuBufferParam
{
    int32_t propertyId;
    int32_t index;
};

struct GpuParamLookupEntry
{
    int32_t propertyId;
    uint32_t indexWord; // value index in the high 16 bits, 0xFFFF in the low
};

// The ordinary (not built-in) properties a shader's programs read, with the
// bytes their values take in the pass-parameter hash. Owned by the shader code.
class UsedPropertyList
{
public:
    // True when the ID was new; its bytes are counted then.
    bool Add(int32_t id, int32_t bytes);
    bool Contains(int32_t id) const { return m_Ids.count(id) != 0; }
    size_t Count() const { return m_Ids.size(); }
    int32_t ByteCount() const { return m_ByteCount; }
    const std::set<int32_t>& Ids() const { return m_Ids; }

private:
    std::set<int32_t> m_Ids;
    int32_t m_ByteCount = 0;
};

class GpuProgramParamSet
{
public:
    enum State
    {
        kStateNew = 0,
        kStateChanged = 1,
        kStateFinalized = 2
    };

    GpuProgramParamSet();

    void AddVectorParam(const char* name, int location, int dimension, UsedPropertyList* used);
    void AddMatrixParam(const char* name, int location, int rows, int columns, UsedPropertyList* used);
    void AddTextureParam(const char* name, int location, int sampler, int dimension, UsedPropertyList* used);
    void AddBufferParam(const char* name, int index, UsedPropertyList* used);

    // Sorts the values and rebuilds the lookup; only after a change.
    void Finalize();
    const GpuValueParam* FindValueParam(int32_t propertyId);
    // Writes the values of the sheet (the global sheet when null); answers
    // the end of the written bytes, ValueByteSize() after `out`.
    uint8_t* PrepareValues(const ShaderScript::PropertySheet* sheet, uint8_t* out);

    const dynamic_array<GpuValueParam>& Values() const { return m_Values; }
    const dynamic_array<GpuParamLookupEntry>& Lookup() const { return m_Lookup; }
    const std::vector<GpuTextureParam>& Textures() const { return m_Textures; }
    const dynamic_array<GpuBufferParam>& Buffers() const { return m_Buffers; }
    BuiltinParamSlots& Slots() { return m_Slots; }
    const BuiltinParamSlots& Slots() const { return m_Slots; }
    int32_t ValueByteSize() const { return m_ValueByteSize; }
    int32_t GetState() const { return m_State; }

private:
    int32_t InternAndCount(const char* name, int32_t bytes, UsedPropertyList* used);

    dynamic_array<GpuValueParam> m_Values;
    dynamic_array<GpuParamLookupEntry> m_Lookup;
    std::vector<GpuTextureParam> m_Textures;
    dynamic_array<GpuBufferParam> m_Buffers;
    BuiltinParamSlots m_Slots;
    int32_t m_ValueByteSize = 0;
    int32_t m_State = kStateNew;
};
