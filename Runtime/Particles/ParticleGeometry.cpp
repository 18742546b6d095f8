/*
 * Turns particle arrays into drawable vertices, either four-corner quads or copies of whole
 * meshes. GenerateQuads picks a writer by mode; each writer places corners in view space around
 * the particle and hands their directions to FinishCorners for colour, uv and normal.
 * SetupQuadAxesAndNormals has to fill the axes and normal weights before that, from the view
 * matrices already in the parameters. DrawMeshParticles works apart from the quads: it picks a
 * mesh per particle, fills shared dynamic buffer chunks with transformed vertices and draws each
 * chunk as it goes.
 */
#include "Runtime/Particles/ParticleGeometry.h"
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const Vector2f kPlainCorners[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)};

// Normal of a corner whose view-space offset direction is D.
inline Vector3f CornerNormal(const QuadGenerationParams& q, const Vector3f& D)
{
    // q.facing has already been through inverseView, so just the corner's part is converted here
    // before the two are added.
    return q.facing + q.inverseView.MultiplyVector3(D * q.cornerWeight);
}

// Colour, uv, next-frame tangent and normal of the four corners around their positions.
inline void FinishCorners(const QuadGenerationParams& q, const ParticleRenderArrays& a, size_t i,
                          const Vector3f directions[4], ParticleVertex* v)
{
    Vector2f uv[4], next[4];
    float blend = 0.0f;
    if (q.hasFrames)
    {
        // The whole part of f selects the tile and the fraction the blend towards the next: frame
        // 0.4 of 8 tiles gives f = 3.2, so tile 3 blends 0.2 into tile 4. The tangent carries the
        // next tile's uv and the blend.
        const float f = a.frame[i] * q.tileCount;
        const int n = int(f);
        blend = f - float(n);
        SheetTileCorners(q, n, uv);
        SheetTileCorners(q, n + 1, next);
    }
    else
        for (int k = 0; k < 4; ++k)
            uv[k] = next[k] = kPlainCorners[k];
    for (int k = 0; k < 4; ++k)
    {
        v[k].normal = CornerNormal(q, directions[k]);
        v[k].color = a.color[i];
        v[k].uv = uv[k];
        v[k].tangent = Vector4f(next[k].x, next[k].y, blend, 0.0f);
    }
}

inline float LimitedSize(const QuadGenerationParams& q, float size, float z)
{
    // The limit grows linearly with view-space z, so it is worked out per particle.
    return std::min(size, z * q.sizeSlope + q.sizeOffset);
}

void GenerateBillboardQuads(const QuadGenerationParams& q, const ParticleArrays& p, const ParticleRenderArrays& a,
                            size_t first, size_t end, ParticleVertex* out)
{
    for (size_t i = first; i < end; ++i, out += 4)
    {
        const Vector3f c = q.modelView.MultiplyPoint3(p.position[i]);
        const float h = LimitedSize(q, a.size[i], c.z) * 0.5f;
        const float co = std::cos(p.rotation[i]), si = std::sin(p.rotation[i]);
        // At rotation 0 these are (-1, 1) and (1, 1), and their negatives complete the square in
        // the order of the uv corners. Their components reach 1, so with h as half the size the
        // sides measure the full size.
        const Vector3f d0(si - co, si + co, 0.0f), d1(si + co, co - si, 0.0f);
        const Vector3f directions[4] = {d0, d1, -d0, -d1};
        for (int k = 0; k < 4; ++k)
            out[k].position = c + directions[k] * h;
        FinishCorners(q, a, i, directions, out);
    }
}

