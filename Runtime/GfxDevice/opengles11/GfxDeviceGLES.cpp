/*
 * Drives the OpenGL ES 1.1 fixed pipeline for the graphics device. Most state setters compare a
 * request with a cached copy of what GL was last told, in m_State and m_Fog, and send only
 * differences, so GL changed from elsewhere calls for DropStateCache. Texture matrices are
 * recorded per unit and loaded by FlushStateForDraw just before a draw, once the view and model
 * matrices are known. GL_MODELVIEW is the resting matrix mode: whatever selects another one must
 * go back to it, because LoadModelMatrix does not select its own. The work on surfaces and render
 * targets is passed on to free functions.
 */
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/GfxDevice/GlesTextureUpload.h"
#include "Runtime/GfxDevice/ShaderTexEnv.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles11/RenderTexturesGLES.h"
#include "Runtime/GfxDevice/opengles11/VBOGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Both lie far outside the usual range, so the first real value after a reset differs from the
// cache and is sent.
const float kUnknownBias = 1000000.0f;
const float kUnknownOffset = -1000.0f;

// Indexed by the engine's compare codes, so the order must follow that enum. The constructor hands
// this table and the next to the base class as well.
const GLenum kCompareFunctions[kFuncCount] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// ES 1.1 has no wrapping increment or decrement.
const GLenum kStencilOps[kStencilOpCount] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                             GL_DECR, GL_INVERT, GL_INCR, GL_DECR};
// A 0 after the first entry marks a factor that ES 1.1 does not take on the source side: the
// source colour and its complement.
const GLenum kSourceFactors[kBlendFactorCount] = {GL_ZERO,      GL_ONE,      GL_DST_COLOR,
                                                  0,            GL_ONE_MINUS_DST_COLOR,
                                                  GL_SRC_ALPHA, 0,           GL_DST_ALPHA,
                                                  GL_ONE_MINUS_DST_ALPHA,    GL_SRC_ALPHA_SATURATE,
                                                  GL_ONE_MINUS_SRC_ALPHA};
// Here the gaps are the destination colour, its complement and the saturated source alpha, which
// ES 1.1 does not take as destination factors.
const GLenum kDestinationFactors[kBlendFactorCount] = {GL_ZERO,      GL_ONE,       0,
                                                       GL_SRC_COLOR, 0,            GL_SRC_ALPHA,
                                                       GL_ONE_MINUS_SRC_COLOR,     GL_DST_ALPHA,
                                                       GL_ONE_MINUS_DST_ALPHA,     0,
                                                       GL_ONE_MINUS_SRC_ALPHA};
// Entry 0 is no GL mode; in the cache, mode 0 means that fog is off.
const GLenum kFogModes[4] = {0, GL_LINEAR, GL_EXP, GL_EXP2};

// Combiner descriptor vocabulary.
const GLenum kCombineSources[4] = {GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR};
// Bit 0 of the index picks alpha over colour, bit 1 the complement.
const GLenum kCombineOperands[4] = {GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kCombineOps[8] = {GL_REPLACE,  GL_MODULATE,    GL_ADD,      GL_ADD_SIGNED,
                               GL_SUBTRACT, GL_INTERPOLATE, GL_DOT3_RGB, GL_DOT3_RGBA};

void SetFloat4(float out[4], float value)
{
    out[0] = out[1] = out[2] = out[3] = value;
}

// Updates the cache itself, so a caller that gets true must send the value. The comparison is on
// bits: 0.0 and -0.0 count as different, which costs one extra call, and a NaN with the same bits
// counts as unchanged.
bool Changed4(float cache[4], const float value[4])
{
    if (std::memcmp(cache, value, 4 * sizeof(float)) == 0)
        return false;
    std::memcpy(cache, value, 4 * sizeof(float));
    return true;
}

// Bounded by the driver's units and by the size of the cached array, so the result can limit loops
// that touch both. It is at least 1, so unit 0 can be counted on.
int UnitCount()
{
    return std::clamp(GetGfxDeviceCaps().maxTexImageUnits, 1, int(kTextureUnitCountGLES));
}

int LightLimit()
{
    return std::clamp(GetGfxDeviceCaps().maxLights, 0, int(kVertexLightCountGLES));
}

void SetCap(GLenum capability, bool on)
{
    if (on)
        GLES_CALL(Enable, capability);
    else
        GLES_CALL(Disable, capability);
}
} // namespace

GLenum CompareFunctionGLES(int function)
{
    return LookupGLES(kCompareFunctions, function);
}

GLenum StencilOpGLES(int op)
{
    return LookupGLES(kStencilOps, op);
}

// A code out of range gives 0, like a gap in the table, and ApplyBlendState treats both as
// unsupported.
GLenum BlendSourceGLES(int factor)
{
    return factor >= 0 && factor < kBlendFactorCount ? kSourceFactors[factor] : 0;
}

GLenum BlendDestinationGLES(int factor)
{
    return factor >= 0 && factor < kBlendFactorCount ? kDestinationFactors[factor] : 0;
}

GLuint EnsureTextureNameGLES(GfxTextureId id)
{
    return EnsureTextureName(id);
}

// ---------------------------------------------------------------------------
// The state block

void TextureUnitStateGLES::Reset()
{
    // GL names are unsigned 32-bit values and are compared here as int64_t, so -1 matches none of
    // them.
    textureName = -1;
    colorCombiner = alphaCombiner = 0xFFFFFFFFu;
    texGen = -1;
    matrix.SetIdentity();
    lodBias = kUnknownBias;
    // The wanted matrix is the identity, but what GL holds is unknown; with identityLoaded false,
    // the next flush of an enabled unit loads it.
    identityMatrix = true;
    identityLoaded = false;
    enabled = false;
    positionTexGen = normalTexGen = false;
}

