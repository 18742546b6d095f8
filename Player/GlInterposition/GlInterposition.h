#pragma once
// What a tool that stands between the player and the GL driver builds on.
// Its executable defines GL entries of its own, in place of the GL
// library's; GlInterposition.cpp looks up the driver's entry for each and
// hands the tool's out from eglGetProcAddress. The tool keeps only what it
// records, and says which entries it wraps with the table below.
#include <EGL/egl.h>
#include <span>

struct GlWrappedEntry
{
    const char* name; // "glDrawArrays"
    void (*ours)();   // the tool's entry of that name
    void** real;      // where the driver's own entry is kept for it
};

// The tool's table, defined by the tool. Each entry's `real` is filled from
// the GL library as the process starts, else at its first lookup through
// eglGetProcAddress (EGL's own answer).
std::span<const GlWrappedEntry> GlWrappedEntries();

// EGL's own eglGetProcAddress, past the one the tool defines.
__eglMustCastToProperFunctionPointerType GlRealProcAddress(const char* name);

// The driver's entry kept in `real`, as the type of the tool's entry.
template <class Entry> Entry GlRealEntry(void* real)
{
    return reinterpret_cast<Entry>(real);
}
