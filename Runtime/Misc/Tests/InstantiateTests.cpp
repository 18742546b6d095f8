/*
 * Tests copying live objects, along with the ID table and the block-wise memory writer, which are
 * tried on their own first. The cloning tests build a small hierarchy, copy it, and compare the
 * copy with its source through names, links and instance IDs. What ties them together is the
 * mapping from source IDs to clone IDs: a reference whose ID is in the table moves to the copy,
 * and any other keeps pointing to the original. Scripts and named assets, which take their own
 * paths through the copy, come last.
 */
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Misc/Instantiate.h"
#include "Runtime/Misc/Tests/ObjectOpsTestSupport.h"

namespace
{
// Finds a component by its exact class ID and casts without a check, so the caller must pass a
// type that fits the ID.
template <class T = StandInComponent> T* StandInOf(GameObject* go, int classID)
{
    return static_cast<T*>(go->FindComponentOfExactClass(classID));
}
} // namespace

TEST(TempRemapTable, KeepsPairsSortedAndFirstWins)
{
    TempRemapTable table;
    for (int key : {-10, 4, -30, 8, -20})
        table.Insert(key, key * 100);
    // The key is already there, so this value is dropped and 4 still maps to 400.
    table.Insert(4, 999);
    std::vector<int> keys;
    for (const TempRemapTable::Pair& p : table)
        keys.push_back(p.first);
    EXPECT_EQ(keys, (std::vector<int>{-30, -20, -10, 4, 8}));
    int clone = 0;
    EXPECT_TRUE(table.Find(4, clone));
    EXPECT_EQ(clone, 400);
    EXPECT_FALSE(table.Find(5, clone));
    EXPECT_FALSE(table.Find(0, clone));

    RemapFunctorTempRemapTable functor(table);
    EXPECT_EQ(functor.GenerateInstanceID(-20, 0x40), -2000);
    // -22 lies between two keys but is not one, and comes back unchanged. That is how references
    // to objects outside the copied set survive.
    EXPECT_EQ(functor.GenerateInstanceID(-22, 0), -22);
    EXPECT_EQ(functor.GenerateInstanceID(0, 0), 0);
}

TEST(BlockMemoryCacheWriter, BlocksStayPutAndAreTrimmedToTheSize)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    uint8_t* start;
    uint8_t* end;
    // Locking block 2 brings blocks 0 to 2 into being, which makes three, each of 256 bytes.
    writer.LockCacheBlock(2, &start, &end);
    EXPECT_EQ(end - start, 256);
    EXPECT_EQ(writer.GetBlockCount(), 3u);
    EXPECT_EQ(writer.GetLockCount(), 1);
    uint8_t* first = writer.GetBlocks()[0];
    writer.UnlockCacheBlock(2);
    // 300 bytes reach into the second block, so the third is released. The first must not move,
    // since callers hold raw pointers into it.
    EXPECT_TRUE(writer.CompleteWriting(300));
    EXPECT_EQ(writer.GetFileLength(), 300u);
    EXPECT_EQ(writer.GetBlockCount(), 2u);
    EXPECT_EQ(writer.GetBlocks()[0], first);
    EXPECT_TRUE(writer.CompleteWriting(512));
    // 512 bytes would fit exactly in two blocks, yet three are kept: the count is size / 256 + 1,
    // which also gives 2 for 300.
    EXPECT_EQ(writer.GetBlockCount(), 3u);
    EXPECT_EQ(writer.GetCacheSize(), 256);
    EXPECT_EQ(writer.GetPathName(), "MemoryStream");
    LogCapture log;
    // The data lies in separate blocks, so there is no single address to give. The call logs this
    // and returns null.
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(log.Count("GetAddressOfMemory called on CacheWriterBase which does not support it"), 1);
}

