#pragma once
// The real ES context the device tests draw in: made and current, with the
// GL call layer loaded from it; null where the machine makes no context of
// that version (the test skips).
#include "Classes/Platform/GlContext.h"
#include "Runtime/GfxDevice/GlesCalls.h"

inline GlContext* MakeCurrentTestContext(int apiVersion)
{
    GlContext* context = GlContext::Create(apiVersion);
    if (context == nullptr)
        return nullptr;
    GlContext::SetCurrent(context);
    LoadGlesCalls();
    return context;
}
