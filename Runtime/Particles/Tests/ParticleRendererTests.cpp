// The particle system renderer against a device that keeps its chunks: the
// quads' corners, sheet frames, chunking and batching, mesh particles, the
// mesh cache, sorting, size limits and the serialized form.
#include <cmath>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshPrimitives.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/Tests/ParticleRenderTestSupport.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
const float kPi = 3.14159265f;

float Distance(const Vector3f& a, const Vector3f& b)
{
    return Magnitude(a - b);
}

// The particle's view-space width (0 to 1) of a billboard with no rotation.
float BillboardWidth(const ParticleVertex* v)
{
    // Corner 0 is the left end and corner 1 the right end of the same edge, so the difference is
    // positive and needs no absolute value.
    return v[1].position.x - v[0].position.x;
}

// Makes a mesh whose submeshes all share one index list. The caller destroys it, since it is not
// entered in the fixture's object list.
Mesh* MakeMesh(uint32_t vertices, std::initializer_list<int32_t> triangle, int submeshes = 1)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
    std::vector<Vector3f> positions(vertices);
    // Lays the vertices on a grid of three by two, so 4 lands at (1, 1). From 6 on the positions
    // repeat, which does no harm where only counts and indices are compared.
    for (uint32_t i = 0; i < vertices; ++i)
        positions[i] = Vector3f(float(i % 3), float(i / 3 % 2), 0.0f);
    mesh->SetVertices(positions.data(), positions.size());
    std::vector<int32_t> indices(triangle);
    mesh->SetSubMeshCount(uint32_t(submeshes));
    for (int s = 0; s < submeshes; ++s)
        mesh->SetSubMeshIndices(indices.data(), uint32_t(indices.size()), uint32_t(s), kMeshTopologyTriangles);
    return mesh;
}
} // namespace

TEST(ParticleQuads, SheetFramesPickTheTileAndTheNextOneWithTheirBlend)
{
    ParticleArrays p;
    p.Resize(1);
    p.position[0] = Vector3f(0, 0, -10);
    p.rotation[0] = 0.0f;
    // Four tiles times 0.999 is 3.996: tile 3 is shown, and the fraction 0.996 is the weight of
    // the tile after it.
    float size = 1.0f, frame = 0.999f;
    ColorRGBA32 color(1, 2, 3, 4);
    ParticleRenderArrays arrays{&color, &size, &frame};
    QuadGenerationParams q;
    q.viewMatrix = q.inverseView = q.modelView = Matrix4x4f::Identity();
    q.sizeOffset = 100.0f;
    q.tilesX = q.tilesY = 2;
    q.invTilesX = q.invTilesY = 0.5f;
    q.tileCount = 4.0f;
    q.hasFrames = true;
    SetupQuadAxesAndNormals(q, kParticleRenderBillboard, 1.0f, false);
    ParticleVertex v[4];
    GenerateQuads(kParticleRenderBillboard, q, p, arrays, 0, 1, v);
    // Tile 3 is the bottom-right quarter; tile 4 lies below the sheet.
    const Vector2f tile3[4] = {{0.5f, 0.5f}, {1.0f, 0.5f}, {1.0f, 0.0f}, {0.5f, 0.0f}};
    // The next tile is not wrapped round to 0. Tile 4 is column 0 of row 2, whose top edge is at v
    // = 1 - 2 * 0.5 = 0, so it runs down to -0.5. The tangent's x and y carry these coordinates
    // and its z the blend.
    const Vector2f tile4[4] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, -0.5f}, {0.0f, -0.5f}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(tile3[k].x, v[k].uv.x) << k;
        EXPECT_FLOAT_EQ(tile3[k].y, v[k].uv.y) << k;
        EXPECT_FLOAT_EQ(tile4[k].x, v[k].tangent.x) << k;
        EXPECT_FLOAT_EQ(tile4[k].y, v[k].tangent.y) << k;
        EXPECT_NEAR(0.996f, v[k].tangent.z, 1e-5f);
        EXPECT_EQ(0.0f, v[k].tangent.w);
        EXPECT_EQ(color, v[k].color);
        // m_NormalDirection 1: the normal faces the camera.
        EXPECT_NEAR(1.0f, v[k].normal.z, 1e-6f);
    }
}

