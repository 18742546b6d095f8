/*
 * Sorts a program text by its leading marker and combines that with the running device's kind to
 * decide whether the text is usable and what object it becomes. The support check, the GLSL ES
 * test and the maker all go through ClassifyText, so they agree on what a marker means. The maker
 * builds an ES 2.0 program or returns null.
 */
#include "Runtime/GfxDevice/GpuProgram.h"
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

GpuProgram::~GpuProgram()
{
}

GpuProgramGL::~GpuProgramGL()
{
}

namespace
{
enum
{
    kRendererKindGLES20Alt = 10 // the other device kind that runs "!!GLES" texts
};

// strncmp stops at the end of a shorter text: "!!GL" against "!!GLES" differs at the terminator,
// and nothing past it is read. Neither pointer may be null.
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const char* const kRefusedBeforeGLES[] = {"!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0",
                                          "3.0-!!ARBfp1.0", "!!GLSL",         "!!GLES3"};
const char* const kRefusedOtherKinds[] = {
    "vs_1_1", "vs_2_0",         "vs_3_0",         "ps_2_0", "ps_3_0", "vs_4_0_level_9", "ps_4_0_level_9", "vs_dx11",
    "vs_4_0", "vs_5_0",         "ps_dx11",        "ps_4_0", "ps_5_0", "gs_4_0",         "gs_5_0",         "hs_5_0",
    "ds_5_0", "vs_360",         "ps_360",         "sce_vp_rsx",       "sce_fp_rsx",     "agal_vs",        "agal_ps"};

bool StartsWithAny(const char* text, const char* const* prefixes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (StartsWith(text, prefixes[i]))
            return true;
    return false;
}

bool KindRunsGLES(int kind)
{
    return kind == kGfxRendererGLES20 || kind == kRendererKindGLES20Alt;
}

enum TextKind
{
    kTextRefused,
    kTextGLES,
    kTextATI,
    kTextOther
};

// The order matters: "!!GLES3" also begins with "!!GLES", so the first refused list must be tested
// before the GLES marker, or such a text would count as an ES 2.0 program.
TextKind ClassifyText(const char* text)
{
    if (StartsWithAny(text, kRefusedBeforeGLES, std::size(kRefusedBeforeGLES)))
        return kTextRefused;
    if (StartsWith(text, "!!GLES"))
        return kTextGLES;
    if (StartsWith(text, "!!ATIfs1.0"))
        return kTextATI;
    if (StartsWithAny(text, kRefusedOtherKinds, std::size(kRefusedOtherKinds)))
        return kTextRefused;
    return kTextOther;
}

const char* const kATIMessage = "@TODO: found ATIfs1.0 shader; those are not supported anymore\n";
} // namespace

bool DeviceRunsGLSL()
{
    // HasGfxDevice comes first so that no device is asked for its kind when there is none.
    return HasGfxDevice() && KindRunsGLES(UnderlyingGfxDevice().GetRenderer());
}

bool IsGpuProgramSourceSupported(const char* text)
{
    const int kind = CurrentGfxDeviceOrNull().GetRenderer();
    // The null device accepts a text before looking at it, even a null one.
    if (kind == kGfxRendererNull)
        return true;
    if (text == nullptr)
        text = "";
    switch (ClassifyText(text))
    {
    case kTextRefused:
        return false;
    case kTextGLES:
        return KindRunsGLES(kind);
    case kTextATI:
        ConsolePrintf("%s", kATIMessage);
        return false;
    case kTextOther:
        break;
    }
    return true;
}

bool IsGLSLESProgramText(const char* text)
{
    return text != nullptr && ClassifyText(text) == kTextGLES;
}

GpuProgram* MakeGpuProgramFromSource(ShaderScript::SubProgram* subProgram, const char* text, ShaderErrorList* errors,
                                     UsedPropertyList* used)
{
    if (text == nullptr)
        text = "";
    switch (ClassifyText(text))
    {
    case kTextRefused:
        return nullptr;
    case kTextGLES:
        if (!DeviceRunsGLSL())
            return nullptr;
        // Skips the 6 characters of "!!GLES", so the program gets the source after the marker.
        return new GlslGpuProgramGLES20(subProgram, text + 6, used);
    case kTextATI:
        ConsolePrintf("%s", kATIMessage);
        return nullptr;
    case kTextOther:
        break;
    }
    // The whole text must equal "!!error", and this case goes to the console, not to `errors`.
    // Other unknown texts are quoted up to 10 characters: "!!FOOBAR1.0" appears as "!!FOOBAR1.".
    if (std::strcmp(text, "!!error") == 0)
        ConsolePrintf("Shader had programs with errors, disabling subshader\n");
    else if (*text == '\0')
    {
        if (errors)
            errors->Add("Empty program string", -1, false);
    }
    else if (errors)
        errors->Add(FormatToString("Unrecognized program string: %s ...", std::string(text, strnlen(text, 10)).c_str())
                        .c_str(),
                    -1, false);
    return nullptr;
}
