#pragma once
// The area the GUI clip texture leaves visible. Its matrix maps the visible
// rectangle onto kGUIClipInsideMin .. kGUIClipInsideMax of the texture, the
// span of its opaque texels, so a draw wholly inside reads 1 from it at every
// pixel: under kGUIClipInsideKeyword the GUI clip shaders leave the read out.

constexpr float kGUIClipInsideMin = 1.0f / 16.0f;
constexpr float kGUIClipInsideMax = 15.0f / 16.0f;
extern const char kGUIClipInsideKeyword[];

// The built-in matrix "_GUIClipTextureMatrix"'s index; negative without one.
int GUIClipTextureMatrixIndex();

// Whether the box from (x0, y0) to (x1, y1) at z 0, under the device's current
// matrices, lies so far inside that the clip texture hides none of its pixels.
// A box that reaches the visible area's edge counts only where that edge runs
// along the pixel grid clear of pixel centres: a centre on the edge itself is
// the clip texture's border.
bool GUIRectInsideClipArea(float x0, float y0, float x1, float y1);

// Switches the keyword on for the draws in its scope when asked to.
class GUIClipInsideScope
{
public:
    explicit GUIClipInsideScope(bool inside);
    ~GUIClipInsideScope();
    GUIClipInsideScope(const GUIClipInsideScope&) = delete;
    GUIClipInsideScope& operator=(const GUIClipInsideScope&) = delete;

private:
    int m_Switched = -1; // the keyword switched on, if any
};
