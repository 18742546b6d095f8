// The trail over real frames: points taken and expired, the self-destruction,
// and the strip as streamed into the shared dynamic buffer (widths, colours,
// facing, the head at the object) with the bounds it leaves.
#include <cmath>
#include "Runtime/Particles/Legacy/Tests/LegacyRenderTestSupport.h"

namespace
{
// Runs one object with a trail through whole frames, so the points come from the renderer's own
// queued update.
class TrailTest : public LegacyRenderTest
{
  protected:
    void SetUp() override
    {
        LegacyRenderTest::SetUp();
        m_Object = Make("Comet", "TrailRenderer");
        m_Trail = m_Object->QueryComponent<TrailRenderer>();
        m_Transform = m_Object->QueryComponent<Transform>();
    }

    // One frame: the time moves on, the object to `position`, the queued renderers refresh.
    void Frame(double dt, const Vector3f& position)
    {
        // The clock and the object move before the queued renderers run, so a point taken in this
        // frame carries this frame's time and position.
        m_Now += dt;
        m_Time->ApplyFrameTime(m_Now);
        // Setting an equal position is skipped, so that a resting object reports no transform
        // change.
        if (position != m_Transform->GetWorldPosition())
            m_Transform->SetWorldPosition(position);
        Renderer::UpdateAllQueuedRenderers();
        m_Calls->Update(kRunDynamicFrameRate);
    }

    std::vector<TrailVertex> Draw()
    {
        m_Device.buffer.released = 0;
        m_Trail->Render(0, ChannelBindings());
        return m_Device.buffer.Vertices<TrailVertex>();
    }

    GameObject* m_Object = nullptr;
    TrailRenderer* m_Trail = nullptr;
    Transform* m_Transform = nullptr;
};
} // namespace

TEST_F(TrailTest, AMovingObjectKeepsThePointsOfTheLastFiveSeconds)
{
    Vector3f at(0, 0, 20);
    for (int frame = 0; frame < 400; ++frame) // 8 s at 10 units a second
    {
        at.x += 0.2f;
        Frame(0.02, at);
    }
    // Each step of 0.2 is more than the minimum distance of 0.1, so every frame adds a point. Five
    // seconds hold 5 / 0.02 = 250 steps, which makes 251 points with both ends; the range allows
    // one either way for rounding.
    const size_t n = m_Trail->GetPoints().size();
    EXPECT_GE(n, 250u);
    EXPECT_LE(n, 252u);
    const float now = float(m_Now);
    EXPECT_GE(m_Trail->GetPointTimes().back() + 5.0f, now) << "nothing older than m_Time";
    EXPECT_EQ(at, m_Trail->GetPoints().front());
    EXPECT_FLOAT_EQ(now, m_Trail->GetPointTimes().front());
}

TEST_F(TrailTest, AStoppedTrailEmptiesAfterItsTimeAndThenDestroysItsObject)
{
    m_Trail->m_Autodestruct = true;
    const int id = m_Object->GetInstanceID();
    Vector3f at(0, 0, 20);
    for (int frame = 0; frame < 10; ++frame)
    {
        at.x += 0.2f;
        Frame(0.1, at);
    }
    ASSERT_GT(m_Trail->GetPoints().size(), 1u);
    const double stopped = m_Now;
    // 48 frames are 4.8 s. The newest point is then 4.8 s old and the one before it 4.9 s, so at
    // least two remain.
    for (int frame = 0; frame < 48; ++frame)
        Frame(0.1, at);
    EXPECT_TRUE(Alive(id));
    EXPECT_GT(m_Trail->GetPoints().size(), 1u) << "the newest point is not yet 5 s old";
    // The limit of 7 s ends the loop if the object never goes.
    while (Alive(id) && m_Now - stopped < 7.0)
        Frame(0.1, at);
    EXPECT_FALSE(Alive(id));
    // Destruction starts when a single point is left, which is when the second newest expires,
    // about 5 s after the stop. The tolerance covers a couple of frames of 0.1 s.
    EXPECT_NEAR(5.0, m_Now - stopped, 0.25);
}

TEST_F(TrailTest, ATrailThatNeverHadTwoPointsIsNotDestroyed)
{
    m_Trail->m_Autodestruct = true;
    const int id = m_Object->GetInstanceID();
    // Eight seconds in one place give a single point, which expires after five. The list never
    // holds two, so m_HadPoints stays false and the empty trail does not count as finished.
    for (int frame = 0; frame < 80; ++frame)
        Frame(0.1, Vector3f(0, 0, 20));
    EXPECT_TRUE(Alive(id));
    EXPECT_FALSE(m_Trail->GetHadPoints());
}

