#pragma once
// The graphics device of OpenGL ES 2.0 contexts: a cache of the GL state it
// has set (so repeated settings cost nothing), the state objects, and the
// fixed-function state (matrices, lights, material, fog, texture units) that
// the generated programs read through the built-in shader parameters. Right
// before each draw FlushStateForDraw picks the program and sends the
// built-in uniforms (GfxDeviceGLES20Draw.cpp). Main thread only.
#include <map>
#include <vector>
#include "Runtime/GfxDevice/GlesDeviceBase.h"
#include "Runtime/GfxDevice/GlesTextureUpload.h"
#include "Runtime/GfxDevice/PerDrawProperties.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionShaderGLES20.h"
#include "Runtime/GfxDevice/opengles20/ImmediateGLES20.h"

class DynamicGLES2VBO;
class GlslGpuProgramGLES20;
class GfxDeviceGLES20;


struct TextureUnitStateGLES20
{
    int64_t textureName;  // GL name; -1 not yet set
    int dimension;        // TextureDimension, 0 none
    uint32_t colorCombiner; // -1 cleared
    uint32_t alphaCombiner;
    float color[4];       // constant (environment) colour
    int texGen;           // TexGenMode; -1 not yet set
    Matrix4x4f matrix;
    float mipBias;        // kept for a caller that might read it; the device does not
    bool identityMatrix;
    bool projective;      // the matrix's last row is not (0, 0, 0, 1)
    bool positionTexGen;
    bool normalTexGen;

    void Invalidate();
};

enum
{
    kTextureUnitCountGLES20 = 8,
    kVertexLightCountGLES20 = 8
};

// The shininess is kept x 128.
struct StateBlockGLES20 : GlesStateBlock
{
    // Scratch framebuffers of the render surfaces; 0 until first needed.
    GLuint framebuffers[2] = {0, 0};

    GLint depthFunc;      // kGlesDepthTestOff: the depth test is off
    int blendingEnabled;
    GLint blendOp, blendOpAlpha;
    uint8_t lighting;
    uint8_t separateSpecular;

    TextureUnitStateGLES20 units[kTextureUnitCountGLES20];
    int unitsInUse;
    int activeLightCount;
    int lightTypes[kVertexLightCountGLES20];

    // The program a shader pass bound and the sheet given with it.
    ShaderScript::SubProgram* boundProgram = nullptr;
    const ShaderScript::PropertySheet* boundSheet = nullptr;

    // The renderer's per-draw values, emptied after each draw.
    std::vector<float> perDrawValues;
    std::vector<PerDrawPropertyRecord> perDrawRecords;

    StateBlockGLES20();
    StateBlockGLES20(const StateBlockGLES20&) = delete;
    StateBlockGLES20& operator=(const StateBlockGLES20&) = delete;

    // Every cached value to "not yet set", so the next setting always
    // reaches GL.
    void Invalidate();
};

// Fills the capabilities and makes the device. Called by the host factory for
// API level 2.
GfxDevice* MakeGfxDeviceGLES20();

class GfxDeviceGLES20 : public GlesDeviceBase
{
public:
    GfxDeviceGLES20();
    ~GfxDeviceGLES20() override;

    void DropStateCache() override;
    void ApplyBlendState(const BlendStateObject* state, float alphaRef) override;
    void LoadModelMatrix(const Matrix4x4f& matrix) override;
    void LoadViewMatrix(const Matrix4x4f& matrix) override;
    void LoadProjectionMatrix(const Matrix4x4f& matrix) override;
    void CopyModelViewMatrix(Matrix4x4f& out) const override;
    const Matrix4x4f& ViewMatrix() const override;
    void SetFixedLighting(bool on, bool separateSpecular, int colorMaterial) override;
    void SetMaterialColors(const float ambient[4], const float diffuse[4], const float specular[4],
                           const float emission[4], float shininess) override;
    void SetConstantColor(const float color[4]) override;
    TextureCombinersHandle* MakeTextureCombiners(int stageCount, const TexEnvStageDesc* stages) override;
    void FreeTextureCombiners(TextureCombinersHandle*& handle) override;
    void ApplyTextureCombiners(TextureCombinersHandle* handle, const ShaderScript::PropertySheet* sheet) override;
    void BindTextureToUnit(int shaderStage, int unit, int samplerUnit, GfxTextureId texture, int dimension,
                           float mipBias) override;
    void SetTextureUnitTransform(int unit, int dimension, int texGen, bool identity,
                                 const Matrix4x4f& matrix) override;
    void SetPerDrawProperties(const PerDrawProperties* properties) override;
    void BindShaderPrograms(ShaderScript::SubProgram* const* programs,
                            const ShaderScript::PropertySheet* sheet) override;
    bool HasBoundShaderProgram() const override { return m_State.boundProgram != nullptr; }
    void SetActiveLightCount(int count) override;
    void SetVertexLight(int index, const GfxVertexLight& light) override;
    void SetAmbientColor(const float color[4]) override;
    void FogOn(const GfxFogParams& fog) override;
    void FogOff() override;
    void StartFrame() override;
    void FlushStateForDraw(int drawKind) override;
    bool UnitUsesPositionTexGen(int unit) const override;
    bool UnitUsesNormalTexGen(int unit) const override;
    int DefaultHdrTargetFormat() const override;

