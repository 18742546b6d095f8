// Internal calls of Texture, Texture2D and RenderTexture.
#include <algorithm>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GraphicsScripting/GraphicsBindingSupport.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// These three resolve a managed receiver to its native object. The class ID passed has to agree
// with the template type, because the result is used as that type without another check.
Texture& TextureOf(MonoObject* self) { return ReceiverOrThrow<Texture>(self, CLASS_Texture); }
Texture2D& Texture2DOf(MonoObject* self) { return ReceiverOrThrow<Texture2D>(self, CLASS_Texture2D); }
RenderTexture& RenderTextureOf(MonoObject* self) { return ReceiverOrThrow<RenderTexture>(self, CLASS_RenderTexture); }

// Scripts may touch pixels only of a readable texture.
Texture2D& ReadableTexture2DOf(MonoObject* self)
{
    Texture2D& texture = Texture2DOf(self);
    if (!texture.IsReadable())
        RaiseRarodException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
                            texture.GetName());
    return texture;
}

// A side shifted down to a mip level, never below 1; shifts of 32 and more
// (and negative levels) leave 1.
int MipSide(int side, int mipLevel)
{
    // C++ leaves shifts by a negative count or by the full width of an int undefined, so these
    // levels never reach the shift below.
    if (mipLevel < 0 || mipLevel >= 32)
        return 1;
    // A side of 5 gives 2 at level 1 and 1 at level 2. At level 3 the shift gives 0, which is
    // raised to 1.
    return std::max(1, side >> mipLevel);
}

int Texture_CUSTOM_Internal_GetWidth(MonoObject* self) { return TextureOf(self).GetImageWidth(); }
int Texture_CUSTOM_Internal_GetHeight(MonoObject* self) { return TextureOf(self).GetImageHeight(); }

int Texture_CUSTOM_GetNativeTextureID(MonoObject* self)
{
    // Scripts get the graphics API's own handle, looked up from the engine's texture ID.
    return int(TextureIdMap::QueryNativeTexture(TextureOf(self).GetTextureID()));
}

// Builds the native half of a Texture2D whose managed object already exists. The order matters:
// allocate, set the colour space, bind the wrapper, then awake.
void Texture2D_CUSTOM_Internal_Create(MonoObject* self, int width, int height, int format, MonoBoolean mipmap,
                                      MonoBoolean linear, void* nativeTexture)
{
    Texture2D* texture = RAROD_NEW(Texture2D, kMemTexture, kMemTexture, kCreateObjectDefault);
    AssignNewInstanceID(texture);
    texture->SetDefaults();
    if (!texture->AllocateImage(width, height, format, mipmap ? kTextureCreateMipChain : 0, 1,
                                reinterpret_cast<uintptr_t>(nativeTexture)))
    {
        // The wrapper isn't bound yet, so destroying the texture leaves no managed object pointing
        // at it. This has to happen before the exception is raised, or the texture would be left
        // without an owner.
        DestroyObjectNow(texture);
        RaiseRarodException("%s", "Failed to create texture because of invalid parameters.");
    }
    // Stored colour space 1: sampled as sRGB.
    texture->SetStoredColorSpaceNoApply(linear ? 0 : 1);
    // Reached only once allocation has succeeded. From here self resolves to this texture, and the
    // awake step that follows already finds the pair complete.
    BindManagedWrapper(self, texture);
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

int Texture2D_Get_Custom_PropFormat(MonoObject* self) { return Texture2DOf(self).GetTextureFormat(); }

// The array's length goes along with its data pointer, so the texture can compare it with the
// block size. The elements are read in place as ColorRGBAf, which therefore has to match the
// managed Color layout.
void Texture2D_CUSTOM_SetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight, MonoArray* colors,
                                int mipLevel)
{
    Texture2D& texture = ReadableTexture2DOf(self);
    texture.SetPixels(x, y, blockWidth, blockHeight, int(ManagedArrayLength(colors)),
                      ManagedArrayData<ColorRGBAf>(colors), mipLevel, 0);
}

