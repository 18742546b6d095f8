#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/GfxDevice/GfxDevice.h"

ShaderTexEnv::ShaderTexEnv()
{
    matrix.SetIdentity();
}

ShaderTexEnv::~ShaderTexEnv()
{
}

void FillTexEnvBinding(const ShaderTexEnv& env, TexEnvBinding& out)
{
    out.texture = env.texture;
    out.dimension = env.dimension;
    out.texGen = env.texGen;
    out.mipBias = env.mipBias;
    out.matrix = env.matrix;
}

void ApplyTexEnvBinding(int unit, int sampler, const TexEnvBinding& binding)
{
    GfxDevice& device = CurrentGfxDevice();
    device.BindTextureToUnit(0, unit, sampler, binding.texture, binding.dimension, binding.mipBias);
    if (unit < 8)
        device.SetTextureUnitTransform(unit, binding.dimension, binding.texGen, false, binding.matrix);
}

namespace ShaderScript
{
namespace
{
const float kZeros[4] = {0, 0, 0, 0};

// The built-in vector of an identifier from the current device, or null.
const float* BuiltinVector(int id)
{
    if ((uint32_t(id) & kShaderPropBuiltinMask) != kShaderPropBuiltinVector || !HasGfxDevice())
        return nullptr;
    const int index = int(uint32_t(id) & ~uint32_t(kShaderPropBuiltinMask));
    if (index >= kBuiltinVectorCount)
        return nullptr;
    return &CurrentGfxDevice().GetBuiltinParams().Vector(index).x;
}
} // namespace

void PropertySheet::SetFloat(int id, float value)
{
    for (FloatEntry& e : m_Floats)
        if (e.id == id)
        {
            e.value = value;
            return;
        }
    m_Floats.push_back(FloatEntry{id, value});
}

void PropertySheet::SetVector(int id, const float value[4])
{
    for (VectorEntry& e : m_Vectors)
        if (e.id == id)
        {
            std::memcpy(e.value, value, sizeof(e.value));
            return;
        }
    VectorEntry entry{id, {value[0], value[1], value[2], value[3]}};
    m_Vectors.push_back(entry);
}

const float* PropertySheet::GetFloatPtr(int id, int* source) const
{
    for (const FloatEntry& e : m_Floats)
        if (e.id == id)
        {
            if (source)
                *source = this == &GlobalPropertySheet() ? kSourceGlobal : kSourceSheet;
            return &e.value;
        }
    if (const float* builtin = BuiltinVector(id))
    {
        if (source)
            *source = kSourceBuiltin;
        return builtin;
    }
    if (this != &GlobalPropertySheet())
        return GlobalPropertySheet().GetFloatPtr(id, source);
    if (source)
        *source = kSourceDefault;
    return kZeros;
}

const float* PropertySheet::GetVectorPtr(int id, int* source) const
{
    for (const VectorEntry& e : m_Vectors)
        if (e.id == id)
        {
            if (source)
                *source = this == &GlobalPropertySheet() ? kSourceGlobal : kSourceSheet;
            return e.value;
        }
    if (const float* builtin = BuiltinVector(id))
    {
        if (source)
            *source = kSourceBuiltin;
        return builtin;
    }
    if (this != &GlobalPropertySheet())
        return GlobalPropertySheet().GetVectorPtr(id, source);
    if (source)
        *source = kSourceDefault;
    return kZeros;
}

const float* PropertySheet::GetArrayPtr(int id, int wanted, int* count, int* source) const
{
    static const Matrix4x4f identity = Matrix4x4f::Identity();
    if (count)
        *count = wanted < 16 ? wanted : 16;
    const uint32_t bits = uint32_t(id) & uint32_t(kShaderPropBuiltinMask);
    const int index = int(uint32_t(id) & ~uint32_t(kShaderPropBuiltinMask));
    if (id != kShaderPropNone && bits == uint32_t(kShaderPropBuiltinMatrix) && index < kBuiltinMatrixCount &&
        HasGfxDevice())
    {
        if (source)
            *source = kSourceBuiltin;
        return CurrentGfxDevice().GetBuiltinParams().Matrix(index).GetPtr();
    }
    if (source)
        *source = kSourceDefault;
    return identity.GetPtr();
}

const int* PropertySheet::GetIntPtr(int, int* source) const
{
    static const int zero = 0;
    if (source)
        *source = kSourceDefault;
    return &zero;
}

const ShaderTexEnv& PropertySheet::GetTexEnv(int id, int dimension, int* source) const
{
    const uint32_t bits = uint32_t(id) & uint32_t(kShaderPropBuiltinMask);
    const int index = int(uint32_t(id) & ~uint32_t(kShaderPropBuiltinMask));
    if (id != kShaderPropNone && bits == uint32_t(kShaderPropBuiltinTexture) && index < kBuiltinTextureCount &&
        HasGfxDevice() && CurrentGfxDevice().GetBuiltinParams().TexEnvsAlive())
    {
        if (source)
            *source = kSourceBuiltin;
        return CurrentGfxDevice().GetBuiltinParams().TexEnv(index);
    }
    static ShaderTexEnv defaults[6];
    ShaderTexEnv& env = defaults[dimension >= 0 && dimension < 6 ? dimension : kTexDim2D];
    env.dimension = dimension == kTexDimCUBE ? kTexDimCUBE : kTexDim2D;
    if (source)
        *source = kSourceDefault;
    return env;
}

PropertySheet* gGlobalPropertySheet = nullptr;

PropertySheet& GlobalPropertySheet()
{
    if (!gGlobalPropertySheet)
        gGlobalPropertySheet = new PropertySheet();
    return *gGlobalPropertySheet;
}

float FloatOrProperty::Resolve(const PropertySheet* sheet) const
{
    if (id == kShaderPropNone)
        return value;
    return *(sheet ? sheet : &GlobalPropertySheet())->GetFloatPtr(id, nullptr);
}

void VectorOrProperty::Resolve(ColorRGBAf& out, const PropertySheet* sheet) const
{
    if (id == kShaderPropNone)
    {
        out = value;
        return;
    }
    const float* v = (sheet ? sheet : &GlobalPropertySheet())->GetVectorPtr(id, nullptr);
    out = ColorRGBAf(v[0], v[1], v[2], v[3]);
}
} // namespace ShaderScript
