#pragma once
// The physics kit: the SDK object, scenes, actors with box, sphere and capsule
// shapes, materials, contact reports and mesh cooking, with the classes and
// calls the engine's physics code uses, over Bullet.
//
// How it behaves:
// - A scene is one Bullet world; simulate (dt) runs one step of dt on the
//   calling thread (a scene asking for a simulation thread of its own is
//   refused), fetchResults delivers the contact reports of that step. Forces,
//   torques and impulses added between steps act in the next step.
// - Shape groups (0..31) filter collisions pair by pair through the scene's
//   32 x 32 group flags; actor-group pair flags only choose which touches are
//   reported (start, persisting, end, from comparing each step's touching
//   pairs with the previous step's).
// - Friction and restitution of a touching shape pair are combined with the
//   larger combine mode of the two materials (average, minimum, product,
//   maximum); contacts slower than the bounce threshold do not bounce.
// - Linear and angular damping d (0 and up) scale the velocity at the start
//   of each step of dt by max(0, 1 - d dt), before the step's forces act.
// - Dynamic actors sleep when their speeds stay below the sleep velocities
//   (squared parameters) for the wake-up time (0.4 s); kinematic actors
//   follow their move targets in the next step and never sleep.
//
// - Trigger shapes (NX_TRIGGER_ENABLE) collide with nothing; after each
//   step every trigger shape is tested against the shapes of other actors
//   that are not triggers (one of the two actors dynamic, their groups
//   colliding) and enter, stay and leave are reported by the trigger's flags.
// - Raycasts test every shape of the scene in turn (no query structure of
//   their own), skip shapes flagged NX_SF_DISABLE_RAYCASTING and shapes whose
//   group is not in the active groups, and answer the nearest hit.
//
// - Continuous collision detection (SDK parameter NX_CONTINUOUS_CD on): a
//   dynamic actor whose shapes carry CCD skeletons sweeps, for each such
//   shape, a sphere of the skeleton's smallest half extent along the step's
//   motion whenever the actor moves farther than that in one step, and stops
//   at the first static or kinematic shape it meets (dynamic ones too for a
//   shape flagged NX_SF_DYNAMIC_DYNAMIC_CCD); the contact then acts in the
//   next step. Triggers and ignored group pairs do not stop it.
// - The character-controller manager exists with its allocator; it makes no
//   controllers.
//
// - Mesh shapes: a convex shape is Bullet's hull of the cooked points; a
//   triangle-mesh shape is a bounding-volume tree over the cooked triangles,
//   for static and kinematic actors only (a dynamic actor refuses one with a
//   report). Ray hits on a triangle mesh give the triangle's index as the face
//   and its barycentric coordinates (hit = (1-u-v) p0 + u p1 + v p2). Their
//   mass and inertia are those of the points' bounding box. A shape holds its
//   kit mesh while it exists: release the mesh after the shape.
//
// What it does not do: joints, cloth, moving character controllers; smooth
// sphere collisions against meshes (the flag is kept); trigger shapes
// collide with nothing; the static
// friction and the anisotropic frictions of a material are kept but the
// dynamic friction alone acts; the energy-based sleep test flag is accepted
// and has no effect.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

typedef float NxReal;
typedef float NxF32;
typedef double NxF64;
typedef uint8_t NxU8;
typedef uint16_t NxU16;
typedef uint32_t NxU32;
typedef int32_t NxI32;
typedef uint16_t NxActorGroup;
typedef uint16_t NxCollisionGroup;
typedef uint16_t NxMaterialIndex;

// The one version the kit accepts.
const NxU32 NX_PHYSICS_SDK_VERSION = 0x02080300;

