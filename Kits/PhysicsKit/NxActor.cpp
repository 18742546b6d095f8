// Actors and their shapes: a compound of the shapes under a Bullet rigid body
// (dynamic and kinematic actors) or a Bullet collision object (static ones).
// The rigid body sits at the actor's centre of mass; the actor's own frame is
// the body's frame times the inverse of the mass-frame pose.
#include <algorithm>
#include <cmath>
#include "Kits/PhysicsKit/NxKitInternal.h"

namespace
{
const float kPi = 3.14159265358979f;

// A triangle mesh is seen in place: the kit mesh outlives the shape.
btStridingMeshInterface* MakeMeshView(const NxTriangleMesh& mesh)
{
    // The view stores raw pointers into the mesh's index and point arrays, so those arrays must
    // keep their address and layout for as long as the view is in use. Indices are read as three
    // 32-bit integers per triangle and points as float triples spaced by sizeof(NxVec3). With a
    // single indexed part, a triangle number reported by Bullet is also the triangle's place in
    // the kit mesh, which NxShape::raycast relies on.
    btIndexedMesh part;
    part.m_numTriangles = int(mesh.getTriangleCount());
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh.indices().data());
    part.m_triangleIndexStride = 3 * sizeof(NxU32);
    part.m_numVertices = int(mesh.getCount());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh.points().data());
    part.m_vertexStride = sizeof(NxVec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    btTriangleIndexVertexArray* view = new btTriangleIndexVertexArray;
    view->addIndexedMesh(part, PHY_INTEGER);
    return view;
}

// Returns a new Bullet shape that the caller owns. meshView is set on every path: to a new view
// for a triangle mesh, which the caller must also delete, and to null for the other types. The
// description must have been checked before, because the mesh pointers are dereferenced here
// without a test.
btCollisionShape* MakeBulletShape(const NxShapeDesc& desc, btStridingMeshInterface*& meshView)
{
    meshView = nullptr;
    switch (desc.type)
    {
    case NX_SHAPE_CONVEX:
    {
        const std::vector<NxVec3>& points = desc.convexMesh->points();
        // Bullet copies the points into the hull, so no view has to be kept alive as it is for
        // triangle meshes. Taking the address of the first point needs a mesh with at least one
        // point.
        btConvexHullShape* hull = new btConvexHullShape(&points[0].x, int(points.size()), sizeof(NxVec3));
        hull->optimizeConvexHull();
        return hull;
    }
    case NX_SHAPE_MESH:
        meshView = MakeMeshView(*desc.meshData);
        return new btBvhTriangleMeshShape(meshView, true);
    case NX_SHAPE_SPHERE:
        return new btSphereShape(desc.radius);
    case NX_SHAPE_CAPSULE:
        // The height is the distance between the centres of the two caps, without the caps
        // themselves, and the axis is y. volume() and unitInertia() count the height the same way.
        return new btCapsuleShape(desc.radius, desc.height);
    default:
        return new btBoxShape(ToBt(desc.dimensions));
    }
}

// Bullet inverts a transform by transposing its basis, so the matrix must be a pure rotation;
// scale or shear would give a wrong inverse.
NxMat34 Inverse(const NxMat34& a)
{
    return FromBt(ToBt(a).inverse());
}
} // namespace

// ---------------------------------------------------------------------------
// Shapes

NxShape::NxShape(NxActor* actor, const NxShapeDesc& desc) : userData(desc.userData), m_Actor(actor), m_Desc(desc)
{
    // Sets m_BulletMesh as well: the view for a triangle mesh, null otherwise. The user pointer
    // leads from the Bullet shape back to this object, so replaceBulletShape has to set it again
    // on each new Bullet shape.
    m_Bullet = MakeBulletShape(desc, m_BulletMesh);
    m_Bullet->setUserPointer(this);
    if (m_Desc.ccdSkeleton != nullptr)
        ++m_Desc.ccdSkeleton->m_Users;
}

// The skeleton's user count goes down once for the increment in the constructor. The Bullet shape
// is deleted before the mesh view it reads from; for other shapes the view is null and the second
// delete does nothing.
NxShape::~NxShape()
{
    if (m_Desc.ccdSkeleton != nullptr)
        --m_Desc.ccdSkeleton->m_Users;
    delete m_Bullet;
    delete m_BulletMesh;
}

namespace
{
// The box of a mesh shape's points, in the shape's frame.
void MeshPointBounds(const NxShapeDesc& desc, btVector3& low, btVector3& high)
{
    const std::vector<NxVec3>& points =
        desc.type == NX_SHAPE_CONVEX ? desc.convexMesh->points() : desc.meshData->points();
    // Starting with low at the largest value and high at the smallest makes the first point set
    // both corners. With no points the box would stay inverted.
    low = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    high = -low;
    for (const NxVec3& p : points)
    {
        low.setMin(ToBt(p));
        high.setMax(ToBt(p));
    }
}

bool IsMeshShape(NxShapeType type)
{
    return type == NX_SHAPE_CONVEX || type == NX_SHAPE_MESH;
}
} // namespace

// Only the stored flags change; no mass is worked out again. A change of NX_TRIGGER_ENABLE
// therefore reaches the actor's mass at the next updateMassFromShapes, which leaves trigger shapes
// out.
void NxShape::setFlag(NxU32 flag, bool value)
{
    if (value)
        m_Desc.shapeFlags |= flag;
    else
        m_Desc.shapeFlags &= ~flag;
}

// Convex and triangle meshes count as the volume of the axis-aligned box around their points. Box
// dimensions are half extents, hence the factor 8: half extents of 0.5, 1 and 2 give 8 * 1 = 8.
NxReal NxShape::volume() const
{
    switch (m_Desc.type)
    {
    case NX_SHAPE_SPHERE:
        return 4.0f / 3.0f * kPi * m_Desc.radius * m_Desc.radius * m_Desc.radius;
    case NX_SHAPE_CAPSULE:
        return kPi * m_Desc.radius * m_Desc.radius * m_Desc.height +
               4.0f / 3.0f * kPi * m_Desc.radius * m_Desc.radius * m_Desc.radius;
    case NX_SHAPE_CONVEX:
    case NX_SHAPE_MESH:
    {
        btVector3 low, high;
        MeshPointBounds(m_Desc, low, high);
        const btVector3 size = high - low;
        return size.x() * size.y() * size.z();
    }
    default:
        return 8.0f * m_Desc.dimensions.x * m_Desc.dimensions.y * m_Desc.dimensions.z;
    }
}

