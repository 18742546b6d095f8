// The camera's checks, rectangles, rendering-path choice, matrices against
// formulas worked out independently, conversions, file form and built-in
// shader values, over the device without pixels.
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Looks a built-in vector up by name and reads what the device now holds for it. An unknown name
// fails the test without ending it, and zeros are returned so that the starting index of -1 never
// reaches Vector().
Vector4f BuiltinVector(GfxDevice& device, const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
    return index >= 0 ? device.GetBuiltinParams().Vector(index) : Vector4f(0, 0, 0, 0);
}

// Failures are reported at the lines inside this helper, so the text in what is needed to tell
// which vector was wrong. A tolerance of 0 demands exact equality.
void ExpectVector(const Vector4f& v, float x, float y, float z, float w, float tolerance, const char* what)
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
    EXPECT_NEAR(v.w, w, tolerance) << what;
}
} // namespace

// One camera goes through all the rows, so each row sets all four inputs and nothing carries over
// from the row before. The repair under test is the one made by CheckConsistency.
TEST_F(CameraTest, ConsistencyRaisesPlanesAndClampsThePath)
{
    struct Case
    {
        bool orthographic;
        float nearIn, farIn;
        int pathIn;
        float nearOut, farOut;
        int pathOut;
    };
    // The near plane is raised to 0.01 in perspective only; an orthographic camera keeps 0.001 and
    // even -5. A far plane that is not beyond the near one becomes near + 0.01: 0.3 and 0.005 give
    // 0.31, -5 and -5 give -4.99. The path is held to -1..2, so 7 ends as 2 and -3 as -1.
    const Case cases[] = {
        {false, 0.001f, 1000, -1, 0.01f, 1000, -1},
        {true, 0.001f, 1000, 1, 0.001f, 1000, 1},
        {false, 0.3f, 0.005f, 2, 0.3f, 0.31f, 2},
        {false, 0.3f, 50, 7, 0.3f, 50, 2},
        {true, -5, -5, -3, -5, -4.99f, -1},
    };
    Camera* camera = MakeCamera("Main");
    for (const Case& c : cases)
    {
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearIn);
        camera->SetFar(c.farIn);
        camera->SetRenderingPath(c.pathIn);
        camera->CheckConsistency();
        EXPECT_FLOAT_EQ(camera->GetNear(), c.nearOut) << c.nearIn;
        // The far plane may be the sum near + 0.01, whose rounding need not match the literal in
        // the table, hence a tolerance here.
        EXPECT_NEAR(camera->GetFar(), c.farOut, 1e-5f) << c.farIn;
        EXPECT_EQ(camera->GetRenderingPath(), c.pathOut) << c.pathIn;
    }
}

TEST_F(CameraTest, PixelRectanglesAndRenderability)
{
    struct Case
    {
        Rectf viewport;
        Rectf pixels;
        bool renderable;
    };
    // The viewport is scaled by the 1024 x 768 window and then cut to it. 0.9 starts at 921.6 and
    // would end at 1433.6, so 102.4 pixels are left. With -0.5 the x range is -512..0 and nothing
    // is left, while y runs from -384 to 384 and keeps 384. The last row has a width above zero
    // that is still too small to render.
    const Case cases[] = {
        {Rectf(0.5f, 0, 0.5f, 1), Rectf(512, 0, 512, 768), true},
        {Rectf(0.9f, 0, 0.5f, 1), Rectf(921.6f, 0, 102.4f, 768), true},
        {Rectf(1.0f, 0, 0.5f, 1), Rectf(1024, 0, 0, 768), false},
        {Rectf(-0.5f, -0.5f, 0.5f, 1), Rectf(0, 0, 0, 384), false},
        {Rectf(0, 0, 0.000001f, 1), Rectf(0, 0, 0.001024f, 768), false},
    };
    Camera* camera = MakeCamera("Main");
    for (const Case& c : cases)
    {
        camera->SetNormalizedViewportRect(c.viewport);
        const Rectf r = camera->ComputePixelRect();
        EXPECT_NEAR(r.x, c.pixels.x, 1e-3f) << c.viewport.x;
        EXPECT_NEAR(r.y, c.pixels.y, 1e-3f) << c.viewport.x;
        EXPECT_NEAR(r.width, c.pixels.width, 1e-3f) << c.viewport.x;
        EXPECT_NEAR(r.height, c.pixels.height, 1e-3f) << c.viewport.x;
        EXPECT_EQ(camera->IsRenderable(), c.renderable) << c.viewport.x << " " << c.viewport.y;
    }
    // Planes and sizes that cannot draw.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // The last row left the camera unable to render, so a good state is confirmed first. After
    // that one cause at a time is introduced, and each false can be put down to it.
    EXPECT_TRUE(camera->IsRenderable());
    camera->SetFov(0);
    EXPECT_FALSE(camera->IsRenderable());
    camera->SetOrthographic(true);
    EXPECT_TRUE(camera->IsRenderable()); // the field of view does not count
    camera->SetOrthographicSize(0);
    EXPECT_FALSE(camera->IsRenderable());
    // The size is made valid again so that only the empty depth range, near equal to far, can
    // cause the last refusal.
    camera->SetOrthographicSize(5);
    camera->SetNear(5);
    camera->SetFar(5);
    EXPECT_FALSE(camera->IsRenderable());
}