struct NxVec3
{
    NxReal x = 0, y = 0, z = 0;
    NxVec3() = default;
    NxVec3(NxReal ax, NxReal ay, NxReal az) : x(ax), y(ay), z(az) {}
    NxVec3 operator+(const NxVec3& o) const { return NxVec3(x + o.x, y + o.y, z + o.z); }
    NxVec3 operator-(const NxVec3& o) const { return NxVec3(x - o.x, y - o.y, z - o.z); }
    NxVec3 operator*(NxReal s) const { return NxVec3(x * s, y * s, z * s); }
    NxVec3 operator-() const { return NxVec3(-x, -y, -z); }
    NxReal dot(const NxVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    NxReal magnitude() const;
};

struct NxQuat
{
    NxReal x = 0, y = 0, z = 0, w = 1;
    NxQuat() = default;
    NxQuat(NxReal ax, NxReal ay, NxReal az, NxReal aw) : x(ax), y(ay), z(az), w(aw) {}
};

// Row-major rotation matrix.
struct NxMat33
{
    NxReal m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static NxMat33 fromQuat(const NxQuat& q);
    NxQuat toQuat() const;
    NxVec3 operator*(const NxVec3& v) const;
    NxMat33 transposed() const;
};

struct NxMat34
{
    NxMat33 M;
    NxVec3 t;
};

// Parameters of the SDK (setParameter / getParameter).
enum NxParameter
{
    NX_SKIN_WIDTH = 1,
    NX_DEFAULT_SLEEP_LIN_VEL_SQUARED = 2,
    NX_DEFAULT_SLEEP_ANG_VEL_SQUARED = 3,
    NX_BOUNCE_THRESHOLD = 4,
    NX_MAX_ANGULAR_VELOCITY = 7,
    NX_CONTINUOUS_CD = 8,
    NX_PARAMS_NUM_VALUES = 100
};

enum NxForceMode
{
    NX_FORCE = 0,
    NX_IMPULSE = 1,
    NX_VELOCITY_CHANGE = 2,
    NX_SMOOTH_IMPULSE = 3,
    NX_SMOOTH_VELOCITY_CHANGE = 4,
    NX_ACCELERATION = 5
};

enum NxBodyFlag
{
    NX_BF_DISABLE_GRAVITY = 1,
    NX_BF_FROZEN_POS_X = 2,
    NX_BF_FROZEN_POS_Y = 4,
    NX_BF_FROZEN_POS_Z = 8,
    NX_BF_FROZEN_ROT_X = 16,
    NX_BF_FROZEN_ROT_Y = 32,
    NX_BF_FROZEN_ROT_Z = 64,
    NX_BF_KINEMATIC = 128,
    NX_BF_VISUALIZATION = 256,
    NX_BF_ENERGY_SLEEP_TEST = 2048
};

// Actor-group pair flags and the events of a contact report.
enum NxContactPairFlag
{
    NX_NOTIFY_ON_START_TOUCH = 2,
    NX_NOTIFY_ON_END_TOUCH = 4,
    NX_NOTIFY_ON_TOUCH = 8
};

enum NxShapeFlag
{
    NX_TRIGGER_ON_ENTER = 1,
    NX_TRIGGER_ON_LEAVE = 2,
    NX_TRIGGER_ON_STAY = 4,
    NX_TRIGGER_ENABLE = 7
};

enum
{
    NX_SF_DISABLE_RAYCASTING = 0x40,
    NX_SF_DYNAMIC_DYNAMIC_CCD = 0x2000
};

// Which shapes a scene query looks at.
enum NxShapesType
{
    NX_STATIC_SHAPES = 1,
    NX_DYNAMIC_SHAPES = 2,
    NX_ALL_SHAPES = 3
};

enum NxRaycastBit
{
    NX_RAYCAST_IMPACT = 2,
    NX_RAYCAST_NORMAL = 4
};

const NxReal NX_MAX_F32 = 3.402823466e+38f;

enum NxMaterialFlag
{
    NX_MF_ANISOTROPIC = 1
};

enum NxCombineMode
{
    NX_CM_AVERAGE = 0,
    NX_CM_MIN = 1,
    NX_CM_MULTIPLY = 2,
    NX_CM_MAX = 3
};

enum NxTimeStepMethod
{
    NX_TIMESTEP_FIXED = 0,
    NX_TIMESTEP_VARIABLE = 1
};

enum NxSceneFlag
{
    NX_SF_SIMULATE_SEPARATE_THREAD = 4
};

enum NxShapeType
{
    NX_SHAPE_SPHERE = 0,
    NX_SHAPE_BOX = 2,
    NX_SHAPE_CAPSULE = 3,
    NX_SHAPE_CONVEX = 5,
    NX_SHAPE_MESH = 6
};

// Mesh-shape flags.
enum NxMeshShapeFlag
{
    NX_MESH_SMOOTH_SPHERE_COLLISIONS = 1
};

// Error codes handed to the output stream.
enum NxErrorCode
{
    NXE_NO_ERROR = 0,
    NXE_INVALID_PARAMETER = 1,
    NXE_INVALID_OPERATION = 2,
    NXE_OUT_OF_MEMORY = 3,
    NXE_INTERNAL_ERROR = 4
};

enum NxAssertResponse
{
    NX_AR_CONTINUE = 0,
    NX_AR_IGNORE = 1,
    NX_AR_BREAKPOINT = 2
};

// ---------------------------------------------------------------------------
// What the user of the kit implements

class NxUserAllocator
{
  public:
    virtual ~NxUserAllocator() = default;
    virtual void* mallocDEBUG(size_t size, const char* fileName, int line) = 0;
    virtual void* mallocDEBUG(size_t size, const char* fileName, int line, const char* className, int type) = 0;
    virtual void* malloc(size_t size) = 0;
    virtual void* malloc(size_t size, int type) = 0;
    virtual void* realloc(void* memory, size_t size) = 0;
    virtual void free(void* memory) = 0;
};

class NxUserOutputStream
{
  public:
    virtual ~NxUserOutputStream() = default;
    virtual void reportError(int code, const char* message, const char* file, int line) = 0;
    virtual NxAssertResponse reportAssertViolation(const char* message, const char* file, int line) = 0;
    virtual void print(const char* message) = 0;
};

// A byte stream the cooker writes into and the SDK reads meshes from.
class NxStream
{
  public:
    virtual ~NxStream() = default;
    virtual NxU8 readByte() const = 0;
    virtual NxU16 readWord() const = 0;
    virtual NxU32 readDword() const = 0;
    virtual NxF32 readFloat() const = 0;
    virtual NxF64 readDouble() const = 0;
    virtual void readBuffer(void* buffer, NxU32 size) const = 0;
    virtual NxStream& storeByte(NxU8 b) = 0;
    virtual NxStream& storeWord(NxU16 w) = 0;
    virtual NxStream& storeDword(NxU32 d) = 0;
    virtual NxStream& storeFloat(NxF32 f) = 0;
    virtual NxStream& storeDouble(NxF64 f) = 0;
    virtual NxStream& storeBuffer(const void* buffer, NxU32 size) = 0;
};

class NxActor;
class NxShape;
class NxScene;
class NxPhysicsSDK;
class NxConvexMesh;
class NxTriangleMesh;

// The kit makes no joints; a joint exists only to carry its owner to a
// break notification.
class NxJoint
{
  public:
    void* userData = nullptr;
};

// A ray: origin and unit direction.
struct NxRay
{
    NxVec3 orig;
    NxVec3 dir;
};

struct NxRaycastHit
{
    NxShape* shape = nullptr;
    NxVec3 worldImpact;
    NxVec3 worldNormal;
    NxU32 faceID = 0;
    NxU32 internalFaceID = 0;
    NxReal distance = 0;
    NxReal u = 0, v = 0;
    NxMaterialIndex materialIndex = 0;
    NxU32 flags = 0;
};

// World-space bounds of a shape.
struct NxBounds3
{
    NxVec3 min = NxVec3(NX_MAX_F32, NX_MAX_F32, NX_MAX_F32);
    NxVec3 max = NxVec3(-NX_MAX_F32, -NX_MAX_F32, -NX_MAX_F32);
    bool intersects(const NxBounds3& b) const
    {
        return min.x <= b.max.x && max.x >= b.min.x && min.y <= b.max.y && max.y >= b.min.y && min.z <= b.max.z &&
               max.z >= b.min.z;
    }
};

struct NxContactPoint
{
    NxShape* shapes[2] = {nullptr, nullptr};
    NxVec3 point;
    NxVec3 normal; // from actor 1 towards actor 0
    NxReal separation = 0;
};

struct NxContactPair
{
    NxActor* actors[2] = {nullptr, nullptr};
    NxVec3 sumNormalForce;
    NxVec3 sumFrictionForce;
    bool isDeletedActor[2] = {false, false};
    std::vector<NxContactPoint> points;
};

class NxUserContactReport
{
  public:
    virtual ~NxUserContactReport() = default;
    virtual void onContactNotify(NxContactPair& pair, NxU32 events) = 0;
};

class NxUserTriggerReport
{
  public:
    virtual ~NxUserTriggerReport() = default;
    virtual void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxU32 status) = 0;
};

