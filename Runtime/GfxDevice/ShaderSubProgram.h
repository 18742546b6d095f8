#pragma once
// What the device's GPU programs need of the shader code's records, in the
// least form until the shader subsystem lands: the sub-program that owns a
// program, its four parameter sets and its channel bindings, and the error
// list a shader collects while its programs are made.
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GpuProgram;
class GpuProgramParamSet;

class ShaderErrorList
{
public:
    struct Entry
    {
        std::string message;
        int line;
        bool warning;
    };
    void Add(const char* message, int line, bool warning) { m_Entries.push_back(Entry{message, line, warning}); }
    const std::vector<Entry>& Entries() const { return m_Entries; }

private:
    std::vector<Entry> m_Entries;
};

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
