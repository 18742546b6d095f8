#pragma once
// A mesh with blend shapes for the animation tests.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

// An empty mesh that carries shapes "a", "b", "c": blend shapes only come
// in through the mesh's file form, so they are spliced into it.
inline Mesh* MeshWithThreeBlendShapes()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer write(0);
    write.SetWriter(writer);
    mesh->TransferWrite(write);
    EXPECT_TRUE(write.Finish());
    // The empty name (4) and one empty submesh (4 + 44), then the shape count.
    const size_t shapesAt = 4 + 4 + 44;
    std::vector<uint8_t> edited(bytes.begin(), bytes.begin() + shapesAt);
    auto put32 = [&](uint32_t v)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
        edited.insert(edited.end(), b, b + 4);
    };
    put32(3);
    for (const char* name : {"a", "b", "c"})
    {
        put32(1);
        edited.push_back(uint8_t(name[0]));
        while (edited.size() % 4)
            edited.push_back(0);
        for (int i = 0; i < 8; ++i) // first vertex, vertex count, the two box deltas
            put32(0);
        edited.push_back(0);
        edited.push_back(0);
    }
    while (edited.size() % 4)
        edited.push_back(0);
    edited.insert(edited.end(), bytes.begin() + shapesAt + 4, bytes.end());
    dynamic_array<uint8_t> input;
    input.assign(edited.begin(), edited.end());
    MemoryCacheReader reader(input);
    StreamReadTransfer read(0);
    read.SetReader(reader, 0, input.size());
    mesh->TransferRead(read);
    EXPECT_FALSE(read.IsOutOfRange());
    read.Finish();
    EXPECT_EQ(mesh->GetBlendShapes().size(), 3u);
    return mesh;
}
