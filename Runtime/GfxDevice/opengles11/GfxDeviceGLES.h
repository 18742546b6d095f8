#pragma once
// The graphics device of OpenGL ES 1.1 contexts: the fixed pipeline. Texture
// stages become texture-environment combiners, texture-coordinate generation
// is fed positions or normals through the texture matrices, and lighting,
// material, fog and matrices go to GL's own. Every GL state it sets is cached
// so that a setting that changes nothing costs no GL call. No shader
// programs, cube or 3D textures, GPU skinning or multisampling. Main thread
// only.
#include <map>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceCapsGLES20.h"
#include "Runtime/Utilities/dynamic_array.h"

class DynamicGLESVBO;

enum
{
    kTextureUnitCountGLES = 8,
    kVertexLightCountGLES = 8
};

struct TextureUnitStateGLES
{
    int64_t textureName;     // GL name; -1 unknown
    uint32_t colorCombiner;  // last applied; -1 unknown
    uint32_t alphaCombiner;
    int texGen;              // TexGenMode; -1 unknown
    Matrix4x4f matrix;
    float lodBias;           // 1e6 unknown
    bool identityMatrix;
    bool identityLoaded;     // GL_TEXTURE holds the identity
    bool enabled;            // GL_TEXTURE_2D on
    bool positionTexGen;
    bool normalTexGen;

    void Reset();
};

struct LightStateGLES
{
    int enabled;       // -1 unknown
    float quadAtten;   // -1 unknown
    float spotAngle;   // -1000 unknown
};

struct StateBlockGLES
{
    GLuint framebuffer = 0; // the one render-texture framebuffer; 0 until needed

    int depthFunc;          // CompareFunction
    int depthWrite;
    int blending;
    GLint srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha;
    int alphaFunc;          // CompareFunction
    float alphaRef;
    int cullMode;
    uint8_t mirrored;
    uint8_t cullingReversed;
    int normalizeMode;
    int scissorEnabled;
    int lighting;
    float matDiffuse[4], matAmbient[4], matSpecular[4], matEmission[4];
    float ambient[4];
    float shininess;
    int colorMaterial;
    float polygonOffsetFactor, polygonOffsetUnits;
    int colorWriteMask;     // red bit 3, green 2, blue 1, alpha 0
    float constantColor[4];
    TextureUnitStateGLES units[kTextureUnitCountGLES];
    int activeUnit;
    uint32_t positionTexGenMask;
    uint32_t normalTexGenMask;
    LightStateGLES lights[kVertexLightCountGLES];

    // Every cached value unknown, every unit and light off in GL, the front
    // face applied again.
    void Invalidate();
    void ApplyFrontFace();
};

// The handle of MakeTextureCombiners: the stages (a copy; the caller's array
// may not outlive the pass).
struct TextureCombinersGLES : TextureCombinersHandle
{
};

// One immediate-mode vertex; also the client-array layout of the draw.
struct ImmediateVertexGLES
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float texCoords[kTextureUnitCountGLES][2];
};
static_assert(sizeof(ImmediateVertexGLES) == 92, "the client-array layout");

class ImmediateBufferGLES
{
public:
    enum
    {
        kQuadCount = 256,
        kFlushAt = 252 // a batch is drawn once this many are collected (at a primitive boundary)
    };
    ImmediateBufferGLES();

    void Open(int primitive);
    void PutVertex(GfxDevice& device, float x, float y, float z);
    void PutNormal(float x, float y, float z);
    void PutColor(float r, float g, float b, float a);
    void PutTexCoordAll(float x, float y);
    void PutTexCoord(int unit, float x, float y);
    // Draws what was collected (nothing without vertices).
    void Close(GfxDevice& device) { Draw(device, false); }
    void Clear();

    size_t VertexCount() const { return m_Vertices.size(); }
    const ImmediateVertexGLES& Current() const { return m_Current; }

private:
    // A strip split in two keeps its last two vertices for the next batch.
    void Draw(GfxDevice& device, bool carryStrip);

    dynamic_array<ImmediateVertexGLES> m_Vertices;
    ImmediateVertexGLES m_Current;
    int m_Primitive = kImmediateTriangles;
    uint16_t m_QuadIndices[kQuadCount * 6];
};

// Fills the capabilities for the ES 1.1 context current now.
void FillGfxDeviceCapsGLES(GfxDeviceCaps& caps);
// Fills the capabilities and makes the device. Called by the host factory for
// API level 1.
GfxDevice* MakeGfxDeviceGLES();

// The render-texture format probe: a framebuffer with an 8 x 8 depth buffer
// and a texture, all given back when it goes.
typedef FormatProbe FormatProbeGLES;
bool ProbeRenderTextureFormatGLES(FormatProbeGLES& probe, GLenum internalFormat, GLenum format, GLenum type);

// The texture-combiner cache of the vertex-lit render loop: while on, the
// same combiners with the same sheet are not applied twice. Off until the
// render loop switches it.
bool TextureCombinerCacheEnabled();
void SetTextureCombinerCacheEnabled(bool enabled);