TEST_F(CameraTest, AWindowOriginMovesOnlyTheNonZeroOriginRectangle)
{
    CameraManagerInstance().SetWindowRect(Rectf(100, 50, 400, 300));
    Camera* camera = MakeCamera("Main");
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    // Half of 400 x 300 puts the corner at (200, 150), and the full-size viewport is cut to the
    // remaining 200 x 150. Passing false adds the window's origin (100, 50) to the corner and
    // leaves the size alone.
    const Rectf zero = camera->ComputePixelRect(true);
    const Rectf placed = camera->ComputePixelRect(false);
    EXPECT_EQ(zero, Rectf(200, 150, 200, 150));
    EXPECT_EQ(placed, Rectf(300, 200, 200, 150));
}

TEST_F(CameraTest, ActualRenderingPathFollowsTheDeviceCapabilities)
{
    struct Device
    {
        const char* name;
        int level;
        bool forward;
        bool prePass;
        // Indexed by path + 1, so that the player-setting value -1 lands on element 0.
        int expected[4]; // for -1 (player setting forward), 0, 1, 2
        // The result for an orthographic camera that asks for path 2.
        int orthographic2;
    };
    // Path 2 is granted only in the row with the pre-pass and otherwise drops to 1. Without the
    // forward flag every request ends as 0, even at shader level 30.
    const Device devices[] = {
        {"ES 2.0", 30, true, false, {1, 0, 1, 1}, 1},
        {"ES 1.1", 6, false, false, {0, 0, 0, 0}, 0},
        {"pre-pass capable", 30, true, true, {1, 0, 1, 2}, 1},
        {"programmable without forward", 30, false, false, {0, 0, 0, 0}, 0},
    };
    Camera* camera = MakeCamera("Main");
    // This is a reference to the process-wide capabilities, so the writes below reach the camera
    // directly. The fixture's TearDown puts the saved copy back.
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    caps.hasRenderToTexture = true;
    for (const Device& d : devices)
    {
        caps.shaderCaps = d.level;
        caps.hasRenderingPathChoice = d.forward;
        caps.hasPrePassRenderLoop = d.prePass;
        for (int path = -1; path <= 2; ++path)
        {
            camera->SetOrthographic(false);
            camera->SetRenderingPath(path);
            EXPECT_EQ(camera->ActualRenderingPath(), d.expected[path + 1]) << d.name << " path " << path;
        }
        // The inner loop ended with path 2, which is still set here. The pre-pass capable row
        // therefore shows that an orthographic camera gets 1 where a perspective one gets 2.
        camera->SetOrthographic(true);
        EXPECT_EQ(camera->ActualRenderingPath(), d.orthographic2) << d.name << " orthographic";
    }
    // The pre-pass needs render textures too.
    caps.shaderCaps = 30;
    caps.hasRenderingPathChoice = true;
    caps.hasPrePassRenderLoop = true;
    caps.hasRenderToTexture = false;
    camera->SetOrthographic(false);
    // Path 2 is still requested and all other capabilities are on, so the missing render textures
    // alone bring it down to 1.
    EXPECT_EQ(camera->ActualRenderingPath(), 1);
}

