// Levels whose stored hierarchy needs repair, loaded through the preload
// thread: the repairs happen on the main thread, after the read.
#include <atomic>
#include <chrono>
#include <mutex>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Instantiate.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/Tests/EngineStartupTestSupport.h"
#include "Runtime/Misc/Tests/GameObjectChainSupport.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadIdentity.h"

namespace
{
// Counts the missing-transform reports by the thread that made them. The log callback runs on
// whichever thread logs, so the counters are changed under the mutex.
struct ReportThreads
{
    std::mutex mutex;
    int onMain = 0;
    int elsewhere = 0;
};
ReportThreads g_Reports;

// A plain function with global state, because the log callback is passed as a function pointer.
// Messages other than the missing-transform report are ignored, so unrelated logging cannot
// disturb the counts.
void RecordReportThread(const std::string& message, const std::string&, int)
{
    if (message.find("Transform component could not be found on game object. Adding one!") == std::string::npos)
        return;
    std::lock_guard<std::mutex> lock(g_Reports.mutex);
    (CurrentThreadIsMainThread() ? g_Reports.onMain : g_Reports.elsewhere) += 1;
}

class LevelLoadRepairTest : public EngineStartupTest
{
protected:
    void TearDown() override
    {
        // The manager is destroyed before the base fixture takes down the engine state under it.
        DestroyPreloadManager();
        EngineStartupTest::TearDown();
    }
    static int CountLive(int classID)
    {
        dynamic_array<Object*> found;
        FindObjectsOfClass(classID, &found, false);
        return int(found.size());
    }
    // Frames until done() holds; false when it still does not after ten
    // minutes (a deep level in the sanitizer build on a busy machine takes
    // minutes, so the guard only stops a load that hangs).
    template <class Done>
    static bool FramesUntil(Done done)
    {
        // A steady clock keeps the limit independent of changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            PreloadManagerInstance().FrameUpdate();
            SleepSeconds(0.001);
        }
        // The condition is asked once more, so a load that completes in the very last frame before
        // the deadline still counts as done.
        return done();
    }
    // Runs the load's loading-thread part to its end, then the frames that
    // finish it on the main thread; between the two, check() runs.
    template <class Check>
    void LoadAdditive(const EngineString& level, Check check)
    {
        PreloadLevelOperation* op = LoadLevelAsync(level, "", 1, kLoadLevelAdditive, false);
        // Activation is held back before the first frame runs. Otherwise the load could go
        // straight on to its main-thread part and leave no moment for check() to look at the state
        // in between.
        op->SetMayActivateScene(false);
        // With activation held back, progress stops at 0.9, and reaching that value is the sign
        // that the reading part is over.
        const bool read = FramesUntil([op] { return op->Progress() >= 0.9f; });
        EXPECT_TRUE(read);
        // When the read does not complete in time, check() is left out, because its expectations
        // only make sense for a level that has been read.
        if (read)
        {
            check();
            op->SetMayActivateScene(true);
            EXPECT_TRUE(FramesUntil([op] { return op->IsFinished(); }));
        }
        // The reference is dropped only after the last lambda that uses the operation has run.
        op->DropReference();
        StopPreloadThread();
    }
};

TEST_F(LevelLoadRepairTest, AGameObjectWithoutATransformGetsOneOnTheMainThreadAfterTheRead)
{
    // MakeObject gives a game object with an empty component list, whereas
    // CreateGameObjectWithComponents would have added the transform that this level must lack.
    GameObject* go = static_cast<GameObject*>(MakeObject(CLASS_GameObject));
    go->SetName("Bare");
    EngineString level = WriteObjects("bare.level", {{go, 1}});
    const int transformsBefore = CountLive(CLASS_Transform);
    // The counters are global, so they are reset before the callback is installed.
    g_Reports.onMain = g_Reports.elsewhere = 0;
    SetLogMessageCallback(&RecordReportThread, true);

    LoadAdditive(level, [&] {
        // Read, not yet integrated: nothing made, nothing reported.
        EXPECT_EQ(CountLive(CLASS_Transform), transformsBefore);
        // The callback is still installed at this point, so the counters are read under its mutex.
        std::lock_guard<std::mutex> lock(g_Reports.mutex);
        EXPECT_EQ(g_Reports.onMain + g_Reports.elsewhere, 0);
    });
    SetLogMessageCallback(nullptr, true);

    // No lock is needed here: the callback has been removed and LoadAdditive has stopped the
    // preload thread. One report on the main thread and none elsewhere shows where the repair ran.
    EXPECT_EQ(g_Reports.onMain, 1);
    EXPECT_EQ(g_Reports.elsewhere, 0);
    dynamic_array<Object*> gameObjects;
    FindObjectsOfClass(CLASS_GameObject, &gameObjects, false);
    GameObject* loaded = nullptr;
    for (Object* o : gameObjects)
        if (std::string(o->GetName()) == "Bare")
            loaded = static_cast<GameObject*>(o);
    ASSERT_NE(loaded, nullptr);
    Transform* transform = loaded->QueryComponent<Transform>();
    ASSERT_NE(transform, nullptr);
    // The added transform must also point back at its game object, not just be listed by it.
    EXPECT_EQ(transform->GetGameObjectPtr(), loaded);
    EXPECT_EQ(CountLive(CLASS_Transform), transformsBefore + 1);
    DestroyObjectChecked(loaded);
    // The transform made by the repair belongs to the game object like a stored one, so destroying
    // the object brings the count back to where it started.
    EXPECT_EQ(CountLive(CLASS_Transform), transformsBefore);
}

