#pragma once
// The one thin layer every GL call of the device goes through: a table of
// entry points, filled for the current context, that tests replace to count
// and record calls in front of real GL.
#include <cstdint>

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
