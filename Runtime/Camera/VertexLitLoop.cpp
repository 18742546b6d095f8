#include "Runtime/Camera/VertexLitLoop.h"

VertexLitLoop* VertexLitLoop::Create()
{
    return new VertexLitLoop();
}

void VertexLitLoop::Destroy(VertexLitLoop* loop)
{
    delete loop;
}

void VertexLitLoop::Run(VertexLitLoop&, RenderLoopState&, RenderQueueEntries&, bool, bool, bool) {}
