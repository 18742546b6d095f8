#pragma once
// The vertex-lit rendering path's loop: one per camera, made with its
// render-loop state and reused every render. Every object draws the passes
// of its shader's vertex-lit subshader ("ALWAYS", "VERTEX" without a
// lightmap, "VERTEXLM" with one) lit by up to the device's fixed-function
// lights; no per-light passes and no shadows. The same batching scheme as
// the forward loop, with the device's combiner cache on while passes draw.
#include <cstdint>
#include "Runtime/Camera/DrawCallBatcher.h"
#include "Runtime/Camera/ForwardLitLoop.h"
#include "Runtime/Camera/ObjectLights.h"
#include "Runtime/Camera/RenderLoopState.h"

struct VertexLitPassRecord
{
    enum
    {
        kPassMask = 0xFF,
        kFirstPass = 0x10000,
        kSeveralPasses = 0x20000
    };
    int objectIndex;
    uint32_t flags;
    int PassIndex() const { return int(flags & kPassMask); }
};

struct VertexLitDrawStateKey
{
    int rendererKind = -1;
    int transformType = -1;
    float invScale = 0;
    float lodFade = 0;
    const void* material = nullptr;
    const void* shader = nullptr;
    int subShaderIndex = -1;
    int passIndex = -1;
    const ObjectVertexLights* lights = nullptr;
    int lightmapIndex = -1;
    float lightmapST[4] = {0, 0, 0, 0};

    bool Equals(const VertexLitDrawStateKey& other) const;
};

bool ShouldRenderVertexLitPass(bool softVegetation, int requiredOptions, int lightMode, bool lightmapped,
                               bool rgbmPreferred);

class VertexLitLoop
{
public:
    static VertexLitLoop* Create();
    static void Destroy(VertexLitLoop* loop);
    static void Run(VertexLitLoop& loop, RenderLoopState& state, RenderQueueEntries& queue, bool opaque,
                    bool linearColorSpace, bool clear);

    // What the last run drew, for the tests.
    const dynamic_array<VertexLitPassRecord>& GetPasses() const { return m_Passes; }
    const dynamic_array<ForwardObjectData>& GetObjects() const { return m_Objects; }

private:
    VertexLitLoop();
    ~VertexLitLoop() = default;

    void PerformRendering(bool srgbWrite, bool clear);
    void SortPassesOpaque();
    void SortPassesTransparent();

    RenderLoopState* m_State = nullptr;
    RenderQueueEntries* m_Queue = nullptr;
    dynamic_array<ForwardObjectData> m_Objects;
    RenderLoopBuffer m_LightsBuffer;
    RenderLoopBuffer m_LightScratch;
    dynamic_array<VertexLitPassRecord> m_Passes;
    DrawCallBatcher m_Batcher;
};
