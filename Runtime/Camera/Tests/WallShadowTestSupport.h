#pragma once
// The shadow scene the forward and pre-pass pixel tests share: the camera at
// the origin looking along +z at a wall facing it at z 5.9, and a cube of
// side 2 at (0, 0, 3) between them and a light. Every pixel of the wall is
// checked against a ray cast from its point on the wall towards the light:
// where the cube blocks it, the light's share of the colour falls to
// 1 - the shadow strength.
#include <algorithm>
#include <utility>
#include <vector>
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/Testing/SegmentBox.h"

namespace wallshadow
{
typedef std::vector<Pixel> Image;

// The whole current target, row by row from the bottom.
inline Image ReadImage()
{
    Image image;
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    Gles().ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 0; i < rgba.size(); i += 4)
        image.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    return image;
}

// The world ray through the pixel's centre (60 degrees vertically).
inline Vector3f ViewRay(int x, int y)
{
    const float t = std::tan(30.0f * float(M_PI) / 180.0f);
    const float nx = (x + 0.5f) / kWidth * 2 - 1, ny = (y + 0.5f) / kHeight * 2 - 1;
    return Vector3f(nx * t * kWidth / kHeight, ny * t, 1);
}

// 1 shadowed, 0 lit, -1 too near an edge (or not the wall) to tell.
// `towardsLight` gives the far end of the shadow ray from a wall point.
template <class TowardsLight> int WallShadowAt(int x, int y, float margin, TowardsLight towardsLight)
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

// The light's hard shadows at strengths 1 and 0.5 against the frames
// without its shadows and without its light; `render` draws a frame and
// reads it back.
template <class TowardsLight, class Render>
void ExpectLightShadowsTheWall(Light& light, float margin, TowardsLight towardsLight, Render render)
{
    ShadowSettings& shadows = light.GetShadowSettingsForEdit();
    shadows.m_Type = ShadowSettings::kNoShadows;
    const Image unshadowed = render();
    const float intensity = light.GetIntensity();
    light.SetIntensity(0);
    const Image ambient = render();
    light.SetIntensity(intensity);
    shadows.m_Type = ShadowSettings::kHardShadows;
    for (float strength : {1.0f, 0.5f})
    {
        shadows.m_Strength = strength;
        const Image shadowed = render();
        const std::pair<int, int> counts = ExpectShadows(shadowed, unshadowed, ambient, strength, margin, towardsLight);
        EXPECT_GT(counts.first, 20) << "strength " << strength;
        EXPECT_GT(counts.second, 20) << "strength " << strength;
    }
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), 0) << "every shadow map went back to the pool";
}
} // namespace wallshadow
