/*
 * Writes meshes into byte arrays, reads them into new meshes and compares the two, for plain and
 * compressed data, for the type description and for bytes changed by hand. A test builds a mesh,
 * passes it to Write, may overwrite bytes at a computed offset, and passes the array to Read. The
 * offsets follow the order of writing: name, submeshes, shapes, settings, indices, skin, bind
 * poses. A field added among them moves the offsets behind it. Damaged input is expected to give a
 * usable mesh without the damaged part.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// The writer fills bytes through a reference, so Finish has to run before the array is returned. A
// failed Finish fails the test but still hands back the bytes.
dynamic_array<uint8_t> Write(Mesh& mesh, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(flags);
    transfer.SetWriter(writer);
    mesh.TransferWrite(transfer);
    EXPECT_TRUE(transfer.Finish());
    return bytes;
}

// Reads into a newly made mesh that the caller must destroy. The flags have to be those given to
// Write, because they choose the form of the stream. A read past the end fails the test, yet the
// mesh is still returned.
Mesh* Read(dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
{
    Mesh* mesh = NewMesh();
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(flags);
    transfer.SetReader(reader, 0, bytes.size());
    mesh->TransferRead(transfer);
    EXPECT_FALSE(transfer.IsOutOfRange());
    transfer.Finish();
    return mesh;
}

// The vertices are set first, since the setters for the other channels and the bone weights refuse
// an array that does not match the vertex count. The submesh count is raised before submesh 1 gets
// its indices. The caller destroys the mesh.
Mesh* RichMesh()
{
    Mesh* mesh = NewMesh();
    mesh->SetName("Rich");
    std::vector<Vector3f> v, n;
    std::vector<Vector2f> uv;
    for (int i = 0; i < 6; ++i)
    {
        v.push_back(Vector3f(float(i), float(i % 2), -float(i) * 0.5f));
        n.push_back(Normalize(Vector3f(0.6f, float(i % 3) * 0.3f, 0.8f)));
        uv.push_back(Vector2f(i * 0.125f, 1 - i * 0.125f));
    }
    mesh->SetVertices(v.data(), 6);
    mesh->SetNormals(n.data(), 6);
    mesh->SetUvChannel(0, uv.data(), 6);
    mesh->SetSubMeshCount(2);
    const int32_t a[6] = {0, 1, 2, 2, 1, 3}, b[3] = {3, 4, 5};
    mesh->SetSubMeshIndices(a, 6, 0, kMeshTopologyTriangles);
    mesh->SetSubMeshIndices(b, 3, 1, kMeshTopologyTriangles);
    std::vector<BoneInfluence> skin(6, BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}});
    skin[5] = BoneInfluence{{0.25f, 0.25f, 0.25f, 0.25f}, {1, 0, 1, 0}};
    mesh->SetBoneWeights(skin.data(), 6);
    Matrix4x4f poses[2];
    poses[0].SetIdentity();
    poses[1].SetTranslation(Vector3f(1, 2, 3));
    mesh->SetBindposes(poses, 2);
    return mesh;
}

// Compares stored memory, so a difference in layout or stride fails as well as one in values.
// Sizes are asserted before the comparisons that depend on them, or memcmp could run past the
// shorter buffer. A failed ASSERT leaves this helper, not the calling test. Bind poses are
// compared by count alone.
void ExpectSameBytes(const Mesh& a, const Mesh& b)
{
    EXPECT_EQ(std::vector<uint16_t>(a.GetIndexBuffer().begin(), a.GetIndexBuffer().end()),
              std::vector<uint16_t>(b.GetIndexBuffer().begin(), b.GetIndexBuffer().end()));
    ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
    for (uint32_t s = 0; s < a.GetSubMeshCount(); ++s)
        EXPECT_EQ(std::memcmp(&a.GetSubMesh(s), &b.GetSubMesh(s), sizeof(SubMesh)), 0);
    const VertexData& va = a.GetVertexData();
    const VertexData& vb = b.GetVertexData();
    EXPECT_EQ(std::memcmp(va.GetChannels(), vb.GetChannels(), sizeof(ChannelInfo) * kVertexChannelCount), 0);
    EXPECT_EQ(std::memcmp(va.GetStreams(), vb.GetStreams(), sizeof(StreamInfo) * kMaxVertexStreams), 0);
    ASSERT_EQ(va.GetDataSize(), vb.GetDataSize());
    EXPECT_EQ(std::memcmp(va.GetDataPtr(), vb.GetDataPtr(), va.GetDataSize()), 0);
    ASSERT_EQ(a.GetSkin().size(), b.GetSkin().size());
    // An empty array may have no storage, and memcmp must not get a null pointer even for zero
    // bytes.
    if (!a.GetSkin().empty())
    {
        EXPECT_EQ(std::memcmp(a.GetSkin().data(), b.GetSkin().data(), a.GetSkin().size() * sizeof(BoneInfluence)), 0);
    }
    ASSERT_EQ(a.GetBindposes().size(), b.GetBindposes().size());
    EXPECT_EQ(a.GetLocalAABB(), b.GetLocalAABB());
}

// Describes the mesh without writing its data. The root node is opened by hand and must stay open
// while the mesh adds its fields, so that they become its children.
TypeTree TreeOf(Mesh& mesh)
{
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0, nullptr, 0);
    transfer.AddNode("Base", "Mesh", nullptr, 0);
    mesh.TransferTypeTree(transfer);
    transfer.EndNode();
    return tree;
}

std::string Describe(const TypeTree& node, int depth = 0)
{
    std::string out = std::string(depth, ' ') + node.m_Type.c_str() + " " + node.m_Name.c_str() + " " +
                      std::to_string(node.m_ByteSize) + " " + std::to_string(node.m_MetaFlag) + " v" +
                      std::to_string(node.m_Version) + "\n";
    for (const TypeTree& child : node.m_Children)
        out += Describe(child, depth + 1);
    return out;
}

// Searches depth first, a node before its children, and the first match wins. The result points
// into the tree passed in, which must outlive it, so a temporary tree will not do. Null means that
// no node has the name.
const TypeTree* Find(const TypeTree& node, const char* name)
{
    if (node.m_Name == name)
        return &node;
    for (const TypeTree& child : node.m_Children)
        if (const TypeTree* found = Find(child, name))
            return found;
    return nullptr;
}
} // namespace

TEST(MeshSerialization, UncompressedMeshReadsBackIdentical)
{
    Mesh* mesh = RichMesh();
    // Being skinned moves the texture coordinates into stream 1, so this round trip covers a
    // vertex buffer of two streams.
    EXPECT_EQ(mesh->GetVertexData().GetStream(1).channelMask, uint32_t(kVertexChannelTexCoord0Mask));
    dynamic_array<uint8_t> bytes = Write(*mesh);
    Mesh* back = Read(bytes);
    EXPECT_STREQ(back->GetName(), "Rich");
    ExpectSameBytes(*mesh, *back);
    EXPECT_EQ(back->GetBindposes()[1].GetPosition(), Vector3f(1, 2, 3));
    DestroyObjectNow(back);
    DestroyObjectNow(mesh);
}

TEST(MeshSerialization, CompressedMeshWritesItsPackedFormOnly)
{
    Mesh* plain = RichMesh();
    Mesh* mesh = RichMesh();
    mesh->SetMeshCompression(2);
    dynamic_array<uint8_t> plainBytes = Write(*plain);
    dynamic_array<uint8_t> bytes = Write(*mesh);
    EXPECT_EQ(Describe(TreeOf(*plain)), Describe(TreeOf(*mesh))); // the description never depends on the data
    // After name (4 + 4), submeshes (4 + 2 x 44), shapes (4), shape vertices (4), settings (8): the index byte count.
    const size_t indexAt = 8 + 4 + 2 * 44 + 4 + 4 + 8;
    // indexAt is 8 + 4 + 88 + 4 + 4 + 8 = 116. In the plain stream that word is 18, for nine
    // 16-bit indices. In the compressed stream the index bytes are empty, so the skin count
    // follows at 120 and the bind pose count at 124.
    uint32_t count;
    std::memcpy(&count, plainBytes.data() + indexAt, 4);
    EXPECT_EQ(count, 18u);
    std::memcpy(&count, bytes.data() + indexAt, 4);
    EXPECT_EQ(count, 0u);
    std::memcpy(&count, bytes.data() + indexAt + 4, 4);
    EXPECT_EQ(count, 0u); // no skin
    std::memcpy(&count, bytes.data() + indexAt + 8, 4);
    EXPECT_EQ(count, 2u); // the bind poses in full

    Mesh* back = Read(bytes);
    EXPECT_EQ(std::vector<uint16_t>(back->GetIndexBuffer().begin(), back->GetIndexBuffer().end()),
              std::vector<uint16_t>(plain->GetIndexBuffer().begin(), plain->GetIndexBuffer().end()));
    ASSERT_EQ(back->GetVertexCount(), 6u);
    std::vector<Vector3f> p0(6), p1(6);
    plain->CopyVertices(p0.data());
    back->CopyVertices(p1.data());
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(Magnitude(p0[i] - p1[i]), 1e-3f);
    ASSERT_EQ(back->GetSkin().size(), 6u);
    // Packed weights count in steps of 1/31, cut down to whole steps, and the last one takes the
    // rest. For two halves, 15.5 is cut to 15 and 31 - 15 = 16 is left. For four quarters, 7.75 is
    // cut to 7 three times and 31 - 21 = 10 is left.
    EXPECT_FLOAT_EQ(back->GetSkin()[0].weight[0], 15 / 31.0f);
    EXPECT_FLOAT_EQ(back->GetSkin()[0].weight[1], 16 / 31.0f);
    EXPECT_FLOAT_EQ(back->GetSkin()[5].weight[2], 7 / 31.0f);
    EXPECT_FLOAT_EQ(back->GetSkin()[5].weight[3], 10 / 31.0f);
    EXPECT_EQ(back->GetSkin()[5].boneIndex[3], 0);
    StrideIterator<Vector3f> n = back->GetVertexData().ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    EXPECT_NEAR(n[0].z, 0.8f, 0.02f);
    EXPECT_EQ(back->GetBindposes().size(), 2u);

    // A clone keeps everything exactly.
    dynamic_array<uint8_t> cloneBytes = Write(*mesh, kTransferObjectStateOnly);
    // With this flag the exact data is written although compression is set, so the byte comparison
    // can hold. Read needs the same flag to expect that form.
    Mesh* clone = Read(cloneBytes, kTransferObjectStateOnly);
    ExpectSameBytes(*mesh, *clone);
    for (Mesh* m : {plain, mesh, back, clone})
        DestroyObjectNow(m);
}

TEST(MeshSerialization, TypeTreeShapeAndFlags)
{
    Mesh* mesh = NewMesh();
    const TypeTree tree = TreeOf(*mesh);
    EXPECT_EQ(tree.m_Version, 8);
    const TypeTree* sub = Find(tree, "m_SubMeshes");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_MetaFlag & 1, 1u);
    // Searched below the submesh array, since a search from the root could meet the element of
    // another array first.
    const TypeTree* data = Find(*sub, "data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data->m_Type.c_str()), "SubMesh");
    EXPECT_EQ(data->m_Version, 2);
    const TypeTree* center = Find(tree, "m_Center");
    ASSERT_NE(center, nullptr);
    EXPECT_EQ(std::string(center->m_Type.c_str()), "Vector3f");
    EXPECT_NE(center->m_MetaFlag & 0x200000u, 0u);
    const TypeTree* bytes = Find(tree, "m_DataSize");
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes->m_Type.c_str()), "TypelessData");
    DestroyObjectNow(mesh);
}

TEST(MeshSerialization, BlendShapeElementsFollowOneAnother)
{
    Mesh* mesh = NewMesh();
    dynamic_array<uint8_t> bytes = Write(*mesh);
    // Two shapes go in through the reader: name (4), one submesh (4 + 44), then the shapes.
    const size_t shapesAt = 4 + 4 + 44;
    std::vector<uint8_t> edited(bytes.begin(), bytes.begin() + shapesAt);
    auto put32 = [&](uint32_t v)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
        edited.insert(edited.end(), b, b + 4);
    };
    put32(2);
    // The names differ in length so that the padding differs. The first shape starts at 52 + 4 =
    // 56, and its name ends at 61 and is padded to 64. The element is 42 bytes long, so the second
    // starts at 98; its name ends at 104 and needs no padding.
    for (const char* name : {"a", "bc"})
    {
        const size_t start = edited.size();
        put32(uint32_t(std::strlen(name)));
        edited.insert(edited.end(), name, name + std::strlen(name));
        while (edited.size() % 4) // the stream aligns, not the element
            edited.push_back(0);
        for (int i = 0; i < 8; ++i)
            put32(0);
        edited.push_back(1);
        edited.push_back(0);
        if (std::string(name) == "a")
        {
            EXPECT_EQ(edited.size() - start, 4u + 1 + 3 + 8 + 24 + 2); // the next name count follows directly
        }
    }
    while (edited.size() % 4)
        edited.push_back(0);
    // Skips the four bytes of the empty shape count, which the 2 written above replaces.
    edited.insert(edited.end(), bytes.begin() + shapesAt + 4, bytes.end());
    dynamic_array<uint8_t> input;
    input.assign(edited.begin(), edited.end());
    Mesh* back = Read(input);
    dynamic_array<uint8_t> again = Write(*back);
    ASSERT_EQ(again.size(), edited.size());
    for (size_t i = 0; i < edited.size(); ++i)
        ASSERT_EQ(again[i], edited[i]) << "byte " << i;
    EXPECT_TRUE(back->GetVertexData().StreamsCompatible(kSkinnedStreamLayout) || back->GetVertexCount() == 0);
    DestroyObjectNow(back);
    DestroyObjectNow(mesh);
}

TEST(MeshSerialization, StoredLayoutIsRecomputedAndBadPartsDropped)
{
    Mesh* mesh = RichMesh();
    dynamic_array<uint8_t> bytes = Write(*mesh);
    // The stored stream 1 offset and stride lie: the reader lays the streams out itself.
    std::vector<uint8_t> streams;
    // Rebuilds the stored stream records, 12 bytes each: four for the mask, four for the offset,
    // then stride, divider and two of padding. The low bytes are enough for a mesh this small.
    for (int k = 0; k < kMaxVertexStreams; ++k)
    {
        const StreamInfo& info = mesh->GetVertexData().GetStream(k);
        const uint8_t record[12] = {uint8_t(info.channelMask),
                                    0,
                                    0,
                                    0,
                                    uint8_t(info.offset),
                                    uint8_t(info.offset >> 8),
                                    0,
                                    0,
                                    info.stride,
                                    info.dividerOp,
                                    0,
                                    0};
        streams.insert(streams.end(), record, record + 12);
    }
    // Found by content, so the test does not depend on the lengths of the fields in front of the
    // records.
    uint8_t* at = std::search(bytes.begin(), bytes.end(), streams.begin(), streams.end());
    ASSERT_NE(at, bytes.end());
    at[12 + 4] = 99; // stream 1 offset
    at[12 + 8] = 3;  // stream 1 stride
    Mesh* back = Read(bytes);
    EXPECT_EQ(back->GetVertexData().GetStream(1).offset, mesh->GetVertexData().GetStream(1).offset);
    // Two floats of a texture coordinate make 8 bytes, computed from the channels and not taken
    // from the 3 in the stream.
    EXPECT_EQ(back->GetVertexData().GetStream(1).stride, 8);
    EXPECT_EQ(back->GetVertexData().GetStream(0).channelMask, 3u);
    DestroyObjectNow(back);

    // An odd index byte count and bone weights of another count.
    Mesh* broken = NewMesh();
    const Vector3f v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    broken->SetVertices(v, 3);
    const int32_t tri[3] = {0, 1, 2};
    broken->SetSubMeshIndices(tri, 3, 0, kMeshTopologyTriangles);
    dynamic_array<uint8_t> good = Write(*broken);
    const size_t indexAt = 4 + 4 + 44 + 4 + 4 + 8;
    // Three indices take 6 bytes. Both 5 and 6 are padded to 8, so the fields that follow are
    // still read at their places and the vertex count comes back as 3.
    uint32_t count = 5;
    std::memcpy(good.data() + indexAt, &count, 4);
    {
        ReportCapture capture;
        Mesh* read = Read(good);
        // One damaged count leads to two reports: the index buffer is emptied, and then the
        // submesh's three indices reach past the empty buffer, so its index count becomes 0 as
        // well.
        EXPECT_EQ(capture.Count("an index buffer of an odd byte count"), 1);
        EXPECT_EQ(capture.Count("a submesh past its index buffer"), 1);
        EXPECT_TRUE(read->GetIndexBuffer().empty());
        EXPECT_EQ(read->GetSubMesh(0).indexCount, 0u);
        EXPECT_EQ(read->GetVertexCount(), 3u);
        DestroyObjectNow(read);
    }
    DestroyObjectNow(broken);
    DestroyObjectNow(mesh);
}

TEST(CompressedMesh, QuantisedValuesAndChecks)
{
    Mesh* mesh = NewMesh();
    const Vector3f v[2] = {{0, 0, 0}, {1, 1, 1}};
    const Vector3f n[2] = {Normalize(Vector3f(0.8f, 0.8f, 0.01f)), Vector3f(0.6f, 0.8f, 0)};
    mesh->SetVertices(v, 2);
    mesh->SetNormals(n, 2);
    CompressedMesh packed;
    packed.Compress(*mesh, 1);
    // Force the renormalising branch: x and y that overshoot the unit circle.
    const float xy[4] = {0.8f, 0.8f, 0.6f, 0.8f};
    // Replaces the normals that Compress packed. For (0.8, 0.8) the squares add up to 1.28, which
    // leaves nothing for z, so z becomes 0 and x and y are divided by the root of 1.28: 0.8 /
    // 1.1314 = 0.7071. The second pair lies on the circle, as 0.36 + 0.64 = 1.
    PackedBitVector::PackFloats(packed.m_Normals, xy, 2, 8, 2, 8, false);
    Mesh* back = NewMesh();
    packed.Decompress(*back);
    StrideIterator<Vector3f> out = back->GetVertexData().ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    EXPECT_NEAR(out[0].x, 0.7071f, 0.01f);
    EXPECT_NEAR(out[0].y, 0.7071f, 0.01f);
    EXPECT_EQ(out[0].z, 0.0f);

    // Sizes that do not fit the vertex count are reported and left out.
    packed.m_Colors.m_NumItems = 7;
    packed.m_Vertices.m_Data.resize_uninitialized(1);
    ReportCapture capture;
    Mesh* bad = NewMesh();
    packed.Decompress(*bad);
    EXPECT_EQ(capture.Count("has vertices of the wrong size"), 1);
    EXPECT_EQ(bad->GetVertexCount(), 0u);
    for (Mesh* m : {mesh, back, bad})
        DestroyObjectNow(m);
}

TEST(MeshSerialization, IndicesPastTheVerticesOrTheirSubmeshRangeAreRefused)
{
    Mesh* mesh = NewMesh();
    const Vector3f v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(v, 3);
    const int32_t tri[3] = {0, 1, 2};
    mesh->SetSubMeshIndices(tri, 3, 0, kMeshTopologyTriangles);
    const dynamic_array<uint8_t> good = Write(*mesh);
    // Empty name, one submesh of 44 bytes (its vertex range 12 bytes in), no
    // shapes, the settings; then the index bytes' count and the indices.
    const size_t vertexRangeAt = 8 + 12, indicesAt = 4 + 4 + 44 + 4 + 4 + 8 + 4;
    // A case overwrites a few bytes at one offset. The indices start at 72 and take two bytes
    // each, so indicesAt + 4 is the third one. The submesh's first vertex is at 20 and its vertex
    // count at 24. Zero bytes marks the unchanged stream, which must load without a report.
    struct Case
    {
        const char* what;
        size_t at;
        uint64_t value; // little-endian, its first bytes written
        int bytes;
    } const cases[] = {
        {"as written", 0, 0, 0},
        {"an index equal to the vertex count", indicesAt + 4, 3, 2},
        {"the largest index", indicesAt + 2, 0xFFFF, 2},
        {"an index below its submesh's first vertex", vertexRangeAt, 1 | uint64_t(2) << 32, 8},
        {"an index past its submesh's last vertex", vertexRangeAt + 4, 2, 4},
        {"a submesh range past the vertices", vertexRangeAt + 4, 4, 4},
        {"a first vertex that wraps the range", vertexRangeAt, 0xFFFFFFFFu, 4},
    };
    // First vertex 1 with count 2 leaves index 0 below the range. Count 2 from vertex 0 ends at
    // vertex 1, so index 2 is past it, and count 4 goes past the three vertices. A first vertex of
    // 0xFFFFFFFF plus 3 wraps to 2 in 32 bits, which a check of the sum alone would accept.
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.at, &c.value, size_t(c.bytes));
        ReportCapture capture;
        Mesh* read = Read(bytes);
        const bool refused = c.bytes != 0;
        EXPECT_EQ(capture.Count("The mesh '' has indices past its vertices; its indices are dropped"), refused ? 1 : 0)
            << c.what;
        EXPECT_EQ(read->GetIndexBuffer().size(), refused ? 0u : 3u) << c.what;
        EXPECT_EQ(read->GetSubMesh(0).indexCount, refused ? 0u : 3u) << c.what;
        EXPECT_EQ(read->GetSubMesh(0).vertexCount, refused ? 0u : 3u) << c.what;
        EXPECT_EQ(read->GetVertexCount(), 3u) << c.what;
        DestroyObjectNow(read);
    }
    DestroyObjectNow(mesh);
}

// A stored topology the device has no primitive for draws nothing (it is not
// taken for triangles), and stored bone weights that are not finite or below
// 0 are read as 0, each with one report.
TEST(MeshSerialization, UnknownTopologiesAndBadBoneWeightsAreRefused)
{
    Mesh* mesh = NewMesh();
    const Vector3f v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(v, 3);
    const int32_t tri[3] = {0, 1, 2};
    mesh->SetSubMeshIndices(tri, 3, 0, kMeshTopologyTriangles);
    // 0.3125 is 5/16 and 1 - 0.3125 is 0.6875. Both are exact in binary, so the byte search and
    // the equality checks need no tolerance.
    const float kMarker = 0.3125f; // found in the bytes, then overwritten
    BoneInfluence weights[3] = {{{kMarker, 1 - kMarker, 0, 0}, {0, 1, 0, 0}},
                                {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 3));
    const dynamic_array<uint8_t> good = Write(*mesh);
    const size_t topologyAt = 8 + 8; // name, submesh count, first byte, index count
    {
        dynamic_array<uint8_t> bytes = good;
        const int32_t unknown = 99;
        std::memcpy(bytes.data() + topologyAt, &unknown, 4);
        ReportCapture capture;
        Mesh* read = Read(bytes);
        EXPECT_EQ(capture.Count("The mesh '' has a submesh of an unknown topology (99); it draws nothing"), 1);
        // The submesh gets a known topology but loses its indices; with them it would be drawn as
        // a triangle.
        EXPECT_EQ(read->GetSubMesh(0).topology, int(kMeshTopologyTriangles));
        EXPECT_EQ(read->GetSubMesh(0).indexCount, 0u);
        EXPECT_EQ(read->CountTriangles(), 0);
        DestroyObjectNow(read);
    }
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -2.0f})
    {
        dynamic_array<uint8_t> bytes = good;
        // If the marker is not found, at + 4 ends up past the size, and the assertion stops the
        // test before the copy writes there.
        size_t at = 0;
        while (at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, &kMarker, 4) != 0)
            ++at;
        ASSERT_LE(at + 4, bytes.size());
        std::memcpy(bytes.data() + at, &bad, 4);
        ReportCapture capture;
        Mesh* read = Read(bytes);
        EXPECT_EQ(capture.Count("The mesh '' has 1 bone weights that are not finite or are below 0; they are read as 0"),
                  1)
            << bad;
        ASSERT_EQ(read->GetSkin().size(), 3u);
        EXPECT_EQ(read->GetSkin()[0].weight[0], 0.0f);
        EXPECT_EQ(read->GetSkin()[0].weight[1], 1 - kMarker);
        // The form with two influences divides by the sum of the weights, so one bad value left in
        // the skin would spread to both.
        const BoneInfluence2* two = static_cast<const BoneInfluence2*>(read->GetSkinInfluence(2));
        ASSERT_NE(two, nullptr);
        for (int w = 0; w < 2; ++w)
            EXPECT_TRUE(std::isfinite(two[0].weight[w])) << bad;
        DestroyObjectNow(read);
    }
    DestroyObjectNow(mesh);
}
