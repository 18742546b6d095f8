#pragma once
// The small textures no asset provides: plain colours, a flat normal map, a
// grey ramp, the light attenuation lookup, a radial falloff, a dither mask,
// random rotations, and one neutral texture per dimension for unset shader
// texture properties. Made once, on the first request, bound into the
// device's built-in texture slots ("white" ... "rarod_RandomRotation16").
// Main thread only.
#include <cstdint>
#include "Runtime/Textures/Texture.h"

class Texture2D;
class Texture3D;
class Cubemap;

namespace BuiltinTextures
{
// Makes and binds everything; later calls return at once.
void Create();

// Null while not made or once destroyed.
Texture2D* White();
Texture2D* Black();
Texture2D* Attenuation();
Texture2D* RadialFalloff();
// 0 while there is no black texture.
TextureID BlackTextureID();
// The default texture of a dimension (2 2D, 3 volume, 4 cube, 5 any); 0 for
// 0, 1 and a texture the device cannot make.
TextureID ByIndex(int dimension);

// Per-pixel generators: (texture, pixel, x, y, width, height).
typedef void (*PixelFunction)(Texture2D* texture, uint8_t* pixel, int x, int y, int width, int height);
typedef void (*PixelFunction16)(Texture2D* texture, uint16_t* pixel, int x, int y, int width, int height);
typedef void (*VolumeFunction)(uint8_t* pixel, int x, int y, int z, int width, int height, int depth);
typedef void (*CubeFunction)(uint8_t* pixel, float dx, float dy, float dz);

// A 2D texture (hide flags 13) filled row by row from row 0 and uploaded:
// with the mip chain rebuilt when mipChain is 1, else keeping its one level.
Texture2D* CreateFromFunction(int width, int height, int format, PixelFunction function, int mipChain);
Texture2D* CreateFromFunction16(int width, int height, int format, PixelFunction16 function, int mipChain);
Texture3D* CreateVolumeFromFunction(int width, int height, int depth, int format, VolumeFunction function);
Cubemap* CreateCubemapFromFunction(int size, int format, CubeFunction function);

// The rotation table's generator: xorshift-128 seeded with 0 (x, y, z, w =
// 0, 1, 0x6C078966, 0x714ACB3F).
struct Random
{
    uint32_t x, y, z, w;
    explicit Random(uint32_t seed = 0);
    uint32_t Next();
    float NextFloat(); // (Next() & 0x7FFFFF) x 1.1920930e-07
};

// The generators' values.
uint8_t RadialFalloffValue(int x, int y);
// Pixel x of 1024 of the attenuation lookup, in 16 bits or 8.
uint32_t AttenuationValue(int x, bool sixteenBit);
// Slice 0..15, pixel 0..15 of the dither mask: 0 or 255.
uint8_t DitherMaskValue(int slice, int pixel);
} // namespace BuiltinTextures
