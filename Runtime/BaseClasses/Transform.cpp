/*
 * Keeps the parent-child tree of transforms: local pose edits, re-parenting, path lookup, link
 * repair after loading, and the serialized form. Setters store a local value and then walk the
 * subtree, which drops cached matrices and messages listeners. A link is held on both sides, in
 * the child's m_Father and in the father's m_Children, so an edit of one side has to be matched on
 * the other. A change of m_Father must also move g_HierarchyEpoch on, or BreakParentCycles would
 * trust stale cached ancestors. After a load, parent cycles are broken first; then both sides are
 * reconciled, and links to transforms still on disk are parked until those load.
 */
#include "Runtime/BaseClasses/Transform.h"
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PendingLoadLinks.h"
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

// NaN and both infinities become 0; finite values pass through unchanged.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

GameObject* GameObjectOf(Transform* transform)
{
    return transform ? transform->GetGameObjectPtr() : nullptr;
}

// Any change of a father link moves it on, which forgets every transform's
// cached ancestor at once.
uint32_t g_HierarchyEpoch = 1;

// Null covers two cases: no object has this ID, or the object that has it is not a Transform,
// which the dynamic_cast filters out.
Transform* LoadedTransform(int instanceID)
{
    return dynamic_cast<Transform*>(FindObjectByInstanceID(instanceID));
}
} // namespace

void Transform::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, &ForgetPendingLinks);
}

// The scale is zero until SetDefaults or Transfer fills it in. m_TopEpoch starts at 0 while
// g_HierarchyEpoch starts at 1, so the null m_TopCache of a new transform is not mistaken for a
// valid cached ancestor.
Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalRotation(Quaternionf::identity()), m_LocalPosition(Vector3f::zero),
      m_LocalScale(Vector3f::zero), m_CachedTransformType(0), m_HasCachedTransformMatrix(false), m_HasChanged(false),
      m_InternalTransformType(0), m_HasListeners(false), m_AwakeInBatch(false), m_HasAwoken(false), m_TopEpoch(0),
      m_TopCache(nullptr), m_Children(kMemTransform)
{
    m_CachedTransformMatrix.SetIdentity();
}

Transform::~Transform()
{
    ++g_HierarchyEpoch; // the cached ancestors may point here
}

// Hands out a writable link, so the epoch moves on up front, as if the caller had already changed
// the father. Write through the reference at once: a write made later, after ancestors have been
// cached again, would not invalidate them.
TaggedObjectPointer<Transform>& Transform::GetParentInternal()
{
    ++g_HierarchyEpoch;
    return m_Father;
}

void Transform::SetDefaults()
{
    Super::SetDefaults();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    UpdateScaleKind();
    m_HasCachedTransformMatrix = false;
    m_HasChanged = true;
    // Without a game object no walk is made; the two flags set above then cover this transform
    // alone.
    if (GetGameObjectPtr() != nullptr)
        NotifyTransformChanged(kAllTransformChanged);
}

// Takes one of two routes. A transform marked by MarkBatchAwake touches only itself, because the
// others of its batch are marked and awakened on their own; walking the subtree from each would
// visit deep nodes again and again. Otherwise the whole subtree is invalidated. m_AwakeInBatch is
// used up here, so a later awake outside a batch takes the full walk again.
void Transform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    const bool inBatch = m_AwakeInBatch;
    m_AwakeInBatch = false;
    m_HasAwoken = true;
    if (inBatch)
    {
        m_HasCachedTransformMatrix = false;
        m_HasChanged = true;
    }
    else
        InvalidateCachedMatrices();
    // After a load from disk no change message goes out, and the scale kind has already been set
    // by Transfer.
    if ((mode & kDidLoadFromDisk) == 0)
    {
        UpdateScaleKind();
        if (inBatch)
            NotifySelf(kPositionRotationScaleChanged, false);
        else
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
    // Caches the answer of GetSupportedMessages, so that NotifySelf can skip the game object
    // altogether when nobody listens.
    m_HasListeners = (flags & kSupportsTransformChanged) != 0;
}

// ---------------------------------------------------------------------------
// Local values

