#pragma once
// The process-wide map from engine texture identifiers to the GL names that
// hold them. Main thread only.
#include "Runtime/Graphics/TextureDevice.h"

namespace TextureIdMap
{
// The GL name of the texture, 0 when none is entered.
unsigned QueryNativeTexture(TextureID id);
// Enters the name, replacing the one entered before.
void UpdateTexture(TextureID id, unsigned glName);
// True when the identifier was entered.
bool RemoveTexture(TextureID id);
int Count();
} // namespace TextureIdMap
