#pragma once
// Records, handles and fixed-value enumerations that cross the graphics
// device interface. The enumeration values are stored by shader assets and
// the shader pass state, so their order never changes.
#include <cstdint>

// Engine-side texture identifier; the texture-ID map gives its GL name.
typedef int32_t GfxTextureId;

// A colour or depth surface of a render texture or of the back buffer; the
// record behind it belongs to the device. Null: no surface (the back buffer
// when bound).
// The devices' surface records derive from it.
struct RenderSurfaceBase
{
};
typedef RenderSurfaceBase* RenderSurfaceRef;

enum GfxRendererKind
{
    kGfxRendererNull = 4,
    kGfxRendererGLES = 7,   // OpenGL ES 1.1
    kGfxRendererGLES20 = 8, // OpenGL ES 2.0
};

enum CompareFunction
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
    kFuncCount
};

enum StencilOp
{
    kStencilOpKeep = 0,
    kStencilOpZero,
    kStencilOpReplace,
    kStencilOpIncrSat,
    kStencilOpDecrSat,
    kStencilOpInvert,
    kStencilOpIncrWrap,
    kStencilOpDecrWrap,
    kStencilOpCount
};

enum BlendFactor
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
    kBlendFactorCount
};

enum BlendOp
{
    kBlendOpAdd = 0,
    kBlendOpSub,
    kBlendOpRevSub,
    kBlendOpMin,
    kBlendOpMax,
    kBlendOpCount
};

enum CullMode
{
    kCullOff = 0,
    kCullFront,
    kCullBack,
    kCullCount
};

enum TextureDimension
{
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
};

enum TextureFilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear,
    kTexFilterTrilinear
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp
};

enum TexGenMode
{
    kTexGenDisabled = 0,
    kTexGenSphereMap,
    kTexGenObject,
    kTexGenEyeLinear,
    kTexGenCubeReflect,
    kTexGenCubeNormal,
    kTexGenCount
};

enum FogMode
{
    kFogDisabled = 0,
    kFogLinear,
    kFogExp,
    kFogExp2,
    kFogModeCount
};

enum ImmediatePrimitive
{
    kImmediateTriangles = 0,
    kImmediateTriangleStrip,
    kImmediateQuads,
    kImmediateLines
};

enum ClearFlags
{
    kClearColor = 1,
    kClearDepth = 2,
    kClearStencil = 4,
    kClearAll = 7
};

// Model-matrix kind: bits 0-1 the normalize mode, bit 2 mirrored.
enum ModelMatrixKind
{
    kNormalizeNone = 0,
    kNormalizeUniformScale = 1,
    kNormalizeModeMask = 3,
    kModelMatrixMirrored = 4
};

// Colour-material modes of fixed-function lighting.
enum ColorMaterialMode
{
    kColorMaterialDisabled = 0,
    kColorMaterialEmission,
    kColorMaterialAmbientAndDiffuse
};

// The shapes DrawBuiltinShapeImmediate knows.
enum ImmediateShape
{
    kShapeCube = 0,
    kShapeDodecahedron = 1
};

struct GfxBlendDesc
{
    int32_t srcBlend = kBlendOne;
    int32_t dstBlend = kBlendZero;
    int32_t srcBlendAlpha = kBlendOne;
    int32_t dstBlendAlpha = kBlendZero;
    int32_t blendOp = kBlendOpAdd;
    int32_t blendOpAlpha = kBlendOpAdd;
    int32_t renderTargetWriteMask = 15; // bit 3 red, 2 green, 1 blue, 0 alpha
    int32_t alphaTest = kFuncDisabled;
    int32_t reserved = 0; // part of the key; no device reads it
    bool operator==(const GfxBlendDesc&) const = default;
};

struct GfxDepthDesc
{
    uint8_t depthWrite = 1;
    int32_t depthFunc = kFuncLEqual;
    bool operator==(const GfxDepthDesc&) const = default;
};

struct GfxStencilDesc
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    int32_t stencilFuncFront = kFuncAlways;
    int32_t stencilPassOpFront = kStencilOpKeep;
    int32_t stencilFailOpFront = kStencilOpKeep;
    int32_t stencilZFailOpFront = kStencilOpKeep;
    int32_t stencilFuncBack = kFuncAlways;
    int32_t stencilPassOpBack = kStencilOpKeep;
    int32_t stencilFailOpBack = kStencilOpKeep;
    int32_t stencilZFailOpBack = kStencilOpKeep;
    bool operator==(const GfxStencilDesc&) const = default;
};

struct GfxRasterDesc
{
    int32_t cullMode = kCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    bool operator==(const GfxRasterDesc&) const = default;
};

struct GfxFogParams
{
    int32_t mode = kFogDisabled;
    float color[4] = {0, 0, 0, 0};
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
};

struct GfxVertexLight
{
    float position[4] = {0, 0, 0, 0}; // a direction for a directional light
    float spotDirection[4] = {0, 0, 0, 0};
    float color[4] = {0, 0, 0, 0};
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = 0.0f; // degrees; 0 or less: not a spot
    int32_t type = 0;       // 0 spot, 1 directional, 2 point
};

// Device-owned state objects; one per distinct description, kept until the
// device is destroyed.
struct BlendStateObject
{
    GfxBlendDesc desc;
};
struct DepthStateObject
{
    GfxDepthDesc desc;
};
struct StencilStateObject
{
    GfxStencilDesc desc;
};
struct RasterStateObject
{
    GfxRasterDesc desc;
};

// Field-by-field orders of the description records (the state-object maps).
struct GfxDescLess
{
    bool operator()(const GfxBlendDesc& a, const GfxBlendDesc& b) const;
    bool operator()(const GfxDepthDesc& a, const GfxDepthDesc& b) const;
    bool operator()(const GfxStencilDesc& a, const GfxStencilDesc& b) const;
    bool operator()(const GfxRasterDesc& a, const GfxRasterDesc& b) const;
};

enum VertexInputChannel
{
    kVertexChannelVertex = 0,
    kVertexChannelNormal,
    kVertexChannelColor,
    kVertexChannelTexCoord0,
    kVertexChannelTexCoord1,
    kVertexChannelTangent,
    kVertexChannelCount
};

// The channel's name in shader bindings ("VERTEX" … "TANGENT"); -1 when the
// name (compared upper-cased) is none of the six.
int VertexInputChannelFromName(const char* name);

// The vertex-input bindings of a shader pass: which channel feeds which
// target slot.
struct ChannelBindings
{
    enum
    {
        kTargetSlotCount = 29,
        kUnbound = 255
    };
    uint32_t targetMask;
    uint32_t sourceMask;
    uint8_t channels[kTargetSlotCount];
    uint8_t isDefault;

    ChannelBindings() { Reset(); }
    void Reset();
    void Bind(int source, int target);
    void Unbind(int target);
    void RecheckDefault();
    // The target slot a channel has when bindings are the default ones.
    static int DefaultTarget(int channel);
};
