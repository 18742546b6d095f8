#pragma once
// What the texture upload and read-back of both ES devices share: one loop
// over the levels of a 2D mip chain that converts formats the context lacks
// and decompresses compressed formats it cannot sample, the region update,
// the read-back into images and the memory tracking. Each device gives its
// table of GL formats. Main thread, with the device's context current.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesCalls.h"

// The GL format of a texture format code: linear and sRGB formats and the
// pixel type (0 for the compressed formats). Both formats 0: no GL format.
// The internal format is the linear one, except GL_RGBA for BGRA (code 37).
struct GlesTextureFormat
{
    GLenum linear;
    GLenum srgb;
    GLenum type;
};

// A device's formats: its table, and whether a colour space takes the sRGB
// column (never on ES 1.1).
struct GlesUploadTable
{
    const GlesTextureFormat& (*formatFor)(int code);
    bool (*useSrgb)(int colorSpace);
};

// The code an unsupported code is uploaded as: 3 for 8, 1 for 9, else 4.
int FallbackUploadFormatGLES(int format);
// DXT, PVRTC, ETC, ATC and 38-47.
bool IsCompressedUploadFamily(int format);

// The format a source code is uploaded in: the code itself when the table
// has it and the caps mark it supported, else its fallback (compressed codes
// are then decompressed, with the family's console warning).
int ChooseUploadFormatWith(const GlesUploadTable& table, int sourceFormat, bool& compressed, bool& decompress);
// A compressed level's GL internal format (0 for none) and byte size.
void CompressedImageParamsWith(const GlesUploadTable& table, int format, bool srgb, int width, int height,
                               GLenum& internalFormat, int& size);

// The GL name the texture-ID map holds for the identifier, or a new one.
GLuint EnsureTextureName(GfxTextureId texture);

// The texture's bytes as the memory tracker sees them.
void TrackTextureMemoryGLES(GfxTextureId id, uint32_t bytes);
void UntrackTextureMemoryGLES(GfxTextureId id);

// Every level of a 2D mip chain (`skipMips` levels and the levels above the
// maximum texture size left out), bound on unit 0 of the device in use. A
// level that cannot be made ends the upload with "Format not supported".
void UploadTexture2DWith(const GlesUploadTable& table, GfxTextureId id, int dimension, const void* data, int width,
                         int height, int format, int mipCount, int skipMips, int colorSpace);
// A rectangle of one level of a texture that was uploaded before; nothing
// for an identifier without a GL name.
void UploadTexture2DRegionWith(const GlesUploadTable& table, GfxTextureId id, const void* data, int mipLevel, int x,
                               int y, int width, int height, int format, int colorSpace);
// Six faces (+X, -X, +Y, -Y, +Z, -Z), each `faceBytes` apart, every level.
void UploadTextureCubeWith(const GlesUploadTable& table, GfxTextureId id, const void* data, int faceBytes, int size,
                           int format, int mipCount, int colorSpace);
// Reads a rectangle of the bound framebuffer into the image at (destX,
// destY); false for image codes other than 1, 3, 4, 5 and 7.
bool ReadPixelsWith(const GlesUploadTable& table, ReadbackImage& image, int x, int y, int width, int height,
                    int destX, int destY);