// The chain consists of bare transforms without game objects, which keeps the file to one object
// per level of depth. A load that recursed once per level would need 100000 nested calls here.
TEST_F(LevelLoadRepairTest, AHundredThousandDeepTransformChainLoadsThroughThePreloadThread)
{
    const int kDepth = 100000;
    std::vector<Transform*> chain;
    chain.reserve(kDepth);
    for (int i = 0; i < kDepth; ++i)
    {
        Transform* t = static_cast<Transform*>(MakeObject(CLASS_Transform));
        t->SetDefaults();
        if (!chain.empty())
        {
            // Both directions of the link are written by hand, parent pointer and child entry.
            // With only one of them the stored hierarchy would be inconsistent, and the check for
            // an empty log could not hold.
            t->GetParentInternal().SetPointer(chain.back());
            chain.back()->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(t));
        }
        chain.push_back(t);
    }
    const EngineString path = Path("chain.level");
    // Local IDs start at 1, so chain[0], the root, is stored as 1 and the deepest transform as
    // 100000.
    for (int i = 0; i < kDepth; ++i)
        PersistentManagerInstance().MakeObjectPersistent(chain[i]->GetInstanceID(), path, i + 1);
    ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));
    // The originals are removed before the count below, so that only loaded transforms can raise
    // it.
    for (Transform* t : chain)
        DestroyObjectNowLocked(t);
    FreshPersistentManager();

    const int transformsBefore = CountLive(CLASS_Transform);
    LogCapture log;
    LoadAdditive(path, [] {});
    EXPECT_TRUE(log.Empty()) << log.Output();

    dynamic_array<Object*> transforms;
    FindObjectsOfClass(CLASS_Transform, &transforms, false);
    ASSERT_EQ(int(transforms.size()), transformsBefore + kDepth);
    // Exactly one root among the loaded transforms, and the chain is whole.
    Transform* root = nullptr;
    int roots = 0;
    for (Object* o : transforms)
    {
        Transform* t = static_cast<Transform*>(o);
        // Persistent transforms, those with a parent and those without children are passed over.
        // The last condition keeps a lone transform that has nothing to do with the chain from
        // being taken for its root.
        if (t->IsPersistent() || t->GetParent() != nullptr || t->GetChildrenCount() == 0)
            continue;
        root = t;
        ++roots;
    }
    ASSERT_EQ(roots, 1);
    std::vector<Transform*> loaded{root};
    // The walk goes down while there is exactly one child. A missing link or a branch ends it
    // early, and the length then falls short of kDepth.
    while (loaded.back()->GetChildrenCount() == 1)
        loaded.push_back(loaded.back()->GetChildPtr(0));
    EXPECT_EQ(int(loaded.size()), kDepth);
    // Leaf first: each transform is destroyed before its parent, so no destroyed parent is still
    // named by a live child.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        DestroyObjectNowLocked(*it);
}
} // namespace

namespace
{
// Returns the first live game object whose name matches exactly, or null. "Deep" therefore does
// not find an object called "DeepRoot".
GameObject* FindLiveGameObject(const char* name)
{
    dynamic_array<Object*> gameObjects;
    FindObjectsOfClass(CLASS_GameObject, &gameObjects, false);
    for (Object* o : gameObjects)
        if (std::string(o->GetName()) == name)
            return static_cast<GameObject*>(o);
    return nullptr;
}

// Looks at the type of each component object, not at the class ID in its list entry, so a
// transform listed under a wrong ID is still counted.
int CountTransformComponents(GameObject& go)
{
    int n = 0;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        n += dynamic_cast<Transform*>(go.GetComponentPtrAtIndex(i)) != nullptr;
    return n;
}
} // namespace

