/*
 * Gives new particles a start offset and a direction drawn from the chosen shape. AwakeFromLoad
 * resolves the emission mesh, fills the vertex and triangle caches and seeds the random stream; a
 * mesh shape places nothing before that. Start then draws a local point and direction per
 * particle, through SampleMesh for a mesh, and ApplyShapeSample writes them to the particle
 * arrays. CalculateProceduralBounds works from the same settings without drawing. The samplers
 * share one random stream, so the number and order of draws decide where particles land for a
 * given seed.
 */
#include "Runtime/Particles/ShapeModule.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshUtility.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
const float kTwoPi = 6.2831855f;
const float kPi = 3.1415927f;

inline float Range(float a, float b, float u)
{
    return u * a + (1.0f - u) * b;
}

inline Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float len = Magnitude(v);
    return len > 1e-5f ? v / len : Vector3f(0, 0, 0);
}

// A point on the unit sphere from two draws: (r cos φ, r sin φ, z).
inline Vector3f SpherePoint(float u1, float u2)
{
    // Slices of equal height on a sphere have equal area, so an even z between 1 and -1 spreads
    // the points evenly. For u1 = 0.25, z is 0.5 and r is about 0.866.
    const float z = (1.0f - u1) - u1;
    const float phi = Range(0.0f, kTwoPi, u2);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3f(r * std::cos(phi), r * std::sin(phi), z);
}

} // namespace

// The mesh's channels and first submesh; false when it has no readable vertices.
static bool ReadShapeMesh(const Mesh& mesh, ShapeMeshData& out)
{
    const VertexData& vertices = mesh.GetVertexData();
    const ChannelInfo& position = vertices.GetChannel(kVertexChannelVertex);
    // Only three-component float positions are accepted, because the caller reads the channel as
    // Vector3f. On false, out is left as it was.
    if (mesh.GetSubMeshCount() == 0 || !mesh.HasVertexBytes() || position.dimension != 3 ||
        position.format != kChannelFormatFloat)
        return false;
    out.vertexCount = mesh.GetVertexCount();
    out.positions = nullptr; // filled by the caller from the iterators
    const SubMesh& sub = mesh.GetSubMesh(0);
    out.indices = mesh.GetSubMeshIndexPointer(0);
    out.indexCount = sub.indexCount;
    out.topology = sub.topology == kMeshTopologyTriangles      ? ShapeMeshData::kTriangles
                   : sub.topology == kMeshTopologyTriangleStrip ? ShapeMeshData::kTriangleStrip
                                                                : -1;
    out.boundsCenter = sub.localAABB.GetCenter();
    out.boundsExtent = sub.localAABB.GetExtent();
    return true;
}

ShapeModule::ShapeModule()
    : ParticleSystemModule(true), type(kCone), radius(1.0f), angle(25.0f), length(5.0f), boxX(1.0f), boxY(1.0f),
      boxZ(1.0f), placementMode(0), randomDirection(false), meshUserNode(nullptr), owner(nullptr), mesh(nullptr),
      vertexCache(kMemParticles), triangleCache(kMemParticles), totalArea(0.0f)
{
}

ShapeModule::~ShapeModule()
{
    meshUserNode.RemoveFromList();
}

void ShapeModule::CheckConsistency()
{
    type = std::clamp(type, 0, 9);
    placementMode = std::clamp(placementMode, 0, 2);
    // A number that is not one (NaN) reads as the nearest bound's start, and
    // no size is beyond what a particle's place can hold.
    angle = angle >= 0.0f ? std::min(angle, 90.0f) : 0.0f;
    // Sphere directions are taken from the start point itself, so a radius of 0 would leave
    // particles without a direction. The lengths below may be 0.
    radius = radius > 0.01f ? std::min(radius, kMaxParticleScalar) : 0.01f;
    for (float* v : {&length, &boxX, &boxY, &boxZ})
        *v = *v > 0.0f ? std::min(*v, kMaxParticleScalar) : 0.0f;
}

void ShapeModule::ResetSeed(const ParticleSystemSettings& settings)
{
    random.Seed(settings.randomSeed != 0 ? settings.randomSeed : NextParticleSystemSeed());
}

