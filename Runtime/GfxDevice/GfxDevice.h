#pragma once
// The one interface through which the engine reaches the graphics hardware,
// and the base that both OpenGL ES devices share: the device global and its
// start-up, built-in shader parameters, frame statistics, texture
// identifiers, the list of vertex buffers, CPU skinning on the job threads
// and a few immediate-mode shapes. Operations never throw: failures are null
// or false results and log lines. Main thread, except NewTextureId (any
// thread) and the skinning jobs.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/GfxDevice/SkinningRequest.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Matrix4x4.h"

class GpuProgram;
class RenderTexture;
class ShaderErrorList;
class UsedPropertyList;
struct GpuSkin;
struct PerDrawProperties;
namespace ShaderScript
{
class SubProgram;
}

// One fixed-function texture stage of a pass (a SetTexture block): its
// texture property, the matrix property that overrides the texture's matrix,
// its combiner descriptors and its constant colour.
struct TexEnvStageDesc
{
    int textureProperty = kShaderPropNone;
    int matrixProperty = kShaderPropNone;
    uint32_t colorCombiner = 0;
    uint32_t alphaCombiner = 0;
    ShaderScript::VectorOrProperty constantColor;
    bool setsConstantColor = false;
};

namespace ShaderScript
{
typedef TexEnvStageDesc TextureStage;
// The sheet's environment of the stage's texture (any dimension); a stage
// with a matrix property writes it into the environment, which stops being
// the identity.
ShaderTexEnv* ResolveTexEnvBinding(const TextureStage& stage, const PropertySheet* sheet);
// Dimension and texgen mode of the stage's texture: the sheet's environment,
// else the global sheet's, built-in IDs from the device; -1 and -1 for none.
void LookupTexEnvTexture(const TextureStage& stage, int& dimension, int& texGen, const PropertySheet* sheet);
} // namespace ShaderScript

// Device record of a set of texture combiners: a copy of the stages.
struct TextureCombinersHandle
{
    int stageCount = 0;
    TexEnvStageDesc* stages = nullptr;
};

// The image a read-back fills: texture format code, size, row bytes, pixels.
struct ReadbackImage
{
    int format = 0;
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    uint8_t* data = nullptr;
};

// Where the shadow casters drawn are counted among the further counters of
// GfxFrameStats.
enum
{
    kStatShadowCasters = 5
};

struct GfxFrameStats
{
    int32_t extraCounters[5];
    int32_t drawCalls;
    int32_t triangles;
    int32_t primitives;
    int32_t vertices;
    int32_t batches;
    int32_t batchedDrawCalls;
    int32_t batchedTriangles;
    int32_t batchedVertices;
    int64_t drawingTicks;
    int64_t batchingTicks;
    int32_t furtherCounters[7];
    int32_t persistent[8]; // set once, never cleared
    double frameStart;
    float frameTime;
    int32_t furtherWord;
    bool timerRunning;

    GfxFrameStats();
    // Fields 1 to 12: the counters and times of one frame.
    void ClearCounters();
    // Fields 1 to 12, 15 and 16.
    void CopyDrawStatsFrom(const GfxFrameStats& other);
};

// What the render loops call by program kind.
enum
{
    kProgramKindCount = 6
};