// "World" with two children, its transform taken off its component list
// (the transform still names it) or listed under another class ID.
TEST_F(LevelLoadRepairTest, ARepairedHierarchyLoadsAndIsDestroyedWithItsChildren)
{
    enum Damage
    {
        kTransformRemoved,
        kTransformRelabelled
    };
    // Each pass ends by destroying the loaded world, because the next one looks its objects up by
    // the same three names.
    for (Damage damage : {kTransformRemoved, kTransformRelabelled})
    {
        SCOPED_TRACE(damage == kTransformRemoved ? "removed" : "relabelled");
        GameObject* world = CreateGameObjectWithComponents("World", "Transform", nullptr);
        GameObject* marker = CreateGameObjectWithComponents("Marker", "Transform", nullptr);
        GameObject* creature = CreateGameObjectWithComponents("Creature", "Transform", nullptr);
        Transform* worldTransform = world->QueryComponent<Transform>();
        Transform* markerTransform = marker->QueryComponent<Transform>();
        Transform* creatureTransform = creature->QueryComponent<Transform>();
        markerTransform->ChangeParent(worldTransform, 0);
        creatureTransform->ChangeParent(worldTransform, 0);
        if (damage == kTransformRemoved)
        {
            // The transform is the only component, hence index 0. The back pointer is set again
            // afterwards so that the file holds a transform naming a game object that does not
            // list it.
            world->RemoveComponentAtIndex(0);
            worldTransform->SetGameObjectInternal(world);
        }
        const EngineString level = WriteObjects(damage == kTransformRemoved ? "removed.level" : "relabelled.level",
                                                {{world, 1},
                                                 {worldTransform, 2},
                                                 {marker, 3},
                                                 {markerTransform, 4},
                                                 {creature, 5},
                                                 {creatureTransform, 6}});
        if (damage == kTransformRelabelled)
        {
            // The first component entry's class ID, right after the entry count.
            SerializedFile* file = PersistentManagerInstance().SerializedFileForPath(level);
            ASSERT_NE(file, nullptr);
            // The four bytes skipped are the entry count at the start of the game object's data.
            // If the object began at byte 200, the class ID would be at 204. The offset is worked
            // out before the persistent manager is replaced, because it comes from that manager's
            // file object.
            const size_t at = size_t(file->FindEntry(1)->byteStart) + 4;
            FreshPersistentManager();
            FILE* f = fopen(level.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            const int32_t meshFilter = 33;
            fseek(f, long(at), SEEK_SET);
            int32_t stored = 0;
            // The old value is read first to prove that the offset really hits the transform's
            // class ID. Should the layout of a stored game object change, the test stops here
            // instead of damaging some other field.
            ASSERT_EQ(fread(&stored, 4, 1, f), 1u);
            EXPECT_EQ(stored, CLASS_Transform);
            // The read moved the position four bytes on, so it has to go back to overwrite the
            // same value. C also requires a positioning call between a read and a write on a
            // stream opened for update.
            fseek(f, long(at), SEEK_SET);
            fwrite(&meshFilter, 4, 1, f);
            fclose(f);
        }

        LogCapture log;
        LoadAdditive(level, [] {});
        if (damage == kTransformRemoved)
        {
            // Two separate repairs are expected: the game object finds no transform in its list
            // and gets a new one, and the stored transform finds that its game object does not
            // list it.
            EXPECT_EQ(log.Count("Transform component could not be found on game object. Adding one!"), 1);
            EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component Transform. Fixing."), 1);
        }
        else
            EXPECT_EQ(log.Count("Component (Transform) is listed as MeshFilter on the game object. Fixing!"), 1);

        GameObject* loadedWorld = FindLiveGameObject("World");
        GameObject* loadedMarker = FindLiveGameObject("Marker");
        GameObject* loadedCreature = FindLiveGameObject("Creature");
        ASSERT_TRUE(loadedWorld && loadedMarker && loadedCreature);
        // In the removed case the world ends up with the added transform and the stored one, which
        // makes two. In the relabelled case only the list entry was wrong, so there is still one.
        EXPECT_EQ(CountTransformComponents(*loadedWorld), damage == kTransformRemoved ? 2 : 1);
        EXPECT_EQ(loadedWorld->QueryComponent<Transform>()->GetGameObjectPtr(), loadedWorld);
        // The IDs are noted now because the pointers to the children must not be used once the
        // world is destroyed.
        const int markerID = loadedMarker->GetInstanceID();
        const int creatureID = loadedCreature->GetInstanceID();

        // The children hang off the world's stored transform: they go with it,
        // and the roots-first pass finds nothing left that names a freed object.
        DestroyObjectChecked(loadedWorld);
        EXPECT_EQ(FindObjectByInstanceID(markerID), nullptr);
        EXPECT_EQ(FindObjectByInstanceID(creatureID), nullptr);
        DestroyGameObjectsRootsFirst(true, false);
        EXPECT_EQ(FindLiveGameObject("World"), nullptr);
    }
}

// A damaged hierarchy where a game object is its own descendant (its second
// transform is a child of its first) is destroyed once, and the walk ends.
TEST_F(LevelLoadRepairTest, AGameObjectThatIsItsOwnDescendantIsDestroyedOnce)
{
    GameObject* go = CreateGameObjectWithComponents("Loop", "Transform", nullptr);
    Transform* first = go->QueryComponent<Transform>();
    Transform* second = static_cast<Transform*>(MakeObject(CLASS_Transform));
    second->SetDefaults();
    // The game object now lists two transforms. Linking the second below the first makes a walk
    // from the object through its children arrive at the same object again.
    go->AppendComponent(second);
    second->GetParentInternal().SetPointer(first);
    first->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(second));
    // IDs are kept instead of pointers, since all three objects are expected to be gone when they
    // are looked up.
    const int ids[3] = {go->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()};
    DestroyObjectChecked(go);
    for (int id : ids)
        EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
}

