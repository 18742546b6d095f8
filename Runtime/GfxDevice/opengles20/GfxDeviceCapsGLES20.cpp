/*
 * Finds out what the current OpenGL ES 2.0 context can do and writes the answers into a
 * GfxDeviceCaps. Most answers come from extension names, integer queries and the GPU
 * classification, some are fixed values, and a few render texture formats are tested by attaching
 * a small texture to a framebuffer. The code needs a current context, since it both queries and
 * creates GL objects. Driver strings and extension entry points are loaded first because later
 * answers depend on them.
 */
#include "Runtime/GfxDevice/opengles20/GfxDeviceCapsGLES20.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include "Runtime/GfxDevice/GlesExtensions.h"

FormatProbe::FormatProbe()
{
    // The constructor is about to bind its own framebuffer and renderbuffer, so the caller's
    // bindings are read first for the destructor to put back.
    GLES_CALL(GetIntegerv, GL_FRAMEBUFFER_BINDING, &m_SavedFramebuffer);
    GLES_CALL(GetIntegerv, GL_RENDERBUFFER_BINDING, &m_SavedRenderbuffer);
    GLES_CALL(GenFramebuffers, 1, &m_Framebuffer);
    GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, m_Framebuffer);
    GLES_CALL(GenRenderbuffers, 1, &m_Depth);
    GLES_CALL(BindRenderbuffer, GL_RENDERBUFFER, m_Depth);
    // Depth storage is 8 by 8 to match the texture in ProbeRenderTextureFormat. ES 2.0 reports a
    // framebuffer as incomplete when its attachments differ in size, so the two sizes must change
    // together.
    GLES_CALL(RenderbufferStorage, GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 8, 8);
    GLES_CALL(GenTextures, 1, &m_Texture);
}

FormatProbe::~FormatProbe()
{
    // Detaching acts on whichever framebuffer is bound, so it has to come before the saved
    // framebuffer is bound again. The probe's objects are deleted last, when they are no longer
    // bound.
    GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, GLuint(m_SavedFramebuffer));
    GLES_CALL(BindRenderbuffer, GL_RENDERBUFFER, GLuint(m_SavedRenderbuffer));
    GLES_CALL(DeleteTextures, 1, &m_Texture);
    GLES_CALL(DeleteRenderbuffers, 1, &m_Depth);
    GLES_CALL(DeleteFramebuffers, 1, &m_Framebuffer);
}

// Gives the shared texture a new 8 by 8 image and asks the driver whether it forms a complete
// framebuffer together with the 16-bit depth buffer. It relies on the constructor having left
// m_Framebuffer bound, and one probe object can serve several formats in turn.
bool FormatProbe::ProbeRenderTextureFormat(GLenum internalFormat, GLenum format, GLenum type)
{
    GLES_CALL(BindTexture, GL_TEXTURE_2D, m_Texture);
    // Only level 0 gets an image, and the default minification filter expects mipmaps, so without
    // this the texture would count as incomplete for sampling.
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // ES 2.0 requires the internal format to equal the format, which is why the callers pass the
    // same enum twice.
    GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GLint(internalFormat), 8, 8, 0, format, type, nullptr);
    GLES_CALL(FramebufferTexture2D, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Texture, 0);
    GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Depth);
    const bool complete = GLES_CALL(CheckFramebufferStatus, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // This clears the texture unit's 2D binding but does not detach the texture. It stays attached
    // to the framebuffer until the next probe or the destructor replaces it.
    GLES_CALL(BindTexture, GL_TEXTURE_2D, 0);
    return complete;
}

