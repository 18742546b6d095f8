// Mesh::CombineMeshes: several meshes, each under its own transform, into one.
#include <vector>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// With at most 65535 vertices the highest index is 65534, which still fits a uint16_t.
const uint32_t kMaxCombinedVertices = 65535; // the indices are 16-bit

bool IsIdentityTilingOffset(const Vector4f& v)
{
    return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f;
}

// A float channel of a readable mesh, or a null iterator when it is absent.
template <class T> StrideIterator<T> FloatChannel(const Mesh& mesh, int channel)
{
    // A channel stored in another format counts as absent, because the typed iterator would read
    // its bytes as floats. The caller then writes that channel's default value for each vertex.
    const VertexData& data = mesh.GetVertexData();
    if (!data.HasChannel(channel) || data.GetChannel(channel).format != kChannelFormatFloat)
        return StrideIterator<T>();
    return data.ChannelIteratorAs<T>(channel);
}

// How one instance's normals and tangent directions are turned. When nonUniform is set the matrix
// does not keep lengths, so Direction has to normalize its result.
struct InstanceSpace
{
    Matrix3x3f normalMatrix;
    bool nonUniform = false;
};

// Picks the matrix by the kind of scale. For a non-uniform scale such as (2, 1, 1), the inverse
// transpose keeps normals at right angles to the surface: (0.707, 0.707, 0) becomes (0.354, 0.707,
// 0), and Direction normalizes it to (0.447, 0.894, 0). Otherwise dividing the scale out is
// enough.
InstanceSpace NormalSpace(const Matrix4x4f& transform)
{
    InstanceSpace space;
    float uniformScale = 1.0f;
    const int kind = ClassifyMatrixScale(transform, uniformScale, 1e-5f);
    space.normalMatrix = Matrix3x3f(transform);
    space.nonUniform = kind == kNonUniformScaleTransform;
    if (space.nonUniform)
        space.normalMatrix.InvertTranspose();
    else
    {
        Matrix3x3f inverseScale;
        // With a uniform scale of 2 the 3x3 part is multiplied by 0.5, so a unit normal stays at
        // unit length and Direction can skip the normalize.
        inverseScale.SetScale(Vector3f(1.0f / uniformScale, 1.0f / uniformScale, 1.0f / uniformScale));
        space.normalMatrix.MultiplyBy(inverseScale);
    }
    return space;
}

Vector3f Direction(const InstanceSpace& space, const Vector3f& d)
{
    const Vector3f t = space.normalMatrix.MultiplyVector3(d);
    return space.nonUniform ? NormalizeSafe(t) : t;
}
} // namespace

