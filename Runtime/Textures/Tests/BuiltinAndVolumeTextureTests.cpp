/*
 * Three kinds of texture are checked here: the engine's generated built-in ones, cube maps and
 * volumes. The built-in value functions are tested as plain arithmetic, and the finished textures
 * on a GLES device through the shader parameters they are bound to. Cubemap and Texture3D run on a
 * recording device, which shows what an upload carried and that refused or unsupported images send
 * nothing. Several tests set the shared device capabilities before they allocate or upload, so the
 * order of those lines matters.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Tests/RecordingTextureDevice.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Registers the engine classes before the GLES device is set up, since Create makes texture
// objects.
class BuiltinTexturesGLES : public GlesTargetTest
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        GlesTargetTest::SetUp();
    }
};
} // namespace

TEST(BuiltinTextures, GeneratorsGiveTheirValues)
{
    // Each state word after the seed is the one before times 0x6C078965 plus 1, so seed 0 gives 0,
    // then 1, then 0x6C078966.
    BuiltinTextures::Random random(0);
    EXPECT_EQ(random.x, 0u);
    EXPECT_EQ(random.y, 1u);
    EXPECT_EQ(random.z, 0x6C078966u);
    EXPECT_EQ(random.w, 0x714ACB3Fu);
    // One step by hand: t = x ^ (x << 11) = 0; w ^= w >> 19.
    const uint32_t w = 0x714ACB3Fu;
    // With t equal to 0 only the shifted w is left to mix in.
    EXPECT_EQ(random.Next(), w ^ (w >> 19));

    // The falloff is 0 in the corner and full in the middle of the 64 x 64 picture.
    EXPECT_EQ(BuiltinTextures::RadialFalloffValue(0, 0), 0);
    EXPECT_EQ(BuiltinTextures::RadialFalloffValue(32, 32), 255);
    EXPECT_EQ(BuiltinTextures::AttenuationValue(0, false), 255u);
    // The flag selects the 16-bit range, where full strength is 65535 instead of 255. Index 1023
    // is the last texel of the 1024-wide table and must reach 0.
    EXPECT_EQ(BuiltinTextures::AttenuationValue(0, true), 65535u);
    EXPECT_EQ(BuiltinTextures::AttenuationValue(1023, false), 0u);

    struct Case
    {
        int slice, set;
    } cases[] = {{0, 0}, {7, 7}, {8, 9}, {15, 16}};
    // Counts the positions out of 16 that are fully set. Slice 7 sets 7 but slice 8 sets 9, so the
    // last slice, 15, can fill all 16.
    for (const Case& c : cases)
    {
        int set = 0;
        for (int p = 0; p < 16; ++p)
            set += BuiltinTextures::DitherMaskValue(c.slice, p) == 255;
        EXPECT_EQ(set, c.set) << c.slice;
    }
}

TEST_F(BuiltinTexturesGLES, MadeOnceAndBoundByName)
{
    // Before Create the getters answer with null and 0 instead of making the textures.
    EXPECT_EQ(BuiltinTextures::White(), nullptr);
    EXPECT_EQ(BuiltinTextures::BlackTextureID(), 0);
    BuiltinTextures::Create();
    Texture2D* white = BuiltinTextures::White();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->GetHideFlags(), uint32_t(kHideAndDontSave));
    // A second call must keep the same objects; the pointer comparison below would catch a rebuilt
    // set.
    BuiltinTextures::Create(); // once
    EXPECT_EQ(BuiltinTextures::White(), white);
    EXPECT_NE(BuiltinTextures::BlackTextureID(), 0);
    EXPECT_EQ(BuiltinTextures::Attenuation()->GetImageWidth(), 1024);
    EXPECT_EQ(BuiltinTextures::RadialFalloff()->GetImageData()[0], 0);
    // Row 32, column 32 at one byte a pixel, the same centre value the generator test expects.
    EXPECT_EQ(BuiltinTextures::RadialFalloff()->GetImageData()[32 * 64 + 32], 255);

    BuiltinShaderParams& params = m_Device->GetBuiltinParams();
    EXPECT_EQ(params.TexEnv(0).GetBoundTextureID(), white->GetTextureID());
    const Texture2D* red = static_cast<const Texture2D*>(params.TexEnv(2).GetTexture());
    ASSERT_NE(red, nullptr);
    // Three levels go with a side of 4: 4, 2, 1.
    EXPECT_EQ(red->GetMipLevelCount(), 3);
    EXPECT_EQ(white->GetMipLevelCount(), 1);
    EXPECT_EQ(params.TexEnv(13).GetTexture()->GetGLWidth(), 16);
    // A texel size of 0.25 means that the white texture is 4 wide.
    EXPECT_FLOAT_EQ(params.Vector(85).x, 0.25f);   // white's texel size
    EXPECT_FLOAT_EQ(params.Vector(100).z, 16.0f); // the rotations' width

    // Mesa's ES device has cube maps but no volumes: no dither mask, entry 3 empty.
    EXPECT_EQ(params.TexEnv(12).GetTexture(), nullptr);
    EXPECT_EQ(BuiltinTextures::ByIndex(3), 0);
    EXPECT_NE(BuiltinTextures::ByIndex(2), 0);
    // Entries 5 and 2 share one texture, while entry 0 stays empty.
    EXPECT_EQ(BuiltinTextures::ByIndex(5), BuiltinTextures::ByIndex(2));
    EXPECT_NE(BuiltinTextures::ByIndex(4), 0);
    EXPECT_EQ(BuiltinTextures::ByIndex(0), 0);
    EXPECT_EQ(BuiltinDefaultTexture(2), BuiltinTextures::ByIndex(2));
    EXPECT_NE(TextureIdMap::QueryNativeTexture(BuiltinTextures::ByIndex(4)), 0u);
}

TEST(Cubemap, FacesMustBeSquarePowersOfTwo)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    // With the limit at 64, the sizes 64 and 48 below are refused for their shape and not for
    // being too large.
    GetGfxDeviceCaps().maxCubeMapSize = 64;
    Cubemap* cube = CreateCubemapObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    {
        LogCapture log;
        EXPECT_FALSE(cube->AllocateFaces(64, 32, kTexFormatRGBA32, 0));
        EXPECT_FALSE(cube->AllocateFaces(48, 48, kTexFormatRGBA32, 0));
        EXPECT_EQ(log.Count("Cubemap faces must be square"), 1);
        EXPECT_EQ(log.Count("Texture has non-power of two size"), 1);
    }
    ASSERT_TRUE(cube->AllocateFaces(4, 4, kTexFormatRGBA32, 0));
    // A 4 x 4 RGBA32 face takes 64 bytes, so face 5 starts at byte 320 of the 384.
    cube->GetImageData()[5 * 64] = 77; // face 5's first byte
    cube->UploadKeepingMips();
    const RecordingTextureDevice::Image& sent = device.images[cube->GetTextureID()];
    EXPECT_EQ(sent.dimension, kTexDimCUBE);
    EXPECT_EQ(sent.dataSize, 6 * 64);
    EXPECT_EQ(sent.pixels[5 * 64], 77);
    EXPECT_EQ(cube->GetSettings().m_WrapMode, kTexWrapClamp);
    EXPECT_NE(cube->GetImageData(), nullptr); // readable: kept

    // An inconsistent cube is reported and not uploaded.
    ASSERT_TRUE(cube->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1));
    // Forgets the earlier upload, so that the empty check below speaks for the refused one alone.
    device.calls.clear();
    {
        LogCapture log;
        cube->UploadKeepingMips();
        EXPECT_EQ(log.Count("GetGLWidth() != GetGLHeight() || m_ImageCount != 6"), 1);
    }
    EXPECT_TRUE(device.calls.empty());

    // Unreadable: the faces go after the upload.
    ASSERT_TRUE(cube->AllocateFaces(4, 4, kTexFormatRGBA32, 0));
    cube->SetIsReadable(false);
    cube->UploadKeepingMips();
    EXPECT_EQ(cube->GetImageData(), nullptr);
    EXPECT_EQ(cube->GetCompleteImageSize(), 0);
    DestroyObjectFully(cube);
}

TEST(Texture3D, VolumeChecksAndUpload)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    Texture3D* volume = CreateTexture3DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(volume->GetClassIDOfInstance(), 117);
    // A depth of 1024 is accepted; 2048 in the first case below is out of range.
    EXPECT_TRUE(volume->AllocateVolume(32, 32, 1024, kTexFormatRGBA32, false));
    struct Case
    {
        int w, h, d, format;
        // Compared with the logged text, so the spelling has to stay the same in both places.
        const char* message;
    } cases[] = {
        {32, 32, 2048, kTexFormatRGBA32, "Texture3D has out of range widht / height / depth"},
        {32, 32, 32, kTexFormatRGBA4444, "Invalid texture foramt for Texture3D"},
        {32, 24, 32, kTexFormatRGBA32, "Texture3D has non-power of two size"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(volume->AllocateVolume(c.w, c.h, c.d, c.format, false));
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
    }
    ASSERT_TRUE(volume->AllocateVolume(4, 4, 4, kTexFormatAlpha8, true));
    // One byte a texel: 4 x 4 x 4 = 64, then 2 x 2 x 2 = 8, then 1.
    EXPECT_EQ(volume->GetDataSize(), 64u + 8u + 1u);
    EXPECT_EQ(volume->GetMipLevelCount(), 3);
    // Without 3D textures nothing reaches the device, yet the volume answers.
    GetGfxDeviceCaps().has3DTexture = false;
    volume->Apply(true);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(volume->GetImageWidth(), 4);
    // Set back so that the next Apply does reach the device; its single call proves that the
    // earlier one sent nothing.
    GetGfxDeviceCaps().has3DTexture = true;
    volume->Apply(false);
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0], "volume");
    // A device reset releases and uploads it again from its data.
    Texture::ReloadAll(true, true, false);
    EXPECT_EQ(device.calls.back(), "volume");
    EXPECT_EQ(device.images[volume->GetTextureID()].uploadFlags, 1);
    GetGfxDeviceCaps().has3DTexture = false;
    DestroyObjectFully(volume);
}