TEST_F(TrailTest, TheStripTapersFadesAndFacesTheCamera)
{
    m_Trail->m_StartWidth = 1;
    m_Trail->m_EndWidth = 0;
    // Nine points along x at depth 20; the head is the object.
    m_Transform->SetWorldPosition(Vector3f(8, 0, 20));
    // The first frame moves the object to x = 0 before the renderers update, so the position set
    // above leaves no point of its own.
    for (int i = 0; i <= 8; ++i)
        Frame(0.1, Vector3f(float(i), 0, 20));
    ASSERT_EQ(9u, m_Trail->GetPoints().size());
    const std::vector<TrailVertex> v = Draw();
    ASSERT_EQ(18u, v.size());
    EXPECT_EQ(int(kChunkTriangleStrip), m_Device.buffer.chunkMode);
    // 13 has three bits set, one each for the position, colour and texture coordinate that Render
    // requests.
    EXPECT_EQ(13u, m_Device.buffer.mask);
    for (int i = 0; i <= 8; ++i)
    {
        const TrailVertex& a = v[size_t(2 * i)];
        const TrailVertex& b = v[size_t(2 * i + 1)];
        const float t = float(i) / 8.0f;
        // Newest first: point i is at x = 8 − i; the camera looks along +z, so view x is x and z is −20.
        EXPECT_NEAR(8.0f - float(i), 0.5f * (a.x + b.x), 1e-4f) << i;
        EXPECT_NEAR(-20.0f, a.z, 1e-4f) << "in the camera's x-y plane";
        EXPECT_NEAR(-20.0f, b.z, 1e-4f);
        // The trail runs along view x, so the whole width lies in y: 1 at the head, 0.5 at point 4
        // and 0 at the tail.
        EXPECT_NEAR(1.0f - t, std::fabs(a.y - b.y), 1e-4f) << "width " << i;
        EXPECT_FLOAT_EQ(t, a.u);
        EXPECT_EQ(1.0f, a.v);
        EXPECT_EQ(0.0f, b.v);
        EXPECT_EQ(a.color, b.color);
        // Keys 0 to 3 are opaque, so fading starts after t = 0.75.
        if (t <= 0.75f)
        {
            EXPECT_EQ(255, a.color.a) << i;
        }
    }
    // Vertex 16 belongs to the last point, t = 1, and vertex 14 to point 7, t = 0.875.
    EXPECT_EQ(0, v[16].color.a) << "transparent at the tail";
    EXPECT_NEAR(127, v[14].color.a, 1) << "half-way through the last quarter";
}

TEST_F(TrailTest, TheHeadFollowsTheObjectBetweenPoints)
{
    for (int i = 0; i < 3; ++i)
        Frame(0.1, Vector3f(float(i), 0, 20));
    Frame(0.1, Vector3f(2.05f, 0, 20)); // closer than m_MinVertexDistance: no new point
    ASSERT_EQ(3u, m_Trail->GetPoints().size());
    const std::vector<TrailVertex> v = Draw();
    // Render puts the object's current position in place of the newest stored point, which is
    // still at x = 2.
    EXPECT_NEAR(2.05f, 0.5f * (v[0].x + v[1].x), 1e-4f);
    EXPECT_NEAR(2.05f, m_Device.buffer.modelAtDraw.MultiplyPoint3(Vector3f(v[0].x, 0, v[0].z)).x, 1e-3f)
        << "the camera-to-world model matrix takes the strip back to the world";
}

TEST_F(TrailTest, BoundsGrowWithPointsAndAreResetToTheDrawnStrip)
{
    m_Trail->m_StartWidth = 2;
    m_Trail->m_EndWidth = 1;
    for (int i = 0; i < 4; ++i)
        Frame(0.1, Vector3f(float(i), 0, 20));
    // Grown from the zero box at construction by each point ± 1.
    EXPECT_EQ(Vector3f(-1, -1, 0), m_Trail->GetBoundsMin());
    // Half the larger width is 1, so x from 0 to 3 becomes -1 to 4. The minimum z stays 0 from the
    // initial box, because the update can only enlarge it.
    EXPECT_EQ(Vector3f(4, 1, 21), m_Trail->GetBoundsMax());
    Draw();
    // Drawing rebuilds the box from the drawn points alone, so z now starts at 20 - 1 = 19.
    EXPECT_EQ(Vector3f(-1, -1, 19), m_Trail->GetBoundsMin());
    EXPECT_EQ(Vector3f(4, 1, 21), m_Trail->GetBoundsMax());
    AABB world;
    m_Trail->GetWorldAABB(world);
    EXPECT_EQ(Vector3f(1.5f, 0, 20), world.m_Center);
}

TEST_F(TrailTest, FewerThanTwoPointsOrARefusedChunkDrawNothing)
{
    Frame(0.1, Vector3f(0, 0, 20));
    ASSERT_EQ(1u, m_Trail->GetPoints().size());
    // A single point returns before the buffer is asked for a chunk.
    Draw();
    EXPECT_EQ(0, m_Device.buffer.takes);
    Frame(0.1, Vector3f(1, 0, 20));
    // Here the chunk is asked for once and refused, so Render leaves without drawing.
    m_Device.buffer.refuse = true;
    Draw();
    EXPECT_EQ(1, m_Device.buffer.takes);
    EXPECT_EQ(0, m_Device.buffer.draws);
    EXPECT_EQ(2u, m_Trail->GetPoints().size()) << "the points stay";
}
