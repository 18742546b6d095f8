// The camera manager's lists, pending changes, current camera, window
// rectangle and renderables; the render messages of a camera's render and
// the re-entry refusal.
#include "Runtime/Camera/RenderLoopState.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
// Keeps the names of the cameras that began to draw, in log order. The suffix is 12 characters
// long, so "B.OnPreRender" with its 13 gives "B", and a line with no name before the dot is left
// out.
std::vector<std::string> PreRenders(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.size() > 12 && line.compare(line.size() - 12, 12, ".OnPreRender") == 0)
            out.push_back(line.substr(0, line.size() - 12));
    return out;
}

// Drawing does nothing; the id tells the entries apart once the manager hands them back as plain
// Renderable pointers.
struct CountingRenderable : Renderable
{
    explicit CountingRenderable(int id) : id(id) {}
    void RenderRenderable(bool) override {}
    int id;
};
} // namespace

// B's depth of -1 puts it first, and A and C, both at 1, keep the order in which they were added.
// The last camera drawn stays current after the pass.
TEST_F(CameraTest, EqualDepthsDrawInTheOrderAdded)
{
    Camera* a = MakeCamera("A", 1);
    Camera* b = MakeCamera("B", -1);
    Camera* c = MakeCamera("C", 1);
    for (Camera* camera : {a, b, c})
        AddRecorder(*camera);
    CameraManagerInstance().RenderScreenCameras();
    EXPECT_EQ(PreRenders(Log()), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(CameraManagerInstance().GetCurrentCamera(), c);
    EXPECT_TRUE(CameraManagerInstance().GetOffscreenCameras().empty());
}

TEST_F(CameraTest, ACameraEnabledDuringThePassDrawsFromTheNextFrame)
{
    Camera* a = MakeCamera("A", 0);
    Camera* b = MakeCamera("B", 1);
    Camera* c = MakeCamera("C", 2);
    // B is disabled before the pass starts, so its enabling by A is a real addition to a list that
    // is being walked.
    b->SetEnabled(false);
    AddRecorder(*b);
    AddRecorder(*c);
    // A enables B and disables C while the pass runs.
    AddRecorder(*a)->action = [&](const std::string& message)
    {
        if (message == "OnPreRender")
        {
            b->SetEnabled(true);
            c->SetEnabled(false);
        }
    };
    CameraManagerInstance().RenderScreenCameras();
    // The two changes act at different times: the disabled C is skipped in the running pass, while
    // the enabled B waits for the next one.
    EXPECT_EQ(PreRenders(Log()), (std::vector<std::string>{"A"}));
    // Emptied so that the second pass is judged alone. A's action runs again in it, but B is
    // already enabled and C disabled, so nothing changes.
    RenderMessageRecorder::Log().clear();
    CameraManagerInstance().RenderScreenCameras();
    EXPECT_EQ(PreRenders(Log()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(CameraManagerInstance().GetOnscreenCameras().size(), 2u);
}

TEST_F(CameraTest, RemovingTheCurrentCameraMakesTheFirstScreenCameraCurrent)
{
    Camera* a = MakeCamera("A", 0);
    Camera* b = MakeCamera("B", 1);
    CameraManager& manager = CameraManagerInstance();
    manager.RenderScreenCameras();
    // B draws last because of its higher depth, which makes it current without a call to
    // SetCurrentCamera.
    ASSERT_EQ(manager.GetCurrentCamera(), b);
    b->SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), a);
    manager.SetCurrentCamera(a);
    // With B disabled too, no screen camera is left to take over, so the current camera becomes
    // null.
    a->SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);
    // While a pass runs the removed camera is still listed, yet never current.
    a->SetEnabled(true);
    b->SetEnabled(true);
    // B disables itself after its drawing, as the last camera of the pass. A fallback that took
    // the first listed camera without a check, or a pass that set B current again, would leave a
    // removed camera behind.
    AddRecorder(*b)->action = [&](const std::string& message)
    {
        if (message == "OnPostRender")
            b->SetEnabled(false);
    };
    manager.RenderScreenCameras();
    EXPECT_EQ(manager.GetCurrentCamera(), a);
}

