// The legacy renderer's corners, texture frames, size limit and sort as
// streamed into the shared dynamic buffer (expected values from the camera's
// own geometry), its scene refresh and bounds, and the sheet sizes a file
// may hold.
#include <cmath>
#include "Runtime/Particles/Legacy/Tests/LegacyRenderTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Fills an emitter's array by hand, lets the renderer stream quads into the test device's buffer
// and compares the vertices read back with corners worked out in view space. Add appends a
// particle without any simulation step; Draw renders and returns the vertices, four to a particle.
// With this camera a particle keeps its x and y, and its depth z becomes view -z. Emitter and
// renderer sit on one object made in SetUp, so a mode, tile count or particle set by a test stays
// in force for its later draws.
class ParticleRendererTest : public LegacyRenderTest
{
  protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the fixture it prepares is ready before objects are
        // made in it.
        LegacyRenderTest::SetUp();
        GameObject* go = Make("Particles", "EllipsoidParticleEmitter", "ParticleRenderer");
        m_Emitter = Emitter(go);
        m_Renderer = go->QueryComponent<ParticleRenderer>();
    }

    // The returned reference points into the array and holds until the next append, which may move
    // the storage. Set a field through it at once, as in Add(...).rotation = x.
    LegacyParticle& Add(const Vector3f& position, float size = 1.0f, const Vector3f& velocity = Vector3f(0, 0, 0))
    {
        m_Emitter->GetParticles().push_back(TestParticle(position, size, velocity));
        return m_Emitter->GetParticles().back();
    }

    std::vector<LegacyParticleVertex> Draw()
    {
        // Reset before each render, because a test may draw several times into the same buffer.
        m_Device.buffer.released = 0;
        m_Renderer->Render(0, ChannelBindings());
        return m_Device.buffer.Vertices<LegacyParticleVertex>();
    }

    // The view-space corner, as a point.
    static Vector3f At(const LegacyParticleVertex& v) { return Vector3f(v.x, v.y, v.z); }

    static void ExpectCorners(const std::vector<LegacyParticleVertex>& v, size_t particle,
                              std::initializer_list<Vector3f> corners, const char* what)
    {
        // Particle 1 starts at vertex 4. The index runs on through the corners, so a failure
        // message names the place in the whole stream.
        size_t i = particle * 4;
        for (const Vector3f& c : corners)
        {
            EXPECT_NEAR(c.x, v[i].x, 1e-4f) << what << " corner " << i;
            EXPECT_NEAR(c.y, v[i].y, 1e-4f) << what << " corner " << i;
            EXPECT_NEAR(c.z, v[i].z, 1e-4f) << what << " corner " << i;
            ++i;
        }
    }

    EllipsoidParticleEmitter* m_Emitter = nullptr;
    ParticleRenderer* m_Renderer = nullptr;
};
} // namespace

TEST_F(ParticleRendererTest, ABillboardIsASquareAroundItsViewPositionDrawnWithTheIdentityView)
{
    Add(Vector3f(1, 2, 10), 1.0f);
    // Kept from before the draw, which switches the view to identity and must put this one back.
    const Matrix4x4f view = m_Device.ViewMatrix();
    const std::vector<LegacyParticleVertex> v = Draw();
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(0xFu, m_Device.buffer.mask);
    EXPECT_EQ(int(kChunkQuads), m_Device.buffer.chunkMode);
    // The camera looks along +z: view z is -10.
    ExpectCorners(v, 0, {{0.5f, 2.5f, -10}, {1.5f, 2.5f, -10}, {1.5f, 1.5f, -10}, {0.5f, 1.5f, -10}}, "billboard");
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), v[0].color);
    EXPECT_EQ(1.0f, v[0].nz);
    // The corners are already in view space, so a view or model matrix other than identity would
    // transform them a second time.
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Matrix4x4f::Identity(), m_Device.buffer.viewAtDraw, 1e-6f));
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Matrix4x4f::Identity(), m_Device.buffer.modelAtDraw, 1e-6f));
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(view, m_Device.ViewMatrix(), 1e-6f)) << "the view comes back";
}