class NxUserNotify
{
  public:
    virtual ~NxUserNotify() = default;
    virtual bool onJointBreak(NxReal breakingImpulse, NxJoint& brokenJoint) = 0;
};

// A mesh handed over as plain arrays: points of three floats, triangles of
// three indices (32-bit, or 16-bit with NX_MF_16_BIT_INDICES).
struct NxSimpleTriangleMesh
{
    NxU32 numVertices = 0;
    NxU32 numTriangles = 0;
    NxU32 pointStrideBytes = 12;
    NxU32 triangleStrideBytes = 12;
    const void* points = nullptr;
    const void* triangles = nullptr;
    NxU32 flags = 0;
};

// A coarse closed mesh inside a shape, in the shape's frame, that the
// continuous collision detection sweeps. Made and released through the SDK;
// shapes hold it while they exist.
class NxCCDSkeleton
{
  public:
    NxU32 getNbVertices() const { return NxU32(m_Points.size()); }
    NxU32 getNbTriangles() const { return NxU32(m_Indices.size() / 3); }
    const std::vector<NxVec3>& points() const { return m_Points; }
    const std::vector<NxU32>& indices() const { return m_Indices; }
    // The smallest half extent about the shape's origin: the radius of the
    // sphere that is swept, and the motion per step above which it is.
    NxReal sweptRadius() const { return m_SweptRadius; }
    // The middle of the points' box, where the sphere sits.
    const NxVec3& centre() const { return m_Centre; }
    NxU32 getReferenceCount() const { return m_Users; }

  private:
    friend class NxPhysicsSDK;
    friend class NxShape;
    std::vector<NxVec3> m_Points;
    std::vector<NxU32> m_Indices;
    NxVec3 m_Centre;
    NxReal m_SweptRadius = 0;
    NxU32 m_Users = 0;
};

// ---------------------------------------------------------------------------
// Descriptions

struct NxMaterialDesc
{
    NxReal dynamicFriction = 0;
    NxReal staticFriction = 0;
    NxReal restitution = 0;
    NxReal dynamicFrictionV = 0;
    NxReal staticFrictionV = 0;
    NxVec3 dirOfAnisotropy = NxVec3(1, 0, 0);
    NxU32 flags = 0;
    NxI32 frictionCombineMode = NX_CM_AVERAGE;
    NxI32 restitutionCombineMode = NX_CM_AVERAGE;
};

