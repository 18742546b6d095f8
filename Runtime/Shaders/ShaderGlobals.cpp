/*
 * Holds the state that shaders share across the process and ties its lifetime to the engine hooks.
 * InitGlobals builds the global sheet and the default texture environments, and CleanupGlobals
 * frees them together with property names, tags and keywords, after which InitGlobals can run
 * again. Tags need no set-up: TagID interns a name on first use.
 */
#include "Runtime/Shaders/ShaderGlobals.h"
#include <climits>
#include <map>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "External/shaderscript/Library/ShaderParser.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderScript
{
int gGlobalMaximumLOD = INT_MAX;
int gGlobalFogMode = 0;
std::string gCurrentShaderName;

namespace
{
struct CaseLess
{
    bool operator()(const std::string& a, const std::string& b) const { return CompareStringsIgnoreCase(a, b) < 0; }
};
std::map<std::string, int, CaseLess> gTags;
bool gGlobalsInitialized = false;
} // namespace

int TagID(const std::string& name)
{
    // Read before the insertion, so a new name gets the next free ID and a known one keeps its
    // own: after three tags a fourth gets 3, whatever its letter case later.
    const int next = int(gTags.size());
    return gTags.emplace(name, next).first->second;
}

std::string TagName(int id)
{
    // The table is sorted by name, so finding an ID takes a walk through it.
    for (const auto& entry : gTags)
        if (entry.second == id)
            return entry.first;
    return "<unknown tag>";
}

void InitGlobals()
{
    if (gGlobalsInitialized)
        return;
    gGlobalsInitialized = true;
    gGlobalMaximumLOD = INT_MAX;
    if (!gGlobalPropertySheet)
        gGlobalPropertySheet = new PropertySheet();
    gDefaultTexEnvs = new ShaderTexEnv[kDefaultTexEnvCount];
    // Each entry's index is its texture dimension.
    for (int d = 0; d < kDefaultTexEnvCount; ++d)
        gDefaultTexEnvs[d].SetDimensions(d, d);
}

void CleanupGlobals()
{
    if (gGlobalPropertySheet)
        gGlobalPropertySheet->Release();
    gGlobalPropertySheet = nullptr;
    delete[] gDefaultTexEnvs;
    gDefaultTexEnvs = nullptr;
    FastPropertyName::Cleanup();
    // Numbering restarts at 0, so IDs obtained earlier must not be used after this.
    gTags.clear();
    ShutdownShaderKeywords();
    gCurrentShaderName.clear();
    ClearParserStateStack();
    gGlobalsInitialized = false;
}

void InstallGlobalsHooks(EngineServiceHooks& hooks)
{
    hooks.initializeShaderGlobals = &InitGlobals;
    // The shader assets' own shutdown comes with them; until then the
    // globals are all the shader system has to free.
    hooks.shutdownShaderSystem = &CleanupGlobals;
}
} // namespace ShaderScript