// Returns a new array of blockWidth times blockHeight colours, or an empty one when the level or
// the block is out of range.
MonoArray* Texture2D_CUSTOM_GetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight, int mipLevel)
{
    Texture2D& texture = ReadableTexture2DOf(self);
    // The block is checked before its array is made: a refused one gives the
    // texture's own message and an empty array.
    const bool validLevel = mipLevel >= 0 && mipLevel < texture.GetMipLevelCount();
    const int levelWidth = MipSide(texture.GetImageWidth(), mipLevel);
    const int levelHeight = MipSide(texture.GetImageHeight(), mipLevel);
    // The sums are made in 64 bits, since x = 2147483647 plus a width of 1 would overflow an int.
    // For a 64 by 32 texture, level 2 is 16 by 8: x = 12 with a width of 4 ends at 16 and passes,
    // while a width of 5 ends at 17 and is refused.
    const bool inside = blockWidth > 0 && blockHeight > 0 && x >= 0 && y >= 0 &&
                        int64_t(x) + blockWidth <= levelWidth && int64_t(y) + blockHeight <= levelHeight;
    if (!validLevel || !inside)
    {
        // The texture is called just for its message, with a single colour as the buffer. That is
        // enough only while it refuses the same blocks as the test above, so the two checks have
        // to stay in step.
        ColorRGBAf none;
        texture.GetPixels(x, y, blockWidth, blockHeight, mipLevel, &none, 0);
        return NewCommonArray(kCommonColor, "Color", 0);
    }
    // The factors are widened before they are multiplied. The test above has already bounded the
    // product by the area of the level.
    MonoArray* array = NewCommonArray(kCommonColor, "Color", size_t(blockWidth) * size_t(blockHeight));
    texture.GetPixels(x, y, blockWidth, blockHeight, mipLevel, ManagedArrayData<ColorRGBAf>(array), 0);
    return array;
}

// The array is sized before the level is checked, so a bad level still gives an array, just not
// one filled from the texture. Level 1 of a 64 by 32 texture without mipmaps gives 32 by 16
// elements, where GetPixels would give none.
MonoArray* Texture2D_CUSTOM_GetPixels32(MonoObject* self, int mipLevel)
{
    Texture2D& texture = ReadableTexture2DOf(self);
    const int w = MipSide(texture.GetImageWidth(), mipLevel);
    const int h = MipSide(texture.GetImageHeight(), mipLevel);
    MonoArray* array = NewCommonArray(kCommonColor32, "Color32", size_t(w) * size_t(h));
    if (mipLevel >= 0 && mipLevel < texture.GetMipLevelCount())
        texture.GetPixels32(mipLevel, ManagedArrayData<ColorRGBA32>(array));
    return array;
}

