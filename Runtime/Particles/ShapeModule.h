#pragma once
// Where a new particle starts and which way it moves: ten shapes around the
// emitter (spheres, hemispheres, cones, a box, a mesh), produced in the
// emitter's local frame and carried into simulation space by the caller's matrix.
#include <cstdint>
#include "Runtime/Particles/ParticleModules.h"

class Mesh;

struct ShapeVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
};
static_assert(sizeof(ShapeVertex) == 28, "compact vertex records");

struct ShapeTriangle
{
    float area;
    uint16_t i0, i1, i2;
};
static_assert(sizeof(ShapeTriangle) == 12, "compact triangle records");

// What the shape reads of its emission mesh: the vertex channels (normals and
// colours may be missing) and the first submesh.
struct ShapeMeshData
{
    enum
    {
        kTriangles = 0,
        kTriangleStrip = 1
    };
    const Vector3f* positions = nullptr;
    const Vector3f* normals = nullptr;
    const ColorRGBA32* colors = nullptr;
    size_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    size_t indexCount = 0;
    int topology = kTriangles;
    Vector3f boundsCenter = Vector3f(0, 0, 0);
    Vector3f boundsExtent = Vector3f(0, 0, 0);
};

class ShapeModule : public ParticleSystemModule
{
  public:
    static const char* GetTypeString() { return "ShapeModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    enum
    {
        kSphere = 0,
        kSphereShell = 1,
        kHemiSphere = 2,
        kHemiSphereShell = 3,
        kCone = 4,
        kBox = 5,
        kMesh = 6,
        kConeShell = 7,
        kConeVolume = 8,
        kConeVolumeShell = 9
    };

    ShapeModule();
    ~ShapeModule() override;

    void Start(const ParticleSystemState& state, ParticleArrays& particles, const Matrix4x4f& matrix,
               size_t fromIndex);
    void CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Vector3f& scale, float minDistance,
                                   float maxDistance) const;
    void AwakeFromLoad(ParticleSystem* system, const ParticleSystemSettings& settings);
    void RebuildMeshCache();
    void DidDeleteMesh() { mesh = nullptr; }
    void ResetSeed(const ParticleSystemSettings& settings);
    void CheckConsistency();

    Mesh* GetMesh() const { return mesh; }
    const dynamic_array<ShapeVertex>& GetVertexCache() const { return vertexCache; }
    const dynamic_array<ShapeTriangle>& GetTriangleCache() const { return triangleCache; }
    float GetTotalArea() const { return totalArea; }

    int type;
    float radius;
    float angle;
    float length;
    float boxX, boxY, boxZ;
    int placementMode;
    PPtr<Object> m_Mesh;
    bool randomDirection;
    ParticleRandom random;
    // Links the owning system into the mesh's users (the mesh sends it its messages).
    ListNode<Object> meshUserNode;
    ParticleSystem* owner;

  private:
    bool SampleMesh(Vector3f& p, Vector3f& n, ColorRGBA32& c);
    void RebuildMeshCacheFrom(const ShapeMeshData* data);
    void ApplyShapeSample(const Matrix4x4f& matrix, const Vector3f& emitterScale, ParticleArrays& particles,
                          size_t i, Vector3f p, Vector3f d, bool useSphereDirection);

    Mesh* mesh;
    dynamic_array<ShapeVertex> vertexCache;
    dynamic_array<ShapeTriangle> triangleCache;
    float totalArea;
};

template <class TransferFunction> void ShapeModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    TransferEnabled(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(placementMode, "placementMode");
    transfer.TransferWithTypeString(m_Mesh, "m_Mesh", "PPtr<Mesh>");
    transfer.Transfer(randomDirection, "randomDirection");
    transfer.AlignField();
}
