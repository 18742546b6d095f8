#pragma once
// Device program objects and the choice of which program texts the running
// device can use.
#include <cstdint>
#include "Runtime/Utilities/EngineString.h"

class ShaderErrorList;
class UsedPropertyList;
namespace ShaderScript
{
class SubProgram;
}

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram();
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    // Per-program hook of device families that need one; none here calls it.
    virtual void ProgramHook() {}

    bool IsSupported() const { return !m_NotSupported; }
    void SetNotSupported() { m_NotSupported = true; }
    int32_t Kind() const { return m_Kind; }

protected:
    int32_t m_Kind = -1;
    bool m_NotSupported = false;
    bool m_SecondFlag = false; // kept for other device families
    int32_t m_Word = 0;        // kept for other device families
};

class GpuProgramGL : public GpuProgram
{
public:
    enum
    {
        kVariantCount = 4 // one GL program per fog mode
    };
    ~GpuProgramGL() override;
    void ProgramHook() override = 0;

    const EngineString& Source() const { return m_Source; }
    uint32_t GLProgram(int variant) const { return m_Programs[variant]; }

protected:
    EngineString m_Source;
    uint32_t m_Programs[kVariantCount] = {0, 0, 0, 0};
};

enum
{
    kGpuProgramKindGLSLES20 = 6
};

// Whether the device in use runs GLSL ES programs (renderer kinds 8 and 10).
bool DeviceRunsGLSL();
// Whether the current device can use a program text.
bool IsGpuProgramSourceSupported(const char* text);
// Whether the text is a GLSL ES program, which the ES 2.0 device kinds run.
bool IsGLSLESProgramText(const char* text);
// A new program for the text, or null (with the reasons printed or added to
// `errors`). A GLSL ES program is returned whether or not it compiled.
GpuProgram* MakeGpuProgramFromSource(ShaderScript::SubProgram* subProgram, const char* text, ShaderErrorList* errors,
                                     UsedPropertyList* used);
