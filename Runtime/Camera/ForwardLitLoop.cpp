#include "Runtime/Camera/ForwardLitLoop.h"

ForwardLitLoop* ForwardLitLoop::Create()
{
    return new ForwardLitLoop();
}

void ForwardLitLoop::Destroy(ForwardLitLoop* loop)
{
    delete loop;
}

void ForwardLitLoop::Run(ForwardLitLoop&, RenderLoopState&, RenderQueueEntries&, bool, bool, RenderTexture*, bool,
                         bool)
{
}
