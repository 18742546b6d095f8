#include "Runtime/GUIElements/GUIClipArea.h"
#include <cmath>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderKeywords.h"

const char kGUIClipInsideKeyword[] = "GUI_INSIDE_CLIP";

int GUIClipTextureMatrixIndex()
{
    static int index = -1;
    if (index < 0)
        FindBuiltinMatrixParam("_GUIClipTextureMatrix", index);
    return index;
}

namespace
{
// Looked up each time: the keyword table is made again when the engine
// restarts, and names get their indices in the order they are first asked for.
int InsideKeyword()
{
    return ShaderKeywordIndex(kGUIClipInsideKeyword);
}

// Clip coordinates this close to the span's ends reach the edge; further in,
// a float's rounding cannot carry a pixel across.
const float kEdgeMargin = 1.0f / 4096.0f;
// Window coordinates this close to a pixel centre count as on it.
const float kCentreMargin = 1.0f / 64.0f;

bool NearEnd(float c)
{
    return c - kGUIClipInsideMin < kEdgeMargin || kGUIClipInsideMax - c < kEdgeMargin;
}

bool ClearOfPixelCentres(float window)
{
    const float fromCentre = window - 0.5f;
    return std::fabs(fromCentre - std::round(fromCentre)) > kCentreMargin;
}
} // namespace

bool GUIRectInsideClipArea(float x0, float y0, float x1, float y1)
{
    const int index = GUIClipTextureMatrixIndex();
    if (index < 0)
        return false;
    GfxDevice& device = CurrentGfxDevice();
    Matrix4x4f modelView;
    device.CopyModelViewMatrix(modelView);
    // As the vertex program does: the clip matrix times the eye position.
    const Matrix4x4f clip = device.GetBuiltinParams().Matrix(index) * modelView;
    const float xs[2] = {x0, x1}, ys[2] = {y0, y1};
    bool reachesEdge = false;
    for (float x : xs)
        for (float y : ys)
        {
            const float u = clip.Get(0, 0) * x + clip.Get(0, 1) * y + clip.Get(0, 3);
            const float v = clip.Get(1, 0) * x + clip.Get(1, 1) * y + clip.Get(1, 3);
            if (!(u >= kGUIClipInsideMin && u <= kGUIClipInsideMax && v >= kGUIClipInsideMin && v <= kGUIClipInsideMax))
                return false;
            reachesEdge = reachesEdge || NearEnd(u) || NearEnd(v);
        }
    if (!reachesEdge)
        return true;
    // At the edge: only a box whose sides stay upright on the window, each
    // side reaching the edge clear of the pixel centres.
    const Matrix4x4f mvp = device.DeviceProjectionMatrix() * modelView;
    if (clip.Get(0, 1) != 0.0f || clip.Get(1, 0) != 0.0f || mvp.Get(0, 1) != 0.0f || mvp.Get(1, 0) != 0.0f ||
        mvp.Get(3, 0) != 0.0f || mvp.Get(3, 1) != 0.0f || mvp.Get(3, 3) == 0.0f)
        return false;
    int viewport[4];
    device.ViewportRect(viewport);
    const float w = mvp.Get(3, 3);
    // Axis 0 is x, 1 is y: each depends on its own coordinate alone here.
    const auto sideClear = [&](int axis, float c)
    {
        const float window = float(viewport[axis]) + ((mvp.Get(axis, axis) * c + mvp.Get(axis, 3)) / w + 1.0f) * 0.5f *
                                                         float(viewport[2 + axis]);
        return !NearEnd(clip.Get(axis, axis) * c + clip.Get(axis, 3)) || ClearOfPixelCentres(window);
    };
    return sideClear(0, x0) && sideClear(0, x1) && sideClear(1, y0) && sideClear(1, y1);
}

GUIClipInsideScope::GUIClipInsideScope(bool inside)
{
    if (!inside)
        return;
    const int keyword = InsideKeyword();
    if (g_ShaderKeywords.IsEnabled(keyword))
        return;
    g_ShaderKeywords.Enable(keyword);
    m_Switched = keyword;
}

GUIClipInsideScope::~GUIClipInsideScope()
{
    if (m_Switched >= 0)
        g_ShaderKeywords.Disable(m_Switched);
}
