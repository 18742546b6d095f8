#pragma once
// What the ES 1.1 and ES 2.0 devices do alike, once: their memory, the
// viewport and scissor rectangles, clearing the bound targets with the write
// caches kept true, the state objects and which of them is applied, the
// raster state, the front face and the colour write mask, the active unit,
// sampling and sampler parameters, texture deletion, upload and read-back
// in the device's formats, the render surfaces the device's target layer
// keeps, the vertex buffer list and the shared dynamic buffer, immediate
// mode forwarded to the device's vertex collection, a lost context's
// reload, presenting and reading back the frame. Each device keeps what its
// API does differently. Main thread only.
#include <cstddef>
#include <map>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesImmediate.h"
#include "Runtime/GfxDevice/GlesTextureUpload.h"

// An enumeration's GL value from the device's table. The values come from
// assets: one past the table reads its first entry.
template <size_t N> GLenum LookupGLES(const GLenum (&table)[N], int value)
{
    return (value >= 0 && size_t(value) < N) ? table[value] : table[0];
}

// A unit's texture-coordinate generation and matrix (the identity when
// `identity`); which feeds it reads is the device's.
template <class Unit> void StoreUnitTransform(Unit& unit, int texGen, bool identity, const Matrix4x4f& matrix)
{
    unit.texGen = texGen;
    if (identity)
        unit.matrix.SetIdentity();
    else
        unit.matrix = matrix;
    unit.identityMatrix = identity;
}

// The state objects of one kind, made once per distinct description and
// kept until the cache goes.
template <class Desc, class State> class GlesStateObjects
{
public:
    GlesStateObjects() = default;
    ~GlesStateObjects() { Clear(); }
    GlesStateObjects(const GlesStateObjects&) = delete;
    GlesStateObjects& operator=(const GlesStateObjects&) = delete;

    // The object of the description; a new one gets the description and
    // then what fill(state) gives it.
    template <class Fill> State* FindOrMake(const Desc& desc, Fill fill)
    {
        auto found = m_States.find(desc);
        if (found != m_States.end())
            return found->second;
        State* state = new State();
        state->desc = desc;
        fill(*state);
        m_States.emplace(desc, state);
        return state;
    }
    State* FindOrMake(const Desc& desc)
    {
        return FindOrMake(desc, [](State&) {});
    }
    void Clear()
    {
        for (auto& entry : m_States)
            delete entry.second;
        m_States.clear();
    }
    size_t Count() const { return m_States.size(); }

private:
    std::map<Desc, State*, GfxDescLess> m_States;
};

// The GL state both devices cache, as each last set it (each device says
// what "unknown" is). Blend factors are GL values, the alpha test and cull
// mode the engine's codes, the colour write mask 4 bits (red 8, green 4,
// blue 2, alpha 1).
struct GlesStateBlock
{
    int depthWrite;
    GLint srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha;
    int alphaFunc; // CompareFunction
    float alphaRef;
    int cullMode; // CullMode
    uint8_t mirrored;
    uint8_t cullingReversed;
    int normalizeMode;
    float matDiffuse[4], matAmbient[4], matSpecular[4], matEmission[4];
    float ambient[4];
    float shininess;
    int colorMaterial;
    float polygonOffsetFactor, polygonOffsetUnits;
    int colorWriteMask;
    float constantColor[4];
    int activeUnit;
    // The units whose coordinates are generated from positions, from normals.
    uint32_t positionTexGenMask;
    uint32_t normalTexGenMask;

    // GL's front face from the mirroring and the culling reversal.
    void ApplyFrontFace();
};

// The device's GL values of the engine's comparison functions and stencil
// operations; a value past a table reads its first entry.
struct GlesEnumTables
{
    const GLenum (&compareFunctions)[kFuncCount];
    const GLenum (&stencilOps)[kStencilOpCount];
};

// What the base asks of the device's render-target layer (RenderTexturesGLES.h,
// RenderSurfaceGLES20.h).
struct GlesTargetFunctions
{
    // The framebuffer a clear goes to, bound (and known).
    GLuint (*boundFramebuffer)();
    // The bound colour target is a colour surface (else colour is neither
    // cleared nor written).
    bool (*activeColorTargetIsColor)();
    // The render-texture format of the bound colour target.
    int (*currentColorTargetFormat)();
    RenderSurfaceRef (*activeColorSurface)(int index);
    RenderSurfaceRef (*activeDepthSurface)();
    void (*surfaceSize)(RenderSurfaceRef surface, int& width, int& height);
    // Leaves an active surface first; null afterwards.
    void (*destroySurface)(RenderSurfaceRef& surface);
};