TEST_F(CameraTest, DestroyingTheCurrentCameraInItsPostRenderLeavesNoneDangling)
{
    Camera* a = MakeCamera("A", 0);
    Camera* b = MakeCamera("B", 1);
    // The id is taken first, because b must not be dereferenced once its post-render has destroyed
    // it.
    const int bID = b->GetInstanceID();
    AddRecorder(*b)->action = [&](const std::string& message)
    {
        // The camera is destroyed while its own render is still on the stack, so the code that
        // sent the message must not touch it after the return.
        if (message == "OnPostRender")
            DestroyObjectChecked(b, true);
    };
    CameraManager& manager = CameraManagerInstance();
    manager.RenderScreenCameras();
    EXPECT_EQ(FindObjectByInstanceID(bID), nullptr);
    EXPECT_EQ(manager.GetCurrentCamera(), a);
    EXPECT_EQ(manager.GetOnscreenCameras().size(), 1u);
    // Alone on the screen list, the destroyed camera leaves none current.
    Camera* c = MakeCamera("C", 5);
    // Takes A off the screen list, so that C's destruction finds no camera to fall back on.
    a->SetEnabled(false);
    AddRecorder(*c)->action = [&](const std::string& message)
    {
        if (message == "OnPostRender")
            DestroyObjectChecked(c, true);
    };
    manager.RenderScreenCameras();
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);
    EXPECT_TRUE(manager.GetOnscreenCameras().empty());
}

TEST_F(CameraTest, RenderingFromItsOwnPostRenderIsRefused)
{
    Camera* a = MakeCamera("A", 0);
    int nested = 0;
    AddRecorder(*a)->action = [&](const std::string& message)
    {
        // The counter lets just the first post-render try again. Without it, a nested render that
        // was not refused would send its own OnPostRender and recurse without end.
        if (message == "OnPostRender" && nested++ == 0)
            a->RenderNow(Camera::kRenderFlagSetTargets, nullptr, "");
    };
    ReportCapture report;
    CameraManagerInstance().RenderScreenCameras();
    EXPECT_EQ(report.Count("Attempting to render from a camera that is currently rendering. Create a copy of the "
                           "camera (Camear.CopyFrom) if you wish to do this."),
              1);
    // A single entry shows that the refused call sent no messages of its own.
    EXPECT_EQ(PreRenders(Log()), (std::vector<std::string>{"A"}));
    // The refusal must leave the outer render's flag alone, and the outer render must still clear
    // it at its end.
    EXPECT_FALSE(a->IsCurrentlyRendering());
}

TEST_F(CameraTest, RenderNowDrawsADisabledCameraAndRestoresTheSurroundingState)
{
    Camera* a = MakeCamera("A", 0);
    Camera* b = MakeCamera("B", 0);
    b->SetEnabled(false);
    AddRecorder(*b);
    CameraManager& manager = CameraManagerInstance();
    manager.SetCurrentCamera(a);
    // An arbitrary rectangle that no camera here would set, so finding it again proves that it was
    // restored.
    m_Device->SetViewportRect(1, 2, 3, 4);
    b->RenderNow(Camera::kRenderFlagSetTargets, nullptr, "");
    EXPECT_EQ(PreRenders(Log()), (std::vector<std::string>{"B"}));
    EXPECT_EQ(manager.GetCurrentCamera(), a);
    int viewport[4];
    m_Device->ViewportRect(viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 4);
    // Without the restore the render's viewport stays.
    b->RenderNow(Camera::kRenderFlagSetTargets | Camera::kRenderFlagDontRestoreState, nullptr, "");
    m_Device->ViewportRect(viewport);
    EXPECT_EQ(viewport[2], 1024);
    // The flag skips the camera's restore as well as the viewport's: B, though disabled, stays
    // current.
    EXPECT_EQ(manager.GetCurrentCamera(), b);
}

TEST_F(CameraTest, APassedReplacementShaderSuppressesTheRenderMessages)
{
    Camera* a = MakeCamera("A", 0);
    AddRecorder(*a);
    Shader* replacement = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    ASSERT_NE(replacement, nullptr);
    a->Render(Camera::kRenderFlagSetTargets, replacement, "RenderType");
    // The replacement is needed for that one Render call only, so it can go before the log is
    // checked.
    DestroyObjectNow(replacement);
    EXPECT_TRUE(Log().empty());
    // The same camera and recorder without a replacement send both messages, which shows that the
    // empty log above was due to the shader.
    a->Render(Camera::kRenderFlagSetTargets, nullptr, "");
    EXPECT_EQ(Log(), (std::vector<std::string>{"A.OnPreRender", "A.OnPostRender"}));
}

