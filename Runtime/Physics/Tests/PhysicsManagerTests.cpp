// The physics manager's settings through the file writer and reader, the
// layer matrix, the zero step, the cooking stream and the kit that refuses
// to start.
#include <cstring>
#include "Runtime/Physics/CharacterControllerGlue.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/PhysXRaycast.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Returns the object's serialized bytes as a plain vector that a test can patch or shorten. A
// failed write is reported but does not stop the test.
std::vector<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(WriteObjectToMemory(object, bytes, 0));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Loads the bytes into an existing object. It does not call AwakeAfterLoad, so a test that needs
// the values applied to the scene has to do that itself.
void Read(Object& object, const std::vector<uint8_t>& stream)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(stream.begin(), stream.end());
    EXPECT_TRUE(ReadObjectFromMemory(object, bytes, 0));
}

// The table is keyed by class and current name, and holds the set of older names for it. Using
// find keeps a missing key from being added, and such a key gives false.
bool Renamed(const char* className, const char* older, const char* current)
{
    const TransferNameConversions::FieldRenames& renames = GetTransferNameConversions().GetFieldRenames();
    auto it = renames.find(TransferNameConversions::ClassAndField(className, current));
    return it != renames.end() && it->second.count(older) == 1;
}

// The matrix is the stream's last field: a count and 32 words.
const size_t kMatrixBytes = 4 + 32 * 4;
// m_SolverIterationCount, m_RaycastsHitTriggers and the alignment stand before it.
const size_t kSolverFromEnd = kMatrixBytes + 4 + 4;
} // namespace

// Gravity and layers are set on the manager, the other values straight on the SDK. The written
// file can therefore only be right if writing fetches those from the kit.
TEST_F(PhysicsTest, SettingsRoundTripThroughTheWriterAndTheKitHoldsItsOwn)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    m_Manager->SetGravity(Vector3f(0, -5, 1));
    m_Manager->IgnoreLayerCollision(3, 5, true);
    sdk->setParameter(NX_BOUNCE_THRESHOLD, -3);
    sdk->setParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, 0.25f);
    sdk->setParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED, 0.04f);
    sdk->setParameter(NX_MAX_ANGULAR_VELOCITY, 9);
    sdk->setParameter(NX_SKIN_WIDTH, 0.02f);
    const std::vector<uint8_t> bytes = Write(*m_Manager);

    // The kit's values change; reading the file sets them back.
    sdk->setParameter(NX_BOUNCE_THRESHOLD, -2);
    sdk->setParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, 0.0225f);
    sdk->setParameter(NX_MAX_ANGULAR_VELOCITY, 7);
    // A second manager shares the one SDK, so reading into it changes the kit's parameters as well
    // as its own fields.
    PhysicsManager* copy = static_cast<PhysicsManager*>(
        CreateObjectOfClass(CLASS_PhysicsManager, 0, kMemBaseObject, kCreateObjectDefault));
    Read(*copy, bytes);
    EXPECT_FLOAT_EQ(-5.0f, copy->GetGravity().y);
    EXPECT_FLOAT_EQ(1.0f, copy->GetGravity().z);
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(3, 5));
    // One call with (3, 5) has to answer for (5, 3) too.
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(5, 3));
    EXPECT_FALSE(copy->GetIgnoreLayerCollision(3, 4));
    EXPECT_FLOAT_EQ(-3.0f, sdk->getParameter(NX_BOUNCE_THRESHOLD));
    EXPECT_NEAR(0.25f, sdk->getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED), 1e-6f);
    EXPECT_NEAR(0.04f, sdk->getParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED), 1e-6f);
    EXPECT_FLOAT_EQ(9.0f, sdk->getParameter(NX_MAX_ANGULAR_VELOCITY));
    EXPECT_FLOAT_EQ(0.02f, sdk->getParameter(NX_SKIN_WIDTH));
    // Nothing in this test sets the count, so this is the value that was already there when the
    // manager was written.
    EXPECT_EQ(6, copy->GetSolverIterationCount());

    // The solver iteration count is clamped to 1..100 on read.
    for (auto [stored, read] : {std::pair{0, 1}, std::pair{500, 100}, std::pair{-4, 1}, std::pair{42, 42}})
    {
        // Each case starts from the untouched bytes, so only the four bytes of the count differ.
        std::vector<uint8_t> patched = bytes;
        // The offset is counted back from the end: 132 bytes of matrix plus 4 and 4 make 140. A
        // field added after the count would shift it and patch the wrong bytes. A stored 500 then
        // reads as 100, and -4 as 1.
        memcpy(patched.data() + patched.size() - kSolverFromEnd, &stored, 4);
        Read(*copy, patched);
        EXPECT_EQ(read, copy->GetSolverIterationCount()) << stored;
    }
    DestroyObjectNow(copy);
    // These values live in the SDK and not in the destroyed copy, so they are set back by hand.
    sdk->setParameter(NX_BOUNCE_THRESHOLD, -2);
    sdk->setParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, 0.0225f);
    sdk->setParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED, 0.0196f);
    sdk->setParameter(NX_SKIN_WIDTH, 0.01f);

    // Older files name two fields differently.
    EXPECT_TRUE(Renamed("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"));
    EXPECT_TRUE(Renamed("PhysicMaterial", "bouncyness", "bounciness"));
}

