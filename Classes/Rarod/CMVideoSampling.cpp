/*
 * Uploads video frames into a pair of GL textures that swap places after each upload.
 * VideoSamplingInit makes the pair, VideoSamplingTakeFrame fills the back texture and hands it
 * out, and VideoSamplingRelease deletes both. The pixels go up directly when the context takes
 * BGRA and the rows are tight; otherwise UploadFrame repacks them first. The upload path works on
 * the current GL context, so the one that owns the textures must be current.
 */
#include "Classes/Rarod/CMVideoSampling.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureFormat.h"

#include "Classes/Rarod/ShellContainers.h"

#include <GLES2/gl2.h>
#include <cstring>
#include <map>

#include "Classes/Platform/GlContext.h"
#include "Classes/Rarod/GlesHelper.h"
#include "Classes/Platform/SystemVersion.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Runtime/Utilities/dynamic_array.h"

#define CHK() CheckGLESError(__FILE_NAME__, __LINE__)

namespace
{
int g_CacheUsable = -1; // decided once
int g_ConversionMode = -1;
// The platform has no video texture cache on this machine.
const bool kPlatformHasVideoTextureCache = false;

shell_map<int, bool>& ConversionByShareGroup()
{
    static shell_map<int, bool> known;
    return known;
}
} // namespace

bool CanUseVideoTextureCache()
{
    // The false constant ends the condition at once, so 0 is stored without asking for the version
    // or the context, and later calls reuse it.
    if (g_CacheUsable < 0)
        g_CacheUsable = kPlatformHasVideoTextureCache && ShellIsOSVersionAtLeast(5, 0) && MainContextIsGLES20();
    return g_CacheUsable == 1;
}

void* CreateVideoTextureCache()
{
    return nullptr; // only reached when usable, which it never is here
}

void FlushVideoTextureCache(void* cache)
{
    (void)cache;
}

void* CreateTextureFromVideoTextureCache(void*, ShellPixelBuffer*, int, int, GLenum, GLenum, GLenum)
{
    return nullptr;
}

GLuint VideoTextureCacheTextureName(void* texture)
{
    (void)texture;
    return 0;
}

void SetVideoUploadConversion(int mode)
{
    g_ConversionMode = mode;
}

bool VideoUploadNeedsConversion()
{
    // An override of 0 or 1 wins over the probe and leaves the stored findings alone, so going
    // back to -1 brings them back into use.
    if (g_ConversionMode >= 0)
        return g_ConversionMode == 1;
    GlContext* context = GlContext::Current();
    // With no context there is nothing to probe. The answer is to convert, and it is not stored,
    // so a later call with a context still probes.
    if (!context)
        return true;
    auto& known = ConversionByShareGroup();
    auto it = known.find(context->ShareGroup());
    if (it != known.end())
        return it->second;
    // Try the combination once on a scratch texture; a refusal is the answer.
    DrainGlesErrors();
    // The caller's texture binding is saved here and put back after the probe.
    GLint previous = 0;
    GLES_CALL(GetIntegerv, GL_TEXTURE_BINDING_2D, &previous);
    GLuint probe = 0;
    GLES_CALL(GenTextures, 1, &probe);
    GLES_CALL(BindTexture, GL_TEXTURE_2D, probe);
    const uint8_t pixel[4] = {0, 0, 0, 0};
    GLES_CALL_UNCHECKED(TexImage2D, GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, kGL_BGRA_EXT, GL_UNSIGNED_BYTE, pixel);
    // The error queue was drained before the probe, so an error found here is taken as the refusal
    // of the BGRA upload.
    const bool refused = GLES_CALL_UNCHECKED(GetError) != GL_NO_ERROR;
    GLES_CALL(BindTexture, GL_TEXTURE_2D, (GLuint)previous);
    GLES_CALL(DeleteTextures, 1, &probe);
    known[context->ShareGroup()] = refused;
    return refused;
}

void VideoSamplingInit(CMVideoSampling* sampling)
{
    // Zeroed fields mean "none": release and VideoSamplingLastTexture both test them.
    memset(sampling, 0, sizeof(*sampling));
    if (CanUseVideoTextureCache())
        sampling->cvTextureCache = CreateVideoTextureCache();
    else
    {
        GLES_CALL(GenTextures, 2, sampling->glTex);
        CHK();
    }
}

