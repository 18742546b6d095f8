#pragma once
// Screen captures behind the scripts' capture-screenshot call: a request
// names a file in the documents folder; the next presented frame of the main
// surface is read back (optionally at N times the screen size, rendered in
// N x N offset passes) and written as a 24-bit PNG on a writer thread.
#include <cstdint>

class Matrix4x4f;

// A supersampled capture holds at most this many pixels (64 MB as RGBA, what
// one picture file may cost); a larger one is refused with an error.
constexpr uint64_t kScreenshotMaxPixels = uint64_t(4096) * 4096;

void RequestScreenshot(const char* fileName, int superSize);
bool IsScreenshotRequested();
// The path and factor of the pending request (null / 0 when none).
const char* PendingScreenshotPath();
int PendingScreenshotSuperSize();
void CaptureScreenshotNow();
void JoinScreenshotThread();
// With true, a capture's file is written before CaptureScreenshotNow returns
// instead of on the writer thread, so when it appears does not depend on the
// machine's speed (the player's pinned clock). Default false.
void SetScreenshotWritesInFrame(bool inFrame);

// What a capture needs of the scene (the camera manager, the textures, the
// GUI and the graphics device). The default reads the bound framebuffer over
// the main surface's rendering size and renders nothing in the extra passes.
class ScreenshotScene
{
public:
    virtual ~ScreenshotScene() {}
    // The camera manager's window rectangle in pixels.
    virtual void WindowRect(int& x, int& y, int& width, int& height);
    // Reads the rectangle of the bound framebuffer as RGBA8, bottom row first.
    virtual bool ReadScreenPixels(int x, int y, int width, int height, uint8_t* rgba);
    // Supersampled capture: sharpen textures and save the cameras; render the
    // pass with column offset j and row offset o; restore everything.
    virtual void BeginSupersample(int factor) { (void)factor; }
    virtual void RenderPass(int column, int row, int factor) { (void)column; (void)row; (void)factor; }
    virtual void EndSupersample() {}
};
// Null puts the default back.
void SetScreenshotScene(ScreenshotScene* scene);

// The projection of one supersampling pass: shifts a camera's projection by
// a sub-pixel offset for pass (column, row) of factor N over a pixel
// rectangle of width x height (column-major elements 12/13 for orthographic,
// 8/9 for perspective cameras).
void OffsetProjectionForPass(Matrix4x4f& projection, bool orthographic, int column, int row, int factor,
                             float width, float height);
