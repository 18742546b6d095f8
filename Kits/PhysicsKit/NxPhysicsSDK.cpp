// The SDK object, its parameters, the foundation, and the Bullet callbacks
// that every scene shares.
#include <cmath>
#include <string>
#include "Kits/PhysicsKit/NxKitInternal.h"
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

// Creates and destroys the one SDK object of the process and supplies the Bullet callbacks that
// filter compound children and mix materials. NxCreatePhysicsSDK checks its arguments, installs
// the callbacks, builds the object in the caller's allocator and stores it in g_SDK, where
// KitReportError and KitSDK find it. Bullet's shapes carry their NxShape as user pointer; from
// there the callbacks climb to the actor and its scene for group flags and materials. Releasing
// the SDK takes its scenes, meshes and skeletons with it, while the foundation has a flag of its
// own and is released separately.
extern btScalar gDeactivationTime;

namespace
{
// Set while an SDK lives and null otherwise: it blocks a second creation and leads kit code that
// holds no SDK pointer to the output stream.
NxPhysicsSDK* g_SDK = nullptr;
NxFoundationSDK g_Foundation;
// Decides whether NxGetFoundationSDK hands out the static g_Foundation. Releasing the SDK leaves
// it set.
bool g_FoundationMade = false;

NxShape* KitShape(const btCollisionShape* shape)
{
    return shape != nullptr ? static_cast<NxShape*>(shape->getUserPointer()) : nullptr;
}

// Two compound children meet: their groups must collide, and triggers take
// part in no collision.
bool ShapePairAllowed(const btCollisionShape* a, const btCollisionShape* b)
{
    NxShape* sa = KitShape(a);
    NxShape* sb = KitShape(b);
    // Without an NxShape on both sides there are no groups or flags to ask, so the pair collides.
    if (sa == nullptr || sb == nullptr)
        return true;
    // NxScene::collectTriggers finds trigger overlaps with a test of its own; a contact here would
    // make the solver push the bodies apart.
    if ((sa->getFlags() & NX_TRIGGER_ENABLE) != 0 || (sb->getFlags() & NX_TRIGGER_ENABLE) != 0)
        return false;
    return sa->getActor().getScene().getGroupCollisionFlag(sa->getGroup(), sb->getGroup());
}

// For 0.2 and 0.8 the minimum gives 0.2, the product 0.16, the maximum 0.8 and the default branch,
// the average, 0.5.
float Combine(float a, float b, int mode)
{
    switch (mode)
    {
    case NX_CM_MIN:
        return std::min(a, b);
    case NX_CM_MULTIPLY:
        return a * b;
    case NX_CM_MAX:
        return std::max(a, b);
    default:
        return (a + b) * 0.5f;
    }
}

// A shape keeps only a material index, and its slot is null once that material is released. Slot 0
// then steps in: the scene fills it in its constructor and releaseMaterial refuses to empty it.
const NxMaterial& ShapeMaterial(const NxShape& shape)
{
    NxScene& scene = shape.getActor().getScene();
    NxMaterial* material = scene.getMaterialFromIndex(shape.getMaterial());
    return material != nullptr ? *material : *scene.getMaterialFromIndex(0);
}

float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Bullet runs this for a new contact point if one of the two objects carries
// CF_CUSTOM_MATERIAL_CALLBACK. The wrappers hold the child shapes rather than the compounds, so
// each point gets the materials of the very shapes that meet.
bool CombineMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int)
{
    NxShape* s0 = KitShape(w0->getCollisionShape());
    NxShape* s1 = KitShape(w1->getCollisionShape());
    // The point then keeps the friction and restitution Bullet has already put into it.
    if (s0 == nullptr || s1 == nullptr)
        return true;
    const NxMaterial& m0 = ShapeMaterial(*s0);
    const NxMaterial& m1 = ShapeMaterial(*s1);
    // The larger mode value wins, so the result does not depend on which shape Bullet names first.
    const int frictionMode = std::max(m0.getFrictionCombineMode(), m1.getFrictionCombineMode());
    const int restitutionMode = std::max(m0.getRestitutionCombineMode(), m1.getRestitutionCombineMode());
    point.m_combinedFriction = Combine(m0.getDynamicFriction(), m1.getDynamicFriction(), frictionMode);
    // The inputs are clamped before mixing so that one oversized value cannot outweigh the other:
    // 3 and 0 average as 1 and 0 to 0.5, not to 1.5.
    point.m_combinedRestitution =
        Clamp01(Combine(Clamp01(m0.getRestitution()), Clamp01(m1.getRestitution()), restitutionMode));
    return true;
}
} // namespace