void Transform::UpdateScaleKind()
{
    // Neighbouring axes are compared, x with y and y with z. (1,1,1) gives no scale, (2,2,2)
    // uniform. A uniform negative scale such as (-1,-1,-1) is filed as non-uniform with the
    // odd-negative bit. For mixed axes the sign of the product decides: (-1,1,1) gives -1 and sets
    // the bit, while (-1,-1,1) gives 1 and does not. A zero axis makes the product zero, which
    // counts as not negative.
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
    // Rotations are normalized on the way in, so the notification and the matrices built later
    // start from the cleaned value.
    m_LocalRotation = NormalizeOrIdentity(rotation);
    NotifyTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    UpdateScaleKind();
    // The kind must be refreshed before this call, since listeners run inside it and may ask for
    // matrices that depend on it.
    NotifyTransformChanged(kPositionRotationScaleChanged);
}

// Converts to radians, so 90 degrees becomes about 1.5708, and leaves normalizing and notifying to
// SetLocalRotation.
void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    Quaternionf q;
    EulerAnglesToQuaternion(q, degrees * kDegToRad);
    SetLocalRotation(q);
}

// Only the quaternion is stored, so the angles are derived anew and need not equal those once set:
// 370 degrees about an axis is the same rotation as 10.
Vector3f Transform::GetLocalEulerAngles() const
{
    Quaternionf q = NormalizeOrIdentity(m_LocalRotation);
    Vector3f euler;
    QuaternionToEulerAngles(euler, q);
    return euler * kRadToDeg;
}

// ---------------------------------------------------------------------------
// Change notification

void Transform::NotifySelf(int flags, bool activate)
{
    // The cache is dropped before the message goes out, so a listener that asks for world values
    // does not get the old matrix.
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
        // Runs only for the top of a notification walk, and after the listeners have been told of
        // the new father.
        if (activate && (flags & kParentingChanged) && go != nullptr)
            go->UpdateActivationAfterParentChange();
    }
}

void Transform::NotifyTransformChanged(int flags)
{
    // Listeners may change the hierarchy: the walk reads the lists again every
    // step. The activation pass of the walk's top covers the whole subtree; one
    // per descendant would find nothing changed and cost a chain its depth
    // squared.
    WalkHierarchy(
        [this, flags](Transform& t)
        {
            // Descendants get kPositionChanged on top of the given flags: turning or scaling an
            // ancestor moves them in the world even though their own local values stay as they
            // were.
            if (&t == this)
                t.NotifySelf(flags, true);
            else
                t.NotifySelf(flags | kPositionChanged, false);
            return true;
        });
}

// The silent counterpart of NotifyTransformChanged: the same walk and the same two flags, but no
// messages and no activation pass.
void Transform::InvalidateCachedMatrices()
{
    WalkHierarchy(
        [](Transform& t)
        {
            t.m_HasCachedTransformMatrix = false;
            t.m_HasChanged = true;
            return true;
        });
}

// Prepares a group for AwakeAfterLoad, which reads m_AwakeInBatch and then takes its short route.
// With freshOnly, transforms that have awoken before are left out; they may have descendants with
// cached matrices and so need the full walk. Null entries are allowed.
void Transform::MarkBatchAwake(Transform* const* transforms, size_t count, bool freshOnly)
{
    for (size_t i = 0; i < count; ++i)
    {
        Transform* t = transforms[i];
        if (t == nullptr || (freshOnly && t->m_HasAwoken))
            continue;
        // A transform loaded before this one that lists it as father could
        // not compute a matrix through it: there is nothing below to invalidate.
        t->m_AwakeInBatch = true;
        t->m_HasCachedTransformMatrix = false;
        t->m_HasChanged = true;
    }
}

void Transform::SendMessageToHierarchy(const EngineMessage& message, MessageData& data)
{
    WalkHierarchy(
        [&message, &data](Transform& t)
        {
            // A transform without a game object is passed over, but its children are still
            // visited.
            if (GameObject* go = t.GetGameObjectPtr())
                go->SendMessage(message, data);
            return true;
        });
}