// Builds Player, Arm and Hand with references that point down the tree, up the tree and out of it,
// then clones through one component. The answer must be the matching component of the copy, with
// the whole hierarchy copied around it.
TEST_F(ObjectOpsTest, CloningAComponentClonesItsWholeGameObject)
{
    GameObject* shared = Make("Shared"); // outside the clone
    GameObject* player = Make("Player");
    GameObject* arm = Make("Arm", player);
    GameObject* hand = Make("Hand", arm);
    StandInBehaviour* light = static_cast<StandInBehaviour*>(Add(player, "Light"));
    StandInBehaviour* source = static_cast<StandInBehaviour*>(Add(player, "AudioSource"));
    StandInBehaviour* handSource = static_cast<StandInBehaviour*>(Add(hand, "AudioSource"));
    light->reference = PPtr<Object>(TransformOf(hand)); // inside
    light->number = 42;
    source->reference = PPtr<Object>(shared);    // outside
    handSource->reference = PPtr<Object>(light); // inside, up the tree
    TransformOf(arm)->SetLocalPosition(Vector3f(0, 1, 0));
    // Gives the source flags that the copy must not take over.
    player->SetHideFlags(kHideAndDontSave);

    Object* result = InstantiateObjectCopy(*source);
    StandInBehaviour* cloneSource = dynamic_cast<StandInBehaviour*>(result);
    ASSERT_NE(cloneSource, nullptr);
    ASSERT_NE(cloneSource, source);
    GameObject* clone = cloneSource->GetGameObjectPtr();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, player);
    EXPECT_STREQ(clone->GetName(), "Player(Clone)");
    EXPECT_STREQ(player->GetName(), "Player");
    EXPECT_EQ(ComponentNames(clone), ComponentNames(player));
    // The copy stands on its own as a root.
    EXPECT_EQ(TransformOf(clone)->GetParent(), nullptr);

    ASSERT_EQ(TransformOf(clone)->GetChildrenCount(), 1);
    GameObject* armClone = TransformOf(clone)->GetChildPtr(0)->GetGameObjectPtr();
    EXPECT_STREQ(armClone->GetName(), "Arm"); // only the root is renamed
    EXPECT_EQ(TransformOf(armClone)->GetParent(), TransformOf(clone));
    EXPECT_FLOAT_EQ(TransformOf(armClone)->GetLocalPosition().y, 1.0f);
    ASSERT_EQ(TransformOf(armClone)->GetChildrenCount(), 1);
    GameObject* handClone = TransformOf(armClone)->GetChildPtr(0)->GetGameObjectPtr();
    EXPECT_STREQ(handClone->GetName(), "Hand");
    EXPECT_NE(handClone, hand);

    // References inside the copied set point to the copies; outside stay shared.
    StandInBehaviour* lightClone = StandInOf<StandInBehaviour>(clone, CLASS_Light);
    EXPECT_EQ(lightClone->reference.GetInstanceID(), TransformOf(handClone)->GetInstanceID());
    EXPECT_EQ(lightClone->number, 42);
    EXPECT_EQ(cloneSource->reference.GetInstanceID(), shared->GetInstanceID());
    // This reference runs from the lowest object up to a component on the root, so remapping can't
    // depend on the order in which the objects were copied.
    EXPECT_EQ(StandInOf<StandInBehaviour>(handClone, CLASS_AudioSource)->reference.GetInstanceID(),
              lightClone->GetInstanceID());
    EXPECT_EQ(light->reference.GetInstanceID(), TransformOf(hand)->GetInstanceID()); // source untouched

    // Every clone ends with hide flags 0 and is awoken as made from code.
    for (GameObject* go : {clone, armClone, handClone})
    {
        EXPECT_EQ(go->GetHideFlags(), 0u);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            EXPECT_EQ(go->GetComponentPtrAtIndex(i)->GetHideFlags(), 0u);
    }
    EXPECT_EQ(lightClone->lastAwakeMode, int(kInstantiateOrCreateFromCodeAwakeFromLoad));
}

// The suffix is added to whatever the source is called, without looking for one already there.
TEST_F(ObjectOpsTest, CloneOfACloneGetsTheSuffixTwice)
{
    GameObject* player = Make("Player");
    GameObject* clone = dynamic_cast<GameObject*>(InstantiateObjectCopy(*player));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "Player(Clone)");
    GameObject* second = dynamic_cast<GameObject*>(InstantiateObjectCopy(*clone));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "Player(Clone)(Clone)");
    EXPECT_STREQ(clone->GetName(), "Player(Clone)");
}

