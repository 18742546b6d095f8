/*
 * Gives each shader keyword a small index, in order of first use, which ShaderKeywordSet uses as a
 * bit number. The table is built on demand with the built-in names first, so these take indices 0
 * to 18.
 */
#include "Runtime/Shaders/ShaderKeywords.h"
#include <map>
#include <string>

ShaderKeywordSet g_ShaderKeywords;

namespace
{
std::map<std::string, int>* gKeywords = nullptr;

const char* const kBuiltinKeywords[] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE",
    "SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "LIGHTMAP_OFF", "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_ON", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON",
    "HDR_LIGHT_PREPASS_ON",
};
} // namespace

void InitShaderKeywords()
{
    if (gKeywords)
        return;
    gKeywords = new std::map<std::string, int>();
    // The table pointer is already set here; otherwise ShaderKeywordIndex would call back into
    // this function without end.
    for (const char* name : kBuiltinKeywords)
        ShaderKeywordIndex(name);
}

void ShutdownShaderKeywords()
{
    delete gKeywords;
    gKeywords = nullptr;
}

int ShaderKeywordIndex(const char* name)
{
    if (!gKeywords)
        InitShaderKeywords();
    std::map<std::string, int>::const_iterator it = gKeywords->find(name);
    if (it != gKeywords->end())
        return it->second;
    const int n = int(gKeywords->size());
    // A name that finds the table full is not stored. It gets 64, which ShaderKeywordSet::Enable
    // ignores.
    if (n >= kMaxShaderKeywords)
        return n;
    gKeywords->emplace(name, n);
    return n;
}

int ShaderKeywordCount()
{
    return gKeywords ? int(gKeywords->size()) : 0;
}

ShaderKeywordSet ShaderKeywordSet::FromNames(const char* const* names, int count)
{
    ShaderKeywordSet set;
    for (int i = 0; i < count; ++i)
        set.Enable(ShaderKeywordIndex(names[i]));
    return set;
}
