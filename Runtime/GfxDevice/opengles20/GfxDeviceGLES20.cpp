/*
 * Translates the engine's render state into OpenGL ES 2.0 calls and holds the fixed-function state
 * that later draws read. Blend, depth and texture settings are compared with m_State and reach GL
 * when they differ. Matrices, lights, material and fog are stored in the built-in parameters, the
 * state block or the shared program state, without a GL call here. DropStateCache marks the cached
 * GL settings unknown, so the next settings are sent again. Callers load the projection, then the
 * view, then the model matrix and lights, since each step uses the one before. Render surfaces and
 * cube uploads are handed on to their own functions.
 */
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceCapsGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const float kPi = 3.14159265358979323846f;

// GL_ALPHA_TEST of the QCOM alpha-test extension (the ES 1 enum).
const GLenum kGL_ALPHA_TEST = 0x0BC0;

// This table and the three below are indexed by the engine's enum values, so their order has to
// follow the enums. A new enum value needs its GL entry at the same position.
const GLenum kCompareFunctions[kFuncCount] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOps[kStencilOpCount] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                             GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const GLenum kBlendFactors[kBlendFactorCount] = {GL_ZERO,
                                                 GL_ONE,
                                                 GL_DST_COLOR,
                                                 GL_SRC_COLOR,
                                                 GL_ONE_MINUS_DST_COLOR,
                                                 GL_SRC_ALPHA,
                                                 GL_ONE_MINUS_SRC_COLOR,
                                                 GL_DST_ALPHA,
                                                 GL_ONE_MINUS_DST_ALPHA,
                                                 GL_SRC_ALPHA_SATURATE,
                                                 GL_ONE_MINUS_SRC_ALPHA};
const GLenum kBlendOps[kBlendOpCount] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN_EXT,
                                         GL_MAX_EXT};

// Minimum and maximum are not core blend equations in ES 2.0. ApplyBlendState asks this before it
// sends an equation that needs the extension.
bool IsMinMax(int op)
{
    return op == kBlendOpMin || op == kBlendOpMax;
}

void SetVector(BuiltinShaderParams& params, int index, float x, float y, float z, float w)
{
    params.Vector(index) = Vector4f(x, y, z, w);
}
void SetVector(BuiltinShaderParams& params, int index, const float v[4])
{
    SetVector(params, index, v[0], v[1], v[2], v[3]);
}

void SetFloat4(float out[4], float value)
{
    out[0] = out[1] = out[2] = out[3] = value;
}

// Built-in vector indices the device writes.
enum
{
    // The values are positions in the built-in vector array. The light groups are eight apart, and
    // light or unit i is reached by adding i to the base: the position of light 2 is vector 10.
    // Emission to shininess, 110 to 114, has to stay contiguous because DropStateCache fills it as
    // one range.
    kVecLightColor0 = 0,
    kVecLightPosition0 = 8,
    kVecSpotDirection0 = 16,
    kVecLightAtten0 = 24,
    kVecLightModelAmbient = 32,
    kVecFFColor = 101,
    kVecTextureEnvColor0 = 102,
    kVecMaterialEmission = 110,
    kVecMaterialShininess = 114,
    kVecAlphaTestReference = 115,
    kVecFogColor = 116,
    kVecFogParams = 117
};
} // namespace

// ---------------------------------------------------------------------------
// The state block

void TextureUnitStateGLES20::Invalidate()
{
    // The name is a 64-bit integer, so -1 can't equal any 32-bit GL name and the next bind goes
    // through. The other marks are likewise values a real setting isn't expected to have, while
    // the matrix and the flags get usable defaults.
    textureName = -1;
    dimension = 0;
    colorCombiner = alphaCombiner = 0xFFFFFFFFu;
    SetFloat4(color, -1.0f);
    texGen = -1;
    matrix.SetIdentity();
    mipBias = 1000000.0f;
    identityMatrix = true;
    projective = false;
    positionTexGen = false;
    normalTexGen = false;
}

StateBlockGLES20::StateBlockGLES20()
{
    // Values until the device's first state drop.
    Invalidate();
}

