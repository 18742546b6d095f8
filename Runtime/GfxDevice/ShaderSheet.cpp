/*
 * Stores shader values by property ID and answers lookups with pointers into that storage, the
 * device's built-in values or shared constants. Writers fill one map per kind of value. Arrays
 * share one float buffer, and a texture entry points at companion vectors that live in the same
 * vector map or on the device. Texture writers attach the texture first, then set its placement,
 * then refresh the "_ST" companion from both. The value-or-property types at the end resolve
 * through the same lookups, so they rely on those returning a readable pointer on a miss as well.
 */
#include "Runtime/GfxDevice/ShaderSheet.h"
#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

namespace ShaderScript
{
namespace
{
// Four zeros serve as the default of a float and of a vector alike, since LookupFloats returns a
// pointer to the first float in both cases.
const float kZeros[4] = {0, 0, 0, 0};
const int kZeroInt = 0;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const int kMatrixFloats = 16;

void SetSource(int* source, int value)
{
    if (source)
        *source = value;
}

// The built-in vector (or matrix) of a built-in ID from the current device,
// or null past the table or without a device.
Vector4f* BuiltinVectorSlot(int id)
{
    const int index = BuiltinShaderPropertyIndex(id);
    // Callers may pass an ID of another built-in kind, so the index is checked against the vector
    // table before it is used.
    if (!HasGfxDevice() || index >= kBuiltinVectorCount)
        return nullptr;
    return &CurrentGfxDevice().GetBuiltinParams().Vector(index);
}

const float* BuiltinVector(int id)
{
    const Vector4f* slot = BuiltinVectorSlot(id);
    return slot ? slot->GetPtr() : nullptr;
}

const float* BuiltinMatrix(int id)
{
    const int index = BuiltinShaderPropertyIndex(id);
    if (!HasGfxDevice() || index >= kBuiltinMatrixCount)
        return nullptr;
    return CurrentGfxDevice().GetBuiltinParams().Matrix(index).GetPtr();
}

// The global sheet when it exists and is not the sheet asking.
const PropertySheet* FallbackSheet(const PropertySheet* asking)
{
    // Null for the global sheet itself keeps a miss there from searching the same maps twice. It
    // is also null while no global sheet exists.
    return gGlobalPropertySheet != asking ? gGlobalPropertySheet : nullptr;
}

template <class Map>
const typename Map::mapped_type* FindValue(const Map& map, int id)
{
    // The pointer leads into the map's node. Inserting other keys does not move a std::map node,
    // so it stays good until that key is erased or the map goes away.
    typename Map::const_iterator it = map.find(id);
    return it != map.end() ? &it->second : nullptr;
}

const float* FloatsOf(const float& value)
{
    return &value;
}

const float* FloatsOf(const Vector4f& value)
{
    return value.GetPtr();
}

bool Qualifies(const ShaderTexEnv* env, int dimension)
{
    // An environment without a texture never qualifies, which is what sends GetTexEnv on to its
    // next source.
    return env && env->GetBoundTextureID() != 0 &&
           (dimension == kTexEnvDimAny || dimension == env->GetBoundDimension());
}

// Scale x times UV scale x, scale y times UV scale y, offset x, offset y.
Vector4f ScaleOffsetOf(const ShaderTexEnv& env)
{
    const float* p = env.GetPlacement();
    // Scale (2, 2) and offset (0.1, 0) with UV scale (0.5, 1) give (1, 2, 0.1, 0): the offset is
    // not scaled.
    return Vector4f(p[0] * env.GetUVScaleX(), p[1] * env.GetUVScaleY(), p[2], p[3]);
}
} // namespace

PropertySheet::PropertySheet() : m_FloatBuffer(kMemShader), m_Owner(nullptr)
{
}

PropertySheet::PropertySheet(const PropertySheet& other)
    : ThreadSharedObject(other), m_FloatBuffer(kMemShader), m_Owner(nullptr)
{
    CopyFrom(other);
}

PropertySheet::~PropertySheet()
{
    // The sheet owns the environments. Deleting one also takes it off its texture's user list, so
    // the texture is not left with a pointer to it.
    for (std::map<int, TexEnvEntry>::value_type& entry : m_TexEnvs)
        delete entry.second.texEnv;
}

void PropertySheet::CopyFrom(const PropertySheet& other)
{
    m_Floats = other.m_Floats;
    // Vectors must be copied before the texture entries below: EnsureTextureCompanions then finds
    // the companions already present and points at this sheet's copies.
    m_Vectors = other.m_Vectors;
    m_Arrays = other.m_Arrays;
    // Copied whole, abandoned floats included, so the offsets just taken over in m_Arrays stay
    // right.
    m_FloatBuffer = other.m_FloatBuffer;
    m_ColorProperties = other.m_ColorProperties;
    m_Ints = other.m_Ints;
    m_Owner = nullptr;
    for (const std::map<int, TexEnvEntry>::value_type& source : other.m_TexEnvs)
    {
        // A fresh entry is built instead of copying the source's, whose companion pointers lead
        // into the source's own vector map.
        TexEnvEntry entry;
        entry.texEnv = new ShaderTexEnv();
        entry.texEnv->CopyFrom(*source.second.texEnv);
        entry.texEnv->SetOwnerSheet(this);
        EnsureTextureCompanions(source.first, entry);
        if (const Vector4f* from = source.second.ScaleOffsetSlot(); from && entry.ScaleOffsetSlot())
            *entry.ScaleOffsetSlot() = *from;
        if (const Vector4f* from = source.second.TexelSizeSlot(); from && entry.TexelSizeSlot())
            *entry.TexelSizeSlot() = *from;
        // The copy keeps its placement in step with its own "_ST", never the source's.
        if (source.second.texEnv->GetScaleOffsetCompanion())
            entry.texEnv->SetScaleOffsetCompanion(entry.scaleOffset);
        m_TexEnvs.emplace(source.first, entry);
    }
}

// ---------------------------------------------------------------------------
// Writers

void PropertySheet::PutFloat(int id, float value)
{
    m_Floats[id] = value;
}

bool PropertySheet::PutVector(int id, const Vector4f& value)
{
    // Assigning to an existing key keeps its node, so a texture entry that points at this vector
    // as its companion stays linked and sees the new value.
    return m_Vectors.insert_or_assign(id, value).second;
}

bool PropertySheet::PutVectorValues(int id, float x, float y, float z, float w)
{
    return PutVector(id, Vector4f(x, y, z, w));
}

void PropertySheet::PutVectorComponent(int id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    std::map<int, Vector4f>::iterator it = m_Vectors.find(id);
    // A missing vector starts at zero: writing 5 to component 2 stores (0, 0, 5, 0).
    if (it == m_Vectors.end())
        it = m_Vectors.emplace(id, Vector4f(0, 0, 0, 0)).first;
    it->second[component] = value;
}

void PropertySheet::PutFloatArray(int id, int count, const float* values)
{
    if (count < 0)
        return;
    std::map<int, ArrayEntry>::iterator it = m_Arrays.find(id);
    if (it == m_Arrays.end())
        it = m_Arrays.emplace(id, ArrayEntry{uint32_t(m_FloatBuffer.size()), 0}).first;
    ArrayEntry& array = it->second;
    // An array that fits is overwritten in place, a longer one moves. With 4 floats at offset 0 in
    // a buffer of 4, writing 6 moves the array to offset 4 and grows the buffer to 10; writing 3
    // after that stays at offset 4 with count 3. Growth may move the whole buffer, so pointers
    // from earlier array lookups must not be kept across this call.
    if (array.count < uint32_t(count))
    {
        // The old floats stay behind: the buffer is never compacted.
        array.offset = uint32_t(m_FloatBuffer.size());
        m_FloatBuffer.resize_uninitialized(m_FloatBuffer.size() + size_t(count));
    }
    array.count = uint32_t(count);
    // With a count of 0 nothing is read, so values may then be null.
    if (count > 0)
        std::memcpy(m_FloatBuffer.data() + array.offset, values, size_t(count) * sizeof(float));
}

void PropertySheet::PutInt(int id, int value)
{
    m_Ints[id] = value;
}

TexEnvEntry& PropertySheet::GetOrCreateTexEnvEntry(int id)
{
    std::map<int, TexEnvEntry>::iterator it = m_TexEnvs.find(id);
    if (it != m_TexEnvs.end())
        return it->second;
    TexEnvEntry entry;
    entry.texEnv = new ShaderTexEnv();
    entry.texEnv->SetOwnerSheet(this);
    EnsureTextureCompanions(id, entry);
    // The map takes a copy of the entry with the same environment pointer. TexEnvEntry has no
    // destructor, so the local going out of scope frees nothing.
    return m_TexEnvs.emplace(id, entry).first->second;
}

// Links a texture property to the vectors named after it: for "_MainTex" these are "_MainTex_ST"
// and "_MainTex_TexelSize". The table of member pointers lets one loop handle both companions.
void PropertySheet::EnsureTextureCompanions(int id, TexEnvEntry& entry)
{
    struct Companion
    {
        const char* suffix;
        Vector4f initial;
        Vector4f* TexEnvEntry::*slot;
        int TexEnvEntry::*builtin;
    };
    static const Companion kCompanions[] = {
        {"_ST", Vector4f(1, 1, 0, 0), &TexEnvEntry::scaleOffset, &TexEnvEntry::builtinScaleOffset},
        {"_TexelSize", Vector4f(1, 1, 1, 1), &TexEnvEntry::texelSize, &TexEnvEntry::builtinTexelSize},
    };
    for (const Companion& companion : kCompanions)
    {
        // A companion already linked is left alone, so calling this again for the same entry does
        // no harm.
        if (entry.*companion.slot || entry.*companion.builtin)
            continue;
        const std::string name = std::string(FastPropertyName::NameOf(id)) + companion.suffix;
        const int companionId = FastPropertyName::InternName(name.c_str());
        if (IsBuiltinShaderPropertyID(companionId))
        {
            // A built-in companion is the device's vector (none without a device).
            if ((uint32_t(companionId) & uint32_t(kShaderPropBuiltinMask)) == uint32_t(kShaderPropBuiltinVector))
                entry.*companion.builtin = companionId;
            continue;
        }
        // emplace keeps a vector already stored under this ID, so a value set before the texture
        // property existed survives; the initial value serves new ones only. The stored address
        // relies on map nodes not moving and on the vector not being erased while the entry lives.
        entry.*companion.slot = &m_Vectors.emplace(companionId, companion.initial).first->second;
    }
}

Vector4f* TexEnvEntry::ScaleOffsetSlot() const
{
    // An ID of 0 means the companion is not built-in, and the sheet's own pointer is used, which
    // may be null.
    return builtinScaleOffset != 0 ? BuiltinVectorSlot(builtinScaleOffset) : scaleOffset;
}

Vector4f* TexEnvEntry::TexelSizeSlot() const
{
    return builtinTexelSize != 0 ? BuiltinVectorSlot(builtinTexelSize) : texelSize;
}

void PropertySheet::UpdateScaleOffset(TexEnvEntry& entry)
{
    // Reads both placement and UV scale from the environment, so it must run after the attach,
    // which resets the UV scale, and after any placement change.
    if (Vector4f* slot = entry.ScaleOffsetSlot())
        *slot = ScaleOffsetOf(*entry.texEnv);
}

void PropertySheet::AttachWithDimensionCheck(int id, TexEnvEntry& entry, PropertySheetTexture* texture)
{
    ShaderTexEnv& env = *entry.texEnv;
    if (!texture)
    {
        // Attaching ID 0 can still bind a texture: the environment may take over the one of its
        // default texture name.
        env.AttachTexture(0, 0, nullptr, entry.scaleOffset);
        if (Vector4f* slot = entry.TexelSizeSlot())
            *slot = Vector4f(1, 1, 1, 1);
        return;
    }
    const int dimension = texture->GetTextureDimension();
    env.AttachTexture(texture->GetTextureID(), dimension, texture, entry.scaleOffset);
    if (Vector4f* slot = entry.TexelSizeSlot())
        *slot = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetGLWidth()),
                         float(texture->GetGLHeight()));
    // The texture is attached by now and stays so on a mismatch, keeping its own dimension.
    // GetTexEnv asked for the declared dimension then passes over this environment and tries the
    // next source.
    if (env.GetDeclaredDimension() != kTexEnvDimAny && env.GetDeclaredDimension() != dimension)
        ErrorStringMsg("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                       TextureDimensionName(dimension), TextureDimensionName(env.GetDeclaredDimension()),
                       FastPropertyName::NameOf(id));
}

