/*
 * Turns a clip and a time into direct writes on a hierarchy. The time is wrapped once, then
 * rotation, position, scale and float curves follow in that order, each bound through the shared
 * AnimationBinder, evaluated and written. Transform curves copy raw floats to the bound address,
 * while float curves go through WriteBoundFloat, which may also need a material target. Bindings
 * are not kept between calls, so each sample pays for binding again.
 */
#include "Runtime/Animator/ClipSampling.h"
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Binds each transform curve and writes its value at t into the Transform.
template <class Curve, class Value>
void SampleTransformCurves(const Curve& curves, const char* attribute, Transform& root, float t)
{
    AnimationBinder& binder = AnimationBinder::GetInstance();
    for (const auto& entry : curves)
    {
        if (entry.curve.GetKeyCount() < 2)
            continue;
        BoundCurve record;
        const BindingKey key(entry.path, CLASS_Transform, EngineString(attribute), PPtr<MonoScript>(), 0);
        // A successful binding can still come without an address; the copy below writes straight
        // through it, so both are checked.
        if (!binder.BindCurve(key, record, root) || record.location == nullptr)
            continue;
        Value value = entry.curve.EvaluateClamped(t);
        if constexpr (std::is_same<Value, Quaternionf>::value)
        {
            // Interpolating the four components separately does not keep unit length, so the value
            // is normalized before it reaches the Transform.
            const Quaternionf q = NormalizeOrIdentity(value);
            const float xyzw[4] = {q.x, q.y, q.z, q.w};
            memcpy(record.location, xyzw, sizeof(xyzw));
        }
        else
        {
            const float xyz[3] = {value.x, value.y, value.z};
            memcpy(record.location, xyz, sizeof(xyz));
        }
        // The copy bypasses the Transform's setters, so the object is told afterwards to take up
        // its changed fields.
        record.targetObject->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
}
} // namespace

void SampleClipOntoGameObject(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    // Wrapped against the clip's own range once, so that all curves are read at the same moment.
    const float t = WrapTimeByMode(time, clip.GetRange(), wrapMode);
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    SampleTransformCurves<AnimationClip::QuaternionCurves, Quaternionf>(clip.GetRotationCurves(), "m_LocalRotation",
                                                                         *root, t);
    SampleTransformCurves<AnimationClip::Vector3Curves, Vector3f>(clip.GetPositionCurves(), "m_LocalPosition", *root,
                                                                   t);
    SampleTransformCurves<AnimationClip::Vector3Curves, Vector3f>(clip.GetScaleCurves(), "m_LocalScale", *root, t);

    AnimationBinder& binder = AnimationBinder::GetInstance();
    for (const FloatCurve& entry : clip.GetFloatCurves())
    {
        if (entry.curve.GetKeyCount() < 2)
            continue;
        BoundCurve record;
        const BindingKey key(entry.path, entry.classID, entry.attribute, entry.script, 0);
        if (!binder.BindCurve(key, record, *root))
            continue;
        const int kind = record.GetKind();
        // A material curve's target is its renderer's slot at the bound index.
        MaterialTarget materialTarget;
        if (IsMaterialKind(kind))
        {
            materialTarget.materialIndex = record.GetLocationIndex();
            // If the bound object is not a Renderer, the target's renderer is left as constructed
            // and only the index is filled in.
            if (record.targetObject != nullptr && record.targetObject->IsDerivedFrom<Renderer>())
                materialTarget.renderer = static_cast<Renderer*>(record.targetObject);
        }
        // Unlike the transform curves, the kind of binding decides here how the float is stored,
        // for example as a bool for kBindFloatToBool.
        WriteBoundFloat(record, entry.curve.EvaluateClamped(t), materialTarget);
        // A sampled field takes effect at once; a blend-shape weight needs no hook.
        if (kind == kBindFloat || kind == kBindFloatToBool)
            record.targetObject->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
}
