#pragma once
// The registry of the cameras that draw each frame: cameras that draw into
// render textures and cameras that draw to the screen, each list by depth,
// rendered once a frame in that order. It knows the camera being drawn, the
// window rectangle and the current pixel rectangle, and keeps the renderables
// by render queue and the behaviours that receive "OnRenderObject".
#include <list>
#include <map>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Math/Rect.h"

class Camera;

// Something the render loops draw among the objects of its render queue.
class Renderable
{
public:
    virtual ~Renderable() = default;
    virtual void RenderRenderable(bool replacementShaderInUse) = 0;
};

class CameraManager
{
public:
    typedef std::list<int, stl_allocator<int, kMemRendererId>> CameraList; // instance IDs
    typedef std::multimap<int, Renderable*, std::less<int>, stl_allocator<std::pair<const int, Renderable*>, kMemRendererId>>
        Renderables;

    CameraManager();
    ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    static void Create();
    static void Destroy();

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void RenderTextureCameras();
    void RenderScreenCameras();

    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    // A camera going away: no longer current.
    void ForgetCamera(const Camera& camera);
    const CameraList& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }
    bool IsRendering() const { return m_Rendering; }

    const Rectf& GetWindowRect() const { return m_WindowRect; }
    void SetWindowRect(const Rectf& rect);
    const RectInt& GetCurrentPixelRect() const { return m_CurrentPixelRect; }
    void SetCurrentPixelRect(const RectInt& rect) { m_CurrentPixelRect = rect; }

    void AddRenderable(Renderable* renderable, int queue);
    void RemoveRenderable(Renderable* renderable);
    const Renderables& GetRenderables() const { return m_Renderables; }

    List<Behaviour>& GetRenderObjectReceivers() { return m_RenderObjectReceivers; }
    void InvokeOnRenderObject();

private:
    void ApplyPendingChanges();
    void InsertByDepth(CameraList& list, Camera& camera);
    // The first on-screen camera other than the one given, or null.
    Camera* FirstOnscreenCameraExcept(const Camera* camera) const;

    Camera* m_CurrentCamera;
    CameraList m_OnscreenCameras;
    CameraList m_OffscreenCameras;
    CameraList m_PendingAdditions;
    CameraList m_PendingRemovals;
    bool m_Rendering;
    Rectf m_WindowRect;
    RectInt m_CurrentPixelRect;
    Renderables m_Renderables;
    List<Behaviour> m_RenderObjectReceivers;
};

CameraManager& CameraManagerInstance();
// Null before the classes are initialised and after their clean-up.
CameraManager* CameraManagerInstanceUnchecked();

// Brings the renderers up to date before any camera culls: the particle
// jobs' main-thread part (the particle library lies above this one and
// installs it), then the queued renderers.
void FlushRendererUpdates();
void SetCompleteParticleJobsFunction(void (*function)());
