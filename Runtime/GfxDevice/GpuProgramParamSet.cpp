/*
 * Collects the parameters of a program and later writes their current values from a property sheet
 * into one run of bytes. The Add methods turn names into property IDs, grow the byte size and, for
 * values and textures, mark the set changed; Finalize then sorts the values and rebuilds the
 * lookup. Finding and gathering both call Finalize first, so callers may add at any time before
 * them.
 */
#include "Runtime/GfxDevice/GpuProgramParamSet.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
enum
{
    kVectorBytes = 16,
    kMatrixBytes = 68, // the count word and 16 floats
    kTextureBytes = 80,
    kBufferBytes = 4,
    kUsedTextureBytes = 4 // what a texture adds to the used-properties count
};
static_assert(sizeof(TexEnvBinding) == kTextureBytes, "a texture binding is what the hash reads");
} // namespace

// The first size given for an ID stands: adding ID 5 with 16 bytes and again with 68 leaves the
// count at 16.
bool UsedPropertyList::Add(int32_t id, int32_t bytes)
{
    if (!m_Ids.insert(id).second)
        return false;
    m_ByteCount += bytes;
    return true;
}

GpuProgramParamSet::GpuProgramParamSet()
    : m_Values(kMemDynamicArray), m_Lookup(kMemDynamicArray), m_Buffers(kMemDynamicArray)
{
}

int32_t GpuProgramParamSet::InternAndCount(const char* name, int32_t bytes, UsedPropertyList* used)
{
    const int id = FastPropertyName::InternName(name);
    // IDs from kShaderPropBuiltinVector upwards are built-in and stay out of the used list. The ID
    // is returned either way, and `used` may be null.
    if (used && id >= 0 && uint32_t(id) < uint32_t(kShaderPropBuiltinVector))
        used->Add(id, bytes);
    return id;
}

void GpuProgramParamSet::AddVectorParam(const char* name, int location, int dimension, UsedPropertyList* used)
{
    // A name that m_Slots takes as a built-in gets no value entry, adds no bytes and leaves the
    // state as it was.
    if (m_Slots.SetScaleSlot(name, location, dimension))
        return;
    const int32_t id = InternAndCount(name, kVectorBytes, used);
    m_Values.push_back(GpuValueParam{id, location, 1, 1, uint8_t(dimension)});
    // Even a single float counts as 16 bytes, because PrepareValues pads it to a full vector.
    m_ValueByteSize += kVectorBytes;
    m_State = kStateChanged;
}

void GpuProgramParamSet::AddMatrixParam(const char* name, int location, int rows, int columns,
                                        UsedPropertyList* used)
{
    if (m_Slots.SetObjectMatrixSlot(name, location, rows, columns))
        return;
    const int32_t id = InternAndCount(name, kMatrixBytes, used);
    m_Values.push_back(GpuValueParam{id, location, 1, uint8_t(rows), uint8_t(columns)});
    m_ValueByteSize += kMatrixBytes;
    m_State = kStateChanged;
}

void GpuProgramParamSet::AddTextureParam(const char* name, int location, int sampler, int dimension,
                                         UsedPropertyList* used)
{
    const int32_t id = InternAndCount(name, kUsedTextureBytes, used);
    m_Textures.push_back(GpuTextureParam{id, location, sampler, dimension});
    // The set counts the whole 80-byte binding that PrepareValues writes, while the used list
    // counted 4 bytes for the same texture.
    m_ValueByteSize += kTextureBytes;
    m_State = kStateChanged;
}

void GpuProgramParamSet::AddBufferParam(const char* name, int index, UsedPropertyList* used)
{
    // The state is left alone because Finalize orders values only; buffers keep the order in which
    // they were added.
    const int32_t id = InternAndCount(name, kBufferBytes, used);
    m_Buffers.push_back(GpuBufferParam{id, index});
    m_ValueByteSize += kBufferBytes;
}

void GpuProgramParamSet::Finalize()
{
    if (m_State != kStateChanged)
        return;
    m_Lookup.clear();
    std::sort(m_Values.begin(), m_Values.end(),
              [](const GpuValueParam& a, const GpuValueParam& b) { return a.propertyId < b.propertyId; });
    // The lookup stores positions, so it can be built only after the sort. Position 3 becomes
    // 0x0003FFFF, and shifting right by 16 gives 3 back; 16 bits limit the set to 65536 values.
    for (size_t i = 0; i < m_Values.size(); ++i)
        m_Lookup.push_back(GpuParamLookupEntry{m_Values[i].propertyId, (uint32_t(i) << 16) | 0xFFFFu});
    std::sort(m_Lookup.begin(), m_Lookup.end(), [](const GpuParamLookupEntry& a, const GpuParamLookupEntry& b) {
        return a.propertyId < b.propertyId;
    });
    m_State = kStateFinalized;
}

// The pointer leads into m_Values, so a later add or sort can make it stale. Textures and buffers
// are not searched.
const GpuValueParam* GpuProgramParamSet::FindValueParam(int32_t propertyId)
{
    Finalize();
    for (const GpuParamLookupEntry& entry : m_Lookup)
        if (entry.propertyId == propertyId)
            return &m_Values[entry.indexWord >> 16];
    return nullptr;
}

uint8_t* GpuProgramParamSet::PrepareValues(const ShaderScript::PropertySheet* sheet, uint8_t* out)
{
    // The sort fixes the byte order: values by ID, then textures, then buffers. One float, one 4x4
    // matrix and one texture take up to 16 + 68 + 80 = 164 bytes.
    Finalize();
    if (sheet == nullptr)
        sheet = &ShaderScript::GlobalPropertySheet();
    auto put = [&out](const void* data, size_t bytes) {
        std::memcpy(out, data, bytes);
        out += bytes;
    };
    for (const GpuValueParam& p : m_Values)
    {
        if (p.rows == 1 && p.arraySize == 1)
        {
            if (p.columns == 1)
            {
                const float v[4] = {*sheet->GetFloatPointer(p.propertyId, nullptr), 0, 0, 0};
                put(v, sizeof(v));
            }
            else
                put(sheet->GetVectorPointer(p.propertyId, nullptr), 4 * sizeof(float));
            continue;
        }
        // At least 16 floats are asked for: a 3x3 matrix needs 9 but asks for 16, a 4x4 asks for
        // exactly 16.
        const int wanted = std::max(16, p.arraySize * p.rows * p.columns);
        int count = 0;
        const float* values = sheet->GetArrayPointer(p.propertyId, wanted, &count, nullptr);
        // The value size counts one matrix: a longer array is cut there, so
        // the gather never writes past what its callers allocated.
        count = std::min(count, 16);
        const int32_t word = count;
        put(&word, sizeof(word));
        put(values, size_t(count) * sizeof(float));
    }
    for (const GpuTextureParam& t : m_Textures)
    {
        TexEnvBinding binding;
        if (ShaderTexEnv* env = sheet->GetTexEnv(t.propertyId, t.dimension, nullptr))
            env->FillBinding(-1, sheet, binding);
        // Written even when the sheet has no such texture, so that what follows keeps its offset.
        put(&binding, sizeof(binding));
    }
    for (const GpuBufferParam& b : m_Buffers)
        put(sheet->GetIntPointer(b.propertyId, nullptr), sizeof(int32_t));
    return out;
}
