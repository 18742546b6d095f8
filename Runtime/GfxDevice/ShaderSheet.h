#pragma once
// Property sheets: the named shader values every draw reads (floats, vectors
// and colours, float arrays and matrices, ints, textures with their
// placement), and the numbers and colours of a pass that may name a property.
// Lookups fall back from a sheet to the global sheet, the device's built-in
// values and shared defaults; they never fail.
#include <cstdint>
#include <map>
#include <set>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderTexEnv.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Threads/ThreadSharedObject.h"

namespace ShaderScript
{
// Where a looked-up value came from.
enum ValueSource
{
    kSourceSheet = 0,
    kSourceGlobal = 1,
    kSourceBuiltin = 2,
    kSourceNoProperty = 3, // the ID was -1
    kSourceDefault = 4
};

// The material whose sheet it is hears when a texture's placement changes.
class PropertySheetOwner
{
public:
    virtual void MarkPropertiesChanged() = 0;

protected:
    ~PropertySheetOwner() = default;
};

// A texture property: its environment (owned by the sheet) and the two
// companion vectors, "_ST" (scale-offset) and "_TexelSize", each in this
// sheet's vectors or a built-in vector of the device. A built-in one is
// kept by its property ID and looked up on the current device at each
// write: the sheet may outlive the device it was filled under.
struct TexEnvEntry
{
    ShaderTexEnv* texEnv = nullptr;
    Vector4f* scaleOffset = nullptr;
    Vector4f* texelSize = nullptr;
    int builtinScaleOffset = 0;
    int builtinTexelSize = 0;

    // The companion to write: the sheet's own, the device's, or null.
    Vector4f* ScaleOffsetSlot() const;
    Vector4f* TexelSizeSlot() const;
};

class PropertySheet : public ThreadSharedObject
{
public:
    PropertySheet();
    // A copy has no owner; its environments are new ones holding the same textures.
    PropertySheet(const PropertySheet& other);
    PropertySheet& operator=(const PropertySheet&) = delete;
    ~PropertySheet() override;

    // Writers.
    void PutFloat(int id, float value);
    // True when a new entry was made.
    bool PutVector(int id, const Vector4f& value);
    bool PutVectorValues(int id, float x, float y, float z, float w);
    void PutVectorComponent(int id, int component, float value);
    // A longer array than the stored one moves to the buffer's end.
    void PutFloatArray(int id, int count, const float* values);
    void PutInt(int id, int value);
    TexEnvEntry& PutTexture(int id, PropertySheetTexture* texture);
    // A raw device texture (render loops' own buffers); ID 0 binds nothing.
    void PutTextureWithPlacement(int id, GfxTextureId texture, int width, int height, float texelWidth,
                                 float texelHeight, float uvScaleX, float uvScaleY);
    void PutTextureFull(int id, PropertySheetTexture* texture, float scaleX, float scaleY, float offsetX,
                        float offsetY);
    // Component 0 scale x, 1 scale y, 2 offset x, 3 offset y.
    void PutTextureScaleOffsetComponent(int id, int component, float value);
    void MarkColorProperty(int id) { m_ColorProperties.insert(id); }

    // Texture entries and their companions.
    TexEnvEntry& GetOrCreateTexEnvEntry(int id);
    void EnsureTextureCompanions(int id, TexEnvEntry& entry);

    // Queries inside this sheet.
    ShaderTexEnv* FindTexEnv(int id) const;
    TexEnvEntry* FindTexEnvEntry(int id);
    const TexEnvEntry* FindTexEnvEntry(int id) const;
    bool IsColorProperty(int id) const { return m_ColorProperties.count(id) != 0; }
    // The array's first float and its count, or null.
    const float* FindArray(int id, int& count) const;
    // The stored int, or a shared zero.
    const int* FindInt(int id) const;
    bool HasProperty(int id) const;
    int MemorySize() const;
    size_t FloatBufferSize() const { return m_FloatBuffer.size(); }

    // Lookups with fallback; source (may be null) gets a ValueSource.
    const float* GetFloatPointer(int id, int* source) const;
    const float* GetVectorPointer(int id, int* source) const;
    // count gets how many floats the answer holds.
    const float* GetArrayPointer(int id, int wantedCount, int* count, int* source) const;
    const int* GetIntPointer(int id, int* source) const;
    // The environment to bind for a property of the dimension (5: any); the
    // default environment of the dimension when nothing qualifies (null only
    // before the globals are made).
    ShaderTexEnv* GetTexEnv(int id, int dimension, int* source) const;
    // -1 and -1 when there is no environment.
    void GetTexEnvDimensionAndTexGen(int id, int& dimension, int& texGen) const;

    // The sheet's own values, in ID order (materials walk them).
    const std::map<int, float>& GetFloats() const { return m_Floats; }
    const std::map<int, Vector4f>& GetVectors() const { return m_Vectors; }
    const std::map<int, TexEnvEntry>& GetTexEnvs() const { return m_TexEnvs; }

    PropertySheetOwner* GetOwner() const { return m_Owner; }
    void SetOwner(PropertySheetOwner* owner) { m_Owner = owner; }

private:
    struct ArrayEntry
    {
        uint32_t offset;
        uint32_t count;
    };
    void CopyFrom(const PropertySheet& other);
    // The scale-offset companion from the environment's placement and UV scale.
    static void UpdateScaleOffset(TexEnvEntry& entry);
    void AttachWithDimensionCheck(int id, TexEnvEntry& entry, PropertySheetTexture* texture);
    // A float or vector: this sheet, the global sheet, the device, the default.
    template <class Map>
    const float* LookupFloats(Map PropertySheet::*values, int id, int* source) const;

    std::map<int, float> m_Floats;
    std::map<int, Vector4f> m_Vectors;
    std::map<int, ArrayEntry> m_Arrays;
    dynamic_array<float> m_FloatBuffer;
    std::map<int, TexEnvEntry> m_TexEnvs;
    std::set<int> m_ColorProperties;
    std::map<int, int> m_Ints;
    PropertySheetOwner* m_Owner;
};

// Global shader properties: the last fallback of every sheet lookup. Made by
// ShaderScript::InitGlobals (or on first use by the device), released by
// ShaderScript::CleanupGlobals.
extern PropertySheet* gGlobalPropertySheet;
// The sheet used when a draw gives none.
PropertySheet& GlobalPropertySheet();

struct FloatOrProperty
{
    float value = 0.0f;
    int id = kShaderPropNone; // the property to read instead, or none
    float Resolve(const PropertySheet* sheet) const;
};

// Four numbers that may each name a property, or one property for the
// whole vector (id not -1).
struct VectorOrProperty
{
    FloatOrProperty components[4];
    int id = kShaderPropNone;
    VectorOrProperty() = default;
    VectorOrProperty(float x, float y, float z, float w) { SetValue(x, y, z, w); }
    // Literal components; no property anywhere.
    void SetValue(float x, float y, float z, float w);
    void Resolve(ColorRGBAf& out, const PropertySheet* sheet) const;
};
} // namespace ShaderScript
