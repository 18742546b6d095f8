#pragma once
// What the running GL driver offers: one process-wide record, given its
// defaults at program start, filled by the device factory before the device
// is made and finished by ComputeLightPrePassSupport; only read afterwards.
#include <cstdint>
#include "Runtime/Utilities/EngineString.h"

enum
{
    kTexFormatCount = 48,       // indexed by texture format code
    kRenderTextureFormatCount = 20 // indexed by render-texture format code
};

enum NonPowerOfTwoSupport
{
    kNPOTNone = 0,
    kNPOTRestricted = 1, // no mip chain and no repeat wrapping
    kNPOTFull = 2
};

struct GfxDeviceCaps
{
    // Driver identification (QueryDriverStrings).
    EngineString rendererString;
    EngineString vendorString;
    EngineString versionString;
    EngineString fixedVersionString;
    EngineString driverVersionString;
    int32_t vendorID;
    int32_t rendererID;

    int32_t shaderCaps; // 30: programmable with what the light pre-pass needs
    float videoMemoryMB;
    int32_t maxLights;
    int32_t maxAnisoLevel;
    int32_t maxTexUnits;
    int32_t maxTexCoords;
    int32_t maxTexImageUnits;
    int32_t maxTextureSize;
    int32_t maxCubeMapSize;
    int32_t maxRenderTextureSize;
    int32_t maxMRTs;

    bool hasAnisoFilter;
    bool hasMipLevelBias;
    bool hasMipMaxLevel;
    bool hasMultiSampleShaderFlag; // read by shader code
    bool hasRenderingPathChoice;   // read by the camera's rendering-path choice
    bool hasMultiSample;
    bool hasMultisampledRenderToTexture;
    // Read by the shader pass state: blend colour factors on either side,
    // separate alpha blending, subtract and reverse-subtract operations.
    bool hasPassStateFlags[3];
    bool hasBlendMinMax;
    bool hasImageDecodeFlag; // read by texture image decoding
    bool hasAutoMipMapGeneration; // mip-mapped render textures
    bool supportsTextureFormat[kTexFormatCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCount];
    bool hasRenderToCubemap;
    bool has3DTexture;
    int32_t npot;
    int32_t npotRT;
    bool hasSRGBReadWrite;
    bool hasRenderToTexture;
    bool hasShadowFlag0; // read by the shadow code
    bool hasStencil;
    bool hasRenderTargetStencil;
    bool hasNativeDepthTexture;
    bool hasStencilInDepthTexture;
    bool hasNativeShadowMap;
    // The forward path collects the main directional light's shadows into a
    // screen-space texture (else the map itself is sampled by the receivers).
    bool collectsScreenSpaceShadows;
    bool hasTiledGPU;
    bool hasTwoSidedStencil;
    bool hasHighPrecisionVertexHalf; // half-float vertices
    bool meshColorFlag;  // read by the mesh colour code
    bool fontFlag;       // read by the font code
    bool hasPrePassRenderLoop;
    // Lightmapped vertex-lit objects take their RGBM-encoded lightmap passes
    // (neither ES device sets it).
    bool prefersRGBMLightmaps;

    // Read only by the ES 1.1 device, its vertex buffers and its surfaces.
    bool gles1HasVertexArrayObject;
    bool gles1HasDepth24;
    bool gles1IsPowerVR;
    bool gles1IsAdreno;

    int32_t gles20MaxAttributes;
    int32_t gles20MaxVaryings;
    int32_t gles20MaxSamples;
    bool gles20HasHighpFloatInFragment;
    bool gles20UseOneMappedBuffer;
    bool gles20IsPvrOrAdreno;
    bool gles20UseClientArrays;
    bool gles20UseClientMemoryIndices;
    bool gles20LinkFlag; // read by program linking
    bool gles20HasDepth24;
    bool gles20HasVertexArrayObject;
    bool gles20HasMapBuffer;
    bool gles20HasDebugMarkers;
    bool gles20HasDiscard;
    bool gles20HasHalfFloatLinearFilter;
    bool gles20HasAppleMSAA;
    bool gles20HasImgMSAA;
    bool gles20NeedsFullColorMask; // full colour mask while blending on some targets
    bool gles20IsMali;
    bool gles20IsAdreno;
    bool gles20HasNonLinearDepth;
    bool gles20HasDrawBuffers;
    bool gles20HasAlphaTestQCOM;
    bool screenFlag;       // read by the screen code
    bool rulesOutSoftShadows; // soft shadows are never drawn
    bool batchingFlag;     // read by mesh batching
    bool noShadowMapFiltering;   // shadow maps are always sampled point-filtered
    bool noNativeSpotShadowMaps; // spot lights keep depth maps where native shadow maps exist
    // Set on both OpenGL ES devices: passes may lack a vertex or a fragment
    // program, and grab passes can copy the render target.
    bool allowsPassesWithoutBothPrograms;
    bool hasGrabPass;

    // Clears the record and sets the values it holds before any device fills it.
    void InitializeDefaults();
};

GfxDeviceCaps& GetGfxDeviceCaps();

// Whether the device samples non-power-of-two textures: fully (`full`), or at all.
bool NonPowerOfTwoSupported(bool full);
// Whether the lit loops draw "VERTEXLMRGBM" passes in place of "VERTEXLM":
// the device's preference, given at least 3 texture units.
bool RGBMLightmapsPreferred();
