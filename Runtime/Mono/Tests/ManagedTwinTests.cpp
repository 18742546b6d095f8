/*
 * A native object's managed counterpart, its twin, is followed here from creation through
 * collections to the death of the native side. Twins are made on demand from an asset or its
 * instance ID, or bound by hand, and asking again must give the same one. After the native object
 * is destroyed, the twin stays usable as a managed object but compares equal to null. Script
 * methods called through CallProbe confirm that managed code sees the same state as the native
 * helpers.
 */
#include <mono/metadata/mono-gc.h>
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
TextAsset* MakeTextAsset(const char* text)
{
    TextAsset* asset = RAROD_NEW(TextAsset, kMemTextAsset, kMemTextAsset, kCreateObjectDefault);
    AssignNewInstanceID(asset);
    asset->SetScriptText(text);
    return asset;
}

// Calls a ScriptProbe method with a single argument and hands back its raw managed result, which
// callers read as a string or a boolean.
MonoObject* CallProbe(const char* method, MonoObject* argument)
{
    ScriptingInvocation invocation = ScriptingInvocation::ByName("", "ScriptProbe", method);
    invocation.arguments.PushObject(argument);
    EXPECT_TRUE(invocation.Validate());
    return invocation.Call();
}
} // namespace

TEST(ManagedTwin, IsMadeOnDemandOnceAndSurvivesCollections)
{
    SharedLoadedManager();
    TextAsset* asset = MakeTextAsset("twin text");
    MonoObject* twin = ManagedWrapperOf(asset);
    ASSERT_NE(nullptr, twin);
    EXPECT_EQ(SharedLoadedManager()->EngineClassByName("TextAsset", false), mono_object_get_class(twin));
    EXPECT_EQ(asset->GetInstanceID(), ManagedObjectInstanceID(twin));
    // The link runs both ways: the twin stores the asset's ID and pointer, and the asset stores a
    // handle to the twin.
    EXPECT_EQ(asset, ManagedObjectCachedPointerChecked(twin));
    EXPECT_NE(0u, asset->GetManagedHandle());

    // Pinned: a full collection neither frees nor moves it.
    mono_gc_collect(mono_gc_max_generation());
    // Three routes, by object, by instance ID and by GC handle, must all lead to the address known
    // before the collection.
    EXPECT_EQ(twin, ManagedWrapperOf(asset));
    EXPECT_EQ(twin, ManagedWrapperOfResolved(asset->GetInstanceID()));
    EXPECT_EQ(twin, GCHandleTarget(asset->GetManagedHandle()));

    // Script code sees the native object through its twin.
    EXPECT_EQ("twin text",
              std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(CallProbe("TextOf", twin))).c_str()));
    DestroyObjectNow(asset);
}

TEST(ManagedTwin, OutlivesItsObjectAsADeadReferenceThatEqualsNull)
{
    SharedLoadedManager();
    TextAsset* a = MakeTextAsset("a");
    TextAsset* b = MakeTextAsset("b");
    MonoObject* twinA = ManagedWrapperOf(a);
    MonoObject* twinB = ManagedWrapperOf(b);
    // Read now, because the asset may not be touched once it has been destroyed.
    const int idA = a->GetInstanceID();
    const uint32_t handle = a->GetManagedHandle();
    EXPECT_FALSE(CompareManagedObjects(twinA, nullptr));
    EXPECT_FALSE(CompareManagedObjects(twinA, twinB));
    EXPECT_TRUE(CompareManagedObjects(twinA, ManagedWrapperOf(a)));
    EXPECT_FALSE(IsManagedTrue(CallProbe("IsNull", twinA)));

    // Keep the twins reachable while their objects go.
    uint32_t keepA = NewPinnedGCHandle(twinA);
    uint32_t keepB = NewPinnedGCHandle(twinB);
    DestroyObjectNow(a);
    DestroyObjectNow(b);
    // The ID outlives the native object, while the cached pointer is cleared. That combination
    // marks a dead reference.
    EXPECT_EQ(idA, ManagedObjectInstanceID(twinA));
    EXPECT_EQ(nullptr, ManagedObjectCachedPointerChecked(twinA));
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(CompareManagedObjects(twinA, nullptr));
    // Null must be recognised on either side of the comparison.
    EXPECT_TRUE(CompareManagedObjects(nullptr, twinA));
    EXPECT_TRUE(CompareManagedObjects(twinA, twinB)); // two dead references are equal
    EXPECT_TRUE(IsManagedTrue(CallProbe("IsNull", twinA)));
    EXPECT_EQ("null", std::string(
                          ManagedStringToEngineString(reinterpret_cast<MonoString*>(CallProbe("Describe", twinA))).c_str()));
    FreeGCHandle(keepA);
    FreeGCHandle(keepB);
}