TEST_F(ParticleRendererTest, TheSizeIsLimitedToAShareOfTheViewportWidthAtItsDepth)
{
    // The size of 100 is far above both limits, so the limit alone decides the drawn width.
    Add(Vector3f(0, 0, 10), 100.0f);
    // The viewport at depth 10: 2 × 10 × tan(30°) × aspect (64 / 32).
    const float width = 2.0f * 10.0f * std::tan(3.14159265f / 6.0f) * 2.0f;
    const std::vector<LegacyParticleVertex> v = Draw();
    // The viewport is 2 × 10 × 0.57735 × 2 = 23.09 wide at this depth, so the quarter share in
    // force before m_MaxParticleSize is set gives 5.77, and one half gives 11.55.
    EXPECT_NEAR(0.25f * width, v[1].x - v[0].x, 1e-3f);
    m_Renderer->m_MaxParticleSize = 0.5f;
    const std::vector<LegacyParticleVertex> half = Draw();
    EXPECT_NEAR(0.5f * width, half[1].x - half[0].x, 1e-3f);
}

TEST_F(ParticleRendererTest, AStretchedQuadLiesBehindAndTheAheadModeInFront)
{
    Add(Vector3f(0, 0, 10), 1.0f, Vector3f(3, 0, 0));
    m_Renderer->m_StretchParticles = kLegacyStretched;
    m_Renderer->m_LengthScale = 2;
    // With no velocity scale the speed of 3 adds no length; the velocity supplies the direction
    // alone.
    m_Renderer->m_VelocityScale = 0;
    // Two units long (length scale × size) behind the particle, one wide.
    ExpectCorners(Draw(), 0, {{0, -0.5f, -10}, {-2, -0.5f, -10}, {-2, 0.5f, -10}, {0, 0.5f, -10}}, "behind");
    m_Renderer->m_StretchParticles = kLegacyStretchedAhead;
    // Going ahead mirrors the quad in x, and its y order is mirrored too, so the corners still run
    // clockwise as they do behind the particle.
    ExpectCorners(Draw(), 0, {{0, 0.5f, -10}, {2, 0.5f, -10}, {2, -0.5f, -10}, {0, -0.5f, -10}}, "ahead");
    // At rest the stretched quad collapses to its point.
    m_Emitter->GetParticles()[0].velocity = Vector3f(0, 0, 0);
    m_Renderer->m_StretchParticles = kLegacyStretched;
    ExpectCorners(Draw(), 0, {{0, 0, -10}, {0, 0, -10}, {0, 0, -10}, {0, 0, -10}}, "at rest");
}

TEST_F(ParticleRendererTest, TheSortedModeLeavesTheArrayDeepestFirst)
{
    for (float z : {5.0f, 20.0f, 10.0f, 30.0f, 1.0f})
        Add(Vector3f(0, 0, z));
    m_Renderer->m_StretchParticles = kLegacySortedBillboard;
    const std::vector<LegacyParticleVertex> v = Draw();
    const float expected[5] = {30, 20, 10, 5, 1};
    for (size_t i = 0; i < 5; ++i)
    {
        // The sort reorders the emitter's own array, not a copy, so an index or reference kept
        // across a draw may afterwards mean another particle.
        EXPECT_EQ(expected[i], m_Emitter->GetParticles()[i].position.z) << i;
        // The four corners of a billboard share one depth, so the first vertex of each quad is
        // enough.
        EXPECT_NEAR(-expected[i], v[i * 4].z, 1e-4f) << "drawn in the sorted order";
    }
}

