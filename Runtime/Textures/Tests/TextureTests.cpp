/*
 * Exercises the texture base class through LowerResBlitTexture, a concrete texture whose pixels
 * live on the device, and checks the sampler settings on their own. RecordingTextureDevice takes
 * the place of the graphics device and logs the calls it receives, so the assertions read that log
 * instead of a GPU. The anisotropy limits and the colour-space switch are process-wide, so the
 * tests that change them set them again before they end. Texture objects are created once the
 * engine classes are registered, and the tests destroy them explicitly.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Textures/LowerResBlitTexture.h"
#include "Runtime/Textures/Tests/RecordingTextureDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Math/ModuleSlots.h"

TEST(Texture, IsRegisteredAbstractUnderNamedObject)
{
    EnsureEngineClassesRegistered();
    const ClassRecord* texture = FindClassRecord(CLASS_Texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, "Texture");
    EXPECT_EQ(GetBaseClassID(CLASS_Texture), CLASS_NamedObject);
    // The class is registered as abstract, so asking for an instance has to yield null rather than
    // an object.
    EXPECT_EQ(CreateObjectOfClass(CLASS_Texture, 0, kMemTexture, kCreateObjectDefault), nullptr);
    EXPECT_EQ(GetBaseClassID(CLASS_Texture2D), CLASS_Texture);
}

TEST(LowerResBlitTexture, AnswersForTheWrappedTexture)
{
    EnsureEngineClassesRegistered();
    // The device has to exist before the texture: the Texture constructor draws its identifier
    // from the current device, and freeing the texture hands it back there.
    RecordingTextureDevice device;
    LowerResBlitTexture* blit = CreateLowerResBlitTexture(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemTexture);
    ASSERT_NE(blit, nullptr);
    EXPECT_NE(blit->GetInstanceID(), 0);
    EXPECT_EQ(FindObjectByInstanceID(blit->GetInstanceID()), blit);
    EXPECT_TRUE(blit->IsDerivedFrom<Texture>());
    EXPECT_NE(blit->GetTextureID(), 0);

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
    // Two RGBA32 rows of 2 * 4 = 8 bytes fill the 16-byte buffer exactly.
    uint8_t pixels[16];
    ImageView view(kTexFormatRGBA32, 2, 2, 8, pixels);
    EXPECT_FALSE(blit->CopyToImage(view, 0));
    // Its sampler state and device copy belong to the render target.
    blit->ApplySamplerSettings();
    blit->ReleaseFromDevice(true);
    blit->ReuploadToDevice();
    EXPECT_TRUE(device.sampling.empty());
    EXPECT_TRUE(device.calls.empty());

    // The identifier is read first because blit dangles after the destruction; a lookup result of
    // 0 shows that the native name went with the texture.
    const TextureID id = blit->GetTextureID();
    DestroyObjectFully(blit);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(id), 0u);
}

TEST(TextureSettings, ClampsAndAnisotropyRules)
{
    RecordingTextureDevice device;
    GLTextureSettings settings;
    // Both values lie outside their ranges on purpose: 7 comes down to 2 and -3 comes up to 0.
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
        // No texture object is needed here, since Apply passes the identifier and the dimension
        // straight on to the device.
        settings.Apply(3, 2, false, 0);
        EXPECT_EQ(device.sampling.back().aniso, c.expected) << c.filter << " " << c.aniso;
    }
    // Puts the default limits back, because they are globals that later tests would otherwise
    // inherit.
    SetAnisotropyLimits(1, 16);
}

TEST(Texture, ActiveColorSpaceFollowsTheOneSwitch)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    LowerResBlitTexture* blit = CreateLowerResBlitTexture(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemTexture);
    // Stores 1 without a device call; the getter then answers 0 in gamma and 1 in linear although
    // the stored value stays the same.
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

TEST(Texture, PropertySheetUsersFollowTheTextureAndForgetItWhenItGoes)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    LowerResBlitTexture* blit = CreateLowerResBlitTexture(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemTexture);
    ASSERT_NE(blit, nullptr);
    RegisterNativeTexture(*blit, 79, 64, 32);
    blit->GetSettings().m_MipBias = -0.5f;
    blit->SetUVScale(0.5f, 1.0f);

    ShaderScript::PropertySheet* sheet = new ShaderScript::PropertySheet();
    const int mainTex = FastPropertyName::InternName("_MainTex");
    const int detailTex = FastPropertyName::InternName("_DetailTex");
    sheet->PutTexture(mainTex, blit);
    sheet->PutTexture(detailTex, blit);
    ShaderTexEnv* mainEnv = sheet->FindTexEnv(mainTex);
    ShaderTexEnv* detailEnv = sheet->FindTexEnv(detailTex);
    // Users are counted per property, so one texture bound to two properties counts twice.
    EXPECT_EQ(blit->GetPropertySheetUserCount(), 2);
    EXPECT_EQ(mainEnv->GetMipBias(), -0.5f);
    EXPECT_EQ(mainEnv->GetUVScaleX(), 0.5f);
    EXPECT_EQ(mainEnv->GetBoundTextureID(), blit->GetTextureID());

    // A cleared property no longer hears of the texture's changes.
    sheet->PutTexture(mainTex, nullptr);
    EXPECT_EQ(blit->GetPropertySheetUserCount(), 1);
    // The remaining user sits at index 0, so the user list has no hole after a removal.
    EXPECT_EQ(detailEnv->GetUserIndex(), 0);
    // Writing the field notifies nobody; PropagateMipBias carries it to the users. The cleared
    // environment reads 0.0, neither the old -0.5 nor the new 1.0.
    blit->GetSettings().m_MipBias = 1.0f;
    blit->PropagateMipBias();
    EXPECT_EQ(mainEnv->GetMipBias(), 0.0f);
    EXPECT_EQ(detailEnv->GetMipBias(), 1.0f);

    // The texture goes first: its users forget it, and the sheet goes later cleanly.
    DestroyObjectFully(blit);
    EXPECT_EQ(detailEnv->GetTexture(), nullptr);
    sheet->Release();
}
