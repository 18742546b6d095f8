#pragma once
// The light pre-pass rendering path's loop: one per camera, made with its
// render-loop state. No device of this system declares the path; until its
// passes join, a run draws nothing and hands nothing back.
#include "Runtime/Camera/RenderLoopState.h"

class RenderTexture;

class LightPrePassLoop
{
public:
    static LightPrePassLoop* Create();
    static void Destroy(LightPrePassLoop* loop);
    // Appends the entries it does not draw to handedBack; the outputs stay
    // null (and the flag false) when it makes no textures.
    static void Run(LightPrePassLoop& loop, RenderLoopState& state, RenderQueueEntries& queue,
                    RenderQueueEntries& handedBack, RenderTexture*& normals, RenderTexture*& depthNormals,
                    RenderTexture*& mainShadowMap, bool& flag, bool linearColorSpace);
};
