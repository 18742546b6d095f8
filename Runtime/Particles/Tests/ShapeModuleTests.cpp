// Where particles start: the ten shapes, their clamps and bounds, and
// placement on an emission mesh.
#include <cmath>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
// A system whose particles start at the emitter with speed 1 and no gravity.
ParticleSystem* ShapeSystem(ParticleSystem* s, int type)
{
    s->Clear();
    s->GetEmissionModule().rate.SetScalar(0.0f);
    s->GetEmissionModule().rate.BuildPolynomials();
    s->GetInitialModule().startLifetime.SetScalar(10.0f);
    s->GetInitialModule().maxNumParticles = 100000;
    ShapeModule& shape = s->GetShapeModule();
    shape.SetEnabled(true);
    shape.type = type;
    return s;
}

float AngleFromZ(const Vector3f& v)
{
    return std::acos(std::clamp(v.z / Magnitude(v), -1.0f, 1.0f)) * 57.29578f;
}

// Draw words that make the next two float draws 1.0 (an all-ones mantissa).
void SetNextTwoDrawsToOne(ParticleRandom& r)
{
    // With x = y = 0 each draw is w ^ (w >> 19), which is its own inverse on 32 bits.
    const uint32_t first = 0x007FFFFFu ^ (0x007FFFFFu >> 19);
    r.x = r.y = r.z = 0;
    r.w = first ^ (first >> 19);
}
} // namespace

TEST_F(ParticleTest, ShapesPlaceAndAimTheirParticles)
{
    ParticleSystem* s = ShapeSystem(MakeSystem(), ShapeModule::kSphereShell);
    ShapeModule& shape = s->GetShapeModule();
    const ParticleArrays& p = s->GetParticles();
    const int n = 400;

    struct Case
    {
        int type;
        float radius, angle;
        bool randomDirection;
        float boxZ;
    } cases[] = {
        {ShapeModule::kSphereShell, 2, 25, false, 1},
        {ShapeModule::kHemiSphere, 1, 25, false, 1},
        {ShapeModule::kHemiSphereShell, 1, 25, false, 1},
        {ShapeModule::kCone, 1, 0, true, 1},
        {ShapeModule::kConeShell, 1, 0, false, 1},
        {ShapeModule::kCone, 1, 30, true, 1},
        {ShapeModule::kConeVolume, 1, 30, false, 1},
        {ShapeModule::kBox, 1, 25, false, 0},
        {ShapeModule::kBox, 1, 25, true, 0},
        {ShapeModule::kSphere, 1, 25, true, 1},
    };
    for (const Case& c : cases)
    {
        ShapeSystem(s, c.type);
        shape.radius = c.radius;
        shape.angle = c.angle;
        shape.randomDirection = c.randomDirection;
        shape.boxZ = c.boxZ;
        s->Emit(0.0f, 0.0f, 0, n, 0);
        ASSERT_EQ(size_t(n), p.Count());
        bool anyDown = false;
        for (size_t i = 0; i < p.Count(); ++i)
        {
            const Vector3f& pos = p.position[i];
            const Vector3f& v = p.velocity[i];
            EXPECT_NEAR(1.0f, Magnitude(v), 1e-5f) << c.type;
            anyDown |= v.z < -0.1f;
            switch (c.type)
            {
            case ShapeModule::kSphereShell:
                EXPECT_NEAR(2.0f, Magnitude(pos), 1e-5f);
                EXPECT_NEAR(1.0f, Dot(pos / 2.0f, v), 1e-5f); // away from the centre
                break;
            case ShapeModule::kHemiSphere:
            case ShapeModule::kHemiSphereShell:
                EXPECT_GE(pos.z, 0.0f);
                break;
            case ShapeModule::kCone:
            case ShapeModule::kConeShell:
            case ShapeModule::kConeVolume:
                // Inside the cone, whatever randomDirection says.
                EXPECT_LE(AngleFromZ(v), c.angle + 0.01f) << c.type;
                break;
            case ShapeModule::kBox:
                EXPECT_EQ(0.0f, pos.z);
                if (!c.randomDirection) {
                    EXPECT_EQ(Vector3f(0, 0, 1), v);
                }
                break;
            default:
                break;
            }
        }
        // Sphere directions cover the whole sphere.
        if (c.randomDirection && (c.type == ShapeModule::kBox || c.type == ShapeModule::kSphere)) {
            EXPECT_TRUE(anyDown) << c.type;
        }
    }

    // A cone of 90 degrees with a sample at the exact centre: zero velocity.
    ShapeSystem(s, ShapeModule::kCone);
    shape.angle = 90;
    shape.randomDirection = false;
    SetNextTwoDrawsToOne(shape.random);
    s->Emit(0.0f, 0.0f, 0, 1, 0);
    EXPECT_EQ(Vector3f(0, 0, 0), p.position[0]);
    EXPECT_EQ(Vector3f(0, 0, 0), p.velocity[0]);

    // Rotation axes: straight along +z the axis comes from the offset, at the centre it is (0, 1, 0).
    ShapeSystem(s, ShapeModule::kBox);
    s->GetParticles().EnableRotationAxis();
    shape.boxX = 4;
    shape.boxY = 4;
    shape.randomDirection = false;
    s->Emit(0.0f, 0.0f, 0, 50, 0);
    for (size_t i = 0; i < p.Count(); ++i)
    {
        const Vector3f& o = p.position[i];
        if (o.x * o.x + o.y * o.y > 0.011f) {
            EXPECT_NEAR(0.0f, Magnitude(p.rotationAxis[i] - Normalize(Vector3f(-o.y, o.x, 0))), 1e-5f);
        }
    }
    shape.boxX = shape.boxY = 0.01f;
    s->Clear();
    s->Emit(0.0f, 0.0f, 0, 5, 0);
    for (size_t i = 0; i < p.Count(); ++i)
        EXPECT_EQ(Vector3f(0, 1, 0), p.rotationAxis[i]);

    // Seed 7 replays the same samples; seed 0 does not.
    for (uint32_t seed : {7u, 0u})
    {
        s->GetSettings().randomSeed = seed;
        ShapeSystem(s, ShapeModule::kSphere);
        std::vector<Vector3f> plays[2];
        for (int play = 0; play < 2; ++play)
        {
            shape.ResetSeed(s->GetSettings());
            s->Clear();
            s->Emit(0.0f, 0.0f, 0, 10, 0);
            plays[play].assign(p.position.begin(), p.position.end());
        }
        EXPECT_EQ(seed != 0, plays[0] == plays[1]) << seed;
    }
}

