#pragma once
// The internal calls of the managed graphics classes: quality settings,
// shaders, textures, render textures, meshes, mesh filters, materials,
// renderers, cameras, the screen, GL and gradients.

// Registers them all with the managed runtime.
void RegisterGraphicsBindings();

// The groups, one per binding file.
void RegisterTextureBindings();
void RegisterMeshBindings();
void RegisterMaterialBindings();
void RegisterCameraBindings();
void RegisterScreenBindings();
