#include "Tools/DataAuthoring/AuthorAnimation.h"
#include <cmath>
#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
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
    const float half = Look::kTurnDegrees * float(M_PI) / 360.0f;
    Line(turn.curve, Quaternionf(0, 0, 0, 1), Quaternionf(0, std::sin(half), 0, std::cos(half)), Look::kClipLength);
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
        hand->QueryComponent<Transform>()->ChangeParent(root->QueryComponent<Transform>(), 0);
        EngineString error;
        Animation* animation = static_cast<Animation*>(AddComponentByName(*root, "Animation", &error));
        if (animation == nullptr)
        {
            ErrorStringMsg("Could not add the Animation component: %s", error.c_str());
            return AnimatedLevelObjects();
        }
        Animation::Clips clips;
        clips.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(clips);
        animation->SetDefaultClipRef(PPtr<AnimationClip>(clip));
        made.clips.push_back(clip);
        made.roots.push_back(root);
    }
    return made;
}
