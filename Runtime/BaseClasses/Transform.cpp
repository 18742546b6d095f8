#include "Runtime/BaseClasses/Transform.h"
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(Transform, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Transform)

namespace
{
// Tolerance of the scale classification (the float 0x38D1B717).
const float kScaleKindTolerance = 1e-4f;
const float kDegToRad = 0.017453294f;
const float kRadToDeg = 57.295776f;

float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

GameObject* GameObjectOf(Transform* transform)
{
    return transform ? transform->GetGameObjectPtr() : nullptr;
}
} // namespace

void Transform::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalRotation(Quaternionf::identity()), m_LocalPosition(Vector3f::zero),
      m_LocalScale(Vector3f::zero), m_CachedTransformType(0), m_HasCachedTransformMatrix(false), m_HasChanged(false),
      m_InternalTransformType(0), m_HasListeners(false), m_InvalidatedForAwake(false), m_Children(kMemTransform)
{
    m_CachedTransformMatrix.SetIdentity();
}

Transform::~Transform() {}

void Transform::SetDefaults()
{
    Super::SetDefaults();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    UpdateScaleKind();
    m_HasCachedTransformMatrix = false;
    m_HasChanged = true;
    if (GetGameObjectPtr() != nullptr)
        NotifyTransformChanged(kAllTransformChanged);
}

void Transform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (m_InvalidatedForAwake)
        m_InvalidatedForAwake = false; // InvalidateForAwake did it for the whole batch
    else
        InvalidateCachedMatrices();
    if ((mode & kDidLoadFromDisk) == 0)
    {
        UpdateScaleKind();
        NotifyTransformChanged(kPositionRotationScaleChanged);
    }
}

uint32_t Transform::GetSupportedMessages()
{
    GameObject* go = GetGameObjectPtr();
    return (go != nullptr && go->AnyComponentHandles(kTransformChanged)) ? kSupportsTransformChanged : 0;
}

void Transform::SetSupportedMessages(uint32_t flags)
{
    m_HasListeners = (flags & kSupportsTransformChanged) != 0;
}

// ---------------------------------------------------------------------------
// Local values

void Transform::UpdateScaleKind()
{
    const float sx = m_LocalScale.x, sy = m_LocalScale.y, sz = m_LocalScale.z;
    bool uniform = std::fabs(sx - sy) < kScaleKindTolerance && std::fabs(sy - sz) < kScaleKindTolerance;
    if (uniform)
    {
        if (std::fabs(sx - 1.0f) < kScaleKindTolerance)
            m_InternalTransformType = kNoScaleTransformKind;
        else if (sx >= 0.0f)
            m_InternalTransformType = kUniformScaleTransformKind;
        else
            m_InternalTransformType = kNonUniformScaleTransformKind | kOddNegativeScaleTransformKind;
    }
    else if (sx * sy * sz >= 0.0f)
        m_InternalTransformType = kNonUniformScaleTransformKind;
    else
        m_InternalTransformType = kNonUniformScaleTransformKind | kOddNegativeScaleTransformKind;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    NotifyTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    m_LocalRotation = NormalizeOrIdentity(rotation);
    NotifyTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    UpdateScaleKind();
    NotifyTransformChanged(kPositionRotationScaleChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    Quaternionf q;
    EulerAnglesToQuaternion(q, degrees * kDegToRad);
    SetLocalRotation(q);
}

Vector3f Transform::GetLocalEulerAngles() const
{
    Quaternionf q = NormalizeOrIdentity(m_LocalRotation);
    Vector3f euler;
    QuaternionToEulerAngles(euler, q);
    return euler * kRadToDeg;
}

// ---------------------------------------------------------------------------
// Change notification

void Transform::NotifyTransformChanged(int flags)
{
    m_HasCachedTransformMatrix = false;
    m_HasChanged = true;
    if (m_HasListeners || (flags & kParentingChanged))
    {
        GameObject* go = GetGameObjectPtr();
        if (m_HasListeners && go != nullptr)
        {
            MessageData data(kMessageParameterInt, flags);
            go->SendMessage(kTransformChanged, data);
        }
        if ((flags & kParentingChanged) && go != nullptr)
            go->UpdateActivationAfterParentChange();
    }
    // Listeners may change the hierarchy: the list is read again every step.
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Resolve();
        if (child != nullptr)
            child->NotifyTransformChanged(flags | kPositionChanged);
    }
}