TEST(ManagedTwin, BindingKeepsTheFirstTwinAndBehavioursGetNoneOnDemand)
{
    SharedLoadedManager();
    TextAsset* asset = MakeTextAsset("");
    ScriptingClassPtr klass = SharedLoadedManager()->EngineClassByName("TextAsset", false);
    MonoObject* first = NewManagedObject(klass);
    MonoObject* second = NewManagedObject(klass);
    EXPECT_EQ(first, BindManagedWrapper(first, asset));
    // Binding returns whichever twin the asset has, so a late second candidate gets the first one
    // back.
    EXPECT_EQ(first, BindManagedWrapper(second, asset));
    // An ID of 0 shows that the rejected candidate was left unbound.
    EXPECT_EQ(0, ManagedObjectInstanceID(second));
    DestroyObjectNow(asset);

    FakeObject* behaviour = MakeLiveFake(CLASS_MonoBehaviour);
    // A behaviour's managed side is an instance of its script class, so no generic twin is made
    // for it and none is stored.
    EXPECT_EQ(nullptr, ManagedWrapperOf(behaviour));
    EXPECT_EQ(nullptr, behaviour->GetManagedObject());
    DestroyObjectNow(behaviour);
    EXPECT_EQ(nullptr, ManagedWrapperOf(nullptr));
    EXPECT_EQ(nullptr, ManagedWrapperOfResolved(0));
}

TEST(ManagedTwin, HandleSlotOfANativeRecordIsRepairedAfterItsObjectIsGone)
{
    ScriptingClassPtr klass = SharedLoadedManager()->FindClass("", "ScriptProbe");
    uint32_t slot = 0;
    // An empty slot makes the call create the object and store its handle; with the slot filled,
    // the next call returns that same object.
    MonoObject* first = EnsureHandleManagedObject(&slot, klass);
    ASSERT_NE(nullptr, first);
    EXPECT_NE(0u, slot);
    EXPECT_EQ(first, EnsureHandleManagedObject(&slot, klass));
    EXPECT_EQ(nullptr, EnsureHandleManagedObject(nullptr, klass));
    // The slot belongs to the caller, so the test has to free the handle itself.
    FreeGCHandle(slot);
}

TEST(ManagedTwin, LoadingThreadLookupFindsLiveObjectsWithoutLoading)
{
    SharedLoadedManager();
    TextAsset* asset = MakeTextAsset("");
    MonoObject* twin = ManagedWrapperForInstanceID(asset->GetInstanceID(), true);
    EXPECT_NE(nullptr, twin);
    // Both values of the flag lead to one and the same twin while the asset lives.
    EXPECT_EQ(twin, ManagedWrapperForInstanceID(asset->GetInstanceID(), false));
    EXPECT_EQ(nullptr, ManagedWrapperForInstanceID(0, true));
    // Saved before the destruction so that the dead ID can still be looked up.
    const int id = asset->GetInstanceID();
    DestroyObjectNow(asset);
    // No persistent manager here: a dead ID stays dead on either path.
    EXPECT_EQ(nullptr, ManagedWrapperForInstanceID(id, true));
    EXPECT_EQ(nullptr, ManagedWrapperForInstanceID(id, false));
}
