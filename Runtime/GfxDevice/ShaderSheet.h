#pragma once
// What the device reads of the shader and material code, in the least form
// the device base needs until the shader subsystem lands: property
// identifiers, property sheets, numbers and colours that may name a
// property, and the texture-environment records held with the built-in
// parameters.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

// Property identifiers: ordinary names from 0; built-ins carry their table in
// the top two bits.
enum
{
    kShaderPropBuiltinVector = 0x40000000,
    kShaderPropBuiltinMatrix = 0x80000000,
    kShaderPropBuiltinTexture = 0xC0000000,
    kShaderPropBuiltinMask = 0xC0000000,
    kShaderPropNone = -1
};

// One texture environment of the built-in parameters (a default texture and
// its transform).
struct ShaderTexEnv
{
    GfxTextureId texture = 0;
    int dimension = kTexDim2D;
    int texGen = kTexGenDisabled;
    float mipBias = 0.0f;
    Matrix4x4f matrix;

    ShaderTexEnv();
    ~ShaderTexEnv();
};

// What a texture environment hands a texture unit: 80 bytes, the layout the
// pass-parameter hash reads.
struct TexEnvBinding
{
    GfxTextureId texture = 0;
    int32_t dimension = kTexDim2D;
    int32_t texGen = kTexGenDisabled;
    float mipBias = 0.0f;
    Matrix4x4f matrix;
};
void FillTexEnvBinding(const ShaderTexEnv& env, TexEnvBinding& out);
// Binds the texture on the unit, then sets its transform (units 0 to 7).
void ApplyTexEnvBinding(int unit, int sampler, const TexEnvBinding& binding);

namespace ShaderScript
{
// Where a sheet value came from.
enum ValueSource
{
    kSourceSheet = 0,
    kSourceGlobal = 1,
    kSourceBuiltin = 2,
    kSourceDefault = 3
};

// Property values by identifier. Built-in identifiers answer the current
// device's built-in parameters.
class PropertySheet
{
public:
    PropertySheet() : m_Floats(kMemShader), m_Vectors(kMemShader) {}
    void SetFloat(int id, float value);
    void SetVector(int id, const float value[4]);
    // Never null: a missing value gives the default (0).
    const float* GetFloatPtr(int id, int* source) const;
    const float* GetVectorPtr(int id, int* source) const;
    // Built-in matrices from the device, else the identity; *count is
    // min(wanted, 16). Arrays of the sheet itself come with the shader code.
    const float* GetArrayPtr(int id, int wanted, int* count, int* source) const;
    // The default (0): this sheet stores no integers yet.
    const int* GetIntPtr(int id, int* source) const;
    // Built-in textures from the device, else the default environment of
    // the dimension.
    const ShaderTexEnv& GetTexEnv(int id, int dimension, int* source) const;

private:
    struct FloatEntry
    {
        int id;
        float value;
    };
    struct VectorEntry
    {
        int id;
        float value[4];
    };
    dynamic_array<FloatEntry> m_Floats;
    dynamic_array<VectorEntry> m_Vectors;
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

struct VectorOrProperty
{
    ColorRGBAf value = ColorRGBAf(0, 0, 0, 0);
    int id = kShaderPropNone;
    void Resolve(ColorRGBAf& out, const PropertySheet* sheet) const;
};
} // namespace ShaderScript
