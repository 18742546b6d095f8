// Native side of the internal calls of Display: each reaches the display
// connection of its screen handle (a handle of no connection reads 0).
#include "Classes/Rarod/DisplayManager.h"
#include "Player/PlayerInternal.h"
#include "Runtime/Scripting/InternalCallRegistry.h"

namespace
{
// The managed RenderBuffer: a render-texture instance ID, then the buffer.
struct ManagedRenderBuffer
{
    int renderTextureInstanceID;
    void* buffer;
};

ShellScreen* ScreenOf(void* handle)
{
    return static_cast<ShellScreen*>(handle);
}

void Display_CUSTOM_GetSystemExtImpl(void* screen, int* width, int* height)
{
    DisplaySystemSize(ScreenOf(screen), width, height);
}

// The rendering size is the surface's system size.
void Display_CUSTOM_GetRenderingExtImpl(void* screen, int* width, int* height)
{
    DisplaySystemSize(ScreenOf(screen), width, height);
}

void Display_CUSTOM_GetRenderingBuffersImpl(void* screen, ManagedRenderBuffer* color, ManagedRenderBuffer* depth)
{
    DisplayRenderingBuffers(ScreenOf(screen), &color->buffer, &depth->buffer);
}

void Display_CUSTOM_SetRenderingResolutionImpl(void* screen, int width, int height)
{
    DisplaySetRenderingResolution(ScreenOf(screen), width, height);
}
} // namespace

void RegisterDisplayInternalCalls()
{
    RegisterInternalCall("RarodEngine.Display::GetSystemExtImpl", &Display_CUSTOM_GetSystemExtImpl);
    RegisterInternalCall("RarodEngine.Display::GetRenderingExtImpl", &Display_CUSTOM_GetRenderingExtImpl);
    RegisterInternalCall("RarodEngine.Display::GetRenderingBuffersImpl", &Display_CUSTOM_GetRenderingBuffersImpl);
    RegisterInternalCall("RarodEngine.Display::SetRenderingResolutionImpl",
                         &Display_CUSTOM_SetRenderingResolutionImpl);
}