// A stretched particle far away, fast and huge, as stored numbers can make
// it: the cross of its ends overflows a float, yet its corners are finite.
TEST(ParticleQuads, AFarHugeStretchedParticleHasFiniteCorners)
{
    ParticleArrays p;
    p.Resize(1);
    p.position[0] = Vector3f(2.2e12f, 2.2e12f, 1e18f);
    p.velocity[0] = Vector3f(2.1e10f, 2.1e10f, 2.1e10f);
    p.moduleVelocity[0] = Vector3f(1e8f, 1e8f, 1e8f);
    p.rotation[0] = 0.0f;
    // Every input here fits a float, but the range ends near 3.4e38, and a product such as 1e18 *
    // 1e24 is already beyond it.
    float size = 1e24f;
    ColorRGBA32 color(255, 255, 255, 255);
    ParticleRenderArrays arrays{&color, &size, nullptr};
    QuadGenerationParams q;
    q.viewMatrix = q.inverseView = q.modelView = Matrix4x4f::Identity();
    q.modelView.Get(2, 3) = -10.0f;
    q.sizeSlope = 0.5f;
    q.velocityScale = 0.5f;
    q.lengthScale = 2.0f;
    SetupQuadAxesAndNormals(q, kParticleRenderStretched, 1.0f, false);
    ParticleVertex v[4];
    GenerateQuads(kParticleRenderStretched, q, p, arrays, 0, 1, v);
    // Only finiteness is asked for, not a place. The test on each coordinate rejects infinity and
    // also NaN, which is what dividing one infinity by another would leave.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(std::isfinite(v[k].position.x) && std::isfinite(v[k].position.y) &&
                    std::isfinite(v[k].position.z))
            << k << ": " << v[k].position.x << " " << v[k].position.y << " " << v[k].position.z;
}

TEST(ParticleQuads, CornersOfEachShape)
{
    ParticleArrays p;
    p.Resize(1);
    p.position[0] = Vector3f(1, 2, -10);
    p.velocity[0] = Vector3f(3, 0, 0);
    p.moduleVelocity[0] = Vector3f(1, 0, 0);
    // Stays set for the billboard and the stretched quad and is cleared before the horizontal one.
    // The shapes share q, p and v, so each block starts from what the block before it left behind.
    p.rotation[0] = kPi / 2;
    float size = 1.0f;
    ColorRGBA32 color(255, 255, 255, 255);
    ParticleRenderArrays arrays{&color, &size, nullptr};
    QuadGenerationParams q;
    q.viewMatrix = q.inverseView = q.modelView = Matrix4x4f::Identity();
    q.sizeOffset = 100.0f;
    ParticleVertex v[4];
    const Vector3f c = p.position[0];

    // Rotation pi/2: the first corner moves to c + h (1, 1, 0).
    GenerateQuads(kParticleRenderBillboard, q, p, arrays, 0, 1, v);
    // Unturned, the first corner is the upper left one at (0.5, 2.5); a quarter turn clockwise
    // takes it to (1.5, 2.5). Its uv stays (0, 1), so the image turns with the quad.
    EXPECT_NEAR(c.x + 0.5f, v[0].position.x, 1e-5f);
    EXPECT_NEAR(c.y + 0.5f, v[0].position.y, 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, v[0].uv.x);
    EXPECT_FLOAT_EQ(1.0f, v[0].uv.y);

    // Stretched, length scale 2: twice as long as wide, the tail behind the motion.
    q.lengthScale = 2.0f;
    GenerateQuads(kParticleRenderStretched, q, p, arrays, 0, 1, v);
    // In this shape corners 0 and 1 lie along the motion and corners 0 and 3 across it. The
    // particle moves towards +x from x = 1, so the tail corner 1 ends up near x = -1.
    EXPECT_NEAR(2.0f, Distance(v[0].position, v[1].position), 1e-5f);
    EXPECT_NEAR(1.0f, Distance(v[0].position, v[3].position), 1e-5f);
    EXPECT_LT(v[1].position.x, c.x);
    // Not moving relative to the camera: a zero-length quad at the particle.
    q.cameraVelocity = Vector3f(4, 0, 0);
    q.cameraVelocityScale = 1.0f;
    GenerateQuads(kParticleRenderStretched, q, p, arrays, 0, 1, v);
    EXPECT_NEAR(0.0f, Distance(v[0].position, v[1].position), 1e-5f);

    // Horizontal, size 1, looking down the view's z: a square of side 1/sqrt(2).
    p.rotation[0] = 0.0f;
    // The axes are set up for this mode before its quads are generated; the billboard and
    // stretched calls above ran without this step.
    SetupQuadAxesAndNormals(q, kParticleRenderHorizontal, 1.0f, false);
    GenerateQuads(kParticleRenderHorizontal, q, p, arrays, 0, 1, v);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(0.70710677f, Distance(v[k].position, v[(k + 1) % 4].position), 1e-5f) << k;
    EXPECT_NEAR(0.0f, v[0].position.y - c.y, 1e-5f) << "in the XZ plane";

    // A mode without a shape leaves the vertices alone.
    ParticleVertex untouched[4] = {};
    // Seven matches no render mode with a quad shape. The array starts out zeroed, so a write
    // would show as a changed position.
    GenerateQuads(7, q, p, arrays, 0, 1, untouched);
    EXPECT_EQ(0.0f, untouched[0].position.x);
}

