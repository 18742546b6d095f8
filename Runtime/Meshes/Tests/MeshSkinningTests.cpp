/*
 * Exercises what a mesh keeps for skinning: the weights, their reduced forms, the boxes of the
 * bones and the vertex layout that a skin forces. SetBoneWeights is at the centre: it checks the
 * count, zeroes unusable weights and switches between the default layout and the one with texture
 * coordinates in stream 1. GetSkinInfluence and GetBonesBounds return data derived from the stored
 * weights, and the boxes stay cached until the vertices are set again.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Has texture coordinates because they are the channel that changes streams with the skin. The
// caller destroys the mesh.
Mesh* SkinnableMesh()
{
    Mesh* mesh = NewMesh();
    const Vector3f v[2] = {{1, 2, 3}, {-1, 0, 5}};
    const Vector3f n[2] = {{0, 0, 1}, {0, 1, 0}};
    const Vector2f uv[2] = {{0.25f, 0.5f}, {1, 1}};
    mesh->SetVertices(v, 2);
    mesh->SetNormals(n, 2);
    mesh->SetUvChannel(0, uv, 2);
    return mesh;
}
} // namespace

TEST(MeshSkin, WeightsSwitchTheStreamLayoutBothWays)
{
    Mesh* mesh = SkinnableMesh();
    EXPECT_TRUE(mesh->GetVertexData().StreamsCompatible(kDefaultStreamLayout));
    BoneInfluence weights[2] = {{{0.5f, 0.3f, 0.2f, 0}, {0, 1, 2, 0}}, {{0, 0, 0, 0}, {3, 4, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
    EXPECT_EQ(mesh->GetVertexData().GetStream(1).channelMask, uint32_t(kVertexChannelTexCoord0Mask));
    std::vector<Vector2f> uv(2);
    mesh->CopyUvs(0, uv.data());
    EXPECT_EQ(uv[0].y, 0.5f); // moved, not lost

    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluence(2));
    ASSERT_NE(two, nullptr);
    // The third influence is dropped and the other two are scaled to a sum of 1: 0.5 / 0.8 = 0.625
    // and 0.3 / 0.8 = 0.375.
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.625f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.375f);
    EXPECT_EQ(two[1].weight[0], 0.0f); // zero weights stay zero, no NaN
    EXPECT_EQ(two[1].weight[1], 0.0f);
    EXPECT_EQ(two[1].boneIndex[1], 4);
    const BoneInfluence1* one = static_cast<const BoneInfluence1*>(mesh->GetSkinInfluence(1));
    EXPECT_EQ(one[1].boneIndex, 3);
    // Four influences are the stored form, so the skin's own array is returned. There is no form
    // with three.
    EXPECT_EQ(mesh->GetSkinInfluence(4), mesh->GetSkin().data());
    EXPECT_EQ(mesh->GetSkinInfluence(3), nullptr);
    // Bone 4 counts although its weight is 0: the indices are looked at without the weights.
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 4);

    // Growing the vertices grows the skin with zero entries.
    const Vector3f three[3] = {{1, 2, 3}, {-1, 0, 5}, {0, 0, 0}};
    mesh->SetVertices(three, 3);
    ASSERT_EQ(mesh->GetSkin().size(), 3u);
    EXPECT_EQ(mesh->GetSkin()[2].boneIndex[0], 0);
    EXPECT_EQ(mesh->GetSkin()[2].weight[0], 0.0f);

    ASSERT_TRUE(mesh->SetBoneWeights(nullptr, 0));
    EXPECT_TRUE(mesh->GetSkin().empty());
    // Without a skin the texture coordinates leave stream 1 again.
    EXPECT_EQ(mesh->GetVertexData().GetStream(1).channelMask, 0u);
    EXPECT_EQ(mesh->GetSkinInfluence(4), nullptr);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 0);
    DestroyObjectNow(mesh);
}

TEST(MeshSkin, WrongCountIsRefusedAndTheSkinKept)
{
    Mesh* mesh = SkinnableMesh();
    BoneInfluence weights[2] = {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
    ReportCapture capture;
    EXPECT_FALSE(mesh->SetBoneWeights(weights, 1));
    EXPECT_EQ(capture.Count("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                            "Mesh.vertices array."),
              1);
    EXPECT_EQ(mesh->GetSkin().size(), 2u);
    DestroyObjectNow(mesh);
}

TEST(MeshSkin, BoneBoxesInBindPoseSpace)
{
    Mesh* mesh = SkinnableMesh();
    Matrix4x4f poses[2];
    poses[0].SetTranslation(Vector3f(10, 0, 0));
    poses[1].SetIdentity();
    mesh->SetBindposes(poses, 2);
    // Bone 1 carries no weight; 7 and -1 name no bind pose and are skipped.
    BoneInfluence weights[2] = {{{0.5f, 0, 0.5f, 0.5f}, {0, 1, 7, -1}}, {{1, 0, 0, 0}, {0, 1, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
    const dynamic_array<BoneBounds>& boxes = mesh->GetBonesBounds();
    ASSERT_EQ(boxes.size(), 2u);
    // Bone 0 moves both vertices by 10 in x: (1, 2, 3) becomes (11, 2, 3) and (-1, 0, 5) becomes
    // (9, 0, 5), and the box spans the two. Bone 1 has no weighted vertex, so its box stays
    // inverted, from plus to minus infinity.
    EXPECT_EQ(boxes[0].minimum, Vector3f(9, 0, 3));
    EXPECT_EQ(boxes[0].maximum, Vector3f(11, 2, 5));
    EXPECT_EQ(boxes[1].minimum, Vector3f::infinityVec);
    EXPECT_EQ(boxes[1].maximum, -Vector3f::infinityVec);

    // New bind poses of the same count leave the computed boxes alone.
    poses[0].SetIdentity();
    mesh->SetBindposes(poses, 2);
    EXPECT_EQ(mesh->GetBonesBounds()[0].minimum, Vector3f(9, 0, 3));
    // Moving the vertices empties the cache.
    const Vector3f v[2] = {{1, 2, 3}, {-1, 0, 5}};
    mesh->SetVertices(v, 2);
    // The positions are the same as before, so the step from 9 to -1 comes from the identity pose,
    // which is used now that the boxes are computed anew.
    EXPECT_EQ(mesh->GetBonesBounds()[0].minimum, Vector3f(-1, 0, 3));
    DestroyObjectNow(mesh);
}

TEST(MeshSkin, CompressedChannelsStayFloatWhereTheyWouldBreak)
{
    // The capabilities are global and changed through a reference, so a copy is put back at the
    // end for the tests that follow.
    GfxDeviceCaps saved = GetGfxDeviceCaps();
    GetGfxDeviceCaps().hasHighPrecisionVertexHalf = true;
    Mesh* mesh = SkinnableMesh();
    mesh->SetStreamCompression(1);
    EXPECT_EQ(&mesh->GetChannelsLayout(), &kHalfChannelFormats);
    mesh->SetStreamCompression(2); // the device reads byte channels as signed bytes
    EXPECT_EQ(&mesh->GetChannelsLayout(), &kFloatChannelFormats);
    // Back to no compression, so that the weights go into a mesh with plain float channels.
    mesh->SetStreamCompression(0);
    BoneInfluence weights[2] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
    mesh->SetStreamCompression(1); // the skinning kernels read stream 0 as floats
    EXPECT_EQ(&mesh->GetChannelsLayout(), &kFloatChannelFormats);
    GetGfxDeviceCaps().hasHighPrecisionVertexHalf = false;
    mesh->SetBoneWeights(nullptr, 0);
    EXPECT_EQ(&mesh->GetChannelsLayout(), &kFloatChannelFormats);
    GetGfxDeviceCaps() = saved;
    DestroyObjectNow(mesh);
}

// Weights from a script that are not finite or below 0 are set to 0 with one
// report; a vertex they leave without weight follows its first bone.
TEST(MeshSkin, WeightsThatAreNotFiniteAreSetToZero)
{
    Mesh* mesh = SkinnableMesh();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BoneInfluence weights[2] = {{{nan, 0.5f, -1.0f, 0}, {0, 1, 2, 0}},
                                {{nan, std::numeric_limits<float>::infinity(), 0, 0}, {3, 4, 0, 0}}};
    ReportCapture capture;
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
    // Four are counted: two NaNs, the infinity and the -1. Weights given as 0 are not.
    EXPECT_EQ(capture.Count("Mesh.boneWeights holds 4 weights that are not finite or are below 0; they are set to 0"), 1);
    const BoneInfluence* skin = mesh->GetSkin().data();
    EXPECT_EQ(skin[0].weight[0], 0.0f);
    EXPECT_EQ(skin[0].weight[1], 0.5f);
    EXPECT_EQ(skin[0].weight[2], 0.0f);
    // Both weights of this vertex were unusable, so its first bone gets the full weight. The first
    // vertex keeps its 0.5 unscaled, since it still has a weight of its own.
    EXPECT_EQ(skin[1].weight[0], 1.0f);
    EXPECT_EQ(skin[1].weight[1], 0.0f);
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluence(2));
    for (int v = 0; v < 2; ++v)
        for (int w = 0; w < 2; ++w)
            EXPECT_TRUE(std::isfinite(two[v].weight[w]));
    DestroyObjectNow(mesh);
}

// A script's indices of a topology the device has no primitive for are refused.
TEST(MeshSkin, IndicesOfAnUnknownTopologyAreRefused)
{
    Mesh* mesh = SkinnableMesh();
    const int32_t points[2] = {0, 1};
    ReportCapture capture;
    EXPECT_FALSE(mesh->SetSubMeshIndices(points, 2, 0, 99));
    EXPECT_EQ(capture.Count("Failed setting indices. The topology 99 is not a mesh topology."), 1);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
    // The same indices pass as points, so the topology alone caused the refusal.
    EXPECT_TRUE(mesh->SetSubMeshIndices(points, 2, 0, kMeshTopologyPoints));
    DestroyObjectNow(mesh);
}
