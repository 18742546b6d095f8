#include "Runtime/Camera/LightPrePassLoop.h"

LightPrePassLoop* LightPrePassLoop::Create()
{
    return new LightPrePassLoop();
}

void LightPrePassLoop::Destroy(LightPrePassLoop* loop)
{
    delete loop;
}

void LightPrePassLoop::Run(LightPrePassLoop&, RenderLoopState&, RenderQueueEntries&, RenderQueueEntries&,
                           RenderTexture*& normals, RenderTexture*& depthNormals, RenderTexture*& mainShadowMap,
                           bool& flag, bool)
{
    normals = nullptr;
    depthNormals = nullptr;
    mainShadowMap = nullptr;
    flag = false;
}
