#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/Texture.h"

void RegisterGraphicsClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    Texture::DeclareClass();
}
