#pragma once
// The pass set-up the forward and the vertex-lit loops share: the object
// records, the pass list built from a subshader's passes, the two sort
// orders around a loop's draw-state comparison, the common part of the batch
// key, and the per-draw steps both take while walking the pass list. Each
// loop keeps its own pass test, light set-up and the rules of its batches.
#include <algorithm>
#include <cstdint>
#include "External/shaderscript/Library/shaderpass.h"
#include "External/shaderscript/Library/subshader.h"
#include "Runtime/Camera/DrawCallBatcher.h"
#include "Runtime/Camera/ObjectLights.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/RenderLoopState.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
class RenderSettings;

// The shader's path subshader slots of the vertex-lit path, and the size
// the loops' lights buffers start with.
enum
{
    kVertexLitPathSlot = 0,
    kVertexLitLightmappedPathSlot = 1,
    kLitLightsBufferSize = 8192
};

// What every pass record of the lit loops holds: the object and a flags word
// whose low byte is the pass index (the loop's record adds its own bits).
struct LitPassRecord
{
    int objectIndex;
    uint32_t flags;
    int PassIndex() const { return int(flags & 0xFF); }
};

struct ForwardObjectData
{
    float invScale;
    float lodFade;
    int lightsOffset; // of the object's lights block in the lights buffer
    int subShaderIndex;
};

// Refused when a pass needs an option the quality level does not give (bit
// 0: soft vegetation).
bool PassOptionsAvailable(bool softVegetation, int requiredOptions);
// The vertex-lit light modes: "ALWAYS", "VERTEX" unlit by a lightmap,
// "VERTEXLM" or "VERTEXLMRGBM" (by the RGBM preference) with one.
bool VertexLitLightModeDrawn(int lightMode, bool lightmapped, bool rgbmPreferred);

// What every batch key of the lit loops holds and compares.
struct LitDrawStateKey
{
    int rendererKind = -1;
    int transformType = -1;
    float invScale = 0;
    float lodFade = 0;
    const void* material = nullptr;
    const void* shader = nullptr;
    int subShaderIndex = -1;
    int passIndex = -1;
    int lightmapIndex = -1;
    float lightmapST[4] = {0, 0, 0, 0};

    // From the entry, its object record and the pass; answers the lightmap
    // tiling-offset, (1, 1, 0, 0) for a statically batched renderer.
    Vector4f Fill(const RenderQueueEntry& entry, const ForwardObjectData& data, int passIndex);
    // Everything but the lights: scale within 1e-6, LOD fade within 0.0625.
    bool SameDrawState(const LitDrawStateKey& other) const;
};

// How a loop orders the draw state of its passes.
struct LitSortRules
{
    bool staticBatchDescending;
    bool compareShader;
};

// The draw-state part of both sort orders: first passes first, the lightmap
// index, the static batch key, the material index (not statically batched),
// the shader when the rules say so, the material, the pass index. Negative,
// zero or positive like a comparison.
int CompareLitDrawState(bool firstA, bool firstB, int passA, int passB, const RenderQueueEntry& ea,
                        const RenderQueueEntry& eb, LitSortRules rules);
// Linear colour space and the camera's target (if any) reads as sRGB.
bool LitSrgbWrite(const RenderLoopState& state, bool linearColorSpace);
// Ambient, LOD fade and scale of one draw; true when the renderer applied a
// property block of its own.
bool SetupLitObjectProperties(RenderSettings* settings, GfxDevice& device, const RenderQueueEntry& entry,
                              const ForwardObjectData& data);

