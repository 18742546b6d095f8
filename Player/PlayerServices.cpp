#include "Player/PlayerServices.h"
#include <strings.h>
#include "Classes/Notifications/Notifications.h"
#include "Runtime/Audio/AudioManager.h"
#include "Classes/Notifications/URLConnectionExtended.h"
#include "Platform/SystemInfo.h"
#include "Platform/PlayerPrefs.h"
#include "Player/PlayerHost.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Network/SynchronousRequest.h"
#include "Runtime/Network/WebRequests.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Scripting/InternalCallRegistry.h"

namespace
{
void SendStatistics(void** handle)
{
    WWW* download = static_cast<WWW*>(*handle);
    SendHardwareStatistics(&download);
    *handle = download;
}

void ReleaseStatistics(void* handle)
{
    WWW* download = static_cast<WWW*>(handle);
    ReleaseHardwareStatisticsDownload(&download);
}

// The networking managers of slots 14 and 15 do their own frame and quit work.
void NetworkManagerFrameUpdate(Object& manager)
{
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
        error.code = code;
        error.localizedDescription = text;
        return false;
    }
    response.url = got.url;
    response.expectedContentLength = got.expectedLength;
    data.assign(got.body.begin(), got.body.end());
    return true;
}

// The physics steps go to the manager of slot 10.
template <void (GameManager::*Hook)()>
void PhysicsHook()
{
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

// After a level load the particle systems run one frame so that they are
// current before the first render.
void UpdateParticlesAfterLoad()
{
    ParticleSystem::StartFrameUpdate();
    ParticleSystem::FinishFrameUpdate();
}

// Particle renderers change their bounds and visibility requests in the jobs,
// so the jobs finish before the queued renderers are registered.
void FlushRendererUpdates()
{
    ParticleSystem::CompleteUpdateJobs();
    Renderer::UpdateAllQueuedRenderers();
}

void NotifyInvisibleRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->NotifyInvisible();
}

void RendererSceneEndOfFrameCleanup()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->EndOfFrameCleanup();
}
} // namespace

void InstallPlayerServices()
{
    SetStoredQualityLevelReader([](const char* key, int defaultValue) { return PlayerPrefsGetInt(key, defaultValue); });
    PlayerServiceHooks hooks = GetPlayerServiceHooks();
    hooks.managedRuntimeStarted = &InitializeWebRequests;
    hooks.audioFixedUpdate = &AudioManagerFixedUpdate;
    hooks.audioUpdate = &AudioManagerUpdate;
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
    hooks.particleSystemStartFrameUpdate = &ParticleSystem::StartFrameUpdate;
    hooks.particleSystemFinishFrameUpdate = &ParticleSystem::FinishFrameUpdate;
    hooks.updateDirtyRenderers = &NotifyInvisibleRenderers;
    hooks.flushRendererUpdates = &FlushRendererUpdates;
    hooks.rendererSceneEndOfFrameCleanup = &RendererSceneEndOfFrameCleanup;
    SetPlayerServiceHooks(hooks);
    EngineServiceHooks engine = GetEngineServiceHooks();
    engine.updateParticlesAfterLoad = &UpdateParticlesAfterLoad;
    engine.recreatePhysicsScene = &PhysicsHook<&GameManager::AfterSceneDestroyedHook>;
    SetEngineServiceHooks(engine);
    SetSynchronousURLSender(&SendURLRequest);
    AddInternalCallGroup(&RegisterWWWInternalCalls);
}