// Leaves the scratch framebuffer names and the per-draw vectors alone: the names are GL objects
// that still exist after a state drop, and zeroing them here would lose them.
void StateBlockGLES20::Invalidate()
{
    depthFunc = -1;
    depthWrite = -1;
    blendingEnabled = -1;
    srcBlend = dstBlend = srcBlendAlpha = dstBlendAlpha = -1;
    blendOp = blendOpAlpha = -1;
    alphaFunc = -1;
    alphaRef = -1.0f;
    colorWriteMask = -1;
    cullMode = -1;
    normalizeMode = -1;
    colorMaterial = -1;
    activeUnit = -1;
    // Lighting and specular get a real value, not an unknown mark. They are inputs for later draws
    // and aren't compared with GL state in this code.
    lighting = 0;
    separateSpecular = 0;
    SetFloat4(matDiffuse, -1.0f);
    SetFloat4(matAmbient, -1.0f);
    SetFloat4(matSpecular, -1.0f);
    SetFloat4(matEmission, -1.0f);
    SetFloat4(ambient, -1.0f);
    SetFloat4(constantColor, -1.0f);
    shininess = -1.0f;
    polygonOffsetFactor = polygonOffsetUnits = -1000.0f;
    for (TextureUnitStateGLES20& unit : units)
        unit.Invalidate();
    unitsInUse = 0;
    positionTexGenMask = normalTexGenMask = 0;
    activeLightCount = 0;
    // Type 1 is the one SetVertexLight treats as directional.
    for (int& type : lightTypes)
        type = 1;
    // These two also get real values, which is why DropStateCache applies the front face straight
    // after invalidating.
    mirrored = cullingReversed = 0;
    boundProgram = nullptr;
    boundSheet = nullptr;
}

// ---------------------------------------------------------------------------
// Construction

GfxDevice* MakeGfxDeviceGLES20()
{
    FillGfxDeviceCapsGLES20(GetGfxDeviceCaps());
    return new GfxDeviceGLES20();
}

// A scissor test not yet known after a state drop counts as on.
GfxDeviceGLES20::GfxDeviceGLES20()
    : GlesDeviceBase(kGfxRendererGLES20, m_State, {kCompareFunctions, kStencilOps},
                     {QueryDefaultFramebuffer, ActiveColorTargetIsColorGLES20, CurrentColorTargetFormat,
                      ActiveColorSurfaceGLES20, ActiveDepthSurfaceGLES20, SurfaceSizeGLES20, DestroySurfaceGLES20},
                     UploadTableGLES20(), m_Immediate, true)
{
    ConsolePrintf("Creating OpenGLES2.0 graphics device\n");
    // This has to wait for the constructor body. The base is built before the members, so m_State
    // was handed to it by reference before it existed.
    DropStateCache();
    m_State.framebuffers[0] = m_State.framebuffers[1] = 0;
}

GfxDeviceGLES20::~GfxDeviceGLES20()
{
    DropSharedDynamicBuffer();
    // The generated programs belong to this device's context.
    ClearGeneratedProgramCaches();
    // So do its framebuffers; the shell's default framebuffer stays known.
    ForgetRenderTargetsGLES20();
    // The base teardown comes last, after the buffer, programs and framebuffers of this class are
    // gone, and while virtual calls would still reach this class.
    DestroyBase();
}

// ---------------------------------------------------------------------------
// State cache