TEST(ShapeModule, ChecksItsSettingsAndBoundsItsShapes)
{
    ShapeModule shape;
    shape.radius = 0;
    shape.angle = 120;
    shape.length = -1;
    shape.boxX = std::numeric_limits<float>::quiet_NaN();
    shape.type = 12;
    shape.placementMode = -1;
    shape.CheckConsistency();
    EXPECT_FLOAT_EQ(0.01f, shape.radius);
    EXPECT_FLOAT_EQ(90.0f, shape.angle);
    EXPECT_FLOAT_EQ(0.0f, shape.length);
    EXPECT_FLOAT_EQ(0.0f, shape.boxX);
    EXPECT_EQ(9, shape.type);
    EXPECT_EQ(0, shape.placementMode);

    // A sphere of radius 2 with particles travelling 1 to 3: (-5..5) on every axis.
    shape.type = ShapeModule::kSphere;
    shape.radius = 2;
    Vector3f lo, hi;
    shape.CalculateProceduralBounds(lo, hi, Vector3f(1, 1, 1), 1, 3);
    EXPECT_EQ(Vector3f(-5, -5, -5), lo);
    EXPECT_EQ(Vector3f(5, 5, 5), hi);
    // A box emits along +z only.
    shape.type = ShapeModule::kBox;
    shape.boxX = 2;
    shape.boxY = 4;
    shape.boxZ = 0;
    shape.CalculateProceduralBounds(lo, hi, Vector3f(2, 1, 1), 0, 3);
    EXPECT_EQ(Vector3f(-2, -2, 0), lo);
    EXPECT_EQ(Vector3f(2, 2, 3), hi);
}

namespace
{
class ShapeMeshTest : public ParticleTest
{
  protected:
    void TearDown() override
    {
        // By id: a test may have destroyed its mesh already.
        for (int id : m_Meshes)
            if (Object* alive = FindObjectByInstanceID(id))
                DestroyObjectNow(alive);
        ParticleTest::TearDown();
    }

    Mesh* MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<int32_t>& indices, int topology,
                   const std::vector<ColorRGBA32>& colors = {})
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh->GetInstanceID());
        mesh->SetVertices(vertices.data(), vertices.size());
        if (!colors.empty())
            mesh->SetColors32(colors.data(), colors.size());
        mesh->SetSubMeshCount(1);
        EXPECT_TRUE(mesh->SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, topology));
        return mesh;
    }

    ParticleSystem* MeshSystem(Mesh* mesh, int placement)
    {
        ParticleSystem* s = ShapeSystem(MakeSystem(), ShapeModule::kMesh);
        ShapeModule& shape = s->GetShapeModule();
        shape.placementMode = placement;
        shape.m_Mesh = PPtr<Object>(mesh);
        shape.AwakeFromLoad(s, s->GetSettings());
        return s;
    }

    std::vector<int> m_Meshes;
};

// Barycentric weights of p in the triangle (a, b, c) of the z = 0 plane.
Vector3f Weights(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    const float wa = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / d;
    const float wb = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / d;
    return Vector3f(wa, wb, 1 - wa - wb);
}
} // namespace