// Works in two ways: most fields get a value that no request brings, so the next request is sent,
// while texture units, lights and lighting are really switched off in GL to give a known start. It
// therefore needs a current context and filled capabilities.
void StateBlockGLES::Invalidate()
{
    // Zero makes EnsureFramebufferNameGLES generate a new name at the next use.
    framebuffer = 0;
    depthFunc = -1;
    depthWrite = -1;
    blending = -1;
    srcBlend = dstBlend = srcBlendAlpha = dstBlendAlpha = -1;
    alphaFunc = -1;
    alphaRef = -1.0f;
    cullMode = -1;
    normalizeMode = -1;
    lighting = -1;
    SetFloat4(matDiffuse, -1.0f);
    SetFloat4(matAmbient, -1.0f);
    SetFloat4(matSpecular, -1.0f);
    SetFloat4(matEmission, -1.0f);
    SetFloat4(ambient, -1.0f);
    shininess = -1.0f;
    colorMaterial = -1;
    polygonOffsetFactor = polygonOffsetUnits = kUnknownOffset;
    colorWriteMask = -1;
    SetFloat4(constantColor, -1.0f);
    const int unitCount = UnitCount();
    for (int i = 0; i < kTextureUnitCountGLES; ++i)
    {
        // Units beyond the driver's count are reset in the cache only, since selecting them would
        // raise a GL error.
        if (i < unitCount)
        {
            GLES_CALL(ActiveTexture, GLenum(GL_TEXTURE0 + i));
            GLES_CALL(Disable, GL_TEXTURE_2D);
        }
        units[i].Reset();
    }
    GLES_CALL(ActiveTexture, GL_TEXTURE0);
    positionTexGenMask = normalTexGenMask = 0;
    for (int i = 0; i < kVertexLightCountGLES; ++i)
    {
        GLES_CALL(Disable, GLenum(GL_LIGHT0 + i));
        // A spotAngle of -1 already means that a light is no spot, so it could not serve as the
        // unknown value; -1 for enabled differs from both on and off.
        lights[i] = {-1, -1.0f, -1000.0f};
    }
    GLES_CALL(Disable, GL_LIGHTING);
    // Unit 0 is active in GL by now, but the cache says unknown, so the next selection does not
    // take it for granted.
    activeUnit = -1;
    GLES_CALL(Hint, GL_FOG_HINT, GL_NICEST);
    GLES_CALL(LightModelf, GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
    // A draw without normals lights as on the ES 2.0 device, whose disabled
    // normal attribute reads zero (GL's own current normal is (0, 0, 1)).
    GLES_CALL(Normal3f, 0.0f, 0.0f, 0.0f);
    mirrored = cullingReversed = 0;
    ApplyFrontFace();
}

// ---------------------------------------------------------------------------
// Construction

GfxDevice* MakeGfxDeviceGLES()
{
    // Must run before the constructor, which resets the state block and reads the unit count from
    // the capabilities.
    FillGfxDeviceCapsGLES(GetGfxDeviceCaps());
    return new GfxDeviceGLES();
}

GfxDeviceGLES::GfxDeviceGLES()
    : GlesDeviceBase(kGfxRendererGLES, m_State, {kCompareFunctions, kStencilOps},
                     {BackBufferFramebufferGLES, ActiveColorTargetIsColorGLES, CurrentColorTargetFormatGLES,
                      ActiveColorSurfaceGLES, ActiveDepthSurfaceGLES, SurfaceSizeGLES, DestroySurfaceGLES},
                     UploadTableGLES(), m_Immediate, false)
{
    ConsolePrintf("Creating OpenGLES1.x graphics device\n");
    // Brings the cache and GL to a common start before the first state request.
    DropStateCache();
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    DropSharedDynamicBuffer();
    ForgetRenderTargetsGLES();
    DestroyBase();
}

// Answers null when there is no device or when the current one belongs to another renderer, so
// callers must check.
GfxDeviceGLES* CurrentDeviceGLES()
{
    GfxDevice* device = CurrentGfxDeviceUnchecked();
    return device != nullptr && device->GetRenderer() == kGfxRendererGLES ? dynamic_cast<GfxDeviceGLES*>(device)
                                                                          : nullptr;
}

// ---------------------------------------------------------------------------
// State cache

void GfxDeviceGLES::DropStateCache()
{
    m_Fog.mode = -1;
    SetFloat4(m_Fog.color, -1.0f);
    m_Fog.start = m_Fog.end = -1.0f;
    m_State.Invalidate();
    ForgetScissorTest();
    // GL may have been changed behind the cache (a lost context, raw GL of
    // the host): a state object applied before must reach GL again.
    ForgetAppliedStateObjects();
    m_CurrentAlphaRef = -1.0f;
    DropSharedDynamicBuffer();
    m_LastCombiners = nullptr;
    m_LastSheet = nullptr;
    m_View.SetIdentity();
    m_Model.SetIdentity();
    m_Projection.SetIdentity();
    ClearViewportAndScissorRects();
    ResetClientArraysGLES();
    // Fog is switched off in GL here, so the cache can hold a definite 0 instead of the -1 set at
    // the top: FogOff then has nothing to do, and the next FogOn sees a new mode and enables fog.
    GLES_CALL(Fogf, GL_FOG_DENSITY, 0.0f);
    GLES_CALL(Disable, GL_FOG);
    m_Fog.density = 0.0f;
    m_Fog.mode = 0;
}

// ---------------------------------------------------------------------------
// State objects

void GfxDeviceGLES::ApplyBlendState(const BlendStateObject* state, float alphaRef)
{
    // The alpha reference comes with the call and not with the state object, so the same object
    // with another reference must go through.
    if (state == m_LastBlend && alphaRef == m_CurrentAlphaRef)
        return;
    m_LastBlend = state;
    m_CurrentAlphaRef = alphaRef;
    // Null is recorded but sends nothing: GL keeps its former blend state, and the next real
    // object is no longer mistaken for the last one.
    if (state == nullptr)
        return;
    const GfxBlendDesc& desc = state->desc;

    // With a target that is not a colour surface nothing is written to colour, whatever mask the
    // state object holds.
    const int mask = ActiveColorTargetIsColor() ? desc.renderTargetWriteMask : 0;
    SetColorWriteMask(mask);

    const GLenum src = BlendSourceGLES(desc.srcBlend);
    const GLenum dst = BlendDestinationGLES(desc.dstBlend);
    // GL_ZERO is 0 too: a factor is missing when its table entry is 0 for another code.
    const bool badSource = src == 0 && desc.srcBlend != kBlendZero;
    const bool badDestination = dst == 0 && desc.dstBlend != kBlendZero;
    bool blend = true;
    if (badDestination)
        WarningString("Blend mode not supported by OpenGLES! Check destination factor");
    else if (badSource)
        WarningString("Blend mode not supported by OpenGLES! Check source factor");
    // An unsupported factor draws opaque after the warning. One and Zero for both colour and alpha
    // is a plain overwrite, which gives the same picture with blending off.
    if (badSource || badDestination)
        blend = false;
    else if (desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero && desc.srcBlendAlpha == kBlendOne &&
        desc.dstBlendAlpha == kBlendZero)
        blend = false;
    if (blend)
    {
        const GLint srcAlpha = GLint(BlendSourceGLES(desc.srcBlendAlpha));
        const GLint dstAlpha = GLint(BlendDestinationGLES(desc.dstBlendAlpha));
        // The alpha factors are part of the comparison though they are not sent, so a change in
        // them alone only repeats the same BlendFunc.
        if (GLint(src) != m_State.srcBlend || GLint(dst) != m_State.dstBlend || srcAlpha != m_State.srcBlendAlpha ||
            dstAlpha != m_State.dstBlendAlpha)
        {
            // ES 1.1 blends alpha with the colour factors.
            GLES_CALL(BlendFunc, src, dst);
            m_State.srcBlend = GLint(src);
            m_State.dstBlend = GLint(dst);
            m_State.srcBlendAlpha = srcAlpha;
            m_State.dstBlendAlpha = dstAlpha;
        }
    }
    if (int(blend) != m_State.blending)
    {
        SetCap(GL_BLEND, blend);
        m_State.blending = blend;
    }

    // On PowerVR, a greater-than test with reference 0.005 is dropped and one with 0.02 stays; on
    // other chips both stay. The cache below holds the function after this change, not the one in
    // the state object.
    int alphaFunc = desc.alphaTest;
    // PowerVR pays for an alpha test; one that keeps almost everything is left off.
    if (GetGfxDeviceCaps().gles1IsPowerVR && alphaFunc == kFuncGreater && alphaRef <= 0.01f)
        alphaFunc = kFuncDisabled;
    if (alphaFunc != m_State.alphaFunc || alphaRef != m_State.alphaRef)
    {
        if (alphaFunc == kFuncDisabled)
            GLES_CALL(Disable, GL_ALPHA_TEST);
        else
        {
            GLES_CALL(AlphaFunc, CompareFunctionGLES(alphaFunc), alphaRef);
            GLES_CALL(Enable, GL_ALPHA_TEST);
        }
        m_State.alphaFunc = alphaFunc;
        m_State.alphaRef = alphaRef;
    }
}

// Sends nothing: it records that the depth test has been disabled in GL, so that the next
// SendDepthState enables it again if needed.
void GfxDeviceGLES::NoteDepthTestOff()
{
    m_State.depthFunc = kFuncDisabled;
}

void GfxDeviceGLES::SendDepthState(const GlesDepthState& state)
{
    const GfxDepthDesc& desc = state.desc;
    // GL writes no depth while the test is disabled, so the shortcut only suits states that need
    // neither the comparison nor the write.
    const int func = DepthTestChangesNothing(desc) ? int(kFuncDisabled) : int(desc.depthFunc);
    if (func != m_State.depthFunc)
    {
        if (func == kFuncDisabled)
            GLES_CALL(Disable, GL_DEPTH_TEST);
        else
        {
            GLES_CALL(DepthFunc, CompareFunctionGLES(func));
            GLES_CALL(Enable, GL_DEPTH_TEST);
        }
        m_State.depthFunc = func;
    }
    // Kept up to date even while the depth test is off, because the mask also decides whether a
    // depth clear has an effect.
    if (int(desc.depthWrite) != m_State.depthWrite)
    {
        GLES_CALL(DepthMask, GLboolean(desc.depthWrite ? GL_TRUE : GL_FALSE));
        m_State.depthWrite = desc.depthWrite;
    }
}

// ES 1.1 has one stencil face: the front's.
void GfxDeviceGLES::SendStencilState(const GlesStencilState& s, int stencilRef)
{
    // The four calls are sent without a comparison with m_State. glValues holds GL codes: the
    // compare function first, then the operations for stencil fail, depth fail and pass.
    SetCap(GL_STENCIL_TEST, s.desc.stencilEnable != 0);
    GLES_CALL(StencilFunc, s.glValues[0], stencilRef, s.desc.readMask);
    GLES_CALL(StencilOp, s.glValues[1], s.glValues[2], s.glValues[3]);
    GLES_CALL(StencilMask, s.desc.writeMask);
}

// ---------------------------------------------------------------------------
// Matrices

void GfxDeviceGLES::LoadModelMatrix(const Matrix4x4f& matrix)
{
    m_Model = matrix;
    const Matrix4x4f modelView = m_View * m_Model;
    GLES_CALL(LoadMatrixf, modelView.GetPtr());
}

void GfxDeviceGLES::LoadViewMatrix(const Matrix4x4f& matrix)
{
    GLES_CALL(MatrixMode, GL_MODELVIEW);
    GLES_CALL(LoadMatrixf, matrix.GetPtr());
    // A new view drops the model matrix, so the view has to be loaded before the model. GL then
    // holds the view alone, which equals view times identity.
    m_Model.SetIdentity();
    m_View = matrix;
}

void GfxDeviceGLES::LoadProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    GLES_CALL(MatrixMode, GL_PROJECTION);
    GLES_CALL(LoadMatrixf, matrix.GetPtr());
    // LoadModelMatrix loads into whatever mode is current; without this step a model matrix would
    // overwrite the projection.
    GLES_CALL(MatrixMode, GL_MODELVIEW);
}