// The state objects of both devices: the description and its GL values.
struct GlesBlendState : BlendStateObject
{
    GLenum glAlphaFunc;
};
struct GlesDepthState : DepthStateObject
{
    GLenum glFunc; // kGlesDepthTestOff: no depth test
};
// No GL compare function is 0; GL_NEVER is a test that passes nothing.
const GLenum kGlesDepthTestOff = 0;

// A depth test that passes every fragment and writes nothing is sent as no
// test: the result is the same, and the software rasteriser then reads no
// depth and takes its opaque path for unblended draws.
inline bool DepthTestChangesNothing(const GfxDepthDesc& desc)
{
    return desc.depthFunc == kFuncDisabled || (desc.depthFunc == kFuncAlways && !desc.depthWrite);
}
struct GlesStencilState : StencilStateObject
{
    // Front function, fail, depth-fail, pass; then the same for the back.
    GLenum glValues[8];
};

class GlesDeviceBase : public GfxDevice
{
public:
    ~GlesDeviceBase() override;
    // The devices live under the GfxDevice memory label.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    void ClearTargets(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    BlendStateObject* MakeBlendState(const GfxBlendDesc& desc) override;
    DepthStateObject* MakeDepthState(const GfxDepthDesc& desc) override;
    StencilStateObject* MakeStencilState(const GfxStencilDesc& desc) override;
    RasterStateObject* MakeRasterState(const GfxRasterDesc& desc) override;
    // A state object that differs from the one applied last reaches GL.
    void ApplyDepthState(const DepthStateObject* state) override;
    void ApplyStencilState(const StencilStateObject* state, int stencilRef) override;
    void ApplyRasterState(const RasterStateObject* state) override;
    void SetCullingReversed(bool reversed) override;
    void SetNormalizeAndMirror(int normalizeMode, bool mirrored) override;
    // The state objects applied last; null when none is, or GL may have
    // changed since.
    const BlendStateObject* AppliedBlendState() const override { return m_LastBlend; }
    const DepthStateObject* AppliedDepthState() const { return m_LastDepth; }
    // Turns the depth test off for the host's raw draws, the device's record
    // of it too; the next depth state, even the same object, turns it on again.
    void DisableDepthTestCached();
    int AppliedStencilRef() const { return m_LastStencilRef; }
    const GfxFogParams& Fog() const { return m_Fog; }
    const Matrix4x4f& ModelMatrix() const override { return m_Model; }
    const Matrix4x4f& ProjectionMatrix() const override { return m_Projection; }
    void SetViewportRect(int x, int y, int width, int height) override;
    void ViewportRect(int out[4]) const override;
    void EnableScissorRect(int x, int y, int width, int height) override;
    void DisableScissorRect() override;
    bool ScissorEnabled() const override { return m_ScissorEnabled == 1; }
    void ScissorRect(int out[4]) const override;
    // Units generate coordinates from positions (normals) only while no
    // program is bound.
    bool AnyUnitUsesPositionTexGen() const override;
    bool AnyUnitUsesNormalTexGen() const override;
    void ReleaseSubProgram(ShaderScript::SubProgram* subProgram) override;
    VBO* NewVertexBuffer() override;
    void FreeVertexBuffer(VBO* vbo) override;
    DynamicVBO& SharedDynamicBuffer() override;
    void DestroyTexture(GfxTextureId texture) override;
    // Binds the texture on unit 0 and sets its sampler parameters there.
    void ApplyTextureSampling(GfxTextureId texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                              bool hasMipMaps, int colorSpace) override;
    uint32_t TextureNameFor(GfxTextureId texture) const override;
    void PushTexture3D(GfxTextureId texture, const void* data, int dataSize, int width, int height, int depth,
                       int format, int mipCount, int uploadFlags) override;
    // The lost context's buffers, textures, shaders and render textures made
    // again, then the state cache dropped.
    void RecreateGpuResources() override;
    // The format of the bound colour target when the caps allow it, else 0.
    int DefaultColorTargetFormat() const override;
    // A freed surface may have been bound: the state cache is dropped.
    void FreeSurface(RenderSurfaceRef& surface) override;
    RenderSurfaceRef ActiveColorSurface(int index) const override;
    RenderSurfaceRef ActiveDepthSurface() const override;
    void SurfaceSize(RenderSurfaceRef surface, int& width, int& height) const override;
    // A change of target sends the blend state again: its colour mask depends on the target.
    void BindRenderTargets(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                           int cubeFace) override;
    // Uploads and read-back in the device's formats.
    void PushTexture2D(GfxTextureId texture, int dimension, const void* data, int dataSize, int width, int height,
                       int format, int mipCount, int uploadFlags, int skipMips, int usageMode,
                       int colorSpace) override;
    void PushTexture2DRegion(GfxTextureId texture, const void* data, int dataSize, int mipLevel, int x, int y,
                             int width, int height, int format, int colorSpace) override;
    bool ReadBackImage(ReadbackImage& image, int x, int y, int width, int height, int destX, int destY) override;
    void ShowFrame() override;
    void WaitForGpuIdle() override;
    bool ReadScreenPixels(int x, int y, int width, int height, uint8_t* rgba) override;

