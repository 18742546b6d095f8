// What the ES 2.0 device does right before every draw: pick the program (the
// one a shader pass bound, or one generated for the fixed-function state and
// cached for the run) and send the built-in per-object uniforms and the
// renderer's per-draw values.
#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>
#include <map>
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The three orders hand the same key type to different comparisons. A std::map takes two keys as
// equal when neither sorts before the other, so a shader found under one order may have been built
// from a key that differs in fields this order ignores.
struct VertexOrder
{
    bool operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const
    {
        return FixedFunctionKey::LessVertex(a, b);
    }
};
struct FragmentOrder
{
    bool operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const
    {
        return FixedFunctionKey::LessFragment(a, b);
    }
};
struct ProgramOrder
{
    bool operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const
    {
        return FixedFunctionKey::LessProgram(a, b);
    }
};

// Process-wide: shaders are shared by every state whose key is equal under
// the vertex or the fragment order, programs under the program order.
struct GeneratedProgramCaches
{
    std::map<FixedFunctionKey, GLuint, VertexOrder> vertexShaders;
    std::map<FixedFunctionKey, GLuint, FragmentOrder> fragmentShaders;
    std::map<FixedFunctionKey, FixedFunctionProgramGLES20*, ProgramOrder> programs;
};

// Constructed on the first call and shared by all callers. The maps own the GL shader names and
// the program objects until ClearGeneratedProgramCaches releases them.
GeneratedProgramCaches& Caches()
{
    static GeneratedProgramCaches caches;
    return caches;
}

// Built-in vector indices the draw preparation writes.
enum
{
    kVecFFColor = 101,
    // Unit i writes index 102 + i, so eight units fit before kVecMaterialEmission at 110.
    kVecTextureEnvColor0 = 102,
    kVecMaterialEmission = 110,
    kVecMaterialAmbient = 111,
    kVecMaterialDiffuse = 112,
    kVecMaterialSpecular = 113,
    kVecMaterialShininess = 114,
    kVecAlphaTestReference = 115,
    kVecFogColor = 116,
    kVecFogParams = 117
};

// Object-matrix slots, in the order of the name table.
enum
{
    kSlotMVP = 0,
    kSlotModelView = 1,
    kSlotObject2World = 2,
    kSlotWorld2Object = 3,
    kSlotTransposeModelView = 4,
    kSlotInvTransModelView = 5,
    // Indexed as kSlotTexture0 + unit; slots 6 to 13 leave room for eight units before the normal
    // matrix at 14.
    kSlotTexture0 = 6,
    kSlotNormalMatrix = 14
};

Vector4f Vec(const float v[4])
{
    return Vector4f(v[0], v[1], v[2], v[3]);
}

// The name comes back whether or not the compile worked, and the caller stores it in a cache that
// owns it from then on.
GLuint CompileGeneratedShader(GLenum type, const std::string& source)
{
    const GLuint shader = GLES_CALL(CreateShader, type);
    // A failing shader stays cached, so its key is not retried every draw.
    CompileGLSLShader(shader, source.c_str());
    return shader;
}

// Looks for a whole program first and only then for its two halves, so a key that is new in its
// fragment part alone compiles one shader and reuses the vertex shader. The result belongs to the
// cache; callers must not delete it.
FixedFunctionProgramGLES20* FindOrMakeFixedFunctionProgram(const FixedFunctionKey& key)
{
    GeneratedProgramCaches& caches = Caches();
    auto found = caches.programs.find(key);
    if (found != caches.programs.end())
        return found->second;
    auto vertex = caches.vertexShaders.find(key);
    if (vertex == caches.vertexShaders.end())
        vertex = caches.vertexShaders
                     .emplace(key, CompileGeneratedShader(GL_VERTEX_SHADER, BuildFixedFunctionVertexShader(key)))
                     .first;
    auto fragment = caches.fragmentShaders.find(key);
    if (fragment == caches.fragmentShaders.end())
        fragment = caches.fragmentShaders
                       .emplace(key, CompileGeneratedShader(GL_FRAGMENT_SHADER, BuildFixedFunctionFragmentShader(key)))
                       .first;
    FixedFunctionProgramGLES20* program = new FixedFunctionProgramGLES20(vertex->second, fragment->second);
    caches.programs.emplace(key, program);
    return program;
}