// Gives the inertia tensor for a mass of 1 about the shape's own centre, turned into the actor's
// axes by the local rotation. The offset of the local pose is not included; updateMassFromShapes
// adds that part and multiplies by the mass.
void NxShape::unitInertia(NxReal out[3][3]) const
{
    NxVec3 diagonal;
    const NxReal r = m_Desc.radius, h = m_Desc.height;
    switch (m_Desc.type)
    {
    case NX_SHAPE_SPHERE:
        diagonal = NxVec3(0.4f * r * r, 0.4f * r * r, 0.4f * r * r);
        break;
    case NX_SHAPE_CAPSULE:
    {
        // A cylinder and two hemispheres, each share by volume.
        const NxReal cylinder = kPi * r * r * h, spheres = 4.0f / 3.0f * kPi * r * r * r;
        // For r = 1 and h = 2 the cylinder holds 2 pi and the caps 4/3 pi, so the shares are 0.6
        // and 0.4. Then axial = 0.6 * 0.5 + 0.4 * 0.4 = 0.46, and across = 0.6 * (1/3 + 1/4) + 0.4
        // * (0.4 + 1 + 0.75) = 1.21. The axial value goes to y, the capsule's axis.
        const NxReal mc = cylinder / (cylinder + spheres), ms = spheres / (cylinder + spheres);
        const NxReal axial = mc * r * r * 0.5f + ms * 0.4f * r * r;
        const NxReal across =
            mc * (h * h / 12.0f + r * r / 4.0f) + ms * (0.4f * r * r + h * h / 4.0f + 3.0f * h * r / 8.0f);
        diagonal = NxVec3(across, axial, across);
        break;
    }
    default:
    {
        NxVec3 e = m_Desc.dimensions;
        if (IsMeshShape(m_Desc.type))
        {
            btVector3 low, high;
            MeshPointBounds(m_Desc, low, high);
            e = FromBt((high - low) * 0.5f);
        }
        // With half extents the usual 1/12 of the squared full sides becomes 1/3 of the squared
        // halves. Half extents of 1, 2 and 3 give 13/3, 10/3 and 5/3. Meshes arrive here with the
        // half size of their bounds in e.
        diagonal =
            NxVec3((e.y * e.y + e.z * e.z) / 3.0f, (e.x * e.x + e.z * e.z) / 3.0f, (e.x * e.x + e.y * e.y) / 3.0f);
        break;
    }
    }
    const btMatrix3x3 rotation = ToBt(m_Desc.localPose.M);
    // scaled() multiplies the columns of the rotation, so this is R * D * R^T: the diagonal tensor
    // seen from the actor's axes. It is no longer diagonal once the shape is turned, unless the
    // moments are equal.
    const btMatrix3x3 local = rotation.scaled(ToBt(diagonal)) * rotation.transpose();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = local[i][j];
}

// ---------------------------------------------------------------------------
// Actors

