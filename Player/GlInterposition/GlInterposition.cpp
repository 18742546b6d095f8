#include "Player/GlInterposition/GlInterposition.h"
#include <dlfcn.h>
#include <map>
#include <string>

namespace
{
const GlWrappedEntry* WrappedEntry(const char* name)
{
    static const std::map<std::string, const GlWrappedEntry*> byName = [] {
        std::map<std::string, const GlWrappedEntry*> m;
        for (const GlWrappedEntry& entry : GlWrappedEntries())
            m[entry.name] = &entry;
        return m;
    }();
    const auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// The GL library's own functions, where it exports them: the tool's
// entries may be called directly, before any lookup.
struct RealEntriesFromTheLibrary
{
    RealEntriesFromTheLibrary()
    {
        for (const GlWrappedEntry& entry : GlWrappedEntries())
            *entry.real = dlsym(RTLD_NEXT, entry.name);
    }
} g_RealEntriesFromTheLibrary;
} // namespace

__eglMustCastToProperFunctionPointerType GlRealProcAddress(const char* name)
{
    using ProcLookup = __eglMustCastToProperFunctionPointerType (*)(const char*);
    static const ProcLookup real = reinterpret_cast<ProcLookup>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    return real(name);
}

// An entry the driver has and the tool wraps is the tool's; the rest are
// the driver's answer, none where it has none.
extern "C" __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name)
{
    const __eglMustCastToProperFunctionPointerType real = GlRealProcAddress(name);
    const GlWrappedEntry* entry = name != nullptr ? WrappedEntry(name) : nullptr;
    if (real == nullptr || entry == nullptr)
        return real;
    if (*entry->real == nullptr)
        *entry->real = reinterpret_cast<void*>(real);
    return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(entry->ours);
}