void GenerateStretchedQuads(const QuadGenerationParams& q, const ParticleArrays& p, const ParticleRenderArrays& a,
                            size_t first, size_t end, ParticleVertex* out)
{
    for (size_t i = first; i < end; ++i, out += 4)
    {
        const Vector3f c = q.modelView.MultiplyPoint3(p.position[i]);
        const float size = a.size[i];
        const float h = LimitedSize(q, size, c.z) * 0.5f;
        const Vector3f v = q.modelView.MultiplyVector3(p.velocity[i] + p.moduleVelocity[i]) -
                           q.cameraVelocity * q.cameraVelocityScale;
        const float v2 = SqrMagnitude(v);
        Vector3f tail = c, side(1, 0, 0);
        // Below this squared speed there is no usable direction: the tail stays on the centre and
        // the quad has no area.
        if (v2 > 0.00001f)
        {
            // The length comes to speed * velocityScale + lengthScale * size: speed 4, scales 0.5
            // and 2 and size 1 give 2 + 2 = 4. It uses the unlimited size; the limit applies to
            // the width.
            tail = c - v * (q.velocityScale + q.lengthScale * size / std::sqrt(v2));
            // The cross product is perpendicular to both ends as seen from the view origin, so the
            // quad's width turns towards the eye.
            Vector3f x = Cross(tail, c);
            float l = std::sqrt(x.x * x.x + x.y * x.y);
            if (!std::isfinite(l))
            {
                // A far or huge particle: the cross of its ends overflows, but
                // its direction is that of the ends scaled down.
                const float m = std::max({std::fabs(tail.x), std::fabs(tail.y), std::fabs(tail.z), std::fabs(c.x),
                                          std::fabs(c.y), std::fabs(c.z)});
                x = Cross(tail / m, c / m);
                l = std::sqrt(x.x * x.x + x.y * x.y);
            }
            // Motion straight along the line of sight gives l = 0; a zero side then collapses the
            // quad instead of dividing by 0.
            side = l > 0.0f && std::isfinite(l) ? Vector3f(x.x / l, x.y / l, 0.0f) : Vector3f(0, 0, 0);
        }
        out[0].position = c + side * h;
        out[1].position = tail + side * h;
        out[2].position = tail - side * h;
        out[3].position = c - side * h;
        const Vector3f directions[4] = {side, side, -side, -side};
        FinishCorners(q, a, i, directions, out);
    }
}

void GenerateAxisQuads(const QuadGenerationParams& q, const ParticleArrays& p, const ParticleRenderArrays& a,
                       size_t first, size_t end, ParticleVertex* out)
{
    for (size_t i = first; i < end; ++i, out += 4)
    {
        const Vector3f c = q.modelView.MultiplyPoint3(p.position[i]);
        const float h = LimitedSize(q, a.size[i], c.z) * 0.5f;
        // The added 45 degrees turn the axes into diagonals: at rotation 0, d1 points along axisA
        // + axisB and d2 along axisB - axisA, which keeps the corner order that the uvs expect.
        const float phi = p.rotation[i] + 0.7853982f;
        const float co = std::cos(phi), si = std::sin(phi);
        const Vector3f d1 = q.axisA * co + q.axisB * si;
        const Vector3f d2 = q.axisB * co - q.axisA * si;
        const Vector3f directions[4] = {d1, d2, -d1, -d2};
        for (int k = 0; k < 4; ++k)
            out[k].position = c + directions[k] * h;
        FinishCorners(q, a, i, directions, out);
    }
}
} // namespace

void SheetTileCorners(const QuadGenerationParams& q, int n, Vector2f out[4])
{
    // Tiles run left to right from the top row, while v grows upwards. On a 4 by 2 sheet n = 5 is
    // row 1, column 1, so uL = 0.25 and vB = 0.5 - 0.5 = 0. tilesX must not be 0.
    const int row = n / q.tilesX;
    const int column = n - row * q.tilesX;
    const float uL = float(column) * q.invTilesX;
    const float vB = (1.0f - q.invTilesY) - float(row) * q.invTilesY;
    out[0] = Vector2f(uL, vB + q.invTilesY);
    out[1] = Vector2f(uL + q.invTilesX, vB + q.invTilesY);
    out[2] = Vector2f(uL + q.invTilesX, vB);
    out[3] = Vector2f(uL, vB);
}

void SetupQuadAxesAndNormals(QuadGenerationParams& q, int mode, float normalDirection, bool meshCached)
{
    const Matrix4x4f& V = q.viewMatrix;
    q.axisA = q.axisB = Vector3f(0, 0, 0);
    if (mode == kParticleRenderHorizontal)
    {
        q.axisA = V.MultiplyVector3(Vector3f(-1, 0, 0));
        q.axisB = V.MultiplyVector3(Vector3f(0, 0, 1));
    }
    else if (mode == kParticleRenderVertical)
    {
        q.axisB = V.MultiplyVector3(Vector3f(0, 1, 0));
        const Vector3f b(V.Get(2, 0), V.Get(2, 1), V.Get(2, 2));
        // The horizontal axis is the view's z axis flattened to the ground and turned by 90
        // degrees, so the quad swings about world y. Looking straight up or down leaves l near 0,
        // and the zero axis gives a quad without area.
        const float l = std::sqrt(b.x * b.x + b.z * b.z);
        const Vector3f horizontal = l > 1e-5f ? Vector3f(b.z, 0.0f, -b.x) / l : Vector3f(0, 0, 0);
        q.axisA = V.MultiplyVector3(horizontal);
    }
    // normalDirection from 0 to 1 maps to 0 to 90 degrees: 0 points normals outwards along the
    // corner directions, 1 along the facing, and 0.5 weighs both by 0.7071.
    const float theta = normalDirection * 90.0f * 0.017453292f;
    q.cosTheta = std::cos(theta);
    q.sinTheta = std::sin(theta);
    // Billboard corner directions have length sqrt(2), which the factor 0.70710677 brings back to
    // 1.
    q.cornerWeight = q.cosTheta * (meshCached ? 1.0f : 0.70710677f);
    Vector3f F(0, 0, 1);
    if (mode == kParticleRenderHorizontal || mode == kParticleRenderVertical)
    {
        const Vector3f n = Cross(q.axisA, q.axisB);
        const float l = Magnitude(n);
        F = l > 1e-5f ? V.MultiplyVector3(n / l) : Vector3f(0, 0, 0);
    }
    q.facing = q.inverseView.MultiplyVector3(F * q.sinTheta);
}

