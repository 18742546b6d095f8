/*
 * Declares the material, shader and script mapper classes to the engine, once, however often it is
 * called.
 */
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

void RegisterShaderClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    Rarod::Material::DeclareClass();
    Shader::DeclareClass();
    ScriptMapper::DeclareClass();
}