void Transform::InvalidateCachedMatrices()
{
    // Without recursion: a hierarchy may be as deep as a file makes it.
    dynamic_array<Transform*> pending(kMemTransformTemp);
    pending.push_back(this);
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        t->m_HasCachedTransformMatrix = false;
        t->m_HasChanged = true;
        for (size_t i = t->m_Children.size(); i-- > 0;)
            if (Transform* child = t->m_Children[i].Resolve())
                pending.push_back(child);
    }
}

void Transform::InvalidateForAwake(Transform* const* transforms, size_t count)
{
    // Each awake would invalidate its whole subtree, which costs a chain its
    // length squared; one walk over the union does the same.
    std::unordered_set<Transform*> seen;
    dynamic_array<Transform*> pending(kMemTransformTemp);
    for (size_t i = 0; i < count; ++i)
    {
        transforms[i]->m_InvalidatedForAwake = true;
        pending.push_back(transforms[i]);
        while (!pending.empty())
        {
            Transform* t = pending.back();
            pending.pop_back();
            if (!seen.insert(t).second)
                continue;
            t->m_HasCachedTransformMatrix = false;
            t->m_HasChanged = true;
            // Part of the load repair: it loads nothing.
            for (size_t c = 0; c < t->m_Children.size(); ++c)
                if (Transform* child = t->m_Children[c].ResolveIfLoaded())
                    pending.push_back(child);
        }
    }
}

void Transform::SendMessageToHierarchy(const EngineMessage& message, MessageData& data)
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
        go->SendMessage(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Resolve();
        if (child != nullptr)
            child->SendMessageToHierarchy(message, data);
    }
}

// ---------------------------------------------------------------------------
// Hierarchy

bool Transform::ChangeParent(Transform* newParent, int options)
{
    GameObject* go = GetGameObjectPtr();
    GameObject* newParentGO = GameObjectOf(newParent);
    if ((go != nullptr && go->IsDestroying()) || (newParentGO != nullptr && newParentGO->IsDestroying()))
        return false;

    Transform* oldParent = ResolveParent();
    GameObject* oldParentGO = GameObjectOf(oldParent);
    if ((oldParentGO != nullptr && oldParentGO->IsActivating()) || (newParentGO != nullptr && newParentGO->IsActivating()))
    {
        RAROD_REPORT("Cannot change GameObject hierarchy while activating or deactivating the parent.", kLogModeError, GetInstanceID());
        return false;
    }

    for (Transform* p = newParent; p != nullptr; p = p->ResolveParent())
        if (p == this)
            return false;

    Vector3f worldPosition;
    Quaternionf worldRotation;
    GetWorldPositionAndRotation(worldPosition, worldRotation);
    Matrix3x3f worldRotationAndScale = GetWorldRotationAndScale();

    if (oldParent != nullptr)
    {
        int position = oldParent->FindChildPosition(this);
        if (position < oldParent->GetChildrenCount())
            oldParent->m_Children.erase(oldParent->m_Children.begin() + position);
    }
    if (newParent != nullptr)
        newParent->m_Children.push_back(TaggedObjectPointer<Transform>(this));
    m_Father.SetPointer(newParent);

    if (options & kWorldPositionStays)
    {
        SetWorldRotation(worldRotation);
        SetWorldPosition(worldPosition);
        SetWorldScaleFromMatrix(worldRotationAndScale);
        NotifyTransformChanged(kParentingChanged);
    }
    else
        NotifyTransformChanged(kAllTransformChanged);

    InvalidateCachedMatrices();
    return true;
}

int Transform::FindChildPosition(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i].Resolve() == child)
            return int(i);
    return int(m_Children.size());
}

void Transform::RemoveFromParentChildList(Transform& transform)
{
    Transform* father = transform.ResolveParent();
    if (father == nullptr)
        return;
    TransformComList& children = father->m_Children;
    if (children.empty())
        return;
    if (children.back().Resolve() == &transform)
    {
        children.pop_back();
        return;
    }
    int position = father->FindChildPosition(&transform);
    if (position < int(children.size()))
        children.erase(children.begin() + position);
}

Transform* Transform::FindRootAncestor()
{
    Transform* t = this;
    while (Transform* parent = t->ResolveParent())
        t = parent;
    return t;
}

bool Transform::IsDescendantOf(const Transform* other) const
{
    if (other == nullptr)
        return false;
    for (const Transform* t = this; t != nullptr; t = t->ResolveParent())
        if (t == other)
            return true;
    return false;
}

int Transform::GetDepth() const
{
    int depth = 0;
    for (const Transform* t = ResolveParent(); t != nullptr; t = t->ResolveParent())
        ++depth;
    return depth;
}

// ---------------------------------------------------------------------------
// Path searches

