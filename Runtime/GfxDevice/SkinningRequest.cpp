#include "Runtime/GfxDevice/SkinningRequest.h"
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Vector3.h"

Matrix4x4f* SkinningRequest::AllocateBones(int count)
{
    RAROD_FREE(kMemSkinning, boneMatrices);
    boneMatrices = (Matrix4x4f*)RAROD_MALLOC_ALIGNED(kMemSkinning, sizeof(Matrix4x4f) * size_t(count), 16);
    boneCount = count;
    return boneMatrices;
}

void SkinningRequest::Release(SkinningRequest& request)
{
    RAROD_FREE(kMemSkinning, request.boneMatrices);
    request.boneMatrices = nullptr;
    request.boneCount = 0;
}

namespace
{
struct Weighted
{
    int count = 0;
    float weight[4];
    int32_t index[4];
};

Weighted InfluenceOf(const SkinningRequest& r, int vertex)
{
    Weighted w;
    switch (r.bonesPerVertex)
    {
    case 1:
        w.count = 1;
        w.weight[0] = 1.0f;
        w.index[0] = static_cast<const BoneInfluence1*>(r.influences)[vertex].boneIndex;
        break;
    case 2:
    {
        const BoneInfluence2& b = static_cast<const BoneInfluence2*>(r.influences)[vertex];
        w.count = 2;
        std::memcpy(w.weight, b.weight, sizeof(b.weight));
        std::memcpy(w.index, b.boneIndex, sizeof(b.boneIndex));
        break;
    }
    case 4:
    {
        const BoneInfluence4& b = static_cast<const BoneInfluence4*>(r.influences)[vertex];
        w.count = 4;
        std::memcpy(w.weight, b.weight, sizeof(b.weight));
        std::memcpy(w.index, b.boneIndex, sizeof(b.boneIndex));
        break;
    }
    }
    return w;
}

Vector3f ReadVector(const uint8_t* p)
{
    float v[3];
    std::memcpy(v, p, sizeof(v));
    return Vector3f(v[0], v[1], v[2]);
}

void WriteVector(uint8_t* p, const Vector3f& v)
{
    const float f[3] = {v.x, v.y, v.z};
    std::memcpy(p, f, sizeof(f));
}
} // namespace

bool SkinVertices(const SkinningRequest& r)
{
    if (r.source == nullptr || r.destination == nullptr || r.influences == nullptr || r.boneMatrices == nullptr ||
        (r.bonesPerVertex != 1 && r.bonesPerVertex != 2 && r.bonesPerVertex != 4))
        return false;
    const uint32_t needed = 12u + (r.skinNormals ? 12u : 0u) + (r.skinTangents ? 16u : 0u);
    if (r.sourceStride < needed || r.destinationStride < needed)
        return false;
    for (int v = 0; v < r.vertexCount; ++v)
    {
        const Weighted w = InfluenceOf(r, v);
        for (int i = 0; i < w.count; ++i)
            if (w.index[i] < 0 || w.index[i] >= r.boneCount)
                return false;
    }
    for (int v = 0; v < r.vertexCount; ++v)
    {
        const uint8_t* src = r.source + size_t(v) * r.sourceStride;
        uint8_t* dst = static_cast<uint8_t*>(r.destination) + size_t(v) * r.destinationStride;
        const Weighted w = InfluenceOf(r, v);
        const Vector3f position = ReadVector(src);
        Vector3f p(0, 0, 0), n(0, 0, 0), t(0, 0, 0);
        const Vector3f normal = r.skinNormals ? ReadVector(src + 12) : Vector3f(0, 0, 0);
        const uint32_t tangentOffset = r.skinNormals ? 24u : 12u;
        const Vector3f tangent = r.skinTangents ? ReadVector(src + tangentOffset) : Vector3f(0, 0, 0);
        for (int i = 0; i < w.count; ++i)
        {
            const Matrix4x4f& m = r.boneMatrices[w.index[i]];
            p += m.MultiplyPoint3(position) * w.weight[i];
            if (r.skinNormals)
                n += m.MultiplyVector3(normal) * w.weight[i];
            if (r.skinTangents)
                t += m.MultiplyVector3(tangent) * w.weight[i];
        }
        WriteVector(dst, p);
        if (r.skinNormals)
            WriteVector(dst + 12, n);
        if (r.skinTangents)
        {
            WriteVector(dst + tangentOffset, t);
            std::memcpy(dst + tangentOffset + 12, src + tangentOffset + 12, sizeof(float)); // handedness
        }
    }
    return true;
}