// Works in three passes: check the instances and gather the channel set, copy the vertices into
// temporary arrays, then build the index lists. This mesh is cleared only after that, so the early
// returns leave its contents as they were.
void Mesh::CombineMeshes(const CombineInstance* instances, size_t count, bool mergeSubMeshes, bool useMatrices)
{
    if (!IsScriptAccessible())
    {
        ErrorStringMsg("Cannot combine into mesh that does not allow access: %s", GetName());
        return;
    }
    // The later passes skip by these flags alone, so both visit the same instances in the same
    // order and their vertex offsets agree.
    std::vector<bool> valid(count, false);
    uint32_t channels = kVertexChannelVertexMask;
    bool anySkin = false;
    size_t vertexTotal = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& in = instances[i];
        if (in.mesh == nullptr)
        {
            WarningStringMsg("Combine mesh instance %zu is null.", i);
            continue;
        }
        // A null mesh or a bad submesh index only skips its instance, while an unreadable mesh or
        // this mesh itself as input ends the whole call. The negative test comes first because the
        // cast would turn -1 into a huge number.
        if (in.subMeshIndex < 0 || uint32_t(in.subMeshIndex) >= in.mesh->GetSubMeshCount())
        {
            WarningStringMsg("Submesh index %d is invalid for mesh %s.", in.subMeshIndex, in.mesh->GetName());
            continue;
        }
        if (!in.mesh->IsScriptAccessible())
        {
            ErrorStringMsg("Cannot combine mesh that does not allow access: %s", in.mesh->GetName());
            return;
        }
        if (in.mesh == this)
        {
            ErrorStringMsg("Cannot combine into a mesh that is also in the CombineInstances input: %s", GetName());
            return;
        }
        if (in.mesh->GetVertexCount() == 0)
            continue;
        valid[i] = true;
        const uint32_t mask = in.mesh->GetChannelMask();
        // The result has a channel as soon as one valid instance has it. Instances without it are
        // filled with defaults below, so that each array ends up with one entry per vertex.
        channels |= mask & (kVertexChannelNormalMask | kVertexChannelTangentMask | kVertexChannelTexCoord0Mask |
                            kVertexChannelColorMask | kVertexChannelTexCoord1Mask);
        // A lightmap rectangle has to be baked into the second UV set, so that set is needed even
        // when no source mesh has one.
        if (!IsIdentityTilingOffset(in.lightmapTilingOffset))
            channels |= kVertexChannelTexCoord1Mask;
        // Weights without bind poses, or the reverse, do not count as skin.
        anySkin |= !in.mesh->GetSkin().empty() && !in.mesh->GetBindposes().empty();
        vertexTotal += in.mesh->GetVertexCount();
    }
    // Summed counts beyond the 16-bit indices are refused before anything changes.
    if (vertexTotal > kMaxCombinedVertices)
    {
        ReportError("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return;
    }

    const uint32_t n = uint32_t(vertexTotal);
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uv0, uv1;
    std::vector<ColorRGBA32> colors;
    std::vector<BoneInfluence> skin;
    std::vector<Matrix4x4f> bindposes;
    positions.reserve(n);
    for (size_t i = 0; i < count; ++i)
    {
        if (!valid[i])
            continue;
        const CombineInstance& in = instances[i];
        const Mesh& m = *in.mesh;
        const uint32_t vertices = m.GetVertexCount();
        const InstanceSpace space = NormalSpace(in.transform);
        const StrideIterator<Vector3f> srcPos = FloatChannel<Vector3f>(m, kVertexChannelVertex);
        const StrideIterator<Vector3f> srcNormal = FloatChannel<Vector3f>(m, kVertexChannelNormal);
        const StrideIterator<Vector4f> srcTangent = FloatChannel<Vector4f>(m, kVertexChannelTangent);
        const StrideIterator<Vector2f> srcUv0 = FloatChannel<Vector2f>(m, kVertexChannelTexCoord0);
        StrideIterator<Vector2f> srcUv1 = FloatChannel<Vector2f>(m, kVertexChannelTexCoord1);
        // The first UV set stands in for a missing second one; if both are missing, the vertices
        // start from (0, 0).
        if (srcUv1.IsNull())
            srcUv1 = srcUv0;
        std::vector<ColorRGBA32> meshColors;
        if (m.GetVertexData().HasChannel(kVertexChannelColor))
        {
            meshColors.resize(vertices);
            m.GetColors32(meshColors.data());
        }
        const Vector4f& st = in.lightmapTilingOffset;
        const bool tiled = !IsIdentityTilingOffset(st);
        // The bind poses of earlier instances come first in the combined list, so this instance's
        // bones move up by their number. After a mesh with 20 bind poses, bone 3 becomes bone 23.
        const uint32_t boneOffset = uint32_t(bindposes.size());
        const bool meshSkin = !m.GetSkin().empty() && !m.GetBindposes().empty();
        // All vertices of the mesh are copied, not just those its chosen submesh uses, which lets
        // the index pass get by with one offset per instance.
        for (uint32_t v = 0; v < vertices; ++v)
        {
            const Vector3f p = srcPos.IsNull() ? Vector3f::zero : srcPos[v];
            positions.push_back(useMatrices ? in.transform.MultiplyPoint3(p) : p);
            if (channels & kVertexChannelNormalMask)
            {
                if (srcNormal.IsNull())
                    normals.push_back(Vector3f(0, 1, 0));
                else
                    normals.push_back(useMatrices ? Direction(space, srcNormal[v]) : srcNormal[v]);
            }
            if (channels & kVertexChannelTangentMask)
            {
                if (srcTangent.IsNull())
                    tangents.push_back(Vector4f(1, 0, 0, 1));
                else
                {
                    const Vector4f t = srcTangent[v];
                    const Vector3f xyz = useMatrices ? Direction(space, Vector3f(t.x, t.y, t.z)) : Vector3f(t.x, t.y, t.z);
                    // The fourth component is carried over as it is; only the first three form a
                    // direction.
                    tangents.push_back(Vector4f(xyz.x, xyz.y, xyz.z, t.w));
                }
            }
            if (channels & kVertexChannelTexCoord0Mask)
                uv0.push_back(srcUv0.IsNull() ? Vector2f(0, 0) : srcUv0[v]);
            if (channels & kVertexChannelTexCoord1Mask)
            {
                Vector2f uv = srcUv1.IsNull() ? Vector2f(0, 0) : srcUv1[v];
                // x and y of the rectangle scale and z and w shift: with (0.5, 0.5, 0.25, 0) the
                // UV (1, 1) lands at (0.75, 0.5).
                if (tiled)
                    uv = Vector2f(uv.x * st.x + st.z, uv.y * st.y + st.w);
                uv1.push_back(uv);
            }
            if (channels & kVertexChannelColorMask)
                colors.push_back(meshColors.empty() ? ColorRGBA32(255, 255, 255, 255) : meshColors[v]);
            if (anySkin)
            {
                // Vertices of an unskinned mesh get zeroed weights and indices, because the skin
                // array must match the vertex array once one instance is skinned.
                BoneInfluence b{};
                if (meshSkin)
                {
                    b = m.GetSkin()[v];
                    for (int k = 0; k < 4; ++k)
                        b.boneIndex[k] += int32_t(boneOffset);
                }
                skin.push_back(b);
            }
        }
        if (anySkin)
            bindposes.insert(bindposes.end(), m.GetBindposes().begin(), m.GetBindposes().end());
    }

    // Indices: each instance's triangles after the vertices of the earlier ones.
    std::vector<std::vector<uint16_t>> lists(count);
    // Grows by each valid mesh's full vertex count, matching the copy loop. If the first mesh has
    // 4 vertices, index 3 of the second becomes 7.
    uint32_t vertexOffset = 0;
    dynamic_array<int32_t> triangles(kMemGeometryTemp);
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& in = instances[i];
        if (!valid[i])
            continue;
        in.mesh->GetSubMeshTriangles(triangles, uint32_t(in.subMeshIndex));
        const bool mirrored = Matrix3x3f(in.transform).GetDeterminant() < 0.0f;
        std::vector<uint16_t>& out = lists[i];
        out.reserve(triangles.size());
        for (size_t k = 0; k < triangles.size(); ++k)
        {
            // Walking the list from its end turns 0 1 2 3 4 5 into 5 4 3 2 1 0: each triangle
            // keeps its corners but winds the other way.
            const int32_t index = triangles[mirrored ? triangles.size() - 1 - k : k];
            // The cast loses nothing for an index inside its own mesh, since the total was held to
            // kMaxCombinedVertices.
            out.push_back(uint16_t(uint32_t(index) + vertexOffset));
        }
        vertexOffset += in.mesh->GetVertexCount();
    }

    ClearContents(true);
    // The vertices must be in place before any indices are set, because SetIndicesWithOptions
    // rejects an index at or above the vertex count.
    ResizeVertexDataForSettings(n, channels);
    SetVertices(positions.data(), positions.size());
    if (!normals.empty())
        SetNormals(normals.data(), normals.size());
    if (!tangents.empty())
        SetTangents(tangents.data(), tangents.size());
    if (!uv0.empty())
        SetUvChannel(0, uv0.data(), uv0.size());
    if (!uv1.empty())
        SetUvChannel(1, uv1.data(), uv1.size());
    if (!colors.empty())
        SetColors32(colors.data(), colors.size());
    if (anySkin)
    {
        SetBoneWeights(skin.data(), skin.size());
        SetBindposes(bindposes.data(), bindposes.size());
    }
    if (mergeSubMeshes)
    {
        std::vector<uint16_t> all;
        for (const std::vector<uint16_t>& list : lists)
            all.insert(all.end(), list.begin(), list.end());
        // The submesh has to exist first, as SetIndicesWithOptions refuses a number past the
        // count.
        SetSubMeshCount(1);
        SetIndicesWithOptions(all.data(), uint32_t(all.size()), 0, kMeshTopologyTriangles, kMeshIndicesAreUInt16);
    }
    else
    {
        // Submesh i belongs to instance i. Skipped instances keep an empty list and so an empty
        // submesh, which leaves the numbering of the others unchanged.
        SetSubMeshCount(uint32_t(count));
        for (size_t i = 0; i < count; ++i)
            SetIndicesWithOptions(lists[i].data(), uint32_t(lists[i].size()), uint32_t(i), kMeshTopologyTriangles,
                                  kMeshIndicesAreUInt16);
    }
    RecalculateBounds();
    UpdateVertexLayout();
}