TEST_F(PhysicsTest, AShortLayerMatrixIsCompletedSoEveryLayerCanBeSet)
{
    std::vector<uint8_t> bytes = Write(*m_Manager);
    // Keep four rows: the count becomes 4 and the other rows go.
    const size_t at = bytes.size() - kMatrixBytes;
    const int32_t four = 4;
    memcpy(bytes.data() + at, &four, 4);
    // Bits 0 to 3: the first four layers collide with one another and with no later layer.
    const uint32_t row = 0x0000000Fu;
    for (int i = 0; i < 4; ++i)
        memcpy(bytes.data() + at + 4 + 4 * size_t(i), &row, 4);
    // What stays of the matrix is the count and four words, 20 bytes in place of 132. The resize
    // has to agree with the count written above.
    bytes.resize(at + 4 + 16);
    Read(*m_Manager, bytes);
    const dynamic_array<uint32_t>& matrix = m_Manager->GetLayerCollisionMatrix();
    // Reading alone fills rows 4 to 31 with all bits set; the awake comes later.
    ASSERT_EQ(32u, matrix.size());
    EXPECT_EQ(0x0000000Fu, matrix[3]);
    EXPECT_EQ(0xFFFFFFFFu, matrix[4]);
    EXPECT_EQ(0xFFFFFFFFu, matrix[31]);
    // The awake carries the matrix into the scene. The rows disagree here: row 3 lacks bit 4 while
    // row 4 still has bit 3. The scene ends up with the pair not colliding, so the cleared bit
    // wins.
    m_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(GetPhysicsScene()->getGroupCollisionFlag(3, 4));
    EXPECT_TRUE(GetPhysicsScene()->getGroupCollisionFlag(3, 2));
    // Layers 30 and 31 need the last two rows, which the shortened file did not contain.
    m_Manager->IgnoreLayerCollision(31, 30, true);
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(30, 31));
}

TEST_F(PhysicsTest, IgnoringLayersClearsBothBitsAndLayersOutOfRangeOnlyReport)
{
    m_Manager->IgnoreLayerCollision(3, 5, true);
    // This is a reference to the manager's own matrix, so it shows the later changes without being
    // fetched again.
    const dynamic_array<uint32_t>& matrix = m_Manager->GetLayerCollisionMatrix();
    // Row 3 loses bit 5 and becomes 0xFFFFFFDF; row 5 loses bit 3 and becomes 0xFFFFFFF7.
    EXPECT_EQ(~(1u << 5), matrix[3]);
    EXPECT_EQ(~(1u << 3), matrix[5]);
    EXPECT_FALSE(GetPhysicsScene()->getGroupCollisionFlag(3, 5));
    EXPECT_FALSE(GetPhysicsScene()->getGroupCollisionFlag(5, 3));
    // The layers are swapped on purpose of the check: undoing with (5, 3) must restore what (3, 5)
    // cleared, in the matrix and in the scene.
    m_Manager->IgnoreLayerCollision(5, 3, false);
    EXPECT_EQ(0xFFFFFFFFu, matrix[3]);
    EXPECT_TRUE(GetPhysicsScene()->getGroupCollisionFlag(3, 5));

    // Layers run from 0 to 31, one for each bit of a row, so 32 is already refused. The last pair
    // puts the bad number in the second argument.
    for (auto [a, b] : {std::pair{32, 0}, std::pair{-1, 0}, std::pair{0, 40}})
    {
        LogCapture log;
        m_Manager->IgnoreLayerCollision(a, b, true);
        EXPECT_EQ(1, log.Count("layer numbers must be between 0 and 32")) << a << " " << b;
    }
    // A refused call must not have touched a single row.
    for (uint32_t row : matrix)
        EXPECT_EQ(0xFFFFFFFFu, row);
}