struct NxShapeDesc
{
    NxShapeType type = NX_SHAPE_BOX;
    NxMat34 localPose;
    NxU32 shapeFlags = 0;
    NxCollisionGroup group = 0;
    NxMaterialIndex materialIndex = 0;
    void* userData = nullptr;
    NxVec3 dimensions = NxVec3(1, 1, 1); // box half extents
    NxReal radius = 1;                   // sphere, capsule
    NxReal height = 1;                   // capsule: between the hemisphere centres, along local Y
    NxCCDSkeleton* ccdSkeleton = nullptr; // held by the shape while it exists
    NxConvexMesh* convexMesh = nullptr;   // NX_SHAPE_CONVEX
    NxTriangleMesh* meshData = nullptr;   // NX_SHAPE_MESH
    NxU32 meshFlags = 0;                  // NxMeshShapeFlag
    // A finite pose, a group below 32, a material index other than 0xFFFF
    // and dimensions the shape can have.
    bool isValid() const;
};

struct NxBodyDesc
{
    NxMat34 massLocalPose;
    NxVec3 massSpaceInertia;
    NxReal mass = 0;
    NxVec3 linearVelocity;
    NxVec3 angularVelocity;
    NxReal wakeUpCounter = 0.4f;
    NxReal linearDamping = 0;
    NxReal angularDamping = 0.05f;
    NxReal maxAngularVelocity = -1;
    NxReal CCDMotionThreshold = 0;
    NxU32 flags = NX_BF_VISUALIZATION | NX_BF_ENERGY_SLEEP_TEST;
    NxReal sleepLinearVelocity = -1;
    NxReal sleepAngularVelocity = -1;
    NxU32 solverIterationCount = 4;
    NxReal sleepEnergyThreshold = -1;
    NxReal sleepDamping = 0;
    NxReal contactReportThreshold = 3.402823466e+38f;
};

struct NxActorDesc
{
    NxMat34 globalPose;
    const NxBodyDesc* body = nullptr; // null: a static actor
    NxReal density = 0;
    NxU32 flags = 0;
    NxActorGroup group = 0;
    std::vector<const NxShapeDesc*> shapes;
    void* userData = nullptr;
};

struct NxSceneDesc
{
    NxVec3 gravity;
    NxUserContactReport* userContactReport = nullptr;
    NxUserTriggerReport* userTriggerReport = nullptr;
    NxUserNotify* userNotify = nullptr;
    NxReal maxTimestep = 1.0f / 60.0f;
    NxU32 maxIter = 8;
    NxTimeStepMethod timeStepMethod = NX_TIMESTEP_FIXED;
    NxU32 flags = 68;
};

// The seven words of the SDK description.
struct NxPhysicsSDKDesc
{
    NxU32 hwPageSize = 65536;
    NxU32 hwPageMax = 256;
    NxU32 hwConvexMax = 2048;
    NxU32 cookerThreadMask = 0;
    NxU32 flags = 0x80000000;
    NxU32 gpuHeapSize = 128;
    NxU32 meshCacheSize = 0xFFFFFFFF;
};

// ---------------------------------------------------------------------------
// Kit objects

class NxMaterial
{
  public:
    NxMaterialIndex getMaterialIndex() const { return m_Index; }
    void loadFromDesc(const NxMaterialDesc& desc) { m_Desc = desc; }
    void saveToDesc(NxMaterialDesc& desc) const { desc = m_Desc; }
    void setDirOfAnisotropy(const NxVec3& dir) { m_Desc.dirOfAnisotropy = dir; }
    NxVec3 getDirOfAnisotropy() const { return m_Desc.dirOfAnisotropy; }
    void setFlags(NxU32 flags) { m_Desc.flags = flags; }
    NxU32 getFlags() const { return m_Desc.flags; }
    NxReal getDynamicFriction() const { return m_Desc.dynamicFriction; }
    NxReal getStaticFriction() const { return m_Desc.staticFriction; }
    NxReal getRestitution() const { return m_Desc.restitution; }
    NxI32 getFrictionCombineMode() const { return m_Desc.frictionCombineMode; }
    NxI32 getRestitutionCombineMode() const { return m_Desc.restitutionCombineMode; }
    NxScene& getScene() const { return *m_Scene; }

  private:
    friend class NxScene;
    NxMaterial(NxScene* scene, NxMaterialIndex index, const NxMaterialDesc& desc)
        : m_Scene(scene), m_Index(index), m_Desc(desc)
    {
    }
    NxScene* m_Scene;
    NxMaterialIndex m_Index;
    NxMaterialDesc m_Desc;
};

class btCollisionShape;
class btCollisionObject;
class btRigidBody;
class btCompoundShape;
class btMatrix3x3;
class btStridingMeshInterface;

class NxShape
{
  public:
    void* userData = nullptr;

