// Mesh::CombineMeshes: layouts, transforms, defaults for missing channels,
// bone offsets, the reports and the refusals that leave the destination as it was.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// A triangle (0, 1, 2) with positions offset by x.
Mesh* Triangle(float x, bool normals, bool colors)
{
    // The corners (x, 0), (x + 1, 0) and (x, 1) run counter-clockwise seen from +z, which agrees
    // with the optional (0, 0, 1) normals.
    Mesh* mesh = NewMesh();
    const Vector3f p[3] = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
    mesh->SetVertices(p, 3);
    if (normals)
    {
        const Vector3f n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->SetNormals(n, 3);
    }
    if (colors)
    {
        // The four components differ, so a value of 20 read from the combined mesh can only be
        // green.
        const ColorRGBA32 c[3] = {{10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}};
        mesh->SetColors32(c, 3);
    }
    const int32_t t[3] = {0, 1, 2};
    mesh->SetSubMeshIndices(t, 3, 0, kMeshTopologyTriangles);
    return mesh;
}

// Copied into a std::vector so that EXPECT_EQ can compare it with a literal list.
std::vector<int32_t> Triangles(const Mesh& mesh, uint32_t submesh)
{
    dynamic_array<int32_t> out;
    mesh.GetSubMeshTriangles(out, submesh);
    return std::vector<int32_t>(out.begin(), out.end());
}

// Without a transform the instance keeps what the CombineInstance constructor set, and
// ChannelsDefaultsAndTransforms relies on that leaving positions as they are.
CombineInstance Instance(Mesh* mesh, const Matrix4x4f* transform = nullptr)
{
    CombineInstance in;
    in.mesh = mesh;
    if (transform != nullptr)
        in.transform = *transform;
    return in;
}

// Destroys its meshes when the test's scope ends, which also covers an ASSERT_ that returns early.
// Add hands its argument back, so a mesh can be made and registered in one expression.
struct Meshes
{
    std::vector<Mesh*> all;
    Mesh* Add(Mesh* m)
    {
        all.push_back(m);
        return m;
    }
    ~Meshes()
    {
        for (Mesh* m : all)
            DestroyObjectNow(m);
    }
};
} // namespace

TEST(MeshCombine, ChannelsDefaultsAndTransforms)
{
    Meshes keep;
    Mesh* bare = keep.Add(Triangle(0, false, false));
    Mesh* full = keep.Add(Triangle(5, true, true));
    Mesh* dest = keep.Add(NewMesh());
    Matrix4x4f moved;
    moved.SetTRS(Vector3f(0, 10, 0), Quaternionf::identity(), Vector3f(2, 2, 2));
    const CombineInstance in[2] = {Instance(bare, &moved), Instance(full)};
    // The third argument decides whether the instances merge into one submesh, the fourth whether
    // their transforms apply. Unmerged, two instances give two submeshes.
    dest->CombineMeshes(in, 2, false, true);
    ASSERT_EQ(dest->GetVertexCount(), 6u);
    EXPECT_EQ(dest->GetSubMeshCount(), 2u);
    std::vector<Vector3f> p(6);
    dest->CopyVertices(p.data());
    // Vertex 1 of the bare triangle is (1, 0, 0): scaled by 2 and raised by 10 it becomes (2, 10,
    // 0).
    EXPECT_EQ(p[1], Vector3f(2, 10, 0)) << "the first instance under its transform";
    EXPECT_EQ(p[3], Vector3f(5, 0, 0));
    // One source with normals is enough for the destination to get the channel; the bare
    // instance's vertices then need a default.
    const StrideIterator<Vector3f> n = dest->GetVertexData().ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    ASSERT_FALSE(n.IsNull());
    EXPECT_EQ(n[0], Vector3f(0, 1, 0)) << "missing normals point up";
    EXPECT_EQ(n[4], Vector3f(0, 0, 1)) << "a uniform scale keeps unit normals";
    std::vector<ColorRGBA32> c(6);
    dest->GetColors32(c.data());
    EXPECT_EQ(c[0].r, 255);
    EXPECT_EQ(c[0].a, 255) << "missing colours are opaque white";
    EXPECT_EQ(c[5].g, 20);
    // The second instance's 0, 1, 2 move up by the three vertices that the first one put before
    // them.
    EXPECT_EQ(Triangles(*dest, 1), (std::vector<int32_t>{3, 4, 5}));
    // The moved triangle's corner (0, 1, 0) ends at y = 2 x 1 + 10 = 12, while the other triangle
    // reaches only 1.
    EXPECT_FLOAT_EQ(dest->GetLocalAABB().GetMax().y, 12.0f);

    // A mirroring transform reverses the winding, with or without matrices.
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(-1, 1, 1));
    for (bool useMatrices : {true, false})
    {
        // Only the second instance is mirrored, so 0, 1, 2 stays in order and 3, 4, 5 turns into
        // 5, 4, 3. The same destination is reused: each combine replaces what the last one left.
        const CombineInstance mirrored[2] = {Instance(bare), Instance(full, &mirror)};
        dest->CombineMeshes(mirrored, 2, true, useMatrices);
        EXPECT_EQ(dest->GetSubMeshCount(), 1u);
        EXPECT_EQ(Triangles(*dest, 0), (std::vector<int32_t>{0, 1, 2, 5, 4, 3})) << useMatrices;
    }
    // The loop ended with matrices off, so vertex 4 is still the full triangle's own (6, 0, 0) and
    // not (-6, 0, 0). Swapping the loop's two values would break this check.
    dest->CopyVertices(p.data());
    EXPECT_EQ(p[4], Vector3f(6, 0, 0)) << "copied without matrices";
}

