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
#include "Runtime/Shaders/Material.h"

namespace
{
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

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
        if (!binder.BindCurve(key, record, root) || record.location == nullptr)
            continue;
        Value value = entry.curve.EvaluateClamped(t);
        if constexpr (std::is_same<Value, Quaternionf>::value)
        {
            const Quaternionf q = NormalizedOrIdentity(value);
            const float xyzw[4] = {q.x, q.y, q.z, q.w};
            memcpy(record.location, xyzw, sizeof(xyzw));
        }
        else
        {
            const float xyz[3] = {value.x, value.y, value.z};
            memcpy(record.location, xyz, sizeof(xyz));
        }
        record.targetObject->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
}
} // namespace

void SampleClipOntoGameObject(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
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
        const float v = entry.curve.EvaluateClamped(t);
        switch (record.GetKind())
        {
        case kBindFloatToBool:
            *static_cast<uint8_t*>(record.location) = (v > 0.001f || v < -0.001f) ? 1 : 0;
            record.targetObject->AwakeAfterLoad(kDefaultAwakeFromLoad);
            break;
        case kBindFloat:
            memcpy(record.location, &v, sizeof(v));
            record.targetObject->AwakeAfterLoad(kDefaultAwakeFromLoad);
            break;
        case kBindBlendShape:
            SetBoundBlendShapeWeight(record, v);
            break;
        default:
        {
            Renderer* renderer = record.targetObject != nullptr && record.targetObject->IsDerivedFrom<Renderer>()
                                     ? static_cast<Renderer*>(record.targetObject)
                                     : nullptr;
            MaterialTarget target;
            target.materialIndex = record.GetLocationIndex();
            target.renderer = renderer;
            Rarod::Material* material = AnimationBinder::GetBoundMaterial(target);
            if (material == nullptr)
                break;
            const int property = record.GetMaterialPropertyID();
            const int component = int((record.kindWord >> 28) & 0xF);
            if (record.GetKind() == kBindMaterialScaleAndOffset)
                material->SetTextureScaleOffsetComponent(property, component, v);
            else if (record.GetKind() == kBindMaterialColor)
                material->SetColorComponent(property, component, v);
            else if (record.GetKind() == kBindMaterialFloat)
                material->SetFloat(property, v);
            break;
        }
        }
    }
}
