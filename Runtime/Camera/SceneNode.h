#pragma once
// What the renderer scene keeps per drawable and what culls hand out: scene
// nodes and their handles, visible nodes, and the parameters of one cull.
#include <cstdint>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"

// Index of a node in the renderer scene; -1 for none.
typedef int SceneHandle;
enum
{
    kInvalidSceneHandle = -1
};

struct SceneNode
{
    BaseRenderer* renderer = nullptr; // null: an empty slot kept for an occlusion object
    int layer = 0;
    int staticObjectIndex = -1; // set only while nodes are reordered for occlusion data
    int lodGroupIndex = 0;
    int lodMask = 0; // 0: no LOD restriction
    uint8_t willRenderSuppressed = 0;
    uint8_t needsWillRender = 0; // the game object has an "OnWillRenderObject" receiver
    uint8_t dirty = 0;           // in the dirty list
    uint8_t removalPending = 0;
};

// One drawable that a cull accepted, with its placement as of the cull's end.
struct VisibleNode
{
    TransformInfo transformInfo;
    BaseRenderer* renderer = nullptr;
    float lodFade = 0;
};

enum
{
    kMaxCullingPlanes = 10,
    kLayerCount = 32
};

enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2
};

struct SceneCullingParameters
{
    Vector3f lodPosition;
    float fieldOfView;
    float orthographicSize;
    int viewHeightPixels;
    // The first six are the view frustum (left, right, bottom, top, near, far).
    Plane cullingPlanes[kMaxCullingPlanes];
    int cullingPlaneCount;
    uint32_t cullingMask;
    float layerCullDistances[kLayerCount];
    int layerCullMode;
    bool isOrthographic;
    bool useOcclusionCulling;
    const uint8_t* lodMasks;   // one byte per LOD group, during a cull
    void* occlusionWorkMemory; // the kit's work memory, during a cull
    Matrix4x4f worldToClipMatrix;
    Vector3f viewPosition;
};

// Hands a node that passed the tests to the cull's user; true: it counts as visible.
typedef bool (*SceneCullingCallback)(void* userData, const SceneNode& node, const AABB& worldBounds);
