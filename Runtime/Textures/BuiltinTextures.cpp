/*
 * Generates the engine's small built-in textures once and hands them to the device and to callers.
 * Create runs per-pixel generators, mainly through helpers that allocate a texture, fill level 0
 * and upload it. It then stores instance IDs and texture IDs in this file's globals, registers the
 * per-dimension defaults and binds fourteen slots. The accessors look a stored ID up again at each
 * call and give null or 0 before Create. The flag, the IDs and the random state are plain globals
 * without locking.
 */
#include "Runtime/Textures/BuiltinTextures.h"
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderTexEnv.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
bool g_Created = false;
int g_White = 0, g_Black = 0, g_Attenuation = 0, g_RadialFalloff = 0;
TextureID g_ByDimension[6] = {};
// Advanced once for each pixel of the rotation table, so the table depends on the fill order. The
// fixed seed gives the same table in every run.
BuiltinTextures::Random g_Random(0);

// The values 0 to 7 appear once each and the other eight pixels hold 9, which is above every limit
// the slices below 8 compare with.
const uint8_t kDitherThresholds[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};

// The point light's falloff over the normalised squared distance: 1 / (1 +
// 25 d), faded linearly to 0 between d = 0.64 and 1.
float LightAttenuationAt(float d)
{
    float value = 1.0f / (1.0f + 25.0f * d);
    // At d = 0.82 the fade is 0.18 / 0.36 = 0.5, so 1 / 21.5 = 0.0465 becomes about 0.023. The
    // lower bound of 0 keeps a d above 1 from turning the result negative.
    if (d > 0.64f)
        value *= std::max(0.0f, (1.0f - d) / (1.0f - 0.64f));
    return value;
}

Texture2D* Resolve(int instanceID)
{
    // An ID of 0 means nothing was made yet, so the lookup is skipped; an object of another type
    // also ends as null through the cast.
    return instanceID != 0 ? dynamic_cast<Texture2D*>(FindObjectByInstanceID(instanceID)) : nullptr;
}

void SetRGBA(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}

template <uint8_t R, uint8_t G, uint8_t B, uint8_t A>
void Solid(Texture2D*, uint8_t* pixel, int, int, int, int)
{
    SetRGBA(pixel, R, G, B, A);
}

