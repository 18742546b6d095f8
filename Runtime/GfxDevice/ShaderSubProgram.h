#pragma once
// What the device's GPU programs need of the shader code's records, in the
// least form until the shader subsystem lands: the sub-program that owns a
// program, its four parameter sets and its channel bindings.
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderErrorList.h"

class GpuProgram;
class GpuProgramParamSet;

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
