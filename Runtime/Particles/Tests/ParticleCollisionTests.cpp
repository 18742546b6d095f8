// The collision module against plane transforms and, through a stand-in
// raycaster over boxes, against static, moving and trigger colliders.
#include <cfloat>
#include <cmath>
#include <vector>
#include "Runtime/Math/IRaycast.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
// The batch ray query over axis-aligned boxes: the nearest hit per ray,
// triggers never, moving boxes only when asked for all colliders.
class BoxRaycaster : public IRaycast
{
  public:
    struct Box
    {
        Vector3f min, max;
        bool isStatic, isTrigger;
        int colliderID, bodyID;
    };
    // A slab test per box: t0 is the latest entry over the axes and t1 the earliest exit, as
    // fractions of the segment, and the ray misses once t0 passes t1. The hits are packed, so each
    // carries its segment's index.
    size_t RaycastBatch(const dynamic_array<RaycastSegment>& segments, RaycastBatchHit* hits, int layerMask,
                        bool staticOnly) override
    {
        (void)layerMask;
        size_t n = 0;
        for (size_t s = 0; s < segments.size(); ++s)
        {
            const RaycastSegment& ray = segments[s];
            // Recorded before the length check, so a segment too short to hit anything still
            // counts as a cast.
            casts.push_back(ray.userWord);
            const Vector3f d = ray.end - ray.start;
            if (Magnitude(d) <= 0.000001f)
                continue;
            float best = FLT_MAX;
            RaycastBatchHit hit{};
            for (const Box& b : boxes)
            {
                if (b.isTrigger || (staticOnly && !b.isStatic))
                    continue;
                float t0 = 0.0f, t1 = 1.0f;
                int axis = -1;
                bool miss = false;
                for (int k = 0; k < 3 && !miss; ++k)
                {
                    // Parallel to this pair of faces there is nothing to divide by; the ray only
                    // has to lie between them.
                    if (std::fabs(d[k]) < 1e-12f)
                    {
                        miss = ray.start[k] < b.min[k] || ray.start[k] > b.max[k];
                        continue;
                    }
                    float a = (b.min[k] - ray.start[k]) / d[k], c = (b.max[k] - ray.start[k]) / d[k];
                    if (a > c)
                        std::swap(a, c);
                    // The axis that raised t0 last is the face the ray enters through. From x =
                    // 0.95 to 1.05 against a face at 1, t0 becomes 0.5.
                    if (a > t0)
                    {
                        t0 = a;
                        axis = k;
                    }
                    t1 = std::min(t1, c);
                    miss = t0 > t1;
                }
                // axis stays -1 when the ray starts inside the box, and that is no hit. Equal
                // distances keep the box listed first.
                if (miss || axis < 0 || t0 >= best)
                    continue;
                best = t0;
                Vector3f normal(0, 0, 0);
                normal[axis] = d[axis] > 0.0f ? -1.0f : 1.0f;
                hit = RaycastBatchHit{int32_t(s), ray.start + d * t0, normal, b.colliderID, b.bodyID};
            }
            if (best != FLT_MAX)
                hits[n++] = hit;
        }
        return n;
    }
    std::vector<Box> boxes;
    std::vector<uint32_t> casts;
};