void Transform::ReportHierarchyLoop()
{
    ErrorString("The transform hierarchy loops back on itself; the walk over it stopped.");
}

// ---------------------------------------------------------------------------
// Hierarchy

bool Transform::ChangeParent(Transform* newParent, int options)
{
    // All refusals come before the first link is touched, so a false return leaves the hierarchy
    // as it was.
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

    // Walks up from the new father; meeting this transform means the move would close a loop. If A
    // is above B, moving A under B visits B, then A, and is refused. Passing the transform itself
    // as its new father stops at the first step.
    for (Transform* p = newParent; p != nullptr; p = p->ResolveParent())
        if (p == this)
            return false;

    // The world pose has to be read while the old father is still linked; after the swap it would
    // be computed through the new one.
    Vector3f worldPosition;
    Quaternionf worldRotation;
    GetWorldPositionAndRotation(worldPosition, worldRotation);
    Matrix3x3f worldRotationAndScale = GetWorldRotationAndScale();

    ++g_HierarchyEpoch;
    if (oldParent != nullptr)
    {
        // A result equal to the list size means the old father did not list this transform, and
        // there is nothing to erase.
        int position = oldParent->FindChildPosition(this);
        if (position < oldParent->GetChildrenCount())
            oldParent->m_Children.erase(oldParent->m_Children.begin() + position);
    }
    if (newParent != nullptr)
        newParent->m_Children.push_back(TaggedObjectPointer<Transform>(this));
    m_Father.SetPointer(newParent);

    if (options & kWorldPositionStays)
    {
        // Puts the captured world pose back now that the new father is linked, which rewrites the
        // local values. In the other branch the local values stay and the world pose changes
        // instead, hence the wider flags.
        SetWorldRotation(worldRotation);
        SetWorldPosition(worldPosition);
        SetWorldScaleFromMatrix(worldRotationAndScale);
        NotifyTransformChanged(kParentingChanged);
    }
    else
        NotifyTransformChanged(kAllTransformChanged);

    // Message handlers run by the notification can ask for world values and fill caches midway, so
    // the subtree is cleared once more at the end.
    InvalidateCachedMatrices();
    return true;
}

// Returns the list size, not -1, when the child is absent; callers must compare before erasing.
int Transform::FindChildPosition(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (ResolveListEntry<Transform>(m_Children, i) == child)
            return int(i);
    return int(m_Children.size());
}

// Edits the father's list only and leaves m_Father alone, which is why the epoch does not move.
void Transform::RemoveFromParentChildList(Transform& transform)
{
    Transform* father = transform.ResolveParent();
    if (father == nullptr)
        return;
    TransformComList& children = father->m_Children;
    if (children.empty())
        return;
    // The last entry is tried first, so removing children from back to front needs no search and
    // shifts no entries.
    if (ResolveListEntry<Transform>(children, children.size() - 1) == &transform)
    {
        children.pop_back();
        return;
    }
    int position = father->FindChildPosition(&transform);
    if (position < int(children.size()))
        children.erase(children.begin() + position);
}

// A transform without a father is its own root. Like the other climbs up the fathers, the loop
// ends only because the hierarchy holds no cycle, which ChangeParent and BreakParentCycles see to.
Transform* Transform::FindRootAncestor()
{
    Transform* t = this;
    while (Transform* parent = t->ResolveParent())
        t = parent;
    return t;
}

// A transform counts as its own descendant; a null argument gives false.
bool Transform::IsDescendantOf(const Transform* other) const
{
    if (other == nullptr)
        return false;
    for (const Transform* t = this; t != nullptr; t = t->ResolveParent())
        if (t == other)
            return true;
    return false;
}

// A root has depth 0, its children 1.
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

