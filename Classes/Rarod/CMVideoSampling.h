#pragma once
// Movie and camera frames as GL textures. The platform's zero-copy video
// texture cache does not exist on this machine, so the cache functions
// answer "unusable" and frames are uploaded into two alternating textures.
#include <cstddef>
#include <cstdint>

typedef unsigned int GLuint;
typedef unsigned int GLenum;

// A frame's pixels: 32-bit BGRA rows of `bytesPerRow` bytes (rows may be padded).
struct ShellPixelBuffer
{
    const uint8_t* baseAddress = nullptr;
    int width = 0, height = 0;
    size_t bytesPerRow = 0;
    int lockCount = 0; // base address locks held
};

struct ShellSampleBuffer
{
    ShellPixelBuffer* imageBuffer = nullptr;
    double presentationTime = 0;
};

struct CMVideoSampling
{
    void* cvTextureCache;        // the video texture cache (never made here)
    void* cvTextureCacheTexture; // the cache texture of the last frame
    GLuint glTex[2];             // the two upload textures
};

bool CanUseVideoTextureCache();
void* CreateVideoTextureCache();
void FlushVideoTextureCache(void* cache);
void* CreateTextureFromVideoTextureCache(void* cache, ShellPixelBuffer* image, int width, int height, GLenum format,
                                         GLenum internalFormat, GLenum type);
GLuint VideoTextureCacheTextureName(void* texture);

void VideoSamplingInit(CMVideoSampling* sampling);
void VideoSamplingRelease(CMVideoSampling* sampling);
GLuint VideoSamplingTakeFrame(CMVideoSampling* sampling, ShellSampleBuffer* buffer, int width, int height);
GLuint VideoSamplingLastTexture(const CMVideoSampling* sampling);

// Whether the current context refuses BGRA pixels into an RGBA texture
// (found out once per share group with a scratch upload), in which case
// uploads convert the pixels to RGBA first.
bool VideoUploadNeedsConversion();
// Overrides the finding: 1 always converts, 0 never does, -1 asks the context.
void SetVideoUploadConversion(int mode);