TexEnvEntry& PropertySheet::PutTexture(int id, PropertySheetTexture* texture)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    AttachWithDimensionCheck(id, entry, texture);
    UpdateScaleOffset(entry);
    return entry;
}

void PropertySheet::PutTextureWithPlacement(int id, GfxTextureId texture, int width, int height, float texelWidth,
                                            float texelHeight, float uvScaleX, float uvScaleY)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    Vector4f texelSize(1, 1, 1, 1);
    if (texture != 0)
    {
        entry.texEnv->AttachTexture(texture, kTexDim2D, nullptr, entry.scaleOffset);
        // Must follow AttachTexture, which resets the UV scale to 1 when it gets no texture
        // object. Without an object the environment is on no user list, so these values stay until
        // the next write.
        entry.texEnv->SetUVScale(uvScaleX, uvScaleY);
        texelSize = Vector4f(texelWidth, texelHeight, float(width), float(height));
    }
    else
        entry.texEnv->AttachTexture(0, 0, nullptr, entry.scaleOffset);
    if (Vector4f* slot = entry.TexelSizeSlot())
        *slot = texelSize;
    UpdateScaleOffset(entry);
}

void PropertySheet::PutTextureFull(int id, PropertySheetTexture* texture, float scaleX, float scaleY, float offsetX,
                                   float offsetY)
{
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    AttachWithDimensionCheck(id, entry, texture);
    // The placement setters do not touch the "_ST" companion; UpdateScaleOffset writes it once
    // both are done. Scale (2, 1) and offset (0.5, 0) with UV scale (0.5, 1) end as (1, 1, 0.5,
    // 0).
    entry.texEnv->SetOffset(offsetX, offsetY);
    entry.texEnv->SetScale(scaleX, scaleY);
    UpdateScaleOffset(entry);
}

