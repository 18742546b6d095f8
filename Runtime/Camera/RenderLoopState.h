#pragma once
// What one camera keeps for its renders: the per-render copy of its view
// (world-to-camera matrix, target rectangle, position, sort rule), its shadow
// culling context, the replacement shader and tag of the run, the queue range
// being drawn, the render-queue entries of both ranges (kept from frame to
// frame), the loops of the three rendering paths and the temporary render
// textures taken during the render, and its image filters. Made with the
// camera, destroyed with it.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class RenderTexture;
class Shader;
class ForwardLitLoop;
class VertexLitLoop;
class LightPrePassLoop;
struct VisibleNode;
namespace Rarod
{
class Material;
}

// One (renderer, material) draw of a camera's render.
struct RenderQueueEntry
{
    Rarod::Material* material; // the hidden default material for an empty slot
    int16_t queue;
    int16_t subsetIndex;
    int16_t subShaderIndex; // -1: the shader's active subshader
    int16_t materialIndex;
    int16_t lightmapIndex; // the renderer's raw lightmap byte
    uint32_t staticBatchIndex;
    float distance; // sort key, minus the renderer's sort depth bias
    float depth;    // in front of the camera
    const VisibleNode* node;
    Shader* shader; // the replacement shader, else the material's
};
typedef dynamic_array<RenderQueueEntry> RenderQueueEntries;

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
    void AddTemporary(RenderTexture* renderTexture);
    // Every stored texture back to the temporary pool, then the grab-pass textures.
    void ReleaseTemporaries();
    int GetTemporaryCount() const { return m_TemporaryCount; }
    RenderTexture* GetTemporary(int i) const { return m_Temporaries[i]; }

    // One render's dispatch of the camera's visible nodes (RunCameraRenderLoop).
    void Run(int renderingPath, bool skipRenderables, Shader* replacement, const char* tag);

    ImageFilters& GetImageFilters() { return m_ImageFilters; }
    bool HasOpaqueImageEffects() const { return !m_ImageFilters.GetOpaqueFilters().empty(); }
    // The image filters' first texture, or the second; null when none was taken.
    RenderTexture* ImageFilterTarget(bool second) const
    {
        return second ? m_ImageFilters.GetSecondTexture() : m_ImageFilters.GetFirstTexture();
    }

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
    ShadowCullContext& GetShadowCullContext() { return *m_ShadowCullContextPtr; }
    RenderQueueEntries& GetOpaqueEntries() { return m_OpaqueEntries; }
    RenderQueueEntries& GetTransparentEntries() { return m_TransparentEntries; }
    ForwardLitLoop& GetForwardLoop() { return *m_ForwardLoop; }
    VertexLitLoop& GetVertexLitLoop() { return *m_VertexLitLoop; }
    LightPrePassLoop& GetPrePassLoop() { return *m_PrePassLoop; }

private:
    friend void RunCameraRenderLoop(RenderLoopState&, int, const std::vector<VisibleNode>&, bool, Shader*,
                                    const char*);
    explicit RenderLoopState(Camera& camera);
    ~RenderLoopState();

    Camera* m_Camera;
    ShadowCullContext* m_ShadowCullContextPtr;
    Matrix4x4f m_WorldToCamera;
    Rectf m_CameraTargetRect;
    Vector3f m_CameraPosition;
    bool m_SortByViewDepth;
    bool m_SkipRenderables;
    bool m_ReplacementInUse;
    int m_QueueStart;
    int m_QueueEnd;
    ShadowCullContext m_ShadowCullContext;
    Shader* m_ReplacementShader;
    std::string m_ReplacementTag;
    RenderQueueEntries m_OpaqueEntries;
    RenderQueueEntries m_TransparentEntries;
    LightPrePassLoop* m_PrePassLoop;
    ForwardLitLoop* m_ForwardLoop;
    VertexLitLoop* m_VertexLitLoop;
    RenderTexture* m_Temporaries[kMaxTemporaries];
    int m_TemporaryCount;
    ImageFilters m_ImageFilters;
};