void GfxDeviceGLES::CopyModelViewMatrix(Matrix4x4f& out) const
{
    // Read back from GL, so it shows what was really loaded last and not the product of the cached
    // matrices.
    GLES_CALL(GetFloatv, GL_MODELVIEW_MATRIX, out.GetPtr());
}

void GfxDeviceGLES::SendNormalizeMode(int normalizeMode)
{
    // Rescaling corrects normals by one factor taken from the matrix, which is right for uniform
    // scale and cheaper than the full normalisation used for the remaining modes. Mode 0 leaves
    // normals as they come.
    if (normalizeMode == 1)
    {
        GLES_CALL(Disable, GL_NORMALIZE);
        GLES_CALL(Enable, GL_RESCALE_NORMAL);
    }
    else if (normalizeMode == 0)
    {
        GLES_CALL(Disable, GL_NORMALIZE);
        GLES_CALL(Disable, GL_RESCALE_NORMAL);
    }
    else
    {
        GLES_CALL(Enable, GL_NORMALIZE);
        GLES_CALL(Disable, GL_RESCALE_NORMAL);
    }
}

// ---------------------------------------------------------------------------
// Lighting, material, fog

void GfxDeviceGLES::SetFixedLighting(bool on, bool, int colorMaterial)
{
    if (int(on) != m_State.lighting)
    {
        SetCap(GL_LIGHTING, on);
        m_State.lighting = on;
    }
    if (colorMaterial != m_State.colorMaterial)
    {
        if (colorMaterial == kColorMaterialDisabled)
        {
            GLES_CALL(Disable, GL_COLOR_MATERIAL);
            // While colour material was on, GL replaced ambient and diffuse with vertex colours,
            // so the cached values no longer hold and the next SetMaterialColors must send them.
            SetFloat4(m_State.matAmbient, -1.0f);
            SetFloat4(m_State.matDiffuse, -1.0f);
        }
        else
        {
            // Other modes still enable colour material after the warning; in ES 1.1 it always
            // tracks ambient and diffuse together.
            if (colorMaterial != kColorMaterialAmbientAndDiffuse)
                WarningString("Unsupported color material mode (only AmbientAndDiffuse is supported by OpenGLES)!");
            GLES_CALL(Enable, GL_COLOR_MATERIAL);
        }
        m_State.colorMaterial = colorMaterial;
    }
}