// The segment is a slice of a longer path and has no terminator of its own. Comparing lengths
// first keeps "Arm" from matching "Army" and bounds the memcmp to the name.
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
    // Each path segment costs one level of recursion, so this limit also caps how many segments a
    // path may have.
    if (depth > kMaxPathSearchNesting)
        return nullptr;
    if (std::strcmp(path, "..") == 0)
        return ResolveParent();
    if (std::strncmp(path, "../", 3) == 0)
    {
        Transform* parent = ResolveParent();
        return parent ? parent->FindChildByPathNested(path + 3, depth + 1) : nullptr;
    }
    // A leading slash leaves this transform out of it and searches the active game objects from
    // their roots.
    if (path[0] == '/')
        return FindGameObjectByPathNested(path, depth + 1);

    const char* slash = std::strchr(path, '/');
    // For "Arm/Hand" the slash sits at index 3, so children named with the 3 characters "Arm" are
    // tried and "Hand" is looked up below each. An empty path has length 0 and matches only a
    // child whose name is empty.
    size_t length = slash ? size_t(slash - path) : std::strlen(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = ResolveListEntry<Transform>(m_Children, i);
        GameObject* childGO = GameObjectOf(child);
        if (childGO == nullptr || !NameEquals(childGO->GetName(), path, length))
            continue;
        // Children are returned whether active or not, unlike the matches of FindInActiveList.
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
// Looks for the first path segment among the listed objects. With rooted set, only transforms
// without a father qualify. A match that is inactive, or whose remaining path leads nowhere, does
// not end the search; the next object of that name is tried.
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
        // Only the object at the end of the path has to be active here.
        if (foundGO != nullptr && foundGO->IsActiveInHierarchy())
            return found;
    }
    return nullptr;
}

Transform* FindGameObjectByPathNested(const char* path, int depth)
{
    if (depth > kMaxPathSearchNesting)
        return nullptr;
    // "/Root/Arm" accepts "Root" only as a transform without a father, while "Root/Arm" may start
    // at any depth. A lone "/" is empty once the slash is skipped and finds nothing.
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
    // The tagged list goes first, so a tagged object wins over an untagged one that matches the
    // same path.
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
    // Null means either no father or one that is not loaded; the instance ID in m_Father tells the
    // two apart.
    return m_Father.ResolveIfLoaded();
}

// The father has to be fetched before m_Father is cleared, since its list is cleaned too. Entries
// are compared by ID and the loop runs to the end, so duplicates go as well.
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
    ++g_HierarchyEpoch;
    RAROD_REPORT("CheckConsistency: Transform hierarchy contains a parent cycle. Detaching the transform to the root.",
                 kLogModeError, GetInstanceID());
}

namespace
{
// kInBatch marks a transform not walked yet, kOnPath one on the current walk, kDone one settled by
// an earlier walk.
enum : uint8_t
{
    kInBatch = 0,
    kOnPath = 1,
    kDone = 2
};
typedef std::unordered_map<Transform*, uint8_t> BatchState;
} // namespace

