/*
 * Fills the capability record of the ES 1.1 device from the driver's extension names, its integer
 * limits and a few live probes. FillGfxDeviceCapsGLES needs a current GL context and writes fixed
 * answers for features that do not depend on the driver. Where an extension name alone is not
 * enough proof, for vertex array objects and for render texture formats, a small object is tried
 * on the driver instead.
 */
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <algorithm>
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"

namespace
{
// Some drivers name the extension on ES 1.1 without taking its calls (Mesa's
// ES 1.1 dispatch refuses them): only a vertex array object that can be made
// counts. The refusal is the probe's answer, read here and never reported.
bool VertexArrayObjectsWork()
{
    if (!HasGLExtension("GL_OES_vertex_array_object") || Gles().GenVertexArraysOES == nullptr ||
        Gles().DeleteVertexArraysOES == nullptr || Gles().BindVertexArrayOES == nullptr)
        return false;
    // Errors left by earlier calls would otherwise be read by the GetError below and taken for a
    // refusal.
    DrainGlesErrors();
    GLuint name = 0;
    GLES_CALL_UNCHECKED(GenVertexArraysOES, 1, &name);
    // The name is tested too: it starts at 0, so a driver that ignores the call without raising an
    // error still fails the probe.
    const bool made = GLES_CALL_UNCHECKED(GetError) == GL_NO_ERROR && name != 0;
    if (name != 0)
        GLES_CALL(DeleteVertexArraysOES, 1, &name);
    return made;
}
} // namespace

// Leaves GL_TEXTURE_2D enabled on the active unit; the caller switches it off after its last
// probe.
bool ProbeRenderTextureFormatGLES(FormatProbeGLES& probe, GLenum internalFormat, GLenum format, GLenum type)
{
    // The fixed pipeline samples only enabled units; the probe's texture sits on the active one.
    GLES_CALL(Enable, GL_TEXTURE_2D);
    return probe.ProbeRenderTextureFormat(internalFormat, format, type);
}

void FillGfxDeviceCapsGLES(GfxDeviceCaps& caps)
{
    // Comes before the renderer string is searched for PowerVR and Adreno at the end.
    QueryDriverStrings(caps);
    const bool fbo = HasGLExtension("GL_OES_framebuffer_object");

    caps.shaderCaps = 6;
    caps.maxLights = 8;
    caps.hasAnisoFilter = HasGLExtension("GL_EXT_texture_filter_anisotropic");
    caps.maxAnisoLevel = caps.hasAnisoFilter ? QueryGlesInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;
    caps.maxTexUnits = 0;
    caps.maxTexCoords = 2;
    // A driver that reports 2 units gives 2, one that reports 12 gives 8, and the result is never
    // below 1.
    caps.maxTexImageUnits = std::clamp(QueryGlesInteger(GL_MAX_TEXTURE_UNITS, 1), 1, 8);
    caps.maxTextureSize = QueryGlesInteger(GL_MAX_TEXTURE_SIZE, 1024);
    caps.maxRenderTextureSize = fbo ? QueryGlesInteger(GL_MAX_RENDERBUFFER_SIZE_OES, 1024) : 1024;
    caps.maxCubeMapSize = 0;
    caps.hasRenderToCubemap = false;
    caps.has3DTexture = false;
    caps.hasMipLevelBias = HasGLExtension("GL_EXT_texture_lod_bias");
    caps.hasMipMaxLevel = HasGLExtension("GL_APPLE_texture_max_level");
    caps.hasRenderingPathChoice = false;
    caps.hasMultisampledRenderToTexture = false;
    caps.hasPassStateFlags[0] = true;
    caps.hasPassStateFlags[1] = false;
    caps.hasImageDecodeFlag = false;
    caps.hasAutoMipMapGeneration = false;
    // The order decides: a driver naming both a full and a limited extension counts as full.
    if (HasGLExtension("GL_OES_texture_npot") || HasGLExtension("GL_ARB_texture_non_power_of_two"))
        caps.npot = kNPOTFull;
    else if (HasGLExtension("GL_APPLE_texture_2D_limited_npot") || HasGLExtension("GL_IMG_texture_npot"))
        caps.npot = kNPOTRestricted;
    else
        caps.npot = kNPOTNone;
    caps.npotRT = caps.npot;
    caps.hasRenderToTexture = fbo;
    caps.hasShadowFlag0 = false;
    caps.hasRenderTargetStencil = false;
    caps.hasNativeDepthTexture = false;
    caps.hasStencilInDepthTexture = false;
    caps.hasNativeShadowMap = false;
    caps.hasTwoSidedStencil = false;

    bool* tex = caps.supportsTextureFormat;
    tex[5] = tex[8] = tex[9] = false;
    const bool s3tc = HasGLExtension("GL_EXT_texture_compression_s3tc");
    // The DXT1 extension alone is enough for entry 10, while entries 11 and 12 need the whole S3TC
    // family.
    tex[10] = s3tc || HasGLExtension("GL_EXT_texture_compression_dxt1");
    tex[11] = tex[12] = s3tc;
    tex[30] = tex[31] = tex[32] = tex[33] = HasGLExtension("GL_IMG_texture_compression_pvrtc");
    tex[34] = HasGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    tex[35] = tex[36] =
        HasGLExtension("GL_AMD_compressed_ATC_texture") || HasGLExtension("GL_ATI_texture_compression_atitc");
    tex[37] = true;

    bool* rt = caps.supportsRenderTextureFormat;
    if (fbo)
    {
        rt[0] = true;
        FormatProbeGLES probe;
        rt[4] = ProbeRenderTextureFormatGLES(probe, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        rt[5] = ProbeRenderTextureFormatGLES(probe, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        rt[6] = ProbeRenderTextureFormatGLES(probe, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
        // Undoes the Enable of the probes, once for all three.
        GLES_CALL(Disable, GL_TEXTURE_2D);
    }
    rt[1] = rt[2] = rt[3] = rt[8] = rt[10] = false;
    caps.meshColorFlag = false;

    caps.gles1HasVertexArrayObject = VertexArrayObjectsWork();
    caps.gles1HasDepth24 = HasGLExtension("GL_OES_depth24");
    // ApplyBlendState reads this flag to leave out alpha tests that reject next to nothing.
    caps.gles1IsPowerVR = caps.rendererString.find("PowerVR") != EngineString::npos;
    caps.gles1IsAdreno = caps.rendererString.find("Adreno") != EngineString::npos;
}