TEST_F(ParticleRenderTest, LargeSystemsTakeSeveralChunksAndBatchesGroupUpTo5333)
{
    ParticleSystemRenderer* r = nullptr;
    ParticleSystem* big = MakeDrawnSystem(r);
    // One particle more than a chunk takes, so the second chunk holds a single quad: 21332
    // vertices, then 4.
    SetParticles(*big, 5334);
    r->Render(0, m_Bindings);
    ASSERT_EQ(2u, m_Device.buffer.chunks.size());
    EXPECT_EQ(4u * 5333u, m_Device.buffer.chunks[0].vertexCount);
    EXPECT_EQ(4u, m_Device.buffer.chunks[1].vertexCount);
    for (const ChunkRecordingVBO::Chunk& c : m_Device.buffer.chunks)
    {
        EXPECT_EQ(uint32_t(kParticleVertexChannels), c.mask);
        EXPECT_EQ(int(kChunkQuads), c.mode);
        EXPECT_TRUE(c.drawn);
    }

    // Two of 3000 do not fit one chunk; two of 100 share one.
    auto batch = [&](size_t n) {
        m_Device.buffer.chunks.clear();
        BatchInstance entries[2];
        for (BatchInstance& e : entries)
        {
            ParticleSystemRenderer* renderer = nullptr;
            SetParticles(*MakeDrawnSystem(renderer), n);
            e = BatchInstance{Matrix4x4f::Identity(), renderer, 0, 0};
        }
        ParticleSystemRenderer::RenderBatch(entries, 2, m_Bindings);
        return m_Device.buffer.chunks;
    };
    const auto large = batch(3000);
    ASSERT_EQ(2u, large.size());
    // 3000 + 3000 is over 5333, so the second system opens a new chunk as a whole instead of
    // filling up the first: 12000 vertices each, not 21332 and 2668. At 100 each, both fit
    // together in 800.
    EXPECT_EQ(12000u, large[0].vertexCount);
    const auto small = batch(100);
    ASSERT_EQ(1u, small.size());
    EXPECT_EQ(800u, small[0].vertexCount);

    // Without a chunk nothing is drawn, and nothing fails.
    m_Device.buffer.chunks.clear();
    m_Device.buffer.refuse = true;
    r->Render(0, m_Bindings);
    EXPECT_TRUE(m_Device.buffer.chunks.empty());
}

