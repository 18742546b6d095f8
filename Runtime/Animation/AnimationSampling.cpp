// Sampling the weighted states of an Animation component into the bound
// properties: binding, layer weights, the fast path over at most 32 active
// states with per-binding masks, the general path, and writing by kind.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/TemporaryArray.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Camera/Renderer.h"

namespace
{
const float kWeightEpsilon = 0.0001f;

bool IsWeighted(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kWeightEpsilon;
}

// a before b: greater layer, then greater name (unsigned bytes; a longer
// name that the other is a prefix of is greater).
bool ComesBefore(const AnimationState* a, const AnimationState* b)
{
    // Greater layers stand first because ComputeLayerWeights hands out weight from front to back.
    // Names only settle the order within a layer.
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    const EngineString& x = a->GetName();
    const EngineString& y = b->GetName();
    const size_t common = std::min(x.size(), y.size());
    const int c = std::memcmp(x.c_str(), y.c_str(), common);
    if (c != 0)
        return c > 0;
    return x.size() > y.size();
}

// The blend of one run of states: groups by layer, each group takes what the
// groups above it left, and the values are normalised to a total of 1.
void ComputeLayerWeights(AnimationState* const* states, int count, const bool* contributes, float* weights)
{
    // A state of weight 0.25 on the upper layer and one of weight 1 on the lower give sums of 0.25
    // and 1. The first keeps its 0.25 and leaves 0.75, which scales the second to 0.75.
    TemporaryArray<float> sums{size_t(count)};
    TemporaryArray<int> groups{size_t(count)};
    int groupCount = 0;
    int previousLayer = count > 0 ? states[0]->GetLayer() : 0;
    for (int i = 0; i < count; ++i)
    {
        const int layer = states[i]->GetLayer();
        if (!contributes[i])
        {
            weights[i] = 0.0f;
            groups[i] = -1;
            previousLayer = layer;
            continue;
        }
        if (groupCount == 0 || layer != previousLayer)
            sums[size_t(groupCount++)] = 0.0f;
        previousLayer = layer;
        const int group = groupCount - 1;
        sums[size_t(group)] += states[i]->GetWeight();
        groups[i] = group;
        weights[i] = states[i]->GetWeight();
    }
    float remaining = 1.0f;
    TemporaryArray<float> scales{size_t(std::max(groupCount, 1))};
    for (int g = 0; g < groupCount; ++g)
    {
        // A sum above 1 is scaled down to what remains, while a smaller one keeps its weights and
        // passes the rest on. Two states of weight 1 in the first group get 0.5 each and leave 0
        // for the groups below.
        scales[size_t(g)] = remaining / std::max(1.0f, sums[size_t(g)]);
        remaining = std::max(0.0f, remaining * (1.0f - sums[size_t(g)]));
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (groups[i] >= 0)
            weights[i] *= scales[size_t(groups[i])];
        total += weights[i];
    }
    // There is no rest pose to blend against, so a lone state of weight 0.3 ends with 1 and writes
    // its full value. A total up to the epsilon gives all zeros instead of a division by almost
    // nothing.
    for (int i = 0; i < count; ++i)
        weights[i] = total > kWeightEpsilon ? weights[i] / total : 0.0f;
}

// Runs of kind-1, 5 and 6 writes to one target end with that target's awake.
class AwakeAfterWrites
{
public:
    // The previous target is awakened only when another one follows, so several values written in
    // a row to one object cost a single awake. The last run has no successor, which is why Finish
    // has to be called after the loop.
    void Wrote(Object* target)
    {
        if (target != m_Last && m_Last != nullptr)
            m_Last->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Last = target;
    }
    void Finish()
    {
        if (m_Last != nullptr)
            m_Last->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Last = nullptr;
    }

private:
    Object* m_Last = nullptr;
};

// A weighted sum brought back to unit length. A quaternion and its negative are the same rotation,
// so each value is first turned to the side of the sum so far; otherwise q and -q at 0.5 each
// would cancel to zero instead of giving q. The first value meets a zero sum and is taken as it
// is.
void WriteRotation(BoundCurve& record, const Quaternionf* values, const float* weights, int count)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        Quaternionf r = values[i];
        if (r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w < 0.0f)
            r = Quaternionf(-r.x, -r.y, -r.z, -r.w);
        const float w = weights[i];
        q = Quaternionf(q.x + w * r.x, q.y + w * r.y, q.z + w * r.z, q.w + w * r.w);
    }
    *static_cast<Quaternionf*>(record.location) = NormalizeOrIdentity(q);
}
} // namespace

// ---------------------------------------------------------------------------

