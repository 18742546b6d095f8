#pragma once
// The vertex-lit rendering path's loop: one per camera, made with its
// render-loop state and reused every render. Every object draws the passes
// of its shader's vertex-lit subshader ("ALWAYS", "VERTEX" without a
// lightmap, "VERTEXLM" with one) lit by up to the device's fixed-function
// lights; no per-light passes and no shadows. The same batching scheme as
// the forward loop, with the device's combiner cache on while passes draw.
#include <cstdint>
#include "Runtime/Camera/LitLoopPasses.h"

struct VertexLitPassRecord : LitPassRecord
{
    enum
    {
        kFirstPass = 0x10000,
        kSeveralPasses = 0x20000
    };
    // The light mode is not kept.
    static uint32_t Flags(int pass, int lightMode, bool severalPasses, bool firstPass);
};

struct VertexLitDrawStateKey : LitDrawStateKey
{
    const ObjectVertexLights* lights = nullptr;

    bool Equals(const VertexLitDrawStateKey& other) const;
};

bool ShouldRenderVertexLitPass(bool softVegetation, int requiredOptions, int lightMode, bool lightmapped,
                               bool rgbmPreferred);

class VertexLitLoop : public LitLoopPasses<VertexLitPassRecord>
{
public:
    static VertexLitLoop* Create();
    static void Destroy(VertexLitLoop* loop);
    static void Run(VertexLitLoop& loop, RenderLoopState& state, RenderQueueEntries& queue, bool opaque,
                    bool linearColorSpace, bool clear);

private:
    VertexLitLoop();
    ~VertexLitLoop() = default;

    void PerformRendering(bool srgbWrite, bool clear);
};