    NxActor& getActor() const { return *m_Actor; }
    NxShapeType getType() const { return m_Desc.type; }
    NxU32 getFlags() const { return m_Desc.shapeFlags; }
    bool getFlag(NxU32 flag) const { return (m_Desc.shapeFlags & flag) != 0; }
    void setFlag(NxU32 flag, bool value);
    NxCollisionGroup getGroup() const { return m_Desc.group; }
    void setGroup(NxCollisionGroup group) { m_Desc.group = group; }
    NxMaterialIndex getMaterial() const { return m_Desc.materialIndex; }
    void setMaterial(NxMaterialIndex index) { m_Desc.materialIndex = index; }
    const NxMat34& getLocalPose() const { return m_Desc.localPose; }
    // The pose within the actor; the pose in the world (a static actor moves
    // with its shape, a dynamic actor's shape moves within it).
    void setLocalPose(const NxMat34& pose);
    void setGlobalPose(const NxMat34& pose);
    NxMat34 getGlobalPose() const;
    // Box half extents, sphere and capsule radius, capsule height; a value
    // that is not valid for the shape is refused with a report.
    void setDimensions(const NxVec3& halfExtents);
    void setRadius(NxReal radius);
    void setHeight(NxReal height);
    NxVec3 getDimensions() const { return m_Desc.dimensions; }
    NxReal getRadius() const { return m_Desc.radius; }
    NxReal getHeight() const { return m_Desc.height; }
    void getWorldBounds(NxBounds3& bounds) const;
    // The ray against this shape alone, up to maxDistance; the flags of the
    // shape are not consulted.
    bool raycast(const NxRay& ray, NxReal maxDistance, NxU32 hintFlags, NxRaycastHit& hit, bool firstHit) const;
    const NxShapeDesc& getDesc() const { return m_Desc; }
    NxCCDSkeleton* getCCDSkeleton() const { return m_Desc.ccdSkeleton; }
    // The kit mesh of a convex or triangle-mesh shape; null for the others.
    bool isConvexMesh() const { return m_Desc.type == NX_SHAPE_CONVEX; }
    bool isTriangleMesh() const { return m_Desc.type == NX_SHAPE_MESH; }
    NxConvexMesh* getConvexMesh() const { return m_Desc.convexMesh; }
    NxTriangleMesh* getTriangleMesh() const { return m_Desc.meshData; }
    // The shape's description as the kit holds it (mesh flags included).
    void saveToDesc(NxShapeDesc& desc) const { desc = m_Desc; }
    // Volume, centre of mass in the actor's frame and inertia about that
    // centre in the actor's frame (row-major), for a mass of 1.
    NxReal volume() const;
    void unitInertia(NxReal out[3][3]) const;

  private:
    friend class NxActor;
    friend class NxScene;
    friend struct NxSceneWorld;
    NxShape(NxActor* actor, const NxShapeDesc& desc);
    ~NxShape();
    NxActor* m_Actor;
    NxShapeDesc m_Desc;
    btCollisionShape* m_Bullet;
    btStridingMeshInterface* m_BulletMesh; // a triangle mesh's view of the kit mesh
};

class NxActor
{
  public:
    void* userData = nullptr;

    NxScene& getScene() const { return *m_Scene; }
    bool isDynamic() const { return m_Body != nullptr; }

    // Pose of the actor frame.
    void setGlobalPose(const NxMat34& pose);
    void setGlobalPosition(const NxVec3& position);
    void setGlobalOrientation(const NxMat33& orientation);
    void setGlobalOrientationQuat(const NxQuat& orientation);
    NxMat34 getGlobalPose() const;
    NxVec3 getGlobalPosition() const;
    NxMat33 getGlobalOrientation() const;
    NxQuat getGlobalOrientationQuat() const;
    // Targets of a kinematic actor, reached in the next step.
    void moveGlobalPose(const NxMat34& pose);
    void moveGlobalPosition(const NxVec3& position);
    void moveGlobalOrientationQuat(const NxQuat& orientation);

    // Shapes.
    NxShape* createShape(const NxShapeDesc& desc);
    void releaseShape(NxShape& shape);
    NxU32 getNbShapes() const { return NxU32(m_Shapes.size()); }
    NxShape* const* getShapes() const { return m_Shapes.data(); }
    void setGroup(NxActorGroup group) { m_Group = group; }
    NxActorGroup getGroup() const { return m_Group; }

    // Bodies (nothing on a static actor; reads give zero).
    void setMass(NxReal mass);
    NxReal getMass() const { return m_Mass; }
    void setCMassOffsetLocalPosition(const NxVec3& position);
    NxMat34 getCMassLocalPose() const { return m_MassLocalPose; }
    void setMassSpaceInertiaTensor(const NxVec3& inertia);
    NxVec3 getMassSpaceInertiaTensor() const { return m_Inertia; }
    // Mass, centre and inertia from the shapes that are not triggers, scaled
    // to the total mass; false when there are none.
    bool updateMassFromShapes(NxReal density, NxReal totalMass);
    void setLinearVelocity(const NxVec3& velocity);
    NxVec3 getLinearVelocity() const;
    void setAngularVelocity(const NxVec3& velocity);
    NxVec3 getAngularVelocity() const;
    void setLinearDamping(NxReal damping);
    NxReal getLinearDamping() const { return m_LinearDamping; }
    void setAngularDamping(NxReal damping);
    NxReal getAngularDamping() const { return m_AngularDamping; }
    void setMaxAngularVelocity(NxReal velocity) { m_MaxAngularVelocity = velocity; }
    void setSolverIterationCount(NxU32 count) { m_SolverIterationCount = count; }
    NxU32 getSolverIterationCount() const { return m_SolverIterationCount; }
    void addForce(const NxVec3& force, int mode, bool wakeUp);
    void addTorque(const NxVec3& torque, int mode, bool wakeUp);
    void addLocalTorque(const NxVec3& torque, int mode, bool wakeUp);
    void raiseBodyFlag(NxU32 flags);
    void clearBodyFlag(NxU32 flags);
    bool readBodyFlag(NxU32 flag) const { return (m_BodyFlags & flag) != 0; }
    void wakeUp(NxReal wakeCounter = 0.4f);
    void putToSleep();
    bool isSleeping() const;
    // The body's current state as a description (false for a static actor).
    bool saveBodyToDesc(NxBodyDesc& desc) const;

