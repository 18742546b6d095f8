#pragma once
// The one thin layer every GL call of the device goes through: a table of
// entry points, filled for the current context, that tests replace to count
// and record calls in front of real GL.
#include <cstdint>
#include <type_traits>

typedef unsigned int GLenum;
typedef int GLint;
typedef unsigned char GLubyte;

struct GlesCalls
{
    const GLubyte* (*GetString)(GLenum name) = nullptr;
    void (*GetIntegerv)(GLenum name, GLint* out) = nullptr;
    GLenum (*GetError)() = nullptr;
    void (*Finish)() = nullptr;
};

// The table in use; starts with the GL library's own entry points.
GlesCalls& Gles();
// Fetches every entry again by name (for the context current now).
void LoadGlesCalls();
// The library's own entry points (what a recorder forwards to).
GlesCalls DefaultGlesCalls();

// Reports a pending GL error after a call, as "OpenGLES error 0x%04X in %s:%i"
// with the entry's name; answers the error (0 for none).
GLenum CheckGlesCallError(const char* entry, const char* file, int line);

// One device call through the table: GLES_CALL(GetString, GL_RENDERER).
// Debug builds check glGetError after each call.
#ifdef NDEBUG
#define GLES_CALL(entry, ...) (Gles().entry(__VA_ARGS__))
#else
template <class Call> auto GlesCheckedCall(Call call, const char* entry, const char* file, int line)
{
    if constexpr (std::is_void_v<decltype(call())>)
    {
        call();
        CheckGlesCallError(entry, file, line);
    }
    else
    {
        auto result = call();
        CheckGlesCallError(entry, file, line);
        return result;
    }
}
#define GLES_CALL(entry, ...)                                                                                          \
    GlesCheckedCall([&] { return Gles().entry(__VA_ARGS__); }, #entry, __FILE_NAME__, __LINE__)
#endif
