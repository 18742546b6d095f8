#pragma once
#include <cmath>
// The kit's private side: the Bullet world of a scene, conversions and the
// kit's process-wide state.
#include <btBulletDynamicsCommon.h>
#include <new>
#include "Kits/PhysicsKit/NxPhysics.h"

// What the kit hands to the simulation is finite: a value that is not is
// refused where it comes in, so one body cannot poison the bodies it touches.
inline bool KitFinite(NxReal v)
{
    return std::isfinite(v);
}
inline bool KitFinite(const NxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool KitFinite(const NxMat34& pose);

// The fastest a body moves and spins (a third of the speed of light; a turn
// every few nanoseconds): beyond them a step's contact terms overflow.
const float kMaxLinearSpeed = 1e8f;
const float kMaxAngularSpeed = 1e8f;

inline btVector3 ToBt(const NxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline NxVec3 FromBt(const btVector3& v)
{
    return NxVec3(v.x(), v.y(), v.z());
}
inline btMatrix3x3 ToBt(const NxMat33& m)
{
    return btMatrix3x3(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                       m.m[2][2]);
}
inline NxMat33 FromBt(const btMatrix3x3& b)
{
    NxMat33 m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = b[i][j];
    return m;
}
inline btTransform ToBt(const NxMat34& p)
{
    return btTransform(ToBt(p.M), ToBt(p.t));
}
inline NxMat34 FromBt(const btTransform& t)
{
    NxMat34 p;
    p.M = FromBt(t.getBasis());
    p.t = FromBt(t.getOrigin());
    return p;
}

// Reports through the output stream of the SDK that exists (nothing without one).
void KitReportError(int code, const char* message);
// The SDK that exists, or null.
NxPhysicsSDK* KitSDK();

// Kit objects live in the user allocator's memory.
template <class T> void* KitAllocate(NxUserAllocator& allocator)
{
    return allocator.malloc(sizeof(T), 0);
}

struct NxSceneWorld
{
    // Static and kinematic objects never touch each other; layers are
    // filtered shape by shape when compound children meet.
    struct BroadphaseFilter : btOverlapFilterCallback
    {
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
        {
            const btCollisionObject* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
            const btCollisionObject* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
            return !(a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject());
        }
    };

    // Bullet's own swept motion clamping looks at convex bodies only; the
    // kit's actors are compounds, so their shapes' skeletons are swept here.
    class DynamicsWorld : public btDiscreteDynamicsWorld
    {
      public:
        DynamicsWorld(NxScene* scene, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                      btConstraintSolver* solver, btCollisionConfiguration* configuration)
            : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_Scene(scene)
        {
        }

      protected:
        void integrateTransforms(btScalar timeStep) override;
        // Bullet's own step with the kit's damping in place of Bullet's.
        void predictUnconstraintMotion(btScalar timeStep) override;

      private:
        NxScene* m_Scene;
    };

    // Moves the body to where the first sweep of its skeletons stops within
    // the step; false (nothing moved) when no sweep applies or none stops.
    static bool ClampBySkeletonSweeps(NxScene& scene, btRigidBody& body, btScalar timeStep, btScalar allowedPenetration);

    // Past its pools Bullet takes contacts and algorithms from the heap; the
    // default pools (4,096 of each) cost megabytes of fresh pages at every
    // scene's creation, far more than the kit's scenes ever hold at once.
    static btDefaultCollisionConstructionInfo SmallPools()
    {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 128;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 128;
        return info;
    }

    btDefaultCollisionConfiguration configuration{SmallPools()};
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world;
    BroadphaseFilter filter;

    explicit NxSceneWorld(NxScene* scene) : world(scene, &dispatcher, &broadphase, &solver, &configuration)
    {
        world.getPairCache()->setOverlapFilterCallback(&filter);
    }
};

// Installs the kit's Bullet callbacks (shape-pair filter, material
// combination, wake-up time); once per process.
void InstallKitCallbacks();