void GfxDeviceGLES::SetMaterialColors(const float ambient[4], const float diffuse[4], const float specular[4],
                                      const float emission[4], float shininess)
{
    // Alpha is forced to 1 in these three but kept in diffuse, because GL takes the alpha of a lit
    // vertex from the diffuse material.
    const float a[4] = {ambient[0], ambient[1], ambient[2], 1.0f};
    const float s[4] = {specular[0], specular[1], specular[2], 1.0f};
    const float e[4] = {emission[0], emission[1], emission[2], 1.0f};
    if (Changed4(m_State.matAmbient, a))
        GLES_CALL(Materialfv, GL_FRONT_AND_BACK, GL_AMBIENT, a);
    if (Changed4(m_State.matDiffuse, diffuse))
        GLES_CALL(Materialfv, GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    if (Changed4(m_State.matSpecular, s))
        GLES_CALL(Materialfv, GL_FRONT_AND_BACK, GL_SPECULAR, s);
    if (Changed4(m_State.matEmission, e))
        GLES_CALL(Materialfv, GL_FRONT_AND_BACK, GL_EMISSION, e);
    if (shininess != m_State.shininess)
    {
        m_State.shininess = shininess;
        // Maps 0 to 1 onto GL's exponent range: 0.5 gives 64, 3 gives 128 and a negative value
        // gives 0. The cache keeps the unscaled value, which is what the next request is compared
        // with.
        const float sent = shininess < 0.0f ? 0.0f : std::min(shininess, 1.0f) * 128.0f;
        GLES_CALL(Materialf, GL_FRONT_AND_BACK, GL_SHININESS, sent);
    }
    // The colour material overwrites these in GL behind the cache.
    if (m_State.colorMaterial == kColorMaterialDisabled || m_State.colorMaterial == kColorMaterialAmbientAndDiffuse)
    {
        SetFloat4(m_State.matAmbient, -1.0f);
        SetFloat4(m_State.matDiffuse, -1.0f);
    }
    else if (m_State.colorMaterial == kColorMaterialEmission)
        SetFloat4(m_State.matEmission, -1.0f);
}

void GfxDeviceGLES::SetConstantColor(const float color[4])
{
    if (Changed4(m_State.constantColor, color))
        GLES_CALL(Color4f, color[0], color[1], color[2], color[3]);
    PutImmediateColor(color[0], color[1], color[2], color[3]);
}

void GfxDeviceGLES::SetAmbientColor(const float color[4])
{
    if (Changed4(m_State.ambient, color))
        GLES_CALL(LightModelfv, GL_LIGHT_MODEL_AMBIENT, color);
}

// Switches off the lights from count up to the limit and leaves the lower ones to SetVertexLight.
// With a count of 2 and a limit of 8, lights 2 to 7 go off; a negative count works as 0. A light
// whose state is still unknown (-1) is switched off too.
void GfxDeviceGLES::SetActiveLightCount(int count)
{
    static const float kBlack[4] = {0, 0, 0, 0};
    const int limit = LightLimit();
    for (int i = std::max(count, 0); i < limit; ++i)
    {
        LightStateGLES& light = m_State.lights[i];
        if (light.enabled == 0)
            continue;
        const GLenum name = GLenum(GL_LIGHT0 + i);
        GLES_CALL(Lightfv, name, GL_DIFFUSE, kBlack);
        GLES_CALL(Disable, name);
        light.enabled = 0;
    }
}

// GL transforms the position and the spot direction by the modelview matrix current at the call.
// They are sent each time for that reason, as the same numbers mean another place under another
// matrix.
void GfxDeviceGLES::SetVertexLight(int index, const GfxVertexLight& light)
{
    if (index < 0 || index >= kVertexLightCountGLES)
        return;
    static const float kBlack[4] = {0, 0, 0, 0};
    const GLenum name = GLenum(GL_LIGHT0 + index);
    LightStateGLES& cached = m_State.lights[index];
    if (cached.enabled != 1)
    {
        GLES_CALL(Enable, name);
        cached.enabled = 1;
    }
    float position[4] = {light.position[0], light.position[1], light.position[2], light.position[3]};
    if (light.position[3] == 0.0f)
    {
        // A directional light gives the direction it shines in; GL wants the way to the light.
        position[0] = -position[0];
        position[1] = -position[1];
        position[2] = -position[2];
    }
    GLES_CALL(Lightfv, name, GL_POSITION, position);
    // An angle of -1 marks a light that is no spot; its direction is left out, since a cutoff of
    // 180 degrees ignores it.
    const bool spot = light.spotAngle != -1.0f;
    if (spot)
        GLES_CALL(Lightfv, name, GL_SPOT_DIRECTION, light.spotDirection);
    GLES_CALL(Lightfv, name, GL_DIFFUSE, light.color);
    GLES_CALL(Lightfv, name, GL_SPECULAR, light.color);
    GLES_CALL(Lightfv, name, GL_AMBIENT, kBlack);
    // Brightness falls as 1 / (1 + q * d * d): with q = 0.25 a light at distance 2 gives half. The
    // linear factor is not sent here.
    if (light.quadAtten != cached.quadAtten)
    {
        GLES_CALL(Lightf, name, GL_CONSTANT_ATTENUATION, 1.0f);
        GLES_CALL(Lightf, name, GL_QUADRATIC_ATTENUATION, light.quadAtten);
        cached.quadAtten = light.quadAtten;
    }
    if (light.spotAngle != cached.spotAngle)
    {
        if (!spot)
            GLES_CALL(Lightf, name, GL_SPOT_CUTOFF, 180.0f);
        else
        {
            // The engine gives the full cone and GL wants half of it. A 60 degree spot gets cutoff
            // 30 and exponent 12, a 30 degree one cutoff 15 and exponent 15, so narrow cones are
            // more focused.
            GLES_CALL(Lightf, name, GL_SPOT_CUTOFF, light.spotAngle / 2.0f);
            GLES_CALL(Lightf, name, GL_SPOT_EXPONENT, 18.0f - light.spotAngle / 10.0f);
        }
        cached.spotAngle = light.spotAngle;
    }
}

void GfxDeviceGLES::FogOn(const GfxFogParams& fog)
{
    // Enabling hangs on the change of mode: FogOff leaves mode 0 in the cache, so the next real
    // mode differs and switches fog on again.
    if (fog.mode != m_Fog.mode)
    {
        GLES_CALL(Fogx, GL_FOG_MODE, GLfixed(LookupGLES(kFogModes, fog.mode)));
        GLES_CALL(Enable, GL_FOG);
        m_Fog.mode = fog.mode;
    }
    if (fog.start != m_Fog.start)
    {
        GLES_CALL(Fogf, GL_FOG_START, fog.start);
        m_Fog.start = fog.start;
    }
    if (fog.end != m_Fog.end)
    {
        GLES_CALL(Fogf, GL_FOG_END, fog.end);
        m_Fog.end = fog.end;
    }
    if (fog.density != m_Fog.density)
    {
        GLES_CALL(Fogf, GL_FOG_DENSITY, fog.density);
        m_Fog.density = fog.density;
    }
    if (Changed4(m_Fog.color, fog.color))
        GLES_CALL(Fogfv, GL_FOG_COLOR, fog.color);
}

void GfxDeviceGLES::FogOff()
{
    if (m_Fog.mode <= 0)
        return;
    GLES_CALL(Fogf, GL_FOG_DENSITY, 0.0f);
    GLES_CALL(Disable, GL_FOG);
    m_Fog.mode = 0;
    m_Fog.density = 0.0f;
}

// ---------------------------------------------------------------------------
// Texture units and combiners

void GfxDeviceGLES::SetUnitTexGenMasks(int unit)
{
    const uint32_t bit = 1u << unit;
    const TextureUnitStateGLES& u = m_State.units[unit];
    const bool on = u.enabled;
    m_State.positionTexGenMask = (on && u.positionTexGen) ? (m_State.positionTexGenMask | bit)
                                                          : (m_State.positionTexGenMask & ~bit);
    m_State.normalTexGenMask = (on && u.normalTexGen) ? (m_State.normalTexGenMask | bit)
                                                      : (m_State.normalTexGenMask & ~bit);
}

void GfxDeviceGLES::DisableUnit(int unit)
{
    SetActiveUnit(unit);
    GLES_CALL(Disable, GL_TEXTURE_2D);
    // The texture name stays in the cache, but BindTextureToUnit also looks at enabled, so the
    // same texture is enabled and bound again when it returns.
    m_State.units[unit].enabled = false;
    SetUnitTexGenMasks(unit);
}

void GfxDeviceGLES::BindTextureToUnit(int, int unit, int, GfxTextureId texture, int, float mipBias)
{
    if (unit < 0 || unit >= kTextureUnitCountGLES)
        return;
    const uint32_t name = TextureIdMap::QueryNativeTexture(texture);
    // A texture without a GL name changes nothing: the unit keeps its former texture and enable
    // state.
    if (name == 0)
        return;
    SetActiveUnit(unit);
    TextureUnitStateGLES& u = m_State.units[unit];
    if (!(u.enabled && u.textureName == int64_t(name)))
    {
        GLES_CALL(Enable, GL_TEXTURE_2D);
        GLES_CALL(BindTexture, GL_TEXTURE_2D, name);
        u.textureName = name;
        u.enabled = true;
        SetUnitTexGenMasks(unit);
    }
    // The bias belongs to the unit and not to the texture, hence it is cached per unit. An
    // infinite value is skipped and the unit keeps the bias it had.
    if (GetGfxDeviceCaps().hasMipLevelBias && mipBias != u.lodBias && !std::isinf(mipBias))
    {
        GLES_CALL(TexEnvf, GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, mipBias);
        u.lodBias = mipBias;
    }
}

GLenum GfxDeviceGLES::SamplerTarget(int) const
{
    return GL_TEXTURE_2D;
}

// Only records the request; the matrix reaches GL in FlushStateForDraw. Object and eye-linear
// generation take vertex positions as texture coordinates, sphere mapping takes normals, and the
// two flags tell them apart.
void GfxDeviceGLES::SetTextureUnitTransform(int unit, int, int texGen, bool identity, const Matrix4x4f& matrix)
{
    if (unit < 0 || unit >= kTextureUnitCountGLES)
        return;
    TextureUnitStateGLES& u = m_State.units[unit];
    u.positionTexGen = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    u.normalTexGen = texGen == kTexGenSphereMap;
    StoreUnitTransform(u, texGen, identity, matrix);
    SetUnitTexGenMasks(unit);
}

bool GfxDeviceGLES::UnitUsesPositionTexGen(int unit) const
{
    if (unit < 0 || unit >= kTextureUnitCountGLES)
        return false;
    const TextureUnitStateGLES& u = m_State.units[unit];
    return u.enabled && (u.texGen == kTexGenObject || u.texGen == kTexGenEyeLinear);
}

bool GfxDeviceGLES::UnitUsesNormalTexGen(int unit) const
{
    if (unit < 0 || unit >= kTextureUnitCountGLES)
        return false;
    const TextureUnitStateGLES& u = m_State.units[unit];
    return u.enabled && u.texGen == kTexGenSphereMap;
}

// Answers null when the stages cannot run here: too many for the units, a combiner form the
// pipeline lacks, or a texture dimension without support. Otherwise the caller gets a handle to
// release with FreeTextureCombiners.
TextureCombinersGLES* MakeTextureCombinersGLES(int stageCount, const TexEnvStageDesc* stages)
{
    if (stageCount < 0 || stageCount > GetGfxDeviceCaps().maxTexImageUnits || stageCount > kTextureUnitCountGLES)
        return nullptr;
    const ShaderScript::PropertySheet& sheet = ShaderScript::GlobalPropertySheet();
    for (int i = 0; i < stageCount; ++i)
    {
        const uint32_t color = stages[i].colorCombiner;
        // Three arguments: only lerp has them on this pipeline.
        if ((color & (1u << 15)) && (color & ((1u << 13) | (1u << 14))))
            return nullptr;
        // The dimension is checked against the global property sheet; a property not found there
        // passes.
        if (ShaderTexEnv* env = sheet.GetTexEnv(stages[i].textureProperty, kTexEnvDimAny, nullptr))
            if (!IsTextureDimensionSupported(env->GetDeclaredDimension()))
                return nullptr;
    }
    TextureCombinersGLES* handle = new TextureCombinersGLES();
    handle->stageCount = stageCount;
    // The handle owns its own copy of the stages, so the caller's array need not outlive the call.
    handle->stages = new TexEnvStageDesc[size_t(std::max(stageCount, 1))];
    std::copy(stages, stages + stageCount, handle->stages);
    return handle;
}

TextureCombinersHandle* GfxDeviceGLES::MakeTextureCombiners(int stageCount, const TexEnvStageDesc* stages)
{
    return MakeTextureCombinersGLES(stageCount, stages);
}

void GfxDeviceGLES::FreeTextureCombiners(TextureCombinersHandle*& handle)
{
    if (handle != nullptr)
    {
        // A later handle could be allocated at the same address and would then be taken for the
        // one already applied.
        if (handle == m_LastCombiners)
            m_LastCombiners = nullptr;
        delete[] handle->stages;
        delete static_cast<TextureCombinersGLES*>(handle);
    }
    handle = nullptr;
}

// Works on the active unit, which the caller must have selected. In a word, bits 16-19 describe
// argument 0, bits 0-3 argument 1, bits 8-10 the operation, and the top byte the scale. For
// example, colour word 0x02010100 means texture colour times previous colour, times 2.
void ApplyCombinerWordsGLES(TextureUnitStateGLES& unit, uint32_t colorCombiner, uint32_t alphaCombiner)
{
    auto source = [](uint32_t bits) { return kCombineSources[bits & 3]; };
    if (colorCombiner != unit.colorCombiner)
    {
        const uint32_t c = colorCombiner;
        // The mode is set along with the colour word only. After a reset both words are unknown,
        // so the colour branch runs and the alpha settings take effect too.
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_SRC0_RGB, GLint(source(c >> 16)));
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_OPERAND0_RGB, GLint(kCombineOperands[(c >> 18) & 3]));
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_SRC1_RGB, GLint(source(c)));
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_OPERAND1_RGB, GLint(kCombineOperands[(c >> 2) & 3]));
        // Bit 15 turns bits 8-11 from an operation into a third argument: the result is arg0 * t +
        // arg1 * (1 - t). The weight t is an alpha value, with bit 11 giving its complement.
        if (c & (1u << 15))
        {
            GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
            GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_SRC2_RGB, GLint(source(c >> 8)));
            GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_OPERAND2_RGB,
                      (c & (1u << 11)) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA);
        }
        else
            GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(kCombineOps[(c >> 8) & 7]));
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_RGB_SCALE, GLint(c >> 24));
        unit.colorCombiner = colorCombiner;
    }
    if (alphaCombiner != unit.alphaCombiner)
    {
        const uint32_t a = alphaCombiner;
        // Alpha arguments cannot read a colour, so only the complement bit of the operand counts.
        auto alphaOperand = [](uint32_t bits) { return (bits & 2) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA; };
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_SRC0_ALPHA, GLint(source(a >> 16)));
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, alphaOperand(a >> 18));
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_SRC1_ALPHA, GLint(source(a)));
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, alphaOperand(a >> 2));
        if (a & (1u << 15))
        {
            GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_INTERPOLATE);
            GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_SRC2_ALPHA, GLint(source(a >> 8)));
            GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_OPERAND2_ALPHA,
                      (a & (1u << 11)) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA);
        }
        else
        {
            // Dot products have no alpha form.
            const uint32_t op = (a >> 8) & 7;
            GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(op >= 6 ? GL_REPLACE : kCombineOps[op]));
        }
        GLES_CALL(TexEnvi, GL_TEXTURE_ENV, GL_ALPHA_SCALE, GLint(a >> 24));
        unit.alphaCombiner = alphaCombiner;
    }
}