void Animation::MergeStateChangeMasks()
{
    // Moves the states' change bits into the component's flags and clears them at the source, so
    // it can run several times in a step and each change is still acted on once.
    for (AnimationState* state : m_States)
    {
        m_DirtyFlags |= uint32_t(state->GetChangeMask());
        state->ClearChangeMask();
    }
}

// Samples at the present times without advancing them; when no state is weighted, no property is
// written.
void Animation::SampleNow()
{
    MergeStateChangeMasks();
    for (AnimationState* state : m_States)
        if (IsWeighted(*state))
        {
            SampleStates();
            return;
        }
}

// The order matters. Validation can raise the rebind flag, so it precedes binding. Binding and
// sorting both reset the active table, so the active states are collected after them.
void Animation::SampleStates()
{
    ValidateBoundTransforms();
    // An event method may have changed a clip's curves since the masks were
    // collected: its states must not sample through the moved curves.
    MergeStateChangeMasks();
    if (m_DirtyFlags & kRebindDirtyMask)
        BindCurves();
    if (m_DirtyFlags & kLayersDirtyMask)
        SortStatesByLayer();
    if (m_BoundCurves.empty())
        return;
    // False means that the active states did not fit the table and the general path must be used.
    // A fitting but empty table leaves the properties as they are.
    if (!CollectActiveStates())
        BlendAllStates();
    else if (m_ActiveStateCount != 0)
        SampleActiveStatesFast();
    NotifyBoundTransforms();
}

// A target that is gone, or replaced under its ID, no longer matches the stored pointer, which is
// only compared here and not followed. One mismatch drops all bindings, and the flag makes
// SampleStates build them again before anything is written.
void Animation::ValidateBoundTransforms()
{
    for (const BoundCurve& record : m_BoundCurves)
        if (FindObjectByInstanceID(record.targetInstanceID) != record.targetObject)
        {
            ClearBindings();
            m_DirtyFlags |= kRebindDirtyMask;
            return;
        }
}

namespace
{
template <class Curves, class Visit>
void ForEachCurve(Curves& curves, int classID, const char* attribute, Visit& visit)
{
    for (auto& record : curves)
        visit(record, record.path, classID, EngineString(attribute), PPtr<MonoScript>());
}

// The clip's curves in binding order: rotations, positions, scales, floats.
template <class Visit>
void ForEachClipCurve(AnimationClip& clip, Visit visit)
{
    // The hash is passed by reference, so a visitor that takes an int& can fill the cache in the
    // clip's own record.
    for (QuaternionCurve& record : clip.GetRotationCurves())
        visit(record.curve, record.keyHash, record.path, CLASS_Transform, "m_LocalRotation", PPtr<MonoScript>(),
              record.curve.GetKeyCount());
    for (Vector3Curve& record : clip.GetPositionCurves())
        visit(record.curve, record.keyHash, record.path, CLASS_Transform, "m_LocalPosition", PPtr<MonoScript>(),
              record.curve.GetKeyCount());
    for (Vector3Curve& record : clip.GetScaleCurves())
        visit(record.curve, record.keyHash, record.path, CLASS_Transform, "m_LocalScale", PPtr<MonoScript>(),
              record.curve.GetKeyCount());
    for (FloatCurve& record : clip.GetFloatCurves())
        visit(record.curve, record.keyHash, record.path, record.classID, record.attribute.c_str(), record.script,
              record.curve.GetKeyCount());
}
} // namespace