uint8_t UnitToByte(float v)
{
    // Maps -1..1 to 0..255 with rounding: -1 gives 0, 0 gives 128 and 1 gives 255. The clamp keeps
    // the conversion to a byte in range.
    return uint8_t(std::clamp(v * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Stores a 2 x 2 rotation matrix row by row as (cos, -sin, sin, cos), one random angle per pixel.
// A reader has to map each byte back from 0..255 to -1..1.
void RandomRotation(Texture2D*, uint8_t* pixel, int, int, int, int)
{
    const float angle = g_Random.NextFloat() * 6.2831855f;
    const float c = std::cos(angle), s = std::sin(angle);
    SetRGBA(pixel, UnitToByte(c), UnitToByte(-s), UnitToByte(s), UnitToByte(c));
}

void GreyRamp(Texture2D*, uint8_t* pixel, int x, int, int, int)
{
    // The ramp is 256 pixels wide, so x fits a byte exactly; a wider texture would start again at
    // 0.
    SetRGBA(pixel, uint8_t(x), uint8_t(x), uint8_t(x), uint8_t(x));
}

void Falloff(Texture2D*, uint8_t* pixel, int x, int y, int, int)
{
    *pixel = BuiltinTextures::RadialFalloffValue(x, y);
}

void Attenuation8(Texture2D*, uint8_t* pixel, int x, int, int, int)
{
    *pixel = uint8_t(BuiltinTextures::AttenuationValue(x, false));
}

void Attenuation16(Texture2D*, uint16_t* pixel, int x, int, int, int)
{
    *pixel = uint16_t(BuiltinTextures::AttenuationValue(x, true));
}

void NeutralVolume(uint8_t* pixel, int, int, int, int, int, int)
{
    SetRGBA(pixel, 128, 128, 128, 128);
}

void NeutralCube(uint8_t* pixel, float, float, float)
{
    SetRGBA(pixel, 128, 128, 128, 128);
}

// Depth selects the slice, and x and y give the index into the 4 x 4 threshold table: x = 2, y = 1
// is pixel 6.
void DitherMask(uint8_t* pixel, int x, int y, int z, int, int, int)
{
    *pixel = BuiltinTextures::DitherMaskValue(z, y * 4 + x);
}

Texture2D* NewTexture2D(int width, int height, int format, int mipChain)
{
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kHideAndDontSave);
    // Only a mipChain of exactly 1 asks for a chain. The result is not looked at here;
    // FillAndUpload checks for image data before it writes.
    texture->AllocateImage(width, height, format, mipChain == 1 ? kTextureCreateMipChain : 0, 1);
    return texture;
}

void Upload(Texture2D& texture, int mipChain)
{
    if (mipChain == 1)
        texture.RebuildMipsAndUpload();
    else
        texture.UploadKeepingMips();
}

// Pixel only sets the pointer type the generator receives; the step between pixels comes from the
// format. In a 4 x 4 RGBA32 texture, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
template <class Pixel, class Function>
Texture2D* FillAndUpload(int width, int height, int format, Function function, int mipChain)
{
    Texture2D* texture = NewTexture2D(width, height, format, mipChain);
    uint8_t* data = texture->GetImageData();
    if (data != nullptr)
    {
        const int bytesPerPixel = TextureBytesPerPixel(format);
        for (int y = 0; y < texture->GetImageHeight(); ++y)
            for (int x = 0; x < texture->GetImageWidth(); ++x)
                function(texture, reinterpret_cast<Pixel*>(data + (size_t(y) * texture->GetImageWidth() + x) *
                                                                      size_t(bytesPerPixel)),
                         x, y, width, height);
    }
    Upload(*texture, mipChain);
    return texture;
}

void ClampAndApply(Texture& texture)
{
    // Clamping keeps a lookup at one edge from blending with the opposite edge. The setting has to
    // be stored before it is applied.
    texture.GetSettings().m_WrapMode = kTexWrapClamp;
    texture.ApplySamplerSettings();
}

void Bind(int slot, Texture* texture)
{
    if (!HasGfxDevice())
        return;
    BuiltinShaderParams& params = CurrentGfxDevice().GetBuiltinParams();
    if (!params.TexEnvsAlive())
        return;
    // Slots 0 to 11 map to 85 to 96, while slots 12 and 13 skip ahead to 99 and 100, so the
    // mapping is not one plain offset.
    const int vector = slot < 12 ? 85 + slot : slot == 12 ? 99 : 100;
    params.TexEnv(slot).SetTexture(texture, nullptr, vector);
}
} // namespace

namespace BuiltinTextures
{
Random::Random(uint32_t seed)
{
    // Each word is derived from the one before, so even seed 0 gives a state that is not all zero.
    // Xorshift would never leave an all-zero state.
    x = seed;
    y = x * 1812433253u + 1;
    z = y * 1812433253u + 1;
    w = z * 1812433253u + 1;
}

uint32_t Random::Next()
{
    // The words shift down by one and the new w is both state and result; t must be taken from the
    // old x first.
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

float Random::NextFloat()
{
    // Uses the low 23 bits, which a float holds exactly, and scales them to the range from 0 to
    // about 1.
    return float(Next() & 0x7FFFFF) * 1.1920930e-07f;
}

uint8_t RadialFalloffValue(int x, int y)
{
    // The centre is pixel 32, so x = 0 lies at -1 but x = 63 only at 31 / 32. Along the middle row
    // the left edge is therefore 0 and the right edge 16.
    const float u = float(x - 32) / 32.0f;
    const float v = float(y - 32) / 32.0f;
    // The minimum holds the corners, which lie outside the unit circle, at 0. Pixel (48, 32) gives
    // 255 * 0.75 + 0.5 = 191.75, stored as 191.
    return uint8_t(std::floor(255.0f * (1.0f - std::min(1.0f, u * u + v * v)) + 0.5f));
}

uint32_t AttenuationValue(int x, bool sixteenBit)
{
    const float scale = sixteenBit ? 65535.0f : 255.0f;
    // Pixel 0 gives the full scale. The last pixel, 1023, lies just short of d = 1 and gives 0 in
    // 8 bits but 7 in 16 bits.
    return uint32_t(std::floor(LightAttenuationAt(float(x) / 1024.0f) * scale + 0.5f));
}

uint8_t DitherMaskValue(int slice, int pixel)
{
    const int threshold = kDitherThresholds[pixel & 15];
    // Slice k lights the pixels with thresholds below k, which makes k pixels: none in slice 0,
    // seven in slice 7.
    if (slice < 8)
        return threshold < slice ? 255 : 0;
    // The upper slices count down from the high thresholds, so slice 8 lights the eight 9s and the
    // 7, nine pixels, and slice 15 lights all sixteen.
    return threshold >= 15 - slice ? 255 : 0;
}

Texture2D* CreateFromFunction(int width, int height, int format, PixelFunction function, int mipChain)
{
    return FillAndUpload<uint8_t>(width, height, format, function, mipChain);
}

Texture2D* CreateFromFunction16(int width, int height, int format, PixelFunction16 function, int mipChain)
{
    return FillAndUpload<uint16_t>(width, height, format, function, mipChain);
}

Texture3D* CreateVolumeFromFunction(int width, int height, int depth, int format, VolumeFunction function)
{
    Texture3D* texture = CreateTexture3DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kHideAndDontSave);
    if (texture->AllocateVolume(width, height, depth, format, false))
    {
        const int bytesPerPixel = TextureBytesPerPixel(format);
        uint8_t* pixel = texture->GetData();
        // The pointer runs on without a break through x, y and z, so this nesting order is the
        // memory layout.
        for (int z = 0; z < depth; ++z)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x, pixel += bytesPerPixel)
                    function(pixel, x, y, z, width, height, depth);
    }
    texture->Apply(false);
    return texture;
}

Cubemap* CreateCubemapFromFunction(int size, int format, CubeFunction function)
{
    Cubemap* cubemap = CreateCubemapObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    cubemap->SetHideFlags(kHideAndDontSave);
    if (cubemap->AllocateFaces(size, size, format, 0))
    {
        const int bytesPerPixel = TextureBytesPerPixel(format);
        // Faces +X, -X, +Y, -Y, +Z, -Z: the face's axis at +-1, the other two
        // from -1 across the face.
        for (int face = 0; face < 6; ++face)
        {
            // Each face starts at its own multiple of the complete image size instead of following
            // on from the previous face's last pixel.
            uint8_t* pixel = cubemap->GetImageData() + size_t(face) * cubemap->GetCompleteImageSize();
            const float sign = (face & 1) ? -1.0f : 1.0f;
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i, pixel += bytesPerPixel)
                {
                    // The steps start at -1 and stop one short of 1: a size of 4 gives -1, -0.5, 0
                    // and 0.5.
                    const float a = 2.0f * float(i) / float(size) - 1.0f;
                    const float b = 2.0f * float(j) / float(size) - 1.0f;
                    float d[3];
                    const int axis = face / 2;
                    // Face 3 has axis 1 and sign -1, so y is -1, z takes a and x takes b. The
                    // vector is not normalised.
                    d[axis] = sign;
                    d[(axis + 1) % 3] = a;
                    d[(axis + 2) % 3] = b;
                    function(pixel, d[0], d[1], d[2]);
                }
        }
    }
    cubemap->UploadKeepingMips();
    ClampAndApply(*cubemap);
    return cubemap;
}

