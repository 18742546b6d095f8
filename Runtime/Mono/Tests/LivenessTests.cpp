/*
 * These tests scan the managed heap for reachable objects, starting from static fields or from a
 * given root, and check what gets reported. A scan is begun with a class filter and a callback,
 * run from statics or a root, possibly several times, and then ended. Collect receives the reports
 * and keeps both the objects and the size of each batch. Objects that only native code refers to
 * are pinned by GC handles while a test builds and scans its graph.
 */
#include <algorithm>
#include <atomic>
#include <mono/metadata/profiler.h>
#include <mono/metadata/mono-gc.h>
#include "Runtime/Mono/Liveness.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"

namespace
{
// One entry in batches stands for one callback call, while objects joins the contents of all calls
// in order. Splitting and coverage can therefore be checked separately.
struct Finds
{
    std::vector<int> batches;
    std::vector<MonoObject*> objects;
};

// userData is the Finds pointer that was handed to LivenessScanBegin.
void Collect(MonoObject** objects, int count, void* userData)
{
    Finds& finds = *static_cast<Finds*>(userData);
    finds.batches.push_back(count);
    finds.objects.insert(finds.objects.end(), objects, objects + count);
}

bool Contains(const Finds& finds, MonoObject* object)
{
    return std::find(finds.objects.begin(), finds.objects.end(), object) != finds.objects.end();
}

MonoClass* EngineObjectClass()
{
    return FieldTestManager()->GetCommonClasses().Class(kCommonObject);
}

// count engine objects in a new object array, kept alive by a GC handle.
struct TwinArray
{
    explicit TwinArray(int count)
    {
        array = mono_array_new(mono_domain_get(), mono_get_object_class(), uintptr_t(count));
        // Pinning keeps the array from being freed or moved while native code holds its raw
        // pointer.
        handle = NewPinnedGCHandle(reinterpret_cast<MonoObject*>(array));
        for (int i = 0; i < count; ++i)
        {
            assets.push_back(MakeFieldTextAsset("x"));
            // mono_array_setref stores through the collector's write barrier, which a plain write
            // into the array would skip.
            mono_array_setref(array, i, ManagedWrapperOf(assets.back()));
        }
    }
    ~TwinArray()
    {
        // Freeing the handle only lets the array be collected; the native assets have to be
        // destroyed one by one.
        FreeGCHandle(handle);
        for (TextAsset* asset : assets)
            DestroyObjectNow(asset);
    }
    MonoArray* array;
    uint32_t handle;
    std::vector<TextAsset*> assets;
};
// Atomic because Mono may report a loaded vtable from whichever thread caused it.
std::atomic<int> g_StorageMade{0};
void CountStorage(MonoProfiler*, MonoVTable*)
{
    ++g_StorageMade;
}
} // namespace

// First in this file, so that it is the first scan of a run: a scan that made
// storage for unused classes (LivenessNeverInitialised) would show here.
TEST(LivenessScan, StaticsScanPreparesNoClassThatNothingUsed)
{
    FieldTestManager();
    // Static, so that repeating the test in one process does not install a second profiler and
    // count each vtable twice.
    static MonoProfilerHandle counter = [] {
        MonoProfilerHandle handle = mono_profiler_create(nullptr);
        mono_profiler_set_vtable_loaded_callback(handle, &CountStorage);
        return handle;
    }();
    (void)counter;
    // Reset after the set-up, whose own class loading would otherwise be counted.
    g_StorageMade = 0;
    Finds finds;
    LivenessState* state = LivenessScanBegin(EngineObjectClass(), 10, &Collect, &finds);
    LivenessScanFromStatics(state);
    LivenessScanEnd(state);
    EXPECT_EQ(0, g_StorageMade.load());
}

