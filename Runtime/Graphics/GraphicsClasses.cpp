/*
 * Declares the texture classes, the base Texture first, and then the mesh; a flag set before the
 * declarations turns later or nested calls away.
 */
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"

void RegisterGraphicsClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    Texture::DeclareClass();
    Texture2D::DeclareClass();
    RenderTexture::DeclareClass();
    Cubemap::DeclareClass();
    Mesh::DeclareClass();
}