void Create()
{
    if (g_Created)
        return;
    // Set before any texture is made, so a call that comes back here during creation returns.
    // Nothing here clears it, so a destroyed texture is not made again.
    g_Created = true;
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    Texture2D* bump = CreateFromFunction(4, 4, kTexFormatRGBA32, &Solid<127, 127, 255, 127>, 0);
    Texture2D* white = CreateFromFunction(4, 4, kTexFormatRGBA32, &Solid<255, 255, 255, 255>, 0);
    Texture2D* black = CreateFromFunction(4, 4, kTexFormatRGBA32, &Solid<0, 0, 0, 0>, 0);
    Texture2D* rotations = CreateFromFunction(16, 16, kTexFormatRGBA32, &RandomRotation, 0);
    Texture2D* red = CreateFromFunction(4, 4, kTexFormatRGBA32, &Solid<255, 0, 0, 0>, 1);
    Texture2D* grey = CreateFromFunction(4, 4, kTexFormatRGBA32, &Solid<127, 127, 127, 127>, 0);
    Texture2D* ramp = CreateFromFunction(256, 2, kTexFormatRGBA32, &GreyRamp, 0);
    ClampAndApply(*ramp);
    Texture2D* falloff = CreateFromFunction(64, 64, kTexFormatAlpha8, &Falloff, 0);
    ClampAndApply(*falloff);
    // With 16 bits the long faint tail of the curve keeps steps that 8 bits would round together.
    Texture2D* attenuation = caps.supportsTextureFormat[kTexFormatR16]
                                 ? CreateFromFunction16(1024, 1, kTexFormatR16, &Attenuation16, 0)
                                 : CreateFromFunction(1024, 1, kTexFormatAlpha8, &Attenuation8, 0);
    ClampAndApply(*attenuation);
    Texture2D* neutral = CreateFromFunction(16, 16, kTexFormatRGBA32, &Solid<128, 128, 128, 128>, 0);

    g_White = white->GetInstanceID();
    g_Black = black->GetInstanceID();
    g_Attenuation = attenuation->GetInstanceID();
    g_RadialFalloff = falloff->GetInstanceID();

    g_ByDimension[kTexDim2D] = neutral->GetTextureID();
    Texture3D* dither = nullptr;
    if (caps.has3DTexture)
        g_ByDimension[kTexDim3D] = CreateVolumeFromFunction(1, 1, 1, kTexFormatRGBA32, &NeutralVolume)->GetTextureID();
    if (IsTextureDimensionSupported(kTexDimCUBE))
        g_ByDimension[kTexDimCUBE] = CreateCubemapFromFunction(1, kTexFormatRGBA32, &NeutralCube)->GetTextureID();
    if (caps.has3DTexture)
    {
        dither = CreateTexture3DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        dither->SetHideFlags(kHideAndDontSave);
        // Nearest filtering keeps each sample at exactly 0 or 255; blending would mix neighbouring
        // pixels and slices.
        dither->GetSettings().m_FilterMode = kTexFilterNearest;
        dither->GetSettings().m_Aniso = 0;
        dither->ApplySamplerSettings();
        // One byte a pixel and 16 pixels a slice put pixel p of slice z at z * 16 + p.
        if (dither->AllocateVolume(4, 4, 16, kTexFormatAlpha8, false))
            for (int z = 0; z < 16; ++z)
                for (int p = 0; p < 16; ++p)
                    DitherMask(dither->GetData() + z * 16 + p, p % 4, p / 4, z, 4, 4, 16);
        dither->Apply(false);
    }
    // Has to follow the 2D entry, which it copies. The loop after it also registers the dimensions
    // that stayed 0.
    g_ByDimension[kTexEnvDimAny] = g_ByDimension[kTexDim2D];
    for (int dimension = kTexDim2D; dimension <= kTexEnvDimAny; ++dimension)
        SetBuiltinDefaultTexture(dimension, g_ByDimension[dimension]);

    // The position in this list is the slot number given to Bind, so entries cannot be reordered.
    // The dither entry stays null without volume textures.
    Texture* slots[14] = {white, black, red, grey, grey, ramp, ramp, bump, black, black, black, black, dither,
                          rotations};
    for (int slot = 0; slot < 14; ++slot)
        Bind(slot, slots[slot]);
}

Texture2D* White()
{
    return Resolve(g_White);
}

Texture2D* Black()
{
    return Resolve(g_Black);
}

Texture2D* Attenuation()
{
    return Resolve(g_Attenuation);
}

Texture2D* RadialFalloff()
{
    return Resolve(g_RadialFalloff);
}

TextureID BlackTextureID()
{
    Texture2D* black = Black();
    return black != nullptr ? black->GetTextureID() : 0;
}

TextureID ByIndex(int dimension)
{
    return dimension >= 0 && dimension < 6 ? g_ByDimension[dimension] : 0;
}
} // namespace BuiltinTextures
