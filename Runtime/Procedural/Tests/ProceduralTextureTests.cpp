/*
 * Follows the pixels of a procedural texture: a placeholder at creation, baked bytes when there
 * are enough of them, and generated output on top. The first fixture looks at what the recording
 * device was given; the last one uses a real ES 2.0 context and reads the pixels back. Between
 * them the object stream is checked, down to patching one byte of it.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectStreamTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
typedef ProceduralTest ProceduralTextureTest;

// The bytes 255, 0, 0, 255 are alpha, red, green and blue in ARGB32, so the placeholder is one
// opaque blue pixel.
void ExpectPlaceholder(RecordingTextureDevice& device, ProceduralTexture& texture)
{
    EXPECT_EQ(ProceduralTexture::kUploadPlaceholder, texture.GetUploadState());
    const RecordingTextureDevice::Image& image = device.images[texture.GetTextureID()];
    EXPECT_EQ(1, image.width);
    EXPECT_EQ(1, image.height);
    EXPECT_EQ(kTexFormatARGB32, image.format);
    EXPECT_EQ(std::vector<uint8_t>({255, 0, 0, 255}), image.pixels);
}
} // namespace

TEST_F(ProceduralTextureTest, BakedPixelsOrThePlaceholderAreShownUntilSomethingIsGenerated)
{
    ProceduralTexture* plain = m_Objects.Texture(20);
    ExpectPlaceholder(m_Device, *plain);

    ProceduralTexture* noBytes = m_Objects.Texture(21);
    noBytes->GetBakedParameters() = TextureParameters{2, 2, 1, kTexFormatRGBA32};
    noBytes->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ExpectPlaceholder(m_Device, *noBytes);

    // A texture read with baked pixels uploads them once awake, then drops them.
    ProceduralTexture* baked = m_Objects.Texture(22);
    baked->GetBakedParameters() = TextureParameters{2, 2, 1, kTexFormatRGBA32};
    for (int i = 0; i < 16; ++i)
        baked->GetBakedData().push_back(uint8_t(i));
    // The placeholder went up at creation, so the texture is released first to stand like one that
    // was just read.
    baked->ReleaseFromDevice(false);
    baked->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(ProceduralTexture::kUploadBaked, baked->GetUploadState());
    const RecordingTextureDevice::Image& image = m_Device.images[baked->GetTextureID()];
    EXPECT_EQ(2, image.width);
    EXPECT_EQ(kTexFormatRGBA32, image.format);
    EXPECT_EQ(15, image.pixels[15]);
    EXPECT_TRUE(baked->GetBakedData().empty());
    EXPECT_TRUE(baked->GetUploadedRecord() == baked->GetBakedParameters());

    // Parameters that ask for more pixels than were stored never upload past them.
    ProceduralTexture* shortData = m_Objects.Texture(23);
    // 4 by 4 in RGBA32 needs 64 bytes and 10 are stored, so the upload is refused with a report
    // and the placeholder is shown.
    shortData->GetBakedParameters() = TextureParameters{4, 4, 1, kTexFormatRGBA32};
    shortData->GetBakedData().resize_initialized(10, 7);
    ReportCapture capture;
    shortData->UploadBaked();
    EXPECT_EQ(1, capture.Count("has 10 bytes of baked data where its size needs 64"));
    ExpectPlaceholder(m_Device, *shortData);
}

TEST_F(ProceduralTextureTest, RoundTripKeepsBakedBytesAndAStoredFormatOf2ReadsAs0)
{
    ProceduralTexture* texture = m_Objects.Texture(20, 4, 1, 2);
    texture->SetName("bricks_normal");
    texture->SetAlphaSource(3);
    // The package output is the high half, 0x14 or 20; the low half is 0x99, so mixing up the two
    // halves would show.
    texture->SetSubstanceTextureUID(0x0000001400000099ull);
    texture->GetBakedParameters() = TextureParameters{1, 1, 1, kTexFormatRGBA32};
    texture->GetBakedData().resize_initialized(5, 9); // 5 bytes: the alignment follows
    const std::vector<uint8_t> bytes = WriteObjectStream(*texture);

    ProceduralTexture* back = m_Objects.Texture(0);
    ReadObjectStream(*back, bytes);
    EXPECT_EQ("bricks_normal", std::string(back->GetName()));
    EXPECT_EQ(0x0000001400000099ull, back->GetSubstanceTextureUID());
    EXPECT_EQ(20u, back->GetPackageOutputID());
    EXPECT_EQ(4, back->GetOutputType());
    EXPECT_EQ(3, back->GetAlphaSource());
    EXPECT_EQ(1, back->GetFormat());
    EXPECT_EQ(kTexFormatRGBA32, back->GetDerivedFormat());
    EXPECT_EQ(2, back->GetUsageMode());
    EXPECT_EQ(5u, back->GetBakedData().size());
    EXPECT_TRUE(back->GetBakedParameters() == texture->GetBakedParameters());
    EXPECT_EQ(bytes, WriteObjectStream(*back));

    texture->SetFormat(1);
    std::vector<uint8_t> two = WriteObjectStream(*texture);
    // Format sits after the name, the material reference, the UID, Type and AlphaSource.
    const size_t nameBytes = 4 + 13 + 3;
    const size_t formatAt = nameBytes + 8 + 8 + 4 + 4;
    // 20 and 24 more give offset 44. The check stops the test if the layout has moved, before a
    // wrong byte is patched.
    ASSERT_EQ(1, two[formatAt]);
    two[formatAt] = 2;
    ReadObjectStream(*back, two);
    EXPECT_EQ(0, back->GetFormat());
    EXPECT_EQ(kTexFormatPVRTC4_RGBA, back->GetDerivedFormat());
    // Usage mode 3 becomes 4 in AwakeOnLoadingThread; the two modes lay out channels differently
    // when outputs are shuffled.
    back->SetUsageMode(3);
    back->AwakeOnLoadingThread();
    EXPECT_EQ(4, back->GetUsageMode());

    TypeTree tree;
    TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
    build.AddNode("Base", "ProceduralTexture", nullptr, 0);
    texture->TransferTypeTree(build);
    build.EndNode();
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    // This order is the stream layout, and the offset computed above depends on its first six
    // names.
    const std::vector<std::string> expected = {
        "m_Name",          "m_SubstanceMaterial", "m_SubstanceTextureUID", "Type",           "AlphaSource",
        "Format",          "m_TextureSettings",   "m_BakedData",           "m_BakedParameters", "m_LightmapFormat",
        "m_ColorSpace"};
    EXPECT_EQ(expected, names);
}

TEST_F(ProceduralTextureTest, GeneratedOutputsUploadFullOrInPlaceAndKeepBakedPixelsWhenAsked)
{
    ProceduralTexture* texture = m_Objects.Texture(20);
    ProceduralMaterial* material = m_Objects.Material(nullptr, {texture}, {});
    // With this flag a generated output is also stored as baked data: the 64 bytes of the 4 by 4
    // base level.
    material->SetSubstanceFlags(ProceduralMaterial::kFlagKeepBakedData);
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x5a);
    texture->ApplyGeneratedOutput({pixels.data(), 4, 4, 0});
    EXPECT_EQ(ProceduralTexture::kUploadGenerated, texture->GetUploadState());
    const RecordingTextureDevice::Image& image = m_Device.images[texture->GetTextureID()];
    EXPECT_EQ(3, image.mipCount); // 0 levels asked: the whole chain
    EXPECT_EQ(1, image.uploadFlags);
    EXPECT_EQ(64u, texture->GetBakedData().size());
    EXPECT_EQ(4, texture->GetBakedParameters().width);
    // Three levels are the whole chain of a 4 by 4 image, 4, 2 and 1, so this matches what was
    // uploaded before and needs no new storage.
    texture->ApplyGeneratedOutput({pixels.data(), 4, 4, 3});
    EXPECT_EQ(0, m_Device.images[texture->GetTextureID()].uploadFlags); // same size: in place
    // A smaller image with one level does not fit the earlier upload, so it goes up in full and
    // the mip levels are gone.
    texture->ApplyGeneratedOutput({pixels.data(), 2, 2, 1});
    EXPECT_EQ(1, m_Device.images[texture->GetTextureID()].uploadFlags);
    EXPECT_FALSE(texture->HasMipLevels());
}

namespace
{
class ProceduralTextureGLES : public ShaderAssetFixture<GlesTargetTest>
{
protected:
    void SetUp() override
    {
        ShaderAssetFixture<GlesTargetTest>::SetUp();
        // A skip raised in SetUp keeps the test body from running, so the body can rely on a
        // context.
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES 2.0 context";
    }
};
} // namespace

TEST_F(ProceduralTextureGLES, ThePlaceholderReadsBackOpaqueBlueAndClonesReplaceTheirPrototype)
{
    // A local and not a fixture member, so the objects are destroyed at the end of the body,
    // before the fixture is taken down.
    ProceduralObjects objects;
    ProceduralTexture* prototype = objects.Texture(20);
    // GetTextureID is the engine's number; sampling needs the GL name mapped to it.
    const GLuint name = TextureIdMap::QueryNativeTexture(prototype->GetTextureID());
    ASSERT_NE(0u, name);
    const std::vector<uint8_t> rgba = Sample2D(name, 4, 4);
    EXPECT_EQ(std::vector<uint8_t>({0, 0, 255, 255}), std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4));

    Shader* shader = Compile("Tex", "Shader \"Tex\" { Properties { _MainTex (\"M\", 2D) = \"white\" {} } "
                                    "SubShader { Pass { SetTexture [_MainTex] { combine texture } } } }");
    ProceduralMaterial* source = objects.Material(objects.Package({{}, {20}}), {prototype}, {});
    source->SetShader(shader);
    source->SetTexture(FastPropertyName::InternName("_MainTex"), prototype);
    ProceduralMaterial* clone = objects.Track(ProceduralMaterial::CloneForInstance(*source));
    clone->SetShader(shader);
    // The clone's sheet binds the prototype, and CloneOutputs leaves that as it is: the new
    // texture has no generated pixels yet.
    clone->SetTexture(FastPropertyName::InternName("_MainTex"), prototype);
    clone->CloneOutputs();
    ASSERT_EQ(1u, clone->GetTextures().size());
    ProceduralTexture* output = objects.Track(clone->GetTextures()[0]);
    ASSERT_NE(output, prototype);
    const int mainTex = FastPropertyName::InternName("_MainTex");
    EXPECT_EQ(prototype->GetTextureID(), clone->GetPropertySheet()->FindTexEnv(mainTex)->GetBoundTextureID());

    const std::vector<uint8_t> green(4 * 4 * 4, 0);
    std::vector<uint8_t> pixels = green;
    // Bytes 1 and 3 of each pixel are green and alpha, so the image is opaque green and cannot be
    // taken for the blue placeholder.
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i + 1] = pixels[i + 3] = 255;
    output->SetFormat(1); // RGBA32 on this device
    // The first output applied switches the clone's binding from the prototype to its own texture
    // and clears the flag that asked for it.
    output->ApplyGeneratedOutput({pixels.data(), 4, 4, 1});
    EXPECT_EQ(output->GetTextureID(), clone->GetPropertySheet()->FindTexEnv(mainTex)->GetBoundTextureID());
    EXPECT_EQ(0, output->GetTextureFlags() & ProceduralTexture::kFlagCloneReplacesPrototype);
    const std::vector<uint8_t> shown = Sample2D(TextureIdMap::QueryNativeTexture(output->GetTextureID()), 4, 4);
    EXPECT_EQ(std::vector<uint8_t>({0, 255, 0, 255}), std::vector<uint8_t>(shown.begin(), shown.begin() + 4));
}
