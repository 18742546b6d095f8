/*
 * Connects the player's frame loop to the engine's modules through tables of function pointers.
 * The installer at the end copies each hook table, overwrites the entries it supplies and stores
 * the table back, so entries set by others are kept. Most entries that need a manager go through
 * the small adapters above it, which look the manager up at the moment of the call and do nothing
 * when there is none; they can therefore be installed before any manager exists. The only state
 * kept here is a pair of saved function pointers, which chain the engine's earlier create and
 * destroy services to the GUI manager's.
 */
#include "Player/PlayerServices.h"
#include <strings.h>
#include "Runtime/Threads/CrashExit.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animator/AnimatorRegistry.h"
#include "Classes/GameCenter/GameCenter.h"
#include "Classes/Notifications/Notifications.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Classes/Notifications/URLConnectionExtended.h"
#include "Platform/ScreenManager.h"
#include "Platform/SystemInfo.h"
#include "Platform/PlayerPrefs.h"
#include "Player/PlayerHost.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshLayout.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Network/SynchronousRequest.h"
#include "Runtime/Network/WebRequests.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
// The hook carries the download as an untyped pointer, while the sender wants the address of a WWW
// pointer. A typed local stands in for it and is written back afterwards, so a download that the
// sender creates or replaces reaches the caller's handle.
void SendStatistics(void** handle)
{
    WWW* download = static_cast<WWW*>(*handle);
    SendHardwareStatistics(&download);
    *handle = download;
}

// The handle comes by value, so a change the release makes to the pointer stays in the local. The
// caller has to forget its own copy after this call.
void ReleaseStatistics(void* handle)
{
    WWW* download = static_cast<WWW*>(handle);
    ReleaseHardwareStatisticsDownload(&download);
}

// The networking managers of slots 14 and 15 do their own frame and quit work.
void NetworkManagerFrameUpdate(Object& manager)
{
    // The pointer form of the cast yields null for an object that is no GameManager, so such an
    // object is skipped instead of raising an exception.
    if (GameManager* game = dynamic_cast<GameManager*>(&manager))
        game->FrameUpdateHook();
}

void NetworkManagerQuit(Object& manager)
{
    if (GameManager* game = dynamic_cast<GameManager*>(&manager))
        game->QuitHook();
}

// The URL connection's synchronous send: file URLs read from disk, web URLs
// through a blocking transfer.
bool SendURLRequest(const URLRequest& request, URLResponse& response, URLData& data, PlatformError& error)
{
    if (strncasecmp(request.url.c_str(), "file://", 7) == 0)
        return SendFileURLRequest(request, response, data, error);
    SynchronousResponse got;
    int code = 0;
    std::string text;
    if (!SendSynchronousGet(request.url, got, code, text))
    {
        // On a failed transfer only the error is filled in; response and data keep what the caller
        // had in them.
        error.code = code;
        error.localizedDescription = text;
        return false;
    }
    response.url = got.url;
    response.expectedContentLength = got.expectedLength;
    // The body replaces the caller's earlier data, it is not appended.
    data.assign(got.body.begin(), got.body.end());
    return true;
}

// The physics steps go to the manager of slot 10.
template <void (GameManager::*Hook)()>
void PhysicsHook()
{
    // The member function is a template argument, so each instantiation is a plain function
    // without state that fits a hook entry. An empty slot gives null, which the cast passes on,
    // and the step is then skipped.
    if (GameManager* physics = dynamic_cast<GameManager*>(GetManagerSlotOrNull(kPhysicsManager)))
        (physics->*Hook)();
}

void LocalNotification(const std::string& payload)
{
    ReceiveLocalNotificationJson(payload);
}

void RemoteNotification(const std::string& payload)
{
    ReceiveRemoteNotificationJson(payload);
}

// The camera manager's passes and its window rectangle; before the classes
// are initialised (and after their clean-up) there is none.
void RenderTextureCameras()
{
    if (CameraManager* manager = CameraManagerInstanceUnchecked())
        manager->RenderTextureCameras();
}

void RenderScreenCameras()
{
    if (CameraManager* manager = CameraManagerInstanceUnchecked())
        manager->RenderScreenCameras();
}