    // --- render surfaces (RenderSurfaceGLES20.h) -----------------------------
    RenderSurfaceRef MakeColorSurface(GfxTextureId texture, int width, int height, int samples, int unused,
                                      int dimension, int format, uint32_t flags) override;
    RenderSurfaceRef MakeDepthSurface(GfxTextureId texture, int width, int height, int samples, int unused,
                                      int depthFormat, uint32_t flags) override;
    void ResolveMultisampled(RenderSurfaceRef source, RenderSurfaceRef destination) override;
    void MarkSurfaceDiscardable(RenderSurfaceRef surface) override;
    void CopyScreenToTexture(RenderSurfaceRef color, RenderSurfaceRef depth, int x, int y, int width,
                             int height) override;

    // --- texture upload (TexturesGLES20.h) ------------------------------------
    void PushTextureCube(GfxTextureId texture, const void* data, int dataSize, int faceSize, int format,
                         int mipCount, int uploadFlags, int skipMips, int colorSpace) override;

    // --- what the programs, surfaces and the host path use -------------------
    StateBlockGLES20& State() { return m_State; }
    const StateBlockGLES20& State() const { return m_State; }
    // The state block's depth-buffer format from the bound framebuffer.
    void ReadBackBufferDepthFormat();

private:
    void SendDepthState(const GlesDepthState& state) override;
    void NoteDepthTestOff() override;
    void SendStencilState(const GlesStencilState& state, int stencilRef) override;
    // GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP; 0 for any other dimension.
    GLenum SamplerTarget(int dimension) const override;
    void ForgetLostContextObjects() override;
    // No colours given: the back buffer.
    bool SetRenderTargets(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                          int cubeFace) override;
    VBO* MakeVertexBuffer() override;
    DynamicVBO* MakeSharedDynamicBuffer() override;
    void ForgetTextureOnUnits(uint32_t name) override;
    void UpdateTexGenMasks(int unit);
    void ComputeModelView() const;
    void SendBuiltinObjectMatrices(const BuiltinParamSlots& slots, UniformValueCache& cache);
    void SendPerDrawProperties(GpuProgramParamSet& params, UniformValueCache& cache);
    bool MainSurfaceNeedsResolve() const;
    // Render surfaces, upload and immediate-mode pieces the rest calls.
    void ClearTiledTargetsAtFrameStart();
    void ClearFramebufferCache();
    void ResetImmediateBuffer();

    StateBlockGLES20 m_State;
    mutable Matrix4x4f m_ModelView;
    mutable uint32_t m_MatrixDirty = 0; // bit 0 model, bit 1 view, bit 2 projection
    ImmediateBuffer m_Immediate;

public:
    const ImmediateBuffer& Immediate() const { return m_Immediate; }
};

enum
{
    kMatrixDirtyModel = 1,
    kMatrixDirtyView = 2,
    kMatrixDirtyProjection = 4
};

// The GL name of a scratch framebuffer, generated on first use when the
// device renders to textures.
GLuint EnsureFramebufferName(GLuint& name);
void ReadBackBufferDepthFormat(GfxDevice& device);
void ReadBackBufferDepthFormatOfDevice();
// On the device in use, through its state cache when it is a GLES device.
void DisableDepthTestCached();

// Draw preparation (GfxDeviceGLES20Draw.cpp).
void BuildFixedFunctionKey(const StateBlockGLES20& state, FixedFunctionKey& key, int fogMode);
// Every generated shader and program of the three caches, deleted.
void ClearGeneratedProgramCaches();
// Sizes of the three caches (vertex shaders, fragment shaders, programs).
void GeneratedProgramCacheSizes(size_t& vertex, size_t& fragment, size_t& programs);