void PropertySheet::PutTextureScaleOffsetComponent(int id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    TexEnvEntry& entry = GetOrCreateTexEnvEntry(id);
    ShaderTexEnv& env = *entry.texEnv;
    env.SetScaleOffsetComponent(component, value);
    Vector4f* slot = entry.ScaleOffsetSlot();
    if (!slot)
        return;
    // The placement holds the raw value and the companion the scaled one: a scale x of 2 with UV
    // scale 0.5 is kept as 2 in the environment and written as 1 to the vector. Offsets go in
    // unchanged, and the other three components are not rewritten.
    float companion = value;
    if (component == 0)
        companion = value * env.GetUVScaleX();
    else if (component == 1)
        companion = value * env.GetUVScaleY();
    (*slot)[component] = companion;
}

// ---------------------------------------------------------------------------
// Queries

ShaderTexEnv* PropertySheet::FindTexEnv(int id) const
{
    const TexEnvEntry* entry = FindTexEnvEntry(id);
    return entry ? entry->texEnv : nullptr;
}

TexEnvEntry* PropertySheet::FindTexEnvEntry(int id)
{
    std::map<int, TexEnvEntry>::iterator it = m_TexEnvs.find(id);
    return it != m_TexEnvs.end() ? &it->second : nullptr;
}

