// Who judges a shader's programs: without a device (the data tool reads the
// engine's shaders so) a GLSL ES program is kept for the device to come, and
// only what no device runs is reported; the player's device, ES 2.0 or ES
// 1.1, decides and reports what it cannot run.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/Tests/GfxDeviceGLES20TestSupport.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// The engine's screen-space shadow blur: one pass, GLSL ES programs only.
const char kBlurFile[] = "Shadow-ScreenBlur.shader";
const char kBlurReport[] = "Unsupported: Hidden/Shadow-ScreenBlur\n";

// The blur with its programs' texts of another kind.
std::string BlurAs(const char* kind)
{
    std::string text = BuiltinShaderSource(kBlurFile);
    for (size_t at = text.find("\"!!GLES"); at != std::string::npos; at = text.find("\"!!GLES", at + 1))
        text.replace(at + 1, 6, kind);
    return text;
}

struct Case
{
    const char* what;
    std::string text;
    bool supported;
};

// Compiles a case's text and checks that it is judged and reported as said.
template <class Base> class Judging : public Base
{
protected:
    void ExpectJudged(const Case& c)
    {
        SCOPED_TRACE(c.what);
        ReportCapture console;
        Shader* shader = this->Compile("", c.text);
        EXPECT_EQ(shader->IsSupported(), c.supported);
        EXPECT_EQ(console.Count(kBlurReport), c.supported ? 0 : 1);
        EXPECT_EQ(console.Count("Unsupported"), c.supported ? 0 : 1) << console.Stop();
    }
};

class ShaderSupportWithoutADevice : public Judging<ShaderAssetTest>
{
};

template <class Device> class OnDevice : public Judging<ShaderAssetFixture<Device>>
{
protected:
    void SetUp() override
    {
        Judging<ShaderAssetFixture<Device>>::SetUp();
        if (this->m_Context == nullptr)
            GTEST_SKIP() << "no context of the device's kind";
    }
};
typedef OnDevice<DeviceGLES20Test> ShaderSupportOnES20;
typedef OnDevice<DeviceGLESTest> ShaderSupportOnES11;
} // namespace

TEST_F(ShaderSupportWithoutADevice, OnlyProgramsNoDeviceRunsAreReported)
{
    const Case cases[] = {
        {"GLSL ES, which a device will judge", BuiltinShaderSource(kBlurFile), true},
        {"ARB programs, which no device runs", BlurAs("!!ARBvp1.0"), false},
        {"GLSL ES 3, which no device runs", BlurAs("!!GLES3"), false},
        {"a pass that does not parse", "Shader \"Hidden/Shadow-ScreenBlur\" { SubShader { Pass { Nonsense } } }",
         false},
    };
    for (const Case& c : cases)
        ExpectJudged(c);
}

TEST_F(ShaderSupportOnES20, TheDeviceRunsGLSLESAndReportsTheRest)
{
    const Case cases[] = {
        {"GLSL ES", BuiltinShaderSource(kBlurFile), true},
        {"ARB programs", BlurAs("!!ARBvp1.0"), false},
        {"GLSL ES 3", BlurAs("!!GLES3"), false},
    };
    for (const Case& c : cases)
        ExpectJudged(c);
}

TEST_F(ShaderSupportOnES11, TheFixedPipelineReportsAShaderOfProgramsOnly)
{
    ExpectJudged({"GLSL ES on the fixed pipeline", BuiltinShaderSource(kBlurFile), false});
}