// A stage set ES 1.1 can express, or null.
TextureCombinersGLES* MakeTextureCombinersGLES(int stageCount, const TexEnvStageDesc* stages);
// The colour and alpha descriptors of a stage on the active unit.
void ApplyCombinerWordsGLES(TextureUnitStateGLES& unit, uint32_t colorCombiner, uint32_t alphaCombiner);
// The texture-ID map's GL name, or a new one.
GLuint EnsureTextureNameGLES(GfxTextureId id);
// Vertex array object 0, every client array off, enabled-array mask 0.
void ResetClientArraysGLES();

// GL values of the device's enumerations.
GLenum CompareFunctionGLES(int function); // 0 (disabled) is GL_ALWAYS
GLenum StencilOpGLES(int op);
GLenum BlendSourceGLES(int factor);       // 0 when ES 1.1 has no such source factor
GLenum BlendDestinationGLES(int factor);  // 0 when ES 1.1 has no such destination factor

class GfxDeviceGLES : public GfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;
    // The device lives under the GfxDevice memory label.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    void DropStateCache() override;
    void ClearTargets(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    BlendStateObject* MakeBlendState(const GfxBlendDesc& desc) override;
    DepthStateObject* MakeDepthState(const GfxDepthDesc& desc) override;
    StencilStateObject* MakeStencilState(const GfxStencilDesc& desc) override;
    RasterStateObject* MakeRasterState(const GfxRasterDesc& desc) override;
    void ApplyBlendState(const BlendStateObject* state, float alphaRef) override;
    void ApplyRasterState(const RasterStateObject* state) override;
    void ApplyDepthState(const DepthStateObject* state) override;
    void ApplyStencilState(const StencilStateObject* state, int stencilRef) override;
    void SetCullingReversed(bool reversed) override;
    void LoadModelMatrix(const Matrix4x4f& matrix) override;
    void LoadViewMatrix(const Matrix4x4f& matrix) override;
    void LoadProjectionMatrix(const Matrix4x4f& matrix) override;
    void CopyModelViewMatrix(Matrix4x4f& out) const override;
    const Matrix4x4f& ModelMatrix() const override { return m_Model; }
    const Matrix4x4f& ViewMatrix() const override { return m_View; }
    const Matrix4x4f& ProjectionMatrix() const override { return m_Projection; }
    void SetNormalizeAndMirror(int normalizeMode, bool mirrored) override;
    void SetFixedLighting(bool on, bool separateSpecular, int colorMaterial) override;
    void SetMaterialColors(const float ambient[4], const float diffuse[4], const float specular[4],
                           const float emission[4], float shininess) override;
    void SetConstantColor(const float color[4]) override;
    void SetViewportRect(int x, int y, int width, int height) override;
    void ViewportRect(int out[4]) const override;
    void EnableScissorRect(int x, int y, int width, int height) override;
    void DisableScissorRect() override;
    bool ScissorEnabled() const override { return m_State.scissorEnabled == 1; }
    void ScissorRect(int out[4]) const override;
    TextureCombinersHandle* MakeTextureCombiners(int stageCount, const TexEnvStageDesc* stages) override;
    void FreeTextureCombiners(TextureCombinersHandle*& handle) override;
    void ApplyTextureCombiners(TextureCombinersHandle* handle, const ShaderScript::PropertySheet* sheet) override;
    void BindTextureToUnit(int shaderStage, int unit, int samplerUnit, GfxTextureId texture, int dimension,
                           float mipBias) override;
    void ApplyTextureSampling(GfxTextureId texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                              bool hasMipMaps, int colorSpace) override;
    void SetTextureUnitTransform(int unit, int dimension, int texGen, bool identity,
                                 const Matrix4x4f& matrix) override;
    void SetPerDrawProperties(const PerDrawProperties*) override {}
    void BindShaderPrograms(ShaderScript::SubProgram* const* programs,
                            const ShaderScript::PropertySheet* sheet) override;
    bool HasBoundShaderProgram() const override { return false; }
    void ReleaseSubProgram(ShaderScript::SubProgram* subProgram) override;
    void SetActiveLightCount(int count) override;
    void SetVertexLight(int index, const GfxVertexLight& light) override;
    void SetAmbientColor(const float color[4]) override;
    void FogOn(const GfxFogParams& fog) override;
    void FogOff() override;
    VBO* NewVertexBuffer() override;
    void FreeVertexBuffer(VBO* vbo) override;
    DynamicVBO& SharedDynamicBuffer() override;
    GpuSkin* NewGpuSkin() override { return nullptr; }
    void DestroyTexture(GfxTextureId texture) override;
    uint32_t TextureNameFor(GfxTextureId texture) const override;
    int PresentPolicy() const override { return 1; }
    void ShowFrame() override;
    bool IsDeviceUsable() const override { return true; }
    void WaitForGpuIdle() override;
    bool ReadScreenPixels(int x, int y, int width, int height, uint8_t* rgba) override;
    void PushTextureCube(GfxTextureId texture, const void* data, int dataSize, int faceSize, int format,
                         int mipCount, int uploadFlags, int skipMips, int colorSpace) override;
    void PushTexture3D(GfxTextureId texture, const void* data, int dataSize, int width, int height, int depth,
                       int format, int mipCount, int uploadFlags) override;
    void FlushStateForDraw(int drawKind) override;
    bool UnitUsesPositionTexGen(int unit) const override;
    bool UnitUsesNormalTexGen(int unit) const override;
    bool AnyUnitUsesPositionTexGen() const override { return m_State.positionTexGenMask != 0; }
    bool AnyUnitUsesNormalTexGen() const override { return m_State.normalTexGenMask != 0; }
    void RecreateGpuResources() override;
    int DefaultColorTargetFormat() const override;
    int DefaultHdrTargetFormat() const override { return DefaultColorTargetFormat(); }
    void ForgetCachedCombiners() override;

    // --- render surfaces (RenderTexturesGLES.h) ------------------------------
    RenderSurfaceRef MakeColorSurface(GfxTextureId texture, int width, int height, int samples, int unused,
                                      int dimension, int format, uint32_t flags) override;
    RenderSurfaceRef MakeDepthSurface(GfxTextureId texture, int width, int height, int samples, int unused,
                                      int depthFormat, uint32_t flags) override;
    void FreeSurface(RenderSurfaceRef& surface) override;
    void BindRenderTargets(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                           int cubeFace) override;
    void ResolveMultisampled(RenderSurfaceRef, RenderSurfaceRef) override {}
    void MarkSurfaceDiscardable(RenderSurfaceRef) override {}
    RenderSurfaceRef ActiveColorSurface(int index) const override;
    RenderSurfaceRef ActiveDepthSurface() const override;
    void SurfaceSize(RenderSurfaceRef surface, int& width, int& height) const override;
    void CopyScreenToTexture(RenderSurfaceRef color, RenderSurfaceRef depth, int x, int y, int width,
                             int height) override;
    void PushTexture2D(GfxTextureId texture, int dimension, const void* data, int dataSize, int width, int height,
                       int format, int mipCount, int uploadFlags, int skipMips, int usageMode,
                       int colorSpace) override;
    void PushTexture2DRegion(GfxTextureId texture, const void* data, int dataSize, int mipLevel, int x, int y,
                             int width, int height, int format, int colorSpace) override;
    bool ReadBackImage(ReadbackImage& image, int x, int y, int width, int height, int destX, int destY) override;

    // --- immediate mode ------------------------------------------------------
    void PutImmediateVertex(float x, float y, float z) override;
    void PutImmediateNormal(float x, float y, float z) override;
    void PutImmediateColor(float r, float g, float b, float a) override;
    void PutImmediateTexCoordAll(float x, float y, float z) override;
    void PutImmediateTexCoord(int unit, float x, float y, float z) override;
    void OpenImmediateBatch(int primitive) override;
    void CloseImmediateBatch() override;

    StateBlockGLES& State() { return m_State; }
    const StateBlockGLES& State() const { return m_State; }
    const ImmediateBufferGLES& Immediate() const { return m_Immediate; }
    // The render-texture framebuffer, made on first use.
    GLuint EnsureFramebufferNameGLES();
    // Forgets the current blend state (the render target changed).
    void ForgetBlendState() { m_CurrentBlend = nullptr; }

private:
    struct BlendStateGLES : BlendStateObject
    {
        GLenum glAlphaFunc;
    };
    struct StencilStateGLES : StencilStateObject
    {
        GLenum glFunc, glFail, glDepthFail, glPass; // front face; ES 1.1 has one
    };

    void SetActiveUnit(int unit);
    void SetUnitTexGenMasks(int unit);
    void DisableUnit(int unit);
    void DestroyState();

    StateBlockGLES m_State;
    DynamicGLESVBO* m_DynamicVBO = nullptr;
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_Scissor[4] = {0, 0, 0, 0};
    const TextureCombinersHandle* m_LastCombiners = nullptr;
    const ShaderScript::PropertySheet* m_LastSheet = nullptr;
    std::map<GfxBlendDesc, BlendStateGLES*, GfxDescLess> m_BlendStates;
    std::map<GfxDepthDesc, DepthStateObject*, GfxDescLess> m_DepthStates;
    std::map<GfxStencilDesc, StencilStateGLES*, GfxDescLess> m_StencilStates;
    std::map<GfxRasterDesc, RasterStateObject*, GfxDescLess> m_RasterStates;
    const BlendStateObject* m_CurrentBlend = nullptr;
    float m_CurrentAlphaRef = -1.0f;
    const DepthStateObject* m_CurrentDepth = nullptr;
    const StencilStateObject* m_CurrentStencil = nullptr;
    int m_CurrentStencilRef = -1;
    const RasterStateObject* m_CurrentRaster = nullptr;
    ImmediateBufferGLES m_Immediate;
    Matrix4x4f m_View;
    Matrix4x4f m_Model;
    Matrix4x4f m_Projection;
    GfxFogParams m_Fog;
};

// The device in use when it is the ES 1.1 device, else null.
GfxDeviceGLES* CurrentDeviceGLES();
