// Particle system renderers on the ES 2.0 device over Mesa, drawn unlit with
// the vertex colours: the covered pixels against the projection worked out
// here (60° field of view, a square 32-pixel target, camera at the origin
// looking along +z).
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
// SetUp builds the chain from camera to device state, and TearDown undoes it. Without a context
// SetUp returns before it makes its own objects, and TearDown tests the same m_Context, so both
// halves run or neither does.
class ParticlePixelTest : public GlesTargetTest
{
  protected:
    void SetUp() override
    {
        EnsureParticleEngineStarted();
        GlesTargetTest::SetUp();
        if (m_Context == nullptr)
            return;
        ParticleSystemRenderer::InstallHooks();
        m_Time =
            static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, kTargetSize, kTargetSize));
        GameObject* go = Make("Camera");
        m_Camera = static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
        m_Camera->SetFov(60);
        CameraManagerInstance().SetCurrentCamera(m_Camera);
        LoadCamera();
        m_Device->SetViewportRect(0, 0, kTargetSize, kTargetSize);
        // Culling is off so that a quad lights its pixels whichever way its corners wind, also
        // after a test has turned the camera.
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
            // The manager lets go of the camera before the loop destroys its object, so no stale
            // pointer is left for the next test.
            CameraManagerInstance().SetCurrentCamera(nullptr);
            // Runs backwards through the creation order, so a child goes before its parent. The
            // list holds ids rather than pointers, and an id that no longer leads to a GameObject
            // is skipped.
            for (size_t i = m_Objects.size(); i-- > 0;)
                if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_Objects[i])))
                    DestroyObjectChecked(go, true);
            SetManagerSlot(kTimeManager, nullptr);
            DestroyObjectNow(m_Time);
        }
        GlesTargetTest::TearDown();
    }

    // Gives the device the camera's matrices as they are at the moment of the call. A test that
    // changes the projection or turns the camera has to call this again before it renders.
    void LoadCamera()
    {
        m_Device->LoadProjectionMatrix(m_Camera->GetProjectionMatrix());
        m_Device->LoadViewMatrix(m_Camera->GetWorldToCameraMatrix());
    }

    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        if (parent != nullptr)
            go->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(),
                                                          Transform::kWorldPositionStays);
        return go;
    }

    // A world-space system holding the given particles (position, size, colour).
    struct Spec
    {
        Vector3f position;
        // Full edge length of a billboard, not half of it: size 4 at x = 2 reaches from x = 0 to x
        // = 4.
        float size;
        ColorRGBA32 color;
        Vector3f velocity = Vector3f(0, 0, 0);
    };
    // Writes the particle arrays by hand instead of emitting, so a test knows each position
    // exactly. The arrays are sized first because the loop writes by index, and they keep the
    // order of the list, which is the drawing order when the renderer does not sort.
    ParticleSystem* System(GameObject* go, std::initializer_list<Spec> particles)
    {
        ParticleSystem* s = static_cast<ParticleSystem*>(
            CreateObjectOfClass(CLASS_ParticleSystem, 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponentInternal(s);
        s->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        s->GetSettings().moveWithTransform = false;
        ParticleArrays& p = s->GetParticles();
        p.Resize(particles.size());
        size_t i = 0;
        for (const Spec& spec : particles)
        {
            p.position[i] = spec.position;
            p.velocity[i] = spec.velocity;
            p.moduleVelocity[i] = Vector3f(0, 0, 0);
            p.rotation[i] = 0.0f;
            p.size[i] = spec.size;
            p.color[i] = spec.color;
            p.randomSeed[i] = uint32_t(i);
            p.lifetime[i] = p.startLifetime[i] = 1.0f;
            ++i;
        }
        return s;
    }
    ParticleSystemRenderer* Renderer(GameObject* go, int mode)
    {
        ParticleSystemRenderer* r = static_cast<ParticleSystemRenderer*>(
            AddComponentByName(*go, "ParticleSystemRenderer", nullptr));
        r->m_RenderMode = mode;
        // Measured in widths of the target: 10 is far above what the tests draw at full size, so
        // the limit has no effect until a test lowers it.
        r->m_MaxParticleSize = 10.0f;
        return r;
    }

    LitArea Lit(int c) { return GlesTargetTest::Lit(c, 100); }

    TimeManager* m_Time = nullptr;
    Camera* m_Camera = nullptr;
    ChannelBindings m_Bindings;
    std::vector<int> m_Objects;
};

const ColorRGBA32 kRed(255, 0, 0, 255);
const ColorRGBA32 kGreen(0, 255, 0, 255);
} // namespace

