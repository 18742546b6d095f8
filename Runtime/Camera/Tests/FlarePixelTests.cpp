// Lens flares: slots and per-camera brightness on an injected clock, the
// screen and occlusion tests, the texture layouts' UV rectangles, zoom, and
// a flare sprite read back from both devices at its light's projected position.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Tests/BuiltinResourceTestSupport.h"

namespace
{
// The physics manager's seat: answers every line-of-sight ray with "hit".
class BlockingPhysics : public GameManager
{
public:
    BlockingPhysics() : GameManager(kMemBaseObject, kCreateObjectDefault) {}
    bool LineOfSightRaycastHook(const Ray&, float, int) override
    {
        // The count lets a test show that the occlusion path really asked for a ray, and that a
        // flare did not go dark for some other reason.
        ++rays;
        return true;
    }
    int rays = 0;
};

// Swaps a time manager of its own into the global slot, so brightness depends only on the times a
// test feeds in. The fixture owns the flares and slots it hands out and undoes everything in
// TearDown, because the flare manager and the manager slots outlive a single test.
class FlareTest : public CameraPixelTest
{
protected:
    void SetUp() override
    {
        CameraPixelTest::SetUp();
        // Without a device nothing has been replaced yet. TearDown makes the same check, so it
        // does not put back a time manager that was never saved.
        if (m_Device == nullptr)
            return;
        m_SavedTime = GetManagerSlotOrNull(kTimeManager);
        m_Time = static_cast<TimeManager*>(
            CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
        m_Time->ApplyFrameTime(0);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Slots go before the flares they name, and the old time manager returns to its slot
            // before the test's own is destroyed, so neither table is left referring to a dead
            // object.
            FlareManager& manager = FlareManager::Get();
            for (int slot : m_Slots)
                manager.DeleteFlare(slot);
            for (Flare* flare : m_Flares)
                DestroyObjectNow(flare);
            SetManagerSlot(kTimeManager, m_SavedTime);
            DestroyObjectNow(m_Time);
        }
        CameraPixelTest::TearDown();
    }

    Camera* FlareCamera()
    {
        Camera* camera = MakeCamera("Eye", 0);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        // The brightness list exists per camera with a flare layer. Step dereferences that list
        // unchecked, so its camera must come from here.
        EXPECT_NE(AddComponentByName(camera->GetGameObject(), "FlareLayer", nullptr), nullptr);
        CameraManagerInstance().SetCurrentCamera(camera);
        return camera;
    }

    // Records the index for TearDown. A test that deletes a slot itself must also take it out of
    // m_Slots.
    int Slot(Flare* flare, const Vector3f& position, bool infinite)
    {
        FlareManager& manager = FlareManager::Get();
        const int slot = manager.AddFlare();
        manager.UpdateFlare(slot, flare, position, infinite, 1.0f, ColorRGBAf(1, 1, 1, 1), 1u, 6u);
        m_Slots.push_back(slot);
        return slot;
    }

    // One frame of 1/24 s, then the brightness of the slot for the camera.
    float Step(Camera& camera, int slot)
    {
        // ApplyFrameTime is given the running total, not the length of the frame, so the clock
        // only moves forward. One call updates the brightness of every slot, not just the one
        // returned.
        m_Clock += 1.0 / 24.0;
        m_Time->ApplyFrameTime(m_Clock);
        FlareManager::Get().UpdateBrightness();
        return (*FlareManager::Get().GetBrightness(camera))[size_t(slot)];
    }

    Flare& MakeFlare()
    {
        Flare* flare = RAROD_NEW(Flare, kMemBaseObject);
        // Slots and lights refer to a flare by instance ID, so it needs one before it is used.
        AssignNewInstanceID(flare);
        m_Flares.push_back(flare);
        return *flare;
    }

    std::vector<Flare*> m_Flares;
    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
    // Seconds since SetUp applied time 0.
    double m_Clock = 0;
    std::vector<int> m_Slots;
};
} // namespace

