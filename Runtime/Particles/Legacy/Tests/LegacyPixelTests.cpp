// Legacy particles and trails on the ES 2.0 device over Mesa, drawn with the
// device's vertex-colour path: the covered pixels against the perspective
// projection worked out here (60° field of view, a square 32-pixel target).
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/Particles/Legacy/Tests/LegacyParticleTestSupport.h"

namespace
{
// This fixture derives from GlesTargetTest and not from LegacyParticleTest, so it makes its own
// time manager, camera and object list. Time is set once to 1.0 and no emitter update runs, so a
// test draws just what it put in place itself.
class LegacyPixelTest : public GlesTargetTest
{
  protected:
    void SetUp() override
    {
        EnsureLegacyEngineStarted();
        GlesTargetTest::SetUp();
        // With no context nothing below is created and m_Time stays null. TearDown tests the same
        // pointer before it destroys anything, so the two conditions must stay alike.
        if (m_Context == nullptr)
            return;
        m_Time =
            static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
        m_Time->ApplyFrameTime(1.0);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, kTargetSize, kTargetSize));
        GameObject* go = Make("Camera", "Camera");
        m_Camera = go->QueryComponent<Camera>();
        m_Camera->SetFov(60);
        CameraManagerInstance().SetCurrentCamera(m_Camera);
        m_Device->LoadProjectionMatrix(m_Camera->GetProjectionMatrix());
        m_Device->LoadViewMatrix(m_Camera->GetWorldToCameraMatrix());
        m_Device->SetViewportRect(0, 0, kTargetSize, kTargetSize);
        // Culling is off so that a quad shows whichever way its corners wind; the tests measure
        // coverage, not facing.
        GfxRasterDesc noCull;
        noCull.cullMode = kCullOff;
        m_Device->ApplyRasterState(m_Device->MakeRasterState(noCull));
        m_Bindings.Bind(kVertexChannelVertex, 1);
        m_Bindings.Bind(kVertexChannelColor, 2);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            // The current camera is one of the objects destroyed next, so the manager has to let
            // go of it first.
            CameraManagerInstance().SetCurrentCamera(nullptr);
            for (size_t i = m_Objects.size(); i-- > 0;)
                if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_Objects[i])))
                    DestroyObjectChecked(go, true);
            // The slot is emptied before the manager is destroyed, so it never holds a dangling
            // pointer.
            SetManagerSlot(kTimeManager, nullptr);
            DestroyObjectNow(m_Time);
        }
        GlesTargetTest::TearDown();
    }

    template <class... Names> GameObject* Make(const char* name, Names... components)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", components..., nullptr);
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }

    // Pushes the particles straight into the emitter's array. Nothing emits, ages or moves them
    // before the draw, so positions and sizes are exactly those given.
    ParticleRenderer* Particles(std::initializer_list<LegacyParticle> particles, int mode)
    {
        GameObject* go = Make("Particles", "EllipsoidParticleEmitter", "ParticleRenderer");
        for (const LegacyParticle& p : particles)
            go->QueryComponent<ParticleEmitter>()->GetParticles().push_back(p);
        ParticleRenderer* renderer = go->QueryComponent<ParticleRenderer>();
        renderer->m_StretchParticles = mode;
        renderer->m_MaxParticleSize = 1.0f;
        return renderer;
    }

    // Fixes the threshold at 128, the same limit the trail test applies by hand to the red
    // channel.
    LitArea Lit(int c) { return GlesTargetTest::Lit(c, 128); }

    TimeManager* m_Time = nullptr;
    Camera* m_Camera = nullptr;
    ChannelBindings m_Bindings;
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(LegacyPixelTest, ABillboardCoversItsProjectedSquare)
{
    ParticleRenderer* renderer = Particles({TestParticle(Vector3f(2, -1, 10), 4.0f)}, kLegacyBillboard);
    renderer->Render(0, m_Bindings);
    const LitArea red = Lit(0);
    const float k = PixelsPerUnit(10);
    ExpectSpan(16 + (2 - 2) * k, 16 + (2 + 2) * k, red.minX, red.maxX, "x");
    ExpectSpan(16 + (-1 - 2) * k, 16 + (-1 + 2) * k, red.minY, red.maxY, "y");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LegacyPixelTest, AStretchedParticleDrawsItsQuadBehindIt)
{
    // Size 1, length scale 2, moving along +x: 2 units behind, 1 wide.
    ParticleRenderer* renderer =
        Particles({TestParticle(Vector3f(1, 0, 5), 1.0f, Vector3f(4, 0, 0))}, kLegacyStretched);
    renderer->m_LengthScale = 2;
    renderer->Render(0, m_Bindings);
    const LitArea red = Lit(0);
    const float k = PixelsPerUnit(5);
    ExpectSpan(16 + (1 - 2) * k, 16 + 1 * k, red.minX, red.maxX, "x");
    ExpectSpan(16 - 0.5f * k, 16 + 0.5f * k, red.minY, red.maxY, "y");
}

// Mode 6 is one past the last value of LegacyParticleRenderMode. Its particle is red and in the
// middle of the view, so it would be counted if it were drawn. Both draws go to the same target,
// and one count covers them.
TEST_F(LegacyPixelTest, AnUnknownModeAndAnEmptyEmitterShowNothing)
{
    Particles({TestParticle(Vector3f(0, 0, 10), 4.0f)}, 6)->Render(0, m_Bindings);
    Particles({}, kLegacyBillboard)->Render(0, m_Bindings);
    EXPECT_EQ(0, Lit(0).count);
}

TEST_F(LegacyPixelTest, ATrailTapersFromItsHeadToItsTail)
{
    GameObject* go = Make("Comet", "TrailRenderer");
    TrailRenderer* trail = go->QueryComponent<TrailRenderer>();
    trail->m_StartWidth = 2;
    trail->m_EndWidth = 0;
    // Seven positions from x = -3 to x = 3 are registered one by one, with no time passing between
    // them. The last one, at x = 3, is the head.
    for (int i = 0; i <= 6; ++i)
    {
        go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(float(i) - 3.0f, 0, 10));
        trail->UpdateSceneRegistration();
    }
    trail->Render(0, m_Bindings);
    const std::vector<uint8_t> pixels = ReadTarget(kTargetSize, kTargetSize);
    // Counts the red pixels in column x. The target is read as rows of four-byte pixels, so the
    // index times 4 is the red byte.
    auto thickness = [&](int x) {
        int n = 0;
        for (int y = 0; y < kTargetSize; ++y)
            n += pixels[size_t(y * kTargetSize + x) * 4] > 128 ? 1 : 0;
        return n;
    };
    const float k = PixelsPerUnit(10);
    // Near the head (x = 2.5 world) the half width is ((1 − t)·2)/2 with t = 0.5/6.
    const int head = int(16 + 2.5f * k);
    // The expected width is 2 · (1 - 0.083) ≈ 1.83 units, or about 5.1 pixels; the tolerance
    // allows for pixels cut at the two edges.
    EXPECT_NEAR(2.0f * (1.0f - 0.5f / 6.0f) * k, float(thickness(head)), 1.5f);
    const int tail = int(16 - 2.5f * k);
    // Here t is 5.5/6, which leaves a width of about 0.17 units, less than half a pixel.
    EXPECT_LE(thickness(tail), 2) << "nearly a point at the tail";
    EXPECT_GT(thickness(head), thickness(int(16.0f)));
}
