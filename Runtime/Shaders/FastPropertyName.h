#pragma once
// Shader property IDs: ordinary names numbered from 0 in the order they are
// first interned; built-in vectors, matrices and textures carry their table in
// the top two bits. IDs are never reused while the process runs.
#include "Runtime/GfxDevice/ShaderSheet.h"

namespace FastPropertyName
{
// The ID of the name, interned when new.
void InternName(int& id, const char* name);
inline int InternName(const char* name)
{
    int id;
    InternName(id, name);
    return id;
}
// "<noninit>" for -1 and for IDs never handed out.
const char* NameOf(int id);
// Frees the names and the map, then the device's built-in name tables.
void Cleanup();
} // namespace FastPropertyName