    void PutImmediateVertex(float x, float y, float z) override;
    void PutImmediateNormal(float x, float y, float z) override;
    void PutImmediateColor(float r, float g, float b, float a) override;
    void PutImmediateTexCoordAll(float x, float y, float z) override;
    void PutImmediateTexCoord(int unit, float x, float y, float z) override;
    void OpenImmediateBatch(int primitive) override;
    void CloseImmediateBatch() override;

protected:
    // The base state of a device of that renderer kind, which uses GL's
    // texture coordinates. glState: the device's cache of the GL state (a
    // member of the device, used once the device is made).
    // immediate: the device's vertex collection (a member too).
    // unknownScissorIsOn: a scissor test not yet known after a state drop is
    // turned off by DisableScissorRect (else only one known to be on).
    // uploads: the device's texture formats.
    GlesDeviceBase(GfxRendererKind renderer, GlesStateBlock& glState, const GlesEnumTables& tables,
                   const GlesTargetFunctions& targets, const GlesUploadTable& uploads, GlesImmediateBatch& immediate,
                   bool unknownScissorIsOn);
    // Wrap, filter and anisotropy of the texture bound to the target of the
    // active unit.
    void ApplySamplerParameters(GLenum target, int filterMode, int wrapMode, int anisoLevel, bool hasMipMaps);
    // The bound colour target is a colour surface (else colour is neither
    // cleared nor written).
    bool ActiveColorTargetIsColor() const;
    // GL's active texture unit, through the cache.
    void SetActiveUnit(int unit);
    // The colour write mask (red 8, green 4, blue 2, alpha 1) through the
    // cache; true when it reached GL.
    bool SetColorWriteMask(int mask);
    // The scissor test unknown, as after a state drop.
    void ForgetScissorTest() { m_ScissorEnabled = -1; }
    void ClearViewportAndScissorRects();
    // The shared dynamic buffer goes; the next use makes a new one.
    void DropSharedDynamicBuffer();
    // No state object counts as applied (GL may have changed behind the cache).
    void ForgetAppliedStateObjects();

    // What a state object sets in GL when it differs from the last applied.
    virtual void SendDepthState(const GlesDepthState& state) = 0;
    // The device's record of the depth test set to "off".
    virtual void NoteDepthTestOff() = 0;
    virtual void SendStencilState(const GlesStencilState& state, int stencilRef) = 0;
    // What a normalize mode that differs from the last sets in GL (nothing
    // where the device's programs read it from the state block).
    virtual void SendNormalizeMode(int) {}
    // The texture target whose sampler parameters a texture of that
    // dimension takes; 0 when it takes none.
    virtual GLenum SamplerTarget(int dimension) const = 0;
    // GL names of the lost context the device keeps itself, forgotten once
    // the resources are made again.
    virtual void ForgetLostContextObjects() {}

    // Binds the targets; true when they changed.
    virtual bool SetRenderTargets(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                                  int cubeFace) = 0;
    // What the device itself makes and forgets.
    virtual VBO* MakeVertexBuffer() = 0;
    virtual DynamicVBO* MakeSharedDynamicBuffer() = 0;
    // A deleted texture's GL name off every unit that held it.
    virtual void ForgetTextureOnUnits(uint32_t name) = 0;

    Matrix4x4f m_Model;
    Matrix4x4f m_Projection;
    GlesStateObjects<GfxBlendDesc, GlesBlendState> m_BlendStates;
    GlesStateObjects<GfxDepthDesc, GlesDepthState> m_DepthStates;
    GlesStateObjects<GfxStencilDesc, GlesStencilState> m_StencilStates;
    GlesStateObjects<GfxRasterDesc, RasterStateObject> m_RasterStates;
    const BlendStateObject* m_LastBlend = nullptr;
    const DepthStateObject* m_LastDepth = nullptr;
    const StencilStateObject* m_LastStencil = nullptr;
    int m_LastStencilRef = -1;
    const RasterStateObject* m_LastRaster = nullptr;
    GfxFogParams m_Fog;

private:
    GlesStateBlock& m_GlState;
    GlesEnumTables m_Tables;
    GlesTargetFunctions m_Targets;
    const GlesUploadTable& m_Uploads;
    GlesImmediateBatch& m_Immediate;
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_Scissor[4] = {0, 0, 0, 0};
    int m_ScissorEnabled = -1; // -1 unknown
    bool m_UnknownScissorIsOn;
    DynamicVBO* m_DynamicVBO = nullptr;
};
