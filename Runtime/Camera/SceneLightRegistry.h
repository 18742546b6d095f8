#pragma once
// Every light that is enabled and active, the scene's main directional
// light, and, once per rendered camera, the camera light list: for each light
// whether the camera sees it, whether it lies within shadow range, its view
// depth, bounds and screen rectangle. For the light pre-pass path the culling
// runs as one job while the camera builds its render queues; the main thread
// waits for it before the first reader.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/dynamic_array.h"

class Light;
class RenderLoopBuffer;
struct ColorRGBAf;
struct ShadowCullContext;
struct VisibleNode;

struct CameraLightRecord
{
    Light* light;
    uint8_t inShadowRange;
    uint8_t visible;
    float viewDepth; // -infinity for directional lights
    AABB bounds;     // infinite extents for directional lights
};
typedef dynamic_array<CameraLightRecord> CameraLightList;

class SceneLightRegistry
{
public:
    static void Create();
    static void Destroy();

    void AddLight(Light& light);
    void RemoveLight(Light& light);
    void LightChanged(Light&) {}
    void ConsiderMainLight(Light& light);
    void RescanMainLight();

    void BeginCameraLightCulling(const ShadowCullContext& context, bool asJob);
    void WaitForCameraLightCulling();
    void EndCameraLightCulling();

    List<Light>& GetLights() { return m_Lights; }
    // Valid after Begin (synchronous) or Wait (job) until End.
    const CameraLightList& GetCameraLights() const { return m_CameraLights; }
    Light* GetMainLight() const { return m_MainLight; }

    // One object's lights (ObjectLights.h): the candidates appended to the
    // scratch buffer, most important first, and their count; one
    // ObjectLightBlock or ObjectVertexLights appended to the loop's buffer
    // (the scratch buffer's size as it was).
    int CollectObjectLightCandidates(const AABB& worldBounds, const AABB& localBounds, const Matrix4x4f& worldMatrix,
                                     float invScale, uint32_t layerMask, RenderLoopBuffer& scratch,
                                     bool lightmappedOrProbes, bool dualLightmaps) const;
    void SetupForwardObjectLights(const VisibleNode& node, bool lightmapped, bool dualLightmaps,
                                  bool vertexLitFallback, int pixelLightCount, bool noAdditionalLights,
                                  const ColorRGBAf& ambient, RenderLoopBuffer& lights, RenderLoopBuffer& scratch) const;
    void SetupVertexLitObjectLights(const VisibleNode& node, bool lightmapped, RenderLoopBuffer& out,
                                    RenderLoopBuffer& scratch, bool dualLightmaps) const;
    float GetMainLightScore() const { return m_MainLightScore; }
    bool IsCullingBegun() const { return m_CullingBegun; }
    bool IsCullingAsJob() const { return m_CullingAsJob; }
    bool AreResultsReady() const { return m_ResultsReady; }

private:
    SceneLightRegistry();
    ~SceneLightRegistry();
    static int CullCameraLightsJob(void* registry);

    List<Light> m_Lights;
    CameraLightList m_CameraLights;
    Light* m_MainLight;
    float m_MainLightScore;
    bool m_CullingBegun;
    bool m_CullingAsJob;
    bool m_ResultsReady;
    // The job's own list, the context it culls with and its job group.
    CameraLightList m_JobLights;
    const ShadowCullContext* m_JobContext;
    JobScheduler::JobGroupID m_JobGroup;
    // The cameras whose render another camera's render interrupted (an image
    // effect that renders a camera): their lists and their lights' screen
    // rectangles, given back when the inner render ends.
    struct OuterCulling
    {
        CameraLightList lights;
        std::vector<Rectf> screenRects;
        const ShadowCullContext* context;
        bool asJob;
    };
    std::vector<OuterCulling> m_Outer;
};

// Null before the render settings' class has made it.
SceneLightRegistry* SceneLightRegistryInstance();

void CullCameraLights(const ShadowCullContext& context, SceneLightRegistry& registry, CameraLightList& out);
// The apex, then the four far corners (-X -Y, +X -Y, +X +Y, -X +Y).
void CalculateSpotLightCorners(const Light& light, const Vector3f& position, Vector3f out[5]);
// As fractions of the viewport; not clamped to it.
Rectf CalculateLightScreenRect(const ShadowCullContext& context, const Light& light);