void GfxDeviceGLES20::DropStateCache()
{
    // A mode of -1 differs from kFogDisabled, so the first FogOff after a drop still writes its
    // values. The programs read their own copy of the fog in the shared program state, so each
    // change to m_Fog is followed by a copy.
    m_Fog.mode = -1;
    SetFloat4(m_Fog.color, -1.0f);
    m_Fog.start = m_Fog.end = m_Fog.density = -1.0f;
    GetGlesProgramState().fog = m_Fog;
    m_Model.SetIdentity();
    m_BuiltinParams.Matrix(kShaderMatView).SetIdentity();
    m_BuiltinParams.Matrix(kShaderMatProj).SetIdentity();
    m_BuiltinParams.Matrix(kShaderMatViewProj).SetIdentity();
    m_ModelView.SetIdentity();
    m_Projection.SetIdentity();
    // All three bits are set although the matrices were just made identity, so anything derived
    // from the older matrices is worked out again.
    m_MatrixDirty = kMatrixDirtyModel | kMatrixDirtyView | kMatrixDirtyProjection;

    m_State.Invalidate();
    ForgetScissorTest();
    // GL may have been changed behind the cache, so a state object applied
    // before must reach GL again.
    ForgetAppliedStateObjects();
    // Needs the invalidated block: it works from the mirrored and cullingReversed values that were
    // just cleared.
    m_State.ApplyFrontFace();
    GlesProgramState& programs = GetGlesProgramState();
    programs.vertexColorPresent = true;
    ForgetCurrentProgram();
    ResetImmediateBuffer();
    ResetVertexAttributesGLES20();

    for (int i = kVecMaterialEmission; i <= kVecMaterialShininess; ++i)
        SetVector(m_BuiltinParams, i, 1, 1, 1, 1);
    SetVector(m_BuiltinParams, kVecAlphaTestReference, 0, 0, 0, 0);
    SetVector(m_BuiltinParams, kVecFogColor, 0, 0, 0, 0);
    SetVector(m_BuiltinParams, kVecFogParams, 0, 0, 0, 0);
    SetVector(m_BuiltinParams, kVecFFColor, 1, 1, 1, 1);
    for (int i = 0; i < kTextureUnitCountGLES20; ++i)
        SetVector(m_BuiltinParams, kVecTextureEnvColor0 + i, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// State objects

void GfxDeviceGLES20::ApplyBlendState(const BlendStateObject* state, float alphaRef)
{
    StateBlockGLES20& s = m_State;
    // The same state object with the same reference value needs no work. The reference is compared
    // as well because it arrives with the call and isn't part of the object.
    if (state == m_LastBlend && alphaRef == s.alphaRef)
        return;
    m_LastBlend = state;
    // A null state is remembered but changes nothing in GL. The next real state then passes the
    // test above and is compared field by field.
    if (state == nullptr)
        return;
    const GfxBlendDesc& desc = state->desc;
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();

    // The factors alone decide. One and Zero for both colour and alpha replace the destination
    // with the source, so blending can be switched off.
    const bool blending = !(desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero &&
                            desc.srcBlendAlpha == kBlendOne && desc.dstBlendAlpha == kBlendZero);

    // With no real colour target bound nothing may be written, so the mask becomes 0 whatever the
    // state asks for.
    int mask = ActiveColorTargetIsColor() ? desc.renderTargetWriteMask : 0;
    // On devices with the workaround flag a partial mask is widened to all four channels while
    // blending into a surface that needs a resolve. For example, 7 becomes 15. A mask of 0 stays
    // 0, since widening it would make a draw visible that should write no colour. The resolve
    // question is last because it queries GL, and the cheaper tests usually settle the matter
    // first.
    if (mask != 0 && mask != 15 && blending && caps.gles20NeedsFullColorMask && MainSurfaceNeedsResolve())
        mask = 15;
    SetColorWriteMask(mask);

    if (blending)
    {
        const GLint src = GLint(LookupGLES(kBlendFactors, desc.srcBlend));
        const GLint dst = GLint(LookupGLES(kBlendFactors, desc.dstBlend));
        const GLint srcA = GLint(LookupGLES(kBlendFactors, desc.srcBlendAlpha));
        const GLint dstA = GLint(LookupGLES(kBlendFactors, desc.dstBlendAlpha));
        // Factors are compared as GL values and sent as one set of four, so one change resends
        // them all. While blending is off they are neither sent nor cached, and the old cached
        // values still match GL.
        if (src != s.srcBlend || dst != s.dstBlend || srcA != s.srcBlendAlpha || dstA != s.dstBlendAlpha)
        {
            GLES_CALL(BlendFuncSeparate, GLenum(src), GLenum(dst), GLenum(srcA), GLenum(dstA));
            s.srcBlend = src;
            s.dstBlend = dst;
            s.srcBlendAlpha = srcA;
            s.dstBlendAlpha = dstA;
        }
        const GLint op = GLint(LookupGLES(kBlendOps, desc.blendOp));
        const GLint opA = GLint(LookupGLES(kBlendOps, desc.blendOpAlpha));
        // Without the extension, a state that asks for minimum or maximum in either part leaves
        // both equations, and their cached values, as they were.
        const bool usable = caps.hasBlendMinMax || (!IsMinMax(desc.blendOp) && !IsMinMax(desc.blendOpAlpha));
        if (usable && (op != s.blendOp || opA != s.blendOpAlpha))
        {
            GLES_CALL(BlendEquationSeparate, GLenum(op), GLenum(opA));
            s.blendOp = op;
            s.blendOpAlpha = opA;
        }
        if (s.blendingEnabled != 1)
        {
            GLES_CALL(Enable, GL_BLEND);
            s.blendingEnabled = 1;
        }
    }
    else if (s.blendingEnabled != 0)
    {
        GLES_CALL(Disable, GL_BLEND);
        s.blendingEnabled = 0;
    }

    int func = desc.alphaTest;
    // On these GPUs a "greater" test against a reference of 0.01 or less is dropped. A reference
    // of 0.005 turns the test off, while 0.5 keeps it. The changed function is what gets cached
    // below.
    if (caps.gles20IsPvrOrAdreno && func == kFuncGreater && alphaRef <= 0.01f)
        func = kFuncDisabled;
    if (caps.gles20HasAlphaTestQCOM && (func != s.alphaFunc || alphaRef != s.alphaRef))
    {
        if (func != kFuncDisabled)
        {
            if (Gles().AlphaFuncQCOM != nullptr)
                GLES_CALL(AlphaFuncQCOM, LookupGLES(kCompareFunctions, func), alphaRef);
            GLES_CALL(Enable, kGL_ALPHA_TEST);
        }
        else
            GLES_CALL(Disable, kGL_ALPHA_TEST);
    }
    // Stored even without the alpha-test extension, because the early return at the top compares
    // the reference value.
    s.alphaFunc = func;
    s.alphaRef = alphaRef;
}

// One GL value carries both the function and whether the test is on, so a single comparison covers
// both. The write flag is cached separately and is sent even while the test is off.
void GfxDeviceGLES20::SendDepthState(const GlesDepthState& depth)
{
    StateBlockGLES20& s = m_State;
    if (GLint(depth.glFunc) != s.depthFunc)
    {
        if (depth.glFunc == kGlesDepthTestOff)
            GLES_CALL(Disable, GL_DEPTH_TEST);
        else
        {
            GLES_CALL(DepthFunc, depth.glFunc);
            GLES_CALL(Enable, GL_DEPTH_TEST);
        }
        s.depthFunc = GLint(depth.glFunc);
    }
    const int write = depth.desc.depthWrite ? 1 : 0;
    if (write != s.depthWrite)
    {
        GLES_CALL(DepthMask, GLboolean(write));
        s.depthWrite = write;
    }
}

// Nothing is compared here, so each call sends the whole stencil state. The eight values are the
// front function and its three operations (fail, depth fail, pass), then the same four for the
// back.
void GfxDeviceGLES20::SendStencilState(const GlesStencilState& stencil, int stencilRef)
{
    const GfxStencilDesc& desc = stencil.desc;
    const GLenum* v = stencil.glValues;
    if (desc.stencilEnable)
        GLES_CALL(Enable, GL_STENCIL_TEST);
    else
        GLES_CALL(Disable, GL_STENCIL_TEST);
    if (GetGfxDeviceCaps().hasTwoSidedStencil)
    {
        GLES_CALL(StencilFuncSeparate, GL_FRONT, v[0], stencilRef, desc.readMask);
        GLES_CALL(StencilOpSeparate, GL_FRONT, v[1], v[2], v[3]);
        GLES_CALL(StencilFuncSeparate, GL_BACK, v[4], stencilRef, desc.readMask);
        GLES_CALL(StencilOpSeparate, GL_BACK, v[5], v[6], v[7]);
    }
    else
    {
        // Without two-sided stencil the front values serve both faces and the back values go
        // unused.
        GLES_CALL(StencilFunc, v[0], stencilRef, desc.readMask);
        GLES_CALL(StencilOp, v[1], v[2], v[3]);
    }
    // This call sets the write mask for both faces at once, so it stands outside the branch.
    GLES_CALL(StencilMask, desc.writeMask);
}

// Only records that the test is off and makes no GL call. The next depth state with a real
// function then differs from the cache and enables the test again.
void GfxDeviceGLES20::NoteDepthTestOff()
{
    m_State.depthFunc = GLint(kGlesDepthTestOff);
}

// ---------------------------------------------------------------------------
// Matrices

void GfxDeviceGLES20::LoadModelMatrix(const Matrix4x4f& matrix)
{
    m_Model = matrix;
    m_MatrixDirty |= kMatrixDirtyModel;
}

// The projection has to be loaded first, because the view-projection product is formed here from
// the current m_Projection and LoadProjectionMatrix doesn't renew it. The model matrix goes back
// to identity, so it has to be loaded after the view.
void GfxDeviceGLES20::LoadViewMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirty |= kMatrixDirtyModel | kMatrixDirtyView;
    m_BuiltinParams.Matrix(kShaderMatView) = matrix;
    m_BuiltinParams.Matrix(kShaderMatViewProj) = m_Projection * matrix;
    m_Model.SetIdentity();
}

void GfxDeviceGLES20::LoadProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_BuiltinParams.Matrix(kShaderMatProj) = matrix;
    m_MatrixDirty |= kMatrixDirtyProjection;
}

