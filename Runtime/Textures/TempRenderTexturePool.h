#pragma once
// Render textures handed out by their parameters and taken back: an equal
// request reuses a free one (its surfaces kept), and one left free for more
// than 15 frames is destroyed. One pool, made at engine start-up; main
// thread only.
#include <cstdint>

class RenderTexture;

enum
{
    kTempBufferCube = 1,
    kTempBufferDiscard = 2,
    kTempBufferDepthHint = 4,
    kTempBufferMaxIdleFrames = 15
};

namespace TempRenderTexturePool
{
// Read-write mode 0 default, 1 linear, 2 sRGB. Null for a bad cube size or
// antiAliasing, and for a -1 size without a current camera.
RenderTexture* Acquire(int width, int height, int depthFormat, int colorFormat, int flags, int readWrite,
                       int antiAliasing);
void Release(RenderTexture* texture);
// Once a frame: destroys the textures free for more than 15 frames.
void ReleaseStale();
void DestroyAll();
// Bookkeeping only (shutdown).
void Shutdown();

int FreeCount();
int HandedOutCount();
int FrameCounter();
} // namespace TempRenderTexturePool
