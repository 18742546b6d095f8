// GUI elements without pixels: screen rectangles from the transform and the
// inset, pixel snapping, the element registry's lazy changes and the hit
// test's choice among overlapping elements.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GUIElements/GUILayer.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
// Every test gets one camera with a GUI layer over a 480 x 320 window. GUI elements join and leave
// the registry only when the pending changes are applied, so the fixture applies them at both ends
// and the tests do so in between.
class GUIElementTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, 480, 320));
        GameObject* go = CreateGameObjectWithComponents("GUI Camera", "Transform", "Camera", "GUILayer", nullptr);
        m_Objects.push_back(go);
        m_Camera = static_cast<Camera*>(go->FindComponentOfExactClass(CLASS_Camera));
        m_Layer = static_cast<GUILayer*>(go->FindComponentOfExactClass(CLASS_GUILayer));
        // Settles the changes already waiting, so that a test's element counts begin from a known
        // registry.
        ApplyPendingGUIElementChanges();
    }
    void TearDown() override
    {
        // Last made, first destroyed; the camera's object was made first and so goes last.
        for (size_t i = m_Objects.size(); i-- > 0;)
            DestroyObjectChecked(m_Objects[i], true);
        // The destroyed elements' removals are pending too; applied here, they do not reach the
        // next test.
        ApplyPendingGUIElementChanges();
    }

    // With a scale of zero in x and y the screen rectangle is the inset alone, moved to the
    // position: at (0.5, 0.5) an inset of (-32, -32, 64, 64) gives (208, 128, 64, 64).
    GUITexture* MakeElement(const Vector3f& position, const Rectf& inset, int layer = 0)
    {
        GameObject* go = CreateGameObjectWithComponents("Element", "Transform", "GUITexture", nullptr);
        m_Objects.push_back(go);
        go->SetLayerIndex(uint32_t(layer));
        Transform* t = go->QueryComponent<Transform>();
        t->SetLocalPosition(position);
        t->SetLocalScale(Vector3f(0, 0, 1));
        GUITexture* texture = static_cast<GUITexture*>(go->FindComponentOfExactClass(CLASS_GUITexture));
        texture->SetPixelInset(inset);
        return texture;
    }

    std::vector<GameObject*> m_Objects;
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
};
} // namespace

TEST_F(GUIElementTest, ScreenRectanglesComeFromPositionScaleAndInset)
{
    GUITexture* texture = MakeElement(Vector3f(0.5f, 0.5f, 0), Rectf(-32, -32, 64, 64));
    EXPECT_EQ(texture->GetScreenRect(Rectf(0, 0, 480, 320)), Rectf(208, 128, 64, 64));
    // The scale adds 0.5 * 480 = 240 to the width and 0.25 * 320 = 80 to the height, about the
    // centre: left 240 - 120 - 32 = 88, bottom 160 - 40 - 32 = 88, size 304 x 144.
    texture->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(0.5f, 0.25f, 1));
    EXPECT_EQ(texture->GetScreenRect(Rectf(0, 0, 480, 320)), Rectf(88, 88, 304, 144));
    // Defaults.
    EXPECT_EQ(texture->GetColor().r, 0.5f);
    EXPECT_EQ(texture->GetColor().a, 0.5f);
    EXPECT_EQ(texture->GetTexture(), nullptr);
}

TEST_F(GUIElementTest, PixelEdgesSnap)
{
    // Halves go up on both sides of zero: -2.5 gives -2, while -0.6 + 0.5 = -0.1 goes down to -1.
    const struct
    {
        float in, out;
    } cases[] = {{10.5f, 11.0f}, {10.49f, 10.0f}, {-0.6f, -1.0f}, {-0.5f, 0.0f}, {-2.5f, -2.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(SnapGUIPixel(c.in), c.out) << c.in;
}

TEST_F(GUIElementTest, TheFrontMostElementUnderThePointIsHit)
{
    // The back covers (208, 128) to (272, 192), the front (224, 144) to (288, 208). The other two
    // lie over the back at a higher z, so they would win if their layers were not passed over.
    GUITexture* back = MakeElement(Vector3f(0.5f, 0.5f, 0), Rectf(-32, -32, 64, 64));
    GUITexture* front = MakeElement(Vector3f(0.5f, 0.5f, 1), Rectf(-16, -16, 64, 64));
    GUITexture* ignored = MakeElement(Vector3f(0.5f, 0.5f, 5), Rectf(-32, -32, 64, 64), 2);
    GUITexture* hidden = MakeElement(Vector3f(0.5f, 0.5f, 6), Rectf(-32, -32, 64, 64), 9);
    m_Camera->SetCullingMask(~(1u << 9));
    EXPECT_EQ(GUILayer::HitTest(*m_Layer, Vector3f(240, 160, 0)), nullptr) << "not applied before a render";
    ApplyPendingGUIElementChanges();
    // Layer and mask do not affect registration, only the hit test: all four count.
    EXPECT_EQ(GetRegisteredGUIElementCount(), 4u);
    EXPECT_EQ(GUILayer::HitTest(*m_Layer, Vector3f(240, 160, 0)), front);
    // Left of and below the front's corner, so the back is the answer although two passed-over
    // elements cover the point.
    EXPECT_EQ(GUILayer::HitTest(*m_Layer, Vector3f(210, 130, 0)), back);
    EXPECT_EQ(GUILayer::HitTest(*m_Layer, Vector3f(100, 100, 0)), nullptr);
    EXPECT_EQ(GUILayer::HitTest(*m_Layer, Vector3f(-5, 160, 0)), nullptr) << "outside the viewport";
    EXPECT_EQ(GUILayer::HitTest(*m_Layer, Vector3f(240, 400, 0)), nullptr);
    (void)ignored;
    (void)hidden;

    // Enabled and disabled again between two renders: never registered.
    GUITexture* brief = MakeElement(Vector3f(0.2f, 0.2f, 9), Rectf(-8, -8, 16, 16));
    brief->SetEnabled(false);
    ApplyPendingGUIElementChanges();
    EXPECT_EQ(GetRegisteredGUIElementCount(), 4u);
    // The point is the brief element's centre: 0.2 * 480 = 96, 0.2 * 320 = 64.
    EXPECT_EQ(GUILayer::HitTest(*m_Layer, Vector3f(96, 64, 0)), nullptr);
}

TEST_F(GUIElementTest, ALayerWithoutACameraHitsNothing)
{
    GameObject* go = CreateGameObjectWithComponents("No Camera", "Transform", nullptr);
    m_Objects.push_back(go);
    GUILayer* layer = static_cast<GUILayer*>(CreateObjectOfClass(CLASS_GUILayer, 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(layer);
    // The element covers the tested point and is registered, so the null answer comes from the
    // layer having no camera.
    MakeElement(Vector3f(0.5f, 0.5f, 0), Rectf(-32, -32, 64, 64));
    ApplyPendingGUIElementChanges();
    EXPECT_EQ(GUILayer::HitTest(*layer, Vector3f(240, 160, 0)), nullptr);
}
