/*
 * Holds the current device pointer, with a built-in null device answering while it is null, and
 * the counter behind new texture identifiers.
 */
#include "Runtime/Graphics/TextureDevice.h"
#include <atomic>

namespace
{
std::atomic<uint32_t> g_NextTextureId{1};
NullTextureDevice g_NullDevice;
TextureDevice* g_Device = nullptr;
} // namespace

TextureID TextureDevice::NewTextureId()
{
    // Relaxed order is enough, since callers need distinct numbers and no other data is published
    // with them.
    return g_NextTextureId.fetch_add(1, std::memory_order_relaxed);
}

void TextureDevice::FreeTextureId(TextureID)
{
}

TextureDevice& GetTextureDevice()
{
    return g_Device != nullptr ? *g_Device : g_NullDevice;
}

void SetTextureDevice(TextureDevice* device)
{
    g_Device = device;
}

bool NonPowerOfTwoSupported(bool full)
{
    const int level = GetTextureDevice().GetNonPowerOfTwoSupport();
    // kNPOTRestricted passes only when `full` is false.
    return full ? level == kNPOTFull : level > kNPOTNone;
}
