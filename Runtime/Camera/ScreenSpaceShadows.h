#pragma once
// What the render loops need around a shadow map besides drawing it: the
// shadow keywords that pick every program's shadow variant, whether shadows
// and soft shadows can be drawn, the cascade constants of the receivers, and
// the blur that softens a screen-space shadow texture.
class Light;
class RenderTexture;
struct ShadowCullContext;
struct Matrix4x4f;

// Looked up once (start-up); the operations below call it themselves too.
void InitShadowKeywords();

// "SHADOWS_OFF" on, the other six shadow keywords off; nothing else changes.
void SetNoShadowKeywords();
// Light type 0 spot, 1 directional, 2 point; shadow type 0 none, 1 hard, 2 soft.
void SetShadowKeywords(int lightType, int shadowType, bool screenSpace, bool softAllowed);

bool AreShadowsSupported();
bool AreSoftShadowsEnabled();

// _World2Shadow1..3, the split distances and the split spheres of the
// receivers; matrix 0 is the caller's (_World2Shadow).
void SetCascadeShaderConstants(const Matrix4x4f matrices[4], const float splitDistances[5],
                               const float splitSpheres[4][4]);

// "rarod_ShadowTexelBias" of the light's map for its receivers, whose depth
// comparisons it grows by their slope to the light: x, for a directional
// map, the map depth one texel spans on a surface facing the light; y, for a
// point light's cube, the angle one texel of a face spans (radians).
void SetShadowTexelBias(const Light& light, const Matrix4x4f& worldToShadow, const RenderTexture& map);

// The blurred copy of a screen-space shadow texture (the input goes back to
// the temporary pool). Without a target from the pool the input comes back
// as it was and nothing is drawn.
RenderTexture* BlurScreenShadows(RenderTexture* screenShadows, int unused, float farClip, float softness,
                                 float softnessFade);
// The blur's spread factor for a window: 1, growing with the area past
// 640 x 480, at most 2.
float ShadowBlurScale(int width, int height);

// The eight tap offsets of the blur (x, y).
extern const float kShadowBlurOffsets[8][2];
