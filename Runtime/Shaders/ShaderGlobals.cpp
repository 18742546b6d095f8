#include "Runtime/Shaders/ShaderGlobals.h"
#include <climits>
#include <map>
#include "Runtime/GfxDevice/GpuProgramParamSet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderScript
{
ShaderTexEnv* gDefaultTexEnvs = nullptr;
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
    const int next = int(gTags.size());
    return gTags.emplace(name, next).first->second;
}

std::string TagName(int id)
{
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
    // The device's program parameter sets take their IDs from the name table here.
    SetPropertyNameInterner(static_cast<void (*)(int&, const char*)>(&FastPropertyName::InternName));
    gGlobalMaximumLOD = INT_MAX;
    if (!gGlobalPropertySheet)
        gGlobalPropertySheet = new PropertySheet();
    gDefaultTexEnvs = new ShaderTexEnv[kDefaultTexEnvCount];
    for (int d = 0; d < kDefaultTexEnvCount; ++d)
        gDefaultTexEnvs[d].dimension = d;
}

void CleanupGlobals()
{
    delete gGlobalPropertySheet;
    gGlobalPropertySheet = nullptr;
    delete[] gDefaultTexEnvs;
    gDefaultTexEnvs = nullptr;
    FastPropertyName::Cleanup();
    gTags.clear();
    ShutdownShaderKeywords();
    gCurrentShaderName.clear();
    gGlobalsInitialized = false;
}

void InstallGlobalsHooks(EngineServiceHooks& hooks)
{
    hooks.initializeShaderGlobals = &InitGlobals;
}
} // namespace ShaderScript