const TexEnvEntry* PropertySheet::FindTexEnvEntry(int id) const
{
    return FindValue(m_TexEnvs, id);
}

const float* PropertySheet::FindArray(int id, int& count) const
{
    const ArrayEntry* array = FindValue(m_Arrays, id);
    if (!array)
        return nullptr;
    // Written only on a hit, so callers must test the returned pointer before they use the count.
    count = int(array->count);
    return m_FloatBuffer.data() + array->offset;
}

const int* PropertySheet::FindInt(int id) const
{
    const int* value = FindValue(m_Ints, id);
    return value ? value : &kZeroInt;
}

bool PropertySheet::HasProperty(int id) const
{
    // Companion vectors count too: once a texture property exists, its "_ST" in this sheet is
    // reported as present. A colour mark alone does not make a property.
    return m_Floats.count(id) || m_Vectors.count(id) || m_Arrays.count(id) || m_TexEnvs.count(id) ||
           m_Ints.count(id);
}

int PropertySheet::MemorySize() const
{
    return 172 + int(m_FloatBuffer.size()) + 20 * int(m_Vectors.size()) + 12 * int(m_Arrays.size()) +
           16 * int(m_TexEnvs.size()) + 8 * int(m_Floats.size() + m_ColorProperties.size() + m_Ints.size());
}

// ---------------------------------------------------------------------------
// Lookups with fallback