TEST_F(ParticlePixelTest, ABillboardCoversItsProjectedSquareUpToTheSizeLimit)
{
    GameObject* go = Make("Effect");
    System(go, {{Vector3f(2, -1, 10), 4.0f, kRed}});
    ParticleSystemRenderer* r = Renderer(go, kParticleRenderBillboard);
    r->Render(0, m_Bindings);
    LitArea red = Lit(0);
    const float k = PixelsPerUnit(10);
    // At depth 10 the view is 2 * 10 * tan(30°) = 11.55 units wide, so 32 pixels give k = 2.77. In
    // x the quad covers units 0 to 4, pixels 16 to 27.1; in y units -3 to 1, pixels 7.7 to 18.8.
    ExpectSpan(16 + (2 - 2) * k, 16 + (2 + 2) * k, red.minX, red.maxX, "x");
    ExpectSpan(16 + (-1 - 2) * k, 16 + (-1 + 2) * k, red.minY, red.maxY, "y");

    // m_MaxParticleSize 0.5: half the target's width at any depth, and in orthographic too.
    r->m_MaxParticleSize = 0.5f;
    for (float depth : {5.0f, 40.0f})
        for (bool orthographic : {false, true})
        {
            glClear(GL_COLOR_BUFFER_BIT);
            m_Camera->SetOrthographic(orthographic);
            m_Camera->SetOrthographicSize(2);
            LoadCamera();
            ParticleSystem* s = go->QueryComponent<ParticleSystem>();
            s->GetParticles().position[0] = Vector3f(0, 0, depth);
            // Larger than any of the limits, so the limit alone sets the width: half of 5.77 units
            // at depth 5, half of 46.2 at depth 40, half of 4 in orthographic. Each comes to 16
            // pixels.
            s->GetParticles().size[0] = 1000.0f;
            r->Render(0, m_Bindings);
            red = Lit(0);
            EXPECT_NEAR(16, red.Width(), 1) << depth << " " << orthographic;
            EXPECT_NEAR(16, red.Height(), 1) << depth << " " << orthographic;
        }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ParticlePixelTest, SortingByDistanceBlendsTheFarthestFirst)
{
    GfxBlendDesc blend;
    blend.srcBlend = kBlendSrcAlpha;
    blend.dstBlend = kBlendOneMinusSrcAlpha;
    m_Device->ApplyBlendState(m_Device->MakeBlendState(blend), 0.0f);
    GameObject* go = Make("Effect");
    // Stored near first: a half-transparent red near, an opaque green far.
    System(go, {{Vector3f(0, 0, 5), 2.0f, ColorRGBA32(255, 0, 0, 128)}, {Vector3f(0, 0, 20), 16.0f, kGreen}});
    ParticleSystemRenderer* r = Renderer(go, kParticleRenderBillboard);
    // Reads red and green of the pixel at column 16, row 16, with four bytes a pixel: (16 * 32 +
    // 16) * 4 = 2112. Both quads cover it, as both are centred on the view axis.
    auto centre = [&] {
        const std::vector<uint8_t> pixels = ReadTarget(kTargetSize, kTargetSize);
        const size_t at = size_t(16 * kTargetSize + 16) * 4;
        return std::make_pair(int(pixels[at]), int(pixels[at + 1]));
    };
    // The near particle is drawn first and the far one then paints over it, so this result also
    // needs drawing without a depth test.
    r->Render(0, m_Bindings);
    EXPECT_EQ(std::make_pair(0, 255), centre()) << "storage order: the opaque far one covers";
    glClear(GL_COLOR_BUFFER_BIT);
    r->m_SortMode = kParticleSortByDistance;
    r->Render(0, m_Bindings);
    // Red at alpha 128/255 over green: 255 × a and 255 × (1 − a).
    const float a = 128.0f / 255.0f;
    // With a = 0.502 the pixel should hold about 128 red and 127 green; the tolerance of 2 leaves
    // room for rounding in the target.
    const auto blended = centre();
    EXPECT_NEAR(255.0f * a, float(blended.first), 2.0f);
    EXPECT_NEAR(255.0f * (1 - a), float(blended.second), 2.0f);
}