TEST_F(ParticleRenderTest, AChildWithoutARendererIsDrawnByItsParent)
{
    ParticleSystemRenderer* parentRenderer = nullptr;
    ParticleSystem* parent = MakeDrawnSystem(parentRenderer, "Parent");
    ParticleSystem* child = MakeSystem("Child", &parent->GetGameObject());
    ParticleSystemRenderer* ownRenderer = nullptr;
    ParticleSystem* drawnApart = MakeDrawnSystem(ownRenderer, "Apart", &parent->GetGameObject());
    SetParticles(*parent, 2, Vector3f(0, 0, 10));
    SetParticles(*child, 3, Vector3f(1, 0, 10));
    SetParticles(*drawnApart, 5, Vector3f(2, 0, 10));
    // Two of the parent plus three of the child. Counting the system called Apart as well would
    // give 10, but it has its own renderer and is left out.
    EXPECT_EQ(5u, CountParticlesWithChildren(*parent));
    parentRenderer->Render(0, m_Bindings);
    ASSERT_EQ(1u, m_Device.buffer.chunks.size());
    EXPECT_EQ(20u, m_Device.buffer.chunks[0].vertexCount);
    const ParticleVertex* v = m_Device.buffer.Vertices<ParticleVertex>(0);
    // The parent's then the child's, in view space (the camera looks along +z: z = -10).
    EXPECT_NEAR(-10.0f, v[0].position.z, 1e-4f);
    // Four vertices a particle, so vertex 8 opens the third particle, the child's first. The
    // middle of its upper edge is at the child's x = 1, which shows that the child follows the
    // parent's two in the same chunk.
    EXPECT_NEAR(1.0f, (v[8].position.x + v[9].position.x) * 0.5f, 1e-4f);
}

TEST_F(ParticleRenderTest, SortingAndTheSizeLimit)
{
    ParticleSystemRenderer* r = nullptr;
    ParticleSystem* s = MakeDrawnSystem(r);
    SetParticles(*s, 3);
    ParticleArrays& p = s->GetParticles();
    const float depths[3] = {5, 20, 10};
    for (int i = 0; i < 3; ++i)
    {
        p.position[i] = Vector3f(0, 0, depths[i]);
        // Of a lifetime of 2 this leaves 1.5, 1 and 0.5. Each sort mode then puts a different
        // particle first: depth 20 by distance, depth 5 as the youngest, depth 10 as the oldest.
        p.lifetime[i] = 2.0f - float(i + 1) * 0.5f; // ages 0.5, 1, 1.5
    }
    r->m_SortMode = kParticleSortByDistance;
    r->Render(0, m_Bindings);
    EXPECT_EQ(20.0f, p.position[0].z) << "farthest first, in the system's storage";
    EXPECT_EQ(10.0f, p.position[1].z);
    EXPECT_EQ(5.0f, p.position[2].z);
    r->m_SortMode = kParticleSortYoungestFirst;
    r->Render(0, m_Bindings);
    EXPECT_EQ(5.0f, p.position[0].z);
    r->m_SortMode = kParticleSortOldestFirst;
    r->Render(0, m_Bindings);
    EXPECT_EQ(10.0f, p.position[0].z);

    // Half the viewport's width at any depth: 2 z tan(30°) wide at depth z (square target).
    m_Device.buffer.chunks.clear();
    // Sorting is off so that the particles stay as stored and v + 4 is the one at depth 300.
    r->m_SortMode = kParticleSortNone;
    r->m_MaxParticleSize = 0.5f;
    // Resizes the same arrays that p refers to, so p stays valid. Size 1000 is above both limits,
    // which are 5.77 units at depth 10 and 173.2 at depth 300.
    SetParticles(*s, 2, Vector3f(0, 0, 10), 1000.0f);
    p.position[1] = Vector3f(0, 0, 300);
    r->Render(0, m_Bindings);
    const ParticleVertex* v = m_Device.buffer.Vertices<ParticleVertex>(0);
    const float tan30 = std::tan(kPi / 6);
    EXPECT_NEAR(0.5f * 2 * 10 * tan30, BillboardWidth(v), 1e-3f);
    EXPECT_NEAR(0.5f * 2 * 300 * tan30, BillboardWidth(v + 4), 2e-2f);

    // Orthographic: the same limit at every depth.
    m_Camera->SetOrthographic(true);
    // The size is half the view's height: 3 gives a view 6 units high and, on the square target, 6
    // wide, so the limit is 3 at both depths.
    m_Camera->SetOrthographicSize(3);
    m_Device.buffer.chunks.clear();
    r->Render(0, m_Bindings);
    v = m_Device.buffer.Vertices<ParticleVertex>(0);
    EXPECT_NEAR(0.5f * 6, BillboardWidth(v), 1e-3f);
    EXPECT_NEAR(0.5f * 6, BillboardWidth(v + 4), 1e-3f);
}