NxActor::NxActor(NxScene* scene, const NxActorDesc& desc)
    : userData(desc.userData), m_Scene(scene), m_Compound(new btCompoundShape(true)), m_Body(nullptr),
      m_Static(nullptr), m_Group(desc.group), m_BodyFlags(0), m_Mass(0), m_LinearDamping(0), m_AngularDamping(0),
      m_MaxAngularVelocity(-1), m_SleepLinearVelocity(-1), m_SleepAngularVelocity(-1), m_SolverIterationCount(4),
      m_WakeUpCounter(0), m_CCDMotionThreshold(0), m_SleepEnergyThreshold(-1), m_SleepDamping(0),
      m_ContactReportThreshold(0), m_Number(0), m_HasMoveTarget(false)
{
    // An actor gets either a rigid body or a static collision object, never both, and the choice
    // holds for its whole life. Code elsewhere tells the two apart by which pointer is null. The
    // compound is still empty here; createShape fills it later.
    btDiscreteDynamicsWorld& world = scene->m_World->world;
    if (const NxBodyDesc* body = desc.body)
    {
        m_BodyFlags = body->flags;
        m_Mass = body->mass;
        m_Inertia = body->massSpaceInertia;
        m_MassLocalPose = body->massLocalPose;
        m_LinearDamping = body->linearDamping;
        m_AngularDamping = body->angularDamping;
        m_MaxAngularVelocity = body->maxAngularVelocity;
        m_SleepLinearVelocity = body->sleepLinearVelocity;
        m_SleepAngularVelocity = body->sleepAngularVelocity;
        m_SolverIterationCount = body->solverIterationCount;
        m_WakeUpCounter = body->wakeUpCounter;
        m_CCDMotionThreshold = body->CCDMotionThreshold;
        m_SleepEnergyThreshold = body->sleepEnergyThreshold;
        m_SleepDamping = body->sleepDamping;
        m_ContactReportThreshold = body->contactReportThreshold;
        // No motion state is given, so the body's own world transform is the one source of the
        // actor's pose.
        btRigidBody::btRigidBodyConstructionInfo info(m_Mass, nullptr, m_Compound, ToBt(m_Inertia));
        m_Body = new btRigidBody(info);
        m_Body->setUserPointer(this);
        m_Body->setCollisionFlags(m_Body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        // Bullet gives a body the world's gravity when it is added, so the body flags come after
        // this call; the other way round, the zero gravity of NX_BF_DISABLE_GRAVITY could be
        // overwritten.
        world.addRigidBody(m_Body);
        applyBodyFlags();
        m_Body->setLinearVelocity(ToBt(body->linearVelocity));
        m_Body->setAngularVelocity(ToBt(body->angularVelocity));
        // A counter of 0 or less starts the body asleep, even with a velocity set. Kinematic
        // bodies are left out because applyBodyFlags has just set them never to deactivate.
        if (!(body->wakeUpCounter > 0) && !readBodyFlag(NX_BF_KINEMATIC))
            m_Body->setActivationState(ISLAND_SLEEPING);
    }
    else
    {
        m_Static = new btCollisionObject();
        m_Static->setCollisionShape(m_Compound);
        m_Static->setUserPointer(this);
        m_Static->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                    btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        world.addCollisionObject(m_Static);
    }
    // This comes last because it needs the mass pose read above and, for a static actor, an object
    // already in the world whose broadphase box can be updated.
    applyPoseToBullet(desc.globalPose, true);
}

NxActor::~NxActor()
{
    // The order matters: the world lets go of the object first, then the object is deleted while
    // its compound still exists, then the shapes, and the compound last. The compound does not own
    // its children, so deleting it does not free them twice.
    btDiscreteDynamicsWorld& world = m_Scene->m_World->world;
    if (m_Body != nullptr)
    {
        world.removeRigidBody(m_Body);
        delete m_Body;
    }
    if (m_Static != nullptr)
    {
        world.removeCollisionObject(m_Static);
        delete m_Static;
    }
    for (NxShape* shape : m_Shapes)
    {
        // Shapes were built by placement new in memory from the SDK's allocator, so the destructor
        // is called by hand and the memory goes back to that allocator. A plain delete would not
        // match.
        shape->~NxShape();
        m_Scene->getPhysicsSDK().allocator().free(shape);
    }
    delete m_Compound;
}

// Exactly one of the two pointers is set after construction, so callers can use the result without
// a null check.
btCollisionObject* NxActor::collisionObject() const
{
    return m_Body != nullptr ? static_cast<btCollisionObject*>(m_Body) : m_Static;
}

void NxActor::applyPoseToBullet(const NxMat34& pose, bool teleport)
{
    // The body's frame is actor pose * mass pose, and getGlobalPose undoes exactly this product.
    // Any change to m_MassLocalPose must therefore read the actor pose before and write it back
    // after, or the actor would jump by the change in offset.
    const btTransform world = ToBt(pose) * ToBt(m_MassLocalPose);
    if (m_Body != nullptr)
    {
        // setCenterOfMassTransform also refreshes the world inertia tensor and the interpolation
        // state, while setWorldTransform writes the transform alone.
        if (teleport)
            m_Body->setCenterOfMassTransform(world);
        else
            m_Body->setWorldTransform(world);
    }
    else
    {
        m_Static->setWorldTransform(world);
        m_Scene->m_World->world.updateSingleAabb(m_Static);
    }
}

void NxActor::setGlobalPose(const NxMat34& pose)
{
    if (!KitFinite(pose))
    {
        KitReportError(NXE_INVALID_PARAMETER, "setGlobalPose: the pose is not finite");
        return;
    }
    applyPoseToBullet(pose, true);
}

void NxActor::setGlobalPosition(const NxVec3& position)
{
    // The position and orientation setters read the whole pose, replace one half and go through
    // setGlobalPose, so the finite check there covers them too.
    NxMat34 pose = getGlobalPose();
    pose.t = position;
    setGlobalPose(pose);
}

void NxActor::setGlobalOrientation(const NxMat33& orientation)
{
    NxMat34 pose = getGlobalPose();
    pose.M = orientation;
    setGlobalPose(pose);
}

void NxActor::setGlobalOrientationQuat(const NxQuat& orientation)
{
    setGlobalOrientation(NxMat33::fromQuat(orientation));
}

NxMat34 NxActor::getGlobalPose() const
{
    const btTransform& world = collisionObject()->getWorldTransform();
    return FromBt(world * ToBt(m_MassLocalPose).inverse());
}

NxVec3 NxActor::getGlobalPosition() const
{
    return getGlobalPose().t;
}

NxMat33 NxActor::getGlobalOrientation() const
{
    return getGlobalPose().M;
}

NxQuat NxActor::getGlobalOrientationQuat() const
{
    btQuaternion q;
    (collisionObject()->getWorldTransform() * ToBt(m_MassLocalPose).inverse()).getBasis().getRotation(q);
    return NxQuat(q.x(), q.y(), q.z(), q.w());
}

void NxActor::moveGlobalPose(const NxMat34& pose)
{
    // The target is only stored; beforeStep hands it to Bullet. Several calls before one step keep
    // the last target, and a refused call leaves an earlier target in place.
    if (m_Body == nullptr || !readBodyFlag(NX_BF_KINEMATIC))
    {
        KitReportError(NXE_INVALID_OPERATION, "moveGlobalPose: only kinematic actors have move targets");
        return;
    }
    if (!KitFinite(pose))
    {
        KitReportError(NXE_INVALID_PARAMETER, "moveGlobalPose: the pose is not finite");
        return;
    }
    m_MoveTarget = pose;
    m_HasMoveTarget = true;
}

void NxActor::moveGlobalPosition(const NxVec3& position)
{
    // Starts from a target already waiting, so a position move and an orientation move made before
    // the same step combine. Starting from the current pose each time would make the second call
    // undo the first.
    NxMat34 pose = m_HasMoveTarget ? m_MoveTarget : getGlobalPose();
    pose.t = position;
    moveGlobalPose(pose);
}

void NxActor::moveGlobalOrientationQuat(const NxQuat& orientation)
{
    NxMat34 pose = m_HasMoveTarget ? m_MoveTarget : getGlobalPose();
    pose.M = NxMat33::fromQuat(orientation);
    moveGlobalPose(pose);
}

// ---------------------------------------------------------------------------
// Shapes of the actor

NxShape* NxActor::createShape(const NxShapeDesc& desc)
{
    bool valid;
    switch (desc.type)
    {
    case NX_SHAPE_BOX:
        // A comparison with NaN is false, so NaN dimensions are refused here as well as negative
        // ones. Flat boxes with a zero half extent are accepted.
        valid = desc.dimensions.x >= 0 && desc.dimensions.y >= 0 && desc.dimensions.z >= 0;
        break;
    case NX_SHAPE_SPHERE:
    case NX_SHAPE_CAPSULE:
        valid = desc.radius >= 0 && (desc.type == NX_SHAPE_SPHERE || desc.height >= 0);
        break;
    case NX_SHAPE_CONVEX:
        valid = desc.convexMesh != nullptr && desc.convexMesh->getCount() > 0;
        break;
    case NX_SHAPE_MESH:
        valid = desc.meshData != nullptr && desc.meshData->getTriangleCount() > 0;
        break;
    default:
        valid = false;
    }
    if (!valid)
    {
        KitReportError(NXE_INVALID_PARAMETER, "createShape: the shape description is not valid");
        return nullptr;
    }
    // Bullet's triangle meshes only stand still or move as told.
    if (desc.type == NX_SHAPE_MESH && m_Body != nullptr && !readBodyFlag(NX_BF_KINEMATIC))
    {
        KitReportError(NXE_INVALID_OPERATION,
                       "createShape: a triangle-mesh shape needs a static or kinematic actor; use a convex mesh");
        return nullptr;
    }
    // The shape's memory comes from the SDK's allocator and its constructor builds the Bullet
    // shape, so both must later be undone as in releaseShape.
    NxShape* shape = new (KitAllocate<NxShape>(m_Scene->getPhysicsSDK().allocator())) NxShape(this, desc);
    m_Shapes.push_back(shape);
    // The compound is centred on the mass frame, so the local pose is first taken out of that
    // frame. With the mass frame at (0, 1, 0) and a shape at (0, 3, 0), unrotated, the child sits
    // at (0, 2, 0). Adding to the list and the compound together keeps index i naming the same
    // shape in both.
    m_Compound->addChildShape(ToBt(Inverse(m_MassLocalPose)) * ToBt(desc.localPose), shape->m_Bullet);
    if (m_Static != nullptr)
        m_Scene->m_World->world.updateSingleAabb(m_Static);
    applyContinuousDetection();
    return shape;
}

// A shape that is not in this actor's list is ignored. The list copies the compound's swap:
// releasing B from A, B, C, D leaves A, D, C in both. Erasing in order would leave the two lists
// disagreeing. The reference is dead once this returns.
void NxActor::releaseShape(NxShape& shape)
{
    auto it = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (it == m_Shapes.end())
        return;
    // The compound moves its last child into the freed place: so does the list.
    const size_t index = size_t(it - m_Shapes.begin());
    m_Compound->removeChildShapeByIndex(int(index));
    m_Shapes[index] = m_Shapes.back();
    m_Shapes.pop_back();
    m_Scene->forgetShape(&shape);
    // The shape's contacts go with it.
    m_Scene->m_World->world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
        collisionObject()->getBroadphaseHandle(), &m_Scene->m_World->dispatcher);
    // By now the compound, the scene and the cached pairs have let go of the shape, so its Bullet
    // shape can be deleted. Destroying it earlier would leave them with dangling pointers.
    shape.~NxShape();
    m_Scene->getPhysicsSDK().allocator().free(&shape);
    applyContinuousDetection();
}