void GfxDeviceGLES::ApplyTextureCombiners(TextureCombinersHandle* handle, const ShaderScript::PropertySheet* sheet)
{
    if (handle == nullptr)
        return;
    // Pointers are compared, not contents: after values inside the same sheet change,
    // ForgetCachedCombiners is needed for them to reach GL.
    if (TextureCombinerCacheEnabled() && handle == m_LastCombiners && sheet == m_LastSheet)
    {
        // Unit 0 is left active here as on the full path, so later code finds the same unit either
        // way.
        SetActiveUnit(0);
        return;
    }
    m_LastCombiners = handle;
    m_LastSheet = sheet;
    const ShaderScript::PropertySheet& props = sheet ? *sheet : ShaderScript::GlobalPropertySheet();
    const int units = UnitCount();
    for (int i = 0; i < units; ++i)
    {
        if (i < handle->stageCount)
        {
            const TexEnvStageDesc& stage = handle->stages[i];
            TexEnvBinding binding;
            // When no texture is resolved, the binding goes on as it was default constructed.
            if (ShaderTexEnv* env = ShaderScript::ResolveTexEnvBinding(stage, &props))
                env->FillBinding(i, &props, binding);
            ApplyTexEnvBinding(i, i, binding);
            // The binding step may return without selecting the unit, for instance when the
            // texture has no GL name, and the environment calls below act on the active one.
            SetActiveUnit(i);
            if (stage.setsConstantColor)
            {
                ColorRGBAf color;
                stage.constantColor.Resolve(color, &props);
                const float rgba[4] = {color.r, color.g, color.b, color.a};
                GLES_CALL(TexEnvfv, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, rgba);
            }
            ApplyCombinerWordsGLES(m_State.units[i], stage.colorCombiner, stage.alphaCombiner);
        }
        else if (m_State.units[i].enabled)
            DisableUnit(i);
    }
    SetActiveUnit(0);
}