TEST(LivenessScan, FindsWhatOnlyAStaticHoldsAndNotWhatNothingHolds)
{
    FieldTestManager();
    TextAsset* held = MakeFieldTextAsset("held");
    TextAsset* loose = MakeFieldTextAsset("loose");
    MonoObject* heldTwin = ManagedWrapperOf(held);
    MonoObject* looseTwin = ManagedWrapperOf(loose); // only the engine's GC handle keeps it
    ScriptingInvocation hold = ScriptingInvocation::ByName("", "ScriptFieldHelpers", "Hold");
    hold.arguments.PushObject(heldTwin);
    ASSERT_TRUE(hold.Validate());
    hold.Call();

    Finds finds;
    LivenessState* state = LivenessScanBegin(EngineObjectClass(), 10, &Collect, &finds);
    EXPECT_EQ(1000, LivenessScanWorkCapacity(state));
    LivenessScanFromStatics(state);
    EXPECT_TRUE(Contains(finds, heldTwin));
    // A GC handle keeps the object alive for the collector, but a scan from statics does not treat
    // it as a root.
    EXPECT_FALSE(Contains(finds, looseTwin));
    for (MonoObject* found : finds.objects)
        EXPECT_TRUE(LivenessScanPassesFilter(found, EngineObjectClass()));

    // A later pass of the same scan does not report it again.
    const size_t count = finds.objects.size();
    TwinArray root(1);
    // Replaces the array's own twin, so the root leads only to an object that this scan has
    // already reported. An unchanged count then proves that marks last from one pass to the next.
    mono_array_setref(root.array, 0, heldTwin);
    LivenessScanFromRoot(reinterpret_cast<MonoObject*>(root.array), state);
    EXPECT_EQ(count, finds.objects.size());
    LivenessScanEnd(state);

    // The static lets go of the twin before its native object is destroyed, so later tests do not
    // find a dead one there.
    CallHelper("Clear");
    DestroyObjectNow(held);
    DestroyObjectNow(loose);
}

TEST(LivenessScan, StaticsOfTheCoreLibraryAreNotScanned)
{
    FieldTestManager();
    TextAsset* asset = MakeFieldTextAsset("console");
    MonoObject* twin = ManagedWrapperOf(asset);
    ScriptingInvocation hold = ScriptingInvocation::ByName("", "ScriptFieldHelpers", "HoldInCoreLibrary");
    hold.arguments.PushObject(twin);
    ASSERT_TRUE(hold.Validate());
    hold.Call();

    Finds finds;
    LivenessState* state = LivenessScanBegin(EngineObjectClass(), 10, &Collect, &finds);
    LivenessScanFromStatics(state);
    LivenessScanEnd(state);
    EXPECT_FALSE(Contains(finds, twin));

    // Without this the core library's static would keep the twin beyond the test.
    CallHelper("ReleaseCoreLibrary");
    DestroyObjectNow(asset);
}

TEST(LivenessScan, ReportsInBatchesOfSixtyFour)
{
    FieldTestManager();
    // The sizes cover an empty array, a single object, both sides of a full batch, and more than
    // two batches.
    for (int n : {0, 1, 64, 65, 130})
    {
        TwinArray root(n);
        if (n > 1)
            mono_array_setref(root.array, n - 1, mono_array_get(root.array, MonoObject*, 0)); // twice, reported once
        Finds finds;
        LivenessState* state = LivenessScanBegin(EngineObjectClass(), 10, &Collect, &finds);
        LivenessScanFromRoot(reinterpret_cast<MonoObject*>(root.array), state);
        LivenessScanEnd(state);
        const int distinct = n > 1 ? n - 1 : n;
        std::vector<int> expected;
        // For n = 130 the duplicate leaves 129 distinct objects, so the batches are 64, 64 and 1.
        // For n = 65 exactly one batch of 64 remains, and for n = 0 the callback must not be
        // called at all.
        for (int left = distinct; left > 0; left -= 64)
            expected.push_back(left < 64 ? left : 64);
        EXPECT_EQ(expected, finds.batches) << n;
    }
}

// 150,000 arrays of 64 elements, each holding the next in its first element:
// a walk that went one level deeper per drained stretch overflowed its stack.
TEST(LivenessScan, ADeepChainOfArraysIsWalkedToItsEnd)
{
    FieldTestManager();
    TextAsset* asset = MakeFieldTextAsset("deep");
    MonoObject* twin = ManagedWrapperOf(asset);
    MonoArray* root = mono_array_new(mono_domain_get(), mono_get_object_class(), 64);
    // Pinning the root is enough: each further array is reachable through the chain once it is
    // stored in the one before.
    const uint32_t keep = NewPinnedGCHandle(reinterpret_cast<MonoObject*>(root));
    MonoArray* link = root;
    for (int level = 0; level < 150000; ++level)
    {
        MonoArray* next = mono_array_new(mono_domain_get(), mono_get_object_class(), 64);
        mono_array_setref(link, 0, reinterpret_cast<MonoObject*>(next));
        link = next;
    }
    // The twin sits behind 150,001 arrays, so it is found only if the walk goes all the way.
    mono_array_setref(link, 0, twin);

    Finds finds;
    LivenessState* state = LivenessScanBegin(EngineObjectClass(), 10, &Collect, &finds);
    LivenessScanFromRoot(reinterpret_cast<MonoObject*>(root), state);
    LivenessScanEnd(state);
    // The arrays themselves are visited but fail the engine object filter, which leaves the twin
    // as the single result.
    EXPECT_EQ(std::vector<MonoObject*>{twin}, finds.objects);
    FreeGCHandle(keep);
    DestroyObjectNow(asset);
}

