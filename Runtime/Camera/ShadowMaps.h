#pragma once
// The shadow map of one light for the camera being rendered: its kind and
// size, the casters drawn into it (six cube faces for a point light, one
// perspective view for a spot light, one to four orthographic cascades in one
// texture for a directional light) and the world-to-shadow matrices of the
// receivers.
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Light;
class RenderTexture;

// Null when nothing was drawn (no receivers, too little memory, no cube
// targets, no casters); else a temporary texture the caller gives back.
RenderTexture* DrawShadowCasters(ShadowCullContext& context, const MinMaxAABB& receiverBounds,
                                 bool excludeLightmapped, Light& light, Matrix4x4f outMatrices[4]);

// The ES 2.0 device draws one cascade whatever the quality level asks.
int ShadowCascadeCount(int rendererKind, int qualityCascades);
// distances[0] = near, distances[count] = far; a count other than 1, 2 or 4
// is taken as 1. Returns the count used.
int CalculateShadowSplitDistances(float zNear, float zFar, int count, float distances[5], float fractions[5]);

struct ShadowMapSize
{
    int width = 0;
    int height = 0;
    int colorFormat = 0;
    bool cube = false;
};
// Kind and size before the memory budget: the light's type, its screen
// rectangle (fractions of the view), the view's pixel size, the resolution
// shift and the cascade count.
ShadowMapSize CalculateShadowMapSize(int lightType, float rectWidth, float rectHeight, float viewWidth,
                                     float viewHeight, int shift, int cascadeCount);
// Halves the size while it takes 30% of the video memory left or more; false
// when a side ends below 5 texels.
bool FitShadowMapToMemoryBudget(ShadowMapSize& size);
// Kilobytes a new shadow map may take.
int ShadowMapMemoryBudgetKB();

void SplitFrustumCorners(const Vector3f corners[8], float tNear, float tFar, Vector3f out[8]);
// The points of the slice that lie in the receiver box, and where the rays
// from them towards the light leave the box; empty when the slice misses.
void CalculateFocusedShadowPoints(const Vector3f slice[8], const Vector3f& lightDirection,
                                  const MinMaxAABB& receivers, dynamic_array<Vector3f>& out);
void CalculateSplitBoundingSphere(const Vector3f slice[8], Vector3f& center, float& radius);