TEST_F(CameraTest, ProjectionsMatchTheirFormulas)
{
    Camera* camera = MakeCamera("Main");
    camera->SetAspect(2);
    camera->SetFov(60);
    camera->SetNear(0.5f);
    camera->SetFar(200);
    const Matrix4x4f& p = camera->GetProjectionMatrix();
    // The field of view is the full vertical angle, so 60 degrees enters as its half, 30, giving a
    // cotangent of about 1.732. The horizontal scale is that divided by the aspect, about 0.866.
    const double cot = 1.0 / std::tan(30.0 * 3.14159265358979 / 180.0);
    EXPECT_NEAR(p.Get(0, 0), cot / 2.0, 1e-5);
    EXPECT_NEAR(p.Get(1, 1), cot, 1e-5);
    EXPECT_NEAR(p.Get(2, 2), (200.0 + 0.5) / (0.5 - 200.0), 1e-5);
    EXPECT_NEAR(p.Get(2, 3), 2.0 * 200 * 0.5 / (0.5 - 200.0), 1e-5);
    EXPECT_EQ(p.Get(3, 2), -1.0f);
    EXPECT_EQ(p.Get(3, 3), 0.0f);

    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5);
    const Matrix4x4f& o = camera->GetProjectionMatrix();
    // The orthographic size is half the view's height: 5 gives 1/5 vertically, and with the aspect
    // of 2 a half width of 10 gives 1/10.
    EXPECT_NEAR(o.Get(0, 0), 1.0 / 10.0, 1e-6);
    EXPECT_NEAR(o.Get(1, 1), 1.0 / 5.0, 1e-6);
    EXPECT_NEAR(o.Get(2, 2), -2.0 / 199.5, 1e-6);
    EXPECT_NEAR(o.Get(2, 3), -200.5 / 199.5, 1e-6);
    EXPECT_EQ(o.Get(3, 3), 1.0f);

    // Setting the aspect keeps it whatever the window; resetting follows the window.
    CameraManagerInstance().SetWindowRect(Rectf(0, 0, 300, 100));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2);
    camera->ResetAspect();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 3);
    CameraManagerInstance().SetWindowRect(Rectf(0, 0, 100, 100));
    // A second window change without another reset shows that the aspect keeps following the
    // window and was not merely sampled once by ResetAspect.
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1);
}

TEST_F(CameraTest, ExplicitProjectionNearAndFarComeFromTheMatrix)
{
    Camera* camera = MakeCamera("Main");
    camera->SetNear(0.3f);
    camera->SetFar(1000);
    EXPECT_FLOAT_EQ(camera->GetProjectionNear(), 0.3f); // implicit: the planes
    Matrix4x4f m;
    m.SetPerspective(45, 1.5f, 2, 80);
    camera->SetProjectionMatrix(m);
    EXPECT_NEAR(camera->GetProjectionNear(), 2, 1e-4f);
    // The far plane hangs on the small gap between element (2, 2), here -82/78 or about -1.051,
    // and -1. Float rounding weighs more there than for the near plane, so the tolerance is wider.
    EXPECT_NEAR(camera->GetProjectionFar(), 80, 1e-2f);
    m.SetOrtho(-4, 4, -3, 3, 1, 9);
    camera->SetProjectionMatrix(m);
    EXPECT_NEAR(camera->GetProjectionNear(), 1, 1e-5f);
    EXPECT_NEAR(camera->GetProjectionFar(), 9, 1e-5f);
    // An oblique matrix gives the clip planes.
    m.Get(0, 1) = 0.25f;
    camera->SetProjectionMatrix(m);
    // The matrix still holds the depth range 1 to 9, but with the extra element at (0, 1) the
    // camera's own planes, set at the start, are reported.
    EXPECT_FLOAT_EQ(camera->GetProjectionNear(), 0.3f);
    EXPECT_FLOAT_EQ(camera->GetProjectionFar(), 1000);
    // Planes and size only dirty an explicit projection: it stays.
    camera->SetNear(7);
    // The 0.25 serves as a marker: a projection rebuilt from the planes would have 0 at this
    // place.
    EXPECT_EQ(camera->GetProjectionMatrix().Get(0, 1), 0.25f);
}