// Must run after any change to the mass pose or to a shape's local pose, since the child
// transforms are built from both. Index i in m_Shapes has to match child i of the compound.
// Passing false puts off the bounds, which are then worked out once after the loop instead of once
// per child.
void NxActor::rebuildChildTransforms()
{
    const btTransform inverseMass = ToBt(Inverse(m_MassLocalPose));
    for (size_t i = 0; i < m_Shapes.size(); ++i)
        m_Compound->updateChildTransform(int(i), inverseMass * ToBt(m_Shapes[i]->getLocalPose()), false);
    m_Compound->recalculateLocalAabb();
    m_Scene->m_World->world.updateSingleAabb(collisionObject());
}

// ---------------------------------------------------------------------------
// Mass

void NxActor::applyMassProperties()
{
    if (m_Body == nullptr)
        return;
    // A kinematic body is given mass 0, which Bullet treats as immovable by forces, while m_Mass
    // and m_Inertia keep the real values. Clearing the kinematic flag brings them back through
    // this same method.
    const NxMat34 pose = getGlobalPose();
    if (readBodyFlag(NX_BF_KINEMATIC))
        m_Body->setMassProps(0, btVector3(0, 0, 0));
    else
        m_Body->setMassProps(m_Mass, ToBt(m_Inertia));
    // setMassProps changes only the inertia along the body's own axes; the world-space tensor has
    // to be rebuilt from it and the current rotation.
    m_Body->updateInertiaTensor();
    applyPoseToBullet(pose, true);
}

void NxActor::setMass(NxReal mass)
{
    if (m_Body == nullptr)
        return;
    // Written as a negation so that NaN fails too. Zero is refused because Bullet would take it to
    // mean a static body.
    if (!(mass > 0) || !KitFinite(mass))
    {
        KitReportError(NXE_INVALID_PARAMETER, "setMass: the mass must be positive and finite");
        return;
    }
    m_Mass = mass;
    applyMassProperties();
}

void NxActor::setCMassOffsetLocalPosition(const NxVec3& position)
{
    if (m_Body == nullptr)
        return;
    // The pose is read with the old offset and written back with the new one, so the actor stays
    // where it is and only the centre of mass moves within it. The order of these four lines
    // cannot change. Mass and inertia are left as they were.
    const NxMat34 pose = getGlobalPose();
    m_MassLocalPose.t = position;
    rebuildChildTransforms();
    applyPoseToBullet(pose, true);
}

void NxActor::setMassSpaceInertiaTensor(const NxVec3& inertia)
{
    if (m_Body == nullptr)
        return;
    if (!KitFinite(inertia))
    {
        KitReportError(NXE_INVALID_PARAMETER, "setMassSpaceInertiaTensor: the tensor is not finite");
        return;
    }
    m_Inertia = inertia;
    applyMassProperties();
}

// Sums mass and centre over the non-trigger shapes, then builds the tensor about that centre,
// turns it to its principal axes and stores mass, inertia and mass pose. It returns false, with
// nothing changed, for a static actor or when the summed mass is not above 0.
bool NxActor::updateMassFromShapes(NxReal density, NxReal totalMass)
{
    if (m_Body == nullptr)
        return false;
    // A positive totalMass wins over the density, which then cancels out: shapes adding up to 4
    // with totalMass 10 give a scale of 2.5 and a mass of 10. With neither given, the density is 1
    // and the mass equals the volume.
    const NxReal perVolume = density > 0 ? density : 1;
    NxReal mass = 0;
    btVector3 centre(0, 0, 0);
    for (NxShape* shape : m_Shapes)
        if ((shape->getFlags() & NX_TRIGGER_ENABLE) == 0)
        {
            const NxReal m = shape->volume() * perVolume;
            mass += m;
            centre += ToBt(shape->getLocalPose().t) * m;
        }
    if (!(mass > 0))
        return false;
    centre /= mass;
    const NxReal scale = totalMass > 0 ? totalMass / mass : 1;
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (NxShape* shape : m_Shapes)
    {
        if ((shape->getFlags() & NX_TRIGGER_ENABLE) != 0)
            continue;
        const NxReal m = shape->volume() * perVolume * scale;
        NxReal unit[3][3];
        shape->unitInertia(unit);
        // The parallel-axis theorem moves each tensor from the shape's centre to the common
        // centre. A mass of 2 at distance 3 along x adds 2 * 9 = 18 to the yy and zz entries and
        // nothing to xx.
        const btVector3 d = ToBt(shape->getLocalPose().t) - centre;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                inertia[i][j] += m * (unit[i][j] + (i == j ? d.length2() : 0) - d[i] * d[j]);
    }
    // The principal axes become the mass frame.
    btMatrix3x3 axes;
    btMatrix3x3 diagonal = inertia;
    // Bullet's solver wants the inertia as a diagonal, so the tensor is turned until it is one.
    // The rotation returned takes the diagonal frame to the actor's axes, the same direction as
    // the mass pose.
    diagonal.diagonalize(axes, btScalar(1e-6), 32);
    // The actor pose is taken before m_MassLocalPose changes and put back after the children are
    // rebuilt. applyMassProperties comes after that, because it reads the actor pose again and
    // needs body and mass frame to agree.
    const NxMat34 pose = getGlobalPose();
    m_Mass = mass * scale;
    m_Inertia = NxVec3(diagonal[0][0], diagonal[1][1], diagonal[2][2]);
    m_MassLocalPose.M = FromBt(axes);
    m_MassLocalPose.t = FromBt(centre);
    rebuildChildTransforms();
    applyPoseToBullet(pose, true);
    applyMassProperties();
    return true;
}

// ---------------------------------------------------------------------------
// Velocities, forces, flags

void NxActor::setLinearVelocity(const NxVec3& velocity)
{
    if (!KitFinite(velocity))
    {
        KitReportError(NXE_INVALID_PARAMETER, "setLinearVelocity: the velocity is not finite");
        return;
    }
    if (m_Body != nullptr)
    {
        m_Body->setLinearVelocity(ToBt(velocity));
        // The limit is applied to what the body now holds, so a velocity that is too large is
        // shortened and keeps its direction. Static actors ignore the call, and the getter returns
        // a default vector for them.
        limitLinearVelocity();
    }
}

NxVec3 NxActor::getLinearVelocity() const
{
    return m_Body != nullptr ? FromBt(m_Body->getLinearVelocity()) : NxVec3();
}

void NxActor::setAngularVelocity(const NxVec3& velocity)
{
    if (!KitFinite(velocity))
    {
        KitReportError(NXE_INVALID_PARAMETER, "setAngularVelocity: the velocity is not finite");
        return;
    }
    if (m_Body != nullptr)
    {
        // The body's spin limit holds from the first step, not only after it.
        m_Body->setAngularVelocity(ToBt(velocity));
        limitAngularVelocity();
    }
}

NxVec3 NxActor::getAngularVelocity() const
{
    return m_Body != nullptr ? FromBt(m_Body->getAngularVelocity()) : NxVec3();
}

// Bullet's damping stays 0: it clamps the value to [0, 1] and scales by
// (1 - d)^dt, so any d of 1 or more would stop a body dead in every step.
void NxActor::setLinearDamping(NxReal damping)
{
    // A value that is not finite is dropped without an error report and the old damping stays.
    if (KitFinite(damping))
        m_LinearDamping = damping;
}