TEST_F(ParticleRendererTest, AHorizontalDrawTurnsOnlyTheRotatedParticles)
{
    m_Renderer->m_StretchParticles = kLegacyHorizontalBillboard;
    Add(Vector3f(0, -2, 10), 1.0f);
    // Upright: P ± a·h ± b·h with a = x, b = z (view z is -z).
    ExpectCorners(Draw(), 0, {{-0.5f, -2, -10.5f}, {0.5f, -2, -10.5f}, {0.5f, -2, -9.5f}, {-0.5f, -2, -9.5f}},
                  "upright");
    // Cleared so that the turned particle takes index 0 and the upright one follows it in the same
    // draw, where a leftover rotation would show.
    m_Emitter->GetParticles().clear();
    Add(Vector3f(0, -2, 10), 1.0f).rotation = 1.57079633f;
    Add(Vector3f(3, -2, 10), 1.0f);
    const std::vector<LegacyParticleVertex> v = Draw();
    // A quarter turn: the same square, each corner moved on to the next.
    ExpectCorners(v, 0, {{-0.5f, -2, -9.5f}, {-0.5f, -2, -10.5f}, {0.5f, -2, -10.5f}, {0.5f, -2, -9.5f}}, "turned");
    // A later particle of rotation 0 stays upright at its full size.
    ExpectCorners(v, 1, {{2.5f, -2, -10.5f}, {3.5f, -2, -10.5f}, {3.5f, -2, -9.5f}, {2.5f, -2, -9.5f}}, "after");
}

TEST_F(ParticleRendererTest, AnUnknownModeDrawsNothingVisible)
{
    m_Renderer->m_StretchParticles = 6;
    Add(Vector3f(1, 1, 10));
    // The four vertices are still streamed, but with all corners at one point the quad has no area
    // to fill.
    ExpectCorners(Draw(), 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, "mode 6");
}

TEST_F(ParticleRendererTest, ASheetShowsItsFramesOverTheLifeAndPlaysThemPerCycle)
{
    m_Renderer->m_UVAnimation.xTile = 4;
    m_Renderer->m_UVAnimation.yTile = 2;
    // The frame rectangles are built from the tile counts here, so the call has to follow a change
    // of either count.
    m_Renderer->RebuildUVRects();
    ASSERT_EQ(8u, m_Renderer->GetUVFrameCount());
    // Frame f: column f mod 4, row f div 4 from the top.
    auto expectFrame = [&](float lifeLeft, int frame, float cycles) {
        m_Renderer->m_UVAnimation.cycles = cycles;
        m_Emitter->GetParticles().clear();
        Add(Vector3f(0, 0, 10)).energy = lifeLeft;
        const std::vector<LegacyParticleVertex> v = Draw();
        const float x = float(frame % 4) * 0.25f;
        // v counts from the bottom, so the top row starts at 0.5. For frame 4 the integer division
        // gives row 1: x = 0, y = 1 - 0.5 - 0.5 = 0, and the quad spans u 0 to 0.25 and v 0.5 down
        // to 0.
        const float y = 1.0f - 0.5f - 0.5f * float(frame / 4);
        EXPECT_FLOAT_EQ(x, v[0].u) << lifeLeft;
        EXPECT_FLOAT_EQ(y + 0.5f, v[0].v) << lifeLeft;
        EXPECT_FLOAT_EQ(x + 0.25f, v[2].u) << lifeLeft;
        EXPECT_FLOAT_EQ(y, v[2].v) << lifeLeft;
    };
    expectFrame(1.0f, 0, 1);
    expectFrame(0.001f, 7, 1);
    // Half the life over eight frames gives 0.5 × 8 = 4. With two cycles 0.5 × 2 is one whole
    // play, which wraps to frame 0.
    expectFrame(0.5f, 4, 1);
    expectFrame(0.5f, 0, 2);   // the second play starts half-way
    // 0.99 × 2 = 1.98 plays leave 0.98 of the second one, and 0.98 × 8 = 7.84 falls in frame 7.
    expectFrame(0.01f, 7, 2);

    m_Renderer->m_UVAnimation.xTile = m_Renderer->m_UVAnimation.yTile = 1;
    m_Renderer->RebuildUVRects();
    // A one-by-one sheet counts as no frames rather than one, and the quad then shows the whole
    // texture whatever the particle's age.
    EXPECT_EQ(0u, m_Renderer->GetUVFrameCount());
    const std::vector<LegacyParticleVertex> whole = Draw();
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(uv[c][0], whole[c].u);
        EXPECT_EQ(uv[c][1], whole[c].v);
    }
}

