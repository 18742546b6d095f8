#include "Runtime/GfxDevice/GlesCalls.h"
#include <GLES2/gl2.h>
#include "Runtime/GfxDevice/GlesExtensions.h"

GlesCalls DefaultGlesCalls()
{
    GlesCalls calls;
    calls.GetString = &glGetString;
    calls.GetIntegerv = &glGetIntegerv;
    calls.GetError = &glGetError;
    calls.Finish = &glFinish;
    return calls;
}

GlesCalls& Gles()
{
    static GlesCalls calls = DefaultGlesCalls();
    return calls;
}

namespace
{
template <class F> void Fetch(F& slot, const char* name)
{
    if (void* entry = LookupGlesEntryPoint(name))
        slot = reinterpret_cast<F>(entry);
}
} // namespace

void LoadGlesCalls()
{
    GlesCalls& calls = Gles();
    Fetch(calls.GetString, "glGetString");
    Fetch(calls.GetIntegerv, "glGetIntegerv");
    Fetch(calls.GetError, "glGetError");
    Fetch(calls.Finish, "glFinish");
}