void NxActor::setAngularDamping(NxReal damping)
{
    if (KitFinite(damping))
        m_AngularDamping = damping;
}

void NxActor::applyDamping(NxReal dt)
{
    if (m_Body == nullptr)
        return;
    // The part of the velocity that remains is 1 - damping * dt, held at 0 or more. Damping 0.5
    // with dt 0.02 keeps 0.99; damping 100 would give -1 and turn the body round, so it keeps 0
    // instead.
    const auto keep = [dt](NxReal damping) { return std::max(NxReal(0), NxReal(1) - damping * dt); };
    if (m_LinearDamping > 0)
        m_Body->setLinearVelocity(m_Body->getLinearVelocity() * keep(m_LinearDamping));
    if (m_AngularDamping > 0)
        m_Body->setAngularVelocity(m_Body->getAngularVelocity() * keep(m_AngularDamping));
}

// Takes the place of Bullet's own pass over the moving bodies, so that the actor's damping is used
// there. Each body's predicted transform must still be written here, after the damping, since it
// is worked out from the damped velocity.
void NxSceneWorld::DynamicsWorld::predictUnconstraintMotion(btScalar timeStep)
{
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject())
            continue;
        // The forces of the step are added by the solver, after the damping.
        if (NxActor* actor = static_cast<NxActor*>(body->getUserPointer()))
            actor->applyDamping(timeStep);
        body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    }
}

btMatrix3x3 NxActor::worldInertia() const
{
    const btMatrix3x3& basis = m_Body->getWorldTransform().getBasis();
    // R * D * R^T gives the tensor in world axes. It uses the body's basis, which already includes
    // the mass frame's rotation, so m_Inertia fits it directly. The body must exist; addTorque
    // checks that first.
    return basis.scaled(ToBt(m_Inertia)) * basis.transpose();
}

void NxActor::addForce(const NxVec3& force, int mode, bool wakeUp)
{
    // Forces are collected in pending sums and reach the body in beforeStep, so several calls
    // before one step add up. Static and kinematic actors ignore them without an error.
    if (m_Body == nullptr || readBodyFlag(NX_BF_KINEMATIC))
        return;
    if (!KitFinite(force))
    {
        KitReportError(NXE_INVALID_PARAMETER, "addForce: the force is not finite");
        return;
    }
    switch (mode)
    {
    case NX_FORCE:
        m_PendingForce = m_PendingForce + force;
        break;
    case NX_IMPULSE:
    case NX_SMOOTH_IMPULSE:
        m_PendingImpulse = m_PendingImpulse + force;
        break;
    case NX_VELOCITY_CHANGE:
    case NX_SMOOTH_VELOCITY_CHANGE:
        m_PendingLinearDelta = m_PendingLinearDelta + force;
        break;
    case NX_ACCELERATION:
        // Multiplying by the mass turns the acceleration into the force that causes it: 3 on a
        // mass of 2 is stored as 6. The mass used is the one at the time of the call, so a later
        // setMass does not rescale it.
        m_PendingForce = m_PendingForce + force * m_Mass;
        break;
    default:
        KitReportError(NXE_INVALID_PARAMETER, "addForce: no such force mode");
        return;
    }
    if (wakeUp)
        m_Body->activate(true);
}

void NxActor::addTorque(const NxVec3& torque, int mode, bool wakeUp)
{
    if (m_Body == nullptr || readBodyFlag(NX_BF_KINEMATIC))
        return;
    if (!KitFinite(torque))
    {
        KitReportError(NXE_INVALID_PARAMETER, "addTorque: the torque is not finite");
        return;
    }
    switch (mode)
    {
    case NX_FORCE:
        m_PendingTorque = m_PendingTorque + torque;
        break;
    case NX_IMPULSE:
    case NX_SMOOTH_IMPULSE:
        m_PendingAngularImpulse = m_PendingAngularImpulse + torque;
        break;
    case NX_VELOCITY_CHANGE:
    case NX_SMOOTH_VELOCITY_CHANGE:
        m_PendingAngularDelta = m_PendingAngularDelta + torque;
        break;
    case NX_ACCELERATION:
        // The angular counterpart of mass times acceleration is the world tensor times the angular
        // acceleration. It is taken with the body's rotation at the time of the call.
        m_PendingTorque = m_PendingTorque + FromBt(worldInertia() * ToBt(torque));
        break;
    default:
        KitReportError(NXE_INVALID_PARAMETER, "addTorque: no such force mode");
        return;
    }
    if (wakeUp)
        m_Body->activate(true);
}

void NxActor::addLocalTorque(const NxVec3& torque, int mode, bool wakeUp)
{
    // The torque is given in the actor's own axes, not the mass frame's, which can be turned
    // against them.
    addTorque(getGlobalOrientation() * torque, mode, wakeUp);
}

