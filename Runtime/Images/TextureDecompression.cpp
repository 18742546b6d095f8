/*
 * Routes an image to the PVRTC or ETC2 decoder by its format code. The decoders get the source
 * byte count along with the pointer, since they stop reading there. The return value tells the
 * caller whether the format was handled.
 */
#include "Runtime/Images/TextureDecompression.h"

#include "Runtime/Images/TextureFormat.h"

bool DecompressTextureImage(int format, int width, int height, const void* source, size_t sourceBytes,
                            int paddedWidth, int paddedHeight, void* destination)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(destination);
    switch (format)
    {
    case kTexFormatPVRTC2_RGB:
    case kTexFormatPVRTC2_RGBA:
        // PVRTC ignores the padded size: the destination receives width x height pixels, and the
        // decoder's own result reports a refused size.
        return DecodePVRTCImage(out, in, sourceBytes, width, height, true);
    case kTexFormatPVRTC4_RGB:
    case kTexFormatPVRTC4_RGBA:
        return DecodePVRTCImage(out, in, sourceBytes, width, height, false);
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
    case kTexFormatETC2_RGBA8:
        if (paddedWidth < 0 || paddedHeight < 0)
            return false;
        // The padded size goes to the ETC2 decoders as the image size, so blocks are counted over
        // the enlarged image.
        if (format == kTexFormatETC2_RGB)
            DecodeETC2RGBImage(out, in, sourceBytes, paddedWidth, paddedHeight);
        else if (format == kTexFormatETC2_RGBA1)
            DecodeETC2RGBA1Image(out, in, sourceBytes, paddedWidth, paddedHeight);
        else
            DecodeETC2RGBA8Image(out, in, sourceBytes, paddedWidth, paddedHeight);
        return true;
    default:
        return false;
    }
}

bool DecompressTextureImageCopy2(int format, int width, int height, int, const void* source, size_t sourceBytes,
                                 int paddedWidth, int paddedHeight, void* destination)
{
    return DecompressTextureImage(format, width, height, source, sourceBytes, paddedWidth, paddedHeight, destination);
}
