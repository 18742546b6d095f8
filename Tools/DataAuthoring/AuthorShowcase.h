#pragma once
// The engine scene as a showcase of the rendering pipeline, around the lit
// cube and its sun (AuthorLitScene.h): a floor and a pillar in the sun's
// shadows, a spot light with a ring cookie and a point light with a halo,
// the spot and a second point light casting shadows of a box each, a lamp
// only the pre-pass lights per pixel,
// linear fog, a particle fountain that lands on the floor with a spark
// burst at each landing, a camera drawing into a render texture shown on a
// quad, and two more views of the main camera's: one on the light pre-pass
// path under the render settings' skybox, one through a tinting image effect
// under its camera's own six-faced sky; two level-of-detail groups and
// legacy particles over the pillar; a trail behind a swinging body; a
// lightmapped block.
// The numbers the player's frame tests check the frames against are here.
#include "Tools/DataAuthoring/AuthorLitScene.h"

class FileAuthor;
class LightmapSettings;
class RenderSettings;
class Shader;

struct ShowcaseLook
{
    // The main camera and the views that repeat it.
    static constexpr float kCameraPosition[3] = {0, 1, -10};
    static constexpr float kNear = 0.3f, kFar = 1000.0f, kFieldOfView = 60.0f;

    // The floor: its top at y kFloorTop, x in +-kFloorHalfWidth, z from kFloorNear to kFloorFar.
    static constexpr float kFloorTop = -1.0f;
    static constexpr float kFloorHalfWidth = 12.0f;
    static constexpr float kFloorNear = -5.0f, kFloorFar = 30.0f;
    static constexpr float kFloorColor[3] = {0.6f, 0.6f, 0.6f};
    // The pillar standing on the floor: centre and size.
    static constexpr float kPillarCenter[3] = {3.0f, 0.25f, -1.0f};
    static constexpr float kPillarSize[3] = {0.8f, 2.5f, 0.8f};
    static constexpr float kPillarColor[3] = {0.35f, 0.5f, 0.8f};

    // Linear fog, by the fog coordinate (the clip-space depth).
    static constexpr float kFogColor[3] = {0.55f, 0.6f, 0.7f};
    static constexpr float kFogStart = 12.0f, kFogEnd = 40.0f;

    // The spot light straight above the floor, with the ring cookie and hard shadows.
    static constexpr float kSpotPosition[3] = {-4.0f, 3.0f, -2.0f};
    static constexpr float kSpotAngle = 70.0f, kSpotRange = 8.0f, kSpotIntensity = 1.0f;
    static constexpr float kSpotColor[3] = {0.6f, 0.8f, 1.0f};
    // The cookie is full between these radii (1 at the cone's edge), empty elsewhere.
    static constexpr float kRingInner = 0.4f, kRingOuter = 0.75f;
    static constexpr int kCookieSize = 64;
    // A box (centre, side) under the spot, left of its axis: its shadow crosses the ring.
    static constexpr float kSpotCasterCenter[3] = {-4.75f, 1.0f, -2.1f};
    static constexpr float kSpotCasterSide = 0.5f;

    // The point light near the floor, with a halo.
    static constexpr float kPointPosition[3] = {3.5f, -0.2f, -3.5f};
    static constexpr float kPointRange = 3.0f, kPointIntensity = 1.0f;
    static constexpr float kPointColor[3] = {1.0f, 0.5f, 0.2f};
    // A second point light, low over the floor's front left, with hard
    // shadows, and a small box on the floor in front of it: its shadow falls
    // towards the camera.
    static constexpr float kShadowPointPosition[3] = {-1.3f, -0.3f, -3.8f};
    static constexpr float kShadowPointRange = 2.0f, kShadowPointIntensity = 2.0f;
    static constexpr float kPointCasterCenter[3] = {-1.3f, -0.85f, -4.3f};
    static constexpr float kPointCasterSide = 0.3f;
    static constexpr float kCasterColor[3] = {0.7f, 0.7f, 0.65f};

    // A lamp low over the floor in front of the cube, not important: the
    // forward path gives it to the floor's corners as a vertex light (where
    // it adds nothing), the light pre-pass lights its pool per pixel.
    static constexpr float kLampPosition[3] = {0.6f, -0.5f, -1.8f};
    static constexpr float kLampRange = 1.5f, kLampIntensity = 1.0f;
    static constexpr float kLampColor[3] = {0.4f, 1.0f, 0.5f};

    // The fountain: particles fall from its emitter onto the floor's plane
    // (which goes on past the floor's near edge) and bounce there.
    static constexpr float kFountainPosition[3] = {1.2f, 1.5f, -5.6f};
    static constexpr float kParticleSize = 0.12f;
    static constexpr unsigned char kParticleColor[3] = {255, 220, 0};
    static constexpr unsigned char kSparkColor[3] = {255, 255, 255};