void GenerateQuads(int mode, const QuadGenerationParams& params, const ParticleArrays& particles,
                   const ParticleRenderArrays& arrays, size_t first, size_t end, ParticleVertex* out)
{
    switch (mode)
    {
    case kParticleRenderBillboard:
        GenerateBillboardQuads(params, particles, arrays, first, end, out);
        break;
    case kParticleRenderStretched:
        GenerateStretchedQuads(params, particles, arrays, first, end, out);
        break;
    case kParticleRenderHorizontal:
    case kParticleRenderVertical:
        GenerateAxisQuads(params, particles, arrays, first, end, out);
        break;
    default:
        break; // no shape of its own: the chunk stays unwritten
    }
}

int ChooseParticleMesh(uint32_t randomSeed, int meshCount)
{
    const float u = ParticleFirstFloat(randomSeed, kParticleSeedMeshChoice);
    // Equal shares of 0 to 1, with a shared border going to the lower index: of 4 meshes, u = 0.5
    // picks mesh 1. Index 0 is the fallback when no share matches, as with a meshCount of 0.
    for (int k = 0; k < meshCount; ++k)
        if (float(k) / float(meshCount) <= u && u <= float(k + 1) / float(meshCount))
            return k;
    return 0;
}

namespace
{
template <class T> inline T ReadChannel(const uint8_t* base, uint32_t stride, uint32_t i, const T& missing)
{
    if (base == nullptr)
        return missing;
    T value;
    // The copy lets a channel sit at any alignment, and size_t widens the offset before the
    // multiplication.
    std::memcpy(&value, base + size_t(stride) * i, sizeof(T));
    return value;
}

inline void Put(uint8_t*& out, const void* value, size_t bytes)
{
    std::memcpy(out, value, bytes);
    out += bytes;
}
} // namespace