// Works out view times model when it is asked for, so several matrix loads in a row cost one
// multiplication. The projection bit stays set because this product doesn't cover it. It is const
// for the sake of CopyModelViewMatrix, hence the mutable members.
void GfxDeviceGLES20::ComputeModelView() const
{
    if (m_MatrixDirty & (kMatrixDirtyModel | kMatrixDirtyView))
    {
        m_ModelView = m_BuiltinParams.Matrix(kShaderMatView) * m_Model;
        m_MatrixDirty &= ~uint32_t(kMatrixDirtyModel | kMatrixDirtyView);
    }
}

void GfxDeviceGLES20::CopyModelViewMatrix(Matrix4x4f& out) const
{
    ComputeModelView();
    out = m_ModelView;
}

const Matrix4x4f& GfxDeviceGLES20::ViewMatrix() const
{
    return m_BuiltinParams.Matrix(kShaderMatView);
}

// ---------------------------------------------------------------------------
// Fixed-function state

void GfxDeviceGLES20::SetFixedLighting(bool on, bool separateSpecular, int colorMaterial)
{
    m_State.lighting = on;
    m_State.separateSpecular = separateSpecular;
    m_State.colorMaterial = colorMaterial;
}

void GfxDeviceGLES20::SetMaterialColors(const float ambient[4], const float diffuse[4], const float specular[4],
                                        const float emission[4], float shininess)
{
    std::memcpy(m_State.matAmbient, ambient, sizeof(m_State.matAmbient));
    std::memcpy(m_State.matDiffuse, diffuse, sizeof(m_State.matDiffuse));
    std::memcpy(m_State.matSpecular, specular, sizeof(m_State.matSpecular));
    std::memcpy(m_State.matEmission, emission, sizeof(m_State.matEmission));
    // The fixed-function rule of both devices: ambient, specular and emission
    // are opaque, diffuse keeps its alpha, shininess within 0..1 before x 128.
    m_State.matAmbient[3] = 1.0f;
    m_State.matSpecular[3] = 1.0f;
    m_State.matEmission[3] = 1.0f;
    // A shininess of 0.25 is stored as 32, and 1.5 is clamped to 1 and stored as 128.
    m_State.shininess = std::clamp(shininess, 0.0f, 1.0f) * 128.0f;
}