// Runs the collision module on particles placed by hand. Their positions stand for the end of the
// step: BoxRaycaster ignores rays that start inside a box, so a particle put at x = 1.05 can
// bounce off a face at 1 only if its ray began further back.
class ParticleCollisionTest : public ParticleTest
{
  protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_System = MakeSystem();
        m_System->GetSettings().moveWithTransform = false;
        m_System->GetCollisionModule().SetEnabled(true);
    }
    void TearDown() override
    {
        // The raycaster is a local of the test body and is gone by now, so the pointer is cleared
        // before anything can use it.
        SetPhysicsRaycastModule(nullptr);
        ParticleTest::TearDown();
    }

    CollisionModule& Module() { return m_System->GetCollisionModule(); }
    ParticleArrays& P() { return m_System->GetParticles(); }

    void Add(const Vector3f& position, const Vector3f& velocity, float lifetime = 2.0f)
    {
        ParticleArrays& p = P();
        const size_t i = p.Count();
        p.Resize(i + 1);
        p.position[i] = position;
        p.velocity[i] = velocity;
        p.moduleVelocity[i] = Vector3f(0, 0, 0);
        p.rotation[i] = 0.0f;
        p.size[i] = 1.0f;
        p.color[i] = ColorRGBA32(255, 255, 255, 255);
        p.randomSeed[i] = uint32_t(i + 1);
        // Fixed at 2 whatever lifetime is passed, so a smaller lifetime means an aged particle and
        // energy loss has a known measure.
        p.startLifetime[i] = 2.0f;
        p.lifetime[i] = lifetime;
    }

    // A plane through the origin facing up.
    void AddFloor()
    {
        GameObject* floor = MakeObject("Floor");
        Module().planes[0] = PPtr<Object>(floor->QueryComponent<Transform>());
    }

    void Step(float dt = 0.01f)
    {
        m_System->PreUpdate(0.0f, true);
        Module().Update(*m_System, m_System->GetSettings(), m_System->GetState(), P(), 0, dt);
        m_System->PostUpdate();
    }

    ParticleSystem* m_System = nullptr;
};
} // namespace

TEST_F(ParticleCollisionTest, PlanesReflectDampenAndTakeLife)
{
    AddFloor();
    // The expected velocity comes from (1, -2, 0): the upward part is 2 times bounce, then
    // everything is scaled by 1 - dampen. Bounce 1 with dampen 0.5 gives (0.5, 1, 0).
    struct Case
    {
        float bounce, dampen;
        Vector3f velocity;
    } cases[] = {{1, 0, Vector3f(1, 2, 0)}, {0, 0, Vector3f(1, 0, 0)}, {2, 0, Vector3f(1, 4, 0)},
                 {1, 1, Vector3f(0, 0, 0)}, {1, 0.5f, Vector3f(0.5f, 1, 0)}};
    for (const Case& c : cases)
    {
        P().Clear();
        // Already behind the plane: planes are one-sided.
        Add(Vector3f(0, -0.005f, 0), Vector3f(1, -2, 0));
        Module().bounce = c.bounce;
        Module().dampen = c.dampen;
        Step();
        ASSERT_EQ(1u, P().Count());
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.velocity[k], P().velocity[0][k], 1e-5f) << c.bounce << " " << c.dampen << " " << k;
        if (c.dampen == 1.0f)
        {
            EXPECT_NEAR(0.01f, P().position[0].y, 1e-5f) << "on the contact point, a radius off the plane";
        }
    }

    // Energy loss 1: dead at the first collision; 0.5: at the second.
    Module().bounce = 1;
    Module().dampen = 0;
    // The loss is a share of startLifetime, here 2, so 1.99 - 2 leaves nothing.
    Module().energyLossOnCollision = 1.0f;
    P().Clear();
    Add(Vector3f(0, 0.005f, 0), Vector3f(0, -1, 0), 1.99f); // aged a step
    Step();
    EXPECT_EQ(0u, P().Count());
    Module().energyLossOnCollision = 0.5f;
    // 1.5 less half of 2 leaves 0.5, and the second hit takes it below 0.
    Add(Vector3f(0, 0.005f, 0), Vector3f(0, -1, 0), 1.5f);
    Step();
    ASSERT_EQ(1u, P().Count());
    EXPECT_FLOAT_EQ(0.5f, P().lifetime[0]);
    P().position[0] = Vector3f(0, 0.005f, 0);
    P().velocity[0] = Vector3f(0, -1, 0);
    Step();
    EXPECT_EQ(0u, P().Count());
    // A plane never records an event.
    EXPECT_TRUE(P().CollectingEvents().empty());
}

