/*
 * Counts headless frames before calling the hook, and finishes GL work only when a context is
 * current.
 */
#include "Classes/Rarod/ShellPlayerLoop.h"
#include <GLES2/gl2.h>
#include "Classes/Platform/GlContext.h"
#include "Runtime/GfxDevice/GlesCalls.h"

void HeadlessPlayerLoop::RunFrame()
{
    ++framesRun;
    if (onRunFrame)
        onRunFrame();
}

void HeadlessPlayerLoop::FinishGPUWork()
{
    if (GlContext::Current())
        GLES_CALL(Finish);
}
