#include "Runtime/GfxDevice/GlesCalls.h"
#include <GLES2/gl2.h>
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/Utilities/LogAssert.h"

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

GLenum CheckGlesCallError(const char* entry, const char* file, int line)
{
    if (Gles().GetError == nullptr)
        return 0;
    const GLenum error = Gles().GetError();
    if (error != GL_NO_ERROR)
        ErrorStringMsg("OpenGLES error 0x%04X in %s:%i (gl%s)", error, file, line, entry);
    return error;
}

void LoadGlesCalls()
{
    GlesCalls& calls = Gles();
    Fetch(calls.GetString, "glGetString");
    Fetch(calls.GetIntegerv, "glGetIntegerv");
    Fetch(calls.GetError, "glGetError");
    Fetch(calls.Finish, "glFinish");
}
