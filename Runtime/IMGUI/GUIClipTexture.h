#pragma once
// The clip texture every GUI draw samples (a 16 x 16 alpha texture, opaque
// inside a one-texel transparent border) and the two GUI materials.
#include "Runtime/Math/Rect.h"

class Texture2D;
namespace Rarod
{
class Material;
}

namespace IMGUI
{
// Made once: into the global sheet as "_GUIClipTexture", its environment
// generating coordinates from the vertex position through
// "_GUIClipTextureMatrix".
void InitializeClipTexture();
// Null before the first initialisation.
Texture2D* GetClipTexture();
// From "Internal-GUITextureBlit.shader" and "Internal-GUITextureClip.shader",
// made once on first request; null while the shader is missing.
Rarod::Material* GetBlitMaterial();
Rarod::Material* GetBlendMaterial();
// Maps the visible rectangle onto 1/16 .. 15/16 of the clip texture.
void SetClipTextureMatrix(const Rectf& visibleRect);
// Forgets the texture and materials (engine shutdown and tests); they are
// made again on the next request.
void CleanupClipTexture();
} // namespace IMGUI
