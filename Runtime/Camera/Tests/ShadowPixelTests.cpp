// Shadows on the ES 2.0 device over Mesa: a cube between the camera's view
// of a wall and a light. Every pixel of the wall is checked against a ray
// cast from its point on the wall towards the light: where the cube blocks
// it, the light's share of the colour falls to 1 - the shadow strength.
#include <algorithm>
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"

namespace
{
class ShadowPixelTest : public CameraPixelTest
{
protected:
    typedef std::vector<Pixel> Image;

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
        Image image;
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        Gles().ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t i = 0; i < rgba.size(); i += 4)
            image.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
        return image;
    }

    // The world ray through the pixel's centre (60 degrees vertically).
    static Vector3f ViewRay(int x, int y)
    {
        const float t = std::tan(30.0f * float(M_PI) / 180.0f);
        const float nx = (x + 0.5f) / kWidth * 2 - 1, ny = (y + 0.5f) / kHeight * 2 - 1;
        return Vector3f(nx * t * kWidth / kHeight, ny * t, 1);
    }

    // Whether the segment from a to b passes through the box.
    static bool SegmentHitsBox(const Vector3f& a, const Vector3f& b, const Vector3f& mn, const Vector3f& mx)
    {
        float t0 = 0, t1 = 1;
        const Vector3f d = b - a;
        for (int k = 0; k < 3; ++k)
        {
            if (std::fabs(d[k]) < 1e-9f)
            {
                if (a[k] < mn[k] || a[k] > mx[k])
                    return false;
                continue;
            }
            float u = (mn[k] - a[k]) / d[k], v = (mx[k] - a[k]) / d[k];
            if (u > v)
                std::swap(u, v);
            t0 = std::max(t0, u);
            t1 = std::min(t1, v);
            if (t0 > t1)
                return false;
        }
        return true;
    }

    // 1 shadowed, 0 lit, -1 too near an edge (or not the wall) to tell.
    // `towardsLight` gives the far end of the shadow ray from a wall point.
    template <class TowardsLight>
    static int WallShadowAt(int x, int y, float margin, TowardsLight towardsLight)
    {
        const Vector3f ray = ViewRay(x, y);
        const Vector3f wall = ray * (5.9f / ray.z);
        if (std::fabs(wall.x) > 5.5f || std::fabs(wall.y) > 5.5f)
            return -1;
        const Vector3f grow(1 + margin, 1 + margin, 1 + margin);
        const Vector3f shrink(1 - margin, 1 - margin, 1 - margin);
        const Vector3f cube(0, 0, 3);
        if (SegmentHitsBox(Vector3f(0, 0, 0), wall, cube - grow, cube + grow))
            return -1; // the cube itself, or its edge
        const Vector3f end = towardsLight(wall);
        const bool outer = SegmentHitsBox(wall, end, cube - grow, cube + grow);
        const bool inner = SegmentHitsBox(wall, end, cube - shrink, cube + shrink);
        return outer == inner ? (inner ? 1 : 0) : -1;
    }

    // Shadowed wall pixels keep the ambient and 1 - strength of the light's
    // share; lit ones all of it. Returns (shadowed, lit) pixels checked.
    template <class TowardsLight>
    std::pair<int, int> ExpectShadows(const Image& shadowed, const Image& unshadowed, const Image& ambient,
                                      float strength, float margin, TowardsLight towardsLight)
    {
        int counts[2] = {0, 0};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const int state = WallShadowAt(x, y, margin, towardsLight);
                if (state < 0)
                    continue;
                const size_t i = size_t(y) * kWidth + size_t(x);
                const float lightShare = float(unshadowed[i].r - ambient[i].r);
                const float expected = ambient[i].r + (state == 1 ? (1 - strength) * lightShare : lightShare);
                EXPECT_NEAR(shadowed[i].r, expected, 3) << (state == 1 ? "shadowed" : "lit") << " wall pixel " << x
                                                        << "," << y;
                // Only where the light adds enough to tell shadow from light.
                if (lightShare >= 12)
                    ++counts[state == 1 ? 0 : 1];
            }
        return {counts[0], counts[1]};
    }

    template <class TowardsLight>
    void CheckLight(Light& light, float margin, TowardsLight towardsLight)
    {
        ShadowSettings& shadows = light.GetShadowSettingsForEdit();
        shadows.m_Type = ShadowSettings::kNoShadows;
        const Image unshadowed = Render();
        light.SetIntensity(0);
        const Image ambient = Render();
        light.SetIntensity(0.5f);
        shadows.m_Type = ShadowSettings::kHardShadows;
        for (float strength : {1.0f, 0.5f})
        {
            shadows.m_Strength = strength;
            const Image shadowed = Render();
            const std::pair<int, int> counts =
                ExpectShadows(shadowed, unshadowed, ambient, strength, margin, towardsLight);
            EXPECT_GT(counts.first, 20) << "strength " << strength;
            EXPECT_GT(counts.second, 20) << "strength " << strength;
        }
        EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), 0) << "every shadow map went back to the pool";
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
            const int state = WallShadowAt(x, y, 0.1f, towardsSun);
            if (state >= 0)
                EXPECT_NEAR(image[size_t(y) * kWidth + size_t(x)].g,
                            Byte(0.1f + (state == 1 ? 0.5f : 1.0f) * std::sqrt(0.5f)), 2)
                    << x << "," << y;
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