// A child whose transform wrongly lists its parent, loaded before that
// parent: the entry is checked once both ends are in memory, and the walks
// over the hierarchy end afterwards.
TEST_F(LevelLoadRepairTest, AChildListCycleAcrossTwoLoadsIsBrokenWithOneReport)
{
    GameObject* parent = CreateGameObjectWithComponents("Parent", "Transform", nullptr);
    GameObject* child = CreateGameObjectWithComponents("Child", "Transform", nullptr);
    Transform* parentTransform = parent->QueryComponent<Transform>();
    Transform* childTransform = child->QueryComponent<Transform>();
    childTransform->ChangeParent(parentTransform, 0);
    // The wrong entry is pushed directly into the list, past ChangeParent, so that parent and
    // child each list the other as a child.
    childTransform->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(parentTransform));
    const EngineString path =
        WriteObjects("cycle.assets", {{parent, 1}, {parentTransform, 2}, {child, 3}, {childTransform, 4}});

    PersistentManager& pm = PersistentManagerInstance();
    LogCapture log;
    // Local ID 4 is the child's transform, which is resolved first so that the parent named in its
    // child list is not in memory yet.
    Transform* loadedChild = PPtr<Transform>::FromInstanceID(pm.InstanceIDForPathAndLocalID(path, 4)).Resolve();
    ASSERT_NE(loadedChild, nullptr);
    const int parentTransformID = pm.InstanceIDForPathAndLocalID(path, 2);
    EXPECT_EQ(FindObjectByInstanceID(parentTransformID), nullptr); // the first load took the child only
    // The bad entry is still there, because it cannot be judged until the transform it names has
    // been loaded.
    EXPECT_EQ(loadedChild->GetChildrenInternal().size(), 1u);
    // Resolving the parent brings in the other end of the link, and with it the check that removes
    // the entry.
    Transform* loadedParent = PPtr<Transform>::FromInstanceID(parentTransformID).Resolve();
    ASSERT_NE(loadedParent, nullptr);
    // Just one report: the parent's own entry for the child is correct and stays, as the checks
    // below show.
    EXPECT_EQ(log.Count("CheckConsistency: Transform child has another parent"), 1) << log.Output();
    EXPECT_EQ(loadedChild->GetChildrenCount(), 0);
    ASSERT_EQ(loadedParent->GetChildrenCount(), 1);
    EXPECT_EQ(loadedParent->GetChildPtr(0), loadedChild);

    // A second capture for the walks alone, because the report expected above would make the first
    // one non-empty.
    LogCapture walks;
    loadedParent->SetLocalPosition(Vector3f(1, 2, 3));
    // The child's local position is at its default, so its world position equals the parent's (1,
    // 2, 3).
    EXPECT_EQ(loadedChild->GetWorldPosition(), Vector3f(1, 2, 3));
    // Copying walks the hierarchy as well, and the copy must come out as one parent with one
    // childless child.
    GameObject* copy = dynamic_cast<GameObject*>(InstantiateObjectCopy(loadedParent->GetGameObject()));
    ASSERT_NE(copy, nullptr);
    Transform* copyTransform = copy->QueryComponent<Transform>();
    ASSERT_EQ(copyTransform->GetChildrenCount(), 1);
    EXPECT_EQ(copyTransform->GetChildPtr(0)->GetChildrenCount(), 0);
    // Noted before the destruction, after which loadedChild is no longer valid.
    const int childID = loadedChild->GetInstanceID();
    DestroyObjectChecked(copy);
    DestroyObjectChecked(&loadedParent->GetGameObject());
    EXPECT_EQ(FindObjectByInstanceID(childID), nullptr);
    EXPECT_TRUE(walks.Empty()) << walks.Output();
}

