#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Meshes/Mesh.h"

void RegisterGraphicsClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    Texture::DeclareClass();
    Mesh::DeclareClass();
}
