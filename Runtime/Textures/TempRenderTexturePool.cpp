/*
 * Requests are matched against textures given back earlier, and a new RenderTexture is made when
 * none fits. Acquire moves an instance ID from the free list to the handed-out set, Release moves
 * it back stamped with the current frame number, and ReleaseStale advances that number and ages
 * the free entries. Textures are held by ID and looked up again before use, so one destroyed
 * elsewhere is skipped. Shutdown frees just the bookkeeping, so DestroyAll has to run before it if
 * the textures are to go too.
 */
#include "Runtime/Textures/TempRenderTexturePool.h"
#include <cmath>
#include <set>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct FreeEntry
{
    int lastUsedFrame;
    int instanceID;
};

struct Pool
{
    dynamic_array<FreeEntry> freeList{kMemBaseObject}; // release order
    // An ID sits here or in the free list, not in both; Release relies on this to recognise the
    // pool's own textures.
    std::set<int> handedOut;
    int created = 0;
    int frame = 0;
};

// Gives a reference to the pointer itself, so that GetPool can fill it and Shutdown can null it.
Pool*& PoolPointer()
{
    static Pool* pool = nullptr;
    return pool;
}

Pool& GetPool()
{
    Pool*& pool = PoolPointer();
    if (pool == nullptr)
        pool = RAROD_NEW(Pool, kMemBaseObject);
    return *pool;
}

RenderTexture* Resolve(int instanceID)
{
    return dynamic_cast<RenderTexture*>(FindObjectByInstanceID(instanceID));
}

} // namespace

namespace TempRenderTexturePool
{
RenderTexture* Acquire(int width, int height, int depthFormat, int colorFormat, int flags, int readWrite,
                       int antiAliasing)
{
    Pool& pool = GetPool();
    GfxDevice& device = CurrentGfxDeviceOrNull();
    // The default formats become real ones first, because the sRGB choice and the search below
    // compare the final format.
    if (colorFormat == kRTFormatDefault)
        colorFormat = device.DefaultColorTargetFormat();
    else if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device.DefaultHdrTargetFormat();
    const int dimension = (flags & kTempBufferCube) ? kRTDimensionCube : kRTDimension2D;
    const bool linear = IsLinearColorSpaceActive();
    bool srgb = false;
    // sRGB needs linear colour space and a format other than the default HDR one: mode 2 in gamma
    // space still gives false.
    if (readWrite == 2 || (readWrite == 0 && linear))
        srgb = linear && colorFormat != device.DefaultHdrTargetFormat();

    if (width < 1 || height < 1)
    {
        if (dimension == kRTDimensionCube)
            return nullptr;
        float rect[4];
        const RenderTextureCameraHooks& hooks = GetRenderTextureCameraHooks();
        if (hooks.currentCameraPixelRect == nullptr || !hooks.currentCameraPixelRect(rect))
            return nullptr;
        // A -1 side is replaced on its own: -1 x 256 with a camera rect 799.6 wide becomes 800 x
        // 256.
        if (width == -1)
            width = int(std::lround(rect[2]));
        if (height == -1)
            height = int(std::lround(rect[3]));
    }
    if (dimension == kRTDimensionCube && (!IsPowerOfTwoSide(width) || width != height))
        return nullptr;
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;

    const bool depthHint = (flags & kTempBufferDepthHint) != 0;
    // The scan starts at the entry released longest ago. Sizes must be equal, so a larger free
    // texture does not serve a smaller request.
    for (size_t i = 0; i < pool.freeList.size(); ++i)
    {
        RenderTexture* texture = Resolve(pool.freeList[i].instanceID);
        if (texture == nullptr)
            continue;
        if (texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat ||
            texture->GetDimension() != dimension || texture->GetSRGB() != srgb ||
            texture->GetAntiAliasing() != antiAliasing || texture->GetDepthSurfaceHint() != depthHint ||
            texture->GetWidth() != width || texture->GetHeight() != height)
            continue;
        pool.freeList.erase(pool.freeList.begin() + i);
        pool.handedOut.insert(texture->GetInstanceID());
        // The last user may have changed the sampling settings, so they are reset before the
        // texture goes out again.
        texture->GetSettings().Reset();
        texture->GetSettings().m_WrapMode = kTexWrapClamp;
        texture->SetDiscardHint((flags & kTempBufferDiscard) != 0);
        if (flags & kTempBufferDiscard)
            texture->DiscardContents();
        return texture;
    }

    ++pool.created;
    RenderTexture* texture = RAROD_NEW(RenderTexture, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    // The ID has to be assigned before the insert into handedOut below, which is keyed by it.
    AssignNewInstanceID(texture);
    texture->SetDefaults();
    texture->SetHideFlags(kDontSave);
    texture->SetName(FormatToString("TempBuffer %d", pool.created).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGB(srgb);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthSurfaceHint(depthHint);
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    pool.handedOut.insert(texture->GetInstanceID());
    return texture;
}

void Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    Pool& pool = GetPool();
    const int id = texture->GetInstanceID();
    // erase gives 0 for a texture made elsewhere and also for a second Release of the same one, so
    // an ID cannot enter the free list twice.
    if (pool.handedOut.erase(id) == 0)
    {
        RAROD_REPORT("Attempting to release RenderTexture that were not gotten as a temp buffer", kLogModeError, id);
        return;
    }
    pool.freeList.push_back({pool.frame, id});
}

void ReleaseStale()
{
    Pool& pool = GetPool();
    ++pool.frame;
    size_t kept = 0;
    dynamic_array<int> stale(kMemDynamicArray);
    for (size_t i = 0; i < pool.freeList.size(); ++i)
    {
        // Copied, since kept entries are written back to the front of the same list.
        const FreeEntry entry = pool.freeList[i];
        // A texture released at frame 10 has age 15 at frame 25 and stays; the next call gives 16
        // and destroys it.
        const int age = pool.frame - entry.lastUsedFrame;
        // An entry whose texture went elsewhere is dropped as well.
        if (age > kTempBufferMaxIdleFrames || entry.lastUsedFrame > pool.frame || Resolve(entry.instanceID) == nullptr)
            stale.push_back(entry.instanceID);
        else
            pool.freeList[kept++] = entry;
    }
    pool.freeList.resize_uninitialized(kept);
    for (int id : stale)
        if (RenderTexture* texture = Resolve(id))
            DestroyObjectFully(texture);
}

// Gathers the IDs and empties both containers before destroying anything. Textures still handed
// out go as well, so pointers that callers hold are dead afterwards.
void DestroyAll()
{
    Pool& pool = GetPool();
    dynamic_array<int> all(kMemDynamicArray);
    for (int id : pool.handedOut)
        all.push_back(id);
    for (const FreeEntry& entry : pool.freeList)
        all.push_back(entry.instanceID);
    pool.handedOut.clear();
    pool.freeList.clear();
    for (int id : all)
        if (RenderTexture* texture = Resolve(id))
            DestroyObjectFully(texture);
}

void Shutdown()
{
    Pool*& pool = PoolPointer();
    if (pool != nullptr)
        RAROD_DELETE(pool, kMemBaseObject);
    // Null again, so that a later GetPool makes a fresh pool instead of using the deleted one.
    pool = nullptr;
}

int FreeCount()
{
    return int(GetPool().freeList.size());
}

int HandedOutCount()
{
    return int(GetPool().handedOut.size());
}

int FrameCounter()
{
    return GetPool().frame;
}
} // namespace TempRenderTexturePool
