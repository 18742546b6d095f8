// The renderer's side: the video background, its texture and
// configuration, and the camera's projection.
#include "Kits/Trak/Kit/TrakKitState.h"

using namespace TrakKitInternal;

TRAK_API void rendererEnd() {}

TRAK_API void rendererRenderVideoBackground(int layerDraws)
{
    TheKit().renderer.background.Render(layerDraws);
}

TRAK_API void rendererSetVideoBackgroundCfg(const TrakVideoBackgroundConfig* config)
{
    if (config != nullptr)
        TheKit().renderer.background.config = *config;
}

TRAK_API void rendererGetVideoBackgroundCfg(TrakVideoBackgroundConfig* config)
{
    if (config != nullptr)
        *config = TheKit().renderer.background.config;
}

TRAK_API void rendererGetVideoBackgroundTextureInfo(TrakVideoTextureInfo* info)
{
    if (info != nullptr)
        *info = TheKit().renderer.background.TextureInfo();
}

TRAK_API int rendererSetVideoBackgroundTextureID(int texture)
{
    if (texture < 0)
        return 0;
    TheKit().renderer.background.layerTexture = uint32_t(texture);
    return 1;
}

TRAK_API int rendererIsVideoBackgroundTextureInfoAvailable()
{
    return TheKit().renderer.background.HasFrame() ? 1 : 0;
}

TRAK_API int isRendererDirty()
{
    Renderer& r = TheKit().renderer;
    const bool dirty = r.dirty;
    r.dirty = false;
    return dirty ? 1 : 0;
}

TRAK_API int trakRequiresAlpha()
{
    return 0;
}

// Column-major; maps the engine's view space (x right, y up, the camera
// looking down -z, as the engine's view matrix has it) to clip space, the
// surface turned by the orientation. A pose's camera axes (z forward) are
// that space with z negated.
TRAK_API int getProjectionGL(float nearPlane, float farPlane, float* out, int orientation)
{
    const Camera& camera = TheKit().camera;
    if (out == nullptr || !(farPlane > nearPlane) || !(nearPlane > 0))
        return 0;
    const TrakIntrinsics c = camera.Intrinsics();
    double fx = c.fx, fy = c.fy, cx = c.cx, cy = c.cy, w = camera.modeWidth, h = camera.modeHeight;
    for (int i = 0; i < QuarterTurns(orientation); ++i)
    {
        // A clockwise quarter turn: u' = h - 1 - v, v' = u.
        const double ncx = h - 1 - cy, ncy = cx;
        std::swap(fx, fy);
        cx = ncx, cy = ncy;
        std::swap(w, h);
    }
    float m[16] = {};
    m[0] = float(2 * fx / w);
    m[8] = float(1 - 2 * (cx + 0.5) / w);
    m[5] = float(2 * fy / h);
    m[9] = float(2 * (cy + 0.5) / h - 1);
    m[10] = float(-(farPlane + nearPlane) / (farPlane - nearPlane));
    m[14] = float(-2.0 * farPlane * nearPlane / (farPlane - nearPlane));
    m[11] = -1;
    std::memcpy(out, m, sizeof(m));
    return 1;
}
