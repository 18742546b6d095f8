#pragma once
// Process-wide values every shader, pass and material shares: the tag table,
// the global property sheet, the default texture environment of each texture
// dimension, the global LOD limit and fog mode, the shader being parsed.
#include <string>
#include "Runtime/GfxDevice/ShaderSheet.h"

struct EngineServiceHooks;

namespace ShaderScript
{
// Tag names and tag values share one table, compared without letter case.
int TagID(const std::string& name);
// The spelling first interned, or "<unknown tag>".
std::string TagName(int id);

// Once per process; later calls return at once.
void InitGlobals();
// At player shutdown.
void CleanupGlobals();
// Graphics start-up initialises the globals, and the shader system's shutdown
// cleans them up, through the engine's hooks.
void InstallGlobalsHooks(EngineServiceHooks& hooks);

extern int gGlobalMaximumLOD;
extern int gGlobalFogMode;
extern std::string gCurrentShaderName;
} // namespace ShaderScript
