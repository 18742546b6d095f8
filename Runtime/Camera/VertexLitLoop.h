#pragma once
// The vertex-lit rendering path's loop: one per camera, made with its
// render-loop state. Until the vertex-lit passes join, a run draws nothing.
#include "Runtime/Camera/RenderLoopState.h"

class VertexLitLoop
{
public:
    static VertexLitLoop* Create();
    static void Destroy(VertexLitLoop* loop);
    static void Run(VertexLitLoop& loop, RenderLoopState& state, RenderQueueEntries& queue, bool opaque,
                    bool linearColorSpace, bool clear);
};
