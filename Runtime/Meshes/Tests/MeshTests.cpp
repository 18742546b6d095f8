/*
 * Checks the mesh's general interface: vertex and channel setters, indices, computed normals,
 * clearing, copying with a matrix, waiting for the device, messages to users and the cube
 * primitive. A test makes a live mesh, changes it through the setters and reads it back through
 * getters or channel iterators. Vertices have to be set before the other channels, whose arrays
 * must match their count. Where messages are counted, a MeshMessageLog is built before the users,
 * so that its handlers are in place first and are removed last.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/MeshPrimitives.h"
#include "Runtime/Meshes/MeshUtility.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Fixed positions in rows of seven, so that results can be repeated. For i = 9 the point is (2, 1,
// 0).
std::vector<Vector3f> Grid(size_t n)
{
    std::vector<Vector3f> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = Vector3f(float(i % 7), float(i / 7), float(i % 3));
    return v;
}

std::vector<int32_t> Triangles(const Mesh& mesh, uint32_t submesh)
{
    dynamic_array<int32_t> out;
    mesh.GetSubMeshTriangles(out, submesh);
    return std::vector<int32_t>(out.begin(), out.end());
}

// A device that records the fences it is asked to wait for.
class FenceDevice : public NullGfxDevice
{
  public:
    // The device is current for as long as it lives. A mesh that should wait on it has to be
    // destroyed before it goes out of scope.
    FenceDevice() { SetCurrentGfxDevice(this); }
    ~FenceDevice() override { SetCurrentGfxDevice(nullptr); }
    uint32_t UpcomingCpuFence() const override { return 41; }
    void AwaitCpuFence(uint32_t fence) override { awaited.push_back(fence); }
    std::vector<uint32_t> awaited;
};
} // namespace

TEST(Mesh, RegisteredWithItsDefaults)
{
    Mesh* mesh = NewMesh();
    const ClassRecord* record = FindClassRecord(CLASS_Mesh);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "Mesh");
    EXPECT_EQ(GetBaseClassID(CLASS_Mesh), CLASS_NamedObject);
    // The number itself is checked rather than the constant, so a change to the constant shows up
    // here.
    EXPECT_EQ(mesh->GetClassIDOfInstance(), 43);
    EXPECT_TRUE(mesh->ExcludeFromAssetWalk());
    // A new mesh already has one empty submesh, which is why tests can set indices for submesh 0
    // at once.
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB, ZeroAABB);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetChannelMask(), 0u);
    EXPECT_TRUE(mesh->IsScriptAccessible());
    EXPECT_FALSE(mesh->GetKeepVertices());
    EXPECT_EQ(mesh->GetLocalAABB(), ZeroAABB);
    EXPECT_EQ(mesh->GetVBO(), nullptr);
    EXPECT_NE(mesh->GetInternalMeshID(), 0u); // taken on the first wake
    Mesh* second = NewMesh();
    EXPECT_NE(second->GetInternalMeshID(), mesh->GetInternalMeshID());
    // Read before the object is destroyed, as the mesh cannot be asked afterwards.
    const uint32_t freed = second->GetInternalMeshID();
    DestroyObjectNow(second);
    Mesh* third = NewMesh();
    EXPECT_EQ(third->GetInternalMeshID(), freed); // given back on destruction
    DestroyObjectNow(third);
    DestroyObjectNow(mesh);
}

TEST(MeshVertices, CountLimitsAndTooSmall)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> big = Grid(65536);
    // 65535 vertices are the most that is accepted. One more is refused with a report, and the
    // mesh keeps the vertices it had.
    mesh->SetVertices(big.data(), 65535);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    {
        ReportCapture capture;
        mesh->SetVertices(big.data(), 65536);
        EXPECT_EQ(capture.Count("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."), 1);
    }
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);

    std::vector<Vector3f> four = Grid(4);
    mesh->SetVertices(four.data(), 4);
    const int32_t tri[3] = {0, 1, 3};
    ASSERT_TRUE(mesh->SetSubMeshIndices(tri, 3, 0, kMeshTopologyTriangles));
    {
        ReportCapture capture;
        // Three vertices would leave index 3 of the triangle without a vertex, so the call is
        // refused and four remain.
        mesh->SetVertices(four.data(), 3);
        EXPECT_EQ(capture.Count("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                "referenced by the triangles array."),
                  1);
    }
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    const int32_t low[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetSubMeshIndices(low, 3, 0, kMeshTopologyTriangles));
    mesh->SetVertices(four.data(), 3); // no index reaches the dropped vertex
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    DestroyObjectNow(mesh);
}

TEST(MeshVertices, BoundsFollowOnlyACountChange)
{
    // Declared first, so it is destroyed last: the user is gone before the message registry is
    // taken down.
    MeshMessageLog log;
    Mesh* mesh = NewMesh();
    MeshUser user;
    mesh->AddObjectUser(user.node);
    std::vector<Vector3f> v = {{0, 0, 0}, {2, 4, 6}, {-2, 0, 0}};
    mesh->SetVertices(v.data(), 3);
    // The corners are (-2, 0, 0) and (2, 4, 6), which gives the centre (0, 2, 3) and the extent
    // (2, 2, 3).
    EXPECT_EQ(mesh->GetLocalAABB(), AABB(Vector3f(0, 2, 3), Vector3f(2, 2, 3)));
    EXPECT_EQ(MeshMessageLog::Count("OnDidModifyMeshBounds"), 1);
    EXPECT_EQ(MeshMessageLog::Count("OnDidModifyMesh"), 1);

    v[1] = Vector3f(10, 10, 10);
    mesh->SetVertices(v.data(), 3); // the same count: positions copied, bounds kept
    // Computed anew, the box would have the centre (4, 5, 5) and the extent (6, 5, 5). A caller
    // that moves vertices without changing their number has to update the bounds itself.
    EXPECT_EQ(mesh->GetLocalAABB(), AABB(Vector3f(0, 2, 3), Vector3f(2, 2, 3)));
    EXPECT_EQ(MeshMessageLog::Count("OnDidModifyMeshBounds"), 1);
    EXPECT_EQ(MeshMessageLog::Count("OnDidModifyMesh"), 2);
    std::vector<Vector3f> copied(3);
    mesh->CopyVertices(copied.data());
    EXPECT_EQ(copied[1], Vector3f(10, 10, 10));
    DestroyObjectNow(mesh);
}

TEST(MeshVertices, GrowingFillsTheOtherChannelsWithDefaults)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> v = Grid(6);
    mesh->SetVertices(v.data(), 4);
    std::vector<Vector3f> normals(4, Vector3f(0, 1, 0));
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(1, 2, 3, 4));
    std::vector<Vector2f> uvs(4, Vector2f(0.5f, 0.25f));
    mesh->SetNormals(normals.data(), 4);
    mesh->SetColors32(colors.data(), 4);
    mesh->SetUvChannel(0, uvs.data(), 4);
    mesh->SetVertices(v.data(), 6);

    ASSERT_EQ(mesh->GetVertexCount(), 6u);
    // The iterators are taken after the vertices have grown, because they point into the vertex
    // data, which is laid out anew for six vertices.
    StrideIterator<Vector3f> n = mesh->GetVertexData().ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    StrideIterator<Vector2f> uv = mesh->GetVertexData().ChannelIteratorAs<Vector2f>(kVertexChannelTexCoord0);
    std::vector<ColorRGBA32> c(6);
    mesh->GetColors32(c.data());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(n[i], Vector3f(0, 1, 0));
        EXPECT_EQ(c[i], ColorRGBA32(1, 2, 3, 4));
        EXPECT_EQ(uv[i].x, 0.5f);
    }
    for (int i = 4; i < 6; ++i)
    {
        EXPECT_EQ(n[i], Vector3f(0, 0, 0));
        // New colours are opaque white, while the other channels checked here are filled with
        // zeros.
        EXPECT_EQ(c[i], ColorRGBA32(255, 255, 255, 255));
        EXPECT_EQ(uv[i].x, 0.0f);
        EXPECT_EQ(uv[i].y, 0.0f);
    }
    DestroyObjectNow(mesh);
}

TEST(MeshVertices, ChannelSettersRefuseWrongSizesAndRemoveOnEmpty)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> v = Grid(3);
    mesh->SetVertices(v.data(), 3);
    std::vector<Vector3f> normals(3, Vector3f(1, 0, 0));
    mesh->SetNormals(normals.data(), 3);
    // Each case calls one setter with an array that is shorter or longer than the three vertices.
    // The lambdas capture nothing, so they convert to plain function pointers, and the name is the
    // property that the report must mention.
    struct Case
    {
        const char* name;
        void (*set)(Mesh&);
    } cases[] = {
        {"normals",
         [](Mesh& m)
         {
             Vector3f a[2] = {};
             m.SetNormals(a, 2);
         }},
        {"tangents",
         [](Mesh& m)
         {
             Vector4f a[4] = {};
             m.SetTangents(a, 4);
         }},
        {"uv",
         [](Mesh& m)
         {
             Vector2f a[1] = {};
             m.SetUvChannel(0, a, 1);
         }},
        {"uv2",
         [](Mesh& m)
         {
             Vector2f a[5] = {};
             m.SetUvChannel(1, a, 5);
         }},
        {"colors",
         [](Mesh& m)
         {
             ColorRGBAf a[2] = {};
             m.SetColors(a, 2);
         }},
    };
    for (const Case& c : cases)
    {
        ReportCapture capture;
        c.set(*mesh);
        EXPECT_EQ(capture.Count(std::string("Mesh.") + c.name +
                                " is out of bounds. The supplied array needs to be the same size as the "
                                "Mesh.vertices array."),
                  1)
            << c.name;
    }
    EXPECT_EQ(mesh->GetChannelMask(), uint32_t(kVertexChannelVertexMask | kVertexChannelNormalMask));
    mesh->SetNormals(nullptr, 0);
    EXPECT_EQ(mesh->GetChannelMask(), uint32_t(kVertexChannelVertexMask));

    // Stream compression turns every setter into nothing.
    mesh->SetStreamCompression(1);
    // The count is right this time, so the compression alone is what stops the normals from being
    // stored.
    mesh->SetNormals(normals.data(), 3);
    EXPECT_EQ(mesh->GetChannelMask(), uint32_t(kVertexChannelVertexMask));
    DestroyObjectNow(mesh);
}

TEST(MeshVertices, FloatColoursBecomeBytes)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> v = Grid(1);
    mesh->SetVertices(v.data(), 1);
    // One value for each edge of the conversion: 1.5 is clamped to 255, -0.2 to 0, 0.5 x 255 =
    // 127.5 is rounded up to 128, and NaN becomes 0.
    const ColorRGBAf color(1.5f, -0.2f, 0.5f, NAN);
    mesh->SetColors(&color, 1);
    ColorRGBA32 stored;
    mesh->GetColors32(&stored);
    EXPECT_EQ(stored, ColorRGBA32(255, 0, 128, 0));
    ColorRGBAf back;
    mesh->GetColors(&back);
    EXPECT_FLOAT_EQ(back.b, 128 / 255.0f);
    DestroyObjectNow(mesh);
}

TEST(MeshNormals, SharedVerticesAverageDuplicatedOnesDoNot)
{
    Mesh* mesh = NewMesh();
    // Two triangles over the edge (1, 2): one in the z = 0 plane, one folded up.
    const Vector3f shared[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    mesh->SetVertices(shared, 4);
    const int32_t tris[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh->SetSubMeshIndices(tris, 6, 0, kMeshTopologyTriangles));
    mesh->RecalculateNormals();
    StrideIterator<Vector3f> n = mesh->GetVertexData().ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    // The face vectors are added before they are normalised, so a larger triangle weighs more.
    // Here faceA is (0, 0, 1) and faceB is (-1, -1, 1), and the shared vertices point along (-1,
    // -1, 2). Normalising each face first would give another direction and fail the check.
    const Vector3f faceA = Cross(shared[1] - shared[0], shared[2] - shared[0]);
    const Vector3f faceB = Cross(shared[1] - shared[2], shared[3] - shared[2]);
    const Vector3f sum = Normalize(faceA + faceB);
    EXPECT_NEAR(Magnitude(n[1] - sum), 0, 1e-6f);
    EXPECT_NEAR(Magnitude(n[2] - sum), 0, 1e-6f);
    EXPECT_NEAR(Magnitude(n[0] - Normalize(faceA)), 0, 1e-6f);

    // The edge's two corners appear twice, so each triangle has vertices of its own and nothing is
    // averaged across the edge.
    const Vector3f split[6] = {shared[0], shared[1], shared[2], shared[2], shared[1], shared[3]};
    mesh->SetVertices(split, 6);
    const int32_t own[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(mesh->SetSubMeshIndices(own, 6, 0, kMeshTopologyTriangles));
    mesh->RecalculateNormals();
    // Taken again, because the earlier iterator points into the vertex data from before the
    // resize.
    n = mesh->GetVertexData().ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    EXPECT_NEAR(Magnitude(n[1] - Normalize(faceA)), 0, 1e-6f);
    EXPECT_NEAR(Magnitude(n[4] - Normalize(faceB)), 0, 1e-6f);
    DestroyObjectNow(mesh);

    // Indices at or beyond the vertex count (a loaded file) are skipped; unused vertices get zero.
    const Vector3f p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // With three vertices the 9 names none, so the second triangle must add nothing and must not
    // be read.
    const int32_t bad[6] = {0, 1, 2, 0, 1, 9};
    Vector3f out[3];
    CalculateNormals(p, bad, 3, 2, out);
    EXPECT_EQ(out[2], Vector3f(0, 0, 1));
    // Vertices 1 and 2 are in no triangle now. The array still holds the normals of the call
    // before, so a zero shows that unused entries are written too.
    const int32_t none[3] = {0, 0, 0};
    CalculateNormals(p, none, 3, 1, out);
    EXPECT_EQ(out[1], Vector3f(0, 0, 0));

    // Vertices without positions (a loaded file may have them): no normals
    // are made from memory that holds none.
    Mesh* noPositions = NewMesh();
    noPositions->ResizeVertexDataForSettings(3, kVertexChannelTexCoord0Mask);
    // The indices are all 0 and so within the three vertices; the missing positions are the one
    // obstacle left for the normals.
    ASSERT_TRUE(noPositions->SetSubMeshIndices(none, 3, 0, kMeshTopologyTriangles));
    noPositions->RecalculateNormals();
    EXPECT_EQ(noPositions->GetChannelMask(), uint32_t(kVertexChannelTexCoord0Mask));
    DestroyObjectNow(noPositions);
}

TEST(MeshContents, ClearKeepsTheLayoutOrNot)
{
    for (bool keep : {true, false})
    {
        Mesh* mesh = NewMesh();
        std::vector<Vector3f> v = Grid(3);
        mesh->SetVertices(v.data(), 3);
        mesh->SetNormals(v.data(), 3);
        const int32_t tri[3] = {0, 1, 2};
        // Two submeshes, with the indices in the second, show that clearing goes back to a single
        // empty one.
        mesh->SetSubMeshCount(2);
        mesh->SetSubMeshIndices(tri, 3, 1, kMeshTopologyTriangles);
        const AABB bounds = mesh->GetLocalAABB();
        mesh->ClearContents(keep);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(mesh->GetChannelMask(), keep ? uint32_t(kVertexChannelVertexMask | kVertexChannelNormalMask) : 0u);
        EXPECT_EQ(mesh->GetLocalAABB(), bounds);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
        EXPECT_TRUE(mesh->GetIndexBuffer().empty());
        DestroyObjectNow(mesh);
    }
}

TEST(MeshContents, CopyTransformedFromBakesTheMatrix)
{
    Mesh* source = NewMesh();
    const Vector3f v[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vector3f n[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vector4f t[3] = {{1, 0, 0, -1}, {1, 0, 0, 1}, {0, 1, 0, -1}};
    const Vector2f uv[3] = {{0.5f, 0.5f}, {1, 0}, {0, 1}};
    source->SetVertices(v, 3);
    source->SetNormals(n, 3);
    source->SetTangents(t, 3);
    source->SetUvChannel(0, uv, 3);
    const int32_t tri[3] = {0, 1, 2};
    source->SetSubMeshIndices(tri, 3, 0, kMeshTopologyTriangles);
    Matrix4x4f m;
    // No rotation, twice the size along x, then 5 along z. The first vertex (1, 0, 0) is scaled to
    // (2, 0, 0) and moved to (2, 0, 5).
    m.SetTRS(Vector3f(0, 0, 5), Quaternionf(0, 0, 0, 1), Vector3f(2, 1, 1));

    Mesh* copy = NewMesh();
    copy->CopyTransformedFrom(*source, m);
    ASSERT_EQ(copy->GetVertexCount(), 3u);
    std::vector<Vector3f> positions(3);
    copy->CopyVertices(positions.data());
    EXPECT_EQ(positions[0], Vector3f(2, 0, 5));
    StrideIterator<Vector3f> cn = copy->GetVertexData().ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    // Still of length 1 although x is scaled by 2, and not moved by the translation.
    EXPECT_EQ(cn[0], Vector3f(1, 0, 0));
    StrideIterator<Vector4f> ct = copy->GetVertexData().ChannelIteratorAs<Vector4f>(kVertexChannelTangent);
    // The w of a tangent is a sign and not a coordinate, so the matrix leaves it as it is.
    EXPECT_EQ(ct[0].w, -1.0f);
    std::vector<Vector2f> cuv(3);
    copy->CopyUvs(0, cuv.data());
    EXPECT_EQ(cuv[0].x, 0.5f);
    EXPECT_EQ(Triangles(*copy, 0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(copy->GetLocalAABB(), source->GetLocalAABB()); // not transformed
    DestroyObjectNow(copy);
    DestroyObjectNow(source);
}

TEST(MeshFence, EveryChangeWaitsOnceForTheStoredFence)
{
    FenceDevice device;
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> v = Grid(3);
    mesh->SetCpuFence(device.UpcomingCpuFence());
    mesh->SetVertices(v.data(), 3);
    // The fence was used up by SetVertices, so this second change must not wait again; the list
    // holds 41 once.
    mesh->SetNormals(v.data(), 3);
    EXPECT_EQ(device.awaited, (std::vector<uint32_t>{41}));
    // The plus sign turns each lambda into a plain function pointer. Without it the lambdas would
    // have different types and could not share one braced list.
    for (void (*change)(Mesh&) :
         {+[](Mesh& m) { m.SetSubMeshCount(2); }, +[](Mesh& m) { m.ClearContents(true); },
          +[](Mesh& m) { m.RecalculateNormals(); }, +[](Mesh& m) { m.SetBoneWeights(nullptr, 0); }})
    {
        device.awaited.clear();
        mesh->SetCpuFence(7);
        change(*mesh);
        EXPECT_EQ(device.awaited, (std::vector<uint32_t>{7}));
    }
    device.awaited.clear();
    // Destruction counts as a change too: the device may still be using the mesh's data.
    mesh->SetCpuFence(9);
    DestroyObjectNow(mesh);
    EXPECT_EQ(device.awaited, (std::vector<uint32_t>{9}));
}

TEST(MeshUsers, DestroyedWhileUsedTellsEachUserOnceAndUnlinksThem)
{
    MeshMessageLog log;
    Mesh* mesh = NewMesh();
    MeshUser a, b;
    mesh->AddObjectUser(a.node);
    mesh->AddObjectUser(b.node);
    RecordingIntermediateUser intermediate;
    intermediate.mesh = mesh;
    mesh->AddIntermediateUser(intermediate.node);
    MeshMessageLog::unlinkOnDelete = &a.node; // a user may leave while it is told
    mesh->SetBounds(AABB(Vector3f::zero, Vector3f::one));
    EXPECT_EQ(MeshMessageLog::Count("OnDidModifyMeshBounds"), 2);
    EXPECT_EQ(intermediate.changes, 1);

    DestroyObjectNow(mesh);
    // The pointer is static and would otherwise still refer to a.node after this test has ended,
    // when a later log could use it.
    MeshMessageLog::unlinkOnDelete = nullptr;
    EXPECT_EQ(MeshMessageLog::Count("OnDidModifyMeshDelete"), 2);
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_FALSE(b.node.IsInList());
    EXPECT_FALSE(intermediate.node.IsInList());
    EXPECT_EQ(intermediate.mesh, nullptr);
}

TEST(MeshPrimitives, TheCubesFacesPointOutwardsWithTheirNormals)
{
    Mesh* mesh = NewMesh();
    FillCubeMesh(*mesh, 2.0f);
    // Six faces with four corners each, not shared because the normals differ, make 24 vertices.
    // Two triangles for a face make 6 x 2 x 3 = 36 indices.
    ASSERT_EQ(mesh->GetVertexCount(), 24u);
    EXPECT_EQ(mesh->GetLocalAABB().GetExtent(), Vector3f(1, 1, 1));
    dynamic_array<int32_t> triangles;
    mesh->GetSubMeshTriangles(triangles, 0);
    ASSERT_EQ(triangles.size(), 36u);
    std::vector<Vector3f> positions(24), normals(24);
    mesh->CopyVertices(positions.data());
    StrideIterator<Vector3f> normal = mesh->ChannelIterator(kVertexChannelNormal).As<Vector3f>();
    for (int i = 0; i < 24; ++i)
        normals[i] = normal[i];
    for (size_t t = 0; t < triangles.size(); t += 3)
    {
        const Vector3f& a = positions[triangles[t]];
        // The cross product follows the winding of the triangle. Its dot product with a unit
        // normal equals its length only if both point the same way; here the length is 2 x 2 = 4,
        // and a triangle wound the other way would give -4.
        const Vector3f face = Cross(positions[triangles[t + 1]] - a, positions[triangles[t + 2]] - a);
        const Vector3f& n = normals[triangles[t]];
        // Out of the cube, along the vertex normal, on the face one unit out.
        EXPECT_NEAR(Dot(face, n), Magnitude(face), 1e-5f) << t;
        EXPECT_FLOAT_EQ(Dot(a, n), 1.0f) << t;
    }
    DestroyObjectNow(mesh);
}