TEST_F(PhysicsTest, AZeroStepMovesNothing)
{
    Rigidbody* body = MakeBody("Still", 0, 3, 0);
    // The step must be counted and yet leave the body alone: with no time passing, gravity adds
    // neither speed nor distance.
    const NxU32 steps = GetPhysicsScene()->getStepCount();
    m_Manager->SimulateZeroStep();
    EXPECT_EQ(steps + 1, GetPhysicsScene()->getStepCount());
    EXPECT_FLOAT_EQ(3.0f, body->GetPosition().y);
    EXPECT_FLOAT_EQ(0.0f, body->GetVelocity().y);
}

// Each case is a starting capacity, the size of one store and the capacity expected afterwards.
// Growth adds 4096 bytes, but 5000 bytes do not fit in that and get twice their size, 10000. A
// store that exactly fills the capacity of 16 grows it as well, while 15 bytes do not.
TEST(MemoryStream, StoresGrowByTheirRuleAndReadsStopAtTheCapacity)
{
    struct Case
    {
        uint32_t initial;
        uint32_t store;
        uint32_t capacity;
    } cases[] = {{0, 1, 4096}, {0, 4096, 4096}, {0, 5000, 10000}, {16, 15, 16}, {16, 16, 16 + 4096}, {16, 8, 16}};
    for (const Case& c : cases)
    {
        MemoryStream stream(nullptr, c.initial);
        std::vector<uint8_t> bytes(c.store, 0xAB);
        stream.storeBuffer(bytes.data(), c.store);
        EXPECT_EQ(c.capacity, stream.GetCapacity()) << c.initial << " + " << c.store;
        EXPECT_EQ(c.store, stream.GetWritePosition());
        // The stored bytes must be intact whether or not the buffer grew.
        EXPECT_EQ(0, memcmp(stream.GetBuffer(), bytes.data(), c.store));
    }

    // A borrowed buffer is not owned until the stream grows out of it.
    uint8_t buffer[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    MemoryStream borrowed(buffer, sizeof(buffer));
    EXPECT_FALSE(borrowed.OwnsBuffer());
    // The bytes 1, 0, 0, 0 read as 1 because the lowest byte comes first. Reading starts at the
    // front of the borrowed buffer.
    EXPECT_EQ(1u, borrowed.readDword());
    EXPECT_EQ(2u, borrowed.readDword());
    // Past the capacity: nothing is read and the typed read gives 0.
    EXPECT_EQ(0u, borrowed.readDword());
    EXPECT_EQ(0, borrowed.readByte());
    // The two failed reads leave the position at 8, the end of the buffer.
    EXPECT_EQ(8u, borrowed.GetReadPosition());
    // Stores return the stream and can be chained. These two write 8 + 4 = 12 bytes, more than the
    // 8 borrowed, so the stream has to move to a buffer of its own.
    borrowed.storeDouble(1.5).storeFloat(2.5f);
    EXPECT_TRUE(borrowed.OwnsBuffer());
    // The storage needs the alignment of MemoryStream, because the object is built directly in it.
    alignas(MemoryStream) uint8_t storage[sizeof(MemoryStream)];
    MemoryStream* placed = MemoryStream::ConstructInPlace(storage, nullptr, 0);
    placed->storeWord(7);
    EXPECT_EQ(7, placed->readWord());
    // The storage is a local array, so the object is ended by calling its destructor and must not
    // be deleted.
    placed->~MemoryStream();
}

TEST_F(PhysicsTest, CookedMeshesReadBackFromTheStreamAndDamagedOnesAreRefused)
{
    // A tetrahedron: the origin and one point on each axis, closed by four triangles.
    const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};
    NxTriangleMeshDesc desc;
    desc.numVertices = 4;
    desc.numTriangles = 4;
    // The description only points at the local arrays, so they have to live until the cooking call
    // is done.
    desc.points = points;
    desc.triangles = triangles;
    MemoryStream stream(nullptr, 0);
    ASSERT_TRUE(NxCookTriangleMesh(desc, stream));
    NxTriangleMesh* mesh = GetPhysicsSDK()->createTriangleMesh(stream);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(4u, mesh->getCount());
    EXPECT_EQ(4u, mesh->getTriangleCount());
    // Index 5 is the last of the second triangle, 0, 2, 3. Together with the z of point 3 it shows
    // that cooking kept the order of triangles and vertices.
    EXPECT_EQ(3u, mesh->indices()[5]);
    EXPECT_FLOAT_EQ(1.0f, mesh->points()[3].z);
    GetPhysicsSDK()->releaseTriangleMesh(*mesh);

    NxConvexMeshDesc convex;
    convex.numVertices = 4;
    // A hull is described by its points alone. Four of them are the fewest the kit accepts.
    convex.points = points;
    MemoryStream convexStream(nullptr, 0);
    ASSERT_TRUE(NxCookConvexMesh(convex, convexStream));
    NxConvexMesh* hull = GetPhysicsSDK()->createConvexMesh(convexStream);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(4u, hull->getCount());
    GetPhysicsSDK()->releaseConvexMesh(*hull);

    // A stream cut short, and a triangle naming a vertex that does not exist.
    MemoryStream cut(const_cast<uint8_t*>(stream.GetBuffer()), stream.GetWritePosition() - 8);
    {
        LogCapture log;
        // The cut stream borrows the first stream's buffer with a capacity 8 bytes short of what
        // was written, so reading runs out before the mesh is complete. The result is null and one
        // message, not a partial mesh.
        EXPECT_EQ(nullptr, GetPhysicsSDK()->createTriangleMesh(cut));
        EXPECT_EQ(1, log.Count("createTriangleMesh: the cooked mesh is cut short or damaged"));
    }
    const uint32_t bad[] = {0, 1, 9};
    // The new array holds a single triangle, so the count must drop with it or cooking would read
    // past its end. The four points are kept, which makes vertex 9 invalid.
    desc.numTriangles = 1;
    desc.triangles = bad;
    MemoryStream refused(nullptr, 0);
    LogCapture log;
    EXPECT_FALSE(NxCookTriangleMesh(desc, refused));
    EXPECT_EQ(1, log.Count("a triangle names a vertex that does not exist"));
}