// The colour is kept in two places: the state block for later draws, and the immediate-mode
// colour. Both have to change together.
void GfxDeviceGLES20::SetConstantColor(const float color[4])
{
    std::memcpy(m_State.constantColor, color, sizeof(m_State.constantColor));
    PutImmediateColor(color[0], color[1], color[2], color[3]);
}

void GfxDeviceGLES20::SetAmbientColor(const float color[4])
{
    std::memcpy(m_State.ambient, color, sizeof(m_State.ambient));
    SetVector(m_BuiltinParams, kVecLightModelAmbient, color);
}

void GfxDeviceGLES20::SetActiveLightCount(int count)
{
    // The upper bound is the smaller of the device's limit and the eight slots of the state block.
    // A negative count becomes 0.
    count = std::clamp(count, 0, std::min(GetGfxDeviceCaps().maxLights, int(kVertexLightCountGLES20)));
    // Unused lights among the first four are made black, with a direction along z. A count of 2
    // resets slots 2 and 3, and a count of 4 or more resets none.
    for (int i = count; i < 4; ++i)
    {
        SetVector(m_BuiltinParams, kVecLightColor0 + i, 0, 0, 0, 0);
        SetVector(m_BuiltinParams, kVecLightPosition0 + i, 0, 0, 1, 0);
    }
    m_State.activeLightCount = count;
}

// Positions and directions are moved into eye space with the view matrix of this moment, so the
// view has to be loaded first and the lights set again after it changes. An index outside 0 to 3
// is ignored.
void GfxDeviceGLES20::SetVertexLight(int index, const GfxVertexLight& light)
{
    if (index < 0 || index > 3)
        return;
    m_State.lightTypes[index] = light.type;
    const Matrix4x4f& view = m_BuiltinParams.Matrix(kShaderMatView);
    const Vector3f position(light.position[0], light.position[1], light.position[2]);
    if (light.type == 1)
    {
        // The fourth component tells the two kinds apart: 0 marks a direction, 1 a point. The
        // direction is negated so that it points towards the light, and the translation of the
        // view is left out.
        const Vector3f d = view.MultiplyVector3(position);
        SetVector(m_BuiltinParams, kVecLightPosition0 + index, -d.x, -d.y, -d.z, 0);
    }
    else
    {
        const Vector3f p = view.MultiplyPoint3(position);
        SetVector(m_BuiltinParams, kVecLightPosition0 + index, p.x, p.y, p.z, 1);
    }
    if (light.spotAngle > 0.0f)
    {
        const Vector3f d =
            view.MultiplyVector3(Vector3f(light.spotDirection[0], light.spotDirection[1], light.spotDirection[2]));
        SetVector(m_BuiltinParams, kVecSpotDirection0 + index, -d.x, -d.y, -d.z, 0);
    }
    else
        SetVector(m_BuiltinParams, kVecSpotDirection0 + index, 0, 0, 1, 0);
    SetVector(m_BuiltinParams, kVecLightColor0 + index, light.color);
    const float range2 = light.range * light.range;
    if (light.spotAngle > 0.0f)
    {
        // The first value is the cosine of half the cone angle. The second is the inverse of the
        // distance from there to the cosine of a quarter of it. For 90 degrees, cos 45 is 0.7071
        // and cos 22.5 is 0.9239, which gives about 4.61. For a very narrow cone both cosines can
        // round to the same float, and 1 is used to avoid dividing by zero.
        const float a = light.spotAngle * (kPi / 180.0f);
        const float outer = std::cos(a * 0.5f);
        const float difference = std::cos(a * 0.25f) - outer;
        SetVector(m_BuiltinParams, kVecLightAtten0 + index, outer, difference != 0.0f ? 1.0f / difference : 1.0f,
                  light.quadAtten, range2);
    }
    else
        SetVector(m_BuiltinParams, kVecLightAtten0 + index, -1, 1, light.quadAtten, range2);
}

void GfxDeviceGLES20::FogOn(const GfxFogParams& fog)
{
    m_Fog = fog;
    GetGlesProgramState().fog = m_Fog;
}

