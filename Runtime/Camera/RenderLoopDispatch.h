#pragma once
// Between a camera's cull and its pixels: every visible renderer becomes one
// render-queue entry per material, split into the opaque range (queues up to
// 2500) and the transparent range, each handed to the loop of the camera's
// rendering path, with the skybox and the opaque image effects between them.
// Also the small per-draw operations every loop shares.
#include <vector>
#include "Runtime/Camera/RenderLoopState.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
class LightmapSettings;
class Shader;
struct Matrix4x4f;
struct VisibleNode;

void RunCameraRenderLoop(RenderLoopState& state, int renderingPath, const std::vector<VisibleNode>& nodes,
                         bool skipRenderables, Shader* replacement, const char* tag);
// Depth-texture content for the entries the light pre-pass did not draw;
// nothing without a normals texture.
void PrePassDepthTexturesForForwardObjects(Camera& camera, RenderTexture* normals, RenderTexture* depthNormals,
                                           RenderQueueEntries& entries, bool makeActiveAsIs, bool opaque);

// The steps of a run as they happen ("light culling begins", "forward loop
// opaque", ...), for frame debugging; null: none watched.
typedef void (*RenderLoopStepObserver)(const char* step);
void SetRenderLoopStepObserver(RenderLoopStepObserver observer);

// Per-draw operations.
void SetModelMatrixForDraw(const Matrix4x4f& matrix, int transformKind);
bool SoftVegetationEnabled();
// Whether the quality level lets the pass of the material's active
// subshader draw; false for a pass index the subshader does not have.
bool PassAllowedAtQualityLevel(int passIndex, Rarod::Material& material);
// Keywords and built-in textures of the renderer's lightmap; false (and the
// "off" keywords) when the index names no lightmap with a texture.
bool SetupLightmaps(const LightmapSettings* settings, int lightmapIndex, const Vector4f& tilingOffset,
                    bool setMatrix);
// 0.999 is the fade of a node outside any fade: "ENABLE_LOD_FADE" is off
// only then.
void SetLODFadeAndScale(GfxDevice& device, float fade, float inverseScale);
// The camera manager's renderables of the state's range up to the queue (or
// just below it), walked by one cursor per run from the first renderable.
void DrawCameraRenderables(RenderLoopState& state, int& cursor, int queue, bool inclusive);
// The device base's texture-combiner cache flag (TextureCombinerCacheEnabled
// in GfxDevice.h), on while the vertex-lit loop draws.
void EnableTextureCombinerCache();
void DisableTextureCombinerCache();
// The keywords the dispatch switches, looked up once at start-up.
void InitializeRenderLoopKeywords();
