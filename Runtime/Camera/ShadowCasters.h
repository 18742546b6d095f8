#pragma once
// The objects that cast shadows into one light's shadow map: a scene-query
// callback per light type collects them (each with the sub-meshes whose
// shader has a shadow-caster pass) and a box around them; each cube face or
// cascade then draws the visible ones with their shadow-caster pass, sorted
// so that equal passes and meshes follow one another and batch.
#include <cstdint>
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
namespace Rarod
{
class Material;
}

struct ShadowCaster
{
    const SceneNode* node;
    AABB worldAABB;
    int firstPart;
    int endPart;
    uint32_t visibleMask; // bit s: drawn into split s
};

struct ShadowCasterPart
{
    int subsetIndex;
    int subShaderIndex;
    Shader* shader;
    Rarod::Material* material;
};

typedef dynamic_array<ShadowCaster> ShadowCasters;
typedef dynamic_array<ShadowCasterPart> ShadowCasterParts;

struct ShadowCasterCullContext
{
    const ShadowCullContext* shadowContext = nullptr;
    ShadowCasters* casters = nullptr;
    ShadowCasterParts* parts = nullptr;
    MinMaxAABB casterBounds;
    bool excludeLightmapped = false;
    uint32_t layerMask = 0;
    Sphere lightSphere = Sphere(Vector3f(0, 0, 0), 0);
    Matrix4x4f spotWorldToLocal; // without scale
    Matrix4x4f spotProjection;   // perspective from the cotangent, times a z flip
    Plane spotPlanes[6];
};

struct ShadowCasterDrawRecord
{
    uint32_t key; // bits 0-13 depth, 14-15 transform kind, 16-31 mesh sort key
    uint32_t passHash;
    int casterIndex;
    int partIndex;
};

// Depth key of a box centre under the world-to-clip matrix: z / w clamped
// below at 0, times 16383; 16383 beyond the far plane.
uint32_t ShadowDepthKey(const Matrix4x4f& worldToClip, const Vector3f& center);

bool IsShadowCasterCandidate(const ShadowCasterCullContext& context, const SceneNode& node, const AABB& worldBounds);
void AddShadowCaster(const SceneNode& node, const AABB& worldBounds, ShadowCasterCullContext& context, bool grow);
// Scene callbacks; userData is the ShadowCasterCullContext.
bool CullShadowCasterPoint(void* userData, const SceneNode& node, const AABB& worldBounds);
bool CullShadowCasterSpot(void* userData, const SceneNode& node, const AABB& worldBounds);
bool CullShadowCasterDirectional(void* userData, const SceneNode& node, const AABB& worldBounds);

// Draws the casters whose mask has bit `split` with their shadow-caster
// passes; counts them among the frame's shadow casters.
void DrawShadowCasterList(int split, ShadowCasters& casters, const ShadowCasterParts& parts,
                          const ShadowCullContext& context);