TEST_F(ParticleCollisionTest, TooSlowAfterABounceDiesAndFiresDeathAndCollisionSubEmitters)
{
    AddFloor();
    ParticleSystem* onCollision = MakeSystem("OnCollision");
    ParticleSystem* onDeath = MakeSystem("OnDeath");
    for (ParticleSystem* sub : {onCollision, onDeath})
    {
        sub->GetEmissionModule().m_BurstCount = 1;
        sub->GetEmissionModule().burstTimes[0] = 0.0f;
        sub->GetEmissionModule().burstCounts[0] = 3;
        sub->GetShapeModule().SetEnabled(false);
    }
    m_System->GetSubModule().SetEnabled(true);
    // Slot 2 answers a collision and slot 4 a death; this one hit has to trigger both.
    m_System->GetSubModule().subEmitters[2] = PPtr<Object>(onCollision);
    m_System->GetSubModule().subEmitters[4] = PPtr<Object>(onDeath);
    // The particle is still slower than 2 after the bounce, so it dies on its first hit.
    Module().minKillSpeed = 2.0f;
    Add(Vector3f(0, 0.005f, 0), Vector3f(0, -1.5f, 0));
    Step();
    EXPECT_EQ(0u, P().Count());
    // New particles may still wait in the pending list, so both places are counted.
    EXPECT_EQ(3u, onCollision->GetParticleCount() + onCollision->GetPendingParticles().Count());
    EXPECT_EQ(3u, onDeath->GetParticleCount() + onDeath->GetPendingParticles().Count());
}

TEST_F(ParticleCollisionTest, WorldQualityDecidesWhichCollidersRaysSee)
{
    BoxRaycaster boxes;
    // Three boxes ahead of three particles moving along +x: static, moving, trigger.
    for (int k = 0; k < 3; ++k)
        boxes.boxes.push_back({Vector3f(1, float(3 * k) - 1, -1), Vector3f(2, float(3 * k) + 1, 1), k == 0, k == 2,
                               100 + k, 200 + k});
    SetPhysicsRaycastModule(&boxes);
    Module().type = 1;
    for (int quality = 0; quality < 3; ++quality)
    {
        P().Clear();
        // Each particle has its own box: they are centred at y 0, 3 and 6 and reach 1 either way,
        // so no ray meets a neighbour's.
        for (int k = 0; k < 3; ++k)
            Add(Vector3f(1.05f, float(3 * k), 0), Vector3f(10, 0, 0));
        Module().quality = quality;
        // Both values are set again for each quality, so that all three particles can cast every
        // time.
        m_System->GetState().raycastBudget = 3;
        m_System->GetState().raycastStart = 0;
        Step();
        bool bounced[3];
        for (int k = 0; k < 3; ++k)
            bounced[k] = P().velocity[size_t(k)].x < 0.0f;
        EXPECT_TRUE(bounced[0]) << quality;
        EXPECT_EQ(quality == 0, bounced[1]) << quality;
        EXPECT_FALSE(bounced[2]) << quality;
    }
}

TEST_F(ParticleCollisionTest, TheBudgetMovesOnFromFrameToFrame)
{
    BoxRaycaster none;
    SetPhysicsRaycastModule(&none);
    Module().type = 1;
    Module().quality = 1;
    for (int i = 0; i < 250; ++i)
        Add(Vector3f(float(i), 0, 0), Vector3f(0, 1, 0));
    // 100 rays a step over 250 particles: the third window stops at the end with 50 casts instead
    // of wrapping within the step, and the fourth starts again at 0.
    const std::pair<uint32_t, uint32_t> expected[] = {{0, 100}, {100, 200}, {200, 250}, {0, 100}};
    for (const auto& range : expected)
    {
        none.casts.clear();
        // Only the budget is renewed; raycastStart is left alone, since it carries the place
        // reached into the next step.
        m_System->GetState().raycastBudget = 100;
        Step();
        ASSERT_EQ(size_t(range.second - range.first), none.casts.size());
        // casts holds each ray's userWord, which is expected to be the particle's index.
        EXPECT_EQ(range.first, none.casts.front());
        EXPECT_EQ(range.second - 1, none.casts.back());
        EXPECT_EQ(0, m_System->GetState().raycastBudget < 0);
    }
}