  private:
    friend class NxScene;
    friend class NxShape;
    friend struct NxSceneWorld;
    NxActor(NxScene* scene, const NxActorDesc& desc);
    ~NxActor();
    btCollisionObject* collisionObject() const;
    void applyMassProperties();
    void applyBodyFlags();
    // Scales the velocities by the damping for a step of dt.
    void applyDamping(NxReal dt);
    void applyPoseToBullet(const NxMat34& pose, bool teleport);
    void rebuildChildTransforms();
    // The Bullet body's continuous-detection values from the shapes' skeletons.
    void applyContinuousDetection();
    void replaceBulletShape(NxShape& shape, const NxShapeDesc& desc);
    void beforeStep(float dt);
    void afterStep();
    void limitLinearVelocity();
    void limitAngularVelocity();
    btMatrix3x3 worldInertia() const;

    NxScene* m_Scene;
    btCompoundShape* m_Compound;
    btRigidBody* m_Body;         // dynamic and kinematic actors
    btCollisionObject* m_Static; // static actors
    std::vector<NxShape*> m_Shapes;
    NxActorGroup m_Group;
    NxU32 m_BodyFlags;
    NxReal m_Mass;
    NxVec3 m_Inertia;
    NxMat34 m_MassLocalPose;
    NxReal m_LinearDamping;
    NxReal m_AngularDamping;
    NxReal m_MaxAngularVelocity;
    NxReal m_SleepLinearVelocity;
    NxReal m_SleepAngularVelocity;
    NxU32 m_SolverIterationCount;
    NxReal m_WakeUpCounter;
    NxReal m_CCDMotionThreshold;
    NxReal m_SleepEnergyThreshold;
    NxReal m_SleepDamping;
    NxReal m_ContactReportThreshold;
    // Accumulated until the next step (world space).
    NxVec3 m_PendingForce, m_PendingImpulse, m_PendingLinearDelta;
    NxVec3 m_PendingTorque, m_PendingAngularImpulse, m_PendingAngularDelta;
    NxU32 m_Number; // creation order within the scene
    bool m_HasMoveTarget;
    NxMat34 m_MoveTarget;
};

struct NxSceneWorld;