TEST_F(ParticleRenderTest, MeshParticlesPickTheirMeshFromTheirSeedAndKeepIndicesInReach)
{
    Mesh* triangle = MakeMesh(3, {0, 1, 2});
    // Makes the vertices outgrow what 16-bit indices can reach: from 66 such particles among the
    // 200, the total passes 65536 and one chunk cannot hold the draw.
    Mesh* wide = MakeMesh(1000, {0, 998, 999}); // many vertices, one triangle
    ParticleSystemRenderer* r = nullptr;
    ParticleSystem* s = MakeDrawnSystem(r);
    r->m_RenderMode = kParticleRenderMesh;
    r->m_Mesh[0] = PPtr<Mesh>(triangle);
    r->m_Mesh[1] = PPtr<Mesh>(wide);
    // The mesh slots were written directly, so the cache has to be built before Render can draw
    // from it.
    r->CacheMeshes();
    SetParticles(*s, 200);
    r->Render(0, m_Bindings);

    // Every particle's mesh from the first draw of its seed plus the mesh offset.
    uint32_t expected = 0;
    const ParticleArrays& p = s->GetParticles();
    // Works out each choice again from the seed: with two meshes, a draw of up to 0.5 takes the
    // first and a higher one the second. A particle counts all vertices of its mesh, so the wide
    // one adds 1000 although its triangle uses three.
    for (size_t i = 0; i < p.Count(); ++i)
        expected += ParticleFirstFloat(p.randomSeed[i], 0xBC524E5Fu) <= 0.5f ? 3u : 1000u;
    uint32_t vertices = 0;
    ASSERT_GE(m_Device.buffer.chunks.size(), 2u);
    for (const ChunkRecordingVBO::Chunk& c : m_Device.buffer.chunks)
    {
        EXPECT_EQ(0x0Du, c.mask);
        EXPECT_EQ(int(kChunkIndexedTriangles), c.mode);
        EXPECT_LE(c.vertexCount, 65536u);
        // Indices count from the start of their own chunk, so each mesh copy has to be shifted by
        // the vertices before it and stay below the chunk's count.
        for (uint32_t k = 0; k < c.indexCount; ++k)
            ASSERT_LT(c.indices[k], c.vertexCount);
        vertices += c.vertexCount;
    }
    EXPECT_EQ(expected, vertices);
    DestroyObjectNow(triangle);
    DestroyObjectNow(wide);
}

TEST_F(ParticleRenderTest, TheMeshCacheKeepsOnlyUsableMeshes)
{
    Mesh* a = MakeMesh(3, {0, 1, 2});
    Mesh* b = MakeMesh(6, {3, 4, 5});
    Mesh* split = MakeMesh(3, {0, 1, 2}, 2);
    ParticleSystemRenderer* r = nullptr;
    ParticleSystem* s = MakeDrawnSystem(r);
    r->m_RenderMode = kParticleRenderMesh;
    // Slot 0 stays empty and slot 2 gets a mesh with two submeshes. The cache skips both and
    // closes the gaps, so slots 1 and 3 become entries 0 and 1.
    r->m_Mesh[1] = PPtr<Mesh>(a);
    r->m_Mesh[2] = PPtr<Mesh>(split);
    r->m_Mesh[3] = PPtr<Mesh>(b);
    r->CacheMeshes();
    Mesh* usable[4];
    ASSERT_EQ(2, r->GetCachedMeshCount());
    EXPECT_EQ(3u, r->GetCachedIndices(0).size());
    ASSERT_EQ(2, r->GetUsableMeshes(usable));
    EXPECT_EQ(a, usable[0]) << "m_Mesh1 alone becomes the first";
    EXPECT_EQ(b, usable[1]);

    // b given fewer vertices than its indices reach ends the list; a gone leaves none.
    const Vector3f three[3] = {};
    const int32_t first[3] = {0, 1, 2};
    // The new indices go in before the vertices shrink, so the mesh itself stays consistent. The
    // cache was not rebuilt and still holds 3, 4 and 5 for b, and these no longer fit three
    // vertices.
    b->SetSubMeshIndices(first, 3, 0, kMeshTopologyTriangles);
    b->SetVertices(three, 3);
    EXPECT_EQ(1, r->GetUsableMeshes(usable));
    // This was the first entry, and the list ends at the first mesh that cannot be used, so the
    // count drops to 0 and Render takes no chunk.
    DestroyObjectNow(a);
    EXPECT_EQ(0, r->GetUsableMeshes(usable));
    SetParticles(*s, 4);
    r->Render(0, m_Bindings);
    EXPECT_TRUE(m_Device.buffer.chunks.empty());
    DestroyObjectNow(b);
    DestroyObjectNow(split);
}