// Fading in adds 3 per second, or 0.125 a frame: frame 3 gives 0.375 and frame 8 reaches 1. Fading
// out takes 1.5 per second, or 0.0625 a frame: frame 4 gives 0.75 and frame 16 reaches 0.
TEST_P(FlareTest, BrightnessFadesInInAThirdOfASecondAndOutInTwoThirds)
{
    Camera* camera = FlareCamera();
    Flare& flare = MakeFlare();
    const int slot = Slot(&flare, Vector3f(0, 0, 10), false);
    for (int frame = 1; frame <= 8; ++frame)
        EXPECT_NEAR(Step(*camera, slot), std::min(1.0f, frame * 0.125f), 1e-5f) << "frame " << frame;

    // Hidden by a stand-in raycast: 16 frames of 1/24 s down to 0.
    BlockingPhysics physics;
    Object* savedPhysics = GetManagerSlotOrNull(kPhysicsManager);
    // The slot now points at a local object, so the saved manager must go back before the test
    // returns. The checks in between are EXPECTs, which carry on after a failure and still reach
    // the restore.
    SetManagerSlot(kPhysicsManager, &physics);
    for (int frame = 1; frame <= 16; ++frame)
        EXPECT_NEAR(Step(*camera, slot), std::max(0.0f, 1.0f - frame * 0.0625f), 1e-5f) << "frame " << frame;
    EXPECT_GT(physics.rays, 0);
    SetManagerSlot(kPhysicsManager, savedPhysics);

    // Deleted and added again: the same index, starting at 0.
    for (int frame = 0; frame < 4; ++frame)
        Step(*camera, slot);
    // Proves the slot was lit again; otherwise the 0 expected after the deletion would show
    // nothing.
    EXPECT_GT((*FlareManager::Get().GetBrightness(*camera))[size_t(slot)], 0.0f);
    FlareManager::Get().DeleteFlare(slot);
    // The slot added next gets the same index and is pushed again. Left in the list, the index
    // would be deleted twice in TearDown.
    m_Slots.pop_back();
    EXPECT_EQ(Slot(&flare, Vector3f(0, 0, 10), false), slot);
    EXPECT_EQ((*FlareManager::Get().GetBrightness(*camera))[size_t(slot)], 0.0f);

    // Past the far plane an ordinary flare stays dark; an infinite one does not test depth.
    camera->SetFar(5);
    const int far = Slot(&flare, Vector3f(0, 0, 50), false);
    const int infinite = Slot(&flare, Vector3f(0, 0, 1), true);
    // This single step also advances the infinite slot, which is why both can be checked after it.
    Step(*camera, far);
    EXPECT_EQ((*FlareManager::Get().GetBrightness(*camera))[size_t(far)], 0.0f);
    EXPECT_GT((*FlareManager::Get().GetBrightness(*camera))[size_t(infinite)], 0.0f);

    // A camera that never had a flare layer: removing it changes nothing.
    Camera* other = MakeCamera("Other", 1);
    FlareManager::Get().RemoveCamera(*other);
    EXPECT_EQ(FlareManager::Get().GetBrightness(*other), nullptr);
    EXPECT_NE(FlareManager::Get().GetBrightness(*camera), nullptr);
}

TEST_P(FlareTest, ALightWithAFlareKeepsItsSlotInStep)
{
    LitScene scene(m_Objects);
    Flare& flare = MakeFlare();
    Light* light = scene.MakeLight(Light::kPoint, Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1);
    light->SetFlareReference(PPtr<FlareTypeName>::FromInstanceID(flare.GetInstanceID()));
    const int slot = light->GetFlareHandle();
    // The handle is used as an array index below, so a negative one has to end the test here.
    ASSERT_GE(slot, 0);
    const FlareEntry& entry = FlareManager::Get().GetSlots()[size_t(slot)];
    EXPECT_TRUE(entry.used);
    EXPECT_EQ(entry.flare, flare.GetInstanceID());
    EXPECT_EQ(entry.position, Vector3f(1, 2, 3));
    EXPECT_FALSE(entry.infinite);
    // Binary 110: bits 1 and 2 are set.
    EXPECT_EQ(entry.ignoreLayers, 6u);
    light->SetType(Light::kDirectional);
    // The flag is read after both calls, so this covers the type change together with setting the
    // reference, not SetType alone.
    light->SetFlareReference(PPtr<FlareTypeName>::FromInstanceID(flare.GetInstanceID()));
    EXPECT_TRUE(FlareManager::Get().GetSlots()[size_t(slot)].infinite) << "a directional light's flare";
    light->SetFlareReference(PPtr<FlareTypeName>());
    EXPECT_FALSE(FlareManager::Get().GetSlots()[size_t(slot)].used) << "no flare: the slot is free";
}