// Clears the mode and density but keeps the colour and the start and end distances. The copy for
// the programs is made even when fog was already off.
void GfxDeviceGLES20::FogOff()
{
    if (m_Fog.mode != kFogDisabled)
    {
        m_Fog.mode = kFogDisabled;
        m_Fog.density = 0.0f;
    }
    GetGlesProgramState().fog = m_Fog;
}

// ---------------------------------------------------------------------------
// Texture units and combiners

void GfxDeviceGLES20::UpdateTexGenMasks(int unit)
{
    // Mirrors the two flags of a unit into the device-wide masks, one bit per unit: unit 3 is bit
    // value 8. It has to run after either flag changes, or the masks and the units disagree.
    const uint32_t bit = 1u << unit;
    const TextureUnitStateGLES20& u = m_State.units[unit];
    m_State.positionTexGenMask = u.positionTexGen ? (m_State.positionTexGenMask | bit)
                                                  : (m_State.positionTexGenMask & ~bit);
    m_State.normalTexGenMask = u.normalTexGen ? (m_State.normalTexGenMask | bit) : (m_State.normalTexGenMask & ~bit);
}

void GfxDeviceGLES20::BindTextureToUnit(int, int unit, int, GfxTextureId texture, int dimension, float)
{
    if (unit < 0 || unit >= kTextureUnitCountGLES20)
        return;
    const uint32_t name = TextureIdMap::QueryNativeTexture(texture);
    // A texture without a GL name leaves the earlier binding of the unit in place.
    if (name == 0)
        return;
    TextureUnitStateGLES20& u = m_State.units[unit];
    // The same name isn't enough to skip the bind. ApplyTextureCombiners can lower unitsInUse
    // while the higher units keep their names, and such a unit has to go on to the code below to
    // be counted again.
    if (unit < m_State.unitsInUse && u.textureName == int64_t(name))
        return;
    SetActiveUnit(unit);
    if (dimension == kTexDimCUBE)
        GLES_CALL(BindTexture, GL_TEXTURE_CUBE_MAP, name);
    else if (dimension == kTexDim2D)
        GLES_CALL(BindTexture, GL_TEXTURE_2D, name);
    // The count is the highest used unit plus one and can only grow here. Binding unit 3 alone
    // makes it 4.
    m_State.unitsInUse = std::max(m_State.unitsInUse, unit + 1);
    u.textureName = name;
    u.dimension = dimension;
    // A unit that was bound but never given a transform gets a definite mode in place of the
    // unknown mark.
    if (u.texGen == -1)
        u.texGen = kTexGenDisabled;
    UpdateTexGenMasks(unit);
}

void GfxDeviceGLES20::SetTextureUnitTransform(int unit, int dimension, int texGen, bool identity,
                                              const Matrix4x4f& matrix)
{
    if (unit < 0 || unit >= kTextureUnitCountGLES20)
        return;
    TextureUnitStateGLES20& u = m_State.units[unit];
    u.positionTexGen = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    u.normalTexGen = texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal;
    StoreUnitTransform(u, texGen, identity, matrix);
    // Elements 3, 7, 11 and 15 are the last row of the column-major matrix. If it isn't (0, 0, 0,
    // 1), the transform changes the fourth coordinate and the lookup needs a divide. Cube maps and
    // identity transforms don't count as projective.
    u.projective = dimension == kTexDim2D && !identity &&
                   (matrix[3] != 0.0f || matrix[7] != 0.0f || matrix[11] != 0.0f || matrix[15] != 1.0f);
    UpdateTexGenMasks(unit);
}

GLenum GfxDeviceGLES20::SamplerTarget(int dimension) const
{
    return dimension == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP : dimension == kTexDim2D ? GL_TEXTURE_2D : 0;
}

TextureCombinersHandle* GfxDeviceGLES20::MakeTextureCombiners(int stageCount, const TexEnvStageDesc* stages)
{
    // Returns null when the stages don't fit the vertex attributes. With a limit of 8, four stages
    // pass (4 + 3 is 7) and five are refused.
    if (stageCount < 0 || stageCount + 3 >= GetGfxDeviceCaps().gles20MaxAttributes)
        return nullptr;
    TextureCombinersHandle* handle = new TextureCombinersHandle();
    handle->stageCount = stageCount;
    // At least one element is allocated, even for zero stages. The handle owns the array, and both
    // are released by FreeTextureCombiners, which also nulls the caller's pointer.
    handle->stages = new TexEnvStageDesc[size_t(std::max(stageCount, 1))];
    std::copy(stages, stages + stageCount, handle->stages);
    return handle;
}

void GfxDeviceGLES20::FreeTextureCombiners(TextureCombinersHandle*& handle)
{
    if (handle != nullptr)
    {
        delete[] handle->stages;
        delete handle;
    }
    handle = nullptr;
}