TEST(MeshCombine, BoneIndicesFollowTheEarlierBindPoses)
{
    Meshes keep;
    Mesh* a = keep.Add(Triangle(0, false, false));
    Mesh* b = keep.Add(Triangle(1, false, false));
    Mesh* dest = keep.Add(NewMesh());
    std::vector<Matrix4x4f> poses(2);
    poses[0].SetIdentity();
    poses[1].SetTranslation(Vector3f(0, 1, 0));
    // The braces zero the other weights, so each vertex hangs on bone 1 alone.
    BoneInfluence w[3] = {};
    for (BoneInfluence& i : w)
    {
        i.weight[0] = 1;
        i.boneIndex[0] = 1;
    }
    for (Mesh* m : {a, b})
    {
        m->SetBoneWeights(w, 3);
        m->SetBindposes(poses.data(), 2);
    }
    const CombineInstance in[2] = {Instance(a), Instance(b)};
    dest->CombineMeshes(in, 2, true, true);
    ASSERT_EQ(dest->GetSkin().size(), 6u);
    EXPECT_EQ(dest->GetSkin()[0].boneIndex[0], 1);
    // Both meshes bring two bind poses, which are joined into four. The second mesh's bone 1
    // therefore becomes 1 + 2 = 3, while the first mesh's indices stay.
    EXPECT_EQ(dest->GetSkin()[3].boneIndex[0], 3);
    EXPECT_EQ(dest->GetBindposes().size(), 4u);
}

TEST(MeshCombine, ReportsAndRefusals)
{
    Meshes keep;
    Mesh* a = keep.Add(Triangle(0, false, false));
    Mesh* b = keep.Add(Triangle(1, false, false));
    Mesh* dest = keep.Add(NewMesh());
    dest->SetName("Destination");
    {
        CombineInstance in[3] = {Instance(a), Instance(nullptr), Instance(b)};
        // The triangle has a single submesh, so index 3 is out of range.
        in[2].subMeshIndex = 3;
        ReportCapture capture;
        dest->CombineMeshes(in, 3, false, true);
        EXPECT_EQ(capture.Count("Combine mesh instance 1 is null."), 1);
        EXPECT_EQ(capture.Count("Submesh index 3 is invalid for mesh"), 1);
    }
    // Neither the null instance nor the one with the bad submesh adds vertices, yet both keep an
    // empty submesh, so submesh numbers still match instance numbers.
    EXPECT_EQ(dest->GetVertexCount(), 3u);
    ASSERT_EQ(dest->GetSubMeshCount(), 3u);
    EXPECT_EQ(dest->GetSubMesh(1).indexCount, 0u) << "the null instance's submesh is empty";
    EXPECT_EQ(dest->GetSubMesh(2).indexCount, 0u);

    struct Case
    {
        const char* message;
        CombineInstance in;
        Mesh* target;
    };
    Mesh* locked = keep.Add(Triangle(0, false, false));
    locked->SetIsReadable(false);
    // A mesh of 22000 vertices three times: 66000 vertices overflow 16-bit indices.
    Mesh* large = keep.Add(NewMesh());
    std::vector<Vector3f> many(22000, Vector3f(1, 2, 3));
    large->SetVertices(many.data(), many.size());
    const Case cases[] = {{"Cannot combine into mesh that does not allow access: ", Instance(a), locked},
                          {"Cannot combine mesh that does not allow access: ", Instance(locked), dest},
                          {"Cannot combine into a mesh that is also in the CombineInstances input: Destination",
                           Instance(dest), dest}};
    for (const Case& c : cases)
    {
        // Taken per case because the target differs: the locked mesh in the first case, dest in
        // the others.
        const uint32_t before = c.target->GetVertexCount();
        ReportCapture capture;
        c.target->CombineMeshes(&c.in, 1, true, true);
        EXPECT_EQ(capture.Count(c.message), 1) << c.message;
        EXPECT_EQ(c.target->GetVertexCount(), before);
    }
    {
        // Each source is under the limit by itself; the refusal must come from the sum.
        const CombineInstance three[3] = {Instance(large), Instance(large), Instance(large)};
        ReportCapture capture;
        dest->CombineMeshes(three, 3, true, true);
        EXPECT_EQ(capture.Count("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."), 1);
    }
    EXPECT_EQ(dest->GetVertexCount(), 3u) << "unchanged";
    // The refused calls all asked for merging, which would have left one submesh, so three shows
    // that the first combine's result is intact.
    EXPECT_EQ(dest->GetSubMeshCount(), 3u);
}
