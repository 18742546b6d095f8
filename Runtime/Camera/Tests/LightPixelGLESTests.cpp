// A quad lit through Light::SetupVertexLight on the ES 1.1 device's fixed
// pipeline, read back and compared with the lighting equation.
#include "Runtime/Camera/Tests/LightPixelTestSupport.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceGLESTestSupport.h"

// A suite of its own: every suite is one ctest test, and the device's own
// tests already have the fixture's name.
class LightPixelGLESTest : public DeviceGLESTest
{
};

TEST_F(LightPixelGLESTest, LightsSetUpThroughTheLightComponentLightTheQuad)
{
    LightPixelScene scene;
    const float black[4] = {0, 0, 0, 1};
    m_Gfx->LoadViewMatrix(Matrix4x4f::Identity());
    m_Gfx->LoadModelMatrix(Matrix4x4f::Identity());
    m_Gfx->LoadProjectionMatrix(Matrix4x4f::Identity());
    m_Gfx->SetFixedLighting(true, false, kColorMaterialDisabled);
    m_Gfx->SetAmbientColor(black);
    m_Gfx->SetMaterialColors(black, LightPixelScene::kDiffuse, black, black, 0.0f);
    VBO* quad = MakeQuad(0.0f);
    for (const LitQuadCase& c : {scene.Directional(), scene.Point()})
    {
        c.light->SetupVertexLight(0);
        m_Gfx->SetActiveLightCount(1);
        Clear(0, 0, 0);
        Draw(*quad);
        ExpectCentre(int(c.expected[0] * 255 + 0.5f), int(c.expected[1] * 255 + 0.5f),
                     int(c.expected[2] * 255 + 0.5f), c.name);
    }
}
