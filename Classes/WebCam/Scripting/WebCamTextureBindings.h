#pragma once
// The internal calls of the managed RarodEngine.WebCamTexture.

// Registers them with the managed runtime.
void RegisterWebCamTextureBindings();