void NxActor::applyBodyFlags()
{
    if (m_Body == nullptr)
        return;
    // Brings the whole Bullet body in line with m_BodyFlags, whichever flag changed, so it can be
    // run again at any time. Flags stay in m_BodyFlags and are not read back from Bullet.
    const NxU32 f = m_BodyFlags;
    const bool kinematic = (f & NX_BF_KINEMATIC) != 0;
    int collision = m_Body->getCollisionFlags();
    if (kinematic)
    {
        m_Body->setCollisionFlags(collision | btCollisionObject::CF_KINEMATIC_OBJECT);
        m_Body->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        // Only a body that was kinematic is woken here; otherwise changing any other flag would
        // wake a sleeping body. The forced call is needed because the ordinary one does not leave
        // DISABLE_DEACTIVATION.
        if ((collision & btCollisionObject::CF_KINEMATIC_OBJECT) != 0)
        {
            m_Body->setCollisionFlags(collision & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            m_Body->forceActivationState(ACTIVE_TAG);
        }
        m_HasMoveTarget = false;
    }
    // No gyroscopic torque: a free body keeps its angular velocity.
    m_Body->setFlags(m_Body->getFlags() &
                     ~(BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD |
                       BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY));
    if ((f & NX_BF_DISABLE_GRAVITY) != 0)
    {
        m_Body->setFlags(m_Body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        m_Body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        m_Body->setFlags(m_Body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        m_Body->setGravity(ToBt(m_Scene->getGravity()));
    }
    // A factor of 0 on an axis keeps impulses and forces from changing the velocity along it. It
    // does not remove velocity the body already has.
    m_Body->setLinearFactor(btVector3((f & NX_BF_FROZEN_POS_X) ? 0 : 1, (f & NX_BF_FROZEN_POS_Y) ? 0 : 1,
                                      (f & NX_BF_FROZEN_POS_Z) ? 0 : 1));
    m_Body->setAngularFactor(btVector3((f & NX_BF_FROZEN_ROT_X) ? 0 : 1, (f & NX_BF_FROZEN_ROT_Y) ? 0 : 1,
                                       (f & NX_BF_FROZEN_ROT_Z) ? 0 : 1));
    // Comes last because the mass depends on the kinematic flag. Bullet also stores gravity as a
    // force, which it works out again here from the new mass; a body leaving the kinematic state
    // had no usable mass when the gravity was set above.
    applyMassProperties();
}

void NxActor::raiseBodyFlag(NxU32 flags)
{
    if (m_Body == nullptr)
        return;
    m_BodyFlags |= flags;
    applyBodyFlags();
}

void NxActor::clearBodyFlag(NxU32 flags)
{
    if (m_Body == nullptr)
        return;
    m_BodyFlags &= ~flags;
    applyBodyFlags();
}

void NxActor::wakeUp(NxReal wakeCounter)
{
    m_WakeUpCounter = wakeCounter;
    if (m_Body != nullptr)
        m_Body->activate(true);
}

void NxActor::putToSleep()
{
    if (m_Body == nullptr || readBodyFlag(NX_BF_KINEMATIC))
        return;
    // The velocities are cleared first, since the sleeping state alone keeps them and they would
    // take effect again on waking.
    m_Body->setLinearVelocity(btVector3(0, 0, 0));
    m_Body->setAngularVelocity(btVector3(0, 0, 0));
    m_Body->setActivationState(ISLAND_SLEEPING);
}

bool NxActor::isSleeping() const
{
    // A static actor counts as asleep.
    return m_Body == nullptr || m_Body->getActivationState() == ISLAND_SLEEPING;
}

bool NxActor::saveBodyToDesc(NxBodyDesc& desc) const
{
    if (m_Body == nullptr)
        return false;
    desc.massLocalPose = m_MassLocalPose;
    desc.massSpaceInertia = m_Inertia;
    desc.mass = m_Mass;
    desc.linearVelocity = getLinearVelocity();
    desc.angularVelocity = getAngularVelocity();
    // The constructor puts a body to sleep when the counter is not above 0, so an awake body is
    // saved with at least 0.4 and comes back awake. A stored counter of 0 becomes 0.4 when awake,
    // and a stored 5 becomes 0 when asleep.
    desc.wakeUpCounter = isSleeping() ? 0 : std::max(m_WakeUpCounter, 0.4f);
    desc.linearDamping = m_LinearDamping;
    desc.angularDamping = m_AngularDamping;
    desc.maxAngularVelocity = m_MaxAngularVelocity;
    desc.CCDMotionThreshold = m_CCDMotionThreshold;
    desc.flags = m_BodyFlags;
    desc.sleepLinearVelocity = m_SleepLinearVelocity;
    desc.sleepAngularVelocity = m_SleepAngularVelocity;
    desc.solverIterationCount = m_SolverIterationCount;
    desc.sleepEnergyThreshold = m_SleepEnergyThreshold;
    desc.sleepDamping = m_SleepDamping;
    desc.contactReportThreshold = m_ContactReportThreshold;
    return true;
}

// ---------------------------------------------------------------------------
// Around a step

void NxActor::beforeStep(float dt)
{
    if (m_Body == nullptr)
        return;
    // Only the world transform is written, so the body's previous transform remains for Bullet to
    // measure the move against. A target serves one step; without a new one the actor stands
    // still.
    if (readBodyFlag(NX_BF_KINEMATIC))
    {
        // The step turns the move into the body's velocity.
        if (m_HasMoveTarget)
            m_Body->setWorldTransform(ToBt(m_MoveTarget) * ToBt(m_MassLocalPose));
        m_HasMoveTarget = false;
        return;
    }
    const NxPhysicsSDK& sdk = m_Scene->getPhysicsSDK();
    // A negative threshold on the actor means the SDK's default, which is stored squared: 0.04
    // would give 0.2. The max keeps a negative parameter from making the root NaN.
    const float linear = m_SleepLinearVelocity >= 0
                             ? m_SleepLinearVelocity
                             : std::sqrt(std::max(0.0f, sdk.getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED)));
    const float angular = m_SleepAngularVelocity >= 0
                              ? m_SleepAngularVelocity
                              : std::sqrt(std::max(0.0f, sdk.getParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED)));
    m_Body->setSleepingThresholds(linear, angular);
    // Impulses and velocity changes alter the velocity at once, and the limits are applied after
    // all four of them. Bullet applies the frozen-axis factors to impulses itself, but setting a
    // velocity bypasses them, so the velocity changes are multiplied by the factors here.
    m_Body->applyCentralImpulse(ToBt(m_PendingImpulse));
    m_Body->setLinearVelocity(m_Body->getLinearVelocity() + ToBt(m_PendingLinearDelta) * m_Body->getLinearFactor());
    m_Body->applyTorqueImpulse(ToBt(m_PendingAngularImpulse));
    m_Body->setAngularVelocity(m_Body->getAngularVelocity() + ToBt(m_PendingAngularDelta) * m_Body->getAngularFactor());
    limitLinearVelocity();
    limitAngularVelocity();
    // The solver adds the step's forces to the velocities: a force or torque
    // is cut to what takes the body to its speed limits in one step.
    btVector3 force = ToBt(m_PendingForce), torque = ToBt(m_PendingTorque);
    if (dt > 0)
    {
        // gain is the speed the force would add in this step. If it comes to four times
        // kMaxLinearSpeed, the force is cut to a quarter and keeps its direction. The torque is
        // handled the same way through the world inverse inertia. With dt at 0 or below no cut is
        // made.
        const btScalar gain = force.length() * m_Body->getInvMass() * dt;
        if (gain > kMaxLinearSpeed)
            force *= kMaxLinearSpeed / gain;
        const btScalar spin = (m_Body->getInvInertiaTensorWorld() * torque).length() * dt;
        if (spin > kMaxAngularSpeed)
            torque *= kMaxAngularSpeed / spin;
    }
    m_Body->applyCentralForce(force);
    m_Body->applyTorque(torque);
    // Cleared after each use so that a force lasts for one step; a steady push needs a new call
    // before every step.
    m_PendingForce = m_PendingImpulse = m_PendingLinearDelta = NxVec3();
    m_PendingTorque = m_PendingAngularImpulse = m_PendingAngularDelta = NxVec3();
}

void NxActor::afterStep()
{
    if (m_Body == nullptr || readBodyFlag(NX_BF_KINEMATIC))
        return;
    limitAngularVelocity();
}

void NxActor::limitLinearVelocity()
{
    // The whole vector is shortened, so the direction is kept. There is no null check: callers
    // make sure that the body exists.
    const btVector3 v = m_Body->getLinearVelocity();
    if (v.length() > kMaxLinearSpeed)
        m_Body->setLinearVelocity(v * (kMaxLinearSpeed / v.length()));
}

void NxActor::limitAngularVelocity()
{
    // The actor's own limit counts when positive, otherwise the SDK parameter. If that is not
    // positive either, kMaxAngularSpeed alone applies, and it also caps any larger limit.
    const float limit = m_MaxAngularVelocity > 0 ? m_MaxAngularVelocity
                                                 : m_Scene->getPhysicsSDK().getParameter(NX_MAX_ANGULAR_VELOCITY);
    const btVector3 w = m_Body->getAngularVelocity();
    const float most = limit > 0 ? std::min(limit, kMaxAngularSpeed) : kMaxAngularSpeed;
    if (w.length() > most)
        m_Body->setAngularVelocity(w * (most / w.length()));
}

// ---------------------------------------------------------------------------
// Live shape changes and queries

namespace
{
// Also checks the new sizes in replaceBulletShape. Spheres and capsules need sizes above 0, while
// a box may have zero half extents. For meshes only the pointer is tested.
bool ValidShape(const NxShapeDesc& desc)
{
    switch (desc.type)
    {
    case NX_SHAPE_BOX:
        return KitFinite(desc.dimensions) && desc.dimensions.x >= 0 && desc.dimensions.y >= 0 && desc.dimensions.z >= 0;
    case NX_SHAPE_SPHERE:
        return std::isfinite(desc.radius) && desc.radius > 0;
    case NX_SHAPE_CAPSULE:
        return std::isfinite(desc.radius) && desc.radius > 0 && std::isfinite(desc.height) && desc.height > 0;
    case NX_SHAPE_CONVEX:
        return desc.convexMesh != nullptr;
    case NX_SHAPE_MESH:
        return desc.meshData != nullptr;
    }
    return false;
}

} // namespace

bool KitFinite(const NxMat34& pose)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!std::isfinite(pose.M.m[i][j]))
                return false;
    return KitFinite(pose.t);
}