class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // --- the operations, in their fixed order -------------------------------
    virtual void DropStateCache() = 0;
    virtual void ClearTargets(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    virtual void SetProjectionFlipped(bool) {}
    virtual bool IsProjectionFlipped() const { return false; }
    virtual BlendStateObject* MakeBlendState(const GfxBlendDesc& desc) = 0;
    virtual DepthStateObject* MakeDepthState(const GfxDepthDesc& desc) = 0;
    virtual StencilStateObject* MakeStencilState(const GfxStencilDesc& desc) = 0;
    virtual RasterStateObject* MakeRasterState(const GfxRasterDesc& desc) = 0;
    virtual void ApplyBlendStateFromSheet(const BlendStateObject* state, const ShaderScript::FloatOrProperty& alphaRef,
                                          const ShaderScript::PropertySheet* sheet);
    virtual void ApplyBlendState(const BlendStateObject* state, float alphaRef) = 0;
    // The blend state applied last; null where it is not known.
    virtual const BlendStateObject* AppliedBlendState() const { return nullptr; }
    virtual void ApplyRasterState(const RasterStateObject* state) = 0;
    virtual void ApplyDepthState(const DepthStateObject* state) = 0;
    virtual void ApplyStencilState(const StencilStateObject* state, int stencilRef) = 0;
    virtual void EnableSrgbWrite(bool) {}
    virtual bool SrgbWriteEnabled() const { return false; }
    virtual void SetCullingReversed(bool reversed) = 0;
    virtual void SetWireframeFill(bool) {}
    virtual bool WireframeFill() const { return false; }
    virtual void SetModelMatrixWithKind(const Matrix4x4f& matrix, int kind);
    virtual void LoadModelMatrix(const Matrix4x4f& matrix) = 0;
    virtual void LoadViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void LoadProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual void CopyModelViewMatrix(Matrix4x4f& out) const = 0;
    virtual const Matrix4x4f& ModelMatrix() const = 0;
    virtual const Matrix4x4f& ViewMatrix() const = 0;
    virtual const Matrix4x4f& ProjectionMatrix() const = 0;
    virtual const Matrix4x4f& DeviceProjectionMatrix() const { return ProjectionMatrix(); }
    virtual void SetObjectScaleParam(float inverseScale);
    virtual void SetNormalizeAndMirror(int normalizeMode, bool mirrored) = 0;
    virtual void SetFixedLighting(bool on, bool separateSpecular, int colorMaterial) = 0;
    virtual void SetMaterialColorsFromSheet(const ShaderScript::VectorOrProperty& ambient,
                                            const ShaderScript::VectorOrProperty& diffuse,
                                            const ShaderScript::VectorOrProperty& specular,
                                            const ShaderScript::VectorOrProperty& emission,
                                            const ShaderScript::FloatOrProperty& shininess,
                                            const ShaderScript::PropertySheet* sheet);
    virtual void SetMaterialColors(const float ambient[4], const float diffuse[4], const float specular[4],
                                   const float emission[4], float shininess) = 0;
    virtual void SetConstantColorFromSheet(const ShaderScript::VectorOrProperty& color,
                                           const ShaderScript::PropertySheet* sheet);
    virtual void SetConstantColor(const float color[4]) = 0;
    virtual void SetViewportRect(int x, int y, int width, int height) = 0;
    virtual void ViewportRect(int out[4]) const = 0;
    virtual void EnableScissorRect(int x, int y, int width, int height) = 0;
    virtual void DisableScissorRect() = 0;
    virtual bool ScissorEnabled() const = 0;
    virtual void ScissorRect(int out[4]) const = 0;
    virtual TextureCombinersHandle* MakeTextureCombiners(int stageCount, const TexEnvStageDesc* stages) = 0;
    virtual void FreeTextureCombiners(TextureCombinersHandle*& handle) = 0;
    virtual void ApplyTextureCombiners(TextureCombinersHandle* handle, const ShaderScript::PropertySheet* sheet) = 0;
    virtual void BindTextureToUnit(int shaderStage, int unit, int samplerUnit, GfxTextureId texture, int dimension,
                                   float mipBias) = 0;
    virtual void ApplyTextureSampling(GfxTextureId texture, int dimension, int filterMode, int wrapMode,
                                      int anisoLevel, bool hasMipMaps, int colorSpace) = 0;
    virtual void SetTextureUnitTransform(int unit, int dimension, int texGen, bool identity,
                                         const Matrix4x4f& matrix) = 0;
    virtual void SetPerDrawProperties(const PerDrawProperties* properties) = 0;
    virtual GpuProgram* CompileGpuProgram(const char* source, ShaderScript::SubProgram* subProgram,
                                          ShaderErrorList* errors, UsedPropertyList* used);
    virtual void BindShaderPrograms(ShaderScript::SubProgram* const* programs,
                                    const ShaderScript::PropertySheet* sheet) = 0;
    virtual bool HasBoundShaderProgram() const = 0;
    virtual void ReleaseSubProgram(ShaderScript::SubProgram* subProgram) = 0;
    virtual void SetActiveLightCount(int count) = 0;
    virtual void SetVertexLight(int index, const GfxVertexLight& light) = 0;
    virtual void SetAmbientColor(const float color[4]) = 0;
    virtual void FogOnFromSheet(int mode, const ShaderScript::VectorOrProperty& color,
                                const ShaderScript::FloatOrProperty& start, const ShaderScript::FloatOrProperty& end,
                                const ShaderScript::FloatOrProperty& density,
                                const ShaderScript::PropertySheet* sheet);
    virtual void FogOn(const GfxFogParams& fog) = 0;
    virtual void FogOff() = 0;
    virtual VBO* NewVertexBuffer() = 0;
    virtual void FreeVertexBuffer(VBO* vbo) = 0;
    virtual DynamicVBO& SharedDynamicBuffer() = 0;
    virtual void StartSkinningJobs(int jobCount);
    virtual bool QueueSkinningJob(const SkinningRequest& request, VBO* target);
    virtual void FinishSkinningJobs();
    // Static batches merge index ranges of one vertex buffer; dynamic batches
    // copy transformed vertices of several meshes into one chunk of the
    // shared dynamic buffer (GfxDeviceBatching.cpp). One of each kind is open
    // at a time. Appends that would not fit are refused with an error.
    virtual bool StartStaticBatch(const ChannelBindings& bindings, int topology);
    virtual int AppendStaticBatchRange(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte,
                                       const uint16_t* indices, uint32_t indexCount);
    virtual void DrawStaticBatch(VBO& vbo, const Matrix4x4f& matrix, int matrixKind);
    virtual bool StartDynamicBatch(const ChannelBindings& bindings, uint32_t channelMask, uint32_t maxVertices,
                                   uint32_t maxIndices, int topology);
    virtual int AppendDynamicBatchMesh(const Matrix4x4f& world, const VertexBufferData& vertices,
                                       uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t firstIndexByte, uint32_t indexCount);
    virtual void DrawDynamicBatch(int matrixKind);
    virtual void AddBatchStats(int triangles, int vertices, int draws);
    virtual GpuSkin* NewGpuSkin() { return nullptr; }
    virtual void FreeGpuSkin(GpuSkin*) {}
    virtual void RunGpuSkin(GpuSkin*) {}
    virtual void UploadGpuSkinSource(GpuSkin*) {}
    virtual void UploadGpuSkinPoses(GpuSkin*) {}
    virtual RenderSurfaceRef MakeColorSurface(GfxTextureId texture, int width, int height, int samples, int unused,
                                              int dimension, int format, uint32_t flags) = 0;
    virtual RenderSurfaceRef MakeDepthSurface(GfxTextureId texture, int width, int height, int samples, int unused,
                                              int depthFormat, uint32_t flags) = 0;
    virtual void FreeSurface(RenderSurfaceRef& surface) = 0;
    virtual void BindRenderTargets(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                                   int cubeFace) = 0;
    virtual void BindRenderTargetsFlagged(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                                          int cubeFace, uint32_t flags);
    virtual void ResolveMultisampled(RenderSurfaceRef source, RenderSurfaceRef destination) = 0;
    virtual void MarkSurfaceDiscardable(RenderSurfaceRef surface) = 0;
    virtual void NotifyTargetChange() {}
    virtual void NotifySurfaceReused(RenderSurfaceRef) {}
    virtual RenderSurfaceRef ActiveColorSurface(int index) const = 0;
    virtual RenderSurfaceRef ActiveDepthSurface() const = 0;
    virtual void SurfaceSize(RenderSurfaceRef surface, int& width, int& height) const = 0;
    virtual bool FitsRenderTextureLimits(int width, int height) const;
    virtual void AdjustSurfaceFlags(RenderSurfaceRef, uint32_t, uint32_t) {}
    virtual GfxTextureId NewTextureId();
    virtual void FreeTextureId(GfxTextureId) {}
    virtual uint32_t NativeHandleToTextureName(uintptr_t handle) const { return uint32_t(handle); }
    virtual void RegisterTextureName(GfxTextureId texture, uint32_t name);
    virtual void PushTexture2D(GfxTextureId texture, int dimension, const void* data, int dataSize, int width,
                               int height, int format, int mipCount, int uploadFlags, int skipMips, int usageMode,
                               int colorSpace) = 0;
    virtual void PushTexture2DRegion(GfxTextureId texture, const void* data, int dataSize, int mipLevel, int x, int y,
                                     int width, int height, int format, int colorSpace) = 0;
    virtual void PushTextureCube(GfxTextureId texture, const void* data, int dataSize, int faceSize, int format,
                                 int mipCount, int uploadFlags, int skipMips, int colorSpace) = 0;
    virtual void PushTexture3D(GfxTextureId texture, const void* data, int dataSize, int width, int height, int depth,
                               int format, int mipCount, int uploadFlags);
    virtual void DestroyTexture(GfxTextureId texture) = 0;
    virtual int PresentPolicy() const { return 1; }
    virtual void StartFrame() { m_InsideFrame = true; }
    virtual void FinishFrame() { m_InsideFrame = false; }
    virtual void ShowFrame() = 0;
    virtual bool IsDeviceUsable() const { return true; }
    virtual bool RecoverFromInvalidState() { return true; }
    virtual void WaitForGpuIdle() = 0;
    virtual uint32_t PlaceCpuFence() { return 0; }
    virtual uint32_t UpcomingCpuFence() const { return 0; }
    virtual void AwaitCpuFence(uint32_t) {}
    virtual void PutImmediateVertex(float x, float y, float z) = 0;
    virtual void PutImmediateNormal(float x, float y, float z) = 0;
    virtual void PutImmediateColor(float r, float g, float b, float a) = 0;
    virtual void PutImmediateTexCoordAll(float x, float y, float z) = 0;
    virtual void PutImmediateTexCoord(int unit, float x, float y, float z) = 0;
    virtual void OpenImmediateBatch(int primitive) = 0;
    virtual void CloseImmediateBatch() = 0;
    virtual bool ReadScreenPixels(int x, int y, int width, int height, uint8_t* rgba) = 0;
    virtual bool ReadBackImage(ReadbackImage& image, int x, int y, int width, int height, int destX, int destY) = 0;
    virtual void CopyScreenToTexture(RenderSurfaceRef color, RenderSurfaceRef depth, int x, int y, int width,
                                     int height) = 0;
    virtual void FlushStateForDraw(int drawKind) = 0;
    virtual bool UnitUsesPositionTexGen(int unit) const = 0;
    virtual bool UnitUsesNormalTexGen(int unit) const = 0;
    virtual bool AnyUnitUsesPositionTexGen() const = 0;
    virtual bool AnyUnitUsesNormalTexGen() const = 0;
    virtual void ClearFrameStats();
    virtual void OpenFrameStats();
    virtual void CloseFrameStats();
    virtual void StashDrawStats();
    virtual void UnstashDrawStats();
    virtual void RecreateGpuResources() = 0;
    virtual int DefaultColorTargetFormat() const { return 0; }
    virtual int DefaultHdrTargetFormat() const { return 2; }
    virtual uint32_t TextureNameFor(GfxTextureId) const { return 0; }
    virtual void ForgetCachedCombiners() {}

    // --- base data ----------------------------------------------------------
    BuiltinShaderParams& GetBuiltinParams() { return m_BuiltinParams; }
    const BuiltinShaderParams& GetBuiltinParams() const { return m_BuiltinParams; }
    GfxFrameStats& GetFrameStats() { return m_Stats; }
    const GfxFrameStats& GetFrameStats() const { return m_Stats; }
    const GfxFrameStats& GetSavedFrameStats() const { return m_SavedStats; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsRenderTargetFlipped() const { return m_FlipRenderTarget; }
    bool UsesOpenGLTextureCoords() const { return m_UsesOpenGLTextureCoords; }
    GfxRendererKind GetRenderer() const { return m_Renderer; }
    bool UsesHalfTexelOffset() const { return m_UsesHalfTexelOffset; }
    int BackBufferDepthFormat() const { return m_BackBufferDepthFormat; }
    BuiltinParamSlots* BoundParamSlots(int kind) const { return m_BoundSlots[kind]; }
    // The render texture drawn into (null: the back buffer), the running
    // total of render-texture memory and the count of screen copies; the
    // render textures keep them.
    RenderTexture* GetActiveRenderTexture() const { return m_ActiveRenderTexture; }
    void SetActiveRenderTexture(RenderTexture* texture) { m_ActiveRenderTexture = texture; }
    int64_t& RenderTextureBytes() { return m_RenderTextureBytes; }
    // Bytes of the textures uploaded to the device.
    int64_t& TextureBytes() { return m_TextureBytes; }
    int& ScreenCopyCount() { return m_ScreenCopyCount; }
    // Host clock ticks spent in the cameras' clears, summed over the run.
    int64_t& ClearTicks() { return m_ClearTicks; }
    BuiltinParamSlots& OwnParamSlots() { return m_OwnSlots; }

    // The list of buffers the device made.
    void RegisterVBO(VBO* vbo);
    void UnregisterVBO(VBO* vbo);
    void DropAllVBOBuffers();
    int RegisteredVBOCount() const;

protected:
    // Both concrete constructors end in this; also run after a context loss.
    void ResetBaseState();
    // Run by the concrete destructors.
    void DestroyBase();

    BuiltinShaderParams m_BuiltinParams;
    GfxFrameStats m_Stats;
    GfxFrameStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_FlipRenderTarget = false;
    BuiltinParamSlots* m_BoundSlots[kProgramKindCount] = {};
    BuiltinParamSlots m_OwnSlots;
    GfxRendererKind m_Renderer = kGfxRendererNull;
    bool m_UsesOpenGLTextureCoords = true; // read by camera code
    bool m_UsesHalfTexelOffset = false;    // read by camera code
    int m_BackBufferDepthFormat = 0;
    VBOListNode* m_VBOList = nullptr;
    RenderTexture* m_ActiveRenderTexture = nullptr;
    int64_t m_RenderTextureBytes = 0;
    int64_t m_TextureBytes = 0;
    int m_ScreenCopyCount = 0;
    int64_t m_ClearTicks = 0;
};

// The device in use. CurrentGfxDevice asserts there is one (and answers the
// null device after the assertion).
GfxDevice& CurrentGfxDevice();
GfxDevice* CurrentGfxDeviceUnchecked();
void SetCurrentGfxDevice(GfxDevice* device);
bool HasGfxDevice();
GfxDevice& UnderlyingGfxDevice();
// The device in use, or a process-wide null device while none is made (tools
// and start-up make textures before there is a device).
GfxDevice& CurrentGfxDeviceOrNull();

// The texture-combiner cache: while on (the vertex-lit render loop switches
// it), a device may skip applying the same combiners with the same sheet
// again. One process-wide flag, off at start.
bool TextureCombinerCacheEnabled();
void SetTextureCombinerCacheEnabled(bool enabled);

// The host's device factory (the player's CreateGfxDeviceForHost): fills the
// capabilities and makes the ES 2.0 or 1.1 device; null when none was made.
typedef GfxDevice* (*GfxDeviceFactory)();
void SetGfxDeviceFactory(GfxDeviceFactory factory);
// What the devices ask of the application host; the player fills it before
// it makes a device (tests may leave it empty: nothing is presented and the
// main surface needs no resolve).
struct GfxDeviceHostFunctions
{
    typedef void (*PresentFrame)();
    typedef bool (*SurfaceNeedsResolve)(uint32_t framebuffer);
    typedef bool (*ResolveSurfaceInto)(uint32_t framebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer,
                                       uint32_t depthTexture, uint32_t depthRenderbuffer);
    typedef void (*SurfaceSize)(int* width, int* height);
    PresentFrame presentFrame = nullptr;                    // GfxDevice::ShowFrame
    SurfaceNeedsResolve mainSurfaceNeedsMSAAResolve = nullptr; // blend colour-mask workaround, screen copies
    ResolveSurfaceInto resolveMainSurfaceMSAAInto = nullptr;   // screen copies of a multisampled main surface
    SurfaceSize mainSurfaceSize = nullptr;                     // the main surface's pixels
};
void SetGfxDeviceHostFunctions(const GfxDeviceHostFunctions& functions);
const GfxDeviceHostFunctions& GetGfxDeviceHostFunctions();

// Makes the device through the host factory, then finishes the
// capabilities and picks the colour space from the player settings.
bool StartGraphicsDevice();

// Opens a frame unless one is in progress, and finishes only what it opened.
class GfxFrameScope
{
public:
    GfxFrameScope();
    ~GfxFrameScope();
    bool IsUsable() const { return m_Usable; }
    bool Opened() const { return m_Opened; }

private:
    bool m_Usable = false;
    bool m_Opened = false;
};

// What ReloadGraphicsResources runs, filled by the layers that own the
// resources (textures, shaders, render textures).
struct GraphicsReloadFunctions
{
    void (*reloadAllTextures)(bool unload, bool reload) = nullptr;
    void (*reloadAllShaders)() = nullptr;
    void (*recreateAllRenderTextures)() = nullptr;
};
void SetGraphicsReloadFunctions(const GraphicsReloadFunctions& functions);
const GraphicsReloadFunctions& GetGraphicsReloadFunctions();
enum
{
    kReloadRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4
};
void ReloadGraphicsResources(int flags);

// The indices one static batch may hold; callers stop appending before it.
uint32_t StaticBatchIndexCapacity();
// What the batches hold now (for the statistics and tests).
uint32_t StaticBatchIndexCount();
const uint16_t* StaticBatchIndices();
uint32_t DynamicBatchIndexCount();
uint32_t DynamicBatchVertexCount();
// Frees the static batch's index buffer (with the device).
void FreeStaticBatchBuffer();

// 0 without depth, 1 for up to 16 bits, 2 otherwise.
int DepthBitsToDepthFormat(int bits);

// A cube (shape 0) or a dodecahedron (shape 1) through immediate mode.
void DrawBuiltinShapeImmediate(GfxDevice& device, float x, float y, float z, float size, int shape);