// Depth costs heap, never stack: a chain of game objects as deep as a file
// makes it is loaded, moved, detached, copied and destroyed.
TEST_F(LevelLoadRepairTest, ATwoHundredThousandDeepChainOfGameObjectsIsMovedDetachedCopiedAndDestroyed)
{
    const int kDepth = 200000;
    // The inner block drops the vector of original objects once they are destroyed, so no stale
    // pointers stay in scope.
    const EngineString path = Path("deep.level");
    {
        const std::vector<Object*> objects = MakeGameObjectChain(kDepth, "DeepRoot", "Deep");
        for (size_t i = 0; i < objects.size(); ++i)
            PersistentManagerInstance().MakeObjectPersistent(objects[i]->GetInstanceID(), path, int(i + 1));
        ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));
        for (Object* o : objects)
            DestroyObjectNowLocked(o);
        FreshPersistentManager();
    }

    LogCapture log;
    LoadAdditive(path, [] {});
    GameObject* rootObject = FindLiveGameObject("DeepRoot");
    ASSERT_NE(rootObject, nullptr);
    Transform* root = rootObject->QueryComponent<Transform>();
    Transform* leaf = root;
    // Starts at 1 because the root is already the first of the 200000, which leaves 199999 steps
    // down to the leaf.
    for (int i = 1; i < kDepth; ++i)
    {
        ASSERT_EQ(leaf->GetChildrenCount(), 1) << i;
        leaf = leaf->GetChildPtr(0);
    }
    EXPECT_TRUE(leaf->GetGameObject().IsActiveInHierarchy());

    Matrix4x4f matrix;
    // Asking for the matrix fills the leaf's cached value. Without that, the check after the move
    // could not tell whether moving the root had invalidated it.
    leaf->GetLocalToWorldMatrix(matrix);
    ASSERT_TRUE(leaf->IsMatrixValid());
    root->SetLocalPosition(Vector3f(0, 1, 0));
    EXPECT_FALSE(leaf->IsMatrixValid());
    // Only the root has an offset, so (0, 1, 0) must arrive unchanged at the far end of the chain.
    EXPECT_EQ(leaf->GetWorldPosition(), Vector3f(0, 1, 0));

    GameObject* copy = dynamic_cast<GameObject*>(InstantiateObjectCopy(*rootObject));
    ASSERT_NE(copy, nullptr);
    // The copied root counts as one and each step down adds one, so a complete copy gives 200000.
    int copied = 1;
    for (Transform* t = copy->QueryComponent<Transform>(); t->GetChildrenCount() == 1; t = t->GetChildPtr(0))
        ++copied;
    EXPECT_EQ(copied, kDepth);

    // Detaching the root's children takes the rest of the chain along.
    Transform* first = root->GetChildPtr(0);
    ASSERT_TRUE(first->ChangeParent(nullptr, Transform::kWorldPositionStays));
    EXPECT_EQ(root->GetChildrenCount(), 0);
    // The leaf was not touched itself. Its root changes because the whole part below the old root
    // now hangs from first.
    EXPECT_EQ(leaf->FindRootAncestor(), first);
    // Deactivating the old root must no longer reach the leaf, while deactivating the new root a
    // few lines down must.
    rootObject->MakeInactive(kNormalDeactivate);
    EXPECT_TRUE(leaf->GetGameObject().IsActiveInHierarchy());
    first->GetGameObject().MakeInactive(kNormalDeactivate);
    EXPECT_FALSE(leaf->GetGameObject().IsActiveInHierarchy());

    const int leafID = leaf->GetInstanceID();
    // After the detaching there are three separate hierarchies: the copy, the chain under first
    // and the old root alone. Each has to be destroyed on its own.
    DestroyObjectChecked(copy);
    DestroyObjectChecked(&first->GetGameObject());
    DestroyObjectChecked(rootObject);
    EXPECT_EQ(FindObjectByInstanceID(leafID), nullptr);
    EXPECT_EQ(FindLiveGameObject("Deep"), nullptr);
    // This capture has been open since before the load, so none of the steps in between may have
    // logged anything.
    EXPECT_TRUE(log.Empty()) << log.Output();
}
