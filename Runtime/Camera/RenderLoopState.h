#pragma once
// What one camera keeps for its renders: the per-render copy of its view
// (world-to-camera matrix, target rectangle, position, sort rule), the
// replacement shader and tag of the run, the queue range being drawn, and the
// temporary render textures taken during the render. Made with the camera,
// destroyed with it. The render-queue entries, the three loops and the image
// filters join with the render-loop dispatch and the image effects.
#include <string>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Object;
class Shader;

class RenderLoopState
{
public:
    enum
    {
        kMaxTemporaries = 8
    };
    static RenderLoopState* Create(Camera& camera);
    static void Destroy(RenderLoopState* state);

    // Up to eight within one render; more is refused with an error.
    void AddTemporary(Object* renderTexture);
    // Every stored texture back to the temporary pool, then the grab-pass textures.
    void ReleaseTemporaries();
    int GetTemporaryCount() const { return m_TemporaryCount; }
    Object* GetTemporary(int i) const { return m_Temporaries[i]; }

    // One render's dispatch (RunCameraRenderLoop).
    void Run(int renderingPath, bool skipRenderables, Shader* replacement, const char* tag);

    // Image filters: none registered until the image effects join.
    bool HasOpaqueImageEffects() const { return false; }
    void PrepareImageFilters(bool needsTarget, bool hdr, int samples);
    Object* ImageFilterTarget(bool second) const;
    void FinishImageEffects(bool opaqueStage);

    Camera& GetCamera() const { return *m_Camera; }
    const Matrix4x4f& GetWorldToCamera() const { return m_WorldToCamera; }
    const Rectf& GetCameraTargetRect() const { return m_CameraTargetRect; }
    const Vector3f& GetCameraPosition() const { return m_CameraPosition; }
    bool SortsByViewDepth() const { return m_SortByViewDepth; }
    bool SkipsRenderables() const { return m_SkipRenderables; }
    bool ReplacementInUse() const { return m_ReplacementInUse; }
    int GetQueueStart() const { return m_QueueStart; }
    int GetQueueEnd() const { return m_QueueEnd; }
    Shader* GetReplacementShader() const { return m_ReplacementShader; }
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }

private:
    explicit RenderLoopState(Camera& camera);

    Camera* m_Camera;
    Matrix4x4f m_WorldToCamera;
    Rectf m_CameraTargetRect;
    Vector3f m_CameraPosition;
    bool m_SortByViewDepth;
    bool m_SkipRenderables;
    bool m_ReplacementInUse;
    int m_QueueStart;
    int m_QueueEnd;
    Shader* m_ReplacementShader;
    std::string m_ReplacementTag;
    Object* m_Temporaries[kMaxTemporaries];
    int m_TemporaryCount;
};
