// Clips and events as scripts see them: a clip made by its managed
// constructor is a live engine clip behind its twin, and an event's finaliser
// frees the engine record only when the event owns it.
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
// A fatal failure in SetUp keeps the test body from running, so no test looks up classes in an
// image that is not loaded.
class ManagedAnimation : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(EngineImage(), nullptr); }
};

// Sets the event's private ownership field directly. Mono takes the address of the value for a
// field of value type, hence `&owner`.
void SetOwnerWord(MonoObject* event, int32_t owner)
{
    MonoClassField* field = mono_class_get_field_from_name(EngineClass("AnimationEvent"), "m_Owner");
    ASSERT_NE(nullptr, field);
    mono_field_set_value(event, field, &owner);
}

// Calls the finaliser by hand, so the tests need not wait for a garbage collection. An exception
// comes back through the last argument and fails the test.
void RunFinaliser(MonoObject* event)
{
    MonoMethod* finaliser = mono_class_get_method_from_name(EngineClass("AnimationEvent"), "Finalize", 0);
    ASSERT_NE(nullptr, finaliser);
    MonoObject* exception = nullptr;
    mono_runtime_invoke(finaliser, event, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
}
} // namespace

TEST_F(ManagedAnimation, ConstructedClipIsALiveEngineClipBehindItsTwin)
{
    // mono_object_new only allocates; the constructor runs separately below, once the handle holds
    // the object.
    MonoObject* twin = mono_object_new(mono_domain_get(), EngineClass("AnimationClip"));
    // The handle keeps the twin alive and in place while native code uses its raw pointer.
    const uint32_t handle = NewPinnedGCHandle(twin);
    CallOn<void>("AnimationClip:.ctor ()", twin);
    AnimationClip* clip = dynamic_cast<AnimationClip*>(ManagedObjectToNative(twin));
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(clip, FindObjectByInstanceID(ManagedObjectInstanceID(twin)));
    EXPECT_EQ(twin, ManagedWrapperOf(clip));
    // A clip with no curves reports a length of 1, not 0.
    EXPECT_EQ(1.0f, CallOn<float>("AnimationClip:get_length ()", twin));

    // The last key lies at 0.75, which is the stop time expected below.
    const AnimationCurveFloat y = [] {
        KeyframeFloat keys[2] = {KeyframeFloat(0.0f, 1.0f), KeyframeFloat(0.75f, 2.0f)};
        AnimationCurveFloat curve;
        curve.SetKeys(keys, 2);
        return curve;
    }();
    clip->SetCurveByName("", CLASS_Transform, PPtr<MonoScript>(), "m_LocalScale.y", &y);
    EXPECT_EQ(0.75f, CallOn<float>("AnimationClip:get_stopTime ()", twin));
    EXPECT_EQ(60.0f, CallOn<float>("AnimationClip:get_frameRate ()", twin));

    // An event whose record the engine made: copied into the clip.
    MonoObject* event = mono_object_new(mono_domain_get(), EngineClass("AnimationEvent"));
    AnimationEvent* record = RAROD_NEW(AnimationEvent, kMemAnimation);
    record->time = 0.5f;
    record->functionName = "Step";
    *ManagedNativeSlot(event) = record;
    // The clip must hold its own event by the time the call returns; the record behind the managed
    // event is still ours to delete. The slot is cleared after that, so that no later finaliser
    // meets a dangling pointer.
    void* arguments[] = {event, nullptr};
    ManagedOutcome added = InvokeEngine("AnimationClip:AddEvent (RarodEngine.AnimationEvent)", twin, arguments);
    EXPECT_EQ("", added.exceptionClass);
    ASSERT_EQ(1u, clip->GetEvents().size());
    EXPECT_STREQ("Step", clip->GetEvents()[0].functionName.c_str());
    RAROD_DELETE(record, kMemAnimation);
    *ManagedNativeSlot(event) = nullptr;

    DestroyObjectNow(clip);
    FreeGCHandle(handle);
}

TEST_F(ManagedAnimation, EventFinaliserFreesOnlyAnOwnedRecord)
{
    BaseAllocator* allocator = GetEngineMemoryManager().GetAllocator(kMemAnimation);
    ASSERT_NE(nullptr, allocator);
    MonoObject* event = mono_object_new(mono_domain_get(), EngineClass("AnimationEvent"));
    const uint32_t handle = NewPinnedGCHandle(event);
    void** slot = ManagedNativeSlot(event);
    ASSERT_NE(nullptr, slot);
    // Counted before the record is made, so coming back to this number shows that everything
    // allocated from here on was freed.
    const int before = allocator->NumberOfAllocations();
    AnimationEvent* record = RAROD_NEW(AnimationEvent, kMemAnimation);
    // A long name gives the record a separate string buffer, so freeing it has to run the
    // destructor too.
    record->functionName = "a name too long for the short-string buffer";
    *slot = record;

    // Not owned: the record stays.
    RunFinaliser(event);
    EXPECT_EQ(record, *slot);

    // From here the event owns the record, so the next finaliser run must free it and clear the
    // slot.
    SetOwnerWord(event, 1);
    RunFinaliser(event);
    EXPECT_EQ(nullptr, *slot);
    EXPECT_EQ(before, allocator->NumberOfAllocations());
    // A second run on an empty slot must pass without an exception.
    RunFinaliser(event); // nothing left to free
    FreeGCHandle(handle);
}