TEST_F(CameraTest, ScreenAndWorldRoundTripAndTheCentreRay)
{
    CameraManagerInstance().SetWindowRect(Rectf(0, 0, 640, 480));
    Camera* camera = MakeCamera("Main");
    Transform* transform = camera->GetGameObject().QueryComponent<Transform>();
    camera->ResetAspect(); // at the origin, looking along +z

    Vector3f origin, direction;
    camera->ScreenPointToRay(320, 240, origin, direction);
    EXPECT_NEAR(origin.x, 0, 1e-4f);
    EXPECT_NEAR(origin.y, 0, 1e-4f);
    // The ray starts on the near plane, not at the camera's position. The test sets no planes, so
    // 0.3 is the value a new camera has.
    EXPECT_NEAR(origin.z, 0.3f, 1e-4f);
    EXPECT_NEAR(direction.z, 1, 1e-5f);

    transform->SetWorldPosition(Vector3f(1, 2, 3));
    const Vector3f points[] = {Vector3f(1, 2, 13), Vector3f(4, -1, 20), Vector3f(-5, 6, 8)};
    for (const Vector3f& p : points)
    {
        Vector3f screen, back;
        // The way back uses the result of this call, so a failed conversion ends the test at once.
        ASSERT_TRUE(camera->WorldToScreenPoint(p, screen));
        // The z of a screen point is the distance along the view axis in world units. The camera
        // stands at z = 3 without rotation, so the distance is simply p.z - 3.
        EXPECT_NEAR(screen.z, p.z - 3, 1e-4f);
        ASSERT_TRUE(camera->ScreenToWorldPoint(screen, back));
        EXPECT_NEAR(back.x, p.x, 2e-3f);
        EXPECT_NEAR(back.y, p.y, 2e-3f);
        EXPECT_NEAR(back.z, p.z, 2e-3f);
        const Vector3f viewport = camera->WorldToViewportPoint(p);
        EXPECT_NEAR(viewport.x, screen.x / 640, 1e-5f);
        const Vector3f again = camera->ViewportToWorldPoint(viewport);
        EXPECT_NEAR(again.x, p.x, 2e-3f);
    }
    // The point straight ahead is the screen's centre; independently, a point
    // at 45 degrees up in a 60 degree field is beyond the top edge.
    Vector3f centre;
    camera->WorldToScreenPoint(Vector3f(1, 2, 13), centre);
    EXPECT_NEAR(centre.x, 320, 1e-3f);
    EXPECT_NEAR(centre.y, 240, 1e-3f);
    Vector3f high;
    camera->WorldToScreenPoint(Vector3f(1, 12, 13), high);
    // The point is 10 up and 10 ahead. The height comes to 240 + 240 * 1.732, about 655.7, well
    // past the top edge at 480, so points outside the view are not clamped to the screen.
    EXPECT_NEAR(high.y, 240 + 240 * std::tan(3.14159265f / 4) / std::tan(3.14159265f / 6), 1e-2f);
    // The view width at the far plane: 2 far tan(30) times the aspect.
    EXPECT_NEAR(camera->ViewWidthAtFarPlane(), 2 * 1000 * std::tan(3.14159265f / 6) * 640 / 480, 1.0f);
}