void InstallKitCallbacks()
{
    // Compound against single shape and compound against compound run through different Bullet
    // algorithms, each with its own hook, so both need the filter.
    gCompoundChildShapePairCallback = &ShapePairAllowed;
    gCompoundCompoundChildShapePairCallback = &ShapePairAllowed;
    gContactAddedCallback = &CombineMaterials;
    // Seconds a body must stay below its sleep thresholds before Bullet lets it sleep. This is a
    // Bullet global, so it holds for all worlds at once.
    gDeactivationTime = 0.4f;
}

void KitReportError(int code, const char* message)
{
    // Messages raised while no SDK exists are dropped. The file and line passed on are those of
    // this function, not of the caller.
    if (g_SDK != nullptr)
        g_SDK->output().reportError(code, message, __FILE__, __LINE__);
}

NxPhysicsSDK* KitSDK()
{
    return g_SDK;
}

NxReal NxVec3::magnitude() const
{
    return std::sqrt(x * x + y * y + z * z);
}

NxMat33 NxMat33::fromQuat(const NxQuat& q)
{
    // Bullet divides by the squared length here, so the quaternion need not be normalised, but it
    // must not be zero.
    return FromBt(btMatrix3x3(btQuaternion(q.x, q.y, q.z, q.w)));
}

NxQuat NxMat33::toQuat() const
{
    btQuaternion q;
    ToBt(*this).getRotation(q);
    return NxQuat(q.x(), q.y(), q.z(), q.w());
}

NxVec3 NxMat33::operator*(const NxVec3& v) const
{
    return NxVec3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

NxMat33 NxMat33::transposed() const
{
    // For a pure rotation the transpose is also the inverse.
    NxMat33 t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.m[i][j] = m[j][i];
    return t;
}

// ---------------------------------------------------------------------------
// SDK

NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 version, NxUserAllocator* allocator, NxUserOutputStream* outputStream,
                                 const NxPhysicsSDKDesc& desc, int* errorCode)
{
    // The stream gets the same general code for each refusal; the precise reason goes to
    // errorCode. Both are optional here because a missing stream is itself one of the refused
    // cases.
    auto fail = [&](int code, const char* text) -> NxPhysicsSDK*
    {
        if (errorCode != nullptr)
            *errorCode = code;
        if (outputStream != nullptr)
            outputStream->reportError(NXE_INVALID_PARAMETER, text, __FILE__, __LINE__);
        return nullptr;
    };
    if (version != NX_PHYSICS_SDK_VERSION)
        return fail(NXCE_WRONG_VERSION, "NxCreatePhysicsSDK: the kit accepts only version 0x02080300");
    if (allocator == nullptr || outputStream == nullptr)
        return fail(NXCE_DESCRIPTOR_INVALID, "NxCreatePhysicsSDK: an allocator and an output stream are needed");
    if (g_SDK != nullptr)
        return fail(NXCE_IN_USE_ERROR, "NxCreatePhysicsSDK: an SDK exists already");
    InstallKitCallbacks();
    g_SDK = new (KitAllocate<NxPhysicsSDK>(*allocator)) NxPhysicsSDK(allocator, outputStream, desc);
    g_FoundationMade = true;
    if (errorCode != nullptr)
        *errorCode = NXCE_NO_ERROR;
    return g_SDK;
}

