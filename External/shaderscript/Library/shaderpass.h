#pragma once
// One drawing pass of a subshader: its render state (four device state
// objects, fixed-function lighting, colours and fog, up to five programs), its
// fixed-function texture stages, vertex channel bindings, tags and light mode;
// or a grab pass, which copies the render target into a texture that shaders
// then read. Passes are shared between subshaders by reference count.
#include <cstdint>
#include <map>
#include <string>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamSet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Camera;
class RenderTexture;

namespace ShaderScript
{
class Program;

typedef std::map<int, int> TagMap; // tag ID to value ID

// Light modes: the values of a pass's LIGHTMODE tag.
enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeCount
};
// "ALWAYS" ... "SHADOWCOLLECTOR".
const char* LightModeName(int mode);

// The render state of a normal pass, applied before each draw.
class PassRenderState
{
public:
    enum
    {
        kProgramSlotCount = 6 // 0 unused, 1 "vp", 2 "fp", 3 "gp", 4 "hp", 5 "dp"
    };
    PassRenderState();
    ~PassRenderState() { ReleasePrograms(); }
    PassRenderState(const PassRenderState&) = delete;
    PassRenderState& operator=(const PassRenderState&) = delete;

    // Answers the program's channel mask, or 0 when the program is null or
    // unusable (an unusable one marks the state unusable).
    uint32_t SetProgram(int slot, Program* program);
    void ReleasePrograms();
    bool UsesShadowKeywords() const;
    bool IsSupported() const;
    // Applies everything to the current device; answers the vertex program
    // variant's channel bindings, or null.
    const ChannelBindings* Apply(const PropertySheet* sheet);
    Program* GetProgram(int slot) const { return programs[slot]; }

    BlendStateObject* blendState = nullptr;
    DepthStateObject* depthState = nullptr;
    RasterStateObject* rasterState = nullptr;
    StencilStateObject* stencilState = nullptr;
    FloatOrProperty alphaTestRef;
    FloatOrProperty shininess;
    bool lighting = false;
    bool alphaToMask = false;
    VectorOrProperty color{0, 0, 0, 1};
    VectorOrProperty diffuse{0, 0, 0, 1};
    VectorOrProperty ambient{0, 0, 0, 1};
    VectorOrProperty specular{0, 0, 0, 1};
    VectorOrProperty emission{0, 0, 0, 1};
    bool separateSpecular = false;
    FloatOrProperty stencilRef;
    FloatOrProperty fogStart;
    FloatOrProperty fogEnd{1.0f, kShaderPropNone};
    FloatOrProperty fogDensity{1.0f, kShaderPropNone};
    VectorOrProperty fogColor{0, 0, 0, 0};
    int fogMode = 0; // -1: the global fog mode
    int colorMaterial = kColorMaterialDisabled;
    Program* programs[kProgramSlotCount] = {};
    bool unusableProgram = false;
};

class Pass
{
public:
    enum Kind
    {
        kNormal = 0,
        kGrab = 2
    };
    explicit Pass(int kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_RefCount; }
    // The last release destroys the pass.
    void Release();
    int RefCount() const { return m_RefCount; }

    // The light mode from the tags (stored in the light-mode word, with bit 0
    // for "SOFTVEGETATION" in REQUIREOPTIONS).
    int ParseLightMode();
    // Finishes the channel bindings; answers the source channels the pass reads.
    uint32_t ComputeChannels(const PropertySheet* sheet);
    // Whether the device runs the pass; a normal pass makes its texture
    // combiners once here.
    bool IsSupported(const PropertySheet* sheet);
    // The bindings the draw must use, or null (grab pass).
    const ChannelBindings* Apply(const PropertySheet* sheet);
    void ReleaseDeviceResources();
    // Hash of the pass, the keyword mask and the values its programs read.
    uint32_t StateHash(const ShaderKeywordSet& keywords, const PropertySheet* sheet);

