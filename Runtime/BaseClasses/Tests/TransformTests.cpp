/*
 * Tests transforms in hierarchies: local values, world matrices, reparenting, path searches,
 * repair after loading, and serialization. Most tests build objects through the scene fixture and
 * compare results with values worked out by hand or with a separately multiplied matrix. Tests of
 * loading write the parent and child links directly through the internal accessors, as a file
 * would leave them, and then run CheckConsistencyAfterLoad, which brings both ends of a link into
 * agreement. Tests that install their own object loader put the previous one back before they end.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include "Runtime/BaseClasses/PersistentObjectLoader.h"
#include "Runtime/BaseClasses/PendingLoadLinks.h"
#include "Runtime/BaseClasses/Tests/SceneGraphTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Instantiate.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

namespace
{
class TransformTest : public SceneGraphTest
{
protected:
    Transform* MakeTransform(const char* name, Transform* parent = nullptr, bool active = false)
    {
        // The fixture links by game object, so the parent is handed on as one; a null parent makes
        // a root.
        GameObject* go = active ? MakeActiveGameObject(name, parent ? &parent->GetGameObject() : nullptr)
                                : MakeGameObject(name, parent ? &parent->GetGameObject() : nullptr);
        return TransformOf(go);
    }
};

Quaternionf AxisAngle(const Vector3f& axis, float degrees)
{
    // Half the angle in radians. For 90 degrees h is pi/4, so about the y axis the result is (0,
    // 0.7071, 0, 0.7071). The axis need not have unit length, as it is normalised here.
    float h = degrees * kPI / 360.0f;
    Vector3f a = Normalize(axis) * std::sin(h);
    return Quaternionf(a.x, a.y, a.z, std::cos(h));
}

void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // A tolerance of 0 demands equal elements; the scale split test uses that against the
    // identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

void ExpectVectorNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace

TEST_F(TransformTest, ScaleKindTable)
{
    Transform* t = MakeTransform("T");
    struct Case
    {
        Vector3f scale;
        int kind;
    };
    // Equal axes give 1, unequal ones 2, and a scale of one gives 0, even when an axis is off by
    // 0.00005. An odd number of negative axes adds 4: (-1, 1, 1) has one and gives 2 + 4 = 6,
    // while in (-1, -1, 1) the two flips cancel and 2 remains. Three negative axes count as
    // unequal, not uniform. Zero on each axis is still uniform.
    const Case cases[] = {{{2, 2, 2}, 1},   {{1, 1, 1.00005f}, 0}, {{1, 2, 1}, 2},  {{-1, 1, 1}, 6},
                          {{-1, -1, -1}, 6}, {{-1, -1, 1}, 2},      {{0, 0, 0}, 1}, {{1, 1, 1}, 0}};
    for (const Case& c : cases)
    {
        t->SetLocalScale(c.scale);
        EXPECT_EQ(t->GetScaleKind(), c.kind) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST_F(TransformTest, LocalSettersNormaliseAndConvertDegrees)
{
    Transform* t = MakeTransform("T");
    // A zero quaternion has no length to divide by and becomes the identity; (0, 0, 0, 2) only
    // needs its length divided out.
    t->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
    t->SetLocalRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
    t->SetLocalEulerAngles(Vector3f(0, 90, 0));
    EXPECT_TRUE(CompareApproximately(t->GetLocalRotation(), AxisAngle(Vector3f::yAxis, 90), 1e-5f));
    ExpectVectorNear(t->GetLocalEulerAngles(), Vector3f(0, 90, 0), 1e-3f);
}

TEST_F(TransformTest, WorldPositionAppliesParentScaleThenRotationThenTranslation)
{
    Transform* parent = MakeTransform("P");
    Transform* child = MakeTransform("C", parent);
    parent->SetLocalScale(Vector3f(2, 2, 2));
    parent->SetLocalRotation(AxisAngle(Vector3f::yAxis, 90));
    parent->SetLocalPosition(Vector3f(0, 0, 5));
    child->SetLocalPosition(Vector3f(1, 0, 0));

    // The local point (1, 0, 0) is scaled by 2 to (2, 0, 0), turned 90 degrees about y to (0, 0,
    // -2), then moved by (0, 0, 5) to (0, 0, 3). Another order of the steps would give another
    // point.
    ExpectVectorNear(child->GetWorldPosition(), Vector3f(0, 0, 3));
    ExpectVectorNear(child->TransformPoint(Vector3f::zero), Vector3f(0, 0, 3));
    Matrix4x4f m;
    EXPECT_EQ(child->GetLocalToWorldMatrix(m), int(kUniformScaleTransformKind));
    ExpectVectorNear(m.GetPosition(), Vector3f(0, 0, 3));
    ExpectVectorNear(child->GetLossyScale(), Vector3f(2, 2, 2));

    // Round trips between spaces.
    Vector3f p(0.3f, -1.5f, 2.0f);
    ExpectVectorNear(child->InverseTransformPoint(child->TransformPoint(p)), p);
    ExpectVectorNear(child->InverseTransformDirection(child->TransformDirection(p)), p);
    Matrix4x4f inverse;
    child->GetWorldToLocalMatrix(inverse);
    ExpectVectorNear(inverse.MultiplyPoint3(m.MultiplyPoint3(p)), p);

    // A zero scale axis collapses that axis of the inverse.
    child->SetLocalScale(Vector3f(1, 0, 1));
    // With y scaled by 0, points that differ only in local y land on the same world point, so y
    // cannot be recovered. The inverse yields exactly 0 for it instead of dividing by zero, while
    // x and z still make the round trip.
    Vector3f back = child->InverseTransformPoint(child->TransformPoint(p));
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_EQ(back.y, 0.0f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);
}

TEST_F(TransformTest, MirroredLevelsSetTheParityBit)
{
    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B", a);
    Transform* c = MakeTransform("C", b);
    Matrix4x4f m;
    a->SetLocalScale(Vector3f(-1, 1, 1));
    // One mirrored level above C is an odd number of flips, so the bit is set although C itself
    // has no scale.
    EXPECT_EQ(c->GetLocalToWorldMatrix(m), int(kNonUniformScaleTransformKind | kOddNegativeScaleTransformKind));
    b->SetLocalScale(Vector3f(1, 1, -1));
    // The flip in B cancels the one in A. The bit clears, but the scale stays non-uniform.
    EXPECT_EQ(c->GetLocalToWorldMatrix(m), int(kNonUniformScaleTransformKind));
    Vector3f p;
    Quaternionf r;
    // The pose query must report the same kind as the matrix query for the same chain.
    EXPECT_EQ(c->GetWorldPoseAndScaleKind(p, r), int(kNonUniformScaleTransformKind));
}

TEST_F(TransformTest, WorldSpaceOperationsOnAHundredThousandLevelsUseNoStackPerLevel)
{
    // Long enough that a walk with one call frame per level could exhaust the stack and crash the
    // test.
    const int kLevels = 100000;
    std::vector<Transform*> chain;
    chain.reserve(kLevels);
    for (int i = 0; i < kLevels; ++i)
    {
        Transform* t = MakeTransform("L");
        // Each level adds 1 in y, so level i stands at world height i + 1 and the last one at
        // 100000.
        t->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        chain.push_back(t);
    }
    // Linked as a loaded file links them: the hierarchy operations would
    // walk the chain for every link.
    for (int i = 1; i < kLevels; ++i)
    {
        // Each accessor changes one end only, so the father and the child list are both written.
        chain[i]->GetParentInternal().SetPointer(chain[i - 1]);
        chain[i - 1]->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(chain[i]));
    }
    Transform* leaf = chain.back();
    // The leaf stands at this very point, so it maps to the leaf's origin. Near 100000
    // neighbouring floats are about 0.008 apart, which is why the tolerance is as wide as 0.01.
    ExpectVectorNear(leaf->InverseTransformPoint(Vector3f(0.0f, float(kLevels), 0.0f)), Vector3f(0, 0, 0), 1e-2f);
    Matrix4x4f worldToLocal;
    leaf->GetWorldToLocalMatrix(worldToLocal);
    ExpectVectorNear(worldToLocal.MultiplyPoint3(Vector3f(0.0f, float(kLevels) + 2.0f, 0.0f)), Vector3f(0, 2, 0),
                     1e-2f);
    leaf->SetWorldPosition(Vector3f(0.0f, float(kLevels), 3.0f));
    // The leaf's parent stands at y = 99999, so world (0, 100000, 3) is local (0, 1, 3).
    ExpectVectorNear(leaf->GetLocalPosition(), Vector3f(0, 1, 3), 1e-2f);
}

namespace
{
// A file holding one transform whose father is another.
Transform* LoadChildOf(int fatherID, int id)
{
    Transform* child = static_cast<Transform*>(CreateObjectOfClass(CLASS_Transform, id, kMemBaseObject, kCreateObjectDefault));
    // Only the child's end is filled in, and only by ID; the father's list is left for the
    // consistency check to complete.
    child->GetParentInternal().SetInstanceID(fatherID);
    return child;
}
} // namespace

TEST_F(TransformTest, AChildEntryDroppedByTheLoadItsResolveStartsStaysDroppedAndTheWalkReachesTheRest)
{
    Transform* parent = MakeTransform("P");
    Transform* sibling = MakeTransform("Y", parent);
    Transform* father = MakeTransform("Q");
    const int foreignID = 535354;
    PersistentObjectLoader* previous = GetPersistentObjectLoader();
    const int fatherID = father->GetInstanceID();
    OneObjectOnDisk<Transform> disk(foreignID, [fatherID](int id) { return LoadChildOf(fatherID, id); });
    SetPersistentObjectLoader(&disk);

    // The parent's list, as read: the child on disk first, then the sibling.
    Transform::TransformComList& children = parent->GetChildrenInternal();
    TaggedObjectPointer<Transform> onDisk;
    onDisk.SetInstanceID(foreignID);
    // The list is now [on disk, Y]. The child on disk names Q as its father, so P's entry is
    // wrong, but that shows only once the child is loaded.
    children.insert(children.begin(), onDisk);
    Object* batch[] = {parent};
    CheckConsistencyAfterLoad(batch, 1);
    // Both entries survive: the check leaves an entry alone while its object is still on disk, and
    // does not load it.
    ASSERT_EQ(parent->GetChildrenCount(), 2);

    Matrix4x4f m;
    // Fills the sibling's cached matrix; without a valid one the invalidation below would have
    // nothing to clear and the later check would prove nothing.
    sibling->GetLocalToWorldMatrix(m);
    ASSERT_TRUE(sibling->IsMatrixValid());
    {
        LogCapture log;
        // The walk resolves the first entry: the load finds the child is the
        // other transform's and drops the parent's entry under the resolve.
        parent->InvalidateCachedMatrices();
        EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1);
        EXPECT_EQ(log.Count("loops back on itself"), 0);
    }
    // Put back before the local loader goes out of scope, as the global pointer would otherwise
    // outlive it.
    SetPersistentObjectLoader(previous);
    ASSERT_NE(disk.loaded, nullptr);
    Track(disk.loaded);
    // When the first entry is dropped, the sibling slides from slot 1 to slot 0. A walk that
    // simply stepped on to slot 1 would miss it and leave its stale matrix marked valid.
    EXPECT_FALSE(sibling->IsMatrixValid());
    ASSERT_EQ(parent->GetChildrenCount(), 1);
    EXPECT_EQ(parent->GetChildPtr(0), sibling);
}

namespace
{
// A file whose objects can be loaded but never are.
class NeverLoaded : public TestObjectLoader
{
public:
    explicit NeverLoaded(std::vector<int> ids) : m_IDs(std::move(ids)) {}
    // Answering yes keeps links to these IDs waiting. An entry whose ID cannot be loaded is
    // removed by the consistency check instead, as the repair test below shows.
    bool CanLoadObject(int id) override { return std::find(m_IDs.begin(), m_IDs.end(), id) != m_IDs.end(); }

private:
    std::vector<int> m_IDs;
};
} // namespace

// A load's links to ends still on disk wait for those ends; when an end never
// loads, the links go with the objects that made them. An end that loads
// later still finds them.
TEST_F(TransformTest, LinksToEndsThatNeverLoadGoWithTheirObjectsAndLaterLoadsStillResolve)
{
    // The pending links are shared state and may hold some already, so the test compares with the
    // count at its start.
    const size_t before = CountPendingLinks();
    const int childOnDisk = 636362, fatherOnDisk = 636364, componentOnDisk = 636366;
    PersistentObjectLoader* previous = GetPersistentObjectLoader();
    NeverLoaded disk({childOnDisk, fatherOnDisk, componentOnDisk});
    SetPersistentObjectLoader(&disk);

    // A father listing a child on disk, a child naming a father on disk, a
    // game object listing a component on disk: each read in a load of its own.
    Transform* father = MakeTransform("Father");
    TaggedObjectPointer<Transform> child;
    child.SetInstanceID(childOnDisk);
    father->GetChildrenInternal().push_back(child);
    Transform* orphan = MakeTransform("Orphan");
    orphan->GetParentInternal().SetInstanceID(fatherOnDisk);
    GameObject* lister = MakeGameObject("Lister");
    // The container is handed out as const. Writing the entry directly leaves what a read would
    // leave, without attaching a component.
    GameObject::Container& entries = const_cast<GameObject::Container&>(lister->GetComponentContainerInternal());
    GameObject::ComponentPair entry;
    entry.classID = RecordingComponent::kRecordingClassID;
    entry.component.SetInstanceID(componentOnDisk);
    entries.push_back(entry);
    for (Object* loaded : {static_cast<Object*>(father), static_cast<Object*>(orphan), static_cast<Object*>(lister)})
        CheckConsistencyAfterLoad(&loaded, 1);
    // One link for each object: the father's child, the orphan's father and the lister's
    // component.
    EXPECT_EQ(CountPendingLinks(), before + 3);

    // The father the orphan names loads after all: it lists the orphan.
    OneObjectOnDisk<Transform> fatherFile(fatherOnDisk, [](int id) {
        return static_cast<Transform*>(CreateObjectOfClass(CLASS_Transform, id, kMemBaseObject, kCreateObjectDefault));
    });
    SetPersistentObjectLoader(&fatherFile);
    // Loading runs the consistency check on the new father, which picks up the waiting link and
    // uses it: three pending links become two.
    ASSERT_NE(fatherFile.LoadObjectNow(fatherOnDisk), nullptr);
    Track(fatherFile.loaded);
    // The father was created with an empty child list, so the orphan can have come in only through
    // the pending link.
    ASSERT_EQ(fatherFile.loaded->GetChildrenCount(), 1);
    EXPECT_EQ(fatherFile.loaded->GetChildPtr(0), orphan);
    EXPECT_EQ(CountPendingLinks(), before + 2);

    // The other two ends never load: their links go with the father and the lister.
    DestroyTracked(father);
    // The father's link to its child on disk goes with it, leaving the lister's.
    EXPECT_EQ(CountPendingLinks(), before + 1);
    // The next call destroys the game object together with its transform, so both leave the
    // tracked list first; otherwise TearDown would destroy them again.
    for (Object* made : {static_cast<Object*>(TransformOf(lister)), static_cast<Object*>(lister)})
        m_Made.erase(std::find(m_Made.begin(), m_Made.end(), made));
    DestroyGameObjectHierarchy(*lister);
    EXPECT_EQ(CountPendingLinks(), before);
    SetPersistentObjectLoader(previous);
}

// The last entry of a child list dropped by the load its own resolve starts:
// the list ends before it, so neither the index call nor a copy sees it.
TEST_F(TransformTest, ADroppedLastChildEntryIsNotHandedOut)
{
    // The first pass asks for the entry by index, the second copies the whole game object. Both
    // resolve the last entry and so start the load.
    for (bool copy : {false, true})
    {
        Transform* parent = MakeTransform("P");
        Transform* sibling = MakeTransform("Y", parent);
        Transform* father = MakeTransform("Q");
        // The object loaded in the first pass stays alive until TearDown, so the second pass needs
        // an ID of its own.
        const int foreignID = copy ? 535358 : 535356;
        PersistentObjectLoader* previous = GetPersistentObjectLoader();
        const int fatherID = father->GetInstanceID();
        OneObjectOnDisk<Transform> disk(foreignID, [fatherID](int id) { return LoadChildOf(fatherID, id); });
        SetPersistentObjectLoader(&disk);
        TaggedObjectPointer<Transform> onDisk;
        onDisk.SetInstanceID(foreignID);
        parent->GetChildrenInternal().push_back(onDisk);
        Object* batch[] = {parent};
        CheckConsistencyAfterLoad(batch, 1);
        // Two entries before the resolve, one after it: a reader that keeps the old count would
        // reach past the end of the list.
        ASSERT_EQ(parent->GetChildrenCount(), 2);
        {
            LogCapture log;
            if (copy)
            {
                Object* clone = InstantiateObjectCopy(*parent->GetGameObjectPtr());
                ASSERT_NE(clone, nullptr);
                Transform* cloned = static_cast<GameObject*>(clone)->QueryComponent<Transform>();
                Track(cloned->GetGameObjectPtr());
                for (int i = 0; i < cloned->GetChildrenCount(); ++i)
                    Track(cloned->GetChildPtr(i)->GetGameObjectPtr());
                // The sibling is copied; the entry dropped in the middle of the copy is not.
                EXPECT_EQ(cloned->GetChildrenCount(), 1) << "the copy of P";
            }
            else
                EXPECT_EQ(parent->GetChildPtr(1), nullptr);
            // Each pass resolves the entry once, so each must report it exactly once.
            EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1);
        }
        SetPersistentObjectLoader(previous);
        ASSERT_NE(disk.loaded, nullptr);
        Track(disk.loaded);
        EXPECT_EQ(parent->GetChildrenCount(), 1);
        EXPECT_EQ(parent->GetChildPtr(0), sibling);
        // The loaded child belongs where its own father reference says, not to the parent that
        // listed it.
        EXPECT_EQ(disk.loaded->GetParent(), father);
    }
}

TEST_F(TransformTest, DeepHierarchyFallsBackToTheIterativeWalk)
{
    const int kLevels = 40;
    std::vector<Transform*> chain;
    for (int i = 0; i < kLevels; ++i)
    {
        Transform* t = MakeTransform("L", i ? chain.back() : nullptr);
        // Positions, axes and scales vary from level to level, so leaving out or swapping levels
        // shows in the result.
        t->SetLocalPosition(Vector3f(0.1f * float(i % 3), 0.5f, -0.2f));
        t->SetLocalRotation(AxisAngle(Vector3f(1, float(i % 2), 0.5f), 7.0f));
        // Levels 0, 5, 10 and so on up to 35 are scaled by 1.01 on each axis; a uniform scale
        // keeps the whole chain free of shear.
        t->SetLocalScale(i % 5 == 0 ? Vector3f(1.01f, 1.01f, 1.01f) : Vector3f::one);
        chain.push_back(t);
    }
    Matrix4x4f expected = Matrix4x4f::Identity();
    for (Transform* t : chain)
    {
        Matrix4x4f local;
        t->GetLocalMatrix(local);
        // The root's matrix stands leftmost, so the product runs from the root to the leaf. It is
        // built from local matrices alone and does not depend on the cache.
        expected = expected * local;
    }

    Matrix4x4f fallback;
    // A single query on the leaf fills 1 + 30 + 1 = 32 matrices. Of the 40 levels, 8 to 39 are
    // then valid and 0 to 7 are not.
    chain.back()->GetLocalToWorldMatrix(fallback);
    ExpectMatrixNear(fallback, expected, 1e-4f);
    // The transform, its 30 nearest ancestors and the 31st one are cached; the rest are not.
    for (int i = 0; i < kLevels; ++i)
        EXPECT_EQ(chain[i]->IsMatrixValid(), i >= kLevels - 32) << "level " << i;

    // The same matrices through the cached path, filled from the root down.
    chain.front()->InvalidateCachedMatrices();
    Matrix4x4f cached;
    // Asked in this order, each level finds the matrix of its parent filled by the call before, so
    // the long walk is not needed.
    for (Transform* t : chain)
        t->GetLocalToWorldMatrix(cached);
    ExpectMatrixNear(cached, fallback, 1e-4f);
    // The leaf's own scale is one, so its kind can come only from the scaled levels above it.
    EXPECT_EQ(chain.back()->GetCachedMatrixKind(), int(kUniformScaleTransformKind));
}

TEST_F(TransformTest, ScaleSplitSeparatesNonUniformScale)
{
    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B", a);
    a->SetLocalScale(Vector3f(2, 2, 2));
    b->SetLocalScale(Vector3f(3, 3, 3));
    b->SetLocalPosition(Vector3f(1, 0, 0));
    Matrix4x4f m, n, full;
    float u = 0;
    // Uniform scales need no split: 2 and 3 multiply to the single factor 6, the first matrix is
    // the full one and the second stays the identity.
    EXPECT_EQ(b->ComputeMatrixWithScaleSplit(m, n, u), int(kUniformScaleTransformKind));
    b->GetLocalToWorldMatrix(full);
    ExpectMatrixNear(m, full, 1e-5f);
    ExpectMatrixNear(n, Matrix4x4f::Identity(), 0);
    EXPECT_FLOAT_EQ(u, 6.0f);

    a->SetLocalScale(Vector3f(1, 2, 1));
    a->SetLocalRotation(AxisAngle(Vector3f::zAxis, 30));
    // The scale in A is now unequal, so no single number can express it. The factor stays 1, the
    // first matrix holds rotation and translation without scale, and the second takes the rest, so
    // that their product is the full matrix again.
    EXPECT_EQ(b->ComputeMatrixWithScaleSplit(m, n, u), int(kNonUniformScaleTransformKind));
    EXPECT_FLOAT_EQ(u, 1.0f);
    Matrix4x4f tr;
    b->GetLocalToWorldMatrixNoScale(tr);
    ExpectMatrixNear(m, tr, 1e-5f);
    b->GetLocalToWorldMatrix(full);
    ExpectMatrixNear(m * n, full, 1e-4f);
    EXPECT_EQ(n[12], 0.0f);
}

TEST_F(TransformTest, ReparentingRefusesCyclesAndKeepsTheWorldPose)
{
    Transform* a = MakeTransform("A", nullptr, true);
    Transform* b = MakeTransform("B", a, true);
    Transform* c = MakeTransform("C", b, true);
    // Making a transform its own parent or the child of its own descendant would close a loop. The
    // call returns false and leaves the links as they were.
    EXPECT_FALSE(a->ChangeParent(a, 0));
    EXPECT_FALSE(a->ChangeParent(c, 0));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetChildrenCount(), 1);

    a->SetLocalPosition(Vector3f(1, 2, 3));
    a->SetLocalRotation(AxisAngle(Vector3f::xAxis, 40));
    a->SetLocalScale(Vector3f(2, 2, 2));
    Transform* other = MakeTransform("O", nullptr, true);
    other->SetLocalPosition(Vector3f(-4, 0, 1));
    other->SetLocalRotation(AxisAngle(Vector3f::yAxis, -70));

    RecordingComponent* onC = AddComponent<RecordingComponent>(&c->GetGameObject());
    RecordingComponent* onB = AddComponent<RecordingComponent>(&b->GetGameObject());
    onC->transformChanges.clear();
    Vector3f position = c->GetWorldPosition();
    Quaternionf rotation = c->GetWorldRotation();
    Vector3f lossy = c->GetLossyScale();
    // C has a world scale of 2, inherited from A, while the new parent has a scale of one. To keep
    // its world pose, C must take the factor 2, along with the position and rotation, into its
    // local values.
    EXPECT_TRUE(c->ChangeParent(other, Transform::kWorldPositionStays));
    ExpectVectorNear(c->GetWorldPosition(), position, 1e-4f);
    EXPECT_TRUE(CompareApproximately(c->GetWorldRotation(), rotation, 1e-4f));
    ExpectVectorNear(c->GetLossyScale(), lossy, 1e-4f);
    // Keeping the pose takes several steps, and C hears each one. The four masks combined, 2 | 1 |
    // 11 | 0x20, give 0x2B, which is what a plain move sends in one message.
    EXPECT_EQ(onC->transformChanges, (std::vector<int>{2, 1, 11, 0x20}));
    EXPECT_EQ(b->GetChildrenCount(), 0);
    EXPECT_EQ(other->GetChild(0).GetGameObjectPtr(), c->GetGameObjectPtr());

    // Without keeping the pose: one notification, the child hears it with bit 1 added.
    onB->transformChanges.clear();
    onC->transformChanges.clear();
    EXPECT_TRUE(c->ChangeParent(b, 0));
    EXPECT_TRUE(b->ChangeParent(other, 0));
    EXPECT_EQ(onB->transformChanges, (std::vector<int>{0x2B}));
    // The first entry comes from C's own move under B, the second from B's move, passed down. Bit
    // 1 is already part of 0x2B, so adding it for the child changes nothing.
    EXPECT_EQ(onC->transformChanges, (std::vector<int>{0x2B, 0x2B}));
    onC->transformChanges.clear();
    b->SetLocalRotation(AxisAngle(Vector3f::zAxis, 10));
    // A rotation sends 2 to the transform itself; its child hears 2 | 1 = 3.
    EXPECT_EQ(onC->transformChanges, (std::vector<int>{3}));
}

TEST_F(TransformTest, ReparentingUnderAnInactiveParentDeactivates)
{
    Transform* inactiveParent = MakeTransform("P");
    Transform* t = MakeTransform("T", nullptr, true);
    AddComponent<RecordingComponent>(&t->GetGameObject());
    // Drops whatever attaching to an active object has recorded, so that only the reparenting is
    // compared.
    SceneEvents().clear();
    EXPECT_TRUE(t->ChangeParent(inactiveParent, 0));
    // T was active until now; an inactive ancestor is enough to make it inactive in the hierarchy,
    // and its component is told once.
    EXPECT_FALSE(t->GetGameObject().IsActiveInHierarchy());
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"T:deactivate0"}));
}

TEST_F(TransformTest, RotationsAboutAxes)
{
    Transform* parent = MakeTransform("P");
    Transform* t = MakeTransform("T", parent);
    RecordingComponent* listener = AddComponent<RecordingComponent>(&t->GetGameObject());
    listener->transformChanges.clear();
    // A zero axis gives no direction to turn about, so the rotation stays and no notification goes
    // out.
    t->RotateAroundLocalAxis(Vector3f::zero, 1.0f);
    EXPECT_TRUE(listener->transformChanges.empty());
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());

    // The axis has length 2, yet the turn is exactly 90 degrees: its length must not affect the
    // angle.
    t->RotateAroundLocalAxis(Vector3f(0, 2, 0), kPI / 2);
    EXPECT_TRUE(CompareApproximately(t->GetLocalRotation(), AxisAngle(Vector3f::yAxis, 90), 1e-5f));
    EXPECT_EQ(listener->transformChanges, (std::vector<int>{2}));

    // About a world axis under a rotated parent.
    t->SetLocalRotation(Quaternionf::identity());
    parent->SetLocalRotation(AxisAngle(Vector3f::xAxis, 90));
    t->RotateAroundWorldAxis(Vector3f::yAxis, kPI / 2);
    // T starts with its parent's world rotation, 90 degrees about x. A turn about a world axis is
    // multiplied on the left; on the right it would turn about T's own axis.
    Quaternionf expected = AxisAngle(Vector3f::yAxis, 90) * AxisAngle(Vector3f::xAxis, 90);
    EXPECT_TRUE(CompareApproximately(t->GetWorldRotation(), expected, 1e-5f));

    // The world setter has to cope with zero quaternions as the local one does. The parent is a
    // root, so its world rotation is its local one and can be checked directly.
    t->SetWorldRotation(Quaternionf(0, 0, 0, 0));
    parent->SetWorldRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(parent->GetLocalRotation(), Quaternionf::identity());
}

TEST_F(TransformTest, PathSearchesBacktrackAndFollowParents)
{
    Transform* root = MakeTransform("Root", nullptr, true);
    Transform* a1 = MakeTransform("A", root, true);
    Transform* a2 = MakeTransform("A", root, true);
    Transform* b = MakeTransform("B", a2, true);
    MakeTransform("Hidden", root, false);
    MakeTransform("AB", root, true);

    EXPECT_EQ(root->FindChildByPath("A"), a1);
    // The first A has no child B, so the search must go back and try the second A.
    EXPECT_EQ(root->FindChildByPath("A/B"), b);
    EXPECT_EQ(root->FindChildByPath("A/C"), nullptr);
    // The root has no parent, so ".." leads nowhere.
    EXPECT_EQ(root->FindChildByPath(".."), nullptr);
    EXPECT_EQ(root->FindChildByPath("../A"), nullptr);
    EXPECT_EQ(a1->FindChildByPath(".."), root);
    // From the first A up to the root, then down again through the second A, which holds B.
    EXPECT_EQ(a1->FindChildByPath("../A/B"), b);
    // Two steps up from B reach the root, and there the first A in the list wins.
    EXPECT_EQ(b->FindChildByPath("../../A"), a1);
    // A child search meets inactive children too.
    EXPECT_NE(root->FindChildByPath("Hidden"), nullptr);

    EXPECT_EQ(FindGameObjectByPath("/Root"), root);
    EXPECT_EQ(FindGameObjectByPath("/Root/A/B"), b);
    // A leading slash ties the first name to a root object. Without it, as in the next call, the
    // name matches at a deeper level too.
    EXPECT_EQ(FindGameObjectByPath("/B"), nullptr);
    EXPECT_EQ(FindGameObjectByPath("B"), b);
    // Unlike the child search above, these global searches pass over inactive objects, with or
    // without a leading slash.
    EXPECT_EQ(FindGameObjectByPath("Hidden"), nullptr);
    EXPECT_EQ(FindGameObjectByPath("/Root/Hidden"), nullptr);
    EXPECT_EQ(FindGameObjectByPath("/"), nullptr);
    EXPECT_EQ(FindGameObjectByPath(""), nullptr);
    // With a leading slash even a child search starts from the roots, whatever transform it is
    // called on.
    EXPECT_EQ(a1->FindChildByPath("/Root/A/B"), b);
}

TEST_F(TransformTest, PathSearchesStopAtTheNestingLimit)
{
    Transform* root = MakeTransform("R");
    Transform* t = root;
    // One level more than the limit, so the longer path below fails because of the limit and not
    // for want of a child.
    for (int i = 0; i < kMaxPathSearchNesting + 1; ++i)
        t = MakeTransform("n", t);
    std::string path = "n";
    // Counting starts at 1 because the path already holds one name; the loop brings it to exactly
    // the limit.
    for (int i = 1; i < kMaxPathSearchNesting; ++i)
        path += "/n";
    Transform* found = root->FindChildByPath(path.c_str());
    ASSERT_NE(found, nullptr);
    // The depth of the root is 0, so the depth of the match equals the number of names in the
    // path.
    EXPECT_EQ(found->GetDepth(), kMaxPathSearchNesting);
    path += "/n";
    EXPECT_EQ(root->FindChildByPath(path.c_str()), nullptr);
}

TEST_F(TransformTest, ConsistencyCheckRepairsLinksAndValues)
{
    Transform* parent = MakeTransform("P");
    Transform* child = MakeTransform("C", parent);
    Transform* stranger = MakeTransform("S");
    // A child entry that points at a transform whose father is elsewhere, and one that cannot load.
    parent->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(stranger));
    TaggedObjectPointer<Transform> dead;
    // Negative IDs are not loaded from disk, so this entry cannot resolve to anything.
    dead.SetInstanceID(-123456);
    parent->GetChildrenInternal().push_back(dead);
    // A father that does not list its child.
    Transform* unlisted = MakeTransform("U");
    unlisted->GetParentInternal().SetPointer(parent);

    LogCapture log;
    Object* objects[] = {unlisted, parent};
    CheckConsistencyAfterLoad(objects, 2);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child can't be loaded"), 1);
    // Before the check the list was [C, S, dead entry]. S names no father and the dead entry has
    // no object, so both go; U names P as its father and is appended, giving [C, U].
    ASSERT_EQ(parent->GetChildrenCount(), 2);
    EXPECT_EQ(parent->GetChildPtr(0), child);
    EXPECT_EQ(parent->GetChildPtr(1), unlisted);

    Transform* broken = MakeTransform("N");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    broken->SetLocalPosition(Vector3f(nan, 1, inf));
    broken->SetLocalScale(Vector3f(-inf, 2, 2));
    // Each component that is not finite becomes 0 and its finite neighbours stay: (nan, 1, inf)
    // turns into (0, 1, 0) and (-inf, 2, 2) into (0, 2, 2).
    broken->CheckConsistency();
    EXPECT_EQ(broken->GetLocalPosition(), Vector3f(0, 1, 0));
    EXPECT_EQ(broken->GetLocalScale(), Vector3f(0, 2, 2));
}

TEST_F(TransformTest, ConsistencyCheckBreaksParentCycles)
{
    // Links as a corrupt file would leave them: A under B, B under A, and S under itself.
    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B");
    Transform* s = MakeTransform("S");
    a->GetParentInternal().SetPointer(b);
    b->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(a));
    b->GetParentInternal().SetPointer(a);
    a->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(b));
    s->GetParentInternal().SetPointer(s);
    s->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(s));

    LogCapture log;
    Object* objects[] = {a, b, s};
    CheckConsistencyAfterLoad(objects, 3);
    // A and B form one cycle and S another, hence two reports.
    EXPECT_EQ(log.Count("parent cycle"), 2);
    // A comes first in the batch and loses its father, so B keeps A as its own. B's child entry
    // for A no longer matches a father and goes too; S loses both of its links to itself.
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(a->GetChildrenCount(), 1);
    EXPECT_EQ(b->GetChildrenCount(), 0);
    EXPECT_EQ(s->GetParent(), nullptr);
    EXPECT_EQ(s->GetChildrenCount(), 0);

    // The walks end again.
    b->GetWorldPosition();
    a->GetGameObject().SetActiveFromScript(true);
    EXPECT_TRUE(b->GetGameObject().IsActiveInHierarchy());
    EXPECT_EQ(b->FindRootAncestor(), a);
}

TEST_F(TransformTest, ChildListCyclesAreCutBeforeAnythingIsAwoken)
{
    // Child lists that loop back while the fathers do not, on a game object
    // that does not list its transform: re-attaching it awakes the transform.
    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B", a);
    b->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(a));
    GameObject& go = a->GetGameObject();
    // The transform is the only component, at index 0. Removing it and then setting its game
    // object again leaves a transform that names an object which does not list it.
    go.RemoveComponentAtIndex(0);
    a->SetGameObjectInternal(&go);

    LogCapture log;
    Object* objects[] = {a, b, &go};
    // The loop in the child lists must be cut before the game object is repaired: awakening the
    // re-attached transform walks its children and would otherwise go from A to B and back to A
    // without end.
    CheckConsistencyAfterLoad(objects, 3);
    EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1);
    EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component Transform. Fixing."), 1);
    EXPECT_EQ(b->GetChildrenCount(), 0);
    EXPECT_EQ(TransformOf(&go), a);
    // Re-attached once, not added a second time.
    EXPECT_EQ(go.GetComponentCount(), 1);
}

TEST_F(TransformTest, ConsistencyCheckRunsOnTheMainThreadOnly)
{
    Transform* a = MakeTransform("A");
    a->GetParentInternal().SetPointer(a);
    LogCapture log;
    std::thread worker([&] {
        Object* objects[] = {a};
        CheckConsistencyAfterLoad(objects, 1);
    });
    worker.join();
    EXPECT_EQ(log.Count("must run on the main thread"), 1);
    // The refused check only reports; A is still its own father.
    EXPECT_EQ(a->GetParentInternal().Resolve(), a);
    // Cut by hand, so that TearDown does not destroy an object that is still its own father.
    a->GetParentInternal().SetPointer(nullptr);
}

namespace
{
class MapIDs : public GenerateIDFunctor
{
public:
    std::map<int, int> map;
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        // An ID outside the map comes back unchanged, so a reference to something that was not
        // copied keeps its target.
        auto it = map.find(instanceID);
        return it == map.end() ? instanceID : it->second;
    }
};
} // namespace

TEST_F(TransformTest, GameObjectWithTransformAndChildRoundTrips)
{
    GameObject* rootGO = MakeActiveGameObject("Root");
    GameObject* childGO = MakeActiveGameObject("Child", rootGO);
    rootGO->SetLayerIndex(9);
    rootGO->SetTagIndex(5);
    TransformOf(rootGO)->SetLocalPosition(Vector3f(1, 2, 3));
    TransformOf(childGO)->SetLocalRotation(AxisAngle(Vector3f::zAxis, 30));
    TransformOf(childGO)->SetLocalScale(Vector3f(1, 2, 3));

    // The casts further down rely on this order: game object, its transform, then the same for the
    // child.
    Object* sources[] = {rootGO, TransformOf(rootGO), childGO, TransformOf(childGO)};
    Object* copies[4];
    MapIDs remap;
    for (int i = 0; i < 4; ++i)
    {
        dynamic_array<uint8_t> bytes(kMemSerializationTemp);
        ASSERT_TRUE(WriteObjectToMemory(*sources[i], bytes, 0));
        copies[i] = Track(CreateObjectOfClass(sources[i]->GetClassIDOfInstance(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(copies[i], nullptr);
        ASSERT_TRUE(ReadObjectFromMemory(*copies[i], bytes, 0));
        // The copy has a new ID, while the references read into it still carry the IDs of the
        // originals; the map records which belongs to which.
        remap.map[sources[i]->GetInstanceID()] = copies[i]->GetInstanceID();
    }
    // A second loop, because references run both ways: the root's transform lists the child's and
    // the child's names the root's. The map must be complete before the first copy is remapped.
    for (Object* copy : copies)
    {
        ReferenceRemapTransfer transfer(0, true);
        transfer.SetGenerateIDFunctor(&remap);
        copy->TransferRemap(transfer);
    }
    LogCapture log;
    CheckConsistencyAfterLoad(copies, 4);
    // The remapped references already agree at both ends, so the check must find nothing to repair
    // or report.
    EXPECT_TRUE(log.Empty()) << log.Output();
    for (Object* copy : copies)
        copy->AwakeAfterLoad(kDidLoadFromDisk);

    GameObject* root = static_cast<GameObject*>(copies[0]);
    Transform* rootTransform = static_cast<Transform*>(copies[1]);
    GameObject* child = static_cast<GameObject*>(copies[2]);
    Transform* childTransform = static_cast<Transform*>(copies[3]);
    EXPECT_STREQ(root->GetName(), "Root");
    EXPECT_EQ(root->GetLayer(), 9u);
    EXPECT_EQ(root->GetTag(), 5);
    EXPECT_TRUE(root->IsSelfActive());
    ASSERT_EQ(root->GetComponentCount(), 1);
    EXPECT_EQ(root->GetComponentClassIDAtIndex(0), CLASS_Transform);
    EXPECT_EQ(root->GetComponentPtrAtIndex(0), rootTransform);
    EXPECT_EQ(rootTransform->GetGameObjectPtr(), root);
    EXPECT_EQ(childTransform->GetGameObjectPtr(), child);
    ASSERT_EQ(rootTransform->GetChildrenCount(), 1);
    EXPECT_EQ(rootTransform->GetChildPtr(0), childTransform);
    EXPECT_EQ(childTransform->GetParent(), rootTransform);
    EXPECT_EQ(rootTransform->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(childTransform->GetLocalRotation(), TransformOf(childGO)->GetLocalRotation());
    EXPECT_EQ(childTransform->GetScaleKind(), int(kNonUniformScaleTransformKind));
    EXPECT_TRUE(child->IsActiveInHierarchy());
    EXPECT_EQ(FindGameObjectByPath("/Root/Child"), TransformOf(childGO)); // the originals come first in the lists
}

TEST_F(TransformTest, SerializedLayoutOfGameObjectAndTransform)
{
    GameObject* go = MakeGameObject("Root");
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    ASSERT_TRUE(WriteObjectToMemory(*go, bytes, 0));
    // count, (class ID, reference), layer, name (length, "Root"), tag, active flag
    EXPECT_EQ(bytes.size(), size_t(4 + 12 + 4 + 8 + 2 + 1));
    // State only leaves out the component list, 4 + 12 bytes, so 31 bytes become 15. The array is
    // reused, and a size of 15 rather than 46 shows that a write replaces the old contents.
    ASSERT_TRUE(WriteObjectToMemory(*go, bytes, kTransferObjectStateOnly));
    EXPECT_EQ(bytes.size(), size_t(4 + 8 + 2 + 1));
    ASSERT_TRUE(WriteObjectToMemory(*TransformOf(go), bytes, kTransferObjectStateOnly));
    // Rotation takes four floats, position and scale three each: 16 + 12 + 12.
    EXPECT_EQ(bytes.size(), size_t(40));
    ASSERT_TRUE(WriteObjectToMemory(*TransformOf(go), bytes, 0));
    // The game object reference, the 40 bytes of state, the count of an empty child list and the
    // father reference: 60 bytes.
    EXPECT_EQ(bytes.size(), size_t(8 + 40 + 4 + 8));

    TypeTree tree;
    BuildObjectTypeTree(*go, tree, 0);
    EXPECT_EQ(tree.m_Type, "GameObject");
    EXPECT_EQ(tree.m_Version, 4);
    std::vector<std::string> names;
    for (const TypeTree& node : tree.m_Children)
        names.push_back(std::string(node.m_Name.c_str()) + ":" + node.m_Type.c_str());
    // The list is compared in order, so moving a field fails here just as adding or renaming one
    // does.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Component:vector", "m_Layer:UInt32", "m_Name:string", "m_Tag:UInt16",
                                               "m_IsActive:bool"}));
    const TypeTree* first = TypeTree::FindNodeByPath(tree, "m_Component.Array.data.first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Type, "SInt32");

    // The same tree is filled again; the exact comparison below also shows that no child of the
    // first build is left in it.
    BuildObjectTypeTree(*TransformOf(go), tree, 0);
    names.clear();
    for (const TypeTree& node : tree.m_Children)
        names.push_back(std::string(node.m_Name.c_str()) + ":" + node.m_Type.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_LocalRotation:Quaternionf",
                                               "m_LocalPosition:Vector3f", "m_LocalScale:Vector3f", "m_Children:vector",
                                               "m_Father:PPtr<Transform>"}));
    const TypeTree* x = TypeTree::FindNodeByPath(tree, "m_LocalPosition.x");
    ASSERT_NE(x, nullptr);
    // The mask has two bits, and comparing with the mask itself demands both; a test for non-zero
    // would pass with one.
    EXPECT_EQ(x->m_MetaFlag & 0x200800u, 0x200800u);
}
