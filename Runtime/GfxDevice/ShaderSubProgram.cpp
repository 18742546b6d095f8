/*
 * Pairs a device program with its parameter sets and owns both. The sets exist before compilation
 * starts, because the device's compiler is handed this object.
 */
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamSet.h"

namespace ShaderScript
{
SubProgram::SubProgram()
{
}

SubProgram::SubProgram(const char* text, ShaderErrorList* errors, UsedPropertyList* used)
{
    InitParameterSets(false);
    m_Program = CurrentGfxDeviceOrNull().CompileGpuProgram(text, this, errors, used);
}

SubProgram::~SubProgram()
{
    delete m_Program;
    m_Program = nullptr;
    FreeParameterSets();
}

void SubProgram::FreeParameterSets()
{
    if (m_PerVariant)
        for (GpuProgramParamSet* set : m_ParamSets)
            delete set;
    else
        delete m_ParamSets[0];
    for (GpuProgramParamSet*& set : m_ParamSets)
        set = nullptr;
}

void SubProgram::InitParameterSets(bool perVariant)
{
    // Must run before m_PerVariant changes: the flag tells whether the old slots hold four sets or
    // one shared set, which may be deleted only once.
    FreeParameterSets();
    m_PerVariant = perVariant;
    for (int i = 0; i < kVariantCount; ++i)
        m_ParamSets[i] = perVariant || i == 0 ? new GpuProgramParamSet() : m_ParamSets[0];
}

void SubProgram::SetProgram(GpuProgram* program)
{
    // Setting the current program again must not delete it.
    if (program != m_Program)
        delete m_Program;
    m_Program = program;
}
} // namespace ShaderScript
