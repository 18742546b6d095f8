#pragma once
// JPEG and PNG bytes decoded into a Texture2D's CPU image (RGB24 and ARGB32,
// bottom row first), the placeholder picture when neither decoder takes the
// bytes. Runs on the caller's thread; the texture is changed without a lock.
#include <cstddef>
#include <cstdint>
#include "Runtime/Images/ImageFiles.h"

class Texture2D;

// Tries JPEG, then PNG, then leaves the placeholder; uploads with the mips
// rebuilt. False only when the texture ends up in a DXT format (the
// compressed branch: nothing is uploaded). usedPlaceholder, when given, says
// whether neither decoder took the bytes. A picture beyond the budget is
// refused on its header.
bool DecodeImageFile(Texture2D& texture, const uint8_t* bytes, size_t length, bool compressRequest,
                     int markNonReadable, bool* usedPlaceholder = nullptr,
                     const ImageBudget& budget = kPictureImageBudget);

// Each decodes into the texture (reallocating it when the size or format
// differs); with compress the texture becomes DXT1 (JPEG) or DXT5 (PNG) and
// the pixels go to a temporary RGBA32 buffer handed back for the caller to
// free with delete[].
bool DecodeJPEGIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress,
                           uint8_t** temporaryOut, const ImageBudget& budget = kPictureImageBudget);
bool DecodePNGIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress,
                          uint8_t** temporaryOut, const ImageBudget& budget = kPictureImageBudget);