    int GetKind() const { return m_Kind; }
    PassRenderState& GetState() { return m_State; }
    const PassRenderState& GetState() const { return m_State; }
    ChannelBindings& GetChannels() { return m_Channels; }
    const ChannelBindings& GetChannels() const { return m_Channels; }
    uint32_t GetProgramChannelMask() const { return m_ProgramChannelMask; }
    void AddProgramChannelMask(uint32_t mask) { m_ProgramChannelMask |= mask; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    // Takes an array made with new[].
    void SetTextureStages(int count, TextureStage* stages);
    int GetStageCount() const { return m_StageCount; }
    const TextureStage& GetStage(int i) const { return m_Stages[i]; }
    TextureCombinersHandle* GetCombiners() const { return m_Combiners; }
    int GetLightModeWord() const { return m_LightModeWord; }
    TagMap& GetTags() { return m_Tags; }
    const TagMap& GetTags() const { return m_Tags; }
    // The value ID of the tag, or -1.
    int GetTag(int tag) const;
    int GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int id) { m_GrabTextureName = id; }
    UsedPropertyList& GetUsedProperties() { return m_UsedProperties; }
    const UsedPropertyList& GetUsedProperties() const { return m_UsedProperties; }

private:
    ~Pass();
    void BuildDefaultChannels(const PropertySheet* sheet);
    void ApplyGrab();

    PassRenderState m_State;
    ChannelBindings m_Channels;
    uint32_t m_ProgramChannelMask = 0;
    std::string m_Name;
    int m_Kind;
    int m_StageCount = 0;
    TextureStage* m_Stages = nullptr;
    TextureCombinersHandle* m_Combiners = nullptr;
    int m_RefCount = 1;
    int m_LightModeWord = 0;
    TagMap m_Tags;
    int m_GrabTextureName = kShaderPropNone;
    UsedPropertyList m_UsedProperties;
};

// While clear, passes apply no stencil state.
extern bool gPassStencilSwitch;

// What a grab pass needs of the camera being rendered and of the temporary
// render-texture pool; the camera and texture layers fill it. Until then no
// camera is found and a grab pass does nothing.
struct GrabCameraInfo
{
    RenderTexture* target = nullptr; // null: the back buffer
    int targetWidth = 0, targetHeight = 0;
    float pixelRect[4] = {0, 0, 0, 0}; // x, y, width, height
    Matrix4x4f projection;
    bool hdr = false;
};
struct GrabPassHooks
{
    // The camera being rendered, or null.
    Camera* (*currentCamera)() = nullptr;
    void (*describeCamera)(Camera* camera, GrabCameraInfo& out) = nullptr;
    // A temporary render texture (size, depth argument, colour format, flags,
    // read/write mode, antialiasing), or null.
    RenderTexture* (*getTemporary)(int width, int height, int depth, int format, int flags, int readWrite,
                                   int antiAliasing) = nullptr;
    void (*releaseTemporary)(RenderTexture* texture) = nullptr;
    // Copies the camera's render-target rectangle from the current framebuffer
    // into the texture and gives it the texel-size sign of an unflipped
    // projection.
    void (*copyFramebuffer)(Camera* camera, RenderTexture* texture) = nullptr;
    // Bilinear filtering, then the texture becomes the global shader texture
    // of the property; answers the global sheet's environment of it.
    ShaderTexEnv* (*publishGlobal)(RenderTexture* texture, int propertyId) = nullptr;
};
void SetGrabPassHooks(const GrabPassHooks& hooks);
const GrabPassHooks& GetGrabPassHooks();

// The grab textures of this camera render go back to the pool.
void ReleaseGrabPassTextures();
// The pool destroyed every temporary texture: forget them without releasing.
void ForgetGrabPassTextures();
// What the grabs of this render hold (for the render loops and tests).
RenderTexture* DefaultGrabTexture();
int NamedGrabTextureCount();
} // namespace ShaderScript
