/*
 * Builds legacy animation clips in code, either as two-key straight lines or by sampling motion
 * functions. Both ways fill a new clip's position and rotation curves first, then mark the clip
 * modified and awaken it. The level objects pair each line clip with a root, a child and an
 * Animation component that refers to the clip.
 */
#include "Tools/DataAuthoring/AuthorAnimation.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Equal slopes at both keys, set to the rise over the length, reduce the cubic between them to a
// straight line. The hand's x goes from 0 to 2 in 1.5 seconds, a slope of 1.333. The length must
// not be zero, and T's components must lie one after another from x, since they are indexed as an
// array.
template <class T>
void Line(AnimationCurve<T>& curve, const T& a, const T& b, float length)
{
    Keyframe<T> keys[2] = {Keyframe<T>(0.0f, a), Keyframe<T>(length, b)};
    T slope = b;
    for (int c = 0; c < curve_detail::ComponentCount<T>(); ++c)
        (&slope.x)[c] = ((&b.x)[c] - (&a.x)[c]) / length;
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = slope;
    curve.SetKeys(keys, 2);
}

AnimationClip* MakeClip(const char* name, int wrapMode)
{
    typedef AnimatedLevelLook Look;
    AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
    AssignNewInstanceID(clip);
    clip->SetName(name);
    clip->SetAnimationType(AnimationClip::kLegacy);
    clip->SetWrapMode(wrapMode);
    Vector3Curve hand;
    hand.path = "Hand";
    Line(hand.curve, Vector3f(0, 0, 0), Vector3f(Look::kHandEnd[0], Look::kHandEnd[1], Look::kHandEnd[2]),
         Look::kClipLength);
    clip->GetPositionCurves().push_back(hand);
    QuaternionCurve turn;
    // A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives pi/4, so y and w
    // both end at 0.707. The line runs through the components, not the angle; halfway they are
    // 0.354 and 0.854, which is 45 degrees but shorter than unit length.
    const float half = Look::kTurnDegrees * float(M_PI) / 360.0f;
    Line(turn.curve, Quaternionf(0, 0, 0, 1), Quaternionf(0, std::sin(half), 0, std::cos(half)), Look::kClipLength);
    // The path of this curve is left unset, unlike the hand's, because the turn belongs to the
    // root itself.
    clip->GetRotationCurves().push_back(turn);
    clip->ClipWasModified();
    clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return clip;
}
} // namespace

AnimatedLevelObjects MakeAnimatedLevelObjects()
{
    struct Kind
    {
        const char* root;
        const char* clip;
        int wrapMode;
    };
    AnimatedLevelObjects made;
    for (Kind kind : {Kind{"AnimatedLoop", "Loop", kWrapModeLoop}, Kind{"AnimatedPingPong", "PingPong", kWrapModePingPong},
                      Kind{"AnimatedOnce", "Once", kWrapModeOnce}})
    {
        AnimationClip* clip = MakeClip(kind.clip, kind.wrapMode);
        GameObject* root = CreateGameObjectWithComponents(kind.root, "Transform", nullptr);
        GameObject* hand = CreateGameObjectWithComponents("Hand", "Transform", nullptr);
        // The clip finds the hand by the path "Hand", so the child's name and its place directly
        // under the root must match that curve.
        hand->QueryComponent<Transform>()->ChangeParent(root->QueryComponent<Transform>(), 0);
        EngineString error;
        Animation* animation = static_cast<Animation*>(AddComponentByName(*root, "Animation", &error));
        if (animation == nullptr)
        {
            ErrorStringMsg("Could not add the Animation component: %s", error.c_str());
            // A fresh result drops the pairs gathered so far, so the caller gets three clips and
            // roots or none.
            return AnimatedLevelObjects();
        }
        Animation::Clips clips;
        clips.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(clips);
        animation->SetDefaultClipRef(PPtr<AnimationClip>(clip));
        // Clips and roots are pushed together, so the same index in both lists gives a root and
        // its clip.
        made.clips.push_back(clip);
        made.roots.push_back(root);
    }
    return made;
}

namespace
{
// Keys at `times` of the sampled function, their slopes by central differences.
template <class T>
void SampleCurve(AnimationCurve<T>& curve, const std::vector<float>& times, const std::function<T(float)>& at)
{
    std::vector<Keyframe<T>> keys;
    const float h = 1e-3f;
    for (float t : times)
    {
        Keyframe<T> key(t, at(t));
        // The function is also called 1 ms before the first key and 1 ms after the last, so it
        // must accept times slightly outside the clip. For t * t at t = 1 the difference is 0.004
        // over 0.002, a slope of 2.
        const T before = at(t - h), after = at(t + h);
        for (int c = 0; c < curve_detail::ComponentCount<T>(); ++c)
            (&key.inSlope.x)[c] = ((&after.x)[c] - (&before.x)[c]) / (2 * h);
        key.outSlope = key.inSlope;
        keys.push_back(key);
    }
    curve.SetKeys(keys.data(), int(keys.size()));
}
} // namespace

AnimationClip* MakeSampledClip(const char* name, float length, int wrapMode, const std::vector<SampledTrack>& tracks,
                               int keysPerSecond)
{
    AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
    AssignNewInstanceID(clip);
    clip->SetName(name);
    clip->SetAnimationType(AnimationClip::kLegacy);
    clip->SetWrapMode(wrapMode);
    // Rounding up keeps the rate at least as high as asked, and the even spacing puts the last key
    // on the clip's end: 1.25 seconds at 10 keys a second gives 13 intervals and 14 keys. A very
    // short clip still gets a key at each end.
    const int intervals = std::max(1, int(std::ceil(length * float(keysPerSecond))));
    std::vector<float> times;
    for (int i = 0; i <= intervals; ++i)
        times.push_back(length * float(i) / float(intervals));
    const float toRadians = float(M_PI) / 180.0f;
    for (const SampledTrack& track : tracks)
    {
        // An empty std::function tests false, so no curve is added for that channel.
        if (track.position)
        {
            Vector3Curve curve;
            curve.path = track.path.c_str();
            SampleCurve<Vector3f>(curve.curve, times, track.position);
            clip->GetPositionCurves().push_back(curve);
        }
        if (track.eulerDegrees)
        {
            QuaternionCurve curve;
            curve.path = track.path.c_str();
            const std::function<Quaternionf(float)> rotation = [&track, toRadians](float t) {
                return EulerToQuaternion(track.eulerDegrees(t) * toRadians);
            };
            SampleCurve<Quaternionf>(curve.curve, times, rotation);
            clip->GetRotationCurves().push_back(curve);
        }
    }
    clip->ClipWasModified();
    clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return clip;
}
