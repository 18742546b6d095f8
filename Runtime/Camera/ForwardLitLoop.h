#pragma once
// The forward rendering path's loop: one per camera, made with its render-loop
// state and reused every render. A run draws one range of entries with its
// shader's forward passes ("ALWAYS", one "FORWARDBASE" with the main light,
// vertex lights and harmonics, one "FORWARDADD" per further pixel light), or
// with the vertex-lit passes of a shader that has no forward subshader.
// Shadow maps join with the shadows: until then no object receives shadows.
#include <cstdint>
#include "Runtime/Camera/DrawCallBatcher.h"
#include "Runtime/Camera/ObjectLights.h"
#include "Runtime/Camera/RenderLoopState.h"

class Light;
class RenderTexture;

struct ForwardObjectData
{
    float invScale;
    float lodFade;
    int lightsOffset; // of the object's ObjectLightBlock in the lights buffer
    int subShaderIndex;
};

struct ForwardPassRecord
{
    enum
    {
        kPassMask = 0xFF,
        kLightModeShift = 8,
        kFirstPass = 0x1000000,
        kSeveralPasses = 0x2000000
    };
    int objectIndex;
    uint32_t flags;
    int PassIndex() const { return int(flags & kPassMask); }
    int LightMode() const { return int((flags >> kLightModeShift) & 0xFF); }
};

// Whether a draw may continue the previous batch.
struct ForwardDrawStateKey
{
    int rendererKind = -1;
    int transformType = -1;
    float invScale = 0;
    float lodFade = 0;
    const void* material = nullptr;
    const void* shader = nullptr;
    int subShaderIndex = -1;
    int lightMode = 10;
    int passIndex = -1;
    const ObjectLightBlock* lights = nullptr;
    int receivesShadows = -1;
    int lightmapIndex = -1;
    float lightmapST[4] = {0, 0, 0, 0};

    bool Equals(const ForwardDrawStateKey& other) const;
};

// The pass test of one object: the quality level's soft vegetation, the
// pass's required options and light mode, and what the object is.
bool ShouldRenderForwardPass(bool softVegetation, int requiredOptions, int lightMode, bool lightmapped,
                             bool rgbmPreferred, bool vertexLitFallback, bool hasAdditionalLights);

class ForwardLitLoop
{
public:
    static ForwardLitLoop* Create();
    static void Destroy(ForwardLitLoop* loop);
    // One range of entries (opaque or transparent) in the order the dispatch
    // appended them; existingShadowMap is the main light's screen-space
    // shadows already made by the light pre-pass, or null.
    static void Run(ForwardLitLoop& loop, RenderLoopState& state, RenderQueueEntries& queue, bool opaque,
                    bool disableDynamicBatching, RenderTexture* existingShadowMap, bool linearColorSpace,
                    bool clearAfterShadows);

    // What the last run drew, for the tests.
    const dynamic_array<ForwardPassRecord>& GetPasses() const { return m_Passes; }
    const dynamic_array<ForwardObjectData>& GetObjects() const { return m_Objects; }
    const ObjectLightBlock& GetLightBlock(int objectIndex)
    {
        return *m_LightsBuffer.At<ObjectLightBlock>(size_t(m_Objects[size_t(objectIndex)].lightsOffset));
    }

private:
    ForwardLitLoop();
    ~ForwardLitLoop() = default;

    void PerformRendering(bool disableDynamicBatching, bool srgbWrite, bool clearAfterShadows);
    void SortPassesOpaque();
    void SortPassesTransparent();
    void DrawRenderablesUpTo(int queue, bool inclusive);

    RenderLoopState* m_State = nullptr;
    RenderQueueEntries* m_Queue = nullptr;
    dynamic_array<ForwardObjectData> m_Objects;
    RenderLoopBuffer m_LightsBuffer;
    RenderLoopBuffer m_LightScratch;
    dynamic_array<ForwardPassRecord> m_Passes;
    DrawCallBatcher m_Batcher;
    // The camera manager's renderables walked by one cursor during a run.
    int m_RenderableCursor = 0;
};
