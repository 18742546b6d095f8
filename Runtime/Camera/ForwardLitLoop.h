#pragma once
// The forward rendering path's loop: one per camera, made with its render-loop
// state and reused every render. A run draws one range of entries with its
// shader's forward passes ("ALWAYS", one "FORWARDBASE" with the main light,
// vertex lights and harmonics, one "FORWARDADD" per further pixel light), or
// with the vertex-lit passes of a shader that has no forward subshader.
// Before drawing, the shadow maps of the main directional light and of the
// shadowed additional lights are rendered for the objects that receive them.
#include <cstdint>
#include "Runtime/Camera/LitLoopPasses.h"
#include "Runtime/Math/AABB.h"

class Camera;
class Light;
class RenderTexture;
struct ShadowCullContext;

// Bits 8..15 of the flags hold the pass's light mode.
struct ForwardPassRecord : LitPassRecord
{
    enum
    {
        kLightModeShift = 8,
        kFirstPass = 0x1000000,
        kSeveralPasses = 0x2000000
    };
    int LightMode() const { return int((flags >> kLightModeShift) & 0xFF); }
    static uint32_t Flags(int pass, int lightMode, bool severalPasses, bool firstPass);
};

// An additional light that casts shadows on visible objects.
struct ForwardShadowLight
{
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
    Light* light;
    RenderTexture* texture; // null until rendered
};

// One object of the screen-space shadow collection: the key (low: depth,
// transform kind, mesh key; high: the collector pass's state hash).
struct ShadowCollectorRecord
{
    uint32_t keyLow;
    uint32_t keyHigh;
    int objectIndex;
};

// _World2Shadow, "_ShadowMapTexture", the fade values and the offsets of
// the filter taps for the receivers of one light.
void SetupShadowReceiverParams(const Camera& camera, const Light& light, RenderTexture* shadowMap,
                               const Matrix4x4f& worldToShadow, bool dualLightmapsInForward);

// Whether a draw may continue the previous batch.
struct ForwardDrawStateKey : LitDrawStateKey
{
    int lightMode = 10;
    const ObjectLightBlock* lights = nullptr;
    int receivesShadows = -1;

    bool Equals(const ForwardDrawStateKey& other) const;
};

// The pass test of one object: the quality level's soft vegetation, the
// pass's required options and light mode, and what the object is.
bool ShouldRenderForwardPass(bool softVegetation, int requiredOptions, int lightMode, bool lightmapped,
                             bool rgbmPreferred, bool vertexLitFallback, bool hasAdditionalLights);

class ForwardLitLoop : public LitLoopPasses<ForwardPassRecord>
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

    // What the last run lit an object with, for the tests.
    const ObjectLightBlock& GetLightBlock(int objectIndex)
    {
        return *m_LightsBuffer.At<ObjectLightBlock>(size_t(m_Objects[size_t(objectIndex)].lightsOffset));
    }

private:
    ForwardLitLoop();
    ~ForwardLitLoop() = default;

    void PerformRendering(Light* mainShadowLight, RenderTexture* existingShadowMap, ShadowCullContext& cullContext,
                          bool disableDynamicBatching, bool srgbWrite, bool clearAfterShadows);
    RenderTexture* RenderLightShadowMap(ShadowCullContext& context, Light& light, Matrix4x4f matrices[4],
                                        const MinMaxAABB& receiverBounds, bool soft, bool dualLightmapsInForward);
    RenderTexture* CollectShadows(RenderTexture* shadowMap, Light& light, const Matrix4x4f matrices[4],
                                  const ShadowCullContext& context, bool soft, bool dualLightmapsInForward);
    // Fills the records of the shadow-range objects that have a collector
    // pass, sorted by key; returns their count.
    int BuildShadowCollectorList(ShadowCollectorRecord* records);
    ForwardShadowLight* FindShadowLight(const Light* light);

    dynamic_array<ForwardShadowLight> m_ShadowLights;
    MinMaxAABB m_MainReceiverBounds;
    dynamic_array<int> m_ShadowRangeObjects;
    // The camera manager's renderables walked by one cursor during a run.
    int m_RenderableCursor = 0;
};
