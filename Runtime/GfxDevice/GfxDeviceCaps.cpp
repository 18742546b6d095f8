/*
 * Keeps the process's one capability record, built with modest defaults on first request and
 * handed out by reference. The two queries read that shared record at each call, so their answers
 * follow whatever has been written into it since.
 */
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include <cstring>
#include <type_traits>

namespace
{
struct CapsHolder
{
    GfxDeviceCaps caps;
    CapsHolder() { caps.InitializeDefaults(); }
};
} // namespace

void GfxDeviceCaps::InitializeDefaults()
{
    rendererString.clear();
    vendorString.clear();
    versionString.clear();
    fixedVersionString.clear();
    driverVersionString.clear();
    // Everything after the strings is plain data: zero it in one go.
    char* first = reinterpret_cast<char*>(&vendorID);
    // The strings must stay declared ahead of vendorID: one placed after it would have its live
    // object overwritten with zeros.
    char* last = reinterpret_cast<char*>(this) + sizeof(GfxDeviceCaps);
    std::memset(first, 0, size_t(last - first));

    shaderCaps = 5;
    videoMemoryMB = 16.0f;
    maxLights = 8;
    maxAnisoLevel = 1;
    maxTexUnits = 1;
    maxTexCoords = 1;
    maxTexImageUnits = 1;
    maxTextureSize = 256;
    maxCubeMapSize = 64;
    maxRenderTextureSize = 128;
    maxMRTs = 1;
    // Formats 0 to 13 start as supported; the memset has left 14 to 47 false.
    for (int format = 0; format <= 13; ++format)
        supportsTextureFormat[format] = true;
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
    hasMultiSampleShaderFlag = true;
    collectsScreenSpaceShadows = true;
    allowsPassesWithoutBothPrograms = true;
    hasGrabPass = true;
    gles20MaxAttributes = 0;
}

bool NonPowerOfTwoSupported(bool full)
{
    const int level = GetGfxDeviceCaps().npot;
    // kNPOTRestricted gives false for full and true otherwise.
    return full ? level == kNPOTFull : level > kNPOTNone;
}

bool RGBMLightmapsPreferred()
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    return caps.maxTexUnits >= 3 && caps.prefersRGBMLightmaps;
}

GfxDeviceCaps& GetGfxDeviceCaps()
{
    static CapsHolder holder; // lives until exit
    return holder.caps;
}