// Can run again on a live module: the node is unlinked first, so the system does not stay among
// the users of the previous mesh.
void ShapeModule::AwakeFromLoad(ParticleSystem* system, const ParticleSystemSettings& settings)
{
    meshUserNode.RemoveFromList();
    owner = system;
    meshUserNode.SetOwner(system);
    Object* object = m_Mesh.Resolve();
    mesh = object != nullptr && object->GetClassIDOfInstance() == CLASS_Mesh ? static_cast<Mesh*>(object) : nullptr;
    if (mesh != nullptr && system != nullptr)
        mesh->AddObjectUser(meshUserNode);
    RebuildMeshCache();
    ResetSeed(settings);
}

// Copies the channels, which may be interleaved, into packed arrays and hands them over in a
// ShapeMeshData. The arrays are local, so RebuildMeshCacheFrom has to copy what it keeps and must
// not hold on to the pointers.
void ShapeModule::RebuildMeshCache()
{
    ShapeMeshData data;
    if (mesh == nullptr || !ReadShapeMesh(*mesh, data))
    {
        // Null empties the caches, so SampleMesh reports failure although the mesh pointer itself
        // is kept.
        RebuildMeshCacheFrom(nullptr);
        return;
    }
    const VertexData& vertices = mesh->GetVertexData();
    dynamic_array<Vector3f> positions(kMemParticlesTemp), normals(kMemParticlesTemp);
    dynamic_array<ColorRGBA32> colors(kMemParticlesTemp);
    positions.resize_uninitialized(data.vertexCount);
    StrideIterator<Vector3f> p = vertices.ChannelIteratorAs<Vector3f>(kVertexChannelVertex);
    for (size_t i = 0; i < data.vertexCount; ++i)
        positions[i] = p[i];
    data.positions = positions.data();
    const ChannelInfo& normal = vertices.GetChannel(kVertexChannelNormal);
    if (normal.dimension == 3 && normal.format == kChannelFormatFloat)
    {
        normals.resize_uninitialized(data.vertexCount);
        StrideIterator<Vector3f> n = vertices.ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
        for (size_t i = 0; i < data.vertexCount; ++i)
            normals[i] = n[i];
        data.normals = normals.data();
    }
    if (vertices.GetChannel(kVertexChannelColor).format == kChannelFormatColor && vertices.HasChannel(kVertexChannelColor))
    {
        colors.resize_uninitialized(data.vertexCount);
        StrideIterator<ColorRGBA32> c = vertices.ChannelIteratorAs<ColorRGBA32>(kVertexChannelColor);
        for (size_t i = 0; i < data.vertexCount; ++i)
            colors[i] = c[i];
        data.colors = colors.data();
    }
    RebuildMeshCacheFrom(&data);
}

void ShapeModule::RebuildMeshCacheFrom(const ShapeMeshData* data)
{
    vertexCache.resize_uninitialized(0);
    triangleCache.resize_uninitialized(0);
    totalArea = 0.0f;
    if (data == nullptr)
        return;
    const uint16_t* indices = data->indices;
    size_t indexCount = data->indexCount;
    dynamic_array<uint16_t> expanded(kMemParticlesTemp);
    if (data->topology == ShapeMeshData::kTriangleStrip)
    {
        // Degenerate triangles dropped, every second one flipped.
        expanded.resize_uninitialized(3 * size_t(TriangleStripCount(indices, int(indexCount))));
        ExpandTriangleStrip(indices, int(indexCount), expanded.data());
        indices = expanded.data();
        indexCount = expanded.size();
    }
    else if (data->topology != ShapeMeshData::kTriangles)
    {
        // Neither a list nor a strip: without the mesh, SampleMesh fails and the bounds start from
        // a point.
        mesh = nullptr;
        return;
    }
    vertexCache.resize_uninitialized(data->vertexCount);
    for (size_t i = 0; i < vertexCache.size(); ++i)
    {
        ShapeVertex& v = vertexCache[i];
        v.position = data->positions[i];
        v.normal = data->normals != nullptr ? data->normals[i] : Vector3f(0, 0, 0);
        v.color = data->colors != nullptr ? data->colors[i] : ColorRGBA32(0xFFFFFFFFu);
    }
    const size_t triangles = indexCount / 3;
    for (size_t t = 0; t < triangles; ++t)
    {
        ShapeTriangle tri;
        tri.i0 = indices[3 * t];
        tri.i1 = indices[3 * t + 1];
        tri.i2 = indices[3 * t + 2];
        if (tri.i0 >= data->vertexCount || tri.i1 >= data->vertexCount || tri.i2 >= data->vertexCount)
            continue; // an index past the vertices is not a triangle
        const Vector3f& p0 = data->positions[tri.i0];
        // Half the length of the cross product is the area: edges (2, 0, 0) and (0, 3, 0) cross to
        // (0, 0, 6), giving 3. Zero-area triangles of a list are kept and add nothing.
        tri.area = 0.5f * Magnitude(Cross(data->positions[tri.i1] - p0, data->positions[tri.i2] - p0));
        totalArea += tri.area;
        triangleCache.push_back(tri);
    }
    // Largest first, so the running sum in SampleMesh tends to reach its target in few steps. The
    // vertices do not move, so the indices stay valid.
    std::sort(triangleCache.begin(), triangleCache.end(),
              [](const ShapeTriangle& a, const ShapeTriangle& b) { return a.area > b.area; });
}

