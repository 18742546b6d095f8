/*
 * Checks class registration, the wrapper around a natively made texture, sampler clamping, pixel
 * conversion and the colour space switch. Tests that look at device traffic put a
 * RecordingTextureDevice on the stack and read the calls it kept. Anisotropy limits and the colour
 * space are process-wide, so the tests that change them set them once more before they end.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/Tests/RecordingTextureDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Math/ModuleSlots.h"

TEST(Texture, IsRegisteredAbstractUnderNamedObject)
{
    EnsureEngineClassesRegistered();
    const ClassRecord* texture = FindClassRecord(CLASS_Texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, "Texture");
    EXPECT_EQ(GetBaseClassID(CLASS_Texture), CLASS_NamedObject);
    // The class record exists, but an abstract class cannot be instantiated, so creation answers
    // null.
    EXPECT_EQ(CreateObjectOfClass(CLASS_Texture, 0, kMemTexture, kCreateObjectDefault), nullptr);
    EXPECT_EQ(GetBaseClassID(CLASS_Texture2D), CLASS_Texture);
}

TEST(LowerResBlitTexture, AnswersForTheWrappedTexture)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    LowerResBlitTexture* blit = CreateLowerResBlitTexture(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemTexture);
    ASSERT_NE(blit, nullptr);
    EXPECT_NE(blit->GetInstanceID(), 0);
    EXPECT_EQ(FindObjectByInstanceID(blit->GetInstanceID()), blit);
    EXPECT_TRUE(blit->IsDerivedFrom<Texture>());
    EXPECT_NE(blit->GetTextureID(), 0);

    // Enters GL name 77 under the identifier the texture already had, and gives the size that the
    // getters report from then on.
    RegisterNativeTexture(*blit, 77, 160, 120);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(blit->GetTextureID()), 77u);
    EXPECT_EQ(blit->GetImageWidth(), 160);
    EXPECT_EQ(blit->GetImageHeight(), 120);
    EXPECT_EQ(blit->GetGLWidth(), 160);
    EXPECT_EQ(blit->GetGLHeight(), 120);
    EXPECT_FLOAT_EQ(blit->GetTexelSizeX(), 1.0f / 160);
    EXPECT_FLOAT_EQ(blit->GetTexelSizeY(), 1.0f / 120);
    // A second registration replaces the name and the size.
    RegisterNativeTexture(*blit, 78, 80, 60);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(blit->GetTextureID()), 78u);
    EXPECT_EQ(blit->GetImageWidth(), 80);

    EXPECT_EQ(blit->GetTextureDimension(), 2);
    EXPECT_FALSE(blit->HasMipLevels());
    EXPECT_EQ(blit->GetMipLevelCount(), 1);
    // The view itself is well formed: 2 pixels of 4 bytes make the pitch of 8, and two rows fill
    // the 16 bytes. The refusal therefore comes from the texture.
    uint8_t pixels[16];
    ImageView view(2, 2, kTexFormatRGBA32, 8, pixels);
    EXPECT_FALSE(blit->CopyToImage(view, 0));
    // Its sampler state and device copy belong to the render target.
    blit->ApplySamplerSettings();
    blit->ReleaseFromDevice(true);
    blit->ReuploadToDevice();
    EXPECT_TRUE(device.sampling.empty());
    EXPECT_TRUE(device.calls.empty());

    // The identifier is copied out first because the object is gone after the next line. The
    // lookup must then give 0, which shows that destruction took the entry out of the map.
    const TextureID id = blit->GetTextureID();
    DestroyObjectFully(blit);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(id), 0u);
}

TEST(TextureSettings, ClampsAndAnisotropyRules)
{
    RecordingTextureDevice device;
    GLTextureSettings settings;
    // Values outside the range go to its nearest end: filter mode 7 becomes 2 and wrap mode -3
    // becomes 0.
    settings.m_FilterMode = 7;
    settings.m_WrapMode = -3;
    settings.CheckConsistency();
    EXPECT_EQ(settings.m_FilterMode, 2);
    EXPECT_EQ(settings.m_WrapMode, 0);

    struct Case
    {
        int filter, aniso, minLimit, maxLimit, expected;
    } cases[] = {
        {0, 8, 1, 16, 1},  // point filtering never filters anisotropically
        {1, 0, 1, 16, 1},  // 0 asks for none
        {1, 1, 9, 16, 9},  // forced minimum
        {2, 12, 1, 4, 4},  // clamped to the maximum
        {1, 5, 1, 16, 5},
    };
    for (const Case& c : cases)
    {
        SetAnisotropyLimits(c.minLimit, c.maxLimit);
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        settings.Apply(3, 2, false, 0);
        // back() is the record of the Apply just made; the streamed filter and level tell which
        // case failed.
        EXPECT_EQ(device.sampling.back().aniso, c.expected) << c.filter << " " << c.aniso;
    }
    // The limits outlive this test, so it leaves them at 1 and 16 whatever the last case used.
    SetAnisotropyLimits(1, 16);
}

TEST(ImageBlit, ConvertsBetweenByteOrdersAndClipsToTheSmallerImage)
{
    // Two rows of two pixels, 8 bytes each. Bytes 9 to 16 are row 1, which the one-row destination
    // does not take.
    const uint8_t bgra[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t rgba[3 * 1 * 4];
    // The fill marks bytes the copy must leave alone: 2x2 and 3x1 overlap in 2x1, so the third
    // pixel stays 0xEE.
    memset(rgba, 0xEE, sizeof(rgba));
    ASSERT_TRUE(BlitImageUnscaled(ImageView(2, 2, kTexFormatBGRA32, 8, const_cast<uint8_t*>(bgra)),
                                  ImageView(3, 1, kTexFormatRGBA32, 12, rgba)));
    const uint8_t expected[12] = {3, 2, 1, 4, 7, 6, 5, 8, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(rgba, expected, 12), 0);

    uint8_t argb[4];
    ASSERT_TRUE(BlitImageUnscaled(ImageView(1, 1, kTexFormatBGRA32, 4, const_cast<uint8_t*>(bgra)),
                                  ImageView(1, 1, kTexFormatARGB32, 4, argb)));
    // The first pixel holds b 1, g 2, r 3, a 4; with alpha stored first that becomes 4, 3, 2, 1.
    const uint8_t expectedArgb[4] = {4, 3, 2, 1};
    EXPECT_EQ(memcmp(argb, expectedArgb, 4), 0);
    EXPECT_FALSE(BlitImageUnscaled(ImageView(1, 1, 10, 4, argb), ImageView(1, 1, kTexFormatRGBA32, 4, argb)));
}

TEST(Texture, ActiveColorSpaceFollowsTheOneSwitch)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    LowerResBlitTexture* blit = CreateLowerResBlitTexture(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemTexture);
    // The stored value stays 1 throughout, so the change from 0 to 1 below comes from the
    // process-wide switch alone.
    blit->SetStoredColorSpaceNoApply(1);
    SetCurrentColorSpace(kGammaColorSpace);
    EXPECT_FALSE(IsLinearColorSpaceActive());
    EXPECT_EQ(blit->GetActiveColorSpace(), 0);
    SetCurrentColorSpace(kLinearColorSpace);
    EXPECT_TRUE(IsLinearColorSpaceActive());
    EXPECT_EQ(blit->GetActiveColorSpace(), 1);
    SetCurrentColorSpace(kUninitializedColorSpace);
    DestroyObjectFully(blit);
}