TEST_F(ShapeMeshTest, MeshPlacementPicksVerticesEdgesAndTrianglesByArea)
{
    // Vertex placement on three vertices picks each of them.
    const std::vector<Vector3f> tri = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    ParticleSystem* s = MeshSystem(MakeMesh(tri, {0, 1, 2}, kMeshTopologyTriangles), 0);
    ASSERT_EQ(3u, s->GetShapeModule().GetVertexCache().size());
    s->Emit(0.0f, 0.0f, 0, 60, 0);
    int hits[3] = {};
    for (size_t i = 0; i < s->GetParticleCount(); ++i)
        for (int k = 0; k < 3; ++k)
            hits[k] += s->GetParticles().position[i] == tri[size_t(k)] ? 1 : 0;
    EXPECT_EQ(60, hits[0] + hits[1] + hits[2]);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(hits[k], 0);
    // Without vertex colours the particle colours stay; no normals: zero velocity.
    EXPECT_EQ(s->GetInitialModule().startColor.maxColor, s->GetParticles().color[0]);
    EXPECT_EQ(Vector3f(0, 0, 0), s->GetParticles().velocity[0]);

    // Triangles of areas 3 and 1: the larger is picked about three times as often.
    const std::vector<Vector3f> two = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 2, 0),
                                       Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 2, 0)};
    ParticleSystem* t = MeshSystem(MakeMesh(two, {3, 4, 5, 0, 1, 2}, kMeshTopologyTriangles), 2);
    EXPECT_FLOAT_EQ(4.0f, t->GetShapeModule().GetTotalArea());
    EXPECT_FLOAT_EQ(3.0f, t->GetShapeModule().GetTriangleCache()[0].area); // largest first
    t->Emit(0.0f, 0.0f, 0, 4000, 0);
    int large = 0;
    for (size_t i = 0; i < t->GetParticleCount(); ++i)
        large += t->GetParticles().position[i].x < 5 ? 1 : 0;
    EXPECT_NEAR(3000, large, 150);

    // Edge placement: one barycentric weight is 0.
    ParticleSystem* e = MeshSystem(MakeMesh(tri, {0, 1, 2}, kMeshTopologyTriangles), 1);
    e->Emit(0.0f, 0.0f, 0, 100, 0);
    for (size_t i = 0; i < e->GetParticleCount(); ++i)
    {
        const Vector3f w = Weights(e->GetParticles().position[i], tri[0], tri[1], tri[2]);
        EXPECT_NEAR(0.0f, std::min({std::fabs(w.x), std::fabs(w.y), std::fabs(w.z)}), 1e-5f) << i;
    }
}

TEST_F(ShapeMeshTest, ColoursStripsTopologiesDeletionAndChanges)
{
    const std::vector<Vector3f> quad = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    // Black vertex colours (opaque): the colour channels go to 0, alpha stays.
    const std::vector<ColorRGBA32> black(4, ColorRGBA32(0, 0, 0, 255));
    ParticleSystem* s = MeshSystem(MakeMesh(quad, {0, 1, 2, 2, 1, 3}, kMeshTopologyTriangles, black), 2);
    s->GetInitialModule().startColor.maxColor = ColorRGBA32(200, 150, 100, 255);
    s->Emit(0.0f, 0.0f, 0, 10, 0);
    for (size_t i = 0; i < s->GetParticleCount(); ++i)
        EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), s->GetParticles().color[i]);

    // A strip is the equivalent triangle list; quads, lines and points place nothing.
    ParticleSystem* strip = MeshSystem(MakeMesh(quad, {0, 1, 2, 3}, kMeshTopologyTriangleStrip), 2);
    EXPECT_EQ(2u, strip->GetShapeModule().GetTriangleCache().size());
    EXPECT_FLOAT_EQ(1.0f, strip->GetShapeModule().GetTotalArea());
    struct Case
    {
        int topology;
        std::vector<int32_t> indices;
    } unusable[] = {{kMeshTopologyQuads, {0, 1, 3, 2}}, {kMeshTopologyLines, {0, 1, 2, 3}}, {kMeshTopologyPoints, {0, 1, 2}}};
    for (const Case& c : unusable)
    {
        ParticleSystem* u = MeshSystem(MakeMesh(quad, c.indices, c.topology), 2);
        EXPECT_EQ(nullptr, u->GetShapeModule().GetMesh()) << c.topology;
        u->Emit(0.0f, 0.0f, 0, 5, 0);
        for (size_t i = 0; i < u->GetParticleCount(); ++i)
            EXPECT_EQ(Vector3f(0, 0, 0), u->GetParticles().position[i]); // left where the emitter is
    }

    // Modified: new particles follow the new shape at once.
    Mesh* mesh = MakeMesh(quad, {0, 1, 2}, kMeshTopologyTriangles);
    ParticleSystem* live = MeshSystem(mesh, 0);
    std::vector<Vector3f> moved = quad;
    for (Vector3f& v : moved)
        v += Vector3f(0, 0, 5);
    mesh->SetVertices(moved.data(), moved.size());
    live->Emit(0.0f, 0.0f, 0, 10, 0);
    for (size_t i = 0; i < live->GetParticleCount(); ++i)
        EXPECT_EQ(5.0f, live->GetParticles().position[i].z);
    // Deleted: placement stops at once.
    DestroyObjectNow(mesh);
    EXPECT_EQ(nullptr, live->GetShapeModule().GetMesh());
    live->Clear();
    live->Emit(0.0f, 0.0f, 0, 10, 0);
    for (size_t i = 0; i < live->GetParticleCount(); ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), live->GetParticles().position[i]);
}