void FillGfxDeviceCapsGLES20(GfxDeviceCaps& caps, int deviceGeneration, bool osFrom43Below50)
{
    // ClassifyGpu reads caps.rendererString, so the driver strings must be filled in before it
    // runs. The entry points in ext must likewise be loaded before the null tests further down.
    QueryDriverStrings(caps);
    GlesExtensionFunctions& ext = GetGlesExtensionFunctions();
    LoadGlesExtensionFunctions(ext);
    const GpuTraits gpu = ClassifyGpu(caps.rendererString.c_str(), HasGLExtension("GL_OES_depth_texture_cube_map"),
                                      deviceGeneration, osFrom43Below50);

    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.shaderCaps = 30;
    caps.maxLights = 4;
    // The anisotropy enum belongs to the extension, so it is queried only when the extension is
    // listed. A limit of 1 means no anisotropic filtering.
    caps.maxAnisoLevel =
        HasGLExtension("GL_EXT_texture_filter_anisotropic") ? QueryGlesInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;
    caps.maxTexUnits = 8;
    // The result is kept within 1 to 8: a driver reporting 32 units gives 8. The two limits below
    // copy it, so they must follow the clamp. The per-unit arrays in FixedFunctionKey also hold 8
    // entries.
    caps.maxTexUnits = std::clamp(QueryGlesInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, caps.maxTexUnits), 1, 8);
    caps.maxTexCoords = caps.maxTexUnits;
    caps.maxTexImageUnits = caps.maxTexUnits;
    caps.maxTextureSize = QueryGlesInteger(GL_MAX_TEXTURE_SIZE, caps.maxTextureSize);
    caps.maxCubeMapSize = QueryGlesInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE, caps.maxCubeMapSize);
    caps.maxRenderTextureSize = QueryGlesInteger(GL_MAX_RENDERBUFFER_SIZE, caps.maxRenderTextureSize);
    // Both extension names and the loaded function are required. When one is missing, maxMRTs
    // keeps the value it came in with; otherwise it is held to 1 to 4, so a reported 8 becomes 4.
    const bool drawBuffers = HasGLExtension("GL_NV_draw_buffers") && HasGLExtension("GL_NV_fbo_color_attachments") &&
                             ext.DrawBuffersNV != nullptr;
    if (drawBuffers)
        caps.maxMRTs = std::clamp(QueryGlesInteger(GL_MAX_DRAW_BUFFERS_NV, 1), 1, 4);
    caps.hasAnisoFilter = HasGLExtension("GL_EXT_texture_filter_anisotropic");
    caps.hasMipLevelBias = HasGLExtension("GL_EXT_texture_lod_bias");
    caps.hasMipMaxLevel = HasGLExtension("GL_APPLE_texture_max_level");
    caps.hasRenderingPathChoice = true;
    const bool appleMSAA = HasGLExtension("GL_APPLE_framebuffer_multisample");
    // The IMG path needs both of its functions as well as the name. Either extension turns on
    // hasMultiSample, but only IMG turns on hasMultisampledRenderToTexture.
    const bool imgMSAA = HasGLExtension("GL_IMG_multisampled_render_to_texture") &&
                         ext.RenderbufferStorageMultisampleIMG != nullptr &&
                         ext.FramebufferTexture2DMultisampleIMG != nullptr;
    caps.hasMultiSample = appleMSAA || imgMSAA;
    caps.hasMultisampledRenderToTexture = imgMSAA;
    caps.hasPassStateFlags[0] = caps.hasPassStateFlags[1] = caps.hasPassStateFlags[2] = true;
    caps.hasBlendMinMax = HasGLExtension("GL_EXT_blend_minmax");
    caps.hasImageDecodeFlag = false;
    caps.hasAutoMipMapGeneration = false;

    // Entries not assigned below keep whatever the caller put in the array.
    bool* tex = caps.supportsTextureFormat;
    tex[5] = tex[8] = tex[9] = false;
    // The S3TC extension covers all three formats, while the others each add one. A driver listing
    // only the dxt1 name gets tex[10] but not tex[11] or tex[12].
    const bool s3tc = HasGLExtension("GL_EXT_texture_compression_s3tc");
    tex[10] = s3tc || HasGLExtension("GL_EXT_texture_compression_dxt1");
    tex[11] = s3tc || HasGLExtension("GL_CHROMIUM_texture_compression_dxt3");
    tex[12] = s3tc || HasGLExtension("GL_CHROMIUM_texture_compression_dxt5");
    const bool pvrtc = HasGLExtension("GL_IMG_texture_compression_pvrtc");
    tex[30] = tex[31] = tex[32] = tex[33] = pvrtc;
    tex[34] = HasGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    tex[35] = tex[36] =
        HasGLExtension("GL_AMD_compressed_ATC_texture") || HasGLExtension("GL_ATI_texture_compression_atitc");
    // Drivers that name the EXT extension take the same upload.
    tex[37] = HasGLExtension("GL_APPLE_texture_format_BGRA8888") || HasGLExtension("GL_EXT_texture_format_BGRA8888");

    const bool depthTextures = HasGLExtension("GL_OES_depth_texture") || HasGLExtension("GL_GOOGLE_depth_texture");
    const bool packedDepthStencil = HasGLExtension("GL_OES_packed_depth_stencil");
    const bool shadowSamplers = HasGLExtension("GL_EXT_shadow_samplers");
    const bool rg = HasGLExtension("GL_EXT_texture_rg");
    const bool halfFloat =
        HasGLExtension("GL_EXT_color_buffer_half_float") && HasGLExtension("GL_OES_texture_half_float");
    // The float probes ask for this name as written.
    const bool floatTextures = HasGLExtension("OES_texture_float");
    bool* rt = caps.supportsRenderTextureFormat;
    rt[0] = true;
    rt[1] = depthTextures;
    rt[2] = halfFloat;
    rt[3] = shadowSamplers;
    {
        // The enclosing block ends the probe's life right after the last format test, which
        // restores the caller's framebuffer and renderbuffer bindings there.
        FormatProbe probe;
        rt[4] = probe.ProbeRenderTextureFormat(GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        rt[5] = probe.ProbeRenderTextureFormat(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        rt[6] = probe.ProbeRenderTextureFormat(GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
        // These stay false unless both the float and the GL_EXT_texture_rg names are listed,
        // because the one- and two-channel enums probed below come from the latter.
        rt[12] = rt[14] = false;
        if (floatTextures)
        {
            rt[2] = probe.ProbeRenderTextureFormat(GL_RGBA, GL_RGBA, GL_FLOAT);
            if (rg)
            {
                rt[14] = probe.ProbeRenderTextureFormat(GL_RED_EXT, GL_RED_EXT, GL_FLOAT);
                rt[12] = probe.ProbeRenderTextureFormat(GL_RG_EXT, GL_RG_EXT, GL_FLOAT);
            }
        }
    }
    rt[8] = rt[10] = false;
    rt[13] = rt[15] = halfFloat && rg;
    rt[16] = rg;

    caps.hasRenderToCubemap = true;
    caps.has3DTexture = false;
    caps.npot = HasGLExtension("GL_OES_texture_npot") || HasGLExtension("GL_ARB_texture_non_power_of_two")
                    ? kNPOTFull
                    : kNPOTRestricted;
    caps.npotRT = caps.npot;
    caps.hasSRGBReadWrite = HasGLExtension("GL_EXT_sRGB") && HasGLExtension("GL_NV_sRGB_formats");
    caps.hasRenderToTexture = true;
    caps.hasShadowFlag0 = true;
    caps.hasStencil = packedDepthStencil;
    // Driver support alone is not enough here, as the GPU classification can veto it. With packed
    // depth-stencil and depth textures listed but allowDepthStencilTargets false, hasStencil is
    // true while this and hasStencilInDepthTexture are false. The latter reads this field, so this
    // line must come first.
    caps.hasRenderTargetStencil = packedDepthStencil && gpu.allowDepthStencilTargets;
    caps.hasNativeDepthTexture = depthTextures;
    caps.hasStencilInDepthTexture = depthTextures && caps.hasRenderTargetStencil;
    caps.hasNativeShadowMap = shadowSamplers;
    caps.collectsScreenSpaceShadows = false;
    caps.hasTiledGPU = gpu.tiledGPU;
    caps.hasTwoSidedStencil = packedDepthStencil;
    caps.hasHighPrecisionVertexHalf = HasGLExtension("GL_OES_vertex_half_float");
    caps.meshColorFlag = false;
    // The flag is only ever raised here; otherwise the caller's value stands.
    if (gpu.fontFlag)
        caps.fontFlag = true;

    caps.gles20HasHighpFloatInFragment = true;
    caps.gles20UseOneMappedBuffer = false;
    caps.gles20IsPvrOrAdreno = gpu.isPvrOrAdreno;
    caps.gles20UseClientArrays = gpu.useClientArrays;
    caps.gles20UseClientMemoryIndices = true;
    caps.gles20LinkFlag = false;
    caps.gles20HasDepth24 = HasGLExtension("GL_OES_depth24");
    caps.gles20HasVertexArrayObject = HasGLExtension("GL_OES_vertex_array_object");
    // Mapping is reported only if the matching unmap function was loaded too, since a mapped
    // buffer must be unmapped before it can be drawn from.
    caps.gles20HasMapBuffer =
        HasGLExtension("GL_OES_mapbuffer") && ext.MapBufferOES != nullptr && ext.UnmapBufferOES != nullptr;
    caps.gles20HasDebugMarkers = HasGLExtension("GL_EXT_debug_marker") && ext.PushGroupMarkerEXT != nullptr &&
                                 ext.PopGroupMarkerEXT != nullptr;
    caps.gles20HasDiscard = HasGLExtension("GL_EXT_discard_framebuffer") && ext.DiscardFramebufferEXT != nullptr;
    caps.gles20HasHalfFloatLinearFilter = HasGLExtension("GL_OES_texture_half_float_linear");
    caps.gles20HasAppleMSAA = appleMSAA;
    caps.gles20HasImgMSAA = imgMSAA;
    caps.gles20NeedsFullColorMask = gpu.needsFullColorMask;
    caps.gles20IsMali = gpu.isMali;
    caps.gles20IsAdreno = gpu.isAdreno;
    caps.gles20HasNonLinearDepth = HasGLExtension("GL_NV_depth_nonlinear");
    caps.gles20HasDrawBuffers = drawBuffers;
    caps.gles20HasAlphaTestQCOM = HasGLExtension("GL_QCOM_alpha_test") && ext.AlphaFuncQCOM != nullptr;
    caps.screenFlag = false;
    caps.rulesOutSoftShadows = true;

    caps.gles20MaxAttributes = 16;
    caps.gles20MaxAttributes = QueryGlesInteger(GL_MAX_VERTEX_ATTRIBS, caps.gles20MaxAttributes);
    caps.gles20MaxVaryings = QueryGlesInteger(GL_MAX_VARYING_VECTORS, caps.gles20MaxVaryings);
    // Each sample limit has its own extension enum, so it is queried only with that extension. If
    // both are present, the IMG query runs last and decides the final value.
    if (appleMSAA)
        caps.gles20MaxSamples = QueryGlesInteger(GL_MAX_SAMPLES_APPLE, caps.gles20MaxSamples);
    if (imgMSAA)
        caps.gles20MaxSamples = QueryGlesInteger(GL_MAX_SAMPLES_IMG, caps.gles20MaxSamples);
}
