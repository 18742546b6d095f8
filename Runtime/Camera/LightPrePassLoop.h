#pragma once
// The light pre-pass rendering path's opaque range: a base pass writes the
// normals and a stencil mask of how each pixel is lit, every visible light is
// accumulated into a light buffer, and a final pass draws the objects with
// it. Objects without a pre-pass subshader go back to the forward loop.
#include <cstdint>
#include "Runtime/Camera/DrawCallBatcher.h"
#include "Runtime/Camera/RenderLoopState.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Light;
class RenderTexture;
struct CameraLightRecord;
struct ShadowCullContext;
class StencilStateObject;

// The layers some light leaves out; the first four get stencil bits 4, 3, 2, 1.
struct PrePassLayerStencilTable
{
    int mask = 0;
    int bits[32];
    int count = 0;
};
PrePassLayerStencilTable BuildLayerStencilBits(int excludedLayerMask);

// Queue, lightmap index, static batch (descending), material ID, distance (nearest first).
bool PrePassEntryLess(const RenderQueueEntry& a, const RenderQueueEntry& b);

// Returns the device's wireframe flag and sets the new one.
bool PushWireframeFill(bool wireframe);

class LightPrePassLoop
{
public:
    static LightPrePassLoop* Create();
    static void Destroy(LightPrePassLoop* loop);
    // Sorts the queue; appends the entries it does not draw to handedBack.
    // The flag is always false.
    static void Run(LightPrePassLoop& loop, RenderLoopState& state, RenderQueueEntries& queue,
                    RenderQueueEntries& handedBack, RenderTexture*& normals, RenderTexture*& depthNormals,
                    RenderTexture*& mainShadowMap, bool& flag, bool linearColorSpace);

    // One light's parameters for RenderLight.
    struct LightContext
    {
        ShadowCullContext* context;
        int qualityShadows;
        int lightmapsMode;
        RenderTexture** lightBuffer;
        RenderTexture* cameraTarget;
        int width, height;
        const StencilStateObject* noStencil;
        const MinMaxAABB* receiverBounds;
        Matrix4x4f view, projection;
        float fade[4];
        const PrePassLayerStencilTable* layers;
    };

    RenderTexture* RenderBasePass(RenderTexture* cameraTarget, const PrePassLayerStencilTable& layers,
                                  RenderQueueEntries& handedBack, MinMaxAABB& receiverBounds);
    RenderTexture* RenderLighting(RenderTexture* cameraTarget, RenderTexture* normals, const float fade[4],
                                  const PrePassLayerStencilTable& layers, MinMaxAABB& receiverBounds,
                                  RenderTexture*& mainShadow);
    // The light's shadow texture when it is the main light, else null.
    RenderTexture* RenderLight(const LightContext& lc, const CameraLightRecord& record, bool main);
    void RenderFinalPass(RenderTexture* cameraTarget, RenderTexture* lightBuffer, bool hdr, bool linear);

private:
    LightPrePassLoop();
    // Counts a draw that joins the batch; else flushes and starts again.
    void JoinOrFlush(bool joins, int& batchCount);

    RenderLoopState* m_State;
    RenderQueueEntries* m_Queue;
    DrawCallBatcher m_Batcher;
    dynamic_array<int> m_Order;
};
