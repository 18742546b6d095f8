// Continuous collision detection: CCD skeletons, and the sweep that stops a
// fast dynamic actor at the first shape its skeletons meet within a step.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Kits/PhysicsKit/NxKitInternal.h"

// ---------------------------------------------------------------------------
// Skeletons

NxCCDSkeleton* NxPhysicsSDK::createCCDSkeleton(const NxSimpleTriangleMesh& mesh)
{
    const bool shortIndices = (mesh.flags & NX_MF_16_BIT_INDICES) != 0;
    const NxU32 indexBytes = shortIndices ? 2 : 4;
    // The strides must cover one whole element, because the reads below step by them: a triangle
    // takes 3 * 2 = 6 bytes with 16-bit indices and 3 * 4 = 12 bytes with 32-bit ones.
    if (mesh.numVertices == 0 || mesh.numTriangles == 0 || mesh.points == nullptr || mesh.triangles == nullptr ||
        mesh.pointStrideBytes < 12 || mesh.triangleStrideBytes < 3 * indexBytes)
    {
        m_Output->reportError(NXE_INVALID_PARAMETER, "createCCDSkeleton: the mesh needs points and triangles",
                              __FILE__, __LINE__);
        return nullptr;
    }
    std::vector<NxVec3> points(mesh.numVertices);
    const auto* pointBytes = static_cast<const unsigned char*>(mesh.points);
    for (NxU32 i = 0; i < mesh.numVertices; ++i)
    {
        float xyz[3];
        // Copied as bytes because the caller's stride need not leave the floats aligned; widening
        // i to size_t keeps the offset from wrapping at 32 bits.
        std::memcpy(xyz, pointBytes + size_t(i) * mesh.pointStrideBytes, sizeof(xyz));
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
        {
            m_Output->reportError(NXE_INVALID_PARAMETER, "createCCDSkeleton: a point is not finite", __FILE__,
                                  __LINE__);
            return nullptr;
        }
        points[i] = NxVec3(xyz[0], xyz[1], xyz[2]);
    }
    std::vector<NxU32> indices(size_t(mesh.numTriangles) * 3);
    const auto* triangleBytes = static_cast<const unsigned char*>(mesh.triangles);
    for (NxU32 t = 0; t < mesh.numTriangles; ++t)
        for (NxU32 k = 0; k < 3; ++k)
        {
            const unsigned char* at = triangleBytes + size_t(t) * mesh.triangleStrideBytes + k * indexBytes;
            NxU32 index;
            if (shortIndices)
            {
                NxU16 shortIndex;
                std::memcpy(&shortIndex, at, sizeof(shortIndex));
                index = shortIndex;
            }
            else
                std::memcpy(&index, at, sizeof(index));
            if (index >= mesh.numVertices)
            {
                m_Output->reportError(NXE_INVALID_PARAMETER, "createCCDSkeleton: a triangle names a missing point",
                                      __FILE__, __LINE__);
                return nullptr;
            }
            indices[size_t(t) * 3 + k] = index;
        }
    // Built only after the checks have passed, so the early returns have no object to give back.
    // The memory comes from the user allocator, which is why releaseCCDSkeleton runs the
    // destructor by hand and calls the allocator's free instead of delete.
    NxCCDSkeleton* skeleton = new (KitAllocate<NxCCDSkeleton>(*m_Allocator)) NxCCDSkeleton();
    NxVec3 low = points[0], high = points[0];
    for (const NxVec3& p : points)
    {
        low = NxVec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = NxVec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    // Points spanning (-1, 0, -2) to (1, 1, 2) have half extents (1, 0.5, 2), so the centre is (0,
    // 0.5, 0) and the swept radius 0.5. The smallest extent keeps the sphere within the points'
    // box.
    const NxVec3 half = (high - low) * 0.5f;
    skeleton->m_Centre = (low + high) * 0.5f;
    skeleton->m_SweptRadius = std::min({half.x, half.y, half.z});
    skeleton->m_Points = std::move(points);
    skeleton->m_Indices = std::move(indices);
    m_Skeletons.insert(skeleton);
    return skeleton;
}

void NxPhysicsSDK::releaseCCDSkeleton(NxCCDSkeleton& skeleton)
{
    // Membership is tested before m_Users is read, since the count means something only for a
    // skeleton this SDK made. Either refusal leaves the set and the skeleton as they were.
    if (m_Skeletons.count(&skeleton) == 0)
    {
        m_Output->reportError(NXE_INVALID_OPERATION, "releaseCCDSkeleton: the skeleton is not this SDK's", __FILE__,
                              __LINE__);
        return;
    }
    if (skeleton.m_Users != 0)
    {
        m_Output->reportError(NXE_INVALID_OPERATION, "releaseCCDSkeleton: a shape still holds the skeleton",
                              __FILE__, __LINE__);
        return;
    }
    m_Skeletons.erase(&skeleton);
    skeleton.~NxCCDSkeleton();
    m_Allocator->free(&skeleton);
}

void NxActor::applyContinuousDetection()
{
    if (m_Body == nullptr)
        return;
    // The body keeps a copy of these values, so they must be worked out again when the actor's
    // skeletons change. The any flag marks the first skeleton; without it the starting 0 would win
    // each minimum.
    NxReal radius = 0;
    bool any = false;
    for (NxShape* shape : m_Shapes)
        if (NxCCDSkeleton* skeleton = shape->getCCDSkeleton())
        {
            radius = any ? std::min(radius, skeleton->sweptRadius()) : skeleton->sweptRadius();
            any = true;
        }
    m_Body->setCcdSweptSphereRadius(any ? radius : 0);
    // Skeleton radii of 0.5 and 0.2 with an m_CCDMotionThreshold of 0.1 give a threshold of 0.2. A
    // threshold of 0 switches the sweep off in ClampBySkeletonSweeps.
    m_Body->setCcdMotionThreshold(any ? std::max(m_CCDMotionThreshold, radius) : 0);
}

// ---------------------------------------------------------------------------
// The sweep

namespace
{
// The nearest hit of the swept sphere that the motion runs into (not one it
// leaves or slides along).
struct SkeletonSweepResult : btCollisionWorld::ClosestConvexResultCallback
{
    SkeletonSweepResult(const btVector3& from, const btVector3& to, btScalar allowedPenetration)
        : ClosestConvexResultCallback(from, to), m_AllowedPenetration(allowedPenetration)
    {
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // For a motion of (0, -2, 0) a floor normal (0, 1, 0) gives -2 and counts, while a wall
        // normal (1, 0, 0) gives 0 and is skipped. Skipping leaves m_closestHitFraction alone, so
        // a farther hit can still be found.
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= -m_AllowedPenetration)
            return 1;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    btScalar m_AllowedPenetration;
};
} // namespace

bool NxSceneWorld::ClampBySkeletonSweeps(NxScene& scene, btRigidBody& body, btScalar timeStep,
                                         btScalar allowedPenetration)
{
    // Clears the fraction left by an earlier step, so that the early returns below leave the body
    // marked as unhindered.
    body.setHitFraction(1);
    if (!body.isActive() || body.isStaticOrKinematicObject() || body.getCcdMotionThreshold() == 0)
        return false;
    btTransform predicted;
    body.predictIntegratedTransform(timeStep, predicted);
    const btTransform& current = body.getWorldTransform();
    if ((predicted.getOrigin() - current.getOrigin()).length2() <= body.getCcdSquareMotionThreshold())
        return false;
    NxActor* actor = static_cast<NxActor*>(body.getUserPointer());
    if (actor == nullptr)
        return false;

    // Bullet's body transform is the centre-of-mass frame, while shape poses are relative to the
    // actor frame. The inverse mass pose bridges the two: with the mass centre at (0, 1, 0), a
    // shape at (0, 1, 0) lands on the body's origin.
    const btTransform inverseMass = ToBt(actor->m_MassLocalPose).inverse();
    btScalar fraction = 1;
    for (NxShape* shape : actor->m_Shapes)
    {
        NxCCDSkeleton* skeleton = shape->getCCDSkeleton();
        if (skeleton == nullptr || (shape->getFlags() & NX_TRIGGER_ENABLE) != 0)
            continue;
        const btTransform child = inverseMass * ToBt(shape->getLocalPose());
        const btVector3 centre = ToBt(skeleton->centre());
        const btVector3 from = (current * child)(centre), to = (predicted * child)(centre);
        // A flat skeleton has a swept radius of 0; the floor keeps the sphere from shrinking to a
        // point.
        const btScalar radius = std::max(skeleton->sweptRadius(), btScalar(1e-6f));
        // Box around the whole path, used to drop distant targets before the costly query. A
        // centre moving from x = 0 to x = 3 with radius 0.5 covers -0.5 to 3.5.
        NxBounds3 swept;
        swept.min = NxVec3(std::min(from.x(), to.x()) - radius, std::min(from.y(), to.y()) - radius,
                           std::min(from.z(), to.z()) - radius);
        swept.max = NxVec3(std::max(from.x(), to.x()) + radius, std::max(from.y(), to.y()) + radius,
                           std::max(from.z(), to.z()) + radius);
        // Read from the moving shape alone; the same flag on a target shape changes nothing here.
        const bool againstDynamic = shape->getFlag(NX_SF_DYNAMIC_DYNAMIC_CCD);
        btSphereShape sphere(radius);
        const btTransform fromT(btMatrix3x3::getIdentity(), from), toT(btMatrix3x3::getIdentity(), to);
        // One result serves all targets of this shape, so its closest fraction only shrinks as
        // they are tested.
        SkeletonSweepResult result(from, to, allowedPenetration);
        for (NxActor* other : scene.m_Actors)
        {
            if (other == actor || (other->isDynamic() && !againstDynamic))
                continue;
            for (NxShape* target : other->m_Shapes)
            {
                if ((target->getFlags() & NX_TRIGGER_ENABLE) != 0 ||
                    !scene.getGroupCollisionFlag(shape->getGroup(), target->getGroup()))
                    continue;
                NxBounds3 bounds;
                target->getWorldBounds(bounds);
                if (!bounds.intersects(swept))
                    continue;
                // Tests a single child shape at its own world pose, not the actor's whole
                // compound, so that the trigger and group filters above hold shape by shape.
                btCollisionWorld::objectQuerySingle(&sphere, fromT, toT, other->collisionObject(), target->m_Bullet,
                                                    ToBt(target->getGlobalPose()), result, allowedPenetration);
            }
        }
        if (result.hasHit())
            fraction = std::min(fraction, result.m_closestHitFraction);
    }
    // The smallest fraction over all the skeletons decides, since the shapes move as one body.
    // Integrating again over the shortened time, say 0.25 * 0.02 = 0.005 s, moves and turns the
    // body consistently. Its velocity is not changed here.
    if (!(fraction < 1))
        return false;
    // The contact acts in the next step, from where the sweep stopped.
    body.predictIntegratedTransform(timeStep * fraction, predicted);
    body.setHitFraction(fraction);
    body.proceedToTransform(predicted);
    return true;
}

void NxSceneWorld::DynamicsWorld::integrateTransforms(btScalar timeStep)
{
    const bool continuous = m_Scene->getPhysicsSDK().getParameter(NX_CONTINUOUS_CD) != 0;
    btAlignedObjectArray<btRigidBody*> free;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        // A clamped body has already been moved, so it must stay out of the list or it would move
        // twice in the step. Unclamped bodies are moved together after the loop, so the sweeps run
        // before those bodies advance.
        if (!continuous ||
            !ClampBySkeletonSweeps(*m_Scene, *body, timeStep, getDispatchInfo().m_allowedCcdPenetration))
            free.push_back(body);
    }
    // The check also guards &free[0], which has no element to refer to when the list is empty.
    if (free.size() > 0)
        integrateTransformsInternal(&free[0], free.size(), timeStep);
}