void GfxDeviceGLES::ForgetCachedCombiners()
{
    m_LastCombiners = nullptr;
    m_LastSheet = nullptr;
}

// Loads the texture matrix of each enabled unit that needs one. It belongs right before the draw,
// because the eye-linear and sphere modes depend on the model and view matrices of the object
// being drawn.
void GfxDeviceGLES::FlushStateForDraw(int)
{
    const int units = UnitCount();
    bool touched = false;
    for (int i = 0; i < units; ++i)
    {
        TextureUnitStateGLES& u = m_State.units[i];
        if (!u.enabled)
            continue;
        // A unit that was reset has texGen -1, which counts as no generation.
        const int mode = u.texGen < 0 ? kTexGenDisabled : u.texGen;
        // Only a loaded identity can be skipped. Other matrices have no record of what GL holds,
        // so they are loaded again at each flush.
        if ((mode == kTexGenDisabled || mode == kTexGenObject) && u.identityMatrix && u.identityLoaded)
            continue;
        SetActiveUnit(i);
        GLES_CALL(MatrixMode, GL_TEXTURE);
        touched = true;
        const Matrix4x4f modelView = m_View * m_Model;
        switch (mode)
        {
        case kTexGenCubeReflect:
        case kTexGenCubeNormal:
            GLES_CALL(LoadIdentity);
            WarningString("TexGen cube modes are not supported by OpenGLES!");
            break;
        case kTexGenEyeLinear:
        {
            // The coordinates arriving are object-space positions: modelview takes them to eye
            // space, then the unit's own matrix applies.
            const Matrix4x4f m = u.matrix * modelView;
            GLES_CALL(LoadMatrixf, m.GetPtr());
            break;
        }
        case kTexGenSphereMap:
        {
            // Eye-space normals of length 1 to [0, 1]: scale by a half after
            // taking out the object's scale, then move to the middle.
            Matrix4x4f mv = modelView;
            // Normals are directions, so the object's translation must not shift them.
            mv.Get(0, 3) = mv.Get(1, 3) = mv.Get(2, 3) = 0.0f;
            // The length of the first column serves as the object's scale, which assumes a uniform
            // one. With scale 2, s is 0.25: a normal component of 1 becomes 2, then 0.5, and ends
            // at 1, while -1 ends at 0. A zero column falls back to 0.5 and avoids the division.
            const float length = std::sqrt(mv.Get(0, 0) * mv.Get(0, 0) + mv.Get(1, 0) * mv.Get(1, 0) +
                                           mv.Get(2, 0) * mv.Get(2, 0));
            const float s = length > 0.0f ? 0.5f / length : 0.5f;
            Matrix4x4f ts;
            ts.SetIdentity();
            ts.Get(0, 0) = s;
            ts.Get(1, 1) = s;
            ts.Get(2, 2) = 0.0f;
            ts.Get(0, 3) = 0.5f;
            ts.Get(1, 3) = 0.5f;
            const Matrix4x4f m = u.matrix * (ts * mv);
            GLES_CALL(LoadMatrixf, m.GetPtr());
            break;
        }
        default:
            if (u.identityMatrix)
                GLES_CALL(LoadIdentity);
            else
                GLES_CALL(LoadMatrixf, u.matrix.GetPtr());
            break;
        }
        // Turns false after a generated or custom matrix, so a later return to the plain identity
        // loads it again.
        u.identityLoaded = (mode == kTexGenDisabled || mode == kTexGenObject) && u.identityMatrix;
    }
    // Back to the mode that LoadModelMatrix expects.
    if (touched)
        GLES_CALL(MatrixMode, GL_MODELVIEW);
}

