#pragma once
// The graphics devices as the shell's GL surfaces use them: the engine's
// wrappers of a surface's colour and depth targets, the default framebuffer,
// the render target drawn to the screen, and a screenshot taken from the
// finished frame.
typedef unsigned int GLuint;

class ShellGraphics
{
public:
    virtual ~ShellGraphics() = default;
    // A wrapper of the targets (previous, when given, is made over).
    virtual void* WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                                   bool use32bitColor) = 0;
    virtual void* WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                                   bool use24bitDepth) = 0;
    virtual void FreeColorSurface(int api, void* surface) = 0;
    virtual void FreeDepthSurface(int api, void* surface) = 0;
    virtual void SetDefaultFramebuffer(GLuint name) = 0;
    virtual void BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth, int screenHeight) = 0;
    virtual bool IsScreenshotPending() = 0;
    virtual void CaptureScreenshotNow() = 0;
};

// What a headless surface wrapper holds; the graphics devices make their own.
struct ShellSurfaceHandle
{
    int api;
    bool isColor;
    GLuint texture;
    GLuint renderbuffer;
    int width, height;
    bool highPrecision; // 32-bit colour or 24-bit depth
};

// Without a player: wrappers are ShellSurfaceHandle records, the blit draws
// the texture over the screen, screenshots are the shell's own.
class HeadlessGraphics : public ShellGraphics
{
public:
    GLuint defaultFramebuffer = 0;

    void* WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                           bool use32bitColor) override;
    void* WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width, int height,
                           bool use24bitDepth) override;
    void FreeColorSurface(int, void* surface) override { FreeHandle(surface); }
    void FreeDepthSurface(int, void* surface) override { FreeHandle(surface); }
    void SetDefaultFramebuffer(GLuint name) override { defaultFramebuffer = name; }
    void BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth, int screenHeight) override;
    bool IsScreenshotPending() override;
    void CaptureScreenshotNow() override;

private:
    static void FreeHandle(void* surface);
};

// Draws a texture over the whole bound framebuffer of the current context
// (ES 2: a textured quad; ES 1.1: the draw-texture extension).
void ShellDrawTextureFullscreen(GLuint texture, int width, int height, int screenWidth, int screenHeight);
// The same into the rectangle (x, y, w, h) of the framebuffer, in pixels from
// its lower left corner; topRowFirst for images whose first row is the top.
void ShellDrawTextureInRect(GLuint texture, int width, int height, int x, int y, int w, int h, bool topRowFirst);

// For a draw over the engine's frame: blending, depth, scissor, culling and
// stencil off and every colour channel written, all given back when it goes
// (the engine's device keeps its own record of that state).
class ShellOverlayDrawState
{
public:
    ShellOverlayDrawState();
    ~ShellOverlayDrawState();
    ShellOverlayDrawState(const ShellOverlayDrawState&) = delete;
    ShellOverlayDrawState& operator=(const ShellOverlayDrawState&) = delete;

private:
    int m_Enabled[5] = {};
    float m_Clear[4] = {};
    int m_Mask[4] = {1, 1, 1, 1};
};
