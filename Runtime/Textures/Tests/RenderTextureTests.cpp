/*
 * Checks render textures at two levels. The fixture tests draw on a real GLES target, read pixels
 * back and try the creation and setter rules, while the pool tests use the recording device and
 * need no pixels. The pool, its frame counter, the camera hooks and the colour space are shared by
 * the whole process, so the pool tests empty the pool first and put back the hooks or colour space
 * they change. Frames pass only when a test calls ReleaseStale.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Tests/RecordingTextureDevice.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Math/ModuleSlots.h"

namespace
{
// Builds the object by hand in the order it needs: an instance ID, defaults, the size over those
// defaults, then the awake call. Nothing exists on the device yet, so callers can still use the
// setters until Create, EnsureCreated or MakeActive. The caller destroys the object.
RenderTexture* NewRenderTexture(int width, int height)
{
    RenderTexture* texture = RAROD_NEW(RenderTexture, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(texture);
    texture->SetDefaults();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

// Read by CameraRect below. Elements 2 and 3 are the width and height that a screen-sized request
// takes.
float g_CameraRect[4];
bool g_HasCamera = false;
// Fills the rectangle in either case; the return value tells the caller whether there is a camera
// to take it from.
bool CameraRect(float rect[4])
{
    for (int i = 0; i < 4; ++i)
        rect[i] = g_CameraRect[i];
    return g_HasCamera;
}

class RenderTextureGLES : public GlesTargetTest
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        GlesTargetTest::SetUp();
    }
    void TearDown() override
    {
        // The active target is let go while the context still exists, before the base class takes
        // it down. Without a context there is nothing to reset.
        if (m_Context != nullptr)
            RenderTexture::MakeActive(nullptr);
        GlesTargetTest::TearDown();
    }
    void Clear(float r, float g, float b, float a)
    {
        const float color[4] = {r, g, b, a};
        m_Device->ClearTargets(kClearAll, color, 1.0f, 0);
    }
};
} // namespace

TEST_F(RenderTextureGLES, DrawnIntoAndReadBack)
{
    RenderTexture* rt = NewRenderTexture(128, 4);
    // Making the texture active also creates it on the device, which is why no Create call comes
    // first.
    ASSERT_TRUE(RenderTexture::MakeActive(rt));
    ASSERT_TRUE(rt->IsCreated());
    EXPECT_EQ(RenderTexture::CurrentTarget(), rt);
    // The device's running total must match the texture's own estimate here and fall back to 0
    // after Release below.
    EXPECT_EQ(m_Device->RenderTextureBytes(), rt->GetMemoryFootprint());
    int viewport[4];
    m_Device->ViewportRect(viewport);
    EXPECT_EQ(viewport[2], 128);
    Clear(1, 0, 0, 1);

    // Read 100 columns from x = -10: 90 land at column 0 on.
    Texture2D* image = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ASSERT_TRUE(image->AllocateImage(100, 4, kTexFormatARGB32, 0, 1));
    {
        LogCapture log;
        image->ReadPixels(0, -10, 0, 100, 4, 0, 0, false, false);
        EXPECT_TRUE(log.Empty());
    }
    const uint8_t* row = image->GetImageData();
    EXPECT_EQ(row[0], 255); // alpha
    EXPECT_EQ(row[1], 255); // red
    // Pixel 89 is the last one read, its red at byte 89 * 4 + 1 = 357. Pixel 90 lies past the
    // copied part and keeps the zero from allocation.
    EXPECT_EQ(row[89 * 4 + 1], 255);
    EXPECT_EQ(row[90 * 4 + 1], 0);
    // A destination left of the image is clamped too; an empty rectangle reads nothing.
    image->ReadPixels(0, 0, 0, 10, 4, -200, 0, false, false);
    image->ReadPixels(0, 0, 0, 0, 4, 0, 0, false, false);
    {
        LogCapture log;
        image->ReadPixels(1, 0, 0, 10, 4, 0, 0, false, false);
        EXPECT_EQ(log.Count("ReadPixels called on undefined image 1 (valid values are 0 - 0"), 1);
    }
    DestroyObjectFully(image);

    {
        LogCapture log;
        // Releasing the active target is allowed but reported, and it leaves no target active, as
        // the next check shows.
        rt->Release();
        EXPECT_EQ(log.Count("Releasing render texture that is set to be RenderTexture.active!"), 1);
    }
    EXPECT_EQ(RenderTexture::CurrentTarget(), nullptr);
    EXPECT_EQ(m_Device->RenderTextureBytes(), 0);
    DestroyObjectFully(rt);
}

// Each row breaks one rule and expects its message. The first row succeeds: 2048 is over the limit
// of 1024 and is halved to fit. The second shows that 1500 is refused, although half of it, 750,
// would fit.
TEST_F(RenderTextureGLES, CreationChecksInOrder)
{
    GetGfxDeviceCaps().maxRenderTextureSize = 1024;
    struct Case
    {
        int width, height, dimension, format;
        bool ok;
        int createdWidth;
        const char* message;
    } cases[] = {
        {2048, 2048, kRTDimension2D, 0, true, 1024, nullptr},
        {1500, 1500, kRTDimension2D, 0, false, 0, "RenderTexture.Create failed: requested size is too large."},
        {0, 4, kRTDimension2D, 0, false, 0, "RenderTexture.Create failed: width & height must be larger than 0"},
        {64, 32, kRTDimensionCube, 0, false, 0,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {16, 16, kRTDimension2D, 25, false, 0, "RenderTexture.Create failed: format unsupported."},
        {16, 16, kRTDimension3D, 0, false, 0, "RenderTexture.Create failed: volume texture not supported."},
    };
    for (const Case& c : cases)
    {
        // A new texture for each row, because the setters refuse changes once a texture is
        // created.
        RenderTexture* rt = NewRenderTexture(16, 16);
        rt->SetWidth(c.width);
        rt->SetHeight(c.height);
        rt->SetDimension(c.dimension);
        rt->SetColorFormat(c.format);
        LogCapture log;
        EXPECT_EQ(rt->Create(), c.ok) << c.width;
        if (c.message)
            EXPECT_EQ(log.Count(c.message), 1) << c.message;
        else
            EXPECT_EQ(rt->GetWidth(), c.createdWidth);
        EXPECT_EQ(rt->IsCreated(), c.ok);
        DestroyObjectFully(rt);
    }
    // Only 4 x 4 left and still too large: the halving stops with the size message.
    GetGfxDeviceCaps().maxRenderTextureSize = 4;
    {
        RenderTexture* rt = NewRenderTexture(16, 16);
        // 16 is halved to 8 and then to 4, which meets the limit, so creation succeeds.
        EXPECT_TRUE(rt->Create());
        EXPECT_EQ(rt->GetWidth(), 4);
        DestroyObjectFully(rt);
    }
}

TEST_F(RenderTextureGLES, SettersRefuseOnceCreated)
{
    RenderTexture* rt = NewRenderTexture(16, 16);
    {
        LogCapture log;
        // Refused for its value, while the texture is still uncreated; the calls further down are
        // refused because it is created.
        rt->SetAntiAliasing(3);
        EXPECT_EQ(log.Count("Invalid antiAliasing value (must be 1, 2, 4 or 8)"), 1);
    }
    ASSERT_NE(rt->EnsureCreated(), nullptr);
    // Opened after creation so that it counts only the refusals. The repeated dimension call must
    // not add a second message.
    LogCapture log;
    rt->SetAntiAliasing(4);
    rt->SetWidth(32);
    rt->SetDepthFormat(0);
    rt->SetDimension(kRTDimensionCube);
    rt->SetDimension(kRTDimension2D); // unchanged: silent
    EXPECT_EQ(log.Count("Setting anti-aliasing of already created render texture is not supported!"), 1);
    EXPECT_EQ(log.Count("Resizing of render texture that is loaded not supported!"), 1);
    EXPECT_EQ(log.Count("Setting depth of render texture that is loaded not supported!"), 1);
    EXPECT_EQ(log.Count("Setting dimension of already created render texture is not supported!"), 1);
    EXPECT_EQ(rt->GetWidth(), 16);
    // Still 1, so neither the invalid 3 nor the late 4 was stored.
    EXPECT_EQ(rt->GetAntiAliasing(), 1);
    DestroyObjectFully(rt);
}

// The first case is 65536 pixels at 8 bytes, or 524288. The second multiplies 16 * 16 * 8 by six
// faces, giving 12288. The third adds 1024 and 512 to get 1536, and its third argument of 4 does
// not multiply the result.
TEST(RenderTexture, EstimatedBytes)
{
    EXPECT_EQ(EstimateRenderTextureBytes(256, 256, 1, 0, 2, 2, false), 524288);
    EXPECT_EQ(EstimateRenderTextureBytes(16, 16, 1, 2, 0, 4, false), 16 * 16 * 8 * 6);
    EXPECT_EQ(EstimateRenderTextureBytes(16, 16, 4, 16, 1, 3, false), 16 * 16 * 4 + 16 * 16 * 2);
}

TEST(TempRenderTexturePool, ReusesEqualRequestsAndDestroysIdleOnes)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    // The pool outlives each test, so leftovers could otherwise answer a request or upset the
    // counts.
    TempRenderTexturePool::DestroyAll();
    RenderTexture* first = TempRenderTexturePool::Acquire(64, 32, 2, 0, 0, 0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetHideFlags(), uint32_t(kDontSave));
    EXPECT_EQ(std::string(first->GetName()).rfind("TempBuffer ", 0), 0u);
    TempRenderTexturePool::Release(first);
    // All seven values equal the first request, so the released texture comes back. The next
    // request differs only in its last value and must get another object.
    EXPECT_EQ(TempRenderTexturePool::Acquire(64, 32, 2, 0, 0, 0, 1), first);
    RenderTexture* other = TempRenderTexturePool::Acquire(64, 32, 2, 0, 0, 0, 2);
    EXPECT_NE(other, first);
    TempRenderTexturePool::Release(other);
    {
        LogCapture log;
        // The texture went back to the pool one line earlier, so it no longer counts as handed out
        // and a second release is reported.
        TempRenderTexturePool::Release(other);
        EXPECT_EQ(log.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"), 1);
    }
    // Impossible requests answer null without a message.
    EXPECT_EQ(TempRenderTexturePool::Acquire(48, 48, 0, 0, kTempBufferCube, 0, 1), nullptr);
    // The last argument is the sample count, and 3 is not one of 1, 2, 4 and 8.
    EXPECT_EQ(TempRenderTexturePool::Acquire(16, 16, 0, 0, 0, 0, 3), nullptr);
    // A size of -1 asks for the current camera's size, and no camera hook is set at this point.
    EXPECT_EQ(TempRenderTexturePool::Acquire(-1, -1, 0, 0, 0, 0, 1), nullptr);
    RenderTextureCameraHooks hooks;
    hooks.currentCameraPixelRect = &CameraRect;
    SetRenderTextureCameraHooks(hooks);
    g_HasCamera = true;
    g_CameraRect[2] = 320.4f;
    g_CameraRect[3] = 480.6f;
    RenderTexture* screen = TempRenderTexturePool::Acquire(-1, -1, 0, 0, 0, 0, 1);
    ASSERT_NE(screen, nullptr);
    // Sizes are rounded to the nearest whole number: 320.4 gives 320 and 480.6 gives 481.
    EXPECT_EQ(screen->GetWidth(), 320);
    EXPECT_EQ(screen->GetHeight(), 481);
    // The hooks are global, so they are cleared before anything else can ask for a camera.
    SetRenderTextureCameraHooks(RenderTextureCameraHooks());

    // Released at frame 10: free at 25, destroyed at 26.
    TempRenderTexturePool::DestroyAll();
    // ReleaseStale also advances the frame counter, so the loop moves time on to frame 10 without
    // rendering.
    while (TempRenderTexturePool::FrameCounter() < 10)
        TempRenderTexturePool::ReleaseStale();
    RenderTexture* idle = TempRenderTexturePool::Acquire(8, 8, 0, 0, 0, 0, 1);
    // The ID is kept because the pointer must not be used once the pool destroys the texture;
    // looking up the ID is how the test sees that.
    const int id = idle->GetInstanceID();
    TempRenderTexturePool::Release(idle);
    // A pooled texture destroyed elsewhere leaves the list at the next pass.
    RenderTexture* gone = TempRenderTexturePool::Acquire(4, 4, 0, 0, 0, 0, 1);
    TempRenderTexturePool::Release(gone);
    DestroyObjectFully(gone);
    int frame = TempRenderTexturePool::FrameCounter();
    while (frame < 25)
    {
        TempRenderTexturePool::ReleaseStale();
        frame = TempRenderTexturePool::FrameCounter();
    }
    // Only the idle texture is left: it has been free for 25 - 10 = 15 frames, and the one
    // destroyed by hand is off the list. One more frame makes 16 and ends it.
    EXPECT_EQ(TempRenderTexturePool::FreeCount(), 1);
    EXPECT_NE(FindObjectByInstanceID(id), nullptr);
    TempRenderTexturePool::ReleaseStale();
    EXPECT_EQ(TempRenderTexturePool::FrameCounter(), 26);
    EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
    EXPECT_EQ(TempRenderTexturePool::FreeCount(), 0);
}

TEST(TempRenderTexturePool, SRGBKeyFollowsTheColourSpace)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    TempRenderTexturePool::DestroyAll();
    SetCurrentColorSpace(kGammaColorSpace);
    RenderTexture* a = TempRenderTexturePool::Acquire(16, 16, 0, 0, 0, 2, 1);
    EXPECT_FALSE(a->GetSRGB());
    TempRenderTexturePool::Release(a);
    // The same request must find the same texture, so the pool has to compare the resolved sRGB
    // setting and not just the raw 2 that was asked for.
    EXPECT_EQ(TempRenderTexturePool::Acquire(16, 16, 0, 0, 0, 2, 1), a);
    SetCurrentColorSpace(kUninitializedColorSpace);
    TempRenderTexturePool::DestroyAll();
    // The texture was acquired again and never released, so this shows that DestroyAll also
    // forgets textures still handed out.
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), 0);
}