TEST(LivenessScan, TheRootIsNotReportedUnlessSomethingRefersToIt)
{
    FieldTestManager();
    MonoClass* nodeClass = FixtureClass("LivenessNode");
    MonoObject* root = mono_object_new(mono_domain_get(), nodeClass);
    MonoObject* next = mono_object_new(mono_domain_get(), nodeClass);
    MonoString* text = mono_string_new(mono_domain_get(), "payload");
    uint32_t keep[3] = {NewPinnedGCHandle(root), NewPinnedGCHandle(next), NewPinnedGCHandle((MonoObject*)text)};
    MonoClassField* nextField = mono_class_get_field_from_name(nodeClass, "next");
    MonoClassField* payloadField = mono_class_get_field_from_name(nodeClass, "payload");
    mono_field_set_value(root, nextField, next);
    mono_field_set_value(next, payloadField, text);

    Finds finds;
    // A null filter class lets objects of every class through, so the plain node and the string
    // are both reported.
    LivenessState* state = LivenessScanBegin(nullptr, 10, &Collect, &finds);
    LivenessScanFromRoot(root, state);
    LivenessScanEnd(state);
    // The comparison also fixes the order, with next before the string that it refers to.
    EXPECT_EQ((std::vector<MonoObject*>{next, (MonoObject*)text}), finds.objects);

    // A cycle back to the root reports it.
    mono_field_set_value(next, nextField, root);
    Finds cycle;
    // A fresh scan is needed, because the earlier state has ended and its marks would hide objects
    // already seen.
    state = LivenessScanBegin(nullptr, 10, &Collect, &cycle);
    LivenessScanFromRoot(root, state);
    LivenessScanEnd(state);
    EXPECT_TRUE(Contains(cycle, root));
    for (uint32_t h : keep)
        FreeGCHandle(h);
}

TEST(LivenessScan, StaticsRunNoStaticConstructorAndAllocateNothingManaged)
{
    FieldTestManager();
    // Warm the scan's own paths once.
    Finds warm;
    // Whatever the first scan sets up lazily is paid for here and stays out of the measurement
    // below.
    LivenessState* state = LivenessScanBegin(EngineObjectClass(), 10, &Collect, &warm);
    LivenessScanFromStatics(state);
    LivenessScanEnd(state);

    const int64_t used = mono_gc_get_used_size();
    Finds finds;
    state = LivenessScanBegin(EngineObjectClass(), 10, &Collect, &finds);
    LivenessScanFromStatics(state);
    LivenessScanEnd(state);
    // The results go into native vectors, so they do not count here; a managed allocation made by
    // the scan would.
    EXPECT_EQ(used, mono_gc_get_used_size());

    MonoClass* probe = FixtureClass("LivenessProbe");
    // Starts at 1, so a 0 afterwards must have been read from the field.
    MonoBoolean value = 1;
    // Getting the vtable and reading the static through it does not run the static constructor, so
    // the check cannot set off what it looks for.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), probe),
                                mono_class_get_field_from_name(probe, "cctorRan"), &value);
    EXPECT_EQ(0, value);
}

TEST(LivenessScan, ClassQueries)
{
    FieldTestManager();
    EXPECT_TRUE(ManagedClassIsAbstract(FixtureClass("LivenessHolder"))); // static classes are abstract
    EXPECT_FALSE(ManagedClassIsAbstract(FixtureClass("LivenessNode")));
    EXPECT_TRUE(ManagedClassIsInterfaceOrGenericParameter(mono_class_from_name(mono_get_corlib(), "System", "IDisposable")));
    EXPECT_FALSE(ManagedClassIsInterfaceOrGenericParameter(FixtureClass("LivenessNode")));
}