void Transform::BreakParentCycles(Transform* const* transforms, size_t count)
{
    // A loop closes only through a transform of this batch: every earlier
    // load broke its own. So each batch transform is walked once, and a run
    // of ancestors loaded earlier is skipped through their cached ancestor
    // (path compression), which keeps a chain loaded one object at a time
    // linear.
    BatchState state;
    for (size_t i = 0; i < count; ++i)
        if (transforms[i] != nullptr)
            state.emplace(transforms[i], kInBatch);

    std::vector<Transform*> path;
    std::vector<Transform*> skipped;
    for (size_t i = 0; i < count; ++i)
    {
        path.clear();
        Transform* t = transforms[i];
        while (t != nullptr)
        {
            BatchState::iterator it = state.find(t);
            if (it != state.end())
            {
                // Both ways out leave t non-null: kOnPath means the walk bit its own tail, kDone
                // that it joined a chain already settled. The check after the loop tells them
                // apart.
                if (it->second != kInBatch)
                    break;
                it->second = kOnPath;
                path.push_back(t);
                t = t->LoadedParent();
                continue;
            }
            // Outside the batch: jump to the topmost of the earlier ancestors
            // and go on from its father.
            skipped.clear();
            Transform* top = t;
            for (size_t steps = 0; top != nullptr; ++steps)
            {
                // The cached ancestor counts only if no father link has changed since. Say A has
                // father B and B has father C, all loaded earlier and cached up to C, and D was
                // loaded under A. Loading E under D visits D, then A, and jumps straight to C; D
                // and A then both cache C.
                Transform* jump = top->m_TopEpoch == g_HierarchyEpoch ? top->m_TopCache : top;
                skipped.push_back(top);
                // The father of the cached ancestor is read afresh each time, so a father that has
                // loaded since is still found.
                Transform* up = jump->LoadedParent();
                if (jump != top && state.count(jump) != 0)
                {
                    up = jump; // a reread ancestor: back to the batch walk
                    jump = top;
                }
                if (up == nullptr || state.count(up) != 0)
                {
                    t = up;
                    top = jump;
                    break;
                }
                // More steps than there are live objects can only mean that some transform was
                // visited twice.
                if (steps > size_t(GetLiveObjectCount()))
                {
                    ReportHierarchyLoop(); // earlier loads left a loop: nothing to compress
                    t = nullptr;
                    top = jump;
                    break;
                }
                top = up;
            }
            for (Transform* s : skipped)
            {
                s->m_TopCache = top;
                s->m_TopEpoch = g_HierarchyEpoch;
            }
        }
        // The walk met its own path: t is where the loop closes.
        if (t != nullptr)
        {
            // For A with father B and B with father A, the path is A, B and t comes back to A. A
            // is detached and becomes a root, with B still below it.
            BatchState::iterator it = state.find(t);
            if (it != state.end() && it->second == kOnPath)
                t->DetachFromLoopedParent();
        }
        // Marked only after the test above, which relies on kOnPath still being set.
        for (Transform* done : path)
            state[done] = kDone;
    }
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    Transform* self = this;
    // Must run before the repair, which would otherwise enter this transform in the child list of
    // a father that closes a loop.
    BreakParentCycles(&self, 1);
    RepairLinksAfterLoad();
}

void Transform::CheckPendingLinksOnLoad()
{
    // Settles the links that RepairLinksAfterLoad parked on this ID while this transform was not
    // loaded. Those notes may be out of date, so each one is checked against the present links
    // before anything changes.
    const int id = GetInstanceID();
    // Children loaded before this transform that name it as their father.
    for (int childID : TakePendingLinks(kChildOfUnloadedFather, id))
    {
        Transform* child = LoadedTransform(childID);
        if (child == nullptr || child->m_Father.GetInstanceID() != id)
            continue;
        bool listed = false;
        for (size_t i = 0; i < m_Children.size() && !listed; ++i)
            listed = m_Children[i].GetInstanceID() == childID;
        if (!listed)
            m_Children.push_back(TaggedObjectPointer<Transform>(child));
    }

    // Transforms loaded before this one that list it: only its father may.
    for (int listerID : TakePendingLinks(kListerOfUnloadedChild, id))
    {
        if (listerID == m_Father.GetInstanceID())
            continue;
        Transform* lister = LoadedTransform(listerID);
        if (lister == nullptr)
            continue;
        TransformComList& list = lister->m_Children;
        for (size_t i = 0; i < list.size();)
        {
            // After an erase the next entry slides into slot i, so the index advances only past
            // entries that stay.
            if (list[i].GetInstanceID() != id)
            {
                ++i;
                continue;
            }
            ErrorStringObject("CheckConsistency: Transform child has another parent", this);
            list.erase(list.begin() + i);
        }
    }
}

