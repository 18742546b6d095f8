/*
 * Asks the current GL context what it is and what it offers, and turns the answers into capability
 * fields, entry-point pointers and GPU traits. Extension checks share one cached copy of the
 * driver's list: the first check fills it, QueryDriverStrings reads it afresh, and
 * ForgetGLExtensions empties it. LoadGlesExtensionFunctions goes through those checks before it
 * looks up a pointer, so the cached list must belong to the context that is current. The parsing
 * and classifying helpers work on their arguments alone and need no context.
 */
#include "Runtime/GfxDevice/GlesExtensions.h"
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <cstring>
#include "Platform/SystemInfo.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The extension list of the context it was read from. A copy: GL's own
// pointer dies with its context.
std::string g_Extensions;
// Kept apart from the string, so a list that was read but holds no names is not read again.
bool g_HaveExtensions = false;

// A failed read leaves the flag false, so the next HasGLExtension asks the driver again rather
// than keeping the failure as an answer.
bool ReadExtensions()
{
    const GLubyte* list = Gles().GetString != nullptr ? GLES_CALL(GetString, GL_EXTENSIONS) : nullptr;
    if (list == nullptr)
    {
        g_HaveExtensions = false;
        g_Extensions.clear();
        return false;
    }
    g_Extensions = reinterpret_cast<const char*>(list);
    g_HaveExtensions = true;
    return true;
}

const char* StringOrUnknown(GLenum name)
{
    const GLubyte* s = Gles().GetString != nullptr ? GLES_CALL(GetString, name) : nullptr;
    return s != nullptr ? reinterpret_cast<const char*>(s) : "<unknown>";
}

struct EntryPointInfo
{
    const char* name;
    const char* extension;
    const char* otherExtension;
};
// Entry i is written to the i-th pointer of GlesExtensionFunctions, so the order here must follow
// the order of its members. The size check in LoadGlesExtensionFunctions does not notice two
// swapped rows.
const EntryPointInfo kEntryPoints[kGlesExtensionFunctionCount] = {
    {"glPushGroupMarkerEXT", "GL_EXT_debug_marker", nullptr},
    {"glPopGroupMarkerEXT", "GL_EXT_debug_marker", nullptr},
    {"glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer", nullptr},
    {"glGenQueriesEXT", "GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"},
    {"glDeleteQueriesEXT", "GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"},
    {"glGetQueryObjectuivEXT", "GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"},
    {"glGetProgramBinaryOES", "GL_OES_get_program_binary", nullptr},
    {"glProgramBinaryOES", "GL_OES_get_program_binary", nullptr},
    {"glMapBufferOES", "GL_OES_mapbuffer", nullptr},
    {"glUnmapBufferOES", "GL_OES_mapbuffer", nullptr},
    {"glRenderbufferStorageMultisampleAPPLE", "GL_APPLE_framebuffer_multisample", nullptr},
    {"glResolveMultisampleFramebufferAPPLE", "GL_APPLE_framebuffer_multisample", nullptr},
    {"glRenderbufferStorageMultisampleIMG", "GL_IMG_multisampled_render_to_texture", nullptr},
    {"glFramebufferTexture2DMultisampleIMG", "GL_IMG_multisampled_render_to_texture", nullptr},
    {"glDrawBuffersNV", "GL_NV_draw_buffers", nullptr},
    {"glQueryCounterNV", "GL_NV_timer_query", nullptr},
    {"glGetQueryObjectui64vNV", "GL_NV_timer_query", nullptr},
    {"glAlphaFuncQCOM", "GL_QCOM_alpha_test", nullptr},
};

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

