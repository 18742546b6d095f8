/*
 * Checks how AnimationClip stores curves and events, caches its time range, tells others of
 * changes, copies part of another clip and serializes its records. The fixture registers a message
 * handler and a clip-changed callback, and both write to function-local statics that the tests
 * read back after acting on a clip. Those statics outlive a single test, so they are cleared in
 * SetUp, again once a watched clip is built, and by tests between steps. Clips made through the
 * fixture are kept in a list and destroyed in TearDown, while the callback and the message
 * registry still exist.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
// The handler is a plain function with no access to the fixture, so the count lives in a static.
// It is handed out by reference so that a test can restart it by assigning 0.
int& Notified()
{
    static int count = 0;
    return count;
}

// The receiving object is ignored, so this counts deliveries to any clip, not just to the watching
// one.
void OnDidModifyMotion(Object*, int, MessageData&)
{
    ++Notified();
}

struct ClipChange
{
    AnimationClip* clip;
    size_t states;
    // Read inside the callback, so it shows what a listener sees at that moment and not what the
    // clip reports once the whole change is over.
    std::pair<float, float> rangeSeen;
};

std::vector<ClipChange>& Changes()
{
    static std::vector<ClipChange> changes;
    return changes;
}

// A clip being destroyed calls this with a null clip, and the range is then recorded as (0, 0).
// The states are counted at once, because the list may be emptied after the callback returns.
void RecordClipChange(AnimationClip* clip, AnimationClip::StateList& states)
{
    Changes().push_back({clip, states.size_slow(), clip ? clip->GetRange() : std::make_pair(0.0f, 0.0f)});
}

// Each pair is a key's time and value.
AnimationCurveFloat FloatCurveOf(std::initializer_list<std::pair<float, float>> keys)
{
    std::vector<KeyframeFloat> k;
    for (const auto& key : keys)
        k.push_back(KeyframeFloat(key.first, key.second));
    AnimationCurveFloat curve;
    curve.SetKeys(k.data(), int(k.size()));
    return curve;
}

// T cannot be deduced from a nested brace list, so callers name it, as in
// CurveOf<Vector3f>({{2.0f, ...}}).
template <class T>
AnimationCurve<T> CurveOf(std::initializer_list<std::pair<float, T>> keys)
{
    std::vector<Keyframe<T>> k;
    for (const auto& key : keys)
        k.push_back(Keyframe<T>(key.first, key.second));
    AnimationCurve<T> curve;
    curve.SetKeys(k.data(), int(k.size()));
    return curve;
}

AnimationEvent EventAt(float time, const char* name)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = name;
    return event;
}

// Clips made live, a user linked to each that counts "OnDidModifyMotion",
// and the clip-changed callback recording what it saw.
class AnimationClipTest : public testing::Test
{
protected:
    // The order matters: the registry has to exist before the handler is registered, and the
    // tables are built after that so that they include it. The statics are cleared last because an
    // earlier test may have left entries in them.
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        CreateMessageRegistry();
        RegisterMessageHandler(CLASS_AnimationClip, kDidModifyMotion, &OnDidModifyMotion, 0);
        BuildMessageTables();
        SetClipChangedCallback(&RecordClipChange);
        Notified() = 0;
        Changes().clear();
    }
    // Destroying a clip calls the clip-changed callback and messages its users, so the clips go
    // first and the callback and the registry after them. The clips go in the order they were
    // made, which destroys a watched clip while the m_User it messages is still alive.
    void TearDown() override
    {
        for (AnimationClip* clip : m_Clips)
            DestroyObjectNow(clip);
        SetClipChangedCallback(nullptr);
        DestroyMessageRegistry();
    }

    // Gives the clip an instance ID before waking it and records it for TearDown. A test that
    // destroys such a clip itself must first take it out of m_Clips, or it would be destroyed
    // twice.
    AnimationClip* MakeClip()
    {
        AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
        AssignNewInstanceID(clip);
        clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Clips.push_back(clip);
        return clip;
    }
    // A clip whose users include a second clip, which answers the message.
    AnimationClip* MakeWatchedClip()
    {
        AnimationClip* clip = MakeClip();
        m_User = MakeClip();
        m_Node = std::make_unique<BackRefNode>(m_User);
        clip->GetUsers().AddUser(*m_Node);
        // Waking a clip reports a change, so making the two clips has already left entries in
        // Changes(). Clearing here lets a test count from its own first action.
        Notified() = 0;
        Changes().clear();
        return clip;
    }

    // Owns the clips; the pointers that tests hold are only borrowed.
    std::vector<AnimationClip*> m_Clips;
    AnimationClip* m_User = nullptr;
    // Links m_User into the watched clip's user list. It has to stay alive as long as the
    // notifications are expected, hence a member and not a local of MakeWatchedClip.
    std::unique_ptr<BackRefNode> m_Node;
};
} // namespace

TEST_F(AnimationClipTest, ClassesDefaultsAndTheOldCompressionName)
{
    const ClassRecord* motion = FindClassRecord(CLASS_Motion);
    ASSERT_NE(nullptr, motion);
    EXPECT_TRUE(motion->isAbstract);
    EXPECT_EQ(CLASS_NamedObject, motion->base->classID);
    const ClassRecord* clipClass = FindClassRecord(CLASS_AnimationClip);
    ASSERT_NE(nullptr, clipClass);
    EXPECT_EQ(CLASS_Motion, clipClass->base->classID);
    ASSERT_NE(nullptr, clipClass->factory);

    // Made through the class record's factory and not MakeClip, to show that the registered
    // factory yields a real AnimationClip. It is given an ID and added to m_Clips by hand so that
    // TearDown destroys it like the others.
    Object* made = clipClass->factory(kMemAnimation, kCreateObjectDefault);
    AnimationClip* clip = dynamic_cast<AnimationClip*>(made);
    ASSERT_NE(nullptr, clip);
    AssignNewInstanceID(clip);
    m_Clips.push_back(clip);
    EXPECT_EQ(CLASS_AnimationClip, clip->GetClassIDOfInstance());
    EXPECT_EQ(60.0f, clip->GetSampleRate());
    EXPECT_FALSE(clip->GetCompressed());
    EXPECT_EQ(0, clip->GetWrapMode());
    EXPECT_TRUE(clip->IsLegacy());
    EXPECT_FALSE(clip->IsHumanMotion());
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), clip->GetBounds());
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    EXPECT_EQ(0u, clip->GetMuscleClipSize());
    clip->SetAnimationType(AnimationClip::kHumanoid);
    EXPECT_TRUE(clip->IsHumanMotion());

    // The rename table is looked up after the class initializers have run. Its key is the type and
    // the current field name, and its value is the set of older names accepted for that field.
    RunClassInitializers();
    const auto& renames = GetTransferNameConversions().GetFieldRenames();
    auto found = renames.find(std::make_pair("AnimationClip", "m_Compressed"));
    ASSERT_NE(renames.end(), found);
    EXPECT_EQ(1u, found->second.count("m_UseCompression"));
}

TEST_F(AnimationClipTest, RangeOverCurvesAndEventsIsCachedUntilAChange)
{
    AnimationClip* clip = MakeClip();
    // With no keys and no events the range falls back to (0, 1) and not to an empty span. This
    // call also fills the cache that the next step relies on.
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->GetRange());
    // Cached: a list filled behind the clip's back is not seen.
    Vector3Curve late;
    late.curve = CurveOf<Vector3f>({{2.0f, Vector3f(0, 0, 0)}, {5.0f, Vector3f(1, 1, 1)}});
    clip->GetPositionCurves().push_back(late);
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->GetRange());
    // Code that edits the lists through the accessors must call this afterwards; it drops the
    // cached range, so the next GetRange finds the keys at 2 and 5.
    clip->ClipWasModified();
    EXPECT_EQ(std::make_pair(2.0f, 5.0f), clip->GetRange());

    // Curves without keys count for nothing.
    clip->ClearCurves();
    clip->GetRotationCurves().emplace_back();
    clip->ClipWasModified();
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->GetRange());

    // Events alone, and events widening curves.
    clip->ClearCurves();
    // AddEventSorted drops the cached range by itself, so no ClipWasModified is needed here. With
    // no curves the range runs from the first event to the last.
    clip->AddEventSorted(EventAt(3.0f, "late"));
    clip->AddEventSorted(EventAt(0.25f, "early"));
    EXPECT_EQ(std::make_pair(0.25f, 3.0f), clip->GetRange());
    // The range is the union of curves and events: keys at 0.5 and 2 lie inside the events' 0.25
    // to 3, so adding them changes nothing.
    const AnimationCurveFloat x = FloatCurveOf({{0.5f, 0}, {2.0f, 1}});
    clip->SetCurveByName("a", CLASS_Transform, PPtr<MonoScript>(), "m_LocalPosition.x", &x);
    EXPECT_EQ(std::make_pair(0.25f, 3.0f), clip->GetRange());
    // ClearCurves removes curves only; the two events stay and still set the range.
    clip->ClearCurves();
    EXPECT_EQ(2u, clip->GetEvents().size());
    EXPECT_EQ(std::make_pair(0.25f, 3.0f), clip->GetRange());
}

TEST_F(AnimationClipTest, EventsGoBeforeThoseOfTheSameTime)
{
    AnimationClip* clip = MakeWatchedClip();
    clip->AddEventSorted(EventAt(1.0f, "a"));
    clip->AddEventSorted(EventAt(2.0f, "b"));
    clip->AddEventSorted(EventAt(1.0f, "c"));
    clip->AddEventSorted(EventAt(0.0f, "d"));
    std::string order;
    for (const AnimationEvent& event : clip->GetEvents())
        order += event.functionName.c_str();
    // The list grows as a, then ab. The second event at time 1 goes in front of the first, giving
    // cab, and the one at time 0 goes to the front, giving dcab.
    EXPECT_EQ("dcab", order);
    EXPECT_EQ(4, Notified());
}

TEST_F(AnimationClipTest, SetCurveByNameWritesComponentsAndReportsBadNames)
{
    AnimationClip* clip = MakeWatchedClip();
    const AnimationCurveFloat w = FloatCurveOf({{0.0f, 0.5f}, {1.0f, 1.0f}});
    const PPtr<MonoScript> none;

    // Naming one component creates a whole quaternion curve. The named component takes the float
    // keys and the others are 0, with no normalizing, so the key of 0.5 becomes (0, 0, 0, 0.5).
    clip->SetCurveByName("arm", CLASS_Transform, none, "m_LocalRotation.w", &w);
    ASSERT_EQ(1u, clip->GetRotationCurves().size());
    const QuaternionCurve& rotation = clip->GetRotationCurves()[0];
    EXPECT_STREQ("arm", rotation.path.c_str());
    EXPECT_EQ(0, rotation.keyHash);
    ASSERT_EQ(2, rotation.curve.GetKeyCount());
    EXPECT_EQ(Quaternionf(0, 0, 0, 0.5f), rotation.curve.GetKey(0).value);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1.0f), rotation.curve.GetKey(1).value);

    // The name without its m_ and with a small l reaches the same position set as
    // m_LocalPosition.x.
    clip->SetCurveByName("leg", CLASS_Transform, none, "localPosition.x", &w);
    ASSERT_EQ(1u, clip->GetPositionCurves().size());
    EXPECT_EQ(Vector3f(1.0f, 0, 0), clip->GetPositionCurves()[0].curve.GetKey(1).value);
    EXPECT_EQ(2, Notified());

    // A null report means that nothing may be logged. The bad component in the first row is
    // noticed only after the record has been made, so it both logs and notifies. Removing a single
    // component is refused before anything changes, even for scale, where the clip has no curve at
    // all. Removing a whole curve that does not exist is silent and notifies nobody.
    struct Case
    {
        const char* path;
        const char* property;
        bool withCurve;
        const char* report;
        int notifications;
    } cases[] = {
        {"new", "m_LocalPosition.w", true, "Can't assign curve because m_LocalPosition.w is not a valid Transform property.", 1},
        {"arm", "m_LocalRotation.x", false,
         "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation curve "
         "with m_LocalRotation.",
         0},
        {"leg", "localPosition.y", false,
         "Can't remove individual position animation curve localPosition.y you must remove the entire animation curve "
         "with m_LocalPosition.",
         0},
        {"leg", "m_LocalScale.z", false,
         "Can't remove individual scale animation curve m_LocalScale.z you must remove the entire animation curve with "
         "m_LocalScale.",
         0},
        {"nowhere", "m_LocalScale", false, nullptr, 0},
        {"nowhere", "m_IsActive", false, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.property);
        // The count and the log capture start anew for each row, so one row's messages cannot
        // satisfy the next row's expectations.
        Notified() = 0;
        LogCapture log;
        clip->SetCurveByName(c.path, CLASS_Transform, none, c.property, c.withCurve ? &w : nullptr);
        if (c.report != nullptr)
            EXPECT_EQ(1, log.Count(c.report));
        else
            EXPECT_TRUE(log.Empty());
        EXPECT_EQ(c.notifications, Notified());
    }
    // The refused name left a record without keys for its new path.
    ASSERT_EQ(2u, clip->GetPositionCurves().size());
    EXPECT_STREQ("new", clip->GetPositionCurves()[1].path.c_str());
    EXPECT_EQ(0, clip->GetPositionCurves()[1].curve.GetKeyCount());
    EXPECT_EQ(1u, clip->GetRotationCurves().size());

    // Without a component suffix, a null curve removes the whole record for that path, under
    // either spelling of the name. Only "leg" matches the second call, so the keyless "new" record
    // moves down to index 0. Each removal notifies once.
    Notified() = 0;
    clip->SetCurveByName("arm", CLASS_Transform, none, "m_LocalRotation", nullptr);
    EXPECT_TRUE(clip->GetRotationCurves().empty());
    clip->SetCurveByName("leg", CLASS_Transform, none, "localPosition", nullptr);
    ASSERT_EQ(1u, clip->GetPositionCurves().size());
    EXPECT_STREQ("new", clip->GetPositionCurves()[0].path.c_str());
    EXPECT_EQ(2, Notified());

    Notified() = 0;
    LogCapture log;
    // The class is checked before the property name is acted on, so even a valid rotation
    // component leaves no record and sends no notification.
    clip->SetCurveByName("arm", -1, none, "m_LocalRotation.x", &w);
    EXPECT_EQ(1, log.Count("Can't assign curve because the type does not inherit from Component."));
    EXPECT_EQ(0, Notified());
    EXPECT_TRUE(clip->GetRotationCurves().empty());
}

// Two records that agree in class, path and property still stay apart when their scripts differ.
// Setting an existing combination replaces its curve in place, and passing null erases just that
// record.
TEST_F(AnimationClipTest, FloatCurvesAreKeyedByClassPathPropertyAndScript)
{
    AnimationClip* clip = MakeClip();
    const AnimationCurveFloat a = FloatCurveOf({{0.0f, 1.0f}, {1.0f, 2.0f}});
    AnimationCurveFloat b = FloatCurveOf({{0.0f, 5.0f}});
    b.SetPostInfinity(kCurveWrapRepeat);
    // The IDs 10 and 12 serve as labels that tell below which record sits at which index.
    const PPtr<MonoScript> scriptA = PPtr<MonoScript>::FromInstanceID(10);
    const PPtr<MonoScript> scriptB = PPtr<MonoScript>::FromInstanceID(12);

    clip->SetCurveByName("body", CLASS_MonoBehaviour, scriptA, "speed", &a);
    clip->SetCurveByName("body", CLASS_MonoBehaviour, scriptB, "speed", &a);
    // Transform properties outside the three sets are float curves too.
    clip->SetCurveByName("body", CLASS_Transform, PPtr<MonoScript>(), "m_Other", &a);
    ASSERT_EQ(3u, clip->GetFloatCurves().size());
    EXPECT_EQ(10, clip->GetFloatCurves()[0].script.GetInstanceID());
    EXPECT_EQ(12, clip->GetFloatCurves()[1].script.GetInstanceID());
    EXPECT_STREQ("speed", clip->GetFloatCurves()[1].attribute.c_str());
    EXPECT_EQ(CLASS_Transform, clip->GetFloatCurves()[2].classID);

    // Scripts are compared here, so this finds the second record, not the first. The whole curve
    // is replaced, its infinity mode as well as its keys: two keys become one and the wrap becomes
    // repeat.
    clip->SetCurveByName("body", CLASS_MonoBehaviour, scriptB, "speed", &b);
    ASSERT_EQ(3u, clip->GetFloatCurves().size());
    const AnimationCurveFloat& replaced = clip->GetFloatCurves()[1].curve;
    EXPECT_EQ(1, replaced.GetKeyCount());
    EXPECT_EQ(int(kCurveWrapRepeat), replaced.GetPostInfinity());

    clip->SetCurveByName("body", CLASS_MonoBehaviour, scriptA, "speed", nullptr);
    ASSERT_EQ(2u, clip->GetFloatCurves().size());
    // Erasing the record of script 10 closes the gap, and the record of script 12 moves from index
    // 1 to 0.
    EXPECT_EQ(12, clip->GetFloatCurves()[0].script.GetInstanceID());
}

TEST_F(AnimationClipTest, ChangesReachUsersAndTheCallbackButPlainFieldsDoNot)
{
    AnimationClip* clip = MakeWatchedClip();
    // The callback only counts the nodes in the list, so a bare node is enough and no
    // AnimationState has to exist.
    ListNode<AnimationState> stateNode;
    clip->GetStateList().push_back(stateNode);

    clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    const AnimationCurveFloat x = FloatCurveOf({{0.0f, 0.0f}, {1.5f, 1.0f}});
    clip->SetCurveByName("", CLASS_Transform, PPtr<MonoScript>(), "m_LocalRotation.x", &x);
    clip->AddEventSorted(EventAt(0.5f, "hit"));
    // Waking, setting a curve and adding an event each send one message and make one callback.
    EXPECT_EQ(3, Notified());
    ASSERT_EQ(3u, Changes().size());
    EXPECT_EQ(clip, Changes()[0].clip);
    EXPECT_EQ(1u, Changes()[0].states);
    // The callback for the first change already called GetRange and so cached (0, 1). Seeing 1.5
    // here proves that the cache is dropped before the callback runs, not after it.
    EXPECT_EQ(std::make_pair(0.0f, 1.5f), Changes()[1].rangeSeen);

    // Only the states hear of continuity; wrap mode and bounds tell nobody.
    const std::pair<float, float> range = clip->GetRange();
    Notified() = 0;
    Changes().clear();
    clip->EnsureQuaternionContinuity();
    clip->SetWrapMode(kWrapModeLoop);
    clip->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    EXPECT_EQ(0, Notified());
    ASSERT_EQ(1u, Changes().size());
    EXPECT_EQ(range, clip->GetRange());

    clip->ClearCurves();
    EXPECT_EQ(1, Notified());
    // Only the event at 0.5 is left, so start and end coincide. A single event gives a range of
    // zero length, not the (0, 1) fallback.
    EXPECT_EQ(std::make_pair(0.5f, 0.5f), clip->GetRange());

    // Going: the states forget the clip first, then the users hear of it.
    Notified() = 0;
    Changes().clear();
    // The watched clip was made first and so is at the front. It must leave the list before it is
    // destroyed here, or TearDown would destroy it again.
    m_Clips.erase(m_Clips.begin());
    DestroyObjectNow(clip);
    ASSERT_EQ(1u, Changes().size());
    // Listeners get a null clip while the list still holds its nodes, which is how each state can
    // be reached to drop its pointer. Once the clip is gone, both the state node and the user node
    // are unlinked.
    EXPECT_EQ(nullptr, Changes()[0].clip);
    EXPECT_EQ(1u, Changes()[0].states);
    EXPECT_EQ(1, Notified());
    EXPECT_FALSE(stateNode.IsInList());
    EXPECT_EQ(nullptr, m_Node->GetList());
}

TEST_F(AnimationClipTest, CopyCurvesInRangeCutsEveryListAndClosesLoops)
{
    AnimationClip* source = MakeClip();
    // Ten samples a second makes one frame 0.1 long, which fixes the time of the loop key further
    // down.
    source->SetSampleRate(10.0f);
    QuaternionCurve rotation;
    rotation.path = "spine";
    rotation.keyHash = 77;
    // A unit quaternion, as 0.36 + 0.64 = 1. Its negative at time 2 is the same rotation with the
    // opposite sign, which makes the sign of the loop key matter.
    const Quaternionf q(0, 0, 0.6f, 0.8f);
    rotation.curve = CurveOf<Quaternionf>({{0.0f, q}, {1.0f, q}, {2.0f, -q}});
    rotation.curve.SetPostInfinity(kCurveWrapRepeat);
    source->GetRotationCurves().push_back(rotation);
    Vector3Curve position;
    position.path = "spine";
    position.curve = CurveOf<Vector3f>({{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(2, 4, 6)}});
    source->GetPositionCurves().push_back(position);
    Vector3Curve single;
    single.path = "one key";
    single.curve = CurveOf<Vector3f>({{1.0f, Vector3f(1, 1, 1)}});
    source->GetScaleCurves().push_back(single);
    FloatCurve speed;
    speed.path = "body";
    speed.attribute = "speed";
    speed.classID = CLASS_MonoBehaviour;
    speed.script = PPtr<MonoScript>::FromInstanceID(42);
    speed.curve = FloatCurveOf({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}});
    source->GetFloatCurves().push_back(speed);
    // The lists were filled directly through the accessors, so the clip has to be told once at the
    // end.
    source->ClipWasModified();

    AnimationClip* cut = MakeWatchedClip();
    // The bounds are given in reverse and act as 0.5 to 1.5. Each cut curve gets a key at either
    // bound, keeps the source key at 1 between them, and is shifted to start at 0, giving times 0,
    // 0.5 and 1. The speed values at the ends are therefore 0.5 and 1.5. However many lists are
    // filled, the target notifies once.
    AnimationClip::CopyCurvesInRange(*source, *cut, 1.5f, 0.5f, false);
    EXPECT_EQ(1, Notified());
    ASSERT_EQ(1u, cut->GetRotationCurves().size());
    ASSERT_EQ(1u, cut->GetPositionCurves().size());
    EXPECT_TRUE(cut->GetScaleCurves().empty()); // one key: left out
    ASSERT_EQ(1u, cut->GetFloatCurves().size());
    const QuaternionCurve& r = cut->GetRotationCurves()[0];
    EXPECT_STREQ("spine", r.path.c_str());
    EXPECT_EQ(77, r.keyHash);
    // The source repeats, but the cut is set to clamp; path, key hash, attribute, class and script
    // are carried over unchanged.
    EXPECT_EQ(int(kCurveWrapClamp), r.curve.GetPostInfinity());
    ASSERT_EQ(3, r.curve.GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, r.curve.GetKey(1).time);
    const FloatCurve& f = cut->GetFloatCurves()[0];
    EXPECT_STREQ("speed", f.attribute.c_str());
    EXPECT_EQ(CLASS_MonoBehaviour, f.classID);
    EXPECT_EQ(42, f.script.GetInstanceID());
    ASSERT_EQ(3, f.curve.GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, f.curve.GetKey(0).value);
    EXPECT_FLOAT_EQ(1.5f, f.curve.GetKey(2).value);
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), cut->GetRange());
    // The source keeps its curves.
    EXPECT_EQ(3, source->GetRotationCurves()[0].curve.GetKeyCount());
    EXPECT_EQ(int(kCurveWrapRepeat), source->GetRotationCurves()[0].curve.GetPostInfinity());

    // A loop key one frame after the range repeats the first key; the
    // rotation's loop key lands beside its neighbour.
    AnimationClip* loop = MakeClip();
    // Position has keys at 0 and 2, and the loop key goes one frame later, at 2 + 0.1 = 2.1.
    AnimationClip::CopyCurvesInRange(*source, *loop, 0.0f, 2.0f, true);
    const AnimationCurveVec3& p = loop->GetPositionCurves()[0].curve;
    ASSERT_EQ(3, p.GetKeyCount());
    EXPECT_FLOAT_EQ(2.1f, p.GetKey(2).time);
    EXPECT_EQ(p.GetKey(0).value, p.GetKey(2).value);
    const AnimationCurveQuat& rq = loop->GetRotationCurves()[0].curve;
    ASSERT_EQ(4, rq.GetKeyCount());
    const Quaternionf& last = rq.GetKey(3).value;
    const Quaternionf& before = rq.GetKey(2).value;
    // The first key is q and the one at time 2 is its negative, so copying q unchanged would give
    // a dot product of -1 and interpolate the long way round. The loop key must take the sign
    // nearer to its neighbour.
    EXPECT_GE(last.x * before.x + last.y * before.y + last.z * before.z + last.w * before.w, 0.0f);

    // A clip cut into itself reads only its own earlier records.
    AnimationClip::CopyCurvesInRange(*source, *source, 0.0f, 1.0f, false);
    EXPECT_EQ(2u, source->GetRotationCurves().size());
    EXPECT_EQ(2u, source->GetFloatCurves().size());
}

TEST_F(AnimationClipTest, RecordsRoundTripAndTheRemapVisitsScriptsAndEventObjects)
{
    FloatCurve record;
    record.path = "a/b";
    record.attribute = "m_Intensity";
    record.classID = 108;
    record.script = PPtr<MonoScript>::FromInstanceID(6);
    record.curve = FloatCurveOf({{0.0f, 1.0f}, {1.0f, 3.0f}});
    record.keyHash = 99;
    dynamic_array<uint8_t> bytes = WriteToStream(record);
    // Curve (4 + 2 * 16 + 8), two strings of 3 and 11 bytes each padded to
    // 4, the class ID, the reference's two words.
    EXPECT_EQ(44u + 8 + 16 + 4 + 8, bytes.size());
    FloatCurve back;
    ASSERT_TRUE(ReadFromStream(bytes, back));
    EXPECT_STREQ("a/b", back.path.c_str());
    EXPECT_STREQ("m_Intensity", back.attribute.c_str());
    EXPECT_EQ(108, back.classID);
    EXPECT_EQ(6, back.script.GetInstanceID());
    EXPECT_EQ(2, back.curve.GetKeyCount());
    EXPECT_EQ(0, back.keyHash); // a cache, never stored

    QuaternionCurve rotation;
    rotation.path = "x";
    rotation.curve = CurveOf<Quaternionf>({{0.5f, Quaternionf(0, 0, 0, 1)}});
    dynamic_array<uint8_t> rb = WriteToStream(rotation);
    // Key count 4, one key of 52 (a 4-byte time and three quaternions of 16), the curve's trailing
    // 8, then the path: a 4-byte length and one character padded to 4.
    EXPECT_EQ(4u + 52 + 8 + 4 + 4, rb.size());
    QuaternionCurve rotationBack;
    ASSERT_TRUE(ReadFromStream(rb, rotationBack));
    EXPECT_STREQ("x", rotationBack.path.c_str());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotationBack.curve.GetKey(0).value);

    // Every field that is checked afterwards gets its own distinct value, so a swapped or dropped
    // field shows up.
    AnimationEvent event = EventAt(0.75f, "Footstep");
    event.data = "left";
    event.floatParameter = 2.5f;
    event.intParameter = -3;
    event.messageOptions = 1;
    dynamic_array<uint8_t> eb = WriteToStream(event);
    // Time 4, "Footstep" 4 + 8, "left" 4 + 4, the object reference 8, and the float and two ints
    // 12. Both strings fill whole words, so neither needs padding.
    EXPECT_EQ(4u + 12 + 8 + 8 + 12, eb.size());
    AnimationEvent eventBack;
    ASSERT_TRUE(ReadFromStream(eb, eventBack));
    EXPECT_STREQ("Footstep", eventBack.functionName.c_str());
    EXPECT_STREQ("left", eventBack.data.c_str());
    EXPECT_EQ(2.5f, eventBack.floatParameter);
    EXPECT_EQ(-3, eventBack.intParameter);
    EXPECT_EQ(1, eventBack.messageOptions);

    // The records' type trees name their fields in stream order.
    const auto childrenOf = [](auto& value, const char* type) {
        TypeTree tree;
        TypeTreeBuildTransfer transfer(tree, 0, nullptr, 0);
        transfer.Transfer(value, "data", 0);
        EXPECT_STREQ(type, tree.m_Type.c_str());
        std::string names;
        for (const TypeTree& child : tree.m_Children)
            names += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + " ";
        return names;
    };
    EXPECT_EQ("curve:AnimationCurve attribute:string path:string classID:int script:PPtr<MonoScript> ",
              childrenOf(record, "FloatCurve"));
    EXPECT_EQ("curve:AnimationCurve path:string ", childrenOf(rotation, "QuaternionCurve"));
    EXPECT_EQ("time:float functionName:string data:string objectReferenceParameter:PPtr<Object> floatParameter:float "
              "intParameter:int messageOptions:int ",
              childrenOf(event, "AnimationEvent"));

    // Notes every ID the remap asks about and returns it unchanged, so the clip's references stay
    // as they were.
    struct Recorder : GenerateIDFunctor
    {
        std::vector<int> seen;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id;
        }
    } recorder;
    AnimationClip* clip = MakeClip();
    // One script reference sits in a float curve and one object reference in an event. The
    // expected 6, 8 therefore fixes the order too: curves are visited before events.
    clip->SetCurveByName("a", CLASS_MonoBehaviour, PPtr<MonoScript>::FromInstanceID(6), "m_X", &record.curve);
    event.objectReferenceParameter = PPtr<Object>::FromInstanceID(8);
    clip->AddEventSorted(event);
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&recorder);
    clip->TransferRemap(remap);
    EXPECT_EQ((std::vector<int>{6, 8}), recorder.seen);
}