class NxScene
{
  public:
    NxPhysicsSDK& getPhysicsSDK() const { return *m_SDK; }
    void setGravity(const NxVec3& gravity);
    NxVec3 getGravity() const { return m_Gravity; }
    void setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method);

    // One step of elapsed time on the calling thread; fetchResults then
    // delivers its reports.
    void simulate(NxReal elapsedTime);
    void flushStream() {}
    bool fetchResults(NxU32 status, bool block, NxU32* errorState = nullptr);
    void flushCaches() {}

    void setGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2, bool enable);
    bool getGroupCollisionFlag(NxCollisionGroup group1, NxCollisionGroup group2) const;
    void setActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2, NxU32 flags);
    NxU32 getActorGroupPairFlags(NxActorGroup group1, NxActorGroup group2) const;

    NxMaterial* createMaterial(const NxMaterialDesc& desc);
    void releaseMaterial(NxMaterial& material);
    // Material 0 (the default material) always exists.
    NxMaterial* getMaterialFromIndex(NxMaterialIndex index) const;
    NxU32 getNbMaterials() const;

    NxActor* createActor(const NxActorDesc& desc);
    void releaseActor(NxActor& actor);
    NxU32 getNbActors() const;
    NxU32 getNbStaticShapes() const;
    NxU32 getNbJoints() const { return 0; }

    // The nearest shape the ray meets within maxDistance, among the shapes
    // of the kind asked whose group is in activeGroups; null when none.
    // A maximum distance that is not positive is refused with a report.
    NxShape* raycastClosestShape(const NxRay& ray, NxShapesType type, NxRaycastHit& hit,
                                 NxU32 activeGroups = 0xFFFFFFFF, NxReal maxDistance = NX_MAX_F32,
                                 NxU32 hintFlags = 0xFFFFFFFF, const void* groupsMask = nullptr,
                                 NxShape** cache = nullptr) const;
    bool raycastAnyShape(const NxRay& ray, NxShapesType type, NxU32 activeGroups = 0xFFFFFFFF,
                         NxReal maxDistance = NX_MAX_F32, const void* groupsMask = nullptr,
                         NxShape** cache = nullptr) const;
    // The shapes of the kind asked whose world bounds overlap the box, up to
    // maxShapes of them into shapes; the number written.
    NxU32 overlapAABBShapes(const NxBounds3& box, NxShapesType type, NxU32 maxShapes, NxShape** shapes,
                            NxU32 activeGroups = 0xFFFFFFFF) const;
    NxU32 getStepCount() const { return m_StepCount; }

    void setUserContactReport(NxUserContactReport* report) { m_ContactReport = report; }
    NxUserContactReport* getUserContactReport() const { return m_ContactReport; }
    void setUserTriggerReport(NxUserTriggerReport* report) { m_TriggerReport = report; }
    NxUserTriggerReport* getUserTriggerReport() const { return m_TriggerReport; }
    void setUserNotify(NxUserNotify* notify) { m_Notify = notify; }
    NxUserNotify* getUserNotify() const { return m_Notify; }

  private:
    friend class NxPhysicsSDK;
    friend class NxActor;
    friend struct NxSceneWorld;
    NxScene(NxPhysicsSDK* sdk, const NxSceneDesc& desc);
    ~NxScene();
    void collectTouches();
    void collectTriggers();
    // A shape going away: its trigger pairs end unreported.
    void forgetShape(NxShape* shape);

    NxPhysicsSDK* m_SDK;
    std::unique_ptr<NxSceneWorld> m_World;
    NxVec3 m_Gravity;
    NxReal m_MaxTimestep;
    NxU32 m_MaxIter;
    NxTimeStepMethod m_TimeStepMethod;
    NxU32 m_GroupCollision[32];
    std::map<std::pair<NxActorGroup, NxActorGroup>, NxU32> m_PairFlags;
    std::vector<NxMaterial*> m_Materials; // null where released
    std::vector<NxActor*> m_Actors;
    NxUserContactReport* m_ContactReport;
    NxUserTriggerReport* m_TriggerReport;
    NxUserNotify* m_Notify;
    NxU32 m_StepCount;
    // Touching actor pairs of the last step, ordered by creation number.
    std::map<std::pair<NxU32, NxU32>, std::pair<NxActor*, NxActor*>> m_Touching;
    std::vector<std::pair<NxContactPair, NxU32>> m_PendingReports;
    struct TriggerReport
    {
        NxShape* trigger;
        NxShape* other;
        NxU32 status;
    };
    std::set<std::pair<NxShape*, NxShape*>> m_TriggerPairs;
    std::vector<TriggerReport> m_PendingTriggers;
    NxU32 m_NextActorNumber;
};

// ---------------------------------------------------------------------------
// Meshes and cooking

enum NxMeshFlags
{
    NX_MF_FLIPNORMALS = 1,
    NX_MF_16_BIT_INDICES = 2
};

enum NxConvexFlags
{
    NX_CF_FLIPNORMALS = 1,
    NX_CF_16_BIT_INDICES = 2,
    NX_CF_COMPUTE_CONVEX = 4
};

struct NxTriangleMeshDesc
{
    NxU32 numVertices = 0;
    NxU32 numTriangles = 0;
    NxU32 pointStrideBytes = 12;
    NxU32 triangleStrideBytes = 12;
    const void* points = nullptr;
    const void* triangles = nullptr;
    NxU32 flags = 0;
    // Per-triangle materials, a height-field axis (255: none) with its extent
    // and the convex-edge threshold are carried for the callers' sake; the
    // stand-in's cooked form keeps none of them.
    NxU32 materialIndexStride = 0;
    const void* materialIndices = nullptr;
    NxU32 heightFieldVerticalAxis = 255;
    NxReal heightFieldVerticalExtent = 0;
    NxReal convexEdgeThreshold = 0.001f;
};

struct NxConvexMeshDesc
{
    NxU32 numVertices = 0;
    NxU32 pointStrideBytes = 12;
    const void* points = nullptr;
    NxU32 flags = 0;
};

class NxTriangleMesh
{
  public:
    NxU32 getCount() const { return NxU32(m_Points.size()); }
    NxU32 getTriangleCount() const { return NxU32(m_Indices.size() / 3); }
    const std::vector<NxVec3>& points() const { return m_Points; }
    const std::vector<NxU32>& indices() const { return m_Indices; }
    bool flippedNormals() const { return m_Flipped; }

  private:
    friend class NxPhysicsSDK;
    std::vector<NxVec3> m_Points;
    std::vector<NxU32> m_Indices;
    bool m_Flipped = false;
};

class NxConvexMesh
{
  public:
    NxU32 getCount() const { return NxU32(m_Points.size()); }
    const std::vector<NxVec3>& points() const { return m_Points; }

  private:
    friend class NxPhysicsSDK;
    std::vector<NxVec3> m_Points;
};

bool NxInitCooking(NxUserAllocator* allocator, NxUserOutputStream* outputStream);
void NxCloseCooking();
// Writes the kit's cooked form into the stream; false (and a report) for a
// description that is not valid or when cooking was not initialised.
bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream);
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream);

