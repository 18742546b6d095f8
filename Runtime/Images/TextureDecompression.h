#pragma once
// Software decoding of compressed texture images into 8-bit RGBA pixels (the
// RGBA32 layout), rows in the compressed image's row order. Two families are
// decoded: PVRTC version 1 at 2 and 4 bits per pixel and ETC2 (with
// punch-through alpha and EAC alpha). Every other compressed code is refused.
//
// Every entry takes the byte count of `source`: nothing past it is read, and
// blocks that lie beyond it decode as zero pixels. Callers size the
// destination: width x height pixels for PVRTC, paddedWidth x paddedHeight
// for ETC2.
#include <cstddef>
#include <cstdint>

// True for the PVRTC codes (30-33) and the ETC2 codes (45-47); false, with
// nothing written, for every other code, for a negative size and for a PVRTC
// side that is not a power of two.
bool DecompressTextureImage(int format, int width, int height, const void* source, size_t sourceBytes,
                            int paddedWidth, int paddedHeight, void* destination);
// The same; the mip level is not used.
bool DecompressTextureImageCopy2(int format, int width, int height, int mipLevel, const void* source,
                                 size_t sourceBytes, int paddedWidth, int paddedHeight, void* destination);

// ---------------------------------------------------------------------------
// ETC2: 4x4 blocks in row order, each 8-byte half a big-endian 64-bit word;
// output rows are width x 4 bytes apart, pixels past width or height are not
// written.
void DecodeETC2RGBImage(uint8_t* destination, const uint8_t* source, size_t sourceBytes, int width, int height);
void DecodeETC2RGBA1Image(uint8_t* destination, const uint8_t* source, size_t sourceBytes, int width, int height);
void DecodeETC2RGBA8Image(uint8_t* destination, const uint8_t* source, size_t sourceBytes, int width, int height);
// One colour block (`high`: bits 63-32, `low`: bits 31-0): 16 RGB triples and
// 16 alphas, pixel (x, y) at y * 4 + x (y = 0 is the block's first row).
void DecodeETC2Block(uint32_t high, uint32_t low, uint8_t colour[48], uint8_t alpha[16], bool punchThrough);
// One EAC alpha block.
void DecodeEACAlphaBlock(uint64_t word, uint8_t alpha[16]);

// ---------------------------------------------------------------------------
// PVRTC version 1: 8-byte blocks (modulation word, colour word, both little
// endian) of 8x4 (2 bpp) or 4x4 (4 bpp) pixels in twiddled order. Sides must
// be powers of two; images smaller than two blocks a side are decoded as
// their two-block grid and cut.
bool DecodePVRTCImage(uint8_t* destination, const uint8_t* source, size_t sourceBytes, int width, int height,
                      bool twoBitsPerPixel);

// A block's twiddled (Morton) offset is the sum of its row's and its column's
// parts: row and column bits interleaved (row lowest) over the smaller grid
// side, the longer side's remaining bits above them.
uint32_t PVRTCTwiddleRow(int gridWidth, int gridHeight, int row);
uint32_t PVRTCTwiddleColumn(int gridWidth, int gridHeight, int column);

// A block colour at 5-bit red, green, blue and 4-bit alpha.
struct PVRTCColour
{
    int r, g, b, a;
};
// Colours A and B of a block's colour word.
void PVRTCUnpackColours(uint32_t colourWord, PVRTCColour out[2]);
// A block colour interpolated between the centres of the blocks p (this),
// q (right), r (below) and s (diagonal) at offset (x, y) from p's centre,
// widened to 8 bits a channel.
PVRTCColour PVRTCBilinear2bpp(const PVRTCColour& p, const PVRTCColour& q, const PVRTCColour& r,
                              const PVRTCColour& s, int x, int y);
PVRTCColour PVRTCBilinear4bpp(const PVRTCColour& p, const PVRTCColour& q, const PVRTCColour& r,
                              const PVRTCColour& s, int x, int y);
