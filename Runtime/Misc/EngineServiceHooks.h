#pragma once
// The engine services that start-up, level loading and shutdown call in
// subsystems not part of this build yet (graphics device, shaders, text
// meshes, particles, physics, the managed runtime). Each subsystem installs
// its entries when it lands; an entry left null is skipped.
class Object;
class LoadedObjectAwakeQueue;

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
    // The loading thread stays in the managed runtime for a whole operation:
    // each script it reads would otherwise attach and detach it again.
    void* (*enterScriptingOnLoadingThread)() = nullptr;
    void (*leaveScriptingOnLoadingThread)(void* entered) = nullptr;
    void (*recreatePhysicsScene)() = nullptr;
    // An additive load's lightmap set merged into the current one (the loader
    // destroys the loaded set afterwards).
    void (*mergeAdditiveLightmaps)(Object& loaded, LoadedObjectAwakeQueue& queue) = nullptr;
};

void SetEngineServiceHooks(const EngineServiceHooks& hooks);
const EngineServiceHooks& GetEngineServiceHooks();
