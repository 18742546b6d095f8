#pragma once
// The forward rendering path's loop: one per camera, made with its render-loop
// state. Until the forward passes join, a run draws nothing.
#include "Runtime/Camera/RenderLoopState.h"

class RenderTexture;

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
};