void SetCameraWindowRect(float x, float y, float width, float height)
{
    if (CameraManager* manager = CameraManagerInstanceUnchecked())
        manager->SetWindowRect(Rectf(x, y, width, height));
}

void GetCameraWindowRect(float rect[4])
{
    // Starting from zeros gives the caller four defined values even when there is no camera
    // manager.
    Rectf window(0, 0, 0, 0);
    if (CameraManager* manager = CameraManagerInstanceUnchecked())
        window = manager->GetWindowRect();
    rect[0] = window.x;
    rect[1] = window.y;
    rect[2] = window.width;
    rect[3] = window.height;
}

// A display that went away: cameras that drew into its buffers draw to
// their texture or the screen again.
void ResetCameraTargets(void* colorBuffer, void* depthBuffer)
{
    dynamic_array<int> cameras;
    FindInstanceIDsOfClass(CLASS_Camera, &cameras, false);
    for (int id : cameras)
    {
        Camera* camera = PPtr<Camera>::FromInstanceID(id).Resolve();
        // The ids are gathered before any camera is touched, and one that no longer resolves to an
        // object is passed over.
        if (camera == nullptr)
            continue;
        // A match on either buffer is enough. The null tests matter: with only a color buffer
        // given, a camera whose depth target is null would otherwise match the null depth argument
        // and be reset although it never drew there.
        const bool drewThere = (colorBuffer != nullptr && camera->GetTargetColorBuffer() == colorBuffer) ||
                               (depthBuffer != nullptr && camera->GetTargetDepthBuffer() == depthBuffer);
        if (drewThere)
            camera->SetTargetBuffers(camera->GetTargetTexture(), nullptr, nullptr, nullptr);
    }
}

// After a level load the particle systems and the legacy emitters run one
// frame so that they are current before the first render.
void UpdateParticlesAfterLoad()
{
    // The update has to be started before it can be finished, the same pair the frame loop gets as
    // two separate hooks.
    ParticleSystem::StartFrameUpdate();
    ParticleSystem::FinishFrameUpdate();
    ParticleEmitter::UpdateAll();
}

// Until the cameras say otherwise, the render textures' window is the host's.
void CameraWindowRect(float rect[4])
{
    // The table is read on every call, so a hook installed later is picked up without setting this
    // function again.
    if (GetPlayerServiceHooks().getCameraWindowRect != nullptr)
        GetPlayerServiceHooks().getCameraWindowRect(rect);
    else
    {
        // The origin stays at zero and only the size comes from the screen: one reporting 320 by
        // 480 gives 0, 0, 320, 480. With no screen manager all four values remain zero.
        rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
        if (ScreenManagerIPhone* screen = ScreenManagerExists())
        {
            rect[2] = float(screen->GetWidth());
            rect[3] = float(screen->GetHeight());
        }
    }
}

void NotifyInvisibleRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->NotifyInvisible();
}

// Every fixed step and once per frame after the scripts' update.
void AnimationManagerUpdate()
{
    if (AnimationManager* manager = GetAnimationManager())
        manager->Update();
}

// The GUI manager lives from engine start-up to shutdown, with the other
// engine services.
void (*g_CreateOtherEngineServices)() = nullptr;
// Both pointers hold what the engine's table contained before this file put its own pair there;
// null means there was nothing to chain to.
void (*g_DestroyOtherEngineServices)() = nullptr;

// The earlier services are created first and the GUI manager last; destruction runs the other way
// round, so the GUI manager never outlives the services made before it.
void CreateEngineServices()
{
    if (g_CreateOtherEngineServices != nullptr)
        g_CreateOtherEngineServices();
    IMGUIManager::Create();
}

void DestroyEngineServices()
{
    IMGUIManager::Destroy();
    if (g_DestroyOtherEngineServices != nullptr)
        g_DestroyOtherEngineServices();
}

// An event that arrives while there is no GUI manager is dropped, not kept for later.
void QueueGUIEvent(const NativeEvent& event)
{
    if (IMGUIManager* manager = IMGUIManager::Instance())
        manager->QueueEvent(event);
}

void DispatchQueuedGUIEvents()
{
    if (IMGUIManager* manager = IMGUIManager::Instance())
        manager->DispatchQueuedEvents();
}

