// A quad lit through Light::SetupVertexLight on the ES 2.0 device's
// generated fixed-function programs, read back and compared with the
// lighting equation.
#include "Runtime/Camera/Tests/LightPixelTestSupport.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceGLES20TestSupport.h"

// A suite of its own: every suite is one ctest test, and the device's own
// tests already have the fixture's name.
class LightPixelGLES20Test : public DeviceGLES20Test
{
};

TEST_F(LightPixelGLES20Test, LightsSetUpThroughTheLightComponentLightTheQuad)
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
        m_Gfx->SetActiveLightCount(1);
        c.light->SetupVertexLight(0);
        ClearBlack();
        Draw(*quad);
        ExpectCentre(c.expected[0], c.expected[1], c.expected[2], c.name);
    }
}
