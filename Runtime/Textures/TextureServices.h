#pragma once
// What the textures give the engine's services: the upload of textures the
// loading thread queued, the render-texture steps of level loading and
// shutdown, the device's resource reload and the quality settings' texture
// settings. The player installs them at start-up.
struct EngineServiceHooks;

void InstallTextureServices(EngineServiceHooks& hooks);