TEST_F(CameraTest, TransferRoundTripsAndTheOldOrthographicName)
{
    Camera* camera = MakeCamera("Main");
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(7.5f);
    camera->SetClearFlags(3);
    // The mask has set and clear bits in both halves, so a cut to 16 bits or a swapped byte order
    // would change it.
    camera->SetCullingMask(0x00F0F00Fu);
    camera->SetRenderingPath(0);
    camera->SetNear(0.7f);
    camera->SetHDR(true);
    camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*camera, bytes, 0));

    Camera* copy = MakeCamera("Copy");
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_TRUE(copy->GetOrthographic());
    // Floats are compared exactly here, since the file form has to return the very same value.
    EXPECT_EQ(copy->GetOrthographicSize(), 7.5f);
    EXPECT_EQ(copy->GetClearFlags(), 3);
    EXPECT_EQ(copy->GetCullingMask(), 0x00F0F00Fu);
    EXPECT_EQ(copy->GetRenderingPath(), 0);
    EXPECT_EQ(copy->GetNear(), 0.7f);
    EXPECT_TRUE(copy->GetHDR());
    EXPECT_EQ(copy->GetBackgroundColor().b, 0.3f);

    const TransferNameConversions::FieldRenames& renames = GetTransferNameConversions().GetFieldRenames();
    // The table is keyed by class and current field name and holds the set of older names accepted
    // for that field.
    auto it = renames.find(TransferNameConversions::ClassAndField("Camera", "orthographic"));
    ASSERT_NE(it, renames.end());
    EXPECT_EQ(it->second.count("is ortho graphic"), 1u);
}