// GL may give a freed name to a new texture, and BindTextureToUnit would then believe it is bound
// already. Only the cache is changed here; no GL call is made.
void GfxDeviceGLES::ForgetTextureOnUnits(uint32_t name)
{
    for (int i = 0; i < kTextureUnitCountGLES; ++i)
        if (m_State.units[i].textureName == int64_t(name))
        {
            m_State.units[i].Reset();
            // Reset clears the unit's flags but not the shared masks, so its bits are taken out
            // separately.
            SetUnitTexGenMasks(i);
        }
}

// ---------------------------------------------------------------------------
// Programs, vertex buffers, frames

void GfxDeviceGLES::BindShaderPrograms(ShaderScript::SubProgram* const* programs, const ShaderScript::PropertySheet*)
{
    // A null array or two null entries is the normal fixed-pipeline case and passes silently.
    if (programs != nullptr && (programs[0] != nullptr || programs[1] != nullptr))
        ErrorString("Shaders are not supported by OpenGLES!");
}

VBO* GfxDeviceGLES::MakeVertexBuffer()
{
    return new GLESVBO();
}

DynamicVBO* GfxDeviceGLES::MakeSharedDynamicBuffer()
{
    return new DynamicGLESVBO();
}

void GfxDeviceGLES::PushTextureCube(GfxTextureId, const void*, int, int, int, int, int, int, int)
{
    ErrorString("Cube textures are not supported by OpenGLES!");
}