namespace
{
Transform* FindGameObjectByPathNested(const char* path, int depth);

bool NameEquals(const char* name, const char* segment, size_t length)
{
    return std::strlen(name) == length && std::memcmp(name, segment, length) == 0;
}
} // namespace

Transform* Transform::FindChildByPath(const char* path)
{
    return path ? FindChildByPathNested(path, 1) : nullptr;
}

Transform* Transform::FindChildByPathNested(const char* path, int depth)
{
    if (depth > kMaxPathSearchNesting)
        return nullptr;
    if (std::strcmp(path, "..") == 0)
        return ResolveParent();
    if (std::strncmp(path, "../", 3) == 0)
    {
        Transform* parent = ResolveParent();
        return parent ? parent->FindChildByPathNested(path + 3, depth + 1) : nullptr;
    }
    if (path[0] == '/')
        return FindGameObjectByPathNested(path, depth + 1);

    const char* slash = std::strchr(path, '/');
    size_t length = slash ? size_t(slash - path) : std::strlen(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Resolve();
        GameObject* childGO = GameObjectOf(child);
        if (childGO == nullptr || !NameEquals(childGO->GetName(), path, length))
            continue;
        if (slash == nullptr)
            return child;
        // A dead end moves on to the next child of the same name.
        if (Transform* found = child->FindChildByPathNested(slash + 1, depth + 1))
            return found;
    }
    return nullptr;
}

namespace
{
Transform* FindInActiveList(GameObjectList& list, const char* segment, size_t length, const char* rest, bool rooted,
                            int depth)
{
    for (ListNode<GameObject>* node = list.first(); node != list.end(); node = node->GetNext())
    {
        GameObject* go = node->GetOwner();
        if (!NameEquals(go->GetName(), segment, length))
            continue;
        Transform* transform = static_cast<Transform*>(go->FindComponentOfExactClass(CLASS_Transform));
        if (transform == nullptr || (rooted && transform->ResolveParent() != nullptr))
            continue;
        if (rest == nullptr)
        {
            if (go->IsActiveInHierarchy())
                return transform;
            continue;
        }
        Transform* found = transform->FindChildByPathNested(rest, depth + 1);
        GameObject* foundGO = GameObjectOf(found);
        if (foundGO != nullptr && foundGO->IsActiveInHierarchy())
            return found;
    }
    return nullptr;
}

Transform* FindGameObjectByPathNested(const char* path, int depth)
{
    if (depth > kMaxPathSearchNesting)
        return nullptr;
    bool rooted = path[0] == '/';
    if (rooted)
        ++path;
    if (path[0] == '\0')
        return nullptr;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    const char* slash = std::strchr(path, '/');
    size_t length = slash ? size_t(slash - path) : std::strlen(path);
    const char* rest = slash ? slash + 1 : nullptr;
    if (Transform* found = FindInActiveList(lists->tagged, path, length, rest, rooted, depth))
        return found;
    return FindInActiveList(lists->untagged, path, length, rest, rooted, depth);
}
} // namespace

Transform* FindGameObjectByPath(const char* path)
{
    return path ? FindGameObjectByPathNested(path, 1) : nullptr;
}

// ---------------------------------------------------------------------------
// Consistency after loading

Transform* Transform::LoadedParent() const
{
    return m_Father.ResolveIfLoaded();
}

void Transform::DetachFromLoopedParent()
{
    Transform* father = LoadedParent();
    for (size_t i = 0; father != nullptr && i < father->m_Children.size();)
    {
        if (father->m_Children[i].GetInstanceID() == GetInstanceID())
            father->m_Children.erase(father->m_Children.begin() + i);
        else
            ++i;
    }
    m_Father.SetPointer(nullptr);
    RAROD_REPORT("CheckConsistency: Transform hierarchy contains a parent cycle. Detaching the transform to the root.",
                 kLogModeError, GetInstanceID());
}

void Transform::BreakParentCycle()
{
    // Floyd's walk up the father chain: it ends on any chain, looped or not.
    Transform* slow = this;
    Transform* fast = this;
    for (;;)
    {
        Transform* step = fast->LoadedParent();
        if (step == nullptr || (fast = step->LoadedParent()) == nullptr)
            return;
        slow = slow->LoadedParent();
        if (slow == fast)
            break;
    }
    // Detach this transform when it is on the loop, otherwise the loop member the walk met.
    Transform* victim = slow;
    for (Transform* t = slow->LoadedParent(); t != slow; t = t->LoadedParent())
        if (t == this)
            victim = this;
    victim->DetachFromLoopedParent();
}

