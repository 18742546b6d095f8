#pragma once
// The graphics device of OpenGL ES 1.1 contexts: the fixed pipeline. Texture
// stages become texture-environment combiners, texture-coordinate generation
// is fed positions or normals through the texture matrices, and lighting,
// material, fog and matrices go to GL's own. Every GL state it sets is cached
// so that a setting that changes nothing costs no GL call. No shader
// programs, cube or 3D textures, GPU skinning or multisampling. Main thread
// only.
#include <map>
#include "Runtime/GfxDevice/GlesDeviceBase.h"
#include "Runtime/GfxDevice/opengles11/ImmediateGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceCapsGLES20.h"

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

struct StateBlockGLES : GlesStateBlock
{
    GLuint framebuffer = 0; // the one render-texture framebuffer; 0 until needed

    int depthFunc;          // CompareFunction
    int blending;
    int lighting;
    TextureUnitStateGLES units[kTextureUnitCountGLES];
    LightStateGLES lights[kVertexLightCountGLES];

    // Every cached value unknown, every unit and light off in GL, the front
    // face applied again.
    void Invalidate();
};

// The handle of MakeTextureCombiners: the stages (a copy; the caller's array
// may not outlive the pass).
struct TextureCombinersGLES : TextureCombinersHandle
{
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

class GfxDeviceGLES : public GlesDeviceBase
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // --- the state cache and blending -----------------------------------------
    void DropStateCache() override;
    void ApplyBlendState(const BlendStateObject* state, float alphaRef) override;

    // --- matrices: GL's own ----------------------------------------------------
    void LoadViewMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& ViewMatrix() const override { return m_View; }
    void LoadModelMatrix(const Matrix4x4f& matrix) override;
    void LoadProjectionMatrix(const Matrix4x4f& matrix) override;
    void CopyModelViewMatrix(Matrix4x4f& out) const override;

    // --- lighting, material and fog: GL's own ----------------------------------
    void SetFixedLighting(bool on, bool separateSpecular, int colorMaterial) override;
    void SetMaterialColors(const float ambient[4], const float diffuse[4], const float specular[4],
                           const float emission[4], float shininess) override;
    void SetConstantColor(const float color[4]) override;
    void SetAmbientColor(const float color[4]) override;
    void SetActiveLightCount(int count) override;
    void SetVertexLight(int index, const GfxVertexLight& light) override;
    void FogOn(const GfxFogParams& fog) override;
    void FogOff() override;

    // --- texture units and combiners -------------------------------------------
    void BindTextureToUnit(int shaderStage, int unit, int samplerUnit, GfxTextureId texture, int dimension,
                           float mipBias) override;
    void SetTextureUnitTransform(int unit, int dimension, int texGen, bool identity,
                                 const Matrix4x4f& matrix) override;
    bool UnitUsesPositionTexGen(int unit) const override;
    bool UnitUsesNormalTexGen(int unit) const override;
    TextureCombinersHandle* MakeTextureCombiners(int stageCount, const TexEnvStageDesc* stages) override;
    void FreeTextureCombiners(TextureCombinersHandle*& handle) override;
    void ApplyTextureCombiners(TextureCombinersHandle* handle, const ShaderScript::PropertySheet* sheet) override;
    void ForgetCachedCombiners() override;
    // The texture matrices of the units' coordinate generation.
    void FlushStateForDraw(int drawKind) override;

    // --- no programs, cube textures or HDR targets -----------------------------
    void BindShaderPrograms(ShaderScript::SubProgram* const* programs,
                            const ShaderScript::PropertySheet* sheet) override;
    bool HasBoundShaderProgram() const override { return false; }
    void SetPerDrawProperties(const PerDrawProperties*) override {}
    void PushTextureCube(GfxTextureId texture, const void* data, int dataSize, int faceSize, int format,
                         int mipCount, int uploadFlags, int skipMips, int colorSpace) override;
    int DefaultHdrTargetFormat() const override { return DefaultColorTargetFormat(); }

    // --- render surfaces (RenderTexturesGLES.h) ------------------------------
    RenderSurfaceRef MakeColorSurface(GfxTextureId texture, int width, int height, int samples, int unused,
                                      int dimension, int format, uint32_t flags) override;
    RenderSurfaceRef MakeDepthSurface(GfxTextureId texture, int width, int height, int samples, int unused,
                                      int depthFormat, uint32_t flags) override;
    void ResolveMultisampled(RenderSurfaceRef, RenderSurfaceRef) override {}
    void MarkSurfaceDiscardable(RenderSurfaceRef) override {}
    void CopyScreenToTexture(RenderSurfaceRef color, RenderSurfaceRef depth, int x, int y, int width,
                             int height) override;

    StateBlockGLES& State() { return m_State; }
    const StateBlockGLES& State() const { return m_State; }
    const ImmediateBufferGLES& Immediate() const { return m_Immediate; }
    // The render-texture framebuffer, made on first use.
    GLuint EnsureFramebufferNameGLES();

private:
    void SendDepthState(const GlesDepthState& state) override;
    void NoteDepthTestOff() override;
    void SendStencilState(const GlesStencilState& state, int stencilRef) override;
    // GL_NORMALIZE or GL_RESCALE_NORMAL (mode 1), or neither (0).
    void SendNormalizeMode(int normalizeMode) override;
    // GL_TEXTURE_2D: the only kind of texture this device samples.
    GLenum SamplerTarget(int) const override;
    // The first colour target only, on the device's one framebuffer.
    bool SetRenderTargets(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                          int cubeFace) override;
    VBO* MakeVertexBuffer() override;
    DynamicVBO* MakeSharedDynamicBuffer() override;
    void ForgetTextureOnUnits(uint32_t name) override;
    void SetUnitTexGenMasks(int unit);
    void DisableUnit(int unit);

    StateBlockGLES m_State;
    const TextureCombinersHandle* m_LastCombiners = nullptr;
    const ShaderScript::PropertySheet* m_LastSheet = nullptr;
    float m_CurrentAlphaRef = -1.0f;
    ImmediateBufferGLES m_Immediate;
    Matrix4x4f m_View;
};

// The device in use when it is the ES 1.1 device, else null.
GfxDeviceGLES* CurrentDeviceGLES();