// One framebuffer object is made at first need and shared by SetRenderTargets and
// CopyScreenToTexture. Without render texture support the answer stays 0, the name of GL's default
// framebuffer.
GLuint GfxDeviceGLES::EnsureFramebufferNameGLES()
{
    if (m_State.framebuffer == 0 && GetGfxDeviceCaps().hasRenderToTexture)
        GLES_CALL(GenFramebuffers, 1, &m_State.framebuffer);
    return m_State.framebuffer;
}

// ---------------------------------------------------------------------------
// Surfaces and textures (RenderTexturesGLES.cpp does the work)

RenderSurfaceRef GfxDeviceGLES::MakeColorSurface(GfxTextureId texture, int width, int height, int, int,
                                                 int dimension, int format, uint32_t flags)
{
    // The callee takes flags before format, the reverse of this signature; both are integers, so a
    // mix-up would still compile.
    return MakeColorSurfaceGLES(texture, width, height, dimension, flags, format);
}

RenderSurfaceRef GfxDeviceGLES::MakeDepthSurface(GfxTextureId texture, int width, int height, int, int,
                                                 int depthFormat, uint32_t)
{
    return MakeDepthSurfaceGLES(texture, width, height, depthFormat);
}

bool GfxDeviceGLES::SetRenderTargets(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                                     int cubeFace)
{
    // Only the first colour target is used and further ones are ignored; none at all is passed on
    // as null.
    const RenderSurfaceRef color = colorCount > 0 && colors != nullptr ? colors[0] : nullptr;
    // Only an answer of 1 from the binding counts as success.
    return BindRenderTargetsGLES(color, depth, cubeFace, EnsureFramebufferNameGLES()) == 1;
}

void GfxDeviceGLES::CopyScreenToTexture(RenderSurfaceRef color, RenderSurfaceRef depth, int x, int y, int width,
                                        int height)
{
    CopyScreenToSurfaceGLES(color, depth, x, y, width, height, EnsureFramebufferNameGLES());
}