TEST_F(CameraTest, HDRWarningsAndFallback)
{
    QualitySettings* quality = static_cast<QualitySettings*>(
        CreateObjectOfClass(CLASS_QualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
    quality->m_QualitySettings = QualitySettings::DefaultLevels();
    quality->m_CurrentQuality = 0;
    // The camera finds the quality settings through this manager slot. Level 0 is the current one,
    // so the anti-aliasing changes made to element 0 below take effect.
    SetManagerSlot(kQualitySettings, quality);
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    caps.shaderCaps = 30;
    caps.hasRenderingPathChoice = true;
    Camera* camera = MakeCamera("Main");
    camera->SetHDR(true);
    // With the format supported, anti-aliasing is the only thing left that can stand in the way of
    // HDR in the first step.
    caps.supportsRenderTextureFormat[m_Device->DefaultHdrTargetFormat()] = true;

    quality->m_QualitySettings[0].antiAliasing = 4;
    {
        ReportCapture report;
        camera->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(report.Count("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This "
                               "camera will render without HDR buffers. Disable Antialiasing in the Quality settings "
                               "if you want to use HDR."),
                  1);
        EXPECT_EQ(report.Count("HDR RenderTexture format is not supported"), 0);
    }
    EXPECT_FALSE(camera->UsesHDR());
    quality->m_QualitySettings[0].antiAliasing = 0;
    // The answer is worked out from the current settings: turning anti-aliasing off is enough,
    // with no second awake.
    EXPECT_TRUE(camera->UsesHDR());

    caps.supportsRenderTextureFormat[m_Device->DefaultHdrTargetFormat()] = false;
    {
        ReportCapture report;
        // Anti-aliasing is 0 by now, so only the format message may appear.
        EXPECT_FALSE(camera->CheckHDRSupport());
        EXPECT_EQ(report.Count("HDR RenderTexture format is not supported on this platform. This camera will render "
                               "without HDR buffers."),
                  1);
        EXPECT_EQ(report.Count("MultisampleAntiAliasing"), 0);
    }
    EXPECT_FALSE(camera->UsesHDR());
    // The slot is emptied before the object is destroyed, so that it never holds a pointer to a
    // dead manager.
    SetManagerSlot(kQualitySettings, nullptr);
    DestroyObjectNow(quality);
}

TEST_F(CameraTest, ShaderParametersFromAnInjectedClock)
{
    TimeManager* time =
        static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerSlot(kTimeManager, time);
    Camera* camera = MakeCamera("Main");
    camera->SetNear(0.5f);
    camera->SetFar(100);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    const float t = 7.25f;
    struct Step
    {
        double previous, now;
        float dt; // after the clamp
    };
    // A step of 2 ms clamps up to 5 ms, one of 1 s down to 0.2 s.
    const Step steps[] = {{t - 0.002, t, 0.005f}, {t - 1.0, t, 0.2f}, {t - 0.05, t, 0.05f}};
    for (const Step& s : steps)
    {
        // The first call moves the clock to the start of the step, backwards from the row before.
        // Only the second call produces the delta that is checked.
        time->ApplyFrameTime(s.previous);
        time->ApplyFrameTime(s.now);
        camera->SetupShaderParameters();
        const Vector4f delta = BuiltinVector(*m_Device, "rarod_DeltaTime");
        EXPECT_NEAR(delta.x, s.dt, 1e-5f);
        // The reciprocal reaches 200 for the 5 ms step, which magnifies rounding, so the tolerance
        // is looser.
        EXPECT_NEAR(delta.y, 1 / s.dt, 1e-2f);
    }
    const double pi = 3.14159265358979;
    ExpectVector(BuiltinVector(*m_Device, "_Time"), t / 20, t, 2 * t, 3 * t, 1e-4f, "_Time");
    // Each multiple of the time is wrapped at pi by itself: 7.25 leaves about 0.967 and 14.5 about
    // 1.934.
    ExpectVector(BuiltinVector(*m_Device, "_PiTime"), float(std::fmod(t, pi)), float(std::fmod(2 * t, pi)),
                 float(std::fmod(3 * t, pi)), float(std::fmod(4 * t, pi)), 1e-4f, "_PiTime");
    ExpectVector(BuiltinVector(*m_Device, "_SinTime"), std::sin(t / 8), std::sin(t / 4), std::sin(t / 2), std::sin(t),
                 1e-5f, "_SinTime");
    // The last two components are the far plane and its reciprocal, 1/100.
    ExpectVector(BuiltinVector(*m_Device, "_ProjectionParams"), 1, 0.5f, 100, 0.01f, 1e-5f, "_ProjectionParams");
    // The width is that of the camera's half-window viewport, 512, not the window's 1024.
    ExpectVector(BuiltinVector(*m_Device, "_ScreenParams"), 512, 768, 1 + 1.0f / 512, 1 + 1.0f / 768, 1e-5f,
                 "_ScreenParams");
    // Far over near is 200, giving -199 and 200, and the same pair divided by the far plane, -1.99
    // and 2. With the first two, 1 / (x * depth + y) is 1/200 at depth 0 and 1 at depth 1.
    ExpectVector(BuiltinVector(*m_Device, "_ZBufferParams"), 1 - 200, 200, (1 - 200) / 100.0f, 2, 1e-4f,
                 "_ZBufferParams");
    ExpectVector(BuiltinVector(*m_Device, "rarod_ColorSpaceGrey"), 0.5f, 0.5f, 0.5f, 0.5f, 0, "gamma grey");
    // The colour space is global and is not among the things the fixture restores, so the test has
    // to put it back itself.
    const int saved = GetCurrentColorSpace();
    SetCurrentColorSpace(kLinearColorSpace);
    // The device keeps the values of the last setup, so the new colour space shows only after
    // another call.
    camera->SetupShaderParameters();
    // Only the colour components are converted; the fourth stays at 0.5.
    ExpectVector(BuiltinVector(*m_Device, "rarod_ColorSpaceGrey"), 0.2140411f, 0.2140411f, 0.2140411f, 0.5f, 1e-6f,
                 "linear grey");
    SetCurrentColorSpace(saved);
    SetManagerSlot(kTimeManager, nullptr);
    DestroyObjectNow(time);
}

// A plain TEST without the fixture, as the conversion needs neither the engine nor a device.
TEST(CameraColor, GammaToLinearUsesTheDivisionUpToTheKnee)
{
    // The knee value itself belongs to the linear part.
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.04045f), 0.04045f / 12.92f);
    EXPECT_NEAR(GammaToLinearSpace(0.5f), 0.2140411f, 1e-6f);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(1.0f), 1.0f);
    // Above 1 the curve is a bare power of 2.4, about 5.28 for an input of 2. The offset and scale
    // used between the knee and 1 would give about 4.95.
    EXPECT_NEAR(GammaToLinearSpace(2.0f), std::pow(2.0f, 2.4f), 1e-5f);
}