    // The camera drawing into the render texture: orthographic, straight
    // down over the cube's top face; the quad that shows it, facing the main camera.
    static constexpr float kTextureCameraHeight = 6.0f;
    static constexpr float kTextureCameraSize = 0.9f;
    static constexpr int kTextureSize = 128;
    static constexpr float kQuadCenter[3] = {-3.6f, 3.0f, 1.0f};
    static constexpr float kQuadSide = 2.4f;
    static constexpr float kTextureClear[3] = {0.1f, 0.35f, 0.15f};

    // The pre-pass view: the main camera's view again in this viewport rectangle.
    static constexpr float kPrePassRect[4] = {0.7f, 0.7f, 0.28f, 0.28f};
    // The pre-pass view clears to the render settings' skybox: a gradient
    // over the sky cube's height, kHorizon at and below its middle, kZenith at its top.
    static constexpr float kHorizon[3] = {0.75f, 0.55f, 0.45f};
    static constexpr float kZenith[3] = {0.2f, 0.3f, 0.7f};
    static constexpr int kSkyTexels = 64;
    // The tinted view: the main camera's view again, through an image effect
    // that multiplies every pixel by the tint.
    static constexpr float kTintRect[4] = {0.7f, 0.02f, 0.28f, 0.28f};
    static constexpr float kTint[3] = {1.0f, 0.75f, 0.5f};
    // The tinted view clears to a sky of its own (its camera's Skybox
    // component): six faces, the four sides blending from kOwnHorizon at
    // their bottom edge to kOwnZenith at their top edge over kOwnSkyTexels
    // rows, the top face kOwnZenith, the bottom face kOwnGround.
    static constexpr float kOwnHorizon[3] = {0.75f, 0.85f, 0.95f};
    static constexpr float kOwnZenith[3] = {0.15f, 0.35f, 0.75f};
    static constexpr float kOwnGround[3] = {0.35f, 0.3f, 0.25f};
    static constexpr int kOwnSkyTexels = 64;

    // Two level-of-detail groups of size 1 (each level a box of that size, in
    // its own colour): the level whose screen-relative height the group's
    // height on screen exceeds shows; the near group shows its first level,
    // the far one its second.
    static constexpr float kLODPositions[2][3] = {{-3.0f, -0.5f, -3.8f}, {-5.0f, -0.5f, 10.0f}};
    static constexpr float kLODHeights[2] = {0.1f, 0.03f};
    static constexpr float kLODColors[2][3] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.3f}};

    // Legacy particles rising over the pillar from an ellipsoid, for at most
    // kSmokeEnergy seconds at kSmokeVelocity (plus up to kSmokeRandom either way).
    static constexpr float kSmokePosition[3] = {3.0f, 1.8f, -1.0f};
    static constexpr float kSmokeEllipsoid[3] = {0.3f, 0.1f, 0.3f};
    static constexpr float kSmokeVelocity[3] = {0.0f, 0.6f, 0.0f};
    static constexpr float kSmokeRandom = 0.1f, kSmokeEnergy = 1.5f, kSmokeSize = 0.15f;
    static constexpr unsigned char kSmokeColor[3] = {255, 0, 200};

    // A trail behind a body that swings along x over the cube, by
    // kCometSwing either way, in kCometPeriod seconds, there and back.
    static constexpr float kCometCenter[3] = {-0.5f, 2.8f, 2.0f};
    static constexpr float kCometSwing = 1.0f, kCometPeriod = 2.0f;
    static constexpr float kTrailWidth = 0.15f, kTrailTime = 0.6f;
    static constexpr unsigned char kTrailColor[3] = {0, 255, 255};

    // A lightmapped block: unlit, its albedo x 2 x the lightmap, which ramps
    // from kLightmapLow at u 0 to kLightmapHigh at u 1 (its front face's u goes along +x).
    static constexpr float kBlockCenter[3] = {-6.0f, -0.5f, 4.0f};
    static constexpr float kBlockColor[3] = {0.9f, 0.9f, 0.8f};
    static constexpr float kLightmapLow = 0.15f, kLightmapHigh = 0.5f;
    static constexpr int kLightmapTexels = 16;

    // The size the scene is shown at in the README's command and the frame tests.
    static constexpr int kWidth = 480, kHeight = 320;
};

struct ShowcaseInputs
{
    LitSceneAssets lit;
    Shader* unlit = nullptr;
    RenderSettings* settings = nullptr;
    // The level's lightmap set, which gets the block's lightmap.
    LightmapSettings* lightmaps = nullptr;
    // The image effect's script needs the managed runtime; without it the tinted view is left out.
    Object* monoManager = nullptr;
    std::string dataFolder;
    // Whether the spot and the second point light cast shadows.
    bool shadows = true;
};

// The ring cookie: full between the look's radii, empty elsewhere; 1 at the inscribed circle.
Object* MakeRingSpotCookie();

// Adds the showcase's assets and objects to the level's file; false (reported) when one cannot be made.
bool AddShowcase(FileAuthor& level, const ShowcaseInputs& inputs);
