#pragma once
// One compiled variant of a shader program: the device program, the vertex
// inputs it reads and the parameter sets (one, or one per fog mode) through
// which the device uploads its values. It lives with the device because the
// device's programs fill it; the shader's programs (ShaderScript::Program)
// own it.
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderErrorList.h"

class GpuProgram;
class GpuProgramParamSet;
class UsedPropertyList;

namespace ShaderScript
{
class SubProgram
{
public:
    enum
    {
        kVariantCount = 4 // one per fog mode
    };
    SubProgram();
    // One shared parameter set, then the device program compiled from the
    // text by the current device (which may ask for per-fog-mode sets).
    SubProgram(const char* text, ShaderErrorList* errors, UsedPropertyList* used);
    // Destroys the program, then the parameter sets.
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Four separate sets (one per variant) or one set shared by all four.
    void InitParameterSets(bool perVariant);
    GpuProgramParamSet* ParamSet(int variant) const { return m_ParamSets[variant]; }
    ChannelBindings& Bindings() { return m_Bindings; }
    GpuProgram* Program() const { return m_Program; }
    // Takes ownership.
    void SetProgram(GpuProgram* program);

private:
    void FreeParameterSets();

    GpuProgramParamSet* m_ParamSets[kVariantCount] = {};
    bool m_PerVariant = false;
    ChannelBindings m_Bindings;
    GpuProgram* m_Program = nullptr;
};
} // namespace ShaderScript