// Goes back to fixed-function texturing with the stages of the handle. Texture properties are
// looked up in the given sheet, or in the global one when there is none. A null handle changes
// nothing.
void GfxDeviceGLES20::ApplyTextureCombiners(TextureCombinersHandle* handle, const ShaderScript::PropertySheet* sheet)
{
    if (handle == nullptr)
        return;
    const ShaderScript::PropertySheet& props = sheet ? *sheet : ShaderScript::GlobalPropertySheet();
    const int count = std::min(std::min(handle->stageCount, GetGfxDeviceCaps().maxTexImageUnits),
                               int(kTextureUnitCountGLES20));
    for (int i = 0; i < count; ++i)
    {
        const TexEnvStageDesc& stage = handle->stages[i];
        TexEnvBinding binding;
        if (ShaderTexEnv* env = ShaderScript::ResolveTexEnvBinding(stage, &props))
            env->FillBinding(i, &props, binding);
        // Runs even if no texture environment was found, and then passes the binding as it was
        // constructed.
        ApplyTexEnvBinding(i, i, binding);
        TextureUnitStateGLES20& unit = m_State.units[i];
        ColorRGBAf color;
        stage.constantColor.Resolve(color, &props);
        unit.color[0] = color.r;
        unit.color[1] = color.g;
        unit.color[2] = color.b;
        unit.color[3] = color.a;
        unit.colorCombiner = stage.colorCombiner;
        unit.alphaCombiner = stage.alphaCombiner;
    }
    // Sets the count exactly, so it can shrink here, unlike in BindTextureToUnit. With two stages
    // the kept mask is 3, which clears the texgen bits of unit 2 and above.
    m_State.unitsInUse = std::max(count, 0);
    const uint32_t kept = (1u << m_State.unitsInUse) - 1u;
    m_State.positionTexGenMask &= kept;
    m_State.normalTexGenMask &= kept;
    // With no program bound, HasBoundShaderProgram turns false and the texgen questions below are
    // answered from the units again.
    m_State.boundProgram = nullptr;
    if (m_State.activeUnit != 0)
        SetActiveUnit(0);
}

// Units at or above the count may still hold flags from earlier stages, so the count is tested
// before the flag. While a shader pass has a program bound the answer is false. The normal version
// below follows the same rule.
bool GfxDeviceGLES20::UnitUsesPositionTexGen(int unit) const
{
    if (unit < 0 || unit >= m_State.unitsInUse || HasBoundShaderProgram())
        return false;
    return m_State.units[unit].positionTexGen;
}

bool GfxDeviceGLES20::UnitUsesNormalTexGen(int unit) const
{
    if (unit < 0 || unit >= m_State.unitsInUse || HasBoundShaderProgram())
        return false;
    return m_State.units[unit].normalTexGen;
}



// GL may hand out a deleted name again. If a unit still held the old name, BindTextureToUnit would
// take the new texture for one already bound and skip the call.
void GfxDeviceGLES20::ForgetTextureOnUnits(uint32_t name)
{
    for (TextureUnitStateGLES20& unit : m_State.units)
        if (unit.textureName == int64_t(name))
            unit.Invalidate();
}

// ---------------------------------------------------------------------------
// Programs and vertex buffers

VBO* GfxDeviceGLES20::MakeVertexBuffer()
{
    return new GLES2VBO();
}

DynamicVBO* GfxDeviceGLES20::MakeSharedDynamicBuffer()
{
    return new DynamicGLES2VBO();
}

// ---------------------------------------------------------------------------
// Frames and the rest

void GfxDeviceGLES20::StartFrame()
{
    m_InsideFrame = true;
    // A tiled GPU that starts a frame with a clear needn't load the previous contents into tile
    // memory.
    if (GetGfxDeviceCaps().hasTiledGPU)
        ClearTiledTargetsAtFrameStart();
}

int GfxDeviceGLES20::DefaultHdrTargetFormat() const
{
    return GetGfxDeviceCaps().supportsRenderTextureFormat[2] ? 2 : DefaultColorTargetFormat();
}

// The generated programs and the framebuffers were the lost context's.
void GfxDeviceGLES20::ForgetLostContextObjects()
{
    ClearGeneratedProgramCaches();
    ClearFramebufferCache();
    // The names are zeroed, not deleted: they belonged to the lost context and could now name
    // other objects. EnsureFramebufferName makes new ones on the next use.
    m_State.framebuffers[0] = m_State.framebuffers[1] = 0;
    m_Immediate.ForgetGlBuffer();
}

void GfxDeviceGLES20::ReadBackBufferDepthFormat()
{
    GLint bits = 0;
    // GL answers for the framebuffer bound at this moment, so the back buffer has to be bound when
    // this is called.
    GLES_CALL(GetIntegerv, GL_DEPTH_BITS, &bits);
    m_BackBufferDepthFormat = DepthBitsToDepthFormat(bits);
}