// Runs without the fixture because it stops the kit, tries a start that fails, and starts the kit
// properly again at the end.
TEST(PhysicsKitStartup, ARefusedVersionLeavesPhysicsOffAndNothingActs)
{
    EnsurePhysicsEngineStarted();
    ASSERT_NE(nullptr, ControllerManagerHolder::GetManager());
    PhysicsManager::ShutdownPhysicsKit();
    // The controller manager and the raycaster both go away with the kit.
    EXPECT_EQ(nullptr, ControllerManagerHolder::GetManager());
    EXPECT_EQ(nullptr, GetPhysicsRaycaster());
    {
        LogCapture log;
        // The refused start gives one message and leaves neither an SDK nor a scene.
        PhysicsManager::InitPhysicsKitWithVersion(0x02080200);
        EXPECT_EQ(1, log.Count("Couldn't load physics"));
    }
    EXPECT_EQ(nullptr, GetPhysicsSDK());
    EXPECT_EQ(nullptr, GetPhysicsScene());
    // The raycaster exists without the kit and finds nothing; no controller
    // manager is made.
    ASSERT_NE(nullptr, GetPhysicsRaycaster());
    EXPECT_EQ(nullptr, ControllerManagerHolder::GetManager());
    dynamic_array<RaycastSegment> segments;
    segments.push_back(RaycastSegment{0, Vector3f(0, 1, 0), Vector3f(0, -1, 0)});
    RaycastBatchHit hit;
    // There is one result slot for the one segment, and a return of 0 means that no hit was
    // reported.
    EXPECT_EQ(0u, GetPhysicsRaycaster()->RaycastBatch(segments, &hit, -1, false));
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        CreateObjectOfClass(CLASS_PhysicsManager, 0, kMemBaseObject, kCreateObjectDefault));
    // The manager is made by hand here, so it is also put into its slot by hand. The slot is
    // emptied again before the manager is destroyed, or it would be left with a dead pointer.
    SetManagerSlot(kPhysicsManager, manager);
    {
        // Every call in this block has to return quietly without a kit, which the empty log
        // confirms at the end.
        LogCapture log;
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        manager->SetDefaults();
        manager->Simulate();
        manager->SimulateZeroStep();
        manager->InterpolateBodies();
        manager->RecreateScene();
        // The inner Write runs first, so this is a full round trip with no SDK to ask for values.
        Read(*manager, Write(*manager));
        GameObject* go = CreateGameObjectWithComponents("NoPhysics", "Transform", "Rigidbody", nullptr);
        Rigidbody* body = go->QueryComponent<Rigidbody>();
        ASSERT_NE(body, nullptr);
        // The component exists without an actor. A force then has no effect, the velocity reads 0
        // and the body counts as asleep.
        EXPECT_EQ(nullptr, body->GetActor());
        body->AddForce(Vector3f(1, 0, 0), 1);
        EXPECT_FLOAT_EQ(0.0f, body->GetVelocity().x);
        EXPECT_TRUE(body->IsSleeping());
        // Destroyed while the log is still captured, so the teardown of a body without an actor
        // must be silent too.
        DestroyObjectChecked(go, true);
        EXPECT_TRUE(log.Empty()) << log.Output();
    }
    SetManagerSlot(kPhysicsManager, nullptr);
    DestroyObjectNow(manager);
    // The refused start still made a raycaster, so a shutdown is needed to remove it before the
    // real start.
    PhysicsManager::ShutdownPhysicsKit();
    EXPECT_EQ(nullptr, GetPhysicsRaycaster());
    PhysicsManager::InitPhysicsKit();
    EXPECT_NE(nullptr, GetPhysicsScene());
    EXPECT_NE(nullptr, GetPhysicsRaycaster());
    NxControllerManager* controllers = ControllerManagerHolder::GetManager();
    ASSERT_NE(nullptr, controllers);
    // The new controller manager starts with no controllers, in the kit's count as well as in the
    // holder's list.
    EXPECT_EQ(0u, controllers->getNbControllers());
    EXPECT_TRUE(ControllerManagerHolder::GetControllers().empty());
    // The cast shows that the controller manager was given the engine's allocator type.
    EXPECT_NE(nullptr, dynamic_cast<ControllerManagerAllocator*>(&controllers->allocator()));
}

