#pragma once
// Collects the (renderer, submesh) draws of one material pass and hands runs
// of compatible ones to the renderer class's batch path; one per render loop.
// Main thread only.
#include <cstddef>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;

// One queued draw.
struct BatchInstance
{
    Matrix4x4f matrix; // world matrix
    BaseRenderer* renderer;
    int subsetIndex;
    int transformType; // model-matrix kind: 1 uniform, 2 non-uniform scale, 4 odd negative scale
};

// The batch path of a renderer kind whose class lives above this library
// (particle system renderers, kind 8); without one its draws go one by one.
typedef void (*RendererBatchPath)(const BatchInstance* instances, size_t count, const ChannelBindings& channels);
void SetRendererBatchPath(int kind, RendererBatchPath path);

class DrawCallBatcher
{
  public:
    DrawCallBatcher();
    // Flushes first when the pass's bindings or the renderer kind change;
    // draws at once what may not be merged.
    void Add(BaseRenderer* renderer, int subsetIndex, const ChannelBindings* channels, const Matrix4x4f& matrix,
             int transformType);
    // Render loops call it when a pass ends.
    void Flush();
    size_t QueuedCount() const { return m_Instances.size(); }

  private:
    dynamic_array<BatchInstance> m_Instances;
    const ChannelBindings* m_Channels;
    ChannelBindings m_ChannelsCopy; // what the bindings held when they became current
    int m_RendererKind;
};