template <class Map>
const float* PropertySheet::LookupFloats(Map PropertySheet::*values, int id, int* source) const
{
    if (id == kShaderPropNone)
    {
        SetSource(source, kSourceNoProperty);
        return kZeros;
    }
    // A built-in ID never reaches the sheets. When the device has no vector for it, control drops
    // to the zeros at the end, even if a sheet stores a value under that ID.
    if (IsBuiltinShaderPropertyID(id))
    {
        // Every built-in ID reads the vector of its index, matrices and textures too.
        if (const float* builtin = BuiltinVector(id))
        {
            SetSource(source, kSourceBuiltin);
            return builtin;
        }
    }
    else if (const typename Map::mapped_type* value = FindValue(this->*values, id))
    {
        SetSource(source, kSourceSheet);
        return FloatsOf(*value);
    }
    else if (const PropertySheet* global = FallbackSheet(this))
    {
        if (const typename Map::mapped_type* globalValue = FindValue(global->*values, id))
        {
            SetSource(source, kSourceGlobal);
            return FloatsOf(*globalValue);
        }
    }
    SetSource(source, kSourceDefault);
    return kZeros;
}

const float* PropertySheet::GetFloatPointer(int id, int* source) const
{
    // For a built-in ID this yields the first component of the built-in vector.
    return LookupFloats(&PropertySheet::m_Floats, id, source);
}

const float* PropertySheet::GetVectorPointer(int id, int* source) const
{
    // Four floats can be read from the result in every case, the default included.
    return LookupFloats(&PropertySheet::m_Vectors, id, source);
}

const float* PropertySheet::GetArrayPointer(int id, int wantedCount, int* count, int* source) const
{
    // A negative count would turn into a huge number in the uint32_t cast further down.
    wantedCount = std::max(wantedCount, 0);
    // The built-in matrices and the identity hold 16 floats, so no larger count is reported for
    // them, however many are wanted.
    const int matrixCount = std::min(wantedCount, kMatrixFloats);
    int ignored;
    int& outCount = count ? *count : ignored;
    if (id == kShaderPropNone)
    {
        outCount = matrixCount;
        SetSource(source, kSourceNoProperty);
        return kIdentity;
    }
    if (IsBuiltinShaderPropertyID(id))
    {
        if (const float* builtin = BuiltinMatrix(id))
        {
            outCount = matrixCount;
            SetSource(source, kSourceBuiltin);
            return builtin;
        }
    }
    else
    {
        // A stored array serves when it is long enough, or when more than a
        // matrix is wanted (then as much as it has).
        const PropertySheet* sheets[2] = {this, FallbackSheet(this)};
        for (int i = 0; i < 2; ++i)
        {
            if (!sheets[i])
                continue;
            const ArrayEntry* array = FindValue(sheets[i]->m_Arrays, id);
            // A stored array of 12 is passed over when 16 are wanted, and the search goes on to
            // the global sheet and then the identity. When 20 are wanted the same array is
            // returned with a count of 12. An array of 20 asked for 16 reports 16.
            if (array && (array->count >= uint32_t(wantedCount) || wantedCount > kMatrixFloats))
            {
                outCount = std::min(int(array->count), wantedCount);
                SetSource(source, i == 0 ? kSourceSheet : kSourceGlobal);
                // Points into the shared float buffer, so it is good only until a PutFloatArray on
                // that sheet makes the buffer grow.
                return sheets[i]->m_FloatBuffer.data() + array->offset;
            }
        }
    }
    outCount = matrixCount;
    SetSource(source, kSourceDefault);
    return kIdentity;
}

const int* PropertySheet::GetIntPointer(int id, int* source) const
{
    if (id == kShaderPropNone)
    {
        SetSource(source, kSourceNoProperty);
        return &kZeroInt;
    }
    // A stored zero counts as absent.
    const int* value = FindValue(m_Ints, id);
    if (value && *value != 0)
    {
        SetSource(source, kSourceSheet);
        return value;
    }
    // A zero in this sheet does not hide a global value: with 0 here and 3 in the global sheet the
    // answer is 3, reported as kSourceGlobal.
    if (const PropertySheet* global = FallbackSheet(this))
    {
        const int* globalValue = FindValue(global->m_Ints, id);
        if (globalValue && *globalValue != 0)
        {
            SetSource(source, kSourceGlobal);
            return globalValue;
        }
    }
    SetSource(source, kSourceDefault);
    return &kZeroInt;
}