TEST_F(PhysicsTest, TheSceneIsMadeAgainOnlyWhenItIsEmptyAndMaterialsMoveIntoIt)
{
    PhysicMaterial* material = MakeMaterial(0.3f, 0.5f, 1, 2);
    m_Manager->IgnoreLayerCollision(4, 6, true);
    NxScene* before = GetPhysicsScene();
    // While this body exists, RecreateScene leaves the old scene in place.
    Rigidbody* body = MakeBody("Left");
    m_Manager->RecreateScene();
    EXPECT_EQ(before, GetPhysicsScene());
    DestroyObjectChecked(&body->GetGameObject(), true);
    m_Objects.clear();
    // With the body gone the scene is replaced. From here on the scene is fetched again and the
    // old pointer is no longer used.
    m_Manager->RecreateScene();
    ASSERT_NE(nullptr, material->GetKitMaterial());
    // The kit material has to belong to the new scene and still carry the values given to
    // MakeMaterial: friction 0.3 and bounce combine mode 2.
    EXPECT_EQ(&material->GetKitMaterial()->getScene(), GetPhysicsScene());
    EXPECT_FLOAT_EQ(0.3f, material->GetKitMaterial()->getDynamicFriction());
    EXPECT_EQ(2, material->GetKitMaterial()->getRestitutionCombineMode());
    // The new scene has the manager's gravity and layer matrix.
    EXPECT_FLOAT_EQ(-9.81f, GetPhysicsScene()->getGravity().y);
    EXPECT_FALSE(GetPhysicsScene()->getGroupCollisionFlag(4, 6));
    EXPECT_TRUE(GetPhysicsScene()->getGroupCollisionFlag(3, 3));
}

TEST_F(PhysicsTest, TheDefaultMaterialGoesIntoTheScenesMaterialZero)
{
    // The same pointer is checked to the end of the test: a new default material changes the
    // values of material zero and does not replace the object.
    NxMaterial* zero = GetPhysicsScene()->getMaterialFromIndex(0);
    EXPECT_FLOAT_EQ(0.6f, zero->getDynamicFriction());
    PhysicMaterial* material = MakeMaterial(0.2f, 0.7f, 3, 1);
    m_Manager->SetDefaultMaterial(material);
    EXPECT_FLOAT_EQ(0.2f, zero->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.7f, zero->getRestitution());
    material->SetDynamicFriction(0.9f);
    // Once the material is changed and awakened, the new friction must show in material zero too,
    // not only in the material's own kit object.
    material->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(0.9f, zero->getDynamicFriction());
    // Null is allowed and brings back the friction of 0.6 that was there at the start.
    m_Manager->SetDefaultMaterial(nullptr);
    EXPECT_FLOAT_EQ(0.6f, zero->getDynamicFriction());
}