TEST_P(FlareTest, TextureLayoutsGiveTheirImagesRectangles)
{
    // The rectangles are plain arithmetic that does not depend on the API level, so one run is
    // enough.
    if (GetParam() != 2)
        GTEST_SKIP() << "no pixels needed";
    // The insets differ so that a mix-up of the two axes would show.
    const float hx = 0.01f, hy = 0.02f;
    const struct
    {
        int layout, image;
        // Start and end across, then start and end up. Layout 3 is a two by two grid: image 3 is
        // the right column of the upper row, giving 0.51, 0.99, 0.52, 0.98. In layout 1, images 0
        // and 2 have no inset on their starting edges, while image 4 has one on all four.
        float rect[4];
    } cases[] = {
        {0, 0, {hx, 1 - hx, hy, 0.5f - hy}},
        {0, 1, {hx, 0.5f - hx, 0.5f + hy, 0.75f - hy}},
        {0, 4, {0.5f + hx, 1 - hx, 0.75f + hy, 1 - hy}},
        {1, 0, {0, 1 - hx, 0, 0.5f - hy}},
        {1, 2, {0, 0.5f - hx, 0.75f, 1 - hy}},
        {1, 4, {0.75f + hx, 1 - hx, 0.5f + hy, 0.625f - hy}},
        {2, 0, {hx, 1 - hx, hy, 1 - hy}},
        {3, 3, {0.5f + hx, 1 - hx, 0.5f + hy, 1 - hy}},
        {3, 1, {0.5f + hx, 1 - hx, hy, 0.5f - hy}},
    };
    for (const auto& c : cases)
    {
        float rect[4];
        FlareImageRect(c.layout, c.image, hx, hy, rect);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rect[i], c.rect[i], 1e-6f) << "layout " << c.layout << " image " << c.image << " " << i;
    }
}

TEST_P(FlareTest, TheSpriteSitsAtTheLightsProjectedPositionAndZoomScalesIt)
{
    LitScene scene(m_Objects);
    BuiltinResourceInstaller resources;
    ASSERT_NE(resources.InstallShader("Internal-Flare.shader"), nullptr);
    Camera* camera = FlareCamera();
    Flare& flare = MakeFlare();
    flare.m_Texture = PPtr<Texture>(scene.m_White);
    // Layout 2 gives image 0 the whole texture. With a white texture the pixel is the element's
    // colour: 0.5 becomes 128 and 0.25 becomes 64.
    flare.m_TextureLayout = 2;
    flare.m_UseFog = false;
    FlareElement element;
    element.size = 20;
    element.color = ColorRGBAf(1, 0.5f, 0.25f, 1);
    flare.m_Elements.push_back(element);
    const Vector3f world(2, 0, 10);
    const int slot = Slot(&flare, world, false);
    // Eight frames bring the brightness to 1; with fewer, the slot would still be fading in.
    for (int frame = 0; frame < 8; ++frame)
        Step(*camera, slot);

    RenderLitFrame();
    // Viewport coordinates run from 0 to 1, so they are scaled by the image size to get a pixel.
    const Vector3f screen = camera->WorldToViewportPoint(world);
    const int x = int(screen.x * kWidth), y = int(screen.y * kHeight);
    ExpectPixel(x, y, 255, 128, 64, "the sprite at the light");
    ExpectPixel(2, 2, 0, 0, 0, "nothing elsewhere");
    // Half size: 20 x 10 x 0.01 = 2 units across the quad's half, in pixels.
    const float halfPixels = 2.0f / (10.0f * std::tan(camera->GetFov() * float(M_PI) / 360.0f)) * kHeight / 2;
    // Dividing by 360 gives half the field of view in radians. At 60 degrees, for example, half
    // the view height 10 units away is 5.77, so 2 units cover 0.35 of half the image. The margins
    // of 1 and 2 pixels absorb the truncation to whole pixels.
    ExpectPixel(x + int(halfPixels) - 1, y, 255, 128, 64, "inside the half size");
    ExpectPixel(x + int(halfPixels) + 2, y, 0, 0, 0, "outside it");

    // Zoom at half brightness: half the size.
    flare.m_Elements[0].zoom = true;
    flare.m_Elements[0].fade = false;
    // Brightness 0.5 halves the size to 10, so the half size falls from 2 units to 1. If it also
    // scaled the colour, red would be near 128, which the check for more than 200 rules out.
    FlareManager::Get().UpdateFlare(slot, &flare, world, false, 0.5f, ColorRGBAf(1, 1, 1, 1), 1u, 6u);
    RenderLitFrame();
    EXPECT_GT(At(x, y).r, 200) << "the centre";
    ExpectPixel(x + int(halfPixels / 2) + 2, y, 0, 0, 0, "outside the zoomed half size");
}

INSTANTIATE_TEST_SUITE_P(ApiLevels, FlareTest, testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             // Test names within a suite must be unique, so a third level would
                             // need a name of its own here.
                             return std::string(info.param == 2 ? "ES20" : "ES11");
                         });