ShaderTexEnv* PropertySheet::GetTexEnv(int id, int dimension, int* source) const
{
    // Unlike the number lookups, a built-in ID that does not qualify here still goes on to the
    // sheets.
    if (IsBuiltinShaderPropertyID(id))
    {
        ShaderTexEnv* builtin = FindBuiltinTexEnv(id);
        if (Qualifies(builtin, dimension))
        {
            SetSource(source, kSourceBuiltin);
            return builtin;
        }
    }
    if (ShaderTexEnv* own = FindTexEnv(id))
    {
        if (Qualifies(own, dimension))
        {
            SetSource(source, kSourceSheet);
            return own;
        }
        // Reached when this sheet has the property but its environment has no texture or the wrong
        // dimension. The default texture name is then tried before the global sheet's environment
        // for the same ID.
        const int standIn = own->GetDefaultTextureName();
        if (IsBuiltinShaderPropertyID(standIn))
        {
            ShaderTexEnv* builtin = FindBuiltinTexEnv(standIn);
            if (Qualifies(builtin, dimension))
            {
                SetSource(source, kSourceBuiltin);
                return builtin;
            }
        }
        else if (standIn != kShaderPropNone && gGlobalPropertySheet)
        {
            ShaderTexEnv* global = gGlobalPropertySheet->FindTexEnv(standIn);
            if (Qualifies(global, dimension))
            {
                SetSource(source, kSourceGlobal);
                return global;
            }
        }
    }
    if (const PropertySheet* global = FallbackSheet(this))
    {
        ShaderTexEnv* globalEnv = global->FindTexEnv(id);
        if (Qualifies(globalEnv, dimension))
        {
            SetSource(source, kSourceGlobal);
            return globalEnv;
        }
    }
    SetSource(source, kSourceDefault);
    // The dimension indexes the default table, so one outside it gives null as well.
    if (!gDefaultTexEnvs || dimension < 0 || dimension >= kDefaultTexEnvCount)
        return nullptr;
    return &gDefaultTexEnvs[dimension];
}

void PropertySheet::GetTexEnvDimensionAndTexGen(int id, int& dimension, int& texGen) const
{
    const ShaderTexEnv* env = nullptr;
    if (IsBuiltinShaderPropertyID(id))
        env = FindBuiltinTexEnv(id);
    else
    {
        env = FindTexEnv(id);
        if (!env && gGlobalPropertySheet)
            env = gGlobalPropertySheet->FindTexEnv(id);
    }
    dimension = env ? env->GetBoundDimension() : -1;
    texGen = env ? env->GetTexGen() : -1;
}

// ---------------------------------------------------------------------------

PropertySheet* gGlobalPropertySheet = nullptr;

PropertySheet& GlobalPropertySheet()
{
    // Creates the sheet on the first call, whereas the fallback lookups only test the pointer and
    // treat a missing sheet as empty.
    if (!gGlobalPropertySheet)
        gGlobalPropertySheet = new PropertySheet();
    return *gGlobalPropertySheet;
}

float FloatOrProperty::Resolve(const PropertySheet* sheet) const
{
    if (id == kShaderPropNone)
        return value;
    // GetFloatPointer does not return null, even on a miss, so the result is read unchecked.
    return *(sheet ? sheet : &GlobalPropertySheet())->GetFloatPointer(id, nullptr);
}

void VectorOrProperty::SetValue(float x, float y, float z, float w)
{
    const float values[4] = {x, y, z, w};
    for (int i = 0; i < 4; ++i)
        components[i] = FloatOrProperty{values[i], kShaderPropNone};
    // The ID has to be cleared along with those of the components, because Resolve prefers a
    // property over the literal numbers.
    id = kShaderPropNone;
}

void VectorOrProperty::Resolve(ColorRGBAf& out, const PropertySheet* sheet) const
{
    // An ID for the whole vector wins over the components, which are then not looked at.
    if (id == kShaderPropNone)
    {
        out = ColorRGBAf(components[0].Resolve(sheet), components[1].Resolve(sheet), components[2].Resolve(sheet),
                         components[3].Resolve(sheet));
        return;
    }
    const float* v = (sheet ? sheet : &GlobalPropertySheet())->GetVectorPointer(id, nullptr);
    out = ColorRGBAf(v[0], v[1], v[2], v[3]);
}
} // namespace ShaderScript
