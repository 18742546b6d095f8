/*
 * Builds the world that the component tests run in, and the builders they share. SetUp puts new
 * managers into the global slots, switches the running flag on and makes a two-level hierarchy;
 * TearDown puts the former slots and flag back. The static curve builders each append one record
 * to a clip and then mark the clip as modified. Animate comes last: it adds the component and
 * hands it the finished clips.
 */
#pragma once
// A running game with the time and animation managers, a "Creature" with a
// "Child", and legacy clips of straight-line curves whose values the tests
// work out in double precision.
#include <cmath>
#include <initializer_list>
#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Testing/ReportCapture.h"

class AnimationComponentTest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        AnimationState::RegisterClipChangedCallback();
        // Slots and flag are read before they are overwritten, since TearDown has no other source
        // to restore them from.
        m_SavedTime = GetManagerSlotOrNull(kTimeManager);
        m_SavedManager = GetManagerSlotOrNull(kAnimationManager);
        m_Time = static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager = static_cast<AnimationManager*>(
            CreateObjectOfClass(CLASS_AnimationManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
        SetManagerSlot(kAnimationManager, m_Manager);
        m_WasRunning = IsGameRunning();
        SetIsGameRunning(true);
        m_Root = MakeGameObject("Creature");
        m_Root->MakeActive();
        m_RootTransform = m_Root->QueryComponent<Transform>();
        m_Child = Child(m_RootTransform, "Child");
    }

    void TearDown() override
    {
        // Game objects first, then what else the test made: clips, managers.
        DestroyObjectsMadeSinceSetUp();
        // The slots still point at the test's managers, which the call above has destroyed, so the
        // saved ones go back before the base class tears down.
        SetManagerSlot(kTimeManager, m_SavedTime);
        SetManagerSlot(kAnimationManager, m_SavedManager);
        SetIsGameRunning(m_WasRunning);
        ScriptComponentTest::TearDown();
    }

    // The name matters as well as the parent: a curve record with the path "Child" finds its
    // target by it, relative to the animated object.
    Transform* Child(Transform* parent, const char* name)
    {
        GameObject* go = MakeGameObject(name);
        go->MakeActive();
        Transform* child = go->QueryComponent<Transform>();
        child->ChangeParent(parent, 0);
        return child;
    }

    // Wrap mode 0 leaves the choice to the component, and only a legacy clip gets a state there.
    AnimationClip* Clip(const char* name, int wrapMode = 0, int type = AnimationClip::kLegacy)
    {
        AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
        // Clip lists hold PPtr references, which go by instance ID, so the clip needs one before
        // Animate can pass it on.
        AssignNewInstanceID(clip);
        clip->SetName(name);
        clip->SetAnimationType(type);
        clip->SetWrapMode(wrapMode);
        clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return clip;
    }

    // Straight lines from a at 0 to b at length.
    static void Line(AnimationCurveVec3& curve, const Vector3f& a, const Vector3f& b, float length)
    {
        Keyframe<Vector3f> keys[2] = {Keyframe<Vector3f>(0.0f, a), Keyframe<Vector3f>(length, b)};
        // With the chord's slope on both sides of both keys the cubic becomes a line: 0 to 2 over
        // 2 seconds has slope 1 and gives 0.5 at 0.5. The length must not be zero.
        const Vector3f slope = (b - a) / length;
        keys[0].outSlope = keys[0].inSlope = keys[1].inSlope = keys[1].outSlope = slope;
        curve.SetKeys(keys, 2);
    }

    static void Position(AnimationClip& clip, const char* path, const Vector3f& a, const Vector3f& b, float length)
    {
        Vector3Curve record;
        record.path = path;
        Line(record.curve, a, b, length);
        clip.GetPositionCurves().push_back(record);
        // The record went straight into the clip's own container, so the clip has to be told of
        // the change.
        clip.ClipWasModified();
    }

    // Each component runs in its own straight line, so values between the keys are not unit
    // length: halfway from no turn to 90 degrees about Y the length is about 0.92.
    static void Rotation(AnimationClip& clip, const char* path, const Quaternionf& a, const Quaternionf& b,
                         float length)
    {
        QuaternionCurve record;
        record.path = path;
        Keyframe<Quaternionf> keys[2] = {Keyframe<Quaternionf>(0.0f, a), Keyframe<Quaternionf>(length, b)};
        const Quaternionf slope((b.x - a.x) / length, (b.y - a.y) / length, (b.z - a.z) / length,
                                (b.w - a.w) / length);
        keys[0].outSlope = keys[0].inSlope = keys[1].inSlope = keys[1].outSlope = slope;
        record.curve.SetKeys(keys, 2);
        clip.GetRotationCurves().push_back(record);
        clip.ClipWasModified();
    }

    // A keyCount of 1 stores just the value a at time 0; it must not exceed the two keys built
    // here.
    static void Float(AnimationClip& clip, const char* path, int classID, const char* attribute, float a, float b,
                      float length, int keyCount = 2)
    {
        FloatCurve record;
        record.path = path;
        record.classID = classID;
        record.attribute = attribute;
        KeyframeFloat keys[2] = {KeyframeFloat(0.0f, a), KeyframeFloat(length, b)};
        keys[0].outSlope = keys[0].inSlope = keys[1].inSlope = keys[1].outSlope = (b - a) / length;
        record.curve.SetKeys(keys, keyCount);
        clip.GetFloatCurves().push_back(record);
        clip.ClipWasModified();
    }

    // Null entries stay in the list as empty references. The component has no states yet on
    // return; a test gets them by asking for the state count or a state, or by playing one.
    Animation* Animate(GameObject* go, std::initializer_list<AnimationClip*> clips)
    {
        EngineString error;
        Animation* animation = static_cast<Animation*>(AddComponentByName(*go, "Animation", &error));
        EXPECT_NE(animation, nullptr) << error.c_str();
        Animation::Clips list;
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(list);
        return animation;
    }

    static Quaternionf YRotation(double degrees)
    {
        // Half the angle in radians, hence 360 and not 180: 90 degrees gives 0.785, so y and w are
        // both about 0.707.
        const double half = degrees * M_PI / 360.0;
        return Quaternionf(0.0f, float(std::sin(half)), 0.0f, float(std::cos(half)));
    }

    TimeManager* m_Time = nullptr;
    AnimationManager* m_Manager = nullptr;
    Object* m_SavedTime = nullptr;
    Object* m_SavedManager = nullptr;
    bool m_WasRunning = true;
    GameObject* m_Root = nullptr;
    Transform* m_RootTransform = nullptr;
    Transform* m_Child = nullptr;
};
