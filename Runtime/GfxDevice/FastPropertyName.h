#pragma once
// Shader property IDs: ordinary names numbered from 0 in the order they are
// first interned; built-in vectors, matrices and textures carry their table in
// the top two bits. IDs are never reused while the process runs.
#include <cstdint>

enum
{
    kShaderPropBuiltinVector = 0x40000000,
    kShaderPropBuiltinMatrix = 0x80000000,
    kShaderPropBuiltinTexture = 0xC0000000,
    kShaderPropBuiltinMask = 0xC0000000,
    kShaderPropNone = -1
};

// Any built-in ID (unsigned, at least 0x40000000); -1 is none, not built-in.
inline bool IsBuiltinShaderPropertyID(int id)
{
    return id != kShaderPropNone && uint32_t(id) >= uint32_t(kShaderPropBuiltinVector);
}
// The index of a built-in ID in its table.
inline int BuiltinShaderPropertyIndex(int id)
{
    return int(uint32_t(id) & ~uint32_t(kShaderPropBuiltinMask));
}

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