// A loop's pass list, object records, lights buffers and batcher, with what
// both loops do with them. Record is the loop's LitPassRecord, with its own
// first-pass and several-passes bits.
template <class Record> class LitLoopPasses
{
public:
    // What the last run drew, for the tests.
    const dynamic_array<Record>& GetPasses() const { return m_Passes; }
    const dynamic_array<ForwardObjectData>& GetObjects() const { return m_Objects; }

protected:
    // Where a walk of the pass list is.
    struct Walk
    {
        int currentQueue;
        int batchCount = 0;
        const ChannelBindings* channels = nullptr;
    };

    LitLoopPasses()
        : m_Objects(kMemRenderer), m_LightsBuffer(kLitLightsBufferSize), m_LightScratch(kLitLightsBufferSize),
          m_Passes(kMemRenderer)
    {
    }

    // A run's start: the state and queue stored, the records and buffers empty.
    void BeginRun(RenderLoopState& state, RenderQueueEntries& queue)
    {
        m_State = &state;
        m_Queue = &queue;
        m_Objects.resize_uninitialized(0);
        m_Passes.resize_uninitialized(0);
        m_LightsBuffer.SetSize(0);
        m_LightScratch.SetSize(0);
    }

    ForwardObjectData& AppendObject()
    {
        m_Objects.push_back(ForwardObjectData{1.0f, 0.0f, -1, -1});
        return m_Objects.back();
    }

    // The object's passes that drawn(required options, light mode) lets
    // draw, the first marked and all marked when there are two or more.
    template <class Drawn> void AppendPasses(int objectIndex, const ShaderScript::SubShader& sub, Drawn drawn)
    {
        auto passes = [&](int p) {
            const int word = sub.GetPass(p)->GetLightModeWord();
            return drawn(word & 0xFFFF, (word >> 16) & 0xFF);
        };
        const int passCount = sub.GetValidPassCount();
        int wanted = 0;
        for (int p = 0; p < passCount && wanted < 2; ++p)
            wanted += passes(p) ? 1 : 0;
        bool first = true;
        for (int p = 0; p < passCount; ++p)
        {
            if (!passes(p))
                continue;
            Record record;
            record.objectIndex = objectIndex;
            record.flags = Record::Flags(p, (sub.GetPass(p)->GetLightModeWord() >> 16) & 0xFF, wanted >= 2, first);
            m_Passes.push_back(record);
            first = false;
        }
    }

    // Opaque: queue, draw state, nearest first. Transparent: queue, farthest
    // first, draw state. The object index decides last.
    void SortPasses(bool opaque, LitSortRules rules)
    {
        const RenderQueueEntries& q = *m_Queue;
        std::sort(m_Passes.begin(), m_Passes.end(), [&q, opaque, rules](const Record& a, const Record& b) {
            const RenderQueueEntry& ea = q[size_t(a.objectIndex)];
            const RenderQueueEntry& eb = q[size_t(b.objectIndex)];
            if (ea.queue != eb.queue)
                return ea.queue < eb.queue;
            if (!opaque && ea.distance != eb.distance)
                return ea.distance < eb.distance;
            if (const int state = CompareDrawState(a, b, ea, eb, rules))
                return state < 0;
            if (opaque && ea.distance != eb.distance)
                return ea.distance > eb.distance;
            return a.objectIndex < b.objectIndex;
        });
    }

    // Entering a higher queue: the batch drawn and the camera manager's
    // renderables up to that queue, with the combiner cache off around them
    // when the loop keeps it on.
    void EnterQueue(Walk& walk, int& renderableCursor, int queue, bool combinerCacheOn)
    {
        if (queue <= walk.currentQueue)
            return;
        m_Batcher.Flush();
        if (combinerCacheOn)
            DisableTextureCombinerCache();
        DrawCameraRenderables(*m_State, renderableCursor, queue, true);
        if (combinerCacheOn)
            EnableTextureCombinerCache();
        walk.currentQueue = queue;
        walk.batchCount = 0;
    }

    // The draw goes on with the previous batch, or the batch is drawn and
    // the key starts the next.
    template <class Key> void ContinueOrStartBatch(Walk& walk, bool mayContinue, Key& previous, const Key& key)
    {
        if (mayContinue)
        {
            ++walk.batchCount;
            return;
        }
        m_Batcher.Flush();
        walk.batchCount = 0;
        previous = key;
    }

    // Ambient, LOD fade and scale for every draw; a renderer's own property
    // block is set up afresh, and the next draw starts a batch of its own.
    void ApplyObjectProperties(Walk& walk, RenderSettings* settings, GfxDevice& device, const RenderQueueEntry& entry,
                               const ForwardObjectData& data, LitDrawStateKey& previous)
    {
        if (!SetupLitObjectProperties(settings, device, entry, data))
            return;
        m_Batcher.Flush();
        walk.batchCount = 0;
        previous.material = nullptr;
    }

    void AddToBatch(const Walk& walk, const RenderQueueEntry& entry)
    {
        if (walk.channels != nullptr)
            m_Batcher.Add(entry.node->renderer, entry.subsetIndex, walk.channels, entry.node->transformInfo.worldMatrix,
                          entry.node->transformInfo.transformType);
    }

    RenderLoopState* m_State = nullptr;
    RenderQueueEntries* m_Queue = nullptr;
    dynamic_array<ForwardObjectData> m_Objects;
    RenderLoopBuffer m_LightsBuffer;
    RenderLoopBuffer m_LightScratch;
    dynamic_array<Record> m_Passes;
    DrawCallBatcher m_Batcher;

private:
    static int CompareDrawState(const Record& a, const Record& b, const RenderQueueEntry& ea,
                                const RenderQueueEntry& eb, LitSortRules rules)
    {
        const bool fa = (a.flags & Record::kFirstPass) != 0, fb = (b.flags & Record::kFirstPass) != 0;
        return CompareLitDrawState(fa, fb, a.PassIndex(), b.PassIndex(), ea, eb, rules);
    }
};
