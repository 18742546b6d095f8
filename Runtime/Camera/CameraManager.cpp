/*
 * Keeps cameras as instance IDs in two depth-sorted lists, off-screen and on-screen, and culls and
 * renders each list in order. While a pass walks its list, m_Rendering makes AddCamera and
 * RemoveCamera write to pending lists instead; ApplyPendingChanges merges these once the pass has
 * ended. Create must run before the other code here reaches the single manager, since it also
 * installs the hooks through which render textures ask for camera and window rectangles.
 */
#include "Runtime/Camera/CameraManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
CameraManager* g_CameraManager = nullptr;
void (*g_CompleteParticleJobs)() = nullptr;

// The lists hold IDs rather than pointers, so a camera that has gone resolves to null here and
// callers have to check.
Camera* ResolveCamera(int instanceID)
{
    return PPtr<Camera>::FromInstanceID(instanceID).Resolve();
}

void EraseAll(CameraManager::CameraList& list, int instanceID)
{
    // Removes each entry equal to the ID and does nothing if there is none, so callers need not
    // test membership first.
    list.remove(instanceID);
}

// What the render textures and the temporary pool ask of the cameras.
bool CurrentCameraPixelRect(float rect[4])
{
    Camera* camera = g_CameraManager != nullptr ? g_CameraManager->GetCurrentCamera() : nullptr;
    // On false the caller's rectangle is left unwritten.
    if (camera == nullptr)
        return false;
    const Rectf r = camera->ComputePixelRect(true);
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.width;
    rect[3] = r.height;
    return true;
}

void WindowRect(float rect[4])
{
    // Uses the manager without a null check: the hook is installed by Create after the manager
    // exists and withdrawn by Destroy before it is deleted.
    const Rectf r = g_CameraManager->GetWindowRect();
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.width;
    rect[3] = r.height;
}

// The current camera's screen rectangle: a copy out to the screen (the
// pre-pass path's, an image effect's) lands in that camera's viewport, not
// over the whole window.
void BackBufferViewport(int rect[4])
{
    const RectInt r = AdjustViewportForGL(CurrentGfxDevice(), g_CameraManager->GetCurrentPixelRect());
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.width;
    rect[3] = r.height;
}
} // namespace

CameraManager::CameraManager()
    : m_CurrentCamera(nullptr), m_Rendering(false), m_WindowRect(0, 0, 128, 128),
      m_CurrentPixelRect{0, 0, 128, 128}
{
}

CameraManager::~CameraManager()
{
    m_RenderObjectReceivers.clear();
}

void CameraManager::Create()
{
    if (g_CameraManager != nullptr)
        return;
    g_CameraManager = new CameraManager();
    SetRenderObjectReceiverList(&g_CameraManager->m_RenderObjectReceivers);
    RenderTextureCameraHooks hooks;
    hooks.currentCameraPixelRect = &CurrentCameraPixelRect;
    hooks.windowRect = &WindowRect;
    hooks.backBufferViewport = &BackBufferViewport;
    SetRenderTextureCameraHooks(hooks);
}

void CameraManager::Destroy()
{
    // The receiver list lives inside the manager and the hooks read it, so both are withdrawn
    // before the delete.
    SetRenderObjectReceiverList(nullptr);
    SetRenderTextureCameraHooks(RenderTextureCameraHooks());
    delete g_CameraManager;
    g_CameraManager = nullptr;
}

CameraManager& CameraManagerInstance()
{
    return *g_CameraManager;
}

CameraManager* CameraManagerInstanceUnchecked()
{
    return g_CameraManager;
}

// Goes in before the first camera of greater depth, so equal depths keep their order of arrival: a
// new 1 in 0, 1, 1, 2 lands just before the 2. The ID must not be in the list already, or it would
// be drawn twice. Depth is read only here, so a camera whose depth changes has to be added again
// to move.
void CameraManager::InsertByDepth(CameraList& list, Camera& camera)
{
    const float depth = camera.GetDepth();
    for (CameraList::iterator it = list.begin(); it != list.end(); ++it)
    {
        Camera* other = ResolveCamera(*it);
        if (other != nullptr && other->GetDepth() > depth)
        {
            list.insert(it, camera.GetInstanceID());
            return;
        }
    }
    list.push_back(camera.GetInstanceID());
}

void CameraManager::AddCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    if (m_Rendering)
    {
        // The latest request wins: adding during a pass cancels a removal queued earlier in it. A
        // repeated ID in the additions is harmless, because the replay erases the ID before
        // inserting it.
        EraseAll(m_PendingRemovals, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    // Erasing from both lists first lets the same call re-sort a camera or move it between the
    // screen and texture lists.
    EraseAll(m_PendingAdditions, id);
    EraseAll(m_PendingRemovals, id);
    EraseAll(m_OnscreenCameras, id);
    EraseAll(m_OffscreenCameras, id);
    // Explicit target buffers alone leave a camera on the screen list.
    InsertByDepth(camera.GetTargetTexture() != nullptr ? m_OffscreenCameras : m_OnscreenCameras, camera);
}

Camera* CameraManager::FirstOnscreenCameraExcept(const Camera* camera) const
{
    // With no camera given, 0 is the ID to skip. The list is in depth order, so the result is the
    // lowest camera left; it can still be null if that ID no longer resolves.
    const int skipped = camera != nullptr ? camera->GetInstanceID() : 0;
    for (int id : m_OnscreenCameras)
        if (id != skipped)
            return ResolveCamera(id);
    return nullptr;
}

void CameraManager::RemoveCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    EraseAll(m_PendingAdditions, id);
    EraseAll(m_PendingRemovals, id);
    // The running pass is iterating over these lists, and erasing the node it stands on would
    // invalidate its iterator, so the removal waits.
    if (m_Rendering)
        m_PendingRemovals.push_back(id);
    else
    {
        EraseAll(m_OnscreenCameras, id);
        EraseAll(m_OffscreenCameras, id);
    }
    // While a pass runs the removed camera is still listed: never make it
    // current again.
    if (m_CurrentCamera == &camera)
        m_CurrentCamera = FirstOnscreenCameraExcept(&camera);
}