// Draws a point with its normal and colour from the caches: mode 0 takes a vertex, mode 1 a point
// on an edge of a triangle, mode 2 a point within a triangle. On false the outputs are untouched
// and no draw is used up.
bool ShapeModule::SampleMesh(Vector3f& p, Vector3f& n, ColorRGBA32& c)
{
    if (mesh == nullptr || vertexCache.empty() || triangleCache.empty())
        return false;
    if (placementMode == 0)
    {
        const ShapeVertex& v = vertexCache[random.Get() % uint32_t(vertexCache.size())];
        p = v.position;
        n = v.normal;
        c = v.color;
        return true;
    }
    if (placementMode != 1 && placementMode != 2)
        return false;
    // Picks a triangle in proportion to its area. With areas 6, 3 and 1, a target of 7 passes the
    // first sum, 6, and stops at 9, the second triangle.
    const float target = Range(0.0f, totalArea, random.GetFloat());
    // Should rounding leave the whole sum short of the target, the choice stays on the largest
    // triangle.
    size_t chosen = 0;
    float sum = 0.0f;
    for (size_t i = 0; i < triangleCache.size(); ++i)
    {
        sum += triangleCache[i].area;
        if (sum >= target)
        {
            chosen = i;
            break;
        }
    }
    float a = random.GetFloat();
    float b = random.GetFloat();
    // Two draws fill a square; the half beyond the diagonal is folded back so that the third
    // weight is not negative. 0.8 and 0.6 become 0.2 and 0.4, leaving 0.4 for w.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    float w = (1.0f - a) - b;
    if (placementMode == 1)
    {
        // One weight is zeroed and shared equally between the others, which puts the point on the
        // edge opposite that corner and keeps the sum at 1. Weights 0.2, 0.3 and 0.5 with k = 2
        // become 0.45, 0.55 and 0.
        float* weights[3] = {&a, &b, &w};
        const uint32_t k = random.Get() % 3u;
        const float moved = *weights[k];
        *weights[k] = 0.0f;
        *weights[(k + 1) % 3] += moved * 0.5f;
        *weights[(k + 2) % 3] += moved * 0.5f;
    }
    const ShapeTriangle& tri = triangleCache[chosen];
    const ShapeVertex& v0 = vertexCache[tri.i0];
    const ShapeVertex& v1 = vertexCache[tri.i1];
    const ShapeVertex& v2 = vertexCache[tri.i2];
    p = v0.position * a + v1.position * b + v2.position * w;
    n = v0.normal * a + v1.normal * b + v2.normal * w;
    for (int k = 0; k < 4; ++k)
    {
        const float f = (v0.color[k] / 255.0f) * a + (v1.color[k] / 255.0f) * b + (v2.color[k] / 255.0f) * w;
        c[k] = uint8_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    return true;
}

// Builds on what particle i already holds: the position is moved from its present value and only
// the length of the velocity is kept, so both must be set beforehand. A zero direction stops the
// particle.
void ShapeModule::ApplyShapeSample(const Matrix4x4f& matrix, const Vector3f& emitterScale, ParticleArrays& particles,
                                   size_t i, Vector3f p, Vector3f d, bool useSphereDirection)
{
    if (useSphereDirection)
    {
        const float u1 = random.GetFloat();
        const float u2 = random.GetFloat();
        d = SpherePoint(u1, u2);
    }
    d = NormalizedOrZero(d);
    p = Scale(p, emitterScale);
    const Vector3f offset = matrix.MultiplyPoint3(p) - matrix.GetPosition();
    particles.position[i] += offset;
    const float s = Magnitude(particles.velocity[i]);
    particles.velocity[i] = matrix.MultiplyVector3(d * s);
    if (particles.HasRotationAxis())
    {
        // A quarter turn of d in the xy plane gives an axis at right angles to it. When d runs
        // nearly along z this is too short, so the offset is tried the same way, then the y axis.
        // What remains is longer than 0.1, so the division cannot meet zero.
        Vector3f a(-d.y, d.x, 0.0f);
        if (double(a.x) * a.x + double(a.y) * a.y <= 0.01)
            a = Vector3f(-offset.y, offset.x, 0.0f);
        if (double(a.x) * a.x + double(a.y) * a.y <= 0.01)
            a = Vector3f(0, 1, 0);
        particles.rotationAxis[i] = a / Magnitude(a);
    }
}

void ShapeModule::Start(const ParticleSystemState& state, ParticleArrays& particles, const Matrix4x4f& matrix,
                        size_t fromIndex)
{
    const size_t n = particles.Count();
    const float A = (angle / 360.0f) * 2.0f * kPi;
    const float cosA = std::cos(A), sinA = std::sin(A);
    const Vector3f& scale = state.emitterScale;
    for (size_t i = fromIndex; i < n; ++i)
    {
        Vector3f p, d;
        bool sphereDirection = randomDirection;
        switch (type)
        {
        case kSphere:
        case kSphereShell:
        case kHemiSphere:
        case kHemiSphereShell:
        {
            const float u1 = random.GetFloat();
            const float u2 = random.GetFloat();
            Vector3f s = SpherePoint(u1, u2);
            float k = 1.0f;
            // The cube root spreads points evenly through the volume: a draw of 0.125 gives half
            // the radius, and that inner ball holds an eighth of the volume.
            if (type == kSphere || type == kHemiSphere)
                k = std::pow(random.GetFloat(), 0.33333334f);
            p = s * (radius * k);
            if (type == kHemiSphere || type == kHemiSphereShell)
                p.z = std::fabs(p.z);
            d = p;
            break;
        }
        case kCone:
        case kConeVolume:
        {
            const float phi = Range(0.0f, kTwoPi, random.GetFloat());
            const float rho = std::sqrt(Range(0.0f, 1.0f, random.GetFloat()));
            // Directions lean outward with the distance from the axis: straight along z at the
            // centre, the full angle at the rim.
            const Vector3f e(rho * std::cos(phi) * sinA, rho * std::sin(phi) * sinA, cosA);
            p = Vector3f(radius * rho * std::cos(phi), radius * rho * std::sin(phi), 0.0f);
            if (type == kCone)
            {
                // For this cone a random direction means a second draw inside the cone, so the
                // whole-sphere draw in ApplyShapeSample is turned off.
                sphereDirection = false;
                float rho2 = rho, phi2 = phi;
                if (randomDirection)
                {
                    phi2 = Range(0.0f, kTwoPi, random.GetFloat());
                    rho2 = std::sqrt(Range(0.0f, 1.0f, random.GetFloat()));
                }
                d = Vector3f(rho2 * std::cos(phi2) * sinA, rho2 * std::sin(phi2) * sinA, cosA);
            }
            else
            {
                const Vector3f m = NormalizedOrZero(e);
                const float L = length * random.GetFloat();
                p += m * L;
                d = e;
            }
            break;
        }
        case kConeShell:
        case kConeVolumeShell:
        {
            const float phi = Range(0.0f, kTwoPi, random.GetFloat());
            float c = std::cos(phi), s = std::sin(phi);
            const float len = std::sqrt(c * c + s * s);
            if (len > 1e-5f)
            {
                c /= len;
                s /= len;
            }
            else
                c = s = 0.0f;
            p = Vector3f(radius * c, radius * s, 0.0f);
            const Vector3f e(c * sinA, s * sinA, cosA);
            if (type == kConeShell)
            {
                sphereDirection = false;
                float c2 = c, s2 = s;
                if (randomDirection)
                {
                    const float phi2 = Range(0.0f, kTwoPi, random.GetFloat());
                    const float rho2 = std::sqrt(Range(0.0f, 1.0f, random.GetFloat()));
                    c2 = rho2 * std::cos(phi2);
                    s2 = rho2 * std::sin(phi2);
                }
                d = Vector3f(c2 * sinA, s2 * sinA, cosA);
            }
            else
            {
                const Vector3f m = NormalizedOrZero(e);
                p += m * (length * random.GetFloat());
                d = e;
            }
            break;
        }
        case kBox:
        {
            const float u1 = random.GetFloat();
            const float u2 = random.GetFloat();
            const float u3 = random.GetFloat();
            p = Vector3f(Range(-boxX / 2, boxX / 2, u1), Range(-boxY / 2, boxY / 2, u2), Range(-boxZ / 2, boxZ / 2, u3));
            d = Vector3f(0, 0, 1);
            break;
        }
        case kMesh:
        {
            ColorRGBA32 c;
            // Without a usable mesh the particle keeps the position and velocity it came with.
            if (!SampleMesh(p, d, c))
                continue;
            ApplyShapeSample(matrix, scale, particles, i, p, d, sphereDirection);
            ColorRGBA32& out = particles.color[i];
            // Tints by the mesh colour. Adding 1 makes 255 neutral: 256 * 200 >> 8 is 200, while
            // 127 gives 128 * 200 >> 8 = 100.
            for (int k = 0; k < 4; ++k)
                out[k] = uint8_t(((uint32_t(c[k]) + 1u) * out[k]) >> 8);
            continue;
        }
        default:
            return;
        }
        ApplyShapeSample(matrix, scale, particles, i, p, d, sphereDirection);
    }
}

// Combines a box for the start points, S to E, with the range of the direction components, Dm to
// DM, stretched by the distances. The emitter's matrix is not applied here.
void ShapeModule::CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Vector3f& scale,
                                            float dMin, float dMax) const
{
    const float R = radius, L = length;
    const float A = (angle / 360.0f) * 2.0f * kPi;
    const float sinA = std::sin(A), cosA = std::cos(A);
    Vector3f S, E;
    switch (type)
    {
    case kSphere:
    case kSphereShell:
        S = Vector3f(-R, -R, -R);
        E = Vector3f(R, R, R);
        break;
    case kHemiSphere:
    case kHemiSphereShell:
        S = Vector3f(-R, -R, 0);
        E = Vector3f(R, R, R);
        break;
    case kCone:
    case kConeShell:
        S = Vector3f(-R, -R, 0);
        E = Vector3f(R, R, 0);
        break;
    case kBox:
        E = Vector3f(boxX, boxY, boxZ) * 0.5f;
        S = -E;
        break;
    case kMesh:
    {
        ShapeMeshData data;
        if (mesh != nullptr && ReadShapeMesh(*mesh, data))
        {
            S = data.boundsCenter - data.boundsExtent;
            E = data.boundsCenter + data.boundsExtent;
        }
        else
            S = E = Vector3f(0, 0, 0);
        break;
    }
    default:
    {
        // The sides are widest at the far end: radius 1, length 5 and angle 25 reach 1 + 5 *
        // 0.423, about 3.11, each way.
        const float c = R + L * sinA;
        S = Vector3f(-c, -c, 0);
        E = Vector3f(c, c, L * cosA);
        break;
    }
    }
    S = Scale(S, scale);
    E = Scale(E, scale);
    Vector3f Dm, DM;
    // These two cones redraw the direction within their own angle, as Start does, so they do not
    // need the full range.
    if (randomDirection && type != kCone && type != kConeShell)
    {
        Dm = Vector3f(-1, -1, -1);
        DM = Vector3f(1, 1, 1);
        dMin = std::fabs(dMin);
        dMax = std::fabs(dMax);
    }
    else if (type == kSphere || type == kSphereShell || type == kMesh)
    {
        Dm = Vector3f(-1, -1, -1);
        DM = Vector3f(1, 1, 1);
    }
    else if (type == kHemiSphere || type == kHemiSphereShell)
    {
        Dm = Vector3f(-1, -1, 0);
        DM = Vector3f(1, 1, 1);
    }
    else if (type == kBox)
    {
        Dm = Vector3f(0, 0, 0);
        DM = Vector3f(0, 0, 1);
    }
    else
    {
        // Sideways at most the sine of the angle; along z up to 1, for particles that start at the
        // centre.
        Dm = Vector3f(-sinA, -sinA, 0);
        DM = Vector3f(sinA, sinA, 1);
    }
    for (int k = 0; k < 3; ++k)
    {
        // S itself takes part, so particles that have not moved yet count too. For a sphere of
        // radius 1 and distances 0 and 5 the minimum is -1 - 5 = -6.
        boxMin[k] = std::min({S[k], S[k] + Dm[k] * dMax, Dm[k] * dMin, DM[k] * dMin});
        boxMax[k] = std::max({E[k], E[k] + DM[k] * dMax, Dm[k] * dMin, DM[k] * dMin});
    }
}
