#pragma once
// A live renderer scene for the tests: the engine started as the player
// starts it, a renderer class whose local box is set by hand (counting its
// transform-info refreshes), a component that records the messages its game
// object receives (and may act on them), and helpers that build culling
// parameters from a world-to-clip matrix.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/CullingDriver.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"

class TestRenderer : public Renderer
{
public:
    // A renderer class of the engine table without code of its own yet, so
    // that class tests see it derive from Renderer.
    static constexpr int kTestRendererClassID = CLASS_TrailRenderer;
    TestRenderer() : Renderer(kMemBaseObject, kCreateObjectDefault) {}
    int GetClassIDOfInstance() const override { return kTestRendererClassID; }
    void Render(int, const ChannelBindings&) override {}
    void UpdateLocalBounds() override { m_TransformInfo.localAABB = local; }
    void UpdateTransformInfo() override
    {
        ++transformUpdates;
        Renderer::UpdateTransformInfo();
    }
    AABB local = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    int transformUpdates = 0;
};

inline void EnsureRendererEngineStarted()
{
    // The camera tests' start builds the message tables with the recorder's
    // handler, and builds them again after a scripting fixture took them.
    EnsureCameraEngineStarted();
    static bool started = false;
    if (started)
        return;
    started = true;
    RunClassPostInitializers();
    ASSERT_TRUE(IsDerivedFromClassID(TestRenderer::kTestRendererClassID, CLASS_Renderer));
}

// Six planes (left, right, bottom, top, near, far) of a column-major
// world-to-clip matrix, in double precision, normalised.
struct PlaneD
{
    double a, b, c, d;
};
inline void FrustumPlanesD(const Matrix4x4f& m, PlaneD out[6])
{
    const float* e = m.GetPtr();
    for (int k = 0; k < 6; ++k)
    {
        const int row = k / 2;
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        double p[4];
        for (int c = 0; c < 4; ++c)
            p[c] = double(e[c * 4 + 3]) + sign * double(e[c * 4 + row]);
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        out[k] = PlaneD{p[0] / length, p[1] / length, p[2] / length, p[3] / length};
    }
}

// Parameters of a cull by the matrix: its six planes, every layer, no layer
// distances, no occlusion.
inline SceneCullingParameters ParametersFromMatrix(const Matrix4x4f& worldToClip, const Vector3f& position)
{
    SceneCullingParameters params{};
    PlaneD planes[6];
    FrustumPlanesD(worldToClip, planes);
    for (int k = 0; k < 6; ++k)
        params.cullingPlanes[k] = Plane(float(planes[k].a), float(planes[k].b), float(planes[k].c), float(planes[k].d));
    params.cullingPlaneCount = 6;
    params.cullingMask = 0xFFFFFFFFu;
    params.worldToClipMatrix = worldToClip;
    params.viewPosition = position;
    params.lodPosition = position;
    return params;
}

class RendererSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRendererEngineStarted();
        ASSERT_NE(GetRendererScenePtr(), nullptr);
        // Stale entries of earlier tests' nodes.
        GetRendererScene().UpdateDirtyBounds();
        RecordedMessages().clear();
    }
    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_Objects[i])))
                DestroyObjectChecked(go, true);
        Renderer::UpdateAllQueuedRenderers();
        RendererScene& scene = GetRendererScene();
        scene.ApplyPendingRemovals();
        scene.CleanupOcclusion();
        EXPECT_EQ(scene.GetNodeCount(), 0) << "every test leaves the scene empty";
        // Two frame starts forget what was seen.
        scene.NotifyInvisible();
        scene.NotifyInvisible();
    }

    // A registered renderer (flushed) at the position, with a box of half size 0.5.
    TestRenderer* MakeRenderer(const char* name, const Vector3f& position, bool flush = true)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetWorldPosition(position);
        TestRenderer* renderer = RAROD_NEW(TestRenderer, kMemBaseObject);
        AssignNewInstanceID(renderer);
        go->AddComponentInternal(renderer);
        renderer->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        if (flush)
            Renderer::UpdateAllQueuedRenderers();
        return renderer;
    }

    MessageRecorder* AddRecorder(GameObject& go, uint32_t bits = 0)
    {
        MessageRecorder* recorder = RAROD_NEW(MessageRecorder, kMemBaseObject);
        AssignNewInstanceID(recorder);
        recorder->bits = bits;
        go.AddComponentInternal(recorder);
        go.RefreshSupportedMessages();
        return recorder;
    }

    static int Count(const std::string& line)
    {
        int n = 0;
        for (const std::string& m : RecordedMessages())
            n += m == line;
        return n;
    }

    std::vector<int> m_Objects;
};

// A camera at the origin looking down -z: 60 degrees, aspect 1, planes 0.3 to 1000.
inline Matrix4x4f LookDownMinusZ()
{
    Matrix4x4f m;
    m.SetPerspective(60, 1, 0.3f, 1000);
    return m;
}
