/*
 * Follows a texture through its life: allocation, upload, pixel access, saving, loading and a
 * device reset. The recording device takes the uploads, so the tests compare what was sent with
 * the pixels in CPU memory. Apply is the usual way there, and the loading thread's queue is the
 * other. Which copies are sent depends on the size, the format and the device's non-power-of-two
 * level. The mip skip and anisotropic mode are static and are put back by the tests that change
 * them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/ObjectStreamTestSupport.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Textures/Tests/RecordingTextureDevice.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Owns one texture for a test's scope. Declare it after the device: locals are destroyed in
// reverse order, so the texture goes while its device is still current.
struct TextureHolder
{
    Texture2D* texture;
    TextureHolder() : texture(CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad)) {}
    ~TextureHolder() { DestroyObjectFully(texture); }
    Texture2D* operator->() const { return texture; }
};

// RGBA32 pixel (x, y) of an image w pixels wide: x, y, x ^ y, 255.
void FillPattern(Texture2D& texture)
{
    // Writes only the first level, which starts the data; smaller levels keep their zeros. The
    // texture needs a four-byte format and its CPU copy.
    uint8_t* data = texture.GetImageData();
    for (int y = 0; y < texture.GetImageHeight(); ++y)
        for (int x = 0; x < texture.GetImageWidth(); ++x)
        {
            uint8_t* p = data + (size_t(y) * texture.GetImageWidth() + x) * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            p[3] = 255;
        }
}

} // namespace

TEST(Texture2D, WithoutNonPowerOfTwoGetsAScaledAndAnUnscaledCopy)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device(kNPOTNone);
    TextureHolder t;
    ASSERT_TRUE(t->AllocateImage(100, 60, kTexFormatRGBA32, 0, 1));
    // Each side goes up to the next power of two, 100 to 128 and 60 to 64, and the texel sizes
    // follow these device sizes rather than the image's own.
    EXPECT_EQ(t->GetGLWidth(), 128);
    EXPECT_EQ(t->GetGLHeight(), 64);
    EXPECT_FLOAT_EQ(t->GetTexelSizeX(), 1.0f / 128);
    EXPECT_FLOAT_EQ(t->GetTexelSizeY(), 1.0f / 64);
    FillPattern(*t.texture);
    t->Apply(false, false);

    ASSERT_TRUE(t->IsUnscaledUploaded());
    // With both copies present, the device ID is that of the unscaled one.
    EXPECT_EQ(t->GetDeviceTextureID(), t->GetUnscaledTextureID());
    const RecordingTextureDevice::Image& scaled = device.images[t->GetTextureID()];
    const RecordingTextureDevice::Image& unscaled = device.images[t->GetUnscaledTextureID()];
    ASSERT_EQ(scaled.width, 128);
    ASSERT_EQ(scaled.height, 64);
    ASSERT_EQ(unscaled.width, 128);
    // The scaled copy stretches the picture: its last texel holds the picture's last.
    EXPECT_NEAR(int(scaled.Pixel32(127, 63) & 0xFF), 99, 1);
    // The pattern stores x in red and y in green, so the picture's last pixel reads 99 and 59. The
    // tolerance of 1 leaves room for the resampling.
    EXPECT_NEAR(int((scaled.Pixel32(127, 63) >> 8) & 0xFF), 59, 1);
    // The unscaled copy holds it in the corner, last column and row repeated.
    EXPECT_EQ(unscaled.Pixel32(10, 20) & 0xFFFF, (20u << 8) | 10u);
    EXPECT_EQ(unscaled.Pixel32(120, 20), unscaled.Pixel32(99, 20));
    EXPECT_EQ(unscaled.Pixel32(10, 63), unscaled.Pixel32(10, 59));
    // The corner lies past both edges, so it repeats the picture's last pixel, (99, 59).
    EXPECT_EQ(unscaled.Pixel32(127, 63), unscaled.Pixel32(99, 59));
}

TEST(Texture2D, LimitedSupportUploadsAsItIsAndClamps)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device(kNPOTRestricted);
    TextureHolder t;
    ASSERT_TRUE(t->AllocateImage(100, 60, kTexFormatRGBA32, 0, 1));
    // Allocation alone sets the clamp, before any upload: a device with restricted support takes
    // this size only with clamping and without mips.
    EXPECT_EQ(t->GetSettings().m_WrapMode, kTexWrapClamp);
    t->Apply(false, false);
    EXPECT_FALSE(t->IsUnscaledUploaded());
    EXPECT_EQ(device.images[t->GetTextureID()].width, 100);
    EXPECT_EQ(t->GetDeviceTextureID(), t->GetTextureID());
    // A mip chain needs full support: the power-of-two copy is made.
    ASSERT_TRUE(t->AllocateImage(100, 60, kTexFormatRGBA32, kTextureCreateMipChain, 1));
    // The same size with mips goes up to 128, so the answer depends on the creation flags as well
    // as the size.
    EXPECT_EQ(t->GetGLWidth(), 128);
}

TEST(Texture2D, AllocationChecksSizesAndFormats)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    TextureHolder t;
    // 10000 is the largest side allowed and 10001 the first refused. A null message means that the
    // call must log nothing at all.
    struct Case
    {
        int width, height, format;
        bool ok;
        const char* message;
    } cases[] = {
        {10000, 1, kTexFormatAlpha8, true, nullptr},
        {10001, 1, kTexFormatAlpha8, false, "Texture has out of range widht / height"},
        {-1, 4, kTexFormatAlpha8, false, "Texture has out of range widht / height"},
        {4, 4, 99, false, "TextureFormat is invalid!"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so that a message is counted only for the row that caused
        // it.
        LogCapture log;
        EXPECT_EQ(t->AllocateImage(c.width, c.height, c.format, 0, 1), c.ok) << c.width;
        if (c.message)
            EXPECT_EQ(log.Count(c.message), 1) << c.width;
        else
            EXPECT_TRUE(log.Empty());
    }
    // New memory is zeroed.
    ASSERT_TRUE(t->AllocateImage(8, 8, kTexFormatRGBA32, kTextureCreateMipChain, 1));
    // The complete size covers the whole mip chain, here (64 + 16 + 4 + 1) * 4 = 340 bytes, so the
    // smaller levels are checked too.
    for (int i = 0; i < t->GetCompleteImageSize(); ++i)
        ASSERT_EQ(t->GetImageData()[i], 0) << i;
}

TEST(Texture2D, GlobalMipSkipLeavesOutTopLevels)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    TextureHolder three, one;
    ASSERT_TRUE(three->AllocateImage(4, 4, kTexFormatRGBA32, kTextureCreateMipChain, 1));
    ASSERT_TRUE(one->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1));
    // The skip is read at upload, so it is set between allocation and Apply. A 4 x 4 chain has
    // levels of 4, 2 and 1, and skipping two leaves the last. A texture with a single level has
    // none to spare and skips 0.
    Texture::SetGlobalMipSkip(2, false);
    three->Apply(false, false);
    one->Apply(false, false);
    // The value is static, so leaving it at 2 would change the uploads of later tests.
    Texture::SetGlobalMipSkip(0, false);
    EXPECT_EQ(device.images[three->GetTextureID()].mipCount, 3);
    EXPECT_EQ(device.images[three->GetTextureID()].skipMips, 2);
    EXPECT_EQ(device.images[one->GetTextureID()].skipMips, 0);
    // First upload full, later ones not.
    EXPECT_EQ(device.images[one->GetTextureID()].uploadFlags, 1);
    // The texture is on the device by now, so this upload is a refresh and its flag drops to 0.
    one->Apply(false, false);
    EXPECT_EQ(device.images[one->GetTextureID()].uploadFlags, 0);
}

TEST(Texture2D, UnreadableAndDroppedCopies)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    TextureHolder t;
    t->SetName("photo");
    ASSERT_TRUE(t->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1));
    t->SetIsReadable(false);
    t->Apply(false, false);
    // Uploading an unreadable texture frees its CPU copy, so the pointer is null, the size is 0
    // and GetPixels has to refuse.
    EXPECT_EQ(t->GetImageData(), nullptr);
    EXPECT_EQ(t->GetCompleteImageSize(), 0);
    ColorRGBAf colours[16];
    {
        LogCapture log;
        EXPECT_FALSE(t->GetPixels(0, 0, 4, 4, 0, colours, 0));
        EXPECT_EQ(log.Count("Texture 'photo' is not readable"), 1);
    }
    // Apply(false, true): uploaded, CPU copy freed, survives an unforced release.
    TextureHolder d;
    d->SetName("dropped");
    ASSERT_TRUE(d->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1));
    d->Apply(false, true);
    EXPECT_TRUE(d->IsUploaded());
    EXPECT_EQ(d->GetImageData(), nullptr);
    // Only the device holds the pixels now, so an unforced release keeps the texture there:
    // dropping it would lose the picture.
    d->ReleaseFromDevice(false);
    EXPECT_TRUE(d->IsUploaded());
    d->ReuploadToDevice();
    // The forced release drops it even though no CPU copy is left to upload again.
    d->ReleaseFromDevice(true);
    EXPECT_FALSE(d->IsUploaded());
    // The copy is gone but the texture was readable: "has no data".
    TextureHolder n;
    n->SetName("empty");
    LogCapture log;
    // Never given an image, but still marked readable, so the message speaks of missing data and
    // not of readability.
    EXPECT_FALSE(n->CheckReadable());
    EXPECT_EQ(log.Count("Texture 'empty' has no data"), 1);
}

// With 256 pixels of four bytes a row is 1 KB, so the heights are sizes in KB. A batch of 300 +
// 300 = 600 KB is uploaded with the queue lock held, and one of 200 + 300 = 500 KB is not.
TEST(Texture2D, UploadQueueHoldsTheLockOnlyForLargeBatches)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    struct Case
    {
        int firstKB, secondKB;
        bool held;
    } cases[] = {{300, 300, true}, {200, 300, false}};
    for (const Case& c : cases)
    {
        TextureHolder a, b;
        ASSERT_TRUE(a->AllocateImage(256, c.firstKB, kTexFormatRGBA32, 0, 1)); // 1 KB a row
        ASSERT_TRUE(b->AllocateImage(256, c.secondKB, kTexFormatRGBA32, 0, 1));
        // The loading thread only queues the textures. Joining it first makes the count of 2
        // certain before this thread uploads them.
        std::thread loader([&] {
            a->AwakeOnLoadingThread();
            b->AwakeOnLoadingThread();
        });
        loader.join();
        EXPECT_EQ(Texture2D::QueuedTextureCount(), 2);
        Texture2D::UploadQueuedTextures();
        EXPECT_EQ(Texture2D::LastUploadHeldQueueLock(), c.held) << c.firstKB;
        EXPECT_EQ(Texture2D::QueuedTextureCount(), 0);
        EXPECT_TRUE(a->IsUploaded());
        EXPECT_TRUE(b->IsUploaded());
        // The awake after the threaded load finds it uploaded.
        const size_t calls = device.calls.size();
        a->AwakeAfterLoad(kDidLoadThreaded);
        // The same number of calls as before means that the awake did not upload again.
        EXPECT_EQ(device.calls.size(), calls);
    }
}

TEST(Texture2D, AnisotropicModes)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    TextureHolder t;
    ASSERT_TRUE(t->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1));
    // Mode 2 raises a level of 1 to 9, mode 0 brings 8 down to 1, and mode 1 passes the texture's
    // own 4 through. Filter 0 gives 1 even where mode 1 would have allowed 8.
    struct Case
    {
        int mode, filter, aniso, expected;
    } cases[] = {{2, 1, 1, 9}, {0, 1, 8, 1}, {1, 0, 8, 1}, {1, 1, 4, 4}};
    for (const Case& c : cases)
    {
        t->GetSettings().m_FilterMode = c.filter;
        t->GetSettings().m_Aniso = c.aniso;
        device.sampling.clear();
        Texture::SetAnisotropicFilteringMode(c.mode);
        // Changing the mode may already send the sampler settings of live textures. If it sent
        // nothing, the texture applies its own, since back() needs an entry to read.
        if (device.sampling.empty())
            t->ApplySamplerSettings();
        EXPECT_EQ(device.sampling.back().aniso, c.expected) << c.mode;
    }
    // The mode is static; later tests expect it at 1.
    Texture::SetAnisotropicFilteringMode(1);
}

TEST(Texture2D, PixelAccessAndMipLevels)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    TextureHolder t;
    ASSERT_TRUE(t->AllocateImage(4, 4, kTexFormatRGBA32, kTextureCreateMipChain, 1));
    const ColorRGBAf red(1, 0, 0, 1);
    // A 4 x 4 chain ends at level 2, a single pixel, so one colour fills it. Level 3 does not
    // exist and is refused below.
    t->SetPixels(0, 0, 1, 1, 1, &red, 2, 0);
    ColorRGBA32 level2[1];
    ASSERT_TRUE(t->GetPixels32(2, level2));
    EXPECT_EQ(level2[0].r, 255);
    {
        LogCapture log;
        t->SetPixels(0, 0, 1, 1, 1, &red, 3, 0);
        EXPECT_EQ(log.Count("Invalid mip level"), 1);
    }
    // A 16 x 16 PVRTC4 texture gives its 2 x 2 level from an 8 x 8 decode.
    ASSERT_TRUE(t->AllocateImage(16, 16, kTexFormatPVRTC4_RGBA, kTextureCreateMipChain, 1));
    std::memset(t->GetImageData(), 0xFF, size_t(t->GetCompleteImageSize()));
    ColorRGBA32 level3[4];
    // A marker value: if the last of the four pixels still holds 0x11 afterwards, the decode did
    // not reach it.
    std::memset(level3, 0x11, sizeof(level3));
    ASSERT_TRUE(t->GetPixels32(3, level3));
    EXPECT_NE(level3[3].r, 0x11);
    // DXT has no software decoder: false, nothing handed back.
    ASSERT_TRUE(t->AllocateImage(8, 8, kTexFormatDXT1, 0, 1));
    ColorRGBA32 dxt[64];
    EXPECT_FALSE(t->GetPixels32(0, dxt));
}

TEST(Texture2D, CompressedNonBlockSizeUploadsRGBAAndAPaddedBlockCopy)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device(kNPOTFull);
    TextureHolder t;
    ASSERT_TRUE(t->AllocateImage(6, 6, kTexFormatDXT1, 0, 1));
    // DXT1 works in 4 x 4 blocks, so a side of 6 takes two blocks and becomes 8.
    EXPECT_EQ(t->GetGLWidth(), 8);
    std::memset(t->GetImageData(), 0xAB, size_t(t->GetCompleteImageSize()));
    t->Apply(false, false);
    const RecordingTextureDevice::Image& scaled = device.images[t->GetTextureID()];
    const RecordingTextureDevice::Image& blocks = device.images[t->GetUnscaledTextureID()];
    // Blocks cannot be resampled as they stand, so the scaled copy is sent as plain RGBA32. The
    // unscaled copy keeps its blocks: 2 x 2 of them at 8 bytes make the 32 bytes checked below.
    EXPECT_EQ(scaled.format, kTexFormatRGBA32);
    EXPECT_EQ(scaled.width, 8);
    EXPECT_EQ(blocks.format, kTexFormatDXT1);
    ASSERT_EQ(blocks.pixels.size(), 32u); // 2 x 2 blocks
    // The first block arrives byte for byte, without being decoded and encoded again.
    EXPECT_EQ(blocks.pixels[0], 0xAB);
}

TEST(Texture2D, WriterRoundTripsAndRefusesABadImageBlock)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    TextureHolder t;
    t->SetName("round");
    ASSERT_TRUE(t->AllocateImage(4, 2, kTexFormatRGBA32, kTextureCreateMipChain, 1));
    FillPattern(*t.texture);
    t->GetSettings().m_FilterMode = 2;
    const std::vector<uint8_t> bytes = WriteObjectStream(*t.texture);

    TextureHolder back;
    ReadObjectStream(*back.texture, bytes);
    EXPECT_EQ(back->GetImageWidth(), 4);
    EXPECT_EQ(back->GetImageHeight(), 2);
    EXPECT_TRUE(back->HasMipLevels());
    EXPECT_EQ(back->GetSettings().m_FilterMode, 2);
    ASSERT_NE(back->GetImageData(), nullptr);
    EXPECT_EQ(std::memcmp(back->GetImageData(), t->GetImageData(), size_t(t->GetCompleteImageSize())), 0);
    // Writing the loaded texture again must give the same bytes, which also covers fields not
    // compared one by one above.
    EXPECT_EQ(WriteObjectStream(*back.texture), bytes);

    // A freed CPU copy writes an empty block.
    t->Apply(false, true);
    const std::vector<uint8_t> empty = WriteObjectStream(*t.texture);
    // The two streams differ by exactly the pixel bytes, so the other fields are still written.
    EXPECT_EQ(empty.size(), bytes.size() - size_t(back->GetCompleteImageSize()));

    // A block that does not fit the stored sizes: reported, no pixels.
    std::vector<uint8_t> wrong = bytes;
    const size_t widthAt = 4 + 8; // name length, "round" padded to 8
    // The width starts at byte 12 and was 4; changing its low byte makes it 200. The block still
    // holds (8 + 2 + 1) * 4 = 44 bytes for levels of 4 x 2, 2 x 1 and 1 x 1, far too few for that
    // width, and 44 is the number the message must give.
    wrong[widthAt] = 200;
    TextureHolder bad;
    LogCapture log;
    ReadObjectStream(*bad.texture, wrong);
    EXPECT_EQ(log.Count("holds 44 bytes of image data"), 1);
    EXPECT_EQ(bad->GetImageData(), nullptr);
    EXPECT_EQ(bad->GetCompleteImageSize(), 0);
}

TEST(Texture2D, TypeTreeNamesTheLayout)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    TextureHolder t;
    TypeTree tree;
    TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
    build.AddNode("Base", "Texture2D", nullptr, 0);
    t->TransferTypeTree(build);
    build.EndNode();
    // The pixel block is the last child, after the fields that describe it.
    EXPECT_EQ(tree.m_Children.back().m_Type, "TypelessData");
    EXPECT_EQ(tree.m_Children.back().m_MetaFlag & 1u, 1u); // beside the alignment bit
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    const std::vector<std::string> expected = {"m_Name",         "m_Width",          "m_Height",
                                               "m_CompleteImageSize", "m_TextureFormat", "m_MipMap",
                                               "m_IsReadable",   "m_ReadAllowed",    "m_ImageCount",
                                               "m_TextureDimension", "m_TextureSettings", "m_LightmapFormat",
                                               "m_ColorSpace",   "image data"};
    // The whole list is compared, so a field that is added, renamed or moved fails here; the order
    // is part of the stored layout.
    EXPECT_EQ(names, expected);
}

TEST(Texture2D, DeviceResetRereadsAnUnreadableTextureFromItsFile)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    CreatePathNamePersistentManager();
    const std::string folder = MakeTestFolder();
    const EngineString path = (folder + "/textures.assets").c_str();
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetName("stored");
    ASSERT_TRUE(texture->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1));
    FillPattern(*texture);
    // Ties the object to the file, so that the reset can find its stored pixels again.
    PersistentManagerInstance().MakeObjectPersistent(texture->GetInstanceID(), path, 1);
    ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));

    // Changed only after the file is written, so the pixels are lost from memory but not from
    // disk.
    texture->SetIsReadable(false);
    texture->GetSettings().m_FilterMode = 0; // set at run time, kept across the reread
    texture->Apply(false, false);
    ASSERT_EQ(texture->GetImageData(), nullptr);
    // Cleared so that the first and last calls checked below belong to the reload alone.
    device.calls.clear();
    Texture::ReloadAll(true, true, false);
    ASSERT_NE(texture->GetImageData(), nullptr);
    // Pixel (1, 1) is number 1 * 4 + 1 = 5, so its red is byte 20, and the pattern stores x there.
    // A 1 shows that the pixels came back from the file.
    EXPECT_EQ(texture->GetImageData()[4 * 5 + 0], 1); // pixel (1, 1)
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    // The old device texture goes before the new upload.
    EXPECT_EQ(device.calls.front(), "destroy");
    EXPECT_EQ(device.calls.back(), "push");
    DestroyObjectNow(texture);
    ReleasePersistentManager();
}
