#pragma once
// The quantised form a mesh with mesh compression is stored in: positions,
// uvs, normals and tangents as few-bit floats (normals and tangents keep x,
// y and the signs), colours, triangles, bone weights (in 31sts) and bone
// indices as packed integers.
#include "Runtime/Meshes/PackedBitVector.h"

class Mesh;

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_BindPoses; // read when present, never written
    PackedFloatVector m_Normals;
    PackedIntVector m_NormalSigns;
    PackedFloatVector m_Tangents;
    PackedIntVector m_TangentSigns;
    PackedIntVector m_Weights;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    PackedIntVector m_Colors;

    static const char* GetTypeString() { return "CompressedMesh"; }
    static constexpr bool MightContainPPtr() { return false; }

    // Levels 1 to 3 (any other level packs with 0 bits).
    void Compress(Mesh& mesh, int level);
    // Rebuilds the mesh's vertex data, index buffer, bind poses and bone
    // weights; parts whose sizes do not fit the vertex count are reported
    // and left out.
    void Decompress(Mesh& mesh) const;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_BindPoses, "m_BindPoses");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_Colors, "m_Colors");
    }
};