// The host decides by framebuffer name, and the name is read from GL, not from a cache. A host
// without the function counts as needing no resolve.
bool GfxDeviceGLES20::MainSurfaceNeedsResolve() const
{
    const GfxDeviceHostFunctions::SurfaceNeedsResolve needs = GetGfxDeviceHostFunctions().mainSurfaceNeedsMSAAResolve;
    if (needs == nullptr)
        return false;
    GLint framebuffer = 0;
    GLES_CALL(GetIntegerv, GL_FRAMEBUFFER_BINDING, &framebuffer);
    return needs(GLuint(framebuffer));
}

// Writes the new name into the caller's variable, so later calls reuse it. Without
// render-to-texture support nothing is generated and a zero name stays zero.
GLuint EnsureFramebufferName(GLuint& name)
{
    if (name == 0 && GetGfxDeviceCaps().hasRenderToTexture)
        GLES_CALL(GenFramebuffers, 1, &name);
    return name;
}

namespace
{
GfxDeviceGLES20* CurrentES20Device(GfxDevice& device)
{
    return device.GetRenderer() == kGfxRendererGLES20 ? dynamic_cast<GfxDeviceGLES20*>(&device) : nullptr;
}
} // namespace

void ReadBackBufferDepthFormat(GfxDevice& device)
{
    if (GfxDeviceGLES20* es20 = CurrentES20Device(device))
        es20->ReadBackBufferDepthFormat();
}

void ReadBackBufferDepthFormatOfDevice()
{
    if (HasGfxDevice())
        ReadBackBufferDepthFormat(UnderlyingGfxDevice());
}

// Going through the device keeps its cache in step. A plain GL call would leave the old function
// cached, and the next equal depth state would then be skipped with the test still off. The plain
// call is left for devices without this cache, and without a device nothing happens.
void DisableDepthTestCached()
{
    if (!HasGfxDevice())
        return;
    if (GlesDeviceBase* gles = dynamic_cast<GlesDeviceBase*>(&UnderlyingGfxDevice()))
        gles->DisableDepthTestCached();
    else
        GLES_CALL(Disable, GL_DEPTH_TEST);
}

// ---------------------------------------------------------------------------
// Render surfaces, texture upload and read-back, immediate mode

void GfxDeviceGLES20::ClearTiledTargetsAtFrameStart()
{
    // The targets are reset first because a clear works on whatever framebuffer is bound.
    ResetRenderTargetsGLES20();
    ClearSurfacesGLES20(true, true);
}

void GfxDeviceGLES20::ClearFramebufferCache()
{
    ClearFramebufferCacheGLES20();
}

RenderSurfaceRef GfxDeviceGLES20::MakeColorSurface(GfxTextureId texture, int width, int height, int samples, int,
                                                   int dimension, int format, uint32_t flags)
{
    return CreateColorSurfaceGLES20(texture, 0, width, height, dimension, flags, format, samples);
}

RenderSurfaceRef GfxDeviceGLES20::MakeDepthSurface(GfxTextureId texture, int width, int height, int samples, int,
                                                   int depthFormat, uint32_t flags)
{
    return CreateDepthSurfaceGLES20(texture, 0, width, height, flags, depthFormat, samples);
}

bool GfxDeviceGLES20::SetRenderTargets(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                                       int cubeFace)
{
    RenderSurfaceRef none = nullptr;
    // A missing array is replaced by one null surface, so the function below gets a readable array
    // with a count that matches it.
    if (colors == nullptr)
    {
        colors = &none;
        colorCount = 1;
    }
    return SetRenderTargetsGLES20(colorCount, colors, depth, cubeFace) != 0;
}

void GfxDeviceGLES20::ResolveMultisampled(RenderSurfaceRef source, RenderSurfaceRef destination)
{
    // The two scratch framebuffers are created by the first resolve and kept in the state block
    // for later ones.
    ResolveColorSurfaceGLES20(source, destination, EnsureFramebufferName(m_State.framebuffers[0]),
                              EnsureFramebufferName(m_State.framebuffers[1]));
}

void GfxDeviceGLES20::MarkSurfaceDiscardable(RenderSurfaceRef surface)
{
    MarkSurfaceDiscardableGLES20(surface);
}

void GfxDeviceGLES20::CopyScreenToTexture(RenderSurfaceRef color, RenderSurfaceRef depth, int x, int y, int width,
                                          int height)
{
    CopyScreenToSurfaceGLES20(color, depth, x, y, width, height);
}

void GfxDeviceGLES20::PushTextureCube(GfxTextureId texture, const void* data, int dataSize, int faceSize, int format,
                                      int mipCount, int, int, int colorSpace)
{
    // The size covers all six faces, while the upload takes the size of one: 24576 bytes are
    // passed on as 4096 per face.
    UploadTextureCubeGLES20(texture, data, dataSize / 6, faceSize, format, mipCount, colorSpace);
}

void GfxDeviceGLES20::ResetImmediateBuffer()
{
    m_Immediate.Reset();
}