TEST_F(ParticleCollisionTest, EventsAreKeptOnlyWithMessagesAndInWorldSpace)
{
    BoxRaycaster boxes;
    boxes.boxes.push_back({Vector3f(1, -1, -1), Vector3f(2, 1, 1), true, false, 7, 9});
    SetPhysicsRaycastModule(&boxes);
    Module().type = 1;
    // The system simulates in the emitter's space, 5 up from the world origin.
    m_System->GetSettings().moveWithTransform = true;
    // The emitter sits at y = -5, so the particle's local y of 5 is 0 in the world, level with the
    // middle of the box.
    m_System->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, -5, 0));
    for (bool messages : {false, true})
    {
        P().Clear();
        Add(Vector3f(1.05f, 5, 0), Vector3f(10, 0, 0));
        Module().collisionMessages = messages;
        Step();
        // The bounce happens either way; the setting decides only whether an event is kept.
        EXPECT_LT(P().velocity[0].x, 0.0f);
        const dynamic_array<ParticleCollisionEvent>& events = P().CollectingEvents();
        ASSERT_EQ(messages ? 1u : 0u, events.size());
        if (!messages)
            continue;
        EXPECT_EQ(7, events[0].colliderInstanceID);
        EXPECT_EQ(9, events[0].bodyInstanceID);
        EXPECT_NEAR(1.0f, events[0].intersection.x, 1e-4f);
        EXPECT_NEAR(0.0f, events[0].intersection.y, 1e-4f) << "world space";
        EXPECT_NEAR(-1.0f, events[0].normal.x, 1e-5f);
        // The event holds the velocity from before the bounce, still +10 although the particle now
        // moves back.
        EXPECT_NEAR(10.0f, events[0].velocity.x, 1e-5f);
    }
}

TEST(CollisionVoxelCache, KeysSeparateCellsAndDirectionsAndSaturate)
{
    CollisionVoxelCache cache;
    const CollisionPlane plane{Vector3f(0, 1, 0), -2.0f};
    for (int i = 0; i < 100; ++i) // grows past its first 32 buckets
        cache.Insert(Vector3f(float(i), 0, 0), Vector3f(1, 0, 0), 0.5f, plane, i, i + 1);
    EXPECT_EQ(100u, cache.Size());
    CollisionPlane found;
    int collider = 0, body = 0;
    // 7.2 / 0.5 is 14.4, in the same cell as 14 for the entry at 7. Cells are 2 high, so 1.9
    // shares the one with 0, and (5, 1, 0) counts as +x.
    ASSERT_TRUE(cache.Find(Vector3f(7.2f, 1.9f, 0.1f), Vector3f(5, 1, 0), 0.5f, found, collider, body))
        << "the same cell (four times taller) and direction class";
    EXPECT_EQ(7, collider);
    EXPECT_EQ(8, body);
    EXPECT_EQ(-2.0f, found.distance);
    // The cell is the same, but the opposite direction has its own key and must miss.
    EXPECT_FALSE(cache.Find(Vector3f(7.2f, 0, 0), Vector3f(-1, 0, 0), 0.5f, found, collider, body));
    EXPECT_NE(CollisionVoxelCache::Key(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.5f),
              CollisionVoxelCache::Key(Vector3f(0, 0, 0), Vector3f(0, -1, 0), 0.5f));
    // A voxel size of 0 gives saturated cells, the same key for every point of a sign.
    EXPECT_EQ(CollisionVoxelCache::Key(Vector3f(1, 2, 3), Vector3f(1, 0, 0), 0.0f),
              CollisionVoxelCache::Key(Vector3f(5, 6, 7), Vector3f(1, 0, 0), 0.0f));
}