// Walks the clips twice. The first walk gives each distinct path, class, attribute and script one
// index, from which the binder fills m_BoundCurves. The second stores each state's curve pointers
// at the same indices, so slot k of a state belongs to m_BoundCurves[k]. Two clips that move the
// same object share one binding and hold one curve each.
void Animation::BindCurves()
{
    BindingKeySet keys;
    int next = 0;
    GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
    {
        for (AnimationState* state : m_States)
            if (AnimationClip* clip = state->GetClip())
                ForEachClipCurve(*clip, [&](const auto&, int& keyHash, const EngineString& path, int classID,
                                            const char* attribute, PPtr<MonoScript> script, int) {
                    // The record's cached hash, filled on its first binding.
                    BindingKey key(path, classID, EngineString(attribute), script, next, uint32_t(keyHash));
                    keyHash = int(key.hash);
                    // The index advances only for a new key, so the indices run from 0 without
                    // gaps and can address m_BoundCurves directly.
                    if (keys.insert(key).second)
                        ++next;
                });
        m_MaterialTargets.clear();
        AnimationBinder::GetInstance().BindCurveSet(keys, *root, m_BoundCurves, m_MaterialTargets, m_BoundTransforms,
                                                    m_TransformChangeMask);
        for (AnimationState* state : m_States)
        {
            // Each state gets one slot per binding, whether or not its clip animates it. The
            // sampling code reads a null slot as a binding that the state does not drive.
            state->AllocateBoundCurves(int(keys.size()));
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            AnimationState::BoundCurve* entries = state->GetBoundCurves();
            ForEachClipCurve(*clip, [&](const auto& curve, int keyHash, const EngineString& path, int classID,
                                        const char* attribute, PPtr<MonoScript> script, int keyCount) {
                // A curve with fewer than two keys is left out of the blend, although its property
                // was given a binding in the first walk.
                if (keyCount < 2)
                    return;
                BindingKeySet::const_iterator found =
                    keys.find(BindingKey(path, classID, EngineString(attribute), script, 0, uint32_t(keyHash)));
                if (found == keys.end())
                    return;
                const BoundCurve& record = m_BoundCurves[size_t(found->index)];
                const int kind = record.GetKind();
                // Only the three transform kinds are subject to the state's mixing choice; float
                // curves are entered regardless of it.
                if ((kind == kBindTransformRotation || kind == kBindTransformPosition || kind == kBindTransformScale) &&
                    !state->ShouldMixTransform(static_cast<Transform*>(record.targetObject)))
                    return;
                // This points into the clip itself, so the pointer is only as good as the clip's
                // curve list. That is why SampleStates merges the change masks and rebinds before
                // it evaluates anything.
                entries[found->index] = &curve;
            });
        }
    }
    // The bindings have changed, so their masks must be computed anew even if the same states are
    // active. A count of 0 keeps CollectActiveStates from accepting the old table.
    m_ActiveStateCount = 0;
    m_DirtyFlags &= ~uint32_t(kRebindDirtyMask);
}

void Animation::SortStatesByLayer()
{
    // The sort is stable, so states equal in layer and name, such as two clones of one parent,
    // keep their order from one sort to the next.
    std::stable_sort(m_States.begin(), m_States.end(), &ComesBefore);
    m_ActiveStateCount = 0;
    m_DirtyFlags &= ~uint32_t(kLayersDirtyMask);
}

// Lists the weighted states in layer order and gives each binding a mask of those that drive it.
// Returns false when the table fills up before the end of the list, leaving the previous table and
// masks untouched.
bool Animation::CollectActiveStates()
{
    AnimationState* table[kActiveStateCapacity];
    int count = 0;
    size_t i = 0;
    for (; i < m_States.size() && count < kActiveStateCapacity; ++i)
        if (IsWeighted(*m_States[i]))
            table[count++] = m_States[i];
    if (i < m_States.size())
        return false;
    // The same states in the same order mean that the masks still hold, which spares the walk over
    // all bindings in most steps of steady playback.
    if (count == m_ActiveStateCount && std::equal(table, table + count, m_ActiveStates))
        return true;
    m_ActiveStateCount = count;
    std::copy(table, table + count, m_ActiveStates);
    // Bit l stands for place l in the active table. A binding driven by the states at places 0 and
    // 2 gets the mask 5.
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        uint32_t mask = 0;
        for (int l = 0; l < count; ++l)
            if (k < size_t(table[l]->GetBoundCurveCount()) && table[l]->GetBoundCurves()[k] != nullptr)
                mask |= 1u << l;
        m_BoundCurves[k].activeStateMask = mask;
    }
    return true;
}

void Animation::ComputeMaskWeights(AnimationState* const* states, int count, uint32_t mask, float* weights)
{
    bool contributes[kActiveStateCapacity];
    for (int i = 0; i < count; ++i)
        contributes[i] = (mask & (1u << i)) != 0;
    ComputeLayerWeights(states, count, contributes, weights);
}

// The general path has no masks, so each state is tested for this binding. States that are not
// weighted or have no curve here get weight 0.
void Animation::ComputeBindingWeights(AnimationState* const* states, int count, int binding, float* weights)
{
    TemporaryArray<bool> contributes{size_t(count)};
    for (int i = 0; i < count; ++i)
    {
        const AnimationState& state = *states[i];
        contributes[i] = IsWeighted(state) && binding < state.GetBoundCurveCount() &&
                         state.GetBoundCurves()[binding] != nullptr;
    }
    ComputeLayerWeights(states, count, contributes.data(), weights);
}