// Code 206 must leave no trace in the log, while another code and a printed line each appear once.
TEST(PhysicsKitAdapters, TheErrorStreamDropsCode206AndTheAllocatorUsesPhysicsMemory)
{
    ErrorStream stream;
    {
        LogCapture log;
        stream.reportError(206, "chatter", "kit.cpp", 1);
        EXPECT_TRUE(log.Empty());
    }
    LogCapture log;
    stream.reportError(1, "a kit error", "kit.cpp", 2);
    stream.print("a kit line");
    EXPECT_EQ(1, log.Count("a kit error"));
    EXPECT_EQ(1, log.Count("a kit line"));
    NovodexAllocator allocator;
    void* p = allocator.malloc(100, 3);
    // The block has to start at a multiple of 16.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    // Growing may move the block, so the old pointer is replaced at once and only the new one is
    // freed.
    p = allocator.realloc(p, 1000);
    ASSERT_NE(nullptr, p);
    allocator.free(p);
}

TEST_F(PhysicsTest, TheTypeTreesNameTheStoredFieldsInOrder)
{
    // The names and types are matched by position: the third entry of one list belongs to the
    // third of the other.
    struct Case
    {
        Object* object;
        std::vector<std::string> fields;
        std::vector<std::string> types;
    };
    Rigidbody* body = MakeBody("Described");
    PhysicMaterial* material = MakeMaterial(0.4f, 0, 0, 0);
    const Case cases[] = {
        {m_Manager,
         {"m_Gravity", "m_DefaultMaterial", "m_BounceThreshold", "m_SleepVelocity", "m_SleepAngularVelocity",
          "m_MaxAngularVelocity", "m_MinPenetrationForPenalty", "m_SolverIterationCount", "m_RaycastsHitTriggers",
          "m_LayerCollisionMatrix"},
         {"Vector3f", "PPtr<PhysicMaterial>", "float", "float", "float", "float", "float", "int", "bool", "vector"}},
        {body,
         {"m_GameObject", "m_Mass", "m_Drag", "m_AngularDrag", "m_UseGravity", "m_IsKinematic", "m_Interpolate",
          "m_Constraints", "m_CollisionDetection"},
         {"PPtr<GameObject>", "float", "float", "float", "bool", "bool", "UInt8", "int", "int"}},
        {material,
         {"m_Name", "dynamicFriction", "staticFriction", "bounciness", "frictionCombine", "bounceCombine",
          "frictionDirection2", "dynamicFriction2", "staticFriction2"},
         {"string", "float", "float", "float", "int", "int", "Vector3f", "float", "float"}},
    };
    for (const Case& c : cases)
    {
        TypeTree tree;
        BuildObjectTypeTree(*c.object, tree, 0);
        std::vector<std::string> fields, types;
        // Only the direct children are collected, so the matrix counts as one field of type
        // vector, without its elements.
        for (const TypeTree& child : tree.m_Children)
        {
            fields.push_back(child.m_Name.c_str());
            types.push_back(child.m_Type.c_str());
        }
        // Comparing whole vectors also catches a field added, removed or moved. The order matters
        // beyond this test, since the solver count above is patched by its distance from the end.
        EXPECT_EQ(c.fields, fields) << tree.m_Type.c_str();
        EXPECT_EQ(c.types, types) << tree.m_Type.c_str();
    }
    TypeTree tree;
    BuildObjectTypeTree(*m_Manager, tree, 0);
    // The path goes down through the array to its element, which the list of direct children does
    // not reach.
    const TypeTree* row = TypeTree::FindNodeByPath(tree, "m_LayerCollisionMatrix.Array.data");
    ASSERT_NE(nullptr, row);
    EXPECT_STREQ("UInt32", row->m_Type.c_str());
    // The tree is filled again for the body, so row, which points into the old contents, must not
    // be used after this.
    BuildObjectTypeTree(*body, tree, 0);
    EXPECT_EQ(2, tree.m_Version);
}
