#pragma once
// Which of the camera's lights light one drawn object, and how: the main
// directional light, additional per-pixel lights, up to four per-vertex
// lights and spherical harmonics for the rest and the ambient colour; the
// border between pixel and vertex lights and the last vertex light fade by
// importance. Then the shader constants of that choice, the fixed-function
// lights of the vertex-lit path and the scissor around a light's pass.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
class Light;
class SceneLightRegistry;
struct AABB;
struct Matrix4x4f;
struct VisibleNode;

// A byte buffer a render loop keeps between frames (data, capacity, size):
// growing takes twice the capacity, or twice the needed size when larger,
// 16-byte aligned. Records are found again by their offset, since growing
// moves them.
class RenderLoopBuffer
{
public:
    explicit RenderLoopBuffer(size_t capacity);
    ~RenderLoopBuffer();
    RenderLoopBuffer(const RenderLoopBuffer&) = delete;
    RenderLoopBuffer& operator=(const RenderLoopBuffer&) = delete;

    // Room for bytes more at the end; answers the offset of that room.
    size_t Append(size_t bytes);
    template <class T> T* At(size_t offset) { return reinterpret_cast<T*>(m_Data + offset); }
    size_t GetSize() const { return m_Size; }
    void SetSize(size_t size) { m_Size = size; }
    size_t GetCapacity() const { return m_Capacity; }
    uint8_t* GetData() { return m_Data; }

private:
    uint8_t* m_Data;
    size_t m_Capacity;
    size_t m_Size;
};

struct LightCandidate
{
    Light* light;
    float importance;
    uint8_t visible;
};

enum
{
    kSHCoefficientCount = 9,
    kSHFloatCount = 27,
    kMaxForwardVertexLights = 4,
    kMaxVertexLitLights = 8
};

// One object's lights in the forward path; the light pointers (pixel lights,
// then vertex lights) follow the record directly.
struct ObjectLightBlock
{
    float sh[kSHFloatCount];
    Light* mainLight;
    int pixelLightCount;
    int vertexLightCount;
    float lastPixelFade;
    float lastVertexFade;

    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
    Light** GetLights() { return reinterpret_cast<Light**>(this + 1); }
    Light* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
    size_t GetByteSize() const { return sizeof(*this) + sizeof(Light*) * size_t(pixelLightCount + vertexLightCount); }
};

// One object's fixed-function lights in the vertex-lit path.
struct alignas(8) ObjectVertexLights
{
    int count;

    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
    Light** GetLights() { return reinterpret_cast<Light**>(this + 1); }
};

// The spherical-harmonics basis of a unit direction, coefficients 0..8.
void SHEvaluateBasis(float x, float y, float z, float out[kSHCoefficientCount]);

// Adds the light, weighted, into the 27 floats as the object at the node sees it.
void AddLightToSH(const VisibleNode& node, const Light& light, float sh[kSHFloatCount], float weight);
// rarod_SHAr .. rarod_SHC from 27 floats.
void SetSHConstants(const float sh[kSHFloatCount], GfxDevice& device);
// The base pass's harmonics, four vertex lights and main light.
void FillVertexLightConstants(const ObjectLightBlock& block, GfxDevice& device);
// Fixed-function lights 0..n-1, n = min(count, the device's maximum).
void SetupVertexLights(int count, Light* const* lights);
// The light's screen rectangle (fractions of the camera's) as the device scissor.
void SetScissorFromLightRect(const Rectf& lightRect, const Rectf& cameraRect, bool relative, GfxDevice& device);
void SetOrClearScissor(bool enabled, const int rect[4], GfxDevice& device);

// The per-object choices are SceneLightRegistry's methods
// CollectObjectLightCandidates, SetupForwardObjectLights and
// SetupVertexLitObjectLights (declared with the registry, built here).