// Without a GUI manager the answer is false, so the mouse counts as not used by the GUI.
bool GUIMouseUsed()
{
    IMGUIManager* manager = IMGUIManager::Instance();
    return manager != nullptr && manager->GetMouseUsed();
}

void GUIRepaint()
{
    if (IMGUIManager* manager = IMGUIManager::Instance())
        manager->Repaint();
}

void RendererSceneEndOfFrameCleanup()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->EndOfFrameCleanup();
}
} // namespace

// Works on local copies of the hook tables: an entry assigned below takes effect only when its
// table is handed back by the matching Set call.
void InstallPlayerServices()
{
    SetStoredQualityLevelReader([](const char* key, int defaultValue) { return PlayerPrefsGetInt(key, defaultValue); });
    PlayerServiceHooks hooks = GetPlayerServiceHooks();
    // The wrapping waits for the runtime's start because it is the runtime's own signal handlers
    // that are to be wrapped. Web requests also begin here and are ended by the shutdownServices
    // entry.
    hooks.managedRuntimeStarted = [] {
        // The runtime's crash report runs under the player's crash exit.
        WrapFatalSignalHandlersForCrashExit();
        InitializeWebRequests();
    };
    hooks.audioFixedUpdate = &AudioManagerFixedUpdate;
    hooks.audioUpdate = &AudioManagerUpdate;
    hooks.animationUpdate = &AnimationManagerUpdate;
    hooks.animatorRegistryExists = &AnimatorRegistryExists;
    hooks.animatorFixedUpdatePrepare = &AnimatorFixedUpdatePrepare;
    hooks.animatorFixedUpdateWrite = &AnimatorFixedUpdateWrite;
    hooks.animatorFrameUpdatePrepare = &AnimatorFrameUpdatePrepare;
    hooks.animatorFrameUpdateWrite = &AnimatorFrameUpdateWrite;
    hooks.audioSetPause = &AudioManagerSetPause;
    hooks.shutdownServices = &ShutdownWebRequests;
    hooks.sendHardwareStatistics = &SendStatistics;
    hooks.releaseHardwareStatistics = &ReleaseStatistics;
    hooks.rememberMainContext = &RememberMainContext;
    hooks.networkManagerFrameUpdate = &NetworkManagerFrameUpdate;
    hooks.networkManagerQuit = &NetworkManagerQuit;
    hooks.receivedLocalNotification = &LocalNotification;
    hooks.receivedRemoteNotification = &RemoteNotification;
    hooks.registeredForRemoteNotifications = &StoreRemoteNotificationTokenText;
    hooks.failedToRegisterForRemoteNotifications = &StoreRemoteNotificationErrorText;
    hooks.physicsSimulateZeroStep = &PhysicsHook<&GameManager::ZeroTimeScaleHook>;
    hooks.physicsRestoreBodyTransforms = &PhysicsHook<&GameManager::BeforeFixedStepsHook>;
    hooks.physicsSimulate = &PhysicsHook<&GameManager::FixedStepHook>;
    hooks.physicsInterpolateBodies = &PhysicsHook<&GameManager::AfterFixedStepsHook>;
    hooks.physicsSimulateClothScenes = &PhysicsHook<&GameManager::AfterLateUpdateHook>;
    hooks.navMeshModuleRegistered = [] { return GetNavMeshModule() != nullptr; };
    // The module is used without a null test, so the caller must have had true from
    // navMeshModuleRegistered first.
    hooks.navMeshUpdate = [] { GetNavMeshModule()->Update(); };
    hooks.particleSystemStartFrameUpdate = &ParticleSystem::StartFrameUpdate;
    hooks.particleSystemFinishFrameUpdate = &ParticleSystem::FinishFrameUpdate;
    hooks.particleEmitterUpdateAll = &ParticleEmitter::UpdateAll;
    // The renderers' flush completes the particle jobs before the queued
    // renderers are registered.
    SetCompleteParticleJobsFunction(&ParticleSystem::CompleteUpdateJobs);
    hooks.updateDirtyRenderers = &NotifyInvisibleRenderers;
    hooks.flushRendererUpdates = &FlushRendererUpdates;
    // This is the ordinary skinning pass, with no list asked for; the cloth hook below passes its
    // caller's pass number and collects the renderers.
    hooks.skinAllRegistered = [] { SkinnedMeshRenderer::SkinAllRegistered(1, nullptr); };
    // The cloth step skins its renderers into CPU memory and uploads them after simulating.
    PhysicsClothHooks cloth;
    cloth.skinAllRegistered = [](int pass, dynamic_array<void*>& list)
    {
        // The cloth interface knows the renderers only as untyped pointers, so the typed list is
        // copied over element by element, replacing what the caller's list held.
        dynamic_array<SkinnedMeshRenderer*> kept(kMemDynamicArray);
        SkinnedMeshRenderer::SkinAllRegistered(pass, &kept);
        list.assign(kept.begin(), kept.end());
    };
    cloth.uploadSkinnedVertices = [](dynamic_array<void*>& list)
    {
        dynamic_array<SkinnedMeshRenderer*> renderers(kMemDynamicArray);
        // The cast back is valid because the skinning hook stored exactly this pointer type; the
        // list passed here must be the one it filled, with its renderers still alive.
        for (void* r : list)
            renderers.push_back(static_cast<SkinnedMeshRenderer*>(r));
        SkinnedMeshRenderer::UploadSkinnedVertices(renderers);
    };
    SetPhysicsClothHooks(cloth);
    hooks.rendererSceneEndOfFrameCleanup = &RendererSceneEndOfFrameCleanup;
    hooks.renderTextureCameras = &RenderTextureCameras;
    hooks.renderScreenCameras = &RenderScreenCameras;
    hooks.blitWithCopyShader = [](Texture* texture) { BlitWithCopyShader(texture, nullptr); };
    hooks.setCameraWindowRect = &SetCameraWindowRect;
    hooks.getCameraWindowRect = &GetCameraWindowRect;
    hooks.resetCameraTargets = &ResetCameraTargets;
    hooks.releaseStaleTempRenderTextures = &TempRenderTexturePool::ReleaseStale;
    hooks.advanceFontCacheFrame = &AdvancePlayerLoopFrameCounter;
    hooks.deliverOneGameCenterCallback = &DeliverOneGameCenterCallback;
    hooks.queueGUIEvent = &QueueGUIEvent;
    hooks.dispatchQueuedGUIEvents = &DispatchQueuedGUIEvents;
    hooks.guiMouseUsed = &GUIMouseUsed;
    hooks.guiRepaint = &GUIRepaint;
    hooks.purgeUnusedTextMeshLayouts = &TextMeshLayout::PurgeUnused;
    SetPlayerServiceHooks(hooks);
    RenderTextureCameraHooks cameras = GetRenderTextureCameraHooks();
    // A window function that is already set is kept; ours only fills an empty entry.
    if (cameras.windowRect == nullptr)
        cameras.windowRect = &CameraWindowRect;
    SetRenderTextureCameraHooks(cameras);
    EngineServiceHooks engine = GetEngineServiceHooks();
    engine.updateParticlesAfterLoad = &UpdateParticlesAfterLoad;
    engine.purgeTextMeshLayouts = &TextMeshLayout::PurgeAll;
    engine.recreatePhysicsScene = &PhysicsHook<&GameManager::AfterSceneDestroyedHook>;
    // Guards against a second install. Without it the saved pointer would become
    // CreateEngineServices itself, which would then call itself without end. With it, a second run
    // finds its own function in the table and leaves both the saved pair and the entries alone.
    if (engine.createEngineServices != &CreateEngineServices)
    {
        g_CreateOtherEngineServices = engine.createEngineServices;
        g_DestroyOtherEngineServices = engine.destroyEngineServices;
        engine.createEngineServices = &CreateEngineServices;
        engine.destroyEngineServices = &DestroyEngineServices;
    }
    SetEngineServiceHooks(engine);
    SetSynchronousURLSender(&SendURLRequest);
    AddInternalCallGroup(&RegisterWWWInternalCalls);
    ConfigureLocalGameCenterFromBundleSettings();
    InstallGameCenterPoster();
    AddInternalCallGroup(&RegisterGameCenterBindings);
}
