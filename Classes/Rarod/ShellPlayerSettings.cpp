/*
 * Answers from plain fields, with extensions looked up in the current GL context and reported
 * absent without one.
 */
#include "Classes/Rarod/ShellPlayerSettings.h"
#include "Classes/Platform/GlContext.h"

bool RenderingAPIAllowedByTarget(int api, int targetGlesGraphics)
{
    if (api == 2)
        return targetGlesGraphics > 0;
    if (api == 1)
        return targetGlesGraphics == 0;
    return false;
}

bool HeadlessPlayerSettings::IsRenderingAPIAllowed(int api)
{
    return RenderingAPIAllowedByTarget(api, targetGlesGraphics);
}

bool HeadlessPlayerSettings::IsGLExtensionPresent(const char* name)
{
    GlContext* context = GlContext::Current();
    return context && context->HasExtension(name);
}

int HeadlessPlayerSettings::MSAASampleCount(int current)
{
    // A negative setting keeps the surface's count; others are capped, so 8 gives 4.
    if (msaaSampleCount < 0)
        return current;
    return msaaSampleCount > 4 ? 4 : msaaSampleCount;
}