bool DrawMeshParticles(const MeshParticleSource* sources, int sourceCount, const ParticleArrays& p,
                       const ParticleRenderArrays& a, const Matrix4x4f& viewMatrix, const Matrix4x4f& modelMatrix,
                       const ChannelBindings& channels)
{
    // False means just that a buffer chunk could not be had; nothing to draw, a rejected mask or
    // an oversized mesh return true.
    if (sourceCount <= 0)
        return true;
    uint32_t wanted = channels.sourceMask & ((1u << kVertexChannelNormal) | (1u << kVertexChannelTangent));
    // Tangents bring normals with them, which leaves three layouts: position, colour and uv alone,
    // with normals, or with normals and tangents.
    if (wanted & (1u << kVertexChannelTangent))
        wanted |= 1u << kVertexChannelNormal;
    const uint32_t mask =
        wanted | (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
    const bool normals = (mask & (1u << kVertexChannelNormal)) != 0;
    const bool tangents = (mask & (1u << kVertexChannelTangent)) != 0;
    // These literals depend on the channel numbering, so renumbering the vertex channels means
    // changing them too.
    if (mask != 0x0Du && mask != 0x0Fu && mask != 0x2Fu)
    {
        ErrorString("Invalid normalTangentMask");
        return true;
    }
    GfxDevice& device = CurrentGfxDevice();
    DynamicVBO& buffer = device.SharedDynamicBuffer();
    const size_t count = p.Count();
    dynamic_array<uint8_t> choice(kMemParticlesTemp);
    choice.resize_uninitialized(count);
    // The counting and filling passes below must agree on each mesh, so the choice is stored once.
    // It is kept in a byte, which limits sourceCount to 256.
    for (size_t i = 0; i < count; ++i)
        choice[i] = uint8_t(ChooseParticleMesh(p.randomSeed[i], sourceCount));
    const Vector3f zero(0, 0, 0);
    const Vector4f zero4(0, 0, 0, 0);
    const Vector2f zero2(0, 0);
    const ColorRGBA32 white(255, 255, 255, 255);
    for (size_t begin = 0; begin < count;)
    {
        // Every 16-bit index must reach its vertex: a chunk closes before 65536 vertices.
        uint32_t vertices = 0, indices = 0;
        size_t end = begin;
        // The index limit is tested before a mesh is added, so the last one may pass it: meshes of
        // 24 vertices and 36 indices close the chunk after 889 particles, at 32004 indices.
        while (end < count && indices < 32000)
        {
            const MeshParticleSource& s = sources[choice[end]];
            // Exactly 65536 vertices still fit, as the highest index is then 65535.
            if (vertices + s.vertexCount > 65536u)
                break;
            vertices += s.vertexCount;
            indices += s.indexCount;
            ++end;
        }
        if (end == begin)
            return true; // a single mesh of more vertices than 16-bit indices reach cannot be drawn
        void* vertexMemory = nullptr;
        void* indexMemory = nullptr;
        if (!buffer.TakeChunk(mask, vertices, indices, kChunkIndexedTriangles, &vertexMemory, &indexMemory) ||
            vertexMemory == nullptr || indexMemory == nullptr)
            return false;
        uint8_t* out = static_cast<uint8_t*>(vertexMemory);
        uint16_t* outIndices = static_cast<uint16_t*>(indexMemory);
        uint32_t base = 0;
        for (size_t i = begin; i < end; ++i)
        {
            const MeshParticleSource& s = sources[choice[i]];
            Vector3f axis = p.HasRotationAxis() ? p.rotationAxis[i] : Vector3f(0, 1, 0);
            const float length = Magnitude(axis);
            axis = length > 1e-5f ? axis / length : Vector3f(0, 1, 0);
            const float half = p.rotation[i] * 0.5f;
            const float sh = std::sin(half);
            // A quaternion takes the sine and cosine of half the angle; with the axis normalized
            // above it has unit length, so T rotates without scaling.
            const Quaternionf q(axis.x * sh, axis.y * sh, axis.z * sh, std::cos(half));
            Matrix4x4f T;
            T.SetTranslationRotation(p.position[i], q);
            // Ts scales the three basis columns but not the translation. T stays unscaled for
            // normals and tangents, whose length must not follow the particle size.
            Matrix4x4f Ts = T;
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    Ts.Get(r, c) *= a.size[i];
            const ColorRGBA32 pc = a.color[i];
            for (uint32_t v = 0; v < s.vertexCount; ++v)
            {
                const Vector3f position = Ts.MultiplyPoint3(ReadChannel(s.position, s.positionStride, v, zero));
                // The Put calls define the vertex layout: position, normal, colour, uv, tangent.
                // Their order and the mask given to TakeChunk must change together.
                Put(out, &position, sizeof(position));
                if (normals)
                {
                    const Vector3f n = T.MultiplyVector3(ReadChannel(s.normal, s.normalStride, v, zero));
                    Put(out, &n, sizeof(n));
                }
                const ColorRGBA32 mc = ReadChannel(s.color, s.colorStride, v, white);
                // As in MultiplyColor32, the added 1 lets a white mesh vertex keep the particle's
                // colour exactly.
                const ColorRGBA32 color(uint8_t((pc.r * (mc.r + 1)) >> 8), uint8_t((pc.g * (mc.g + 1)) >> 8),
                                        uint8_t((pc.b * (mc.b + 1)) >> 8), uint8_t((pc.a * (mc.a + 1)) >> 8));
                Put(out, &color, sizeof(color));
                const Vector2f uv = ReadChannel(s.uv, s.uvStride, v, zero2);
                Put(out, &uv, sizeof(uv));
                if (tangents)
                {
                    const Vector4f t = ReadChannel(s.tangent, s.tangentStride, v, zero4);
                    const Vector3f r = T.MultiplyVector3(Vector3f(t.x, t.y, t.z));
                    const Vector4f rotated(r.x, r.y, r.z, t.w);
                    Put(out, &rotated, sizeof(rotated));
                }
            }
            // Mesh indices start at 0, so they are shifted by the vertices already written to this
            // chunk; the vertex limit above keeps the sum within 16 bits.
            for (uint32_t k = 0; k < s.indexCount; ++k)
                *outIndices++ = uint16_t(s.indices[k] + base);
            base += s.vertexCount;
        }
        buffer.ReleaseChunk(vertices, indices);
        // Unlike the quads, these vertices have not been through the view transform, so both
        // matrices must be loaded before the chunk is drawn.
        device.LoadViewMatrix(viewMatrix);
        device.LoadModelMatrix(modelMatrix);
        buffer.DrawChunk(channels);
        begin = end;
    }
    return true;
}