NxPhysicsSDK::NxPhysicsSDK(NxUserAllocator* allocator, NxUserOutputStream* output, const NxPhysicsSDKDesc& desc)
    : m_Allocator(allocator), m_Output(output), m_Desc(desc)
{
    // Parameters not named below start at 0, among them NX_CONTINUOUS_CD, which a caller has to
    // switch on.
    for (NxReal& p : m_Parameters)
        p = 0;
    m_Parameters[NX_SKIN_WIDTH] = 0.025f;
    m_Parameters[NX_DEFAULT_SLEEP_LIN_VEL_SQUARED] = 0.15f * 0.15f;
    m_Parameters[NX_DEFAULT_SLEEP_ANG_VEL_SQUARED] = 0.14f * 0.14f;
    // Negative by the SDK's convention; NxScene::simulate negates it, so Bullet sees a threshold
    // of 2.
    m_Parameters[NX_BOUNCE_THRESHOLD] = -2;
    m_Parameters[NX_MAX_ANGULAR_VELOCITY] = 7;
}

NxPhysicsSDK::~NxPhysicsSDK()
{
    // Scenes go first because their shapes hold references to skeletons. releaseScene takes the
    // scene out of m_Scenes, which is what ends this loop.
    while (!m_Scenes.empty())
        releaseScene(*m_Scenes.back());
    for (NxTriangleMesh* mesh : m_TriangleMeshes)
        delete mesh;
    for (NxConvexMesh* mesh : m_ConvexMeshes)
        delete mesh;
    for (NxCCDSkeleton* skeleton : m_Skeletons)
    {
        // Skeletons lie in the user allocator's memory, so they are destroyed by hand and given
        // back there, unlike the meshes above.
        skeleton->~NxCCDSkeleton();
        m_Allocator->free(skeleton);
    }
}

void NxPhysicsSDK::release()
{
    // The member is gone once the destructor has run, so the allocator is fetched beforehand.
    // g_SDK is cleared last, which lets errors raised during the teardown still reach the stream.
    NxUserAllocator* allocator = m_Allocator;
    this->~NxPhysicsSDK();
    allocator->free(this);
    g_SDK = nullptr;
}

void NxPhysicsSDK::setParameter(NxParameter parameter, NxReal value)
{
    // Index 0 is refused as well as anything past the end; getParameter answers 0 for the same
    // range without an error.
    if (int(parameter) <= 0 || int(parameter) >= NX_PARAMS_NUM_VALUES)
    {
        m_Output->reportError(NXE_INVALID_PARAMETER, "setParameter: no such parameter", __FILE__, __LINE__);
        return;
    }
    m_Parameters[parameter] = value;
}

NxReal NxPhysicsSDK::getParameter(NxParameter parameter) const
{
    if (int(parameter) <= 0 || int(parameter) >= NX_PARAMS_NUM_VALUES)
        return 0;
    return m_Parameters[parameter];
}

NxScene* NxPhysicsSDK::createScene(const NxSceneDesc& desc)
{
    // A default NxSceneDesc asks for the thread, so callers must set the flags themselves to get a
    // scene.
    if ((desc.flags & NX_SF_SIMULATE_SEPARATE_THREAD) != 0)
    {
        m_Output->reportError(NXE_INVALID_PARAMETER,
                              "createScene: scenes step on the calling thread; a simulation thread is not supported",
                              __FILE__, __LINE__);
        return nullptr;
    }
    NxScene* scene = new (KitAllocate<NxScene>(*m_Allocator)) NxScene(this, desc);
    m_Scenes.push_back(scene);
    return scene;
}

void NxPhysicsSDK::releaseScene(NxScene& scene)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i] == &scene)
        {
            // Off the list before it is destroyed. A scene that is not on the list is left alone.
            m_Scenes.erase(m_Scenes.begin() + long(i));
            scene.~NxScene();
            m_Allocator->free(&scene);
            return;
        }
}

NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator)
{
    if (allocator == nullptr)
        return nullptr;
    return new (KitAllocate<NxControllerManager>(*allocator)) NxControllerManager(allocator);
}

void NxReleaseControllerManager(NxControllerManager* manager)
{
    if (manager == nullptr)
        return;
    // The reference must be taken while the manager still lives, since the memory goes back to the
    // allocator it came from.
    NxUserAllocator& allocator = manager->allocator();
    manager->~NxControllerManager();
    allocator.free(manager);
}

void NxFoundationSDK::release()
{
    g_FoundationMade = false;
}

NxFoundationSDK* NxGetFoundationSDK()
{
    return g_FoundationMade ? &g_Foundation : nullptr;
}
