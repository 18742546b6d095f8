#pragma once
// The engine services that start-up, level loading and shutdown call in
// subsystems not part of this build yet (graphics device, shaders, text
// meshes, particles, physics, the managed runtime). Each subsystem installs
// its entries when it lands; an entry left null is skipped.
class Object;

struct EngineServiceHooks
{
    // Graphics start-up and shutdown.
    void (*initializeShaderGlobals)() = nullptr;
    void (*ensureDefaultShader)() = nullptr;
    bool (*graphicsDeviceExists)() = nullptr;
    void (*waitForGpuIdle)() = nullptr;
    void (*shutdownShaderSystem)() = nullptr;
    void (*createEngineServices)() = nullptr;  // render-texture pool, screen manager, GUI manager
    void (*destroyEngineServices)() = nullptr; // their counterparts at shutdown
    void (*destroyPooledRenderTextures)() = nullptr;
    void (*forgetGrabPassTextures)() = nullptr; // the pooled textures they named are gone
    void (*dropMaterialPropertySheets)() = nullptr;
    void (*waitForScreenshotWriter)() = nullptr;
    // After a level load.
    void (*purgeTextMeshLayouts)() = nullptr;
    void (*releaseRenderTextureResources)() = nullptr; // and drop the device's state cache
    void (*collectManagedGarbage)() = nullptr;
    void (*updateParticlesAfterLoad)() = nullptr; // particle frame, legacy emitters, renderer updates
    void (*uploadQueuedTextures)() = nullptr;
    void (*recreatePhysicsScene)() = nullptr;
    // Lightmap merge: true when the renderer is lightmapped; its index then grows by shift.
    bool (*shiftRendererLightmapIndex)(Object& renderer, int shift) = nullptr;
};

void SetEngineServiceHooks(const EngineServiceHooks& hooks);
const EngineServiceHooks& GetEngineServiceHooks();