void Transform::RepairLinksAfterLoad()
{
    // Bad components are zeroed one by one before the rotation is normalized, so that a single NaN
    // does not spread to the whole quaternion.
    float* values[3] = {m_LocalRotation.GetPtr(), m_LocalPosition.GetPtr(), m_LocalScale.GetPtr()};
    int counts[3] = {4, 3, 3};
    for (int v = 0; v < 3; ++v)
        for (int i = 0; i < counts[v]; ++i)
            values[v][i] = FiniteOrZero(values[v][i]);
    m_LocalRotation = NormalizeOrIdentity(m_LocalRotation);
    // Transfer worked out the kind from the raw values; it has to be redone now that some may have
    // been zeroed.
    UpdateScaleKind();

    // Comes before the scan of m_Children below, so children adopted here go through the same
    // checks as those read from the file.
    CheckPendingLinksOnLoad();

    // Links compare instance IDs, so nothing is loaded here; a link to a
    // transform still on disk is checked when it loads.
    const int id = GetInstanceID();
    Transform* father = LoadedParent();
    // A loaded father gets this transform appended if it does not list it. One that exists but is
    // not loaded gets a note instead, which it collects in CheckPendingLinksOnLoad.
    if (father != nullptr)
    {
        bool listed = false;
        for (size_t i = 0; i < father->m_Children.size() && !listed; ++i)
            listed = father->m_Children[i].GetInstanceID() == id;
        if (!listed)
            father->m_Children.push_back(TaggedObjectPointer<Transform>(this));
    }
    else if (m_Father.GetInstanceID() != 0 && IsObjectAvailable(m_Father.GetInstanceID()))
        AddPendingLink(kChildOfUnloadedFather, m_Father.GetInstanceID(), id);

    std::unordered_set<int> seen;
    for (size_t i = 0; i < m_Children.size();)
    {
        const int childID = m_Children[i].GetInstanceID();
        bool notLoaded = false;
        Transform* child = m_Children[i].ResolveIfLoaded(&notLoaded);
        // The first mention keeps its place and later ones go: IDs 5, 7, 5 become 5, 7. A list of
        // one cannot hold a duplicate, so the set is not touched.
        if (m_Children.size() > 1 && !seen.insert(childID).second)
        {
            RAROD_REPORT("CheckConsistency: Transform child is listed twice", kLogModeError, id);
            m_Children.erase(m_Children.begin() + i);
        }
        else if (notLoaded && IsObjectAvailable(childID))
        {
            // The entry stays in the list for now; when the child loads, it removes itself from
            // here if it names another father.
            AddPendingLink(kListerOfUnloadedChild, childID, id);
            ++i;
        }
        else if (child == nullptr)
        {
            RAROD_REPORT("CheckConsistency: Transform child can't be loaded", kLogModeError, id);
            m_Children.erase(m_Children.begin() + i);
        }
        else if (child->m_Father.GetInstanceID() != id)
        {
            // When the two sides disagree, the child's m_Father wins and the list entry is
            // dropped.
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
    // The order of these calls, with their names and type strings, makes up the serialized layout,
    // so a change here changes the stored form.
    transfer.TransferWithTypeString(m_LocalRotation, "m_LocalRotation", "Quaternionf", kPoseMetaFlags);
    transfer.TransferWithTypeString(m_LocalPosition, "m_LocalPosition", "Vector3f", kPoseMetaFlags);
    transfer.TransferWithTypeString(m_LocalScale, "m_LocalScale", "Vector3f", kPoseMetaFlags);
    if (transfer.IsReading())
        UpdateScaleKind();
    // A transfer of object state alone ends after the pose and leaves the hierarchy links
    // untouched.
    if (transfer.IsObjectStateOnly())
        return;

    // Children travel as a temporary array of PPtr holding nothing but instance IDs, so none of
    // them is resolved or loaded. When reading, the array starts empty and is filled by the
    // transfer.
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
        // The temporary array was filled from m_Children, so the indices match. Only entries whose
        // ID the remap changed are written back.
        for (size_t i = 0; i < m_Children.size(); ++i)
            if (children[i].GetInstanceID() != m_Children[i].GetInstanceID())
                m_Children[i].SetInstanceID(children[i].GetInstanceID());
    }

    // The father takes the same detour through a PPtr, and is written back after a read or when a
    // remap gave it another ID.
    PPtr<Transform> father = PPtr<Transform>::FromInstanceID(m_Father.GetInstanceID());
    transfer.Transfer(father, "m_Father", 0x10001);
    if (transfer.IsReading() || (transfer.IsRemapping() && father.GetInstanceID() != m_Father.GetInstanceID()))
    {
        m_Father.SetInstanceID(father.GetInstanceID());
        // A live transform read again (a reread or a copy) may move under
        // another father; a fresh one, read on any thread, is nobody's cached
        // ancestor yet.
        if (m_HasAwoken)
            ++g_HierarchyEpoch;
    }
}