void Transform::BreakParentCycles(Transform* const* transforms, size_t count)
{
    // Each transform is walked up once: a walk stops at a transform an earlier
    // walk finished, so a chain costs its length, not its length squared.
    enum : uint8_t
    {
        kOnPath = 1,
        kDone = 2
    };
    std::unordered_map<Transform*, uint8_t> state;
    std::vector<Transform*> path;
    for (size_t i = 0; i < count; ++i)
    {
        path.clear();
        Transform* t = transforms[i];
        while (t != nullptr && state[t] == 0)
        {
            state[t] = kOnPath;
            path.push_back(t);
            t = t->LoadedParent();
        }
        // The walk met its own path: t is where the loop closes (the walk's
        // start when it is on the loop itself).
        if (t != nullptr && state[t] == kOnPath)
            t->DetachFromLoopedParent();
        for (Transform* done : path)
            state[done] = kDone;
    }
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    BreakParentCycle();
    RepairLinksAfterLoad();
}

void Transform::RepairAfterLoad()
{
    BreakParentCycle();
    RepairLinksAfterLoad();
}

void Transform::RepairLinksAfterLoad()
{
    float* values[3] = {m_LocalRotation.GetPtr(), m_LocalPosition.GetPtr(), m_LocalScale.GetPtr()};
    int counts[3] = {4, 3, 3};
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < counts[v]; ++i)
            values[v][i] = FiniteOrZero(values[v][i]);
    m_LocalRotation = NormalizeOrIdentity(m_LocalRotation);
    UpdateScaleKind();

    // Only transforms already in memory are examined; one still on disk is
    // checked against this one when it loads. Links compare instance IDs, so
    // nothing is loaded here.
    Transform* father = LoadedParent();
    if (father != nullptr)
    {
        bool listed = false;
        for (size_t i = 0; i < father->m_Children.size() && !listed; ++i)
            listed = father->m_Children[i].GetInstanceID() == GetInstanceID();
        if (!listed)
            father->m_Children.push_back(TaggedObjectPointer<Transform>(this));
    }

    for (size_t i = 0; i < m_Children.size();)
    {
        const int childID = m_Children[i].GetInstanceID();
        bool notLoaded = false;
        Transform* child = m_Children[i].ResolveIfLoaded(&notLoaded);
        if (notLoaded && IsObjectAvailable(childID))
            ++i;
        else if (child == nullptr)
        {
            RAROD_REPORT("CheckConsistency: Transform child can't be loaded", kLogModeError, GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
        }
        else if (child->m_Father.GetInstanceID() != GetInstanceID())
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child);
            m_Children.erase(m_Children.begin() + i);
        }
        else
            ++i;
    }
}

// ---------------------------------------------------------------------------
// Serialized form

template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    const uint32_t kPoseMetaFlags = 0x800 | 0x200000;
    transfer.TransferWithTypeString(m_LocalRotation, "m_LocalRotation", "Quaternionf", kPoseMetaFlags);
    transfer.TransferWithTypeString(m_LocalPosition, "m_LocalPosition", "Vector3f", kPoseMetaFlags);
    transfer.TransferWithTypeString(m_LocalScale, "m_LocalScale", "Vector3f", kPoseMetaFlags);
    if (transfer.IsReading())
        UpdateScaleKind();
    if (transfer.IsObjectStateOnly())
        return;

    dynamic_array<PPtr<Transform>> children(kMemSerializationTemp);
    if (!transfer.IsReading())
    {
        children.resize_initialized(m_Children.size());
        for (size_t i = 0; i < m_Children.size(); ++i)
            children[i].SetInstanceID(m_Children[i].GetInstanceID());
    }
    transfer.Transfer(children, "m_Children", 0x10041);
    if (transfer.IsReading())
    {
        m_Children.clear();
        m_Children.resize_initialized(children.size());
        for (size_t i = 0; i < children.size(); ++i)
            m_Children[i].SetInstanceID(children[i].GetInstanceID());
    }
    else if (transfer.IsRemapping())
    {
        for (size_t i = 0; i < m_Children.size(); ++i)
            if (children[i].GetInstanceID() != m_Children[i].GetInstanceID())
                m_Children[i].SetInstanceID(children[i].GetInstanceID());
    }

    PPtr<Transform> father = PPtr<Transform>::FromInstanceID(m_Father.GetInstanceID());
    transfer.Transfer(father, "m_Father", 0x10001);
    if (transfer.IsReading() || (transfer.IsRemapping() && father.GetInstanceID() != m_Father.GetInstanceID()))
        m_Father.SetInstanceID(father.GetInstanceID());
}