bool ExtensionListHasName(const char* list, const char* name)
{
    if (list == nullptr || name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    const size_t length = std::strlen(name);
    // A match inside a longer name is passed over and the search goes on. Stepping by the whole
    // length skips no valid match: the name has no spaces, so no other word can start inside the
    // matched text.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length)
    {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool HasGLExtension(const char* name)
{
    if (!g_HaveExtensions && !ReadExtensions())
        return false;
    return ExtensionListHasName(g_Extensions.c_str(), name);
}

void ForgetGLExtensions()
{
    g_HaveExtensions = false;
    g_Extensions.clear();
}

std::string DriverVersionFromVersionString(const char* version)
{
    if (version == nullptr)
        return "n/a";
    // Three words, each followed by a space: "OpenGL", "ES…", a digit first.
    const char* word = version;
    // The null slot stands for the word that must start with a digit. Only the start of a word is
    // compared, so "ES-CM" passes as "ES".
    const char* const prefixes[3] = {"OpenGL", "ES", nullptr};
    for (int w = 0; w < 3; ++w)
    {
        if (prefixes[w] != nullptr ? !StartsWith(word, prefixes[w]) : !(*word >= '0' && *word <= '9'))
            return "n/a";
        const char* space = std::strchr(word, ' ');
        if (space == nullptr)
            return "n/a";
        // With "OpenGL ES 2.0 build 7" the third pass leaves word at "build 7", which is returned.
        // "OpenGL ES 2.0" has no space after the number and gives "n/a".
        word = space + 1;
    }
    return word;
}

float VideoMemoryEstimate(int systemMemoryMB)
{
    if (systemMemoryMB <= 1)
        return 0.0f;
    // 1000 MB rounds up to 1024 and gives 256; 1025 MB rounds up to 2048 and gives 512. The 64-bit
    // type lets the doubling pass the largest int without overflow.
    int64_t power = 1;
    while (power < systemMemoryMB)
        power *= 2;
    return float(power) / 4.0f;
}

namespace
{
bool g_PrintExtensionList = false;
}

void SetPrintGlesExtensionList(bool print)
{
    g_PrintExtensionList = print;
}

void QueryDriverStrings(GfxDeviceCaps& caps)
{
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.rendererString = StringOrUnknown(GL_RENDERER);
    caps.vendorString = StringOrUnknown(GL_VENDOR);
    caps.versionString = StringOrUnknown(GL_VERSION);
    caps.driverVersionString = DriverVersionFromVersionString(caps.versionString.c_str()).c_str();
    caps.fixedVersionString = caps.versionString;

    ConsolePrintf("Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrintf("Vendor:   %s\n", caps.vendorString.c_str());
    ConsolePrintf("Version:  %s\n", caps.versionString.c_str());
    // Every fill reads the list of the context it fills for; the list itself
    // is long and printed only when asked for.
    if (!ReadExtensions())
        ConsolePrintf("glGetString(GL_EXTENSIONS) - failure\n");
    else if (g_PrintExtensionList)
        ConsolePrintLongText(g_Extensions.c_str(), -1);

    caps.videoMemoryMB = VideoMemoryEstimate(SystemMemoryMegabytes());
}

GlesExtensionFunctions& GetGlesExtensionFunctions()
{
    static GlesExtensionFunctions functions;
    return functions;
}

const char* GlesExtensionFunctionName(int index)
{
    return kEntryPoints[index].name;
}

int QueryGlesInteger(unsigned name, int fallback)
{
    // GL writes nothing when it rejects the name, so the starting value is what comes back then.
    GLint value = fallback;
    GLES_CALL(GetIntegerv, name, &value);
    return value;
}

void* LookupGlesEntryPoint(const char* name)
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void LoadGlesExtensionFunctions(GlesExtensionFunctions& functions)
{
    static_assert(sizeof(GlesExtensionFunctions) == kGlesExtensionFunctionCount * sizeof(void*),
                  "one pointer per entry point");
    // Treats the struct as an array of pointers, which works only while it holds nothing but
    // function pointers.
    void** slots = reinterpret_cast<void**>(&functions);
    for (int i = 0; i < kGlesExtensionFunctionCount; ++i)
    {
        const EntryPointInfo& info = kEntryPoints[i];
        // Either extension is enough: the query functions load when only the timer extension is
        // named.
        const bool named = HasGLExtension(info.extension) ||
                           (info.otherExtension != nullptr && HasGLExtension(info.otherExtension));
        slots[i] = named ? LookupGlesEntryPoint(info.name) : nullptr;
    }
}

bool LightPrePassSupported(const GfxDeviceCaps& caps, int systemMemoryMB)
{
    // A memory size of 0 counts as unknown and does not rule the feature out; otherwise 449 MB
    // fails and 450 MB passes.
    return caps.shaderCaps >= 30 && caps.hasRenderToTexture && caps.supportsRenderTextureFormat[1] &&
           caps.hasRenderTargetStencil && caps.hasTwoSidedStencil && (systemMemoryMB == 0 || systemMemoryMB > 449);
}

void ComputeLightPrePassSupport(GfxDeviceCaps& caps)
{
    caps.hasPrePassRenderLoop = LightPrePassSupported(caps, SystemMemoryMegabytes());
}

GpuTraits ClassifyGpu(const char* renderer, bool hasDepthTextureCubeMap, int deviceGeneration, bool osFrom43Below50)
{
    GpuTraits t;
    const char* r = renderer != nullptr ? renderer : "";
    t.isPowerVR = std::strstr(r, "PowerVR") != nullptr;
    t.isAdreno = std::strstr(r, "Adreno") != nullptr;
    t.isMali = std::strstr(r, "Mali") != nullptr;
    t.tiledGPU = t.isPowerVR || t.isAdreno || t.isMali;
    t.useClientArrays = t.tiledGPU;
    t.isPvrOrAdreno = t.isPowerVR || t.isAdreno;
    // Cleared only when both hold: an Adreno and no depth cube maps. Other GPUs keep it whatever
    // the extension says.
    t.allowDepthStencilTargets = !(t.isAdreno && !hasDepthTextureCubeMap);
    t.fontFlag = t.isAdreno;
    t.needsFullColorMask = deviceGeneration == 10 && osFrom43Below50;
    return t;
}