TEST_F(ParticleRenderTest, AStretchedSystemKeepsSimulatingWhileInvisible)
{
    ParticleSystemRenderer* r = nullptr;
    ParticleSystem* s = MakeDrawnSystem(r);
    s->GetSettings().moveWithTransform = true;
    s->Play();
    r->m_RenderMode = kParticleRenderStretched;
    // Called directly, as no visibility pass runs here. A stretched system must come out of it
    // neither culled nor stopped.
    r->BecameInvisible();
    EXPECT_FALSE(s->GetState().culled);
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(ParticleRenderTest, TheRendererRoundTripsWithItsLoadClamps)
{
    ParticleSystemRenderer* r = nullptr;
    MakeDrawnSystem(r);
    Mesh* mesh = MakeMesh(3, {0, 1, 2});
    r->m_RenderMode = 3;
    r->m_SortMode = 2;
    // Out of range on purpose, like the normal direction of 4 below: the copy must come back with
    // 0 and 1. The other values are in range and must return unchanged.
    r->m_MaxParticleSize = -1.0f;
    r->m_CameraVelocityScale = 0.25f;
    r->m_VelocityScale = 0.5f;
    r->m_LengthScale = 3.0f;
    r->m_SortingFudge = 7.0f;
    r->m_NormalDirection = 4.0f;
    r->m_Mesh[2] = PPtr<Mesh>(mesh);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*r, bytes, 0));
    ParticleSystemRenderer* copy = static_cast<ParticleSystemRenderer*>(
        CreateObjectOfClass(CLASS_ParticleSystemRenderer, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_EQ(3, copy->m_RenderMode);
    EXPECT_EQ(2, copy->m_SortMode);
    EXPECT_EQ(0.0f, copy->m_MaxParticleSize);
    EXPECT_EQ(0.25f, copy->m_CameraVelocityScale);
    EXPECT_EQ(0.5f, copy->m_VelocityScale);
    EXPECT_EQ(3.0f, copy->m_LengthScale);
    EXPECT_EQ(7.0f, copy->SortDepthBias());
    EXPECT_EQ(1.0f, copy->m_NormalDirection);
    // Both references lead to the same live mesh, so it may only be destroyed after this check.
    EXPECT_EQ(mesh, copy->m_Mesh[2].Resolve());
    copy->m_NormalDirection = -2.0f;
    copy->CheckConsistency();
    EXPECT_EQ(0.0f, copy->m_NormalDirection);

    TypeTree tree;
    BuildObjectTypeTree(*copy, tree, 0);
    std::string names;
    for (const TypeTree& child : tree.m_Children)
        names += std::string(child.m_Name.c_str()) + " ";
    // Searching for one joined string checks the order of the fields as well as their names, and
    // that nothing stands between them. The first mesh slot has no number, the others count from
    // 1.
    EXPECT_NE(std::string::npos, names.find("m_RenderMode m_MaxParticleSize m_CameraVelocityScale m_VelocityScale "
                                            "m_LengthScale m_SortingFudge m_NormalDirection m_SortMode m_Mesh "
                                            "m_Mesh1 m_Mesh2 m_Mesh3 "))
        << names;
    EXPECT_EQ(kRendererParticleSystem, copy->GetRendererKind());
    // The copy names the written renderer's game object: it stays until the process ends.
    DestroyObjectNow(mesh);
}

TEST_F(ParticleRenderTest, AnUnknownModeOrAnEmptySystemDrawsNothing)
{
    ParticleSystemRenderer* r = nullptr;
    ParticleSystem* s = MakeDrawnSystem(r);
    // The system has no particles yet, so this call covers the empty case. The next two have three
    // particles but an unknown mode, once drawn alone and once as a batch, and the check at the
    // end covers all three.
    r->Render(0, m_Bindings);
    SetParticles(*s, 3);
    r->m_RenderMode = 9;
    r->Render(0, m_Bindings);
    BatchInstance entry{Matrix4x4f::Identity(), r, 0, 0};
    ParticleSystemRenderer::RenderBatch(&entry, 1, m_Bindings);
    EXPECT_TRUE(m_Device.buffer.chunks.empty());
}