void CameraManager::ForgetCamera(const Camera& camera)
{
    if (m_CurrentCamera == &camera)
        m_CurrentCamera = FirstOnscreenCameraExcept(&camera);
}

// Must run with m_Rendering false, otherwise AddCamera and RemoveCamera would only queue the
// changes again.
void CameraManager::ApplyPendingChanges()
{
    CameraList removals;
    // Swapped into a local list because RemoveCamera erases from the pending lists, which would
    // break a loop over the member itself. The additions below are swapped out for the same
    // reason.
    removals.swap(m_PendingRemovals);
    for (int id : removals)
    {
        if (Camera* camera = ResolveCamera(id))
            RemoveCamera(*camera);
        else
        {
            // The camera object is gone, so RemoveCamera cannot be called; its stale ID is erased
            // directly.
            EraseAll(m_OnscreenCameras, id);
            EraseAll(m_OffscreenCameras, id);
        }
    }
    CameraList additions;
    additions.swap(m_PendingAdditions);
    for (int id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
}

void CameraManager::RenderTextureCameras()
{
    m_Rendering = true;
    // Rendering into textures may change the current pixel rectangle; the value from before the
    // pass is put back for the screen drawing that follows.
    const RectInt savedPixelRect = m_CurrentPixelRect;
    for (int id : m_OffscreenCameras)
    {
        Camera* camera = ResolveCamera(id);
        if (camera == nullptr)
            continue;
        // Set before the enabled test, so a disabled camera also becomes current. The last one
        // resolved stays current after the pass.
        m_CurrentCamera = camera;
        if (!camera->GetEnabled())
            continue;
        camera->CullForRendering();
        // Tested a second time because the camera may have been disabled during its own cull.
        if (camera->GetEnabled())
            camera->Render(Camera::kRenderFlagSetTargets, nullptr, "");
    }
    m_CurrentPixelRect = savedPixelRect;
    m_Rendering = false;
    // Removals made during these culls land here too, so a frame with only
    // off-screen cameras does not keep them waiting.
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ApplyPendingRemovals();
    ApplyPendingChanges();
}

void CameraManager::RenderScreenCameras()
{
    m_Rendering = true;
    RendererScene* scene = GetRendererScenePtr();
    for (int id : m_OnscreenCameras)
    {
        if (scene != nullptr)
            scene->InitializeOcclusionIfPending();
        Camera* camera = ResolveCamera(id);
        // Unlike in the texture pass, an ID that no longer resolves makes the current camera null.
        m_CurrentCamera = camera;
        if (camera != nullptr && camera->GetEnabled())
        {
            camera->CullForRendering();
            if (camera->GetEnabled())
                camera->Render(Camera::kRenderFlagSetTargets, nullptr, "");
        }
        // Queued scene removals are applied after each camera, so the next cull does not meet
        // them; the texture pass applies them once at its end.
        if (scene != nullptr)
            scene->ApplyPendingRemovals();
    }
    m_Rendering = false;
    ApplyPendingChanges();
}

void CameraManager::SetWindowRect(const Rectf& rect)
{
    m_WindowRect = rect;
    // Only on-screen cameras are told, since it is their implicit aspect that follows the window.
    for (int id : m_OnscreenCameras)
        if (Camera* camera = ResolveCamera(id))
            camera->ResetAspectIfImplicit();
}

void CameraManager::AddRenderable(Renderable* renderable, int queue)
{
    // A multimap inserts after the entries of an equal key.
    m_Renderables.insert(std::make_pair(queue, renderable));
}

void CameraManager::RemoveRenderable(Renderable* renderable)
{
    // The map is keyed by queue, not by renderable, so it is walked in full and the renderable
    // leaves every queue it was added to. erase returns the next valid iterator.
    for (Renderables::iterator it = m_Renderables.begin(); it != m_Renderables.end();)
        if (it->second == renderable)
            it = m_Renderables.erase(it);
        else
            ++it;
}

void CameraManager::InvokeOnRenderObject()
{
    if (m_RenderObjectReceivers.empty())
        return;
    // Each receiver goes back to the list before its call, so one that
    // unlinks itself or another during the call leaves both walks cleanly.
    List<Behaviour> pending;
    // Moves all receivers to the local list, so one that joins the manager's list during a call is
    // not called until the next round.
    pending.append(m_RenderObjectReceivers);
    while (!pending.empty())
    {
        // The push_back below takes the node out of pending, which is what lets the loop end.
        ListNode<Behaviour>* node = pending.first();
        m_RenderObjectReceivers.push_back(*node);
        // The list is typed for Behaviour, but the cast requires each receiver to be a
        // MonoBehaviour.
        static_cast<MonoBehaviour*>(node->GetOwner())->CallOnRenderObject();
    }
}

void SetCompleteParticleJobsFunction(void (*function)())
{
    g_CompleteParticleJobs = function;
}

void FlushRendererUpdates()
{
    // Particle renderers change their bounds and visibility requests in the
    // jobs, so the jobs finish before the queued renderers are registered.
    if (g_CompleteParticleJobs != nullptr)
        g_CompleteParticleJobs();
    Renderer::UpdateAllQueuedRenderers();
}