// Everything is checked before the first change, so a refused description leaves the shape as it
// was. The kit shape keeps its address and place in m_Shapes; only the Bullet shape behind it is
// new. The skeleton's user count is not touched, so the new description must name the same
// skeleton, as the copies of m_Desc made by the setters do.
void NxActor::replaceBulletShape(NxShape& shape, const NxShapeDesc& desc)
{
    if (!ValidShape(desc))
    {
        KitReportError(NXE_INVALID_PARAMETER, "NxShape: the new dimensions are not valid");
        return;
    }
    // The compound is rebuilt in shape order so child indices keep naming shapes.
    while (m_Compound->getNumChildShapes() > 0)
        m_Compound->removeChildShapeByIndex(m_Compound->getNumChildShapes() - 1);
    // The old shape is out of the compound by now, so no child points at it. It goes before its
    // mesh view, as in the destructor.
    delete shape.m_Bullet;
    delete shape.m_BulletMesh;
    shape.m_Desc = desc;
    shape.m_Bullet = MakeBulletShape(desc, shape.m_BulletMesh);
    shape.m_Bullet->setUserPointer(&shape);
    const btTransform inverseMass = ToBt(Inverse(m_MassLocalPose));
    for (NxShape* s : m_Shapes)
        m_Compound->addChildShape(inverseMass * ToBt(s->getLocalPose()), s->m_Bullet);
    // Cached pairs can hold contacts and collision algorithms made for the deleted shape. Cleaning
    // them makes Bullet build new ones from the new children.
    m_Scene->m_World->world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
        collisionObject()->getBroadphaseHandle(), &m_Scene->m_World->dispatcher);
    m_Scene->m_World->world.updateSingleAabb(collisionObject());
}

void NxShape::setDimensions(const NxVec3& halfExtents)
{
    // A changed copy is passed on rather than m_Desc itself, so a refused size never reaches the
    // stored description. A type that does not use the size ignores the call.
    NxShapeDesc desc = m_Desc;
    desc.dimensions = halfExtents;
    if (m_Desc.type == NX_SHAPE_BOX)
        m_Actor->replaceBulletShape(*this, desc);
}

void NxShape::setRadius(NxReal radius)
{
    NxShapeDesc desc = m_Desc;
    desc.radius = radius;
    if (m_Desc.type != NX_SHAPE_BOX)
        m_Actor->replaceBulletShape(*this, desc);
}

void NxShape::setHeight(NxReal height)
{
    NxShapeDesc desc = m_Desc;
    desc.height = height;
    if (m_Desc.type == NX_SHAPE_CAPSULE)
        m_Actor->replaceBulletShape(*this, desc);
}

void NxShape::setLocalPose(const NxMat34& pose)
{
    if (!KitFinite(pose))
    {
        KitReportError(NXE_INVALID_PARAMETER, "NxShape::setLocalPose: the pose is not finite");
        return;
    }
    // The stored pose must be set first, because rebuildChildTransforms reads it back from the
    // shape. The actor and its mass pose do not move.
    m_Desc.localPose = pose;
    m_Actor->rebuildChildTransforms();
}

NxMat34 NxShape::getGlobalPose() const
{
    return FromBt(ToBt(m_Actor->getGlobalPose()) * ToBt(m_Desc.localPose));
}

void NxShape::setGlobalPose(const NxMat34& pose)
{
    if (!KitFinite(pose))
    {
        KitReportError(NXE_INVALID_PARAMETER, "NxShape::setGlobalPose: the pose is not finite");
        return;
    }
    // A non-dynamic actor with this one shape is moved itself: with the shape at (1, 0, 0) and a
    // target of (5, 0, 0), unrotated, the actor goes to (4, 0, 0). Otherwise the shape moves
    // within the actor, so that its other shapes stay in place. Either way getGlobalPose then
    // gives the requested pose.
    if (!m_Actor->isDynamic() && m_Actor->getNbShapes() == 1)
        m_Actor->setGlobalPose(FromBt(ToBt(pose) * ToBt(m_Desc.localPose).inverse()));
    else
        setLocalPose(FromBt(ToBt(m_Actor->getGlobalPose()).inverse() * ToBt(pose)));
}

void NxShape::getWorldBounds(NxBounds3& bounds) const
{
    btVector3 low, high;
    m_Bullet->getAabb(ToBt(getGlobalPose()), low, high);
    bounds.min = FromBt(low);
    bounds.max = FromBt(high);
}

namespace
{
// Entry distance of a ray into a sphere (origin outside), or -1.
btScalar RaySphere(const btVector3& origin, const btVector3& dir, const btVector3& centre, btScalar radius)
{
    // The direction must have length 1, since the quadratic is solved without its squared length.
    // From (0, 0, -5) along +z to a unit sphere at the origin, b = -5, c = 24 and d = 1, so the
    // distance is 5 - 1 = 4. An origin inside or on the sphere, a sphere behind the ray and a miss
    // all give -1.
    const btVector3 m = origin - centre;
    const btScalar b = m.dot(dir), c = m.length2() - radius * radius;
    if (c <= 0)
        return -1;
    const btScalar d = b * b - c;
    if (b > 0 || d < 0)
        return -1;
    return -b - std::sqrt(d);
}

// Entry distance and face normal of a ray into a box in its own frame.
btScalar RayBox(const btVector3& origin, const btVector3& dir, const btVector3& half, btVector3& normal)
{
    // The ray is cut by the three pairs of faces in turn; it is in the box from the last entry to
    // the first exit. From (-5, 0, 0) along +x with half extents of 1, x gives 4 to 6 and the
    // other axes are parallel and within the faces, so the distance is 4 and the normal is -x.
    btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
    int axis = -1;
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to a pair of faces never crosses them: it misses if it starts outside
        // them, and otherwise the axis sets no bound. This also avoids a division by a value near
        // 0.
        if (std::fabs(dir[i]) < 1e-12f)
        {
            if (std::fabs(origin[i]) > half[i])
                return -1;
            continue;
        }
        btScalar t0 = (-half[i] - origin[i]) / dir[i], t1 = (half[i] - origin[i]) / dir[i];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > enter)
        {
            enter = t0;
            axis = i;
        }
        leave = std::min(leave, t1);
        if (enter > leave)
            return -1;
    }
    // A negative entry means that the origin is inside the box or the box lies behind it. No axis
    // is set when the direction is close to zero on all three.
    if (axis < 0 || enter < 0)
        return -1;
    normal = btVector3(0, 0, 0);
    normal[axis] = dir[axis] > 0 ? -1 : 1;
    return enter;
}