// ---------------------------------------------------------------------------
// The SDK

class NxPhysicsSDK
{
  public:
    void setParameter(NxParameter parameter, NxReal value);
    NxReal getParameter(NxParameter parameter) const;

    NxScene* createScene(const NxSceneDesc& desc);
    void releaseScene(NxScene& scene);
    NxU32 getNbScenes() const { return NxU32(m_Scenes.size()); }

    // Read a cooked mesh from the stream's start; null (and a report) for
    // data that is not a cooked mesh of the kit.
    NxTriangleMesh* createTriangleMesh(const NxStream& stream);
    void releaseTriangleMesh(NxTriangleMesh& mesh);
    NxConvexMesh* createConvexMesh(const NxStream& stream);
    void releaseConvexMesh(NxConvexMesh& mesh);
    NxU32 getNbTriangleMeshes() const { return NxU32(m_TriangleMeshes.size()); }
    NxU32 getNbConvexMeshes() const { return NxU32(m_ConvexMeshes.size()); }

    // Null (and a report) for a mesh without points or triangles, or with an
    // index outside its points. A skeleton that a shape still holds is not
    // released (and reported).
    NxCCDSkeleton* createCCDSkeleton(const NxSimpleTriangleMesh& mesh);
    void releaseCCDSkeleton(NxCCDSkeleton& skeleton);
    NxU32 getNbCCDSkeletons() const { return NxU32(m_Skeletons.size()); }

    void release();

    NxUserAllocator& allocator() const { return *m_Allocator; }
    NxUserOutputStream& output() const { return *m_Output; }

  private:
    friend NxPhysicsSDK* NxCreatePhysicsSDK(NxU32, NxUserAllocator*, NxUserOutputStream*, const NxPhysicsSDKDesc&,
                                            int*);
    NxPhysicsSDK(NxUserAllocator* allocator, NxUserOutputStream* output, const NxPhysicsSDKDesc& desc);
    ~NxPhysicsSDK();
    NxUserAllocator* m_Allocator;
    NxUserOutputStream* m_Output;
    NxPhysicsSDKDesc m_Desc;
    NxReal m_Parameters[NX_PARAMS_NUM_VALUES];
    std::vector<NxScene*> m_Scenes;
    std::set<NxTriangleMesh*> m_TriangleMeshes;
    std::set<NxConvexMesh*> m_ConvexMeshes;
    std::set<NxCCDSkeleton*> m_Skeletons;
};

// Errors of NxCreatePhysicsSDK.
enum NxSDKCreateError
{
    NXCE_NO_ERROR = 0,
    NXCE_KIT_NOT_FOUND = 1,
    NXCE_WRONG_VERSION = 2,
    NXCE_DESCRIPTOR_INVALID = 3,
    NXCE_CONNECTION_ERROR = 4,
    NXCE_RESET_ERROR = 5,
    NXCE_IN_USE_ERROR = 6
};

// Null for any version but NX_PHYSICS_SDK_VERSION, or while an SDK exists;
// the allocator and output stream must outlive the SDK.
NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 version, NxUserAllocator* allocator, NxUserOutputStream* outputStream,
                                 const NxPhysicsSDKDesc& desc, int* errorCode);

// ---------------------------------------------------------------------------
// Character controllers

// The kit moves no controllers; a controller exists only to carry its owner
// to a hit report.
class NxController
{
  public:
    void* userData = nullptr;
};

struct NxExtendedVec3
{
    NxF64 x = 0, y = 0, z = 0;
};

enum NxControllerAction
{
    NX_ACTION_NONE = 0,
    NX_ACTION_PUSH = 1
};

struct NxControllerShapeHit
{
    NxController* controller = nullptr;
    NxShape* shape = nullptr;
    NxExtendedVec3 worldPos;
    NxVec3 worldNormal;
    NxU32 id = 0;
    NxVec3 dir;
    NxF32 length = 0;
};

struct NxControllersHit
{
    NxController* controller = nullptr;
    NxController* other = nullptr;
};

class NxUserControllerHitReport
{
  public:
    virtual ~NxUserControllerHitReport() = default;
    virtual NxControllerAction onShapeHit(const NxControllerShapeHit& hit) = 0;
    virtual NxControllerAction onControllerHit(const NxControllersHit& hit) = 0;
};

// The manager of the controllers (none), in the memory of the allocator it
// was made with.
class NxControllerManager
{
  public:
    NxU32 getNbControllers() const { return 0; }
    NxUserAllocator& allocator() const { return *m_Allocator; }

  private:
    friend NxControllerManager* NxCreateControllerManager(NxUserAllocator*);
    explicit NxControllerManager(NxUserAllocator* allocator) : m_Allocator(allocator) {}
    NxUserAllocator* m_Allocator;
};

// Null without an allocator.
NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator);
void NxReleaseControllerManager(NxControllerManager* manager);

// The foundation made with the SDK; released after the SDK.
class NxFoundationSDK
{
  public:
    void release();
};
// Null when no SDK was made since the last release.
NxFoundationSDK* NxGetFoundationSDK();
