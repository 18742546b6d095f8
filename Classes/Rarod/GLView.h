#pragma once
// The shell's view tree, headless: views with bounds in points, a content
// scale, subviews and a hidden flag; windows on a screen; and GLView, a view
// backed by a GL layer.
#include "Classes/Rarod/ShellContainers.h"
#include <vector>
#include "Classes/Platform/GlContext.h"

struct ShellScreen;

struct ShellRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

// A view's 2D affine transform (a b / c d / tx ty, as the platform's).
struct ShellAffineTransform
{
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

class ShellView
{
public:
    explicit ShellView(const ShellRect& frame);
    virtual ~ShellView();

    ShellRect frame;
    bool hidden = false;
    bool multipleTouchEnabled = false;
    bool exclusiveTouch = false;
    ShellAffineTransform transform;
    int autoresizingMask = 0;

    virtual void SetBounds(float width, float height);
    float BoundsWidth() const { return frame.width; }
    float BoundsHeight() const { return frame.height; }
    virtual void SetContentScaleFactor(float scale) { m_ContentScale = scale; }
    float ContentScaleFactor() const { return m_ContentScale; }
    virtual GlLayer* Layer() { return nullptr; }
    virtual void LayoutSubviews() {}

    void AddSubview(ShellView* view);
    void RemoveFromSuperview();
    ShellView* Superview() const { return m_Superview; }
    const shell_vector<ShellView*>& Subviews() const { return m_Subviews; }

protected:
    float m_ContentScale = 1;

private:
    ShellView* m_Superview = nullptr;
    shell_vector<ShellView*> m_Subviews;
};

class GLView : public ShellView
{
public:
    explicit GLView(const ShellRect& frame);
    void SetBounds(float width, float height) override;
    void SetContentScaleFactor(float scale) override;
    GlLayer* Layer() override { return &m_Layer; }

private:
    GlLayer m_Layer;
};

class ShellWindow
{
public:
    explicit ShellWindow(const ShellRect& bounds) : bounds(bounds) {}
    ~ShellWindow();
    ShellRect bounds;
    ShellScreen* screen = nullptr;
    bool keyAndVisible = false;
    void* rootViewController = nullptr; // the controller whose view the window shows
    void AddSubview(ShellView* view);
    void RemoveSubview(ShellView* view);
    const shell_vector<ShellView*>& Subviews() const { return m_Subviews; }

private:
    shell_vector<ShellView*> m_Subviews;
};