// The closest hit, with the triangle a triangle mesh reports.
struct TriangleRayResult : btCollisionWorld::ClosestRayResultCallback
{
    TriangleRayResult(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const btScalar fraction = ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
        // Bullet reports only hits nearer than the last one, so the final call leaves the index of
        // the closest triangle. Shapes that pass no local info leave it at -1.
        if (result.m_localShapeInfo != nullptr)
            triangle = result.m_localShapeInfo->m_triangleIndex;
        return fraction;
    }
    int triangle = -1;
};

// (u, v) of p in the triangle: p = (1 - u - v) a + u b + v c.
void Barycentric(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c, NxReal& u, NxReal& v)
{
    const btVector3 e1 = b - a, e2 = c - a, d = p - a;
    const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), dp1 = d.dot(e1), dp2 = d.dot(e2);
    // Solves the two dot-product equations for u and v. With corners (0, 0, 0), (1, 0, 0) and (0,
    // 1, 0), the point (0.25, 0.5, 0) gives u = 0.25 and v = 0.5. A triangle with almost no area
    // has a determinant near 0 and gets (0, 0) instead of a division by it.
    const btScalar det = d11 * d22 - d12 * d12;
    if (std::fabs(det) < 1e-20f)
    {
        u = v = 0;
        return;
    }
    u = (d22 * dp1 - d12 * dp2) / det;
    v = (d11 * dp2 - d12 * dp1) / det;
}
} // namespace

bool NxShape::raycast(const NxRay& ray, NxReal maxDistance, NxU32, NxRaycastHit& hit, bool) const
{
    // Also refuses NaN. The hit is written only when the method returns true, and the ray's
    // direction must have length 1 for the distances to be true lengths.
    if (!(maxDistance > 0))
        return false;
    // Spheres and boxes are met exactly; capsules through Bullet's cast.
    if (m_Desc.type == NX_SHAPE_SPHERE || m_Desc.type == NX_SHAPE_BOX)
    {
        const btTransform pose = ToBt(getGlobalPose());
        btVector3 normal;
        btScalar distance;
        if (m_Desc.type == NX_SHAPE_SPHERE)
        {
            distance = RaySphere(ToBt(ray.orig), ToBt(ray.dir), pose.getOrigin(), m_Desc.radius);
            normal = ToBt(ray.orig) + ToBt(ray.dir) * distance - pose.getOrigin();
            if (normal.length2() > 0)
                normal.normalize();
        }
        else
        {
            // The ray is taken into the box's frame, where the faces line up with the axes. A
            // rigid transform keeps lengths, so the distance holds in the world too; only the
            // normal has to be turned back. After a miss the normal means nothing, and the
            // distance test below drops it.
            const btTransform inverse = pose.inverse();
            distance = RayBox(inverse(ToBt(ray.orig)), inverse.getBasis() * ToBt(ray.dir), ToBt(m_Desc.dimensions),
                              normal);
            normal = pose.getBasis() * normal;
        }
        if (distance < 0 || distance > maxDistance)
            return false;
        hit = NxRaycastHit();
        hit.shape = const_cast<NxShape*>(this);
        hit.worldImpact = FromBt(ToBt(ray.orig) + ToBt(ray.dir) * distance);
        hit.worldNormal = FromBt(normal);
        hit.distance = distance;
        hit.materialIndex = m_Desc.materialIndex;
        hit.flags = NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL;
        return true;
    }
    // A far end beyond the shape keeps Bullet's arithmetic finite for rays
    // of the largest float's length.
    NxBounds3 bounds;
    getWorldBounds(bounds);
    const btVector3 from = ToBt(ray.orig);
    const btVector3 low = ToBt(bounds.min), high = ToBt(bounds.max);
    // No point of the bounds is farther from the origin than its distance to the centre plus half
    // the diagonal, so the cut loses no hit. A centre 10 away and a half diagonal of 2 give 13.
    // The later fraction must be multiplied by this shortened length, not the one passed in.
    const NxReal beyond = (from - (low + high) * 0.5f).length() + ((high - low) * 0.5f).length() + 1.0f;
    maxDistance = std::min(maxDistance, beyond);
    const btVector3 to = from + ToBt(ray.dir) * maxDistance;
    TriangleRayResult result(from, to);
    btTransform fromT(btMatrix3x3::getIdentity(), from), toT(btMatrix3x3::getIdentity(), to);
    const btTransform pose = ToBt(getGlobalPose());
    // The test runs on this shape alone at its own world pose, not on the actor's compound, so
    // other shapes of the actor cannot hide it.
    btCollisionWorld::rayTestSingle(fromT, toT, m_Actor->collisionObject(), m_Bullet, pose, result);
    if (!result.hasHit())
        return false;
    hit.shape = const_cast<NxShape*>(this);
    hit.worldImpact = FromBt(result.m_hitPointWorld);
    btVector3 normal = result.m_hitNormalWorld;
    if (normal.length2() > 0)
        normal.normalize();
    hit.worldNormal = FromBt(normal);
    hit.faceID = 0;
    hit.internalFaceID = 0;
    hit.distance = result.m_closestHitFraction * maxDistance;
    hit.u = hit.v = 0;
    if (m_Desc.type == NX_SHAPE_MESH && result.triangle >= 0 &&
        NxU32(result.triangle) < m_Desc.meshData->getTriangleCount())
    {
        hit.faceID = hit.internalFaceID = NxU32(result.triangle);
        const NxU32* corner = &m_Desc.meshData->indices()[size_t(result.triangle) * 3];
        const std::vector<NxVec3>& points = m_Desc.meshData->points();
        // The mesh points are in the shape's frame, so the hit point is brought back there before
        // its place in the triangle is worked out.
        Barycentric(pose.invXform(result.m_hitPointWorld), ToBt(points[corner[0]]), ToBt(points[corner[1]]),
                    ToBt(points[corner[2]]), hit.u, hit.v);
    }
    hit.materialIndex = m_Desc.materialIndex;
    hit.flags = NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL;
    return true;
}

bool NxShapeDesc::isValid() const
{
    // Besides valid sizes, this asks for a finite local pose, a group from 0 to 31 and a material
    // index other than 0xFFFF.
    return KitFinite(localPose) && group < 32 && materialIndex != 0xFFFF && ValidShape(*this);
}