// Needs a readable texture like the pixel calls. Once a script has passed makeNoLongerReadable,
// later calls that go through ReadableTexture2DOf depend on what IsReadable then answers.
void Texture2D_CUSTOM_Apply(MonoObject* self, MonoBoolean updateMipmaps, MonoBoolean makeNoLongerReadable)
{
    ReadableTexture2DOf(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

// Goes through Texture2DOf, so the readable check of the pixel calls doesn't apply. The texture's
// own answer is returned to the script.
MonoBoolean Texture2D_CUSTOM_Resize(MonoObject* self, int width, int height, int format, MonoBoolean hasMipMap)
{
    return Texture2DOf(self).Resize(width, height, format, hasMipMap != 0);
}

MonoBoolean Texture2D_CUSTOM_LoadImage(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = Texture2DOf(self);
    // Taken before the decoder gets the texture, so the choice to compress follows the format it
    // had when the call came in. Only formats 10, 11 and 12 ask for compression.
    const int format = texture.GetTextureFormat();
    const bool compress = format >= 10 && format <= 12;
    // Bytes no decoder took leave the 8 by 8 placeholder picture, which is
    // uploaded like any other: the answer is true then too.
    return DecodeImageFile(texture, ManagedArrayData<uint8_t>(data), ManagedArrayLength(data), compress, 0, nullptr);
}

// The source rectangle arrives by pointer and its parts are cut towards zero, not rounded: an x of
// 10.7 reads from column 10.
void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(MonoObject* self, const Rectf* source, int destX, int destY,
                                               MonoBoolean recalculateMipMaps)
{
    Texture2D& texture = ReadableTexture2DOf(self);
    // Asked of the device on each call, so the read follows the projection's current orientation.
    const bool flipped = CurrentGfxDeviceOrNull().IsProjectionFlipped();
    texture.ReadPixels(0, int(source->x), int(source->y), int(source->width), int(source->height), destX, destY,
                       flipped, recalculateMipMaps != 0);
}

// Takes a texture from the pool and returns its managed wrapper. It is paired with
// ReleaseTemporary, which hands the texture back to the same pool.
MonoObject* RenderTexture_CUSTOM_GetTemporary(int width, int height, int depthBits, int format, int readWrite,
                                              int antiAliasing)
{
    // Depth bits become three steps: 0 or less gives 0, 1 to 16 gives 1, and anything above gives
    // 2. So 16 maps to 1, while 17 and 24 both map to 2.
    const int depthFormat = depthBits <= 0 ? 0 : depthBits <= 16 ? 1 : 2;
    return ManagedWrapperOf(TempRenderTexturePool::Acquire(width, height, depthFormat, format, kTempBufferDiscard,
                                                           readWrite, antiAliasing));
}

void RenderTexture_CUSTOM_ReleaseTemporary(MonoObject* texture)
{
    // The texture is an argument of a static call, not a receiver, so it is looked up by class
    // without ReceiverOrThrow.
    TempRenderTexturePool::Release(static_cast<RenderTexture*>(ScriptingObjectToObjectOfClass(texture, CLASS_RenderTexture)));
}

int RenderTexture_CUSTOM_Internal_GetWidth(MonoObject* self) { return RenderTextureOf(self).GetWidth(); }
int RenderTexture_CUSTOM_Internal_GetHeight(MonoObject* self) { return RenderTextureOf(self).GetHeight(); }

// Both steps get the same pointer. The sRGB write state is applied after the switch, so that it
// belongs to the new target.
void RenderTexture_Set_Custom_PropActive(MonoObject* value)
{
    RenderTexture* texture = static_cast<RenderTexture*>(ScriptingObjectToObjectOfClass(value, CLASS_RenderTexture));
    RenderTexture::MakeActive(texture, -1, 0);
    RenderTexture::ApplySRGBWrite(texture);
}
} // namespace

// Each string has to match the namespace, class and method of the C# declaration, with get_ or
// set_ for property accessors. Each function's parameters have to match that declaration too,
// since the name carries no types.
void RegisterTextureBindings()
{
    RegisterInternalCall("RarodEngine.Texture::Internal_GetWidth", &Texture_CUSTOM_Internal_GetWidth);
    RegisterInternalCall("RarodEngine.Texture::Internal_GetHeight", &Texture_CUSTOM_Internal_GetHeight);
    RegisterInternalCall("RarodEngine.Texture::GetNativeTextureID", &Texture_CUSTOM_GetNativeTextureID);
    RegisterInternalCall("RarodEngine.Texture2D::Internal_Create", &Texture2D_CUSTOM_Internal_Create);
    RegisterInternalCall("RarodEngine.Texture2D::get_format", &Texture2D_Get_Custom_PropFormat);
    RegisterInternalCall("RarodEngine.Texture2D::SetPixels", &Texture2D_CUSTOM_SetPixels);
    RegisterInternalCall("RarodEngine.Texture2D::GetPixels", &Texture2D_CUSTOM_GetPixels);
    RegisterInternalCall("RarodEngine.Texture2D::GetPixels32", &Texture2D_CUSTOM_GetPixels32);
    RegisterInternalCall("RarodEngine.Texture2D::Apply", &Texture2D_CUSTOM_Apply);
    RegisterInternalCall("RarodEngine.Texture2D::Resize", &Texture2D_CUSTOM_Resize);
    RegisterInternalCall("RarodEngine.Texture2D::LoadImage", &Texture2D_CUSTOM_LoadImage);
    RegisterInternalCall("RarodEngine.Texture2D::INTERNAL_CALL_ReadPixels", &Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels);
    RegisterInternalCall("RarodEngine.RenderTexture::GetTemporary", &RenderTexture_CUSTOM_GetTemporary);
    RegisterInternalCall("RarodEngine.RenderTexture::ReleaseTemporary", &RenderTexture_CUSTOM_ReleaseTemporary);
    RegisterInternalCall("RarodEngine.RenderTexture::Internal_GetWidth", &RenderTexture_CUSTOM_Internal_GetWidth);
    RegisterInternalCall("RarodEngine.RenderTexture::Internal_GetHeight", &RenderTexture_CUSTOM_Internal_GetHeight);
    RegisterInternalCall("RarodEngine.RenderTexture::set_active", &RenderTexture_Set_Custom_PropActive);
}
