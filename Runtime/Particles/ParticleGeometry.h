#pragma once
// Particles into vertices: four view-space corners a particle for the quad
// modes (billboard, stretched, horizontal, vertical), written straight into
// a mapped dynamic-buffer chunk, and a copy of a mesh a particle for mode 4.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class ParticleArrays;
struct ChannelBindings;

enum ParticleRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4
};

enum
{
    // Vertex, normal, colour, uv and tangent (the next sheet frame and blend).
    kParticleVertexChannels = 0x2F,
    // Quads a chunk: 4 vertices each, under the device's shared quad indices.
    kMaxParticlesPerChunk = 5333
};

struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
    Vector4f tangent; // x, y: the corner in the next sheet frame; z: blend; w: 0
};
static_assert(sizeof(ParticleVertex) == 52, "the chunk stride of mask 0x2F");

// The renderer's per-draw copies: colour and size a particle, a sheet frame with the UV module.
struct ParticleRenderArrays
{
    ColorRGBA32* color = nullptr;
    float* size = nullptr;
    float* frame = nullptr;
};

struct QuadGenerationParams
{
    Matrix4x4f viewMatrix;    // V
    Matrix4x4f inverseView;   // R
    Matrix4x4f modelView;     // M = V x W
    Vector3f cameraVelocity = Vector3f(0, 0, 0); // view space
    float sizeSlope = 0.0f;   // k1: limit(z) = z x k1 + k0
    float sizeOffset = 0.0f;  // k0
    int tilesX = 1, tilesY = 1;
    float invTilesX = 1.0f, invTilesY = 1.0f, tileCount = 1.0f;
    bool hasFrames = false;
    Vector3f axisA = Vector3f(0, 0, 0), axisB = Vector3f(0, 0, 0); // modes 2 and 3, view space
    float cosTheta = 1.0f, sinTheta = 0.0f;
    float cornerWeight = 0.0f; // cos(theta) x k
    Vector3f facing = Vector3f(0, 0, 0); // N0
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
};

// The axes of modes 2 and 3 and the normal terms from V, the normal
// direction and whether a mesh is cached.
void SetupQuadAxesAndNormals(QuadGenerationParams& params, int mode, float normalDirection, bool meshCached);

// Writes four vertices for each particle of [first, end) into out; a mode outside 0 to 3 writes nothing.
void GenerateQuads(int mode, const QuadGenerationParams& params, const ParticleArrays& particles,
                   const ParticleRenderArrays& arrays, size_t first, size_t end, ParticleVertex* out);

// The corner coordinates of sheet tile n (V0 .. V3 order).
void SheetTileCorners(const QuadGenerationParams& params, int n, Vector2f out[4]);

// One usable cached mesh as the mesh path reads it; missing channels read
// zeros (normal, tangent, uv) or white (colour) with stride 0.
struct MeshParticleSource
{
    uint32_t vertexCount = 0;
    const uint8_t* position = nullptr;
    uint32_t positionStride = 0;
    const uint8_t* normal = nullptr;
    uint32_t normalStride = 0;
    const uint8_t* tangent = nullptr;
    uint32_t tangentStride = 0;
    const uint8_t* uv = nullptr;
    uint32_t uvStride = 0;
    const uint8_t* color = nullptr;
    uint32_t colorStride = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
};

// The mesh of a particle: the first k with k/n <= u <= (k + 1)/n, u from the particle's seed.
int ChooseParticleMesh(uint32_t randomSeed, int meshCount);

// Draws the particles as copies of the sources in chunks of triangles, with V
// as view and W as model matrix. False when a chunk could not be taken.
bool DrawMeshParticles(const MeshParticleSource* sources, int sourceCount, const ParticleArrays& particles,
                       const ParticleRenderArrays& arrays, const Matrix4x4f& viewMatrix,
                       const Matrix4x4f& modelMatrix, const ChannelBindings& channels);
