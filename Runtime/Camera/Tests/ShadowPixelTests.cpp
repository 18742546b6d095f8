// Shadows on the ES 2.0 device over Mesa: a cube between the camera's view
// of a wall and a light, every wall pixel checked against a ray towards the
// light.
#include <algorithm>
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/Camera/Tests/WallShadowTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Textures/BuiltinTextures.h"

namespace
{
class ShadowPixelTest : public CameraPixelTest
{
protected:
    typedef wallshadow::Image Image;

    // The camera at the origin looking along +z; a wall facing it at z 5.9
    // and a cube of side 2 at (0, 0, 3).
    void MakeScene(LitScene& scene)
    {
        scene.m_Settings->SetAmbientLight(ColorRGBAf(0.1f, 0.1f, 0.1f, 1));
        QualitySetting& quality = scene.Quality();
        quality.shadows = 1;
        quality.shadowDistance = 20;
        quality.shadowResolution = 3;
        quality.shadowProjection = 0;
        quality.pixelLightCount = 4;
        Rarod::Material* white = scene.MakeMaterial(ColorRGBAf(1, 1, 1, 1));
        m_Wall = scene.MakeCube(Vector3f(0, 0, 6), white);
        m_Wall->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(12, 12, 0.2f));
        m_Cube = scene.MakeCube(Vector3f(0, 0, 3), white);
        m_Cube->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
        m_Camera = MakeCamera("Main", 0);
        m_Camera->SetClearFlags(Camera::kClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    }

    Image Render()
    {
        RenderLitFrame();
        return wallshadow::ReadImage();
    }

    template <class TowardsLight> void CheckLight(Light& light, float margin, TowardsLight towardsLight)
    {
        wallshadow::ExpectLightShadowsTheWall(light, margin, towardsLight, [this] { return Render(); });
    }

    MeshRenderer* m_Wall = nullptr;
    MeshRenderer* m_Cube = nullptr;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_P(ShadowPixelTest, ADirectionalLightShadowsTheWallBehindTheCube)
{
    LitScene scene(m_Objects);
    MakeScene(scene);
    // Turned 45 degrees about y: the shadow falls to the right of the cube.
    Light* sun = scene.MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(0, 45, 0), 0.5f);
    const Vector3f forward(std::sqrt(0.5f), 0, std::sqrt(0.5f));
    auto towardsSun = [&](const Vector3f& p) { return p - forward * 20.0f; };
    CheckLight(*sun, 0.1f, towardsSun);

    // Diffuse's own numbers at a shadowed and a lit pixel: ambient 0.1 and
    // 2 x 0.5 x N.L (cos 45) of light, its share halved at strength 0.5.
    sun->GetShadowSettingsForEdit().m_Strength = 0.5f;
    const Image image = Render();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const int state = wallshadow::WallShadowAt(x, y, 0.1f, towardsSun);
            if (state >= 0)
            {
                EXPECT_NEAR(image[size_t(y) * kWidth + size_t(x)].g,
                            Byte(0.1f + (state == 1 ? 0.5f : 1.0f) * std::sqrt(0.5f)), 2)
                    << x << "," << y;
            }
        }

    // Beyond the shadow distance nothing receives shadows.
    scene.Quality().shadowDistance = 3;
    const Image far = Render();
    sun->GetShadowSettingsForEdit().m_Type = ShadowSettings::kNoShadows;
    const Image none = Render();
    for (size_t i = 0; i < far.size(); ++i)
        ASSERT_NEAR(far[i].r, none[i].r, 1) << "pixel " << i;
}

TEST_P(ShadowPixelTest, TheStableFitAndTheScreenSpaceCollectionShadowTheSamePixels)
{
    LitScene scene(m_Objects);
    MakeScene(scene);
    Light* sun = scene.MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(0, 45, 0), 0.5f);
    const Vector3f forward(std::sqrt(0.5f), 0, std::sqrt(0.5f));
    auto towardsSun = [&](const Vector3f& p) { return p - forward * 20.0f; };
    scene.Quality().shadowProjection = 1;
    CheckLight(*sun, 0.12f, towardsSun);
    // Collected into a screen-space texture first, then read at each pixel.
    GetGfxDeviceCaps().collectsScreenSpaceShadows = true;
    scene.Quality().shadowProjection = 0;
    CheckLight(*sun, 0.1f, towardsSun);
}

TEST_P(ShadowPixelTest, ASpotLightShadowsTheWallBehindTheCube)
{
    LitScene scene(m_Objects);
    MakeScene(scene);
    const Vector3f at(-2.5f, 0.3f, 0.5f);
    Light* spot = scene.MakeLight(Light::kSpot, at, Vector3f(0, 40, 0), 0.5f);
    spot->SetRange(40);
    spot->SetSpotAngle(120);
    // A spot light without a cookie, where no default cookie exists, keeps the
    // texture an earlier light bound (a point light's falloff): a white
    // cookie gives it its whole cone whatever ran before.
    ASSERT_NE(BuiltinTextures::White(), nullptr);
    spot->SetCookie(BuiltinTextures::White());
    CheckLight(*spot, 0.15f, [&](const Vector3f&) { return at; });
}

TEST_P(ShadowPixelTest, APointLightShadowsTheWallThroughItsCubeFaces)
{
    LitScene scene(m_Objects);
    MakeScene(scene);
    const Vector3f at(2.5f, -0.4f, 1.0f);
    Light* lamp = scene.MakeLight(Light::kPoint, at, Vector3f(0, 0, 0), 0.5f);
    lamp->SetRange(15);
    CheckLight(*lamp, 0.3f, [&](const Vector3f&) { return at; });
}

INSTANTIATE_TEST_SUITE_P(ES20, ShadowPixelTest, testing::Values(2),
                         [](const testing::TestParamInfo<int>&) { return std::string("ES20"); });
