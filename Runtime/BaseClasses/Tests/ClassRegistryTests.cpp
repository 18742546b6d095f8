/*
 * Tests the class registry: lookups between names, IDs and base classes, the registered engine
 * table, derived-class queries, and the callbacks run at start-up and shutdown, plus the bit set
 * helpers. The registry is shared by the process, so each test that uses it first makes sure the
 * engine classes are registered. The callback table is separate and short-lived: declarations fill
 * it, the initialisers, post-initialisers and clean-ups run from it in that order, and the
 * clean-ups free it.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Utilities/BitSet.h"

namespace
{
std::vector<int> ToVector(const dynamic_array<int>& a)
{
    return std::vector<int>(a.begin(), a.end());
}
} // namespace

TEST(ClassRegistry, NameAndIDLookups)
{
    EnsureEngineClassesRegistered();
    EXPECT_EQ(GetClassIDForName("GameObject"), 1);
    // Names match exactly, with no namespace prefix and no other case.
    EXPECT_EQ(GetClassIDForName("Rarod::GameObject"), -1);
    EXPECT_EQ(GetClassIDForName("gameobject"), -1);
    EXPECT_EQ(GetClassIDForNameString(std::string("MonoBehaviour")), 114);
    EXPECT_STREQ(GetClassNameForID(7), "");
    EXPECT_STREQ(GetClassNameForID(130), "NamedObject");
    EXPECT_EQ(FindClassRecord(7), nullptr);
    EXPECT_EQ(GetBaseClassID(18), 0);
    // 0 is the answer for a class directly under Object, for Object itself and for an unknown ID
    // such as 7. Only FindClassRecord tells these apart.
    EXPECT_EQ(GetBaseClassID(0), 0);
    EXPECT_EQ(GetBaseClassID(7), 0);
    // Registered bases skip the unregistered intermediate classes.
    EXPECT_EQ(GetBaseClassID(CLASS_MonoManager), CLASS_GlobalGameManager);
    EXPECT_EQ(GetBaseClassID(CLASS_WebCamTexture), CLASS_Texture);
}

TEST(ClassRegistry, RegistersTheEngineTableInOrder)
{
    EnsureEngineClassesRegistered();
    const EngineClassTableRow* rows = GetEngineClassTable();
    dynamic_array<int> all;
    CollectAllClassIDs(all);
    // An assertion that stops the test, because the loop below indexes the collected IDs by table
    // row.
    ASSERT_EQ(all.size(), size_t(kEngineClassTableSize));
    EXPECT_EQ(kEngineClassTableSize, 78);
    for (int i = 0; i < kEngineClassTableSize; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        if (i > 0)
        {
            EXPECT_LT(rows[i - 1].classID, rows[i].classID);
        }
        EXPECT_EQ(all[i], rows[i].classID);
        const ClassRecord* record = FindClassRecord(rows[i].classID);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, rows[i].name);
        EXPECT_EQ(record->isAbstract, rows[i].isAbstract);
        // The root has no base record, which the table writes as -1. GetBaseClassID gives 0 in the
        // same case.
        EXPECT_EQ(record->base ? record->base->classID : -1, rows[i].baseClassID);
        EXPECT_GT(record->size, 0);
    }
    // Spot checks against the fixed class IDs of serialized files.
    EXPECT_EQ(GetClassIDForName("Transform"), 4);
    EXPECT_EQ(GetClassIDForName("Motion"), 207);
    EXPECT_EQ(GetClassIDForName("ScriptingManager"), -1);
    EXPECT_EQ(GetClassIDForName("BaseVideoTexture"), -1);
    EXPECT_EQ(GetBaseClassID(CLASS_AnimationClip), CLASS_Motion);
    EXPECT_EQ(GetDerivationClassCount(), 221);
}

TEST(ClassRegistry, DerivedClassQueries)
{
    EnsureEngineClassesRegistered();
    dynamic_array<int> renderers;
    // The last argument leaves out abstract classes. 25 is the renderer class itself: it shows up
    // only in the second list, so the class asked about belongs to its own result unless it is
    // abstract.
    CollectDerivedClassIDs(CLASS_Renderer, renderers, true);
    EXPECT_EQ(ToVector(renderers), (std::vector<int>{23, 26, 96, 137, 199}));

    dynamic_array<int> withAbstract;
    CollectDerivedClassIDs(CLASS_Renderer, withAbstract, false);
    EXPECT_EQ(ToVector(withAbstract), (std::vector<int>{23, 25, 26, 96, 137, 199}));

    dynamic_array<int> colliders;
    CollectDerivedClassIDs(CLASS_Collider, colliders, true);
    EXPECT_EQ(ToVector(colliders), (std::vector<int>{64, 65, 135, 136}));

    // Besides ordinary chains, the rows fix the edges: a class derives from itself, a base does
    // not derive from its child, and a number without a record gives false on either side, even
    // when asked against Object.
    struct Case
    {
        int derived, base;
        bool expected;
    } cases[] = {
        {CLASS_MeshCollider, CLASS_Collider, true},   {CLASS_MeshCollider, CLASS_Component, true},
        {CLASS_MeshCollider, CLASS_Object, true},     {CLASS_MeshCollider, CLASS_MeshCollider, true},
        {CLASS_Collider, CLASS_MeshCollider, false},  {CLASS_GameObject, CLASS_Component, false},
        {CLASS_Cubemap, CLASS_Texture, true},         {CLASS_TimeManager, CLASS_GameManager, true},
        {CLASS_SceneSettings, CLASS_GlobalGameManager, false}, {CLASS_AudioSource, CLASS_Behaviour, true},
        {7, CLASS_Object, false},                     {CLASS_Transform, 7, false},
        {-1, CLASS_Object, false},                    {CLASS_Transform, 500, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDerivedFromClassID(c.derived, c.base), c.expected) << c.derived << " from " << c.base;
}

TEST(ClassRegistry, RegisteringAnIDTwiceKeepsTheFirst)
{
    EnsureEngineClassesRegistered();
    // The second registration is dropped whole: the ID keeps its name and base, and the new name
    // does not lead to the ID. The registry is thus unchanged for the tests that follow.
    RegisterObjectClass(CLASS_Transform, CLASS_Object, "NotTransform", 1, nullptr, true);
    EXPECT_STREQ(GetClassNameForID(CLASS_Transform), "Transform");
    EXPECT_EQ(GetClassIDForName("NotTransform"), -1);
    EXPECT_EQ(GetBaseClassID(CLASS_Transform), CLASS_Component);
}

namespace
{
std::vector<int>& CallOrder()
{
    static std::vector<int> order;
    return order;
}
// The callbacks take no arguments, so the number to record is part of the type. Its first digit is
// the phase and the rest the class ID: 2215 is the post-initialiser of class 215.
template <int N>
void Record()
{
    CallOrder().push_back(N);
}
} // namespace

TEST(ClassRegistry, CallbacksRunInAscendingClassIDAndDuplicatesReport)
{
    EnsureEngineClassesRegistered();
    CallOrder().clear();
    // 215 is declared before 210, so the ascending order expected below cannot come from the order
    // of declaration.
    SetClassCallbacks(215, nullptr, &Record<1215>, &Record<2215>, &Record<3215>);
    SetClassCallbacks(210, nullptr, &Record<1210>, nullptr, &Record<3210>);
    {
        LogCapture log;
        // The duplicate is reported once and then replaces the earlier set, so 9999 and 9998 must
        // never show up in the record.
        SetClassCallbacks(212, nullptr, &Record<9999>, nullptr, &Record<9998>);
        SetClassCallbacks(212, nullptr, &Record<1212>, nullptr, &Record<3212>);
        EXPECT_EQ(log.Count("ClassID: 212 is already registered. ClassID's have to be unique"), 1);
    }
    RunClassInitializers();
    RunClassPostInitializers();
    RunClassCleanups();
    // Clean-ups run in ascending class ID, not in reverse; the later set of 212 wins.
    EXPECT_EQ(CallOrder(), (std::vector<int>{1210, 1212, 1215, 2215, 3210, 3212, 3215}));

    // The table is freed: a new declaration starts a fresh table without a report.
    LogCapture log;
    SetClassCallbacks(212, nullptr, nullptr, nullptr, &Record<4212>);
    EXPECT_EQ(log.Count("already registered"), 0);
    CallOrder().clear();
    // Runs the new clean-up alone, which shows that nothing of the first table is left, and frees
    // this table too.
    RunClassCleanups();
    EXPECT_EQ(CallOrder(), (std::vector<int>{4212}));
}

TEST(BitSet, ResizeAssignAndWordLayout)
{
    dynamic_bitset bits;
    BitSetResize(bits, 40, false);
    EXPECT_EQ(bits.size(), 40u);
    // Blocks hold 32 bits, so 40 bits need two. Bit 33 is bit 1 of the second block, which makes
    // that block's value 2.
    EXPECT_EQ(bits.num_blocks(), 2u);
    EXPECT_EQ(bits.count(), 0u);
    BitSetAssignBit(bits, 0, true);
    BitSetAssignBit(bits, 33, true);
    EXPECT_EQ(bits.blocks()[0], 1u);
    EXPECT_EQ(bits.blocks()[1], 2u);
    BitSetAssignBit(bits, 0, false);
    EXPECT_FALSE(bits.test(0));
    EXPECT_TRUE(bits.test(33));
    // Growing with set bits fills only the new bits.
    BitSetResize(bits, 70, true);
    EXPECT_FALSE(bits.test(32));
    EXPECT_TRUE(bits.test(33));
    EXPECT_TRUE(bits.test(40));
    EXPECT_TRUE(bits.test(69));
    // Bits 40 to 69 are 30 new ones, and bit 33 was set before. Bits that already existed, such as
    // 32, are not filled.
    EXPECT_EQ(bits.count(), 31u);
    BitSetResize(bits, 34, false);
    EXPECT_EQ(bits.count(), 1u);
    // The cut to 34 bits stayed inside the second block. Growing back to 64 must not bring the old
    // ones above bit 33 to light, so shrinking has to clear what it cuts off.
    BitSetResize(bits, 64, false);
    EXPECT_EQ(bits.count(), 1u);
}

// Classes built in the core library register with their own factories through
// the engine table; the rest are known by ID and name only until theirs land.
TEST(ClassRegistry, CoreClassesOfTheTableHaveFactories)
{
    EnsureEngineClassesRegistered();
    const int withFactories[] = {1, 4, 47, 78, 98, 129, 141, 147};
    for (int classID : withFactories)
    {
        // Goes through the factory; the check of the class ID shows that each row is tied to the
        // factory of its own class and not to another's.
        Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(object, nullptr) << "class " << classID;
        EXPECT_EQ(object->GetClassIDOfInstance(), classID);
        DestroyObjectNow(object);
    }    // This executable does not link the scripting, webcam or camera (fonts)
    // libraries: their classes keep their rows only, known by ID, name and
    // base, without a factory; its list declares the input manager's
    // stand-in by name.
    for (int classID : {int(CLASS_MonoBehaviour), int(CLASS_MonoScript), int(CLASS_WebCamTexture), int(CLASS_Font)})
    {
        // The record must exist even though its factory is null, so the class can still be looked
        // up by ID and name.
        const ClassRecord* record = FindClassRecord(classID);
        ASSERT_NE(record, nullptr) << "class " << classID;
        EXPECT_EQ(record->factory, nullptr) << "class " << classID;
    }
    EXPECT_TRUE(IsPlaceholderManagerClass(CLASS_InputManager));
    EXPECT_FALSE(IsPlaceholderManagerClass(CLASS_TimeManager));
}
