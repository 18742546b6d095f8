#pragma once
// What both ES devices ask the driver before they are built: whether an
// extension is named, the identification strings and their log lines, the
// video-memory estimate, the extension entry points and the light pre-pass
// decision; and the rules that tell GPUs apart by their renderer string.
#include <string>
#include "Runtime/GfxDevice/GfxDeviceCaps.h"

// Whether the driver's extension string names the extension. The string is
// a copy taken from the current context at the first answer and at every
// QueryDriverStrings (so a later context of another API is asked again).
bool HasGLExtension(const char* name);
// Forgets the copy; the next HasGLExtension reads the current context.
void ForgetGLExtensions();
// The matching rule on a given list: whole names between spaces; a null,
// empty or spaced name is never found.
bool ExtensionListHasName(const char* list, const char* name);

// Fills the identification fields of the capabilities and logs them.
void QueryDriverStrings(GfxDeviceCaps& caps);
// Whether QueryDriverStrings also prints the context's extension list (off).
void SetPrintGlesExtensionList(bool print);
// What follows the third word of "OpenGL ES <n> ..."; "n/a" when the string
// is not of that form or ends after the number.
std::string DriverVersionFromVersionString(const char* version);
// A quarter of the smallest power of two at least the system memory; 0 for 0 or 1.
float VideoMemoryEstimate(int systemMemoryMB);

struct GlesExtensionFunctions
{
    void (*PushGroupMarkerEXT)(int, const char*) = nullptr;
    void (*PopGroupMarkerEXT)() = nullptr;
    void (*DiscardFramebufferEXT)(unsigned, int, const unsigned*) = nullptr;
    void (*GenQueriesEXT)(int, unsigned*) = nullptr;
    void (*DeleteQueriesEXT)(int, const unsigned*) = nullptr;
    void (*GetQueryObjectuivEXT)(unsigned, unsigned, unsigned*) = nullptr;
    void (*GetProgramBinaryOES)(unsigned, int, int*, unsigned*, void*) = nullptr;
    void (*ProgramBinaryOES)(unsigned, unsigned, const void*, int) = nullptr;
    void* (*MapBufferOES)(unsigned, unsigned) = nullptr;
    unsigned char (*UnmapBufferOES)(unsigned) = nullptr;
    void (*RenderbufferStorageMultisampleAPPLE)(unsigned, int, unsigned, int, int) = nullptr;
    void (*ResolveMultisampleFramebufferAPPLE)() = nullptr;
    void (*RenderbufferStorageMultisampleIMG)(unsigned, int, unsigned, int, int) = nullptr;
    void (*FramebufferTexture2DMultisampleIMG)(unsigned, unsigned, unsigned, unsigned, int, int) = nullptr;
    void (*DrawBuffersNV)(int, const unsigned*) = nullptr;
    void (*QueryCounterNV)(unsigned, unsigned) = nullptr;
    void (*GetQueryObjectui64vNV)(unsigned, unsigned, uint64_t*) = nullptr;
    void (*AlphaFuncQCOM)(unsigned, float) = nullptr;
};
enum
{
    kGlesExtensionFunctionCount = 18
};
GlesExtensionFunctions& GetGlesExtensionFunctions();
// The entry's name and the extensions (either one) that must be named for it.
const char* GlesExtensionFunctionName(int index);

// An integer of the driver, or `fallback` when the query leaves it.
int QueryGlesInteger(unsigned name, int fallback);

// Any entry point by name; EGL answers for every name, so callers gate on
// the extension string.
void* LookupGlesEntryPoint(const char* name);
// Fills the 18 entries in table order; an entry whose extension the current
// context does not name stays null.
void LoadGlesExtensionFunctions(GlesExtensionFunctions& functions);

// Sets the light pre-pass flag from the capabilities and the system memory.
void ComputeLightPrePassSupport(GfxDeviceCaps& caps);
bool LightPrePassSupported(const GfxDeviceCaps& caps, int systemMemoryMB);

// What the renderer string (and for some rules the extensions, the device
// generation and the OS version) tell about the GPU.
struct GpuTraits
{
    bool isPowerVR = false;
    bool isAdreno = false;
    bool isMali = false;
    bool tiledGPU = false;             // PowerVR, Adreno or Mali
    bool useClientArrays = false;      // the same three
    bool isPvrOrAdreno = false;
    bool allowDepthStencilTargets = true; // cleared on Adreno without depth cube maps
    bool fontFlag = false;             // Adreno
    bool needsFullColorMask = false;   // generation 10 on OS 4.3 up to 5.0
};
GpuTraits ClassifyGpu(const char* renderer, bool hasDepthTextureCubeMap, int deviceGeneration,
                      bool osFrom43Below50);
