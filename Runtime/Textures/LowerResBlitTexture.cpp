/*
 * Wraps a device texture that others create and own, so the engine can treat it like its own
 * textures. CreateLowerResBlitTexture builds the object, then RegisterNativeTexture ties its
 * identifier to the GL name and sets its size. Freeing drops that mapping again.
 */
#include "Runtime/Textures/LowerResBlitTexture.h"
#include <new>
#include "Runtime/GfxDevice/TextureIdMap.h"

LowerResBlitTexture::LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
}

LowerResBlitTexture::~LowerResBlitTexture()
{
    LowerResBlitTexture::FreeRuntimeResources();
}

bool LowerResBlitTexture::FreeRuntimeResources()
{
    // The GL texture belongs to the render target; only the mapping is ours.
    if (GetTextureID() != 0)
        TextureIdMap::RemoveTexture(GetTextureID());
    return Texture::FreeRuntimeResources();
}

LowerResBlitTexture* CreateLowerResBlitTexture(AwakeFromLoadMode mode, MemLabelId label)
{
    // The option makes a failed allocation return null instead of ending the program, so callers
    // must check the result.
    void* storage = LabelledAllocateAligned(sizeof(LowerResBlitTexture), alignof(LowerResBlitTexture), label,
                                            kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (storage == nullptr)
        return nullptr;
    LowerResBlitTexture* texture = new (storage) LowerResBlitTexture(label, kCreateObjectDefault);
    AssignNewInstanceID(texture);
    texture->SetDefaults();
    texture->AwakeAfterLoad(mode);
    return texture;
}

// Both sides must be nonzero because the texel size is their reciprocal.
void RegisterNativeTexture(LowerResBlitTexture& texture, unsigned glName, int width, int height)
{
    TextureIdMap::UpdateTexture(texture.GetTextureID(), glName);
    texture.SetSize(width, height);
    texture.SetTexelSize(1.0f / float(width), 1.0f / float(height));
}