TEST_F(ParticleRendererTest, AnEmptyEmitterLeavesTheRendererHiddenWithItsBounds)
{
    m_Renderer->RefreshTransformInfoIfDirty();
    m_Renderer->UpdateSceneRegistration();
    EXPECT_FALSE(m_Renderer->GetVisibleFlag());
    EXPECT_FALSE(m_Renderer->IsBoundsDirty()) << "not refreshed";
    Draw();
    // With no particles the renderer returns before it asks the buffer for a chunk.
    EXPECT_EQ(0, m_Device.buffer.takes);

    Add(Vector3f(0, 0, 10), 1.0f);
    // The particle was added by hand, so the bounds and the largest grown size that the renderer
    // reads must be set by hand as well.
    m_Emitter->GetState().Encapsulate(Vector3f(0, 0, 10));
    m_Emitter->GetState().grownSizeMax = 1.0f;
    m_Renderer->UpdateSceneRegistration();
    EXPECT_TRUE(m_Renderer->GetVisibleFlag());
    AABB bounds;
    m_Renderer->GetWorldAABB(bounds);
    // The box around a single point has no extent, which leaves just the padding: half the
    // diagonal of a unit square, √2 / 2, as far as a corner reaches at any rotation.
    EXPECT_NEAR(0.70710677f, bounds.m_Extent.x, 1e-5f) << "padded by the largest grown size";
    EXPECT_EQ(Vector3f(0, 0, 10), bounds.m_Center);
}

TEST_F(ParticleRendererTest, ARefusedChunkDrawsNothing)
{
    Add(Vector3f(0, 0, 10));
    m_Device.buffer.refuse = true;
    Draw();
    // The chunk was asked for once and refused, and no draw call may follow, since there is no
    // memory to draw from.
    EXPECT_EQ(1, m_Device.buffer.takes);
    EXPECT_EQ(0, m_Device.buffer.draws);
}

TEST_F(ParticleRendererTest, HostileTileCountsLoadWithoutFramesAndOneError)
{
    struct Case
    {
        // 65536 × 65536 is 2^32, which wraps to 0 in 32 bits, so a check on a wrapped product
        // would miss it. A count of -5 is taken as 1, giving 1 × 3 = 3 frames without an error.
        int x, y;
        size_t frames;
        int errors;
    } cases[] = {{2147483647, 1, 0, 1}, {2147483647, 2147483647, 0, 1}, {65536, 65536, 0, 1}, {-5, 3, 3, 0},
                 {1, 1, 0, 0}};
    for (const Case& c : cases)
    {
        m_Renderer->m_UVAnimation.xTile = c.x;
        m_Renderer->m_UVAnimation.yTile = c.y;
        m_Renderer->m_UVAnimation.cycles = 1e30f;
        dynamic_array<uint8_t> bytes;
        // The counts go through a write and a read so that the loading path meets them, not the
        // setters used elsewhere in these tests.
        ASSERT_TRUE(WriteObjectToMemory(*m_Renderer, bytes, 0));
        ParticleRenderer* copy = static_cast<ParticleRenderer*>(
            CreateObjectOfClass(CLASS_ParticleRenderer, 0, kMemBaseObject, kCreateObjectDefault));
        // Created for each case just before the read, so that the count covers the loading of this
        // copy alone.
        ReportCapture capture;
        ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
        copy->AwakeAfterLoad(kDidLoadFromDisk);
        const int errors = capture.Count("is too large; the whole texture is shown");
        EXPECT_EQ(c.frames, copy->GetUVFrameCount()) << c.x << " x " << c.y;
        EXPECT_EQ(c.errors, errors) << c.x << " x " << c.y;
        DestroyObjectNow(copy);
    }
    // A huge cycle count on a real sheet still picks a frame of the sheet.
    m_Renderer->m_UVAnimation.xTile = 2;
    m_Renderer->m_UVAnimation.yTile = 2;
    m_Renderer->RebuildUVRects();
    Add(Vector3f(0, 0, 10)).energy = 0.3f;
    const std::vector<LegacyParticleVertex> v = Draw();
    // The cycle count of 1e30 is still set from the loop. Floats that large have no fractional
    // part, so the test asks for the left edge of either column, 0 or 0.5, and not for a
    // particular frame.
    EXPECT_TRUE(v[0].u == 0.0f || v[0].u == 0.5f);
}
