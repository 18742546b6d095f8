/*
 * These tests drive BaseVideoTexture through a small subclass that counts its callbacks, with a
 * recording device standing in for the GPU in all but the last. They follow a frame from the CPU
 * buffer through padding and upload to the pixels the device received. They also check the static
 * list through which all video textures are updated, suspended and resumed, and the memory used
 * when the frame size changes.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Textures/Tests/RecordingTextureDevice.h"
#include "Runtime/Textures/BaseVideoTexture.h"

namespace
{
// Pause and Stop count and then call the base, so the real play state still changes; the list test
// reads it through IsPlaying.
class CountingVideoTexture : public BaseVideoTexture
{
public:
    CountingVideoTexture() : BaseVideoTexture(kMemTexture, kCreateObjectDefault) {}
    void UpdateFrame() override { ++updates; }
    void Pause() override
    {
        ++pauses;
        BaseVideoTexture::Pause();
    }
    void Stop() override
    {
        ++stops;
        BaseVideoTexture::Stop();
    }
    int updates = 0, pauses = 0, stops = 0;
};
} // namespace

TEST(BaseVideoTexture, SizesFollowTheDevicesPowerOfTwoSupport)
{
    // Without non-power-of-two support 640 x 480 goes into 1024 x 512. The buffer gets one extra
    // column and row, 641 x 481, and the UV scale is 640 / 1024 = 0.625 and 480 / 512 = 0.9375.
    // With restricted or full support nothing is padded.
    struct Case
    {
        int npot;
        int texW, texH, padW, padH;
        float uvX, uvY;
    } cases[] = {
        {kNPOTNone, 1024, 512, 641, 481, 0.625f, 0.9375f},
        {kNPOTRestricted, 640, 480, 640, 480, 1.0f, 1.0f},
        {kNPOTFull, 640, 480, 640, 480, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        RecordingTextureDevice device(c.npot);
        CountingVideoTexture texture;
        texture.InitVideoBuffer(640, 480);
        EXPECT_EQ(texture.GetTextureWidth(), c.texW);
        EXPECT_EQ(texture.GetTextureHeight(), c.texH);
        EXPECT_EQ(texture.GetPaddedWidth(), c.padW);
        EXPECT_EQ(texture.GetPaddedHeight(), c.padH);
        EXPECT_FLOAT_EQ(texture.GetUVScaleX(), c.uvX);
        EXPECT_FLOAT_EQ(texture.GetUVScaleY(), c.uvY);
        EXPECT_EQ(texture.GetImageWidth(), 640);
        // Four bytes a pixel over the GPU size, not the video size: 1024 x 512 x 4 = 2097152 in
        // the first case.
        EXPECT_EQ(texture.GetMemoryFootprint(), c.texW * c.texH * 4);
        ASSERT_NE(texture.GetImageBuffer(), nullptr);
        EXPECT_TRUE(texture.DidUpdateThisFrame());
        // The first texture is the whole GPU size, opaque black.
        const RecordingTextureDevice::Image& first = device.images[texture.GetTextureID()];
        EXPECT_EQ(first.width, c.texW);
        EXPECT_EQ(first.height, c.texH);
        EXPECT_EQ(first.format, kTexFormatARGB32);
        // ARGB32 keeps alpha in the first byte, so opaque black read as a little-endian 32-bit
        // value is 255. The last corner lies outside the video area in the padded case.
        EXPECT_EQ(first.Pixel32(c.texW - 1, c.texH - 1), 255u);
        ASSERT_EQ(device.sampling.size(), 1u);
        EXPECT_EQ(device.sampling[0].filter, 1);
        EXPECT_EQ(device.sampling[0].wrap, 1);
        EXPECT_FALSE(device.sampling[0].mips);
    }
}

TEST(BaseVideoTexture, UploadRepeatsTheEdgesIntoThePadding)
{
    RecordingTextureDevice device(kNPOTNone);
    CountingVideoTexture texture;
    texture.InitVideoBuffer(3, 3); // texture 4 x 4, buffer 4 x 4
    ASSERT_EQ(texture.GetPaddedWidth(), 4);
    uint32_t* frame = texture.GetImageBuffer();
    // The row stride is the padded width 4, not 3. The values encode their place: row 1 holds 11,
    // 12, 13 and row 2 holds 21, 22, 23.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            frame[y * 4 + x] = uint32_t(10 * y + x + 1);
    texture.UploadFrame();
    // The padding is sent together with the frame, in one region.
    ASSERT_EQ(device.calls.back(), "region 0,0 4x4");
    const RecordingTextureDevice::Image& image = device.images[texture.GetTextureID()];
    EXPECT_EQ(image.Pixel32(3, 1), 13u); // the last column repeated
    EXPECT_EQ(image.Pixel32(1, 3), 22u); // the last row repeated
    // The corner takes the last pixel of the frame, (2, 2).
    EXPECT_EQ(image.Pixel32(3, 3), 23u);

    // The frame read back at the video size.
    uint32_t copy[9] = {};
    ImageView view(kTexFormatARGB32, 3, 3, 12, copy);
    ASSERT_TRUE(texture.CopyToImage(view, 0));
    EXPECT_EQ(copy[0], 1u);
    EXPECT_EQ(copy[8], 23u);

    texture.ReleaseVideoBuffer();
    EXPECT_EQ(texture.GetImageBuffer(), nullptr);
    EXPECT_FALSE(texture.CopyToImage(view, 0));
}

TEST(BaseVideoTexture, BufferTooLargeIsRefused)
{
    RecordingTextureDevice device;
    LogCapture log;
    CountingVideoTexture texture;
    // 40000 x 40000 x 4 bytes is 6400000000, more than 32 bits can hold. The refusal comes before
    // a buffer is made or the device is called.
    texture.InitVideoBuffer(40000, 40000);
    EXPECT_EQ(log.Count("integer overflow in multiplication"), 1);
    EXPECT_EQ(texture.GetImageBuffer(), nullptr);
    EXPECT_TRUE(device.calls.empty());
}

TEST(BaseVideoTexture, ListDrivesUpdatePauseAndStop)
{
    RecordingTextureDevice device;
    // Counted relative to the start, so textures alive elsewhere do not disturb the test.
    const int before = BaseVideoTexture::Count();
    {
        CountingVideoTexture playing, paused;
        EXPECT_EQ(BaseVideoTexture::Count(), before + 2);
        playing.Play();
        paused.InitVideoBuffer(4, 4); // sets did-update
        // Calls UpdateFrame on the playing texture alone, but clears the did-update flag of the
        // idle one too.
        BaseVideoTexture::UpdateAll();
        EXPECT_EQ(playing.updates, 1);
        EXPECT_EQ(paused.updates, 0);
        EXPECT_FALSE(paused.DidUpdateThisFrame());

        // Pause reaches both textures, including the one that never played.
        BaseVideoTexture::SuspendAll();
        EXPECT_EQ(playing.pauses, 1);
        EXPECT_EQ(paused.pauses, 1);
        EXPECT_FALSE(playing.IsPlaying());

        // Resuming calls Stop on both; it does not start playback again.
        BaseVideoTexture::ResumeAll();
        EXPECT_EQ(playing.stops, 1);
        EXPECT_EQ(paused.stops, 1);
        const TextureID id = paused.GetTextureID();
        ASSERT_EQ(device.images.count(id), 1u);
    }
    // Destroyed textures leave the list and take their GPU texture along.
    EXPECT_EQ(BaseVideoTexture::Count(), before);
    EXPECT_TRUE(device.images.empty());
}

TEST(BaseVideoTexture, NewFrameSizeReplacesTheBufferWithoutKeepingTheOldOne)
{
    CountingVideoTexture texture; // null device
    texture.InitVideoBuffer(64, 64);
    // Taken after the first allocation, so an old buffer left behind by the second call would show
    // as growth.
    const size_t used = GetEngineMemoryManager().CountUsedBytes();
    texture.InitVideoBuffer(64, 64);
    EXPECT_EQ(GetEngineMemoryManager().CountUsedBytes(), used);
    // The pixels shrink from 64 x 64 x 4 = 16384 bytes to 32 x 16 x 4 = 2048, so usage must fall
    // below the first figure.
    texture.InitVideoBuffer(32, 16);
    EXPECT_EQ(texture.GetPaddedWidth(), 32);
    EXPECT_LT(GetEngineMemoryManager().CountUsedBytes(), used);
}