void VideoSamplingRelease(CMVideoSampling* sampling)
{
    sampling->cvTextureCacheTexture = nullptr;
    sampling->cvTextureCache = nullptr;
    // The names are zeroed after deletion, so a second release does nothing.
    if (sampling->glTex[0])
    {
        GLES_CALL(DeleteTextures, 2, sampling->glTex);
        CHK();
        sampling->glTex[0] = sampling->glTex[1] = 0;
    }
}

static void UploadFrame(const ShellPixelBuffer& image, int width, int height)
{
    // Never read past the buffer: the frame is at most the buffer's size.
    const int w = width < image.width ? width : image.width;
    const int h = height < image.height ? height : image.height;
    if (w <= 0 || h <= 0 || !image.baseAddress)
        return;
    // Four bytes a pixel: a frame 100 pixels wide has tight rows of 400 bytes, so a buffer with
    // 416 bytes per row is repacked below. A frame narrower than its buffer takes that way too, as
    // its rows are then longer than tightRow.
    const size_t tightRow = (size_t)w * 4;
    const bool convert = VideoUploadNeedsConversion();
    GLES_CALL(PixelStorei, GL_UNPACK_ALIGNMENT, 1);
    if (!convert && image.bytesPerRow == tightRow)
    {
        GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, kGL_BGRA_EXT, GL_UNSIGNED_BYTE, image.baseAddress);
        CHK();
        return;
    }
    // Repack padded rows, swapping to RGBA where the context refuses BGRA.
    dynamic_array<uint8_t> packed(kMemTexture);
    packed.resize_uninitialized(tightRow * h);
    // Both views cover the same w x h pixels, but the source steps by bytesPerRow, which leaves
    // the padding behind. When the formats differ, the blit also reorders the channels.
    ImageView(convert ? kTexFormatRGBA32 : kTexFormatBGRA32, w, h, int(tightRow), packed.data())
        .BlitFrom(ImageView(kTexFormatBGRA32, w, h, int(image.bytesPerRow), const_cast<uint8_t*>(image.baseAddress)),
                  kBlitNoScale);
    GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, convert ? (GLenum)GL_RGBA : (GLenum)kGL_BGRA_EXT,
              GL_UNSIGNED_BYTE, packed.data());
    CHK();
}

GLuint VideoSamplingTakeFrame(CMVideoSampling* sampling, ShellSampleBuffer* buffer, int width, int height)
{
    ShellPixelBuffer* image = buffer ? buffer->imageBuffer : nullptr;
    GLuint result = 0;
    if (CanUseVideoTextureCache())
    {
        if (sampling->cvTextureCacheTexture)
        {
            sampling->cvTextureCacheTexture = nullptr;
            FlushVideoTextureCache(sampling->cvTextureCache);
        }
        sampling->cvTextureCacheTexture = CreateTextureFromVideoTextureCache(
            sampling->cvTextureCache, image, width, height, kGL_BGRA_EXT, GL_RGBA, GL_UNSIGNED_BYTE);
        result = VideoTextureCacheTextureName(sampling->cvTextureCacheTexture);
    }
    else
    {
        // glTex[1] is 0 before the textures are made and after release; nothing is bound or
        // swapped then, nor when the buffer has no image.
        if (!sampling->glTex[1] || !image)
            return 0;
        GLES_CALL(BindTexture, GL_TEXTURE_2D, sampling->glTex[1]);
        CHK();
        image->lockCount++;
        UploadFrame(*image, width, height);
        image->lockCount--;
        // The texture just written moves to the front and the older one becomes the next target.
        // With textures 5 and 6, the first frame goes into 6 and leaves {6, 5}, the second goes
        // into 5, so the frame handed out last is not overwritten by the next one.
        const GLuint written = sampling->glTex[1];
        sampling->glTex[1] = sampling->glTex[0];
        sampling->glTex[0] = written;
        result = written;
    }
    if (result)
    {
        GLES_CALL(BindTexture, GL_TEXTURE_2D, result);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // GLES 2 samples textures whose sides are not powers of two only without mipmaps and with
        // clamped edges, and video frames often have such sizes.
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLES_CALL(BindTexture, GL_TEXTURE_2D, 0);
        CHK();
    }
    return result;
}

GLuint VideoSamplingLastTexture(const CMVideoSampling* sampling)
{
    if (sampling->cvTextureCacheTexture)
        return VideoTextureCacheTextureName(sampling->cvTextureCacheTexture);
    // The swap in VideoSamplingTakeFrame keeps the latest upload in slot 0.
    return sampling->glTex[0];
}