// The upper 3x3 part times the inverse object scale (uniform-scale normalize mode).
Matrix4x4f ScaledUpper(const Matrix4x4f& m, bool scale, float inverseScale)
{
    // Only rows and columns 0 to 2 are scaled: the translation in column 3 keeps its length.
    // Without scale the result is a plain copy.
    Matrix4x4f out = m;
    if (scale)
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                out.Get(r, c) *= inverseScale;
    return out;
}

// Falls back to the identity when the inversion reports failure, so callers can send the result
// without a failure path of their own.
Matrix4x4f AffineInverse(const Matrix4x4f& m)
{
    Matrix4x4f out;
    if (!InvertAffineMatrix(m, out))
        out.SetIdentity();
    return out;
}

// The length of the transformed x axis, which stands for the whole scale only if that is uniform.
// It can be 0, so callers test it before dividing.
float FirstColumnLength(const Matrix4x4f& m)
{
    return std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
}

void ClearTranslation(Matrix4x4f& m)
{
    m.Get(0, 3) = m.Get(1, 3) = m.Get(2, 3) = 0.0f;
}

// A size outside 1 to 4 sends nothing.
void SetVectorBySize(UniformValueCache& cache, int size, int location, const float* v)
{
    switch (size)
    {
    case 1: cache.Set1(location, v); break;
    case 2: cache.Set2(location, v); break;
    case 3: cache.Set3(location, v); break;
    case 4: cache.Set4(location, v); break;
    default: break;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// The key

void BuildFixedFunctionKey(const StateBlockGLES20& state, FixedFunctionKey& key, int fogMode)
{
    // Bits are OR-ed into the key and several fields are written only when they apply, so the
    // caller must pass a fresh key; a reused one would keep flags of the earlier state.
    if (state.lighting)
    {
        const int count = std::clamp(state.activeLightCount, 0, int(kVertexLightCountGLES20));
        // Stays true with no active lights; one light of a type other than 1 clears it.
        bool allDirectional = true;
        for (int i = 0; i < count; ++i)
        {
            // Four bits per light: type 1 in light 0 and type 2 in light 1 give 0x21.
            key.lightTypes |= uint32_t(state.lightTypes[i] & 0xF) << (4 * i);
            allDirectional = allDirectional && state.lightTypes[i] == 1;
        }
        key.allDirectional = allDirectional;
        key.lighting = 1;
        key.lightCount = int8_t(count);
        key.specular = state.separateSpecular;
        switch (state.colorMaterial)
        {
        case kColorMaterialDisabled: break;
        case kColorMaterialEmission: key.colorMaterialEmission = 1; break;
        case kColorMaterialAmbientAndDiffuse: key.colorMaterialAmbientDiffuse = 1; break;
        default: ErrorString("Unsupported color material mode"); break;
        }
    }
    else
    {
        // The light types and material flags keep their fresh values here, so light settings left
        // over in an unlit state do not split it into several programs.
        key.lighting = 0;
        key.lightCount = 0;
    }

    key.constantColor = GetGlesProgramState().vertexColorPresent ? 0 : 1;

    // Units past this count stay out of the key, so their leftover settings cannot cause another
    // program to be generated.
    key.unitCount = std::clamp(state.unitsInUse, 0, int(kFixedFunctionUnitCount));
    for (int i = 0; i < key.unitCount; ++i)
    {
        const TextureUnitStateGLES20& unit = state.units[i];
        key.cubeMap[i] = unit.dimension == kTexDimCUBE;
        key.colorCombiners[i] = unit.colorCombiner;
        key.alphaCombiners[i] = unit.alphaCombiner;
        key.texGen[i] = unit.texGen;
        // Two bits per unit, the lower for a texture matrix and the upper for projection: unit 1
        // with both adds 4 + 8 = 12. Texgen sets the matrix bit even for an identity matrix,
        // because SendBuiltinObjectMatrices puts the generation itself into that matrix for
        // several modes.
        if (!unit.identityMatrix || unit.texGen > kTexGenDisabled)
            key.textureMatrixBits |= 1u << (2 * i);
        if (unit.projective)
            key.textureMatrixBits |= 2u << (2 * i);
    }

    // A mode from an asset outside the known ones draws without fog: the
    // generated fragment shader would read fog values its vertex shader
    // never wrote.
    key.fogMode = (fogMode > kFogDisabled && fogMode <= kFogExp2) ? int8_t(fogMode) : 0;

    // With the QCOM alpha test the function is left out of the key, so states that differ only in
    // it share one program.
    if (!GetGfxDeviceCaps().gles20HasAlphaTestQCOM)
    {
        const int func = state.alphaFunc;
        key.alphaFunction = (func >= kFuncLess && func <= kFuncGEqual) ? int8_t(func) : 0;
    }
}

// Needs the GL context that owns the names. Pointers handed out by FindOrMakeFixedFunctionProgram
// are dead afterwards, and the next fixed-function draw starts compiling from empty maps.
void ClearGeneratedProgramCaches()
{
    GeneratedProgramCaches& caches = Caches();
    for (auto& entry : caches.programs)
        delete entry.second;
    for (auto& entry : caches.vertexShaders)
        GLES_CALL(DeleteShader, entry.second);
    for (auto& entry : caches.fragmentShaders)
        GLES_CALL(DeleteShader, entry.second);
    caches.programs.clear();
    caches.vertexShaders.clear();
    caches.fragmentShaders.clear();
}

// Shaders that failed to compile are counted too, since they stay in the maps.
void GeneratedProgramCacheSizes(size_t& vertex, size_t& fragment, size_t& programs)
{
    vertex = Caches().vertexShaders.size();
    fragment = Caches().fragmentShaders.size();
    programs = Caches().programs.size();
}

// ---------------------------------------------------------------------------
// Programs and per-draw values

void GfxDeviceGLES20::BindShaderPrograms(ShaderScript::SubProgram* const* programs,
                                         const ShaderScript::PropertySheet* sheet)
{
    // Only entry 1 is read, so a non-null array needs at least two entries. A null array, a null
    // entry or a program of another kind leaves boundProgram null, which sends FlushStateForDraw
    // down the fixed-function path.
    ShaderScript::SubProgram* program = programs ? programs[1] : nullptr;
    const bool glsl = program != nullptr && program->Program() != nullptr &&
                      program->Program()->Kind() == kGpuProgramKindGLSLES20;
    m_State.boundProgram = glsl ? program : nullptr;
    // Kept as a pointer and read at the draw, so the sheet has to live until then.
    m_State.boundSheet = sheet;
}

// Replaces the pending values rather than merging with them. They are copied, so the caller's
// block need not outlive this call; null keeps what is pending.
void GfxDeviceGLES20::SetPerDrawProperties(const PerDrawProperties* properties)
{
    if (properties == nullptr)
        return;
    m_State.perDrawValues = properties->values;
    m_State.perDrawRecords = properties->records;
}

// Fills the built-in vectors, picks and applies a program, then sends the matrices and the
// per-draw values. The order matters because glUniform calls write to the current program, which
// the ApplyUniforms step selects.
void GfxDeviceGLES20::FlushStateForDraw(int)
{
    StateBlockGLES20& s = m_State;
    BuiltinShaderParams& params = m_BuiltinParams;
    // Has to precede SendBuiltinObjectMatrices, which reads m_ModelView.
    ComputeModelView();

    if (s.lighting)
    {
        params.Vector(kVecMaterialEmission) = Vec(s.matEmission);
        params.Vector(kVecMaterialAmbient) = Vec(s.matAmbient);
        params.Vector(kVecMaterialDiffuse) = Vec(s.matDiffuse);
        params.Vector(kVecMaterialSpecular) = Vec(s.matSpecular);
        params.Vector(kVecMaterialShininess) = Vector4f(s.shininess, s.shininess, s.shininess, s.shininess);
    }
    if (m_Fog.mode > kFogDisabled)
    {
        params.Vector(kVecFogColor) = Vec(m_Fog.color);
        float z = 0.0f, w = 0.0f;
        if (m_Fog.mode == kFogLinear)
        {
            // The factor is z * distance + w. Start 10 and end 50 give e = 0.025, z = -0.025 and w
            // = 1.25, so distance 30 yields 0.5. A range near zero gives 0 for both instead of
            // dividing by it.
            const float range = m_Fog.end - m_Fog.start;
            const float e = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
            z = -e;
            w = m_Fog.end * e;
        }
        params.Vector(kVecFogParams) = Vector4f(m_Fog.density * 1.2011224f, m_Fog.density * 1.442695f, z, w);
    }
    params.Vector(kVecAlphaTestReference) = Vector4f(s.alphaRef, s.alphaRef, s.alphaRef, s.alphaRef);

    BuiltinParamSlots* slots = nullptr;
    UniformValueCache* cache = nullptr;
    GpuProgramParamSet* programParams = nullptr;
    if (s.boundProgram == nullptr)
    {
        params.Vector(kVecFFColor) = Vec(s.constantColor);
        for (int i = 0; i < s.unitsInUse && i < kTextureUnitCountGLES20; ++i)
            params.Vector(kVecTextureEnvColor0 + i) = Vec(s.units[i].color);
        FixedFunctionKey key;
        BuildFixedFunctionKey(s, key, m_Fog.mode);
        FixedFunctionProgramGLES20* program = FindOrMakeFixedFunctionProgram(key);
        program->ApplyUniforms(s.boundSheet);
        slots = &program->ParamSet().Slots();
        cache = &program->Cache();
    }
    else
    {
        GlslGpuProgramGLES20* program = static_cast<GlslGpuProgramGLES20*>(s.boundProgram->Program());
        // The returned index names the fog variant now in use. Uniform locations belong to one
        // linked program, so the slots and the cache must both come from that same variant.
        const int variant = std::max(program->ApplyUniforms(s.boundSheet), 0);
        programParams = &program->ParamSet(variant);
        slots = &programParams->Slots();
        cache = &program->Cache(variant);
    }
    m_BoundSlots[1] = slots;

    SendBuiltinObjectMatrices(*slots, *cache);
    // Sent after the sheet's values so that a per-draw value wins for the same uniform.
    // Fixed-function programs have no programParams and take none.
    if (programParams != nullptr)
        SendPerDrawProperties(*programParams, *cache);
    // Cleared on both paths, so the values serve a single draw even when no program used them.
    s.perDrawValues.clear();
    s.perDrawRecords.clear();
}

// Matrices bypass the value cache and are sent on every call; a slot with location -1 is not used
// by the program and is skipped.
void GfxDeviceGLES20::SendBuiltinObjectMatrices(const BuiltinParamSlots& slots, UniformValueCache& cache)
{
    const StateBlockGLES20& s = m_State;
    const Matrix4x4f& mv = m_ModelView;
    const bool rescale = s.normalizeMode == kNormalizeUniformScale;
    const float inverseScale = m_BuiltinParams.ObjectScale().w;
    auto send = [&](int slot, const Matrix4x4f& m) {
        const int location = slots.slots[slot].location;
        if (location != -1)
            GLES_CALL(UniformMatrix4fv, location, 1, GL_FALSE, m.GetPtr());
    };
    // Asked before the costlier products and inverses, so unused ones are not computed.
    auto wanted = [&](int slot) { return slots.slots[slot].location != -1; };

    if (wanted(kSlotMVP))
        send(kSlotMVP, m_Projection * mv);
    send(kSlotModelView, mv);
    if (wanted(kSlotTransposeModelView))
    {
        Matrix4x4f t = mv;
        send(kSlotTransposeModelView, t.Transpose());
    }
    if (wanted(kSlotInvTransModelView))
    {
        // At a uniform scale of 2 with an inverse of 0.5, the upper part is back to unit length
        // before it is inverted; otherwise the inverse would shrink normals to half.
        Matrix4x4f t = AffineInverse(ScaledUpper(mv, rescale, inverseScale));
        send(kSlotInvTransModelView, t.Transpose());
    }
    send(kSlotObject2World, m_Model);
    if (wanted(kSlotWorld2Object))
        send(kSlotWorld2Object, AffineInverse(ScaledUpper(m_Model, rescale, inverseScale)));
    if (wanted(kSlotNormalMatrix))
    {
        const Matrix4x4f n = ScaledUpper(mv, rescale, inverseScale);
        // Written column after column, as GL expects; ES 2.0 accepts only GL_FALSE for the
        // transpose argument.
        const float m3[9] = {n.Get(0, 0), n.Get(1, 0), n.Get(2, 0), n.Get(0, 1), n.Get(1, 1),
                             n.Get(2, 1), n.Get(0, 2), n.Get(1, 2), n.Get(2, 2)};
        GLES_CALL(UniformMatrix3fv, slots.slots[kSlotNormalMatrix].location, 1, GL_FALSE, m3);
    }
    // For this slot, rows is passed on as the number of components to send.
    const BuiltinParamSlots::Slot& scale = slots.slots[BuiltinParamSlots::kScaleSlot];
    if (scale.location != -1)
        SetVectorBySize(cache, scale.rows, scale.location, &m_BuiltinParams.ObjectScale().x);

    for (int i = 0; i < kTextureUnitCountGLES20; ++i)
    {
        if (!wanted(kSlotTexture0 + i))
            continue;
        // Units beyond unitsInUse still get an identity if the program has a matrix for them, so
        // no value of an earlier draw lingers.
        Matrix4x4f m;
        m.SetIdentity();
        if (i < s.unitsInUse)
        {
            const TextureUnitStateGLES20& unit = s.units[i];
            switch (unit.texGen)
            {
            case kTexGenDisabled:
            case kTexGenObject:
                if (!unit.identityMatrix)
                    m = unit.matrix;
                break;
            case kTexGenSphereMap:
            {
                Matrix4x4f rotation = mv;
                ClearTranslation(rotation);
                const float length = FirstColumnLength(mv);
                // Moves a rotated unit normal from -1..1 into 0..1. At scale 2, k is 0.25: x runs
                // from -2 to 2, then -0.5 to 0.5, and the 0.5 offset makes it 0 to 1.
                const float k = length != 0.0f ? 0.5f / length : 0.0f;
                Matrix4x4f bias;
                bias.SetIdentity();
                bias.Get(0, 0) = k;
                bias.Get(1, 1) = k;
                bias.Get(2, 2) = 0.0f;
                bias.Get(0, 3) = 0.5f;
                bias.Get(1, 3) = 0.5f;
                // Applied right to left: rotation first, then the bias, then the unit's own
                // matrix.
                m = unit.matrix * (bias * rotation);
                break;
            }
            case kTexGenEyeLinear: m = unit.matrix * mv; break;
            case kTexGenCubeReflect:
            case kTexGenCubeNormal:
            {
                const float length = FirstColumnLength(m_Model);
                // Divides out the object's scale, taken from the model matrix, so directions keep
                // unit length. The unit's own matrix plays no part in these two modes.
                const float k = length != 0.0f ? 1.0f / length : 0.0f;
                m = mv;
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 4; ++r)
                        m.Get(r, c) *= k;
                ClearTranslation(m);
                break;
            }
            // After the error the identity set above is still sent.
            default: ErrorStringMsg("Unknown TexGen mode %d", unit.texGen); break;
            }
        }
        send(kSlotTexture0 + i, m);
    }
}

void GfxDeviceGLES20::SendPerDrawProperties(GpuProgramParamSet& params, UniformValueCache& cache)
{
    const std::vector<float>& values = m_State.perDrawValues;
    for (const PerDrawPropertyRecord& record : m_State.perDrawRecords)
    {
        const GpuValueParam* param = params.FindValueParam(record.propertyId);
        if (param == nullptr || record.firstFloat < 0)
            continue;
        // A 3x3 parameter is neither kind and gets 0.
        const int type = param->rows == 1 ? PerDrawPropertyRecord::kTypeVector
                                          : (param->rows == 4 ? PerDrawPropertyRecord::kTypeMatrix : 0);
        if (type != record.type)
            continue;
        // Guards the read below: a matrix at float 14 needs 30 values, so a block of 20 skips the
        // record.
        const size_t needed = type == PerDrawPropertyRecord::kTypeMatrix ? 16 : size_t(param->columns);
        if (size_t(record.firstFloat) + needed > values.size())
            continue;
        const float* v = values.data() + record.firstFloat;
        // Vectors must go through the cache. Sent directly, they would leave the sheet's value
        // recorded there, and the next draw would wrongly skip sending it again.
        if (type == PerDrawPropertyRecord::kTypeMatrix)
            GLES_CALL(UniformMatrix4fv, param->location, 1, GL_FALSE, v);
        else
            SetVectorBySize(cache, param->columns, param->location, v);
    }
}