TEST_F(CameraTest, WindowRectangleReachesImplicitAspectsAndThePixelRectangle)
{
    Camera* a = MakeCamera("A", 0);
    Camera* b = MakeCamera("B", 1);
    // Setting an aspect makes it explicit, so the window change below passes B by while A goes to
    // 800 / 200 = 4.
    b->SetAspect(2);
    CameraManager& manager = CameraManagerInstance();
    manager.SetWindowRect(Rectf(0, 0, 800, 200));
    EXPECT_FLOAT_EQ(a->GetAspect(), 4);
    EXPECT_FLOAT_EQ(b->GetAspect(), 2);
    // Half of both sides is 400 x 100, still 4, so the aspect alone would not show a wrong
    // rectangle. The pixel rectangle does: 0.25 x 800 = 200 for its left edge.
    a->SetNormalizedViewportRect(Rectf(0.25f, 0, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(a->GetAspect(), 4);
    a->SetupRenderTargets(Camera::kRenderFlagSetTargets);
    EXPECT_EQ(manager.GetCurrentPixelRect(), (RectInt{200, 0, 400, 100}));
    int viewport[4];
    m_Device->ViewportRect(viewport);
    EXPECT_EQ(viewport[0], 200);
    EXPECT_EQ(viewport[2], 400);
}

TEST_F(CameraTest, RenderablesKeepQueueAndInsertionOrder)
{
    CameraManager& manager = CameraManagerInstance();
    CountingRenderable r1(1), r2(2), r3(3);
    manager.AddRenderable(&r1, 3000);
    manager.AddRenderable(&r2, 2000);
    manager.AddRenderable(&r3, 3000);
    // The same renderable is registered twice, under two queues. Both entries are listed, and the
    // one RemoveRenderable call below takes out both.
    manager.AddRenderable(&r2, 4000);
    std::vector<int> order;
    for (const auto& entry : manager.GetRenderables())
        order.push_back(static_cast<CountingRenderable*>(entry.second)->id);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 2}));
    manager.RemoveRenderable(&r2);
    order.clear();
    for (const auto& entry : manager.GetRenderables())
        order.push_back(static_cast<CountingRenderable*>(entry.second)->id);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    // These live on the test's stack, so the manager must let go of their pointers before the test
    // returns.
    manager.RemoveRenderable(&r1);
    manager.RemoveRenderable(&r3);
}

TEST_F(CameraTest, RenderLoopStateKeepsEightTemporariesAndGivesThemBackToThePool)
{
    Camera* a = MakeCamera("A", 0);
    RenderLoopState& state = a->GetRenderLoopState();
    // The pool is shared by the process, so the counts below are taken relative to this one.
    const int handedOut = TempRenderTexturePool::HandedOutCount();
    // One more than the state can hold, to reach the refusal.
    RenderTexture* textures[RenderLoopState::kMaxTemporaries + 1];
    for (RenderTexture*& texture : textures)
        texture = TempRenderTexturePool::Acquire(8, 8, 0, 0, 0, 0, 1);
    for (int i = 0; i < RenderLoopState::kMaxTemporaries; ++i)
        state.AddTemporary(textures[i]);
    {
        ReportCapture report;
        // The refused texture is not taken over: it stays handed out after ReleaseTemporaries,
        // which is why the test gives it back itself.
        state.AddTemporary(textures[RenderLoopState::kMaxTemporaries]);
        EXPECT_EQ(report.Count("A render keeps at most 8 temporary render textures"), 1);
    }
    EXPECT_EQ(state.GetTemporaryCount(), 8);
    // All nine are out of the pool: the eight that the state holds and the one it refused.
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), handedOut + 9);
    state.ReleaseTemporaries();
    EXPECT_EQ(state.GetTemporaryCount(), 0);
    EXPECT_EQ(state.GetTemporary(0), nullptr);
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), handedOut + 1);
    TempRenderTexturePool::Release(textures[RenderLoopState::kMaxTemporaries]);
    TempRenderTexturePool::DestroyAll();
}

TEST_F(CameraTest, ACameraDestroyedInsideItsRenderGivesItsTemporariesBack)
{
    Camera* a = MakeCamera("A", 0);
    const int handedOut = TempRenderTexturePool::HandedOutCount();
    AddRecorder(*a)->action = [&](const std::string& message)
    {
        if (message != "OnPostRender")
            return;
        // The texture is handed to the render state just before the camera goes, so nothing but
        // the camera's own destruction can return it to the pool.
        a->GetRenderLoopState().AddTemporary(TempRenderTexturePool::Acquire(8, 8, 0, 0, 0, 0, 1));
        DestroyObjectChecked(a, true);
    };
    CameraManagerInstance().RenderScreenCameras();
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), handedOut);
    EXPECT_EQ(CameraManagerInstance().GetCurrentCamera(), nullptr);
    TempRenderTexturePool::DestroyAll();
}
