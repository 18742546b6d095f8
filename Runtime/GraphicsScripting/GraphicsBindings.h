#pragma once
// The internal calls of the managed graphics classes: quality settings,
// shaders, textures, render textures, meshes, mesh filters, skinned mesh
// renderers, materials, renderers, cameras, the screen, GL, gradients,
// fonts, GUI textures and layers, and the scripts' texture drawing.

// Registers them all with the managed runtime.
void RegisterGraphicsBindings();

// The groups, one per binding file.
void RegisterTextureBindings();
void RegisterMeshBindings();
void RegisterSkinnedMeshBindings();
void RegisterFontBindings();
void RegisterMaterialBindings();
void RegisterCameraBindings();
void RegisterScreenBindings();
void RegisterGUIElementBindings();