// The clone of a child starts as a root at the given place. Root is moved to x = 10 so a mistake
// would show: under Root, world x = 1 would be a local x of -9.
TEST_F(ObjectOpsTest, PlacedCloneOfAChildHasNoParent)
{
    GameObject* root = Make("Root");
    GameObject* child = Make("Child", root);
    TransformOf(root)->SetWorldPosition(Vector3f(10, 0, 0));
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0, 0.5f, 0));
    GameObject* clone = dynamic_cast<GameObject*>(InstantiateObjectCopyAt(*child, Vector3f(1, 2, 3), rotation));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "Child(Clone)");
    Transform* t = TransformOf(clone);
    EXPECT_EQ(t->GetParent(), nullptr);
    EXPECT_EQ(TransformOf(root)->GetChildrenCount(), 1);
    EXPECT_FLOAT_EQ(t->GetLocalPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(t->GetLocalPosition().z, 3.0f);
    // A turn about the y axis has only y and w parts, so these two are enough to compare.
    EXPECT_NEAR(t->GetLocalRotation().y, rotation.y, 1e-5f);
    EXPECT_NEAR(t->GetLocalRotation().w, rotation.w, 1e-5f);
}

// Adds one empty entry and one with an ID that no object has to the child list. Both are passed
// over while the real child is still copied.
TEST_F(ObjectOpsTest, UnresolvableEntriesAreSkipped)
{
    GameObject* root = Make("Root");
    Make("Child", root);
    Add(root, "Light");
    // A component entry and a child entry that name objects that are gone.
    Transform* transform = TransformOf(root);
    transform->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>());
    TaggedObjectPointer<Transform> gone;
    gone.SetInstanceID(-999998);
    transform->GetChildrenInternal().push_back(gone);

    TempRemapTable table;
    Transform* cloneTransform = ProduceHierarchyCloneShells(*root, transform, table);
    ASSERT_NE(cloneTransform, nullptr);
    EXPECT_EQ(cloneTransform->GetChildrenCount(), 1);
    EXPECT_EQ(table.Size(), 5u); // two game objects, their transforms and the light
    // Takes the two made-up entries off the end again and keeps the real child at index 0.
    transform->GetChildrenInternal().resize_initialized(1);
}

TEST_F(ObjectOpsTest, ScriptsAreSetBeforeTheirFieldsAreRead)
{
    // The script world is global, so it starts afresh here without scripts from an earlier test.
    FakeScriptWorld::Get() = FakeScriptWorld();
    FakeScriptWorld::Install();
    FakeClass klass;
    klass.name = "Mover";
    FakeScript script;
    script.name = "Mover";
    script.klass = &klass;
    FakeScriptWorld::Get().scripts = {&script};

    GameObject* go = Make("Walker");
    StandInBehaviour* mover =
        static_cast<StandInBehaviour*>(AddComponentChecked(*go, CLASS_MonoBehaviour, AsScript(script), nullptr));
    ASSERT_NE(mover, nullptr);
    mover->number = 7;
    StandInBehaviour* clone = dynamic_cast<StandInBehaviour*>(InstantiateObjectCopy(*mover));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->script, &script);
    EXPECT_TRUE(clone->scriptSetBeforeRead);
    EXPECT_EQ(clone->number, 7);
    // A component answers with the name of its game object, which is where the suffix was added.
    EXPECT_STREQ(clone->GetName(), "Walker(Clone)");
}

namespace
{
// A named asset: the font's class is not in the core library.
class StandInFont : public NamedObject
{
  public:
    StandInFont(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDOfInstance() const override { return CLASS_Font; }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        return RAROD_NEW(StandInFont, label, label, mode);
    }
};
} // namespace

TEST_F(ObjectOpsTest, CloningAnAssetMakesOneObject)
{
    // The record outlives this test, so a factory set here stays in place. One that is already
    // there is left alone.
    ClassRecord* record = FindClassRecord(CLASS_Font);
    ASSERT_NE(record, nullptr);
    if (record->factory == nullptr)
        record->factory = &StandInFont::Produce;
    typedef StandInFont Font;
    Font* font = static_cast<Font*>(CreateObjectOfClass(CLASS_Font, 0, kMemBaseObject, kCreateObjectDefault));
    font->SetName("Arial");
    font->SetHideFlags(kDontSave);
    const int before = GetLiveObjectCount();
    Font* copy = dynamic_cast<Font*>(InstantiateObjectCopy(*font));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, font);
    // Exactly one more object: an asset has no game object or hierarchy to bring along, unlike a
    // component.
    EXPECT_EQ(GetLiveObjectCount(), before + 1);
    EXPECT_STREQ(copy->GetName(), "Arial(Clone)");
    EXPECT_EQ(copy->GetHideFlags(), 0u);
    EXPECT_STREQ(font->GetName(), "Arial");
}
