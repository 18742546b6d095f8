#pragma once
// What every camera render knows about shadows before it draws: the camera's
// matrices, position, view direction and planes, the distance up to which
// shadows are drawn, the sphere that bounds the shadowed region for the
// stable projection; the shadow-fade values, and the planes that bound the
// objects able to cast shadows into the view.
#include <cstdint>
#include <string>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Shader;
class Transform;
class Light;
struct QualitySetting;

struct ShadowCullContext
{
    Camera* camera = nullptr;
    Matrix4x4f cullingClipToWorld;
    Matrix4x4f cullingWorldToClip;
    Matrix4x4f worldToClip;
    Vector3f cameraPosition;
    Vector3f viewDirection;
    float viewWidth = 0;
    float viewHeight = 0;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    float cameraFarAdjustment = 0;
    Plane cameraPlanes[6];
    Plane shadowPlanes[6];
    Vector3f shadowSphereCenter;
    float shadowSphereRadius = 0;
    float shadowSphereSquaredRadius = 0;
    bool useShadowSphere = false;
    float shadowDistance = 0;
    float projectionNear = 0;
    float projectionFar = 0;
    float shadowDistanceOverFar = 0;
    Shader* replacementShader = nullptr;
    std::string replacementTag;
    // Written by the shadow-map renderer for the receivers.
    int cascadeCount = 1;
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    float splitSpheres[4][4] = {};
    int resolutionShift = 0;
};

enum
{
    kMaxShadowCasterCullPlanes = 10
};

void SetupShadowCullContext(Camera& camera, const Vector3f& cameraPosition, ShadowCullContext& context);
// min(the quality level's shadow distance, the camera's far clip distance).
float GetCameraShadowDistance(const Camera& camera);
// False, leaving both outputs, without the stable projection.
bool CalculateShadowSphere(const Camera& camera, Vector3f& center, float& radius);
float ShadowSphereOffsetFactor(const Camera& camera);
// data: (1 - strength, far / D, 1 / (0.2 D), -(R - 0.2 D) / (0.2 D));
// centre: (sphere centre, 1 when the sphere is used). Returns whether it is.
bool CalculateShadowFadeParams(const Camera& camera, float shadowStrength, float outData[4], float outCenter[4]);
bool IsInShadowRange(const ShadowCullContext& context, const AABB& bounds);

// At most ten planes bounding the casters of a light (a direction for
// directional lights, a position otherwise); a set skip flag leaves that
// frustum plane out.
void CalculateShadowCasterCullPlanes(const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                     const Vector3f& cameraPosition, float nearFraction, float farFraction,
                                     bool directional, const Vector3f& lightVector, Plane outPlanes[10],
                                     int& outCount, const bool skip[6]);
void SetupShadowCasterCullPlanes(const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                 const Vector3f& cameraPosition, float nearFraction, float farFraction,
                                 const Light& light, Plane outPlanes[10], int& outCount);
// The plane through the edge where frustum planes a and b meet (between its
// corners on plane c and on the opposite plane) and the light; false when
// none can be made.
bool MakeSilhouettePlane(int a, int b, int c, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                         const Vector3f& cameraPosition, float nearFraction, float farFraction, bool directional,
                         const Vector3f& lightVector, Plane& out);

// Clips each polygon by the plane, projects what remains through the matrix
// (divided by w when |w| > 1e-7) and grows the box by it; x and y of the box
// end within [-1, 1].
void ProjectClippedPolygonsBounds(const Vector3f* polygons, int verticesPerPolygon, int polygonCount,
                                  const Plane& plane, const Matrix4x4f& matrix, MinMaxAABB& box);
