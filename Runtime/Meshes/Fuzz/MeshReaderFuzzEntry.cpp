/*
 * Loads a mesh from arbitrary bytes, wakes it, traps if its indices or submesh ranges reach past
 * its vertices, and then runs the common queries on it. Starting inputs come from small valid
 * meshes written at each compression setting, plus an empty one. Reading and writing both use
 * transfer flags 0, so the seeds have the layout that the input function reads.
 */
#include "Runtime/Meshes/Fuzz/MeshReaderFuzzEntry.h"
#include <cstdarg>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
Mesh* MakeMesh()
{
    // Allocated under kMemGeometry, the label the deletes below have to name.
    return RAROD_NEW(Mesh, kMemGeometry, kMemGeometry, kCreateObjectDefault);
}

std::vector<uint8_t> WriteMesh(Mesh& mesh)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(0);
    transfer.SetWriter(writer);
    mesh.TransferWrite(transfer);
    transfer.Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void DropOutput(int, const char*, va_list) {}

// The check on the reader's result, apart from the reader's own check. Its
// compares are no fuzzing signal; traced per index, they cost about an eighth
// of an input.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
bool IndicesBelow(const Mesh& mesh, uint32_t vertices)
{
    const uint16_t* indices = mesh.GetIndexBuffer().data();
    const size_t count = mesh.GetIndexBuffer().size();
    // Finds the largest index first and compares once. Indices 0, 5, 2 fail against 5 vertices and
    // pass against 6; no indices pass even against none.
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = indices[i] > largest ? indices[i] : largest;
    return count == 0 || largest < vertices;
}
} // namespace

void SilenceMeshReaderReports()
{
    SetConsoleOutputHook(&DropOutput);
}

int FuzzMeshReaderInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(data, data + size);
    Mesh* mesh = MakeMesh();
    {
        MemoryCacheReader reader(bytes);
        StreamReadTransfer transfer(0);
        transfer.SetReader(reader, 0, bytes.size());
        mesh->TransferRead(transfer);
        transfer.Finish();
    }
    mesh->AwakeAfterLoad(kDidLoadFromDisk);
    // What the device is handed never reaches past the vertices.
    const uint32_t vertices = mesh->GetVertexCount();
    if (!IndicesBelow(*mesh, vertices))
        __builtin_trap();
    // Widened to 64 bits so that a huge firstVertex cannot wrap round: 0xffffffff + 2 would be 1
    // in 32 bits and pass.
    for (uint32_t s = 0; s < mesh->GetSubMeshCount(); ++s)
        if (uint64_t(mesh->GetSubMesh(s).firstVertex) + mesh->GetSubMesh(s).vertexCount > vertices)
            __builtin_trap();
    // Everything a loaded mesh is asked for.
    dynamic_array<int32_t> triangles;
    // The results of these calls are dropped; they are made so that their reads and writes run on
    // the loaded data.
    mesh->GetAllTriangles(triangles);
    mesh->CountTriangles();
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    mesh->GetMaxBoneIndex();
    mesh->GetBonesBounds();
    mesh->GetSkinInfluence(2);
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> welded, remap;
    // False is an accepted outcome, for example for a mesh without vertices.
    ExtractCollisionData(*mesh, positions, welded, remap);
    RAROD_DELETE(mesh, kMemGeometry);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeMeshReaderSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    // Level 0 gives the seed without compression, 1 to 3 those with it.
    for (int level = 0; level <= 3; ++level)
    {
        Mesh* mesh = MakeMesh();
        Vector3f v[6];
        Vector2f uv[6];
        ColorRGBA32 colors[6];
        Vector4f tangents[6];
        BoneInfluence skin[6];
        for (int i = 0; i < 6; ++i)
        {
            v[i] = Vector3f(float(i), float(i % 2), float(i) * 0.25f);
            uv[i] = Vector2f(i * 0.5f, 1.0f - i * 0.125f);
            colors[i] = ColorRGBA32(uint8_t(40 * i), 7, 200, 255);
            tangents[i] = Vector4f(0, 0.6f, 0.8f, i % 2 ? 1.0f : -1.0f);
            // Only level 3 has a fourth weight, so its seed takes the path where the fourth bone
            // index is stored without a weight: 15, 7, 7 and a remainder of 2.
            skin[i] = BoneInfluence{{0.5f, 0.25f, 0.25f, level == 3 ? 0.125f : 0.0f}, {0, 1, 2, 1}};
        }
        mesh->SetVertices(v, 6);
        mesh->SetUvChannel(0, uv, 6);
        mesh->SetUvChannel(1, uv, 6);
        mesh->SetColors32(colors, 6);
        mesh->SetTangents(tangents, 6);
        mesh->RecalculateNormals();
        mesh->SetSubMeshCount(2);
        // One submesh is a list and the other a strip, so both topologies are covered.
        const int32_t a[6] = {0, 1, 2, 2, 1, 3}, strip[5] = {3, 4, 5, 4, 0};
        mesh->SetSubMeshIndices(a, 6, 0, kMeshTopologyTriangles);
        mesh->SetSubMeshIndices(strip, 5, 1, kMeshTopologyTriangleStrip);
        // Level 1 goes without weights, giving a seed that has bind poses but no skin.
        if (level != 1)
            mesh->SetBoneWeights(skin, 6);
        Matrix4x4f poses[3];
        for (Matrix4x4f& m : poses)
            m.SetIdentity();
        mesh->SetBindposes(poses, 3);
        mesh->SetMeshCompression(uint8_t(level));
        seeds.push_back(WriteMesh(*mesh));
        RAROD_DELETE(mesh, kMemGeometry);
    }
    // Covers the input with no vertices, indices or submeshes set.
    Mesh* empty = MakeMesh();
    seeds.push_back(WriteMesh(*empty));
    RAROD_DELETE(empty, kMemGeometry);
    return seeds;
}