// Blends the curves of the binding over the listed states, each with its
// weight, and writes the result by the record's kind.
template <class Awaken>
void Animation::WriteBindingValue(BoundCurve& record, int binding, AnimationState* const* states,
                                  const float* weights, int count, Awaken& awaken)
{
    // The callers pass weights already normalised, so the results are summed without a division:
    // positions 2 and 6 at weights 0.25 and 0.75 give 5. Each listed state must have a curve for
    // the binding, as the pointers are used without a test.
    const int kind = record.GetKind();
    if (kind == kBindTransformRotation)
    {
        TemporaryArray<Quaternionf> values{size_t(count)};
        for (int i = 0; i < count; ++i)
            values[i] = static_cast<const AnimationCurveQuat*>(states[i]->GetBoundCurves()[binding])
                            ->EvaluateClamped(states[i]->GetWrappedTime());
        WriteRotation(record, values.data(), weights, count);
        return;
    }
    if (kind == kBindTransformPosition || kind == kBindTransformScale)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
            sum += static_cast<const AnimationCurveVec3*>(states[i]->GetBoundCurves()[binding])
                       ->EvaluateClamped(states[i]->GetWrappedTime()) *
                   weights[i];
        *static_cast<Vector3f*>(record.location) = sum;
        // The scale was written straight to its location, past the transform's own methods, so the
        // kind that the transform derives from it is brought up to date here.
        if (kind == kBindTransformScale)
            static_cast<Transform*>(record.targetObject)->UpdateScaleKind();
        return;
    }
    float v = 0.0f;
    for (int i = 0; i < count; ++i)
        v += static_cast<const AnimationCurveFloat*>(states[i]->GetBoundCurves()[binding])
                 ->EvaluateClamped(states[i]->GetWrappedTime()) *
             weights[i];
    // Material kinds keep the index of their target in the component's table.
    MaterialTarget materialTarget;
    if (IsMaterialKind(kind))
    {
        // An index outside the table writes nothing and awakens nothing.
        const int target = record.GetLocationIndex();
        if (target < 0 || size_t(target) >= m_MaterialTargets.size())
            return;
        materialTarget = m_MaterialTargets[size_t(target)];
    }
    WriteBoundFloat(record, v, materialTarget);
    // The awake is left to the collector, so it comes after the whole run of writes to this object
    // and not after each value.
    if (WritesObjectData(kind))
        awaken.Wrote(record.targetObject);
}

// For a given active table the weights depend only on the mask, so they are kept while consecutive
// bindings have the same one. They differ between masks because an upper state without a curve for
// a binding takes no share there and leaves it to the layers below.
void Animation::SampleActiveStatesFast()
{
    const int count = m_ActiveStateCount;
    float maskWeights[kActiveStateCapacity];
    AnimationState* picked[kActiveStateCapacity];
    float pickedWeights[kActiveStateCapacity];
    AwakeAfterWrites awaken;
    uint32_t weightsMask = 0;
    bool haveWeights = false;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        BoundCurve& record = m_BoundCurves[k];
        const uint32_t mask = record.activeStateMask;
        if (!haveWeights || mask != weightsMask)
        {
            ComputeMaskWeights(m_ActiveStates, count, mask, maskWeights);
            weightsMask = mask;
            haveWeights = true;
        }
        // No active state drives this binding, so the property keeps the value it has.
        if (mask == 0)
            continue;
        // Only the contributing states are copied, closed up and in layer order, so that no null
        // curve reaches WriteBindingValue.
        int n = 0;
        for (int l = 0; l < count; ++l)
            if (mask & (1u << l))
            {
                picked[n] = m_ActiveStates[l];
                pickedWeights[n++] = maskWeights[l];
            }
        WriteBindingValue(record, int(k), picked, pickedWeights, n, awaken);
    }
    awaken.Finish();
}

// Does the work of the fast path for lists that do not fit the active table, at the price of
// computing the weights for each binding over all states. The arrays are sized by the number of
// states.
void Animation::BlendAllStates()
{
    const int count = int(m_States.size());
    TemporaryArray<float> weights{size_t(count)};
    TemporaryArray<AnimationState*> picked{size_t(count)};
    TemporaryArray<float> pickedWeights{size_t(count)};
    AwakeAfterWrites awaken;
    for (size_t k = 0; k < m_BoundCurves.size(); ++k)
    {
        ComputeBindingWeights(m_States.data(), count, int(k), weights.data());
        int n = 0;
        for (int i = 0; i < count; ++i)
        {
            AnimationState* state = m_States[size_t(i)];
            // The limit applies to the normalised weight, so a state with a negligible share is
            // not evaluated at all.
            if (weights[i] > kWeightEpsilon && int(k) < state->GetBoundCurveCount() &&
                state->GetBoundCurves()[k] != nullptr)
            {
                picked[n] = state;
                pickedWeights[n++] = weights[i];
            }
        }
        if (n > 0)
            WriteBindingValue(m_BoundCurves[k], int(k), picked.data(), pickedWeights.data(), n, awaken);
    }
    awaken.Finish();
}

void Animation::NotifyBoundTransforms()
{
    // The values went straight into the transforms' data, so the transforms are told afterwards,
    // once each for the whole sample and not per property.
    const int flags = m_TransformChangeMask | (m_AnimatePhysics ? 16 : 0);
    for (Transform* transform : m_BoundTransforms)
        transform->NotifyTransformChanged(flags);
}