TEST_F(ParticlePixelTest, StretchedAndHorizontalQuadsKeepTheirProportions)
{
    GameObject* go = Make("Effect");
    System(go, {{Vector3f(0, 0, 10), 1.0f, kRed, Vector3f(3, 0, 0)}});
    ParticleSystemRenderer* r = Renderer(go, kParticleRenderStretched);
    r->m_LengthScale = 2.0f;
    r->Render(0, m_Bindings);
    LitArea red = Lit(0);
    const float k = PixelsPerUnit(10);
    // The length is size 1 times m_LengthScale 2, with the head at the particle and the tail
    // towards -x: pixels 10.5 to 16. The speed of 3 gives only the direction here.
    ExpectSpan(16 - 2 * k, 16, red.minX, red.maxX, "x: two sizes behind the motion");
    ExpectSpan(16 - 0.5f * k, 16 + 0.5f * k, red.minY, red.maxY, "y: one size wide");

    // Looking straight down on a horizontal quad of size 4: a square of side 4 / sqrt(2).
    glClear(GL_COLOR_BUFFER_BIT);
    // A quarter turn about x points the camera along -y. The particle moved to (0, -10, 0) is then
    // again 10 units in front of it, so k from above still holds.
    m_Camera->GetGameObject().QueryComponent<Transform>()->SetWorldRotation(
        EulerToQuaternion(Vector3f(3.14159265f / 2, 0, 0)));
    LoadCamera();
    ParticleSystem* s = go->QueryComponent<ParticleSystem>();
    s->GetParticles().position[0] = Vector3f(0, -10, 0);
    s->GetParticles().size[0] = 4.0f;
    r->m_RenderMode = kParticleRenderHorizontal;
    r->Render(0, m_Bindings);
    red = Lit(0);
    // 4 * 0.7071 * 2.77 is about 7.8 pixels.
    const float side = 4.0f * 0.70710677f * k;
    EXPECT_NEAR(side, float(red.Width()), 1.5f);
    EXPECT_NEAR(side, float(red.Height()), 1.5f);
}

TEST_F(ParticlePixelTest, AChildWithoutARendererIsDrawnByItsParent)
{
    GameObject* parent = Make("Parent");
    System(parent, {{Vector3f(-5, 0, 20), 2.0f, kRed}});
    GameObject* child = Make("Child", parent);
    System(child, {{Vector3f(5, 0, 20), 2.0f, kGreen}});
    Renderer(parent, kParticleRenderBillboard)->Render(0, m_Bindings);
    const LitArea red = Lit(0), green = Lit(1);
    EXPECT_GT(red.count, 0);
    EXPECT_GT(green.count, 0);
    // At depth 20 a unit is 1.39 pixels, so red covers about 7.7 to 10.5 and green 21.5 to 24.3,
    // well clear of the centre on either side.
    EXPECT_LT(red.maxX, 16);
    EXPECT_GT(green.minX, 16);
}
