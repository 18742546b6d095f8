#pragma once
// Texture upload and read-back of the ES 2.0 device: engine images (format
// codes, mip chains) become GL textures in a format the context takes,
// converted with the pixel blitter or decompressed in software where it must;
// framebuffer pixels are read back into images. Main thread, with the
// device's context current.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesTextureUpload.h"

const GlesTextureFormat& GlesTextureFormatFor(int format);
// The code an unsupported code is uploaded as: 3 for 8, 1 for 9, else 4.
int FallbackTextureFormatGLES20(int format);
// Whether colour space 1 or 2 takes the sRGB formats: only when the context
// reads and writes sRGB.
bool UseSrgbFormatsGLES20(int colorSpace);

// The format a source code is uploaded in: the code itself when the device
// takes it, else its fallback (compressed codes are then decompressed, with
// the family's console warning).
int ResolveUploadFormatGLES20(int sourceFormat, bool& compressed, bool& decompress);
// A compressed level's GL internal format (0 for none) and byte size.
void CompressedImageParamsGLES20(int format, bool srgb, int width, int height, GLenum& internalFormat, int& size);

// The texture's bytes as the memory tracker sees them.
void TrackTextureMemoryGLES20(GfxTextureId id, uint32_t bytes);
void UntrackTextureMemoryGLES20(GfxTextureId id);

// Every level of a 2D mip chain (`skipMips` levels and the levels above the
// maximum texture size left out). Upload flags are not used.
void UploadTexture2DGLES20(GfxTextureId id, int dimension, const void* data, int width, int height, int format,
                           int mipCount, int uploadFlags, int skipMips, int colorSpace);
// A rectangle of one level of a texture that was uploaded before.
void UploadTexture2DRegionGLES20(GfxTextureId id, const void* data, int mipLevel, int x, int y, int width,
                                 int height, int format, int colorSpace);
// Six faces (+X, -X, +Y, -Y, +Z, -Z), each `faceBytes` apart, every level.
void UploadTextureCubeGLES20(GfxTextureId id, const void* data, int faceBytes, int size, int format, int mipCount,
                             int colorSpace);
// Reads a rectangle of the bound framebuffer into the image at (destX,
// destY); false for image codes other than 1, 3, 4, 5 and 7.
// The device's formats.
const GlesUploadTable& UploadTableGLES20();
bool ReadPixelsGLES20(ReadbackImage& image, int x, int y, int width, int height, int destX, int destY);
