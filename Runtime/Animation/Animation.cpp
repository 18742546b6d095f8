// The component's record and file form, its clips and the states made from
// them, its membership in the animation manager's lists, and culling.
#include "Runtime/Animation/Animation.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Misc/Instantiate.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(Animation, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Animation)

namespace
{
double CurrentTime()
{
    TimeManager* time = TimeManagerInstanceIfAny();
    // Without a time manager, states are made as if at time zero.
    return time != nullptr ? time->GetCurrentTime() : 0.0;
}

// The source's serialized state written into the destination.
void CopySerializedState(Object& source, Object& destination)
{
    // The copy is a round trip through temporary memory blocks. Writing and reading use the same
    // transfer flag, so both sides go through the fields alike.
    BlockMemoryCacheWriter writer(kMemIOTemp);
    StreamWriteTransfer write(kTransferObjectStateOnly);
    write.SetWriter(writer);
    source.TransferWrite(write);
    write.Finish();
    MemoryCacherReadBlocks reader(writer.GetBlocks(), writer.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
    StreamReadTransfer read(kTransferObjectStateOnly);
    read.SetReader(reader, 0, writer.GetFileLength());
    destination.TransferRead(read);
    read.Finish();
}

int StateWrapMode(const AnimationClip& clip, int componentWrapMode)
{
    // Zero means the clip has no mode of its own, and the component's applies.
    return clip.GetWrapMode() != 0 ? clip.GetWrapMode() : componentWrapMode;
}
} // namespace

void Animation::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, nullptr);
}

void Animation::InitializeClass()
{
    AnimationState::RegisterClipChangedCallback();
    // Lets data stored under m_PlayFixedFrameRate reach m_AnimatePhysics, the name Transfer uses.
    GetTransferNameConversions().AddFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    GetTransferNameConversions().AddFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

// Starts invisible, so a component with a culling mode stays out of the manager's lists during
// play until something reports it visible. States are not made here but on first use, by
// BuildStatesFromClips.
Animation::Animation(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false), m_Visible(false),
      m_CullingType(kCulling_AlwaysAnimate), m_BoundTransforms(kMemAnimation), m_TransformChangeMask(0),
      m_CullingRenderers(kMemAnimation), m_BoundCurves(kMemAnimation), m_MaterialTargets(kMemAnimation),
      m_States(kMemAnimation), m_ActiveStates{}, m_ActiveStateCount(0), m_DirtyFlags(0),
      m_SyncedLayers(kMemAnimation), m_Animations(kMemAnimation), m_Queue(kMemAnimation), m_ClipBounds(ZeroAABB),
      m_UserAABB(ZeroAABB), m_AdvanceDepth(0), m_DeferredDeletes(kMemAnimation)
{
}

Animation::~Animation()
{
    // The renderers hold this object as callback data, so they must let go of it before it is
    // destroyed.
    UnregisterCullingRenderers();
    m_Queue.clear();
    // These pointers also stand in m_States, which owns the states, so this list is only emptied
    // and each state is deleted once below.
    m_DeferredDeletes.clear();
    for (AnimationState* state : m_States)
        RAROD_DELETE(state, kMemAnimation);
    m_States.clear();
    m_ActiveStateCount = 0;
    ClearBindings();
    LeaveCullingScene();
    GetAnimationManagerNode().RemoveFromList();
}

// Reading, writing and type tree building share this function, so the order of the fields is the
// stored layout. Only the clips are stored; the states are made from them again at run time.
template <class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    // The two bools before it would otherwise leave the following integer unaligned in the stream.
    transfer.AlignField();
    transfer.Transfer(m_CullingType, "m_CullingType");
    transfer.TransferWithTypeString(m_UserAABB, "m_UserAABB", "AABB");
}

// Replaces the list only. States that already exist keep their old clips, since
// BuildStatesFromClips does nothing once there are states.
void Animation::SetClips(const Clips& clips)
{
    m_Animations = clips;
}

// ---------------------------------------------------------------------------
// States

AnimationState* Animation::NewState(const EngineString& name, AnimationClip* clip, bool isClone)
{
    AnimationState* state = RAROD_NEW(AnimationState, kMemAnimation);
    // The clip is dereferenced for its wrap mode, so it must not be null. The component owns the
    // new state, and setting the rebind flag is left to the caller.
    state->Init(name, clip, CurrentTime(), StateWrapMode(*clip, m_WrapMode), isClone);
    m_States.push_back(state);
    return state;
}

// Passes a legacy clip through and turns anything else into null, with a warning naming clip and
// component. Callers can therefore treat a rejected clip like a missing one.
AnimationClip* Animation::CheckClipIsLegacy(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacy())
        return clip;
    RAROD_REPORT(FormatToString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                                clip->GetName(), GetName())
                     .c_str(),
                 kLogModeWarning, clip->GetInstanceID());
    return nullptr;
}

void Animation::BuildStatesFromClips()
{
    // Called by every lookup, so it has to be cheap once states exist. If no clip was accepted,
    // the list is still empty and the next call tries again.
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    for (const PPtr<AnimationClip>& entry : m_Animations)
        if (AnimationClip* clip = CheckClipIsLegacy(entry.Resolve()))
            NewState(EngineString(clip->GetName()), clip, false);
    // Renderer culling waits until there are states. It has to come before AddToManager, which
    // reads the visibility collected here.
    if (m_CullingType == kCulling_BasedOnRenderers)
        CollectCullingRenderers();
    m_DirtyFlags |= kRebindDirtyMask;
    AddToManager();
}

bool Animation::IsDeferredDelete(const AnimationState* state) const
{
    return std::find(m_DeferredDeletes.begin(), m_DeferredDeletes.end(), state) != m_DeferredDeletes.end();
}

int Animation::IndexOfState(const AnimationState* state) const
{
    for (size_t i = 0; i < m_States.size(); ++i)
        if (m_States[i] == state)
            return int(i);
    return -1;
}

// Compares addresses only and never reads through the pointer, so it can be asked about a state
// that may already be deleted.
bool Animation::HasState(const AnimationState* state) const
{
    return state != nullptr && IndexOfState(state) >= 0 && !IsDeferredDelete(state);
}

AnimationState* Animation::FindStateByName(const EngineString& name)
{
    BuildStatesFromClips();
    // A state awaiting deletion is passed over, so a replacement with the same name is found
    // instead of the old one.
    for (AnimationState* state : m_States)
        if (state->GetName() == name && !IsDeferredDelete(state))
            return state;
    return nullptr;
}

int Animation::GetStateCount()
{
    BuildStatesFromClips();
    // Includes states whose deletion is deferred, so indices agree with GetStateAt.
    return int(m_States.size());
}

AnimationState* Animation::GetStateAt(int index)
{
    BuildStatesFromClips();
    // There is no range check; the index must be from 0 to GetStateCount() - 1.
    return m_States[size_t(index)];
}

void Animation::DropQueueEntriesOf(const AnimationState* state)
{
    // Goes backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state == state)
            m_Queue.erase(m_Queue.begin() + i);
}

// Deletes at once, or during an advance only stops the state and notes it for
// FinishDeferredDeletes. In the second case the state stays in m_States, so callers cannot rely on
// the list getting shorter.
void Animation::DeleteStateAt(int index)
{
    AnimationState* state = m_States[size_t(index)];
    // A queue entry of a deleted state would start freed memory.
    DropQueueEntriesOf(state);
    if (m_AdvanceDepth > 0)
    {
        // An event method of this advance may still be running on it.
        if (!IsDeferredDelete(state))
        {
            state->Stop();
            state->MarkForRemoval();
            m_DeferredDeletes.push_back(state);
        }
        m_DirtyFlags |= kLayersDirtyMask;
        return;
    }
    // Clones may borrow its curve array: bind again before the next sample.
    if (state->OwnsBoundCurves() && state->GetBoundCurves() != nullptr)
        for (const AnimationState* other : m_States)
            if (other != state && other->GetBoundCurves() == state->GetBoundCurves())
                m_DirtyFlags |= kRebindDirtyMask;
    // FinishDeferredDeletes depends on this removal to get to the end of its loop.
    for (size_t i = m_DeferredDeletes.size(); i-- > 0;)
        if (m_DeferredDeletes[i] == state)
            m_DeferredDeletes.erase(m_DeferredDeletes.begin() + i);
    m_States.erase(m_States.begin() + index);
    // The active array may still point to the deleted state, so all of it is given up.
    m_ActiveStateCount = 0;
    RAROD_DELETE(state, kMemAnimation);
}

// May only run when no advance is in progress. Otherwise DeleteStateAt would defer the state again
// without removing it, and the loop would not end.
void Animation::FinishDeferredDeletes()
{
    while (!m_DeferredDeletes.empty())
    {
        const int index = IndexOfState(m_DeferredDeletes.back());
        // The state is no longer owned here, so only the note is dropped.
        if (index < 0)
            m_DeferredDeletes.pop_back();
        else
            DeleteStateAt(index);
    }
}

// Adds the clip under a name, optionally cut to a range of frames. The given clip itself is used
// only when the whole of it is wanted under its own name; otherwise a copy is made, so the
// original asset keeps its name and curves.
void Animation::AddClipAs(AnimationClip* clip, const EngineString& newName, int firstFrame, int lastFrame,
                          bool addLoopFrame)
{
    clip = CheckClipIsLegacy(clip);
    if (clip == nullptr)
        return;
    const bool wholeClip = firstFrame == kWholeClipFirstFrame && lastFrame == kWholeClipLastFrame && !addLoopFrame;
    if (!wholeClip || newName != EngineString(clip->GetName()))
    {
        AnimationClip* copy = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
        AssignNewInstanceID(copy);
        CopySerializedState(*clip, *copy);
        copy->SetName(newName.c_str());
        if (!wholeClip)
        {
            // The state copy brought all curves along; they are replaced by those in the range. At
            // a sample rate of 30, frames 15 to 45 become 0.5 to 1.5 seconds.
            copy->ClearCurves();
            const float rate = clip->GetSampleRate();
            AnimationClip::CopyCurvesInRange(*clip, *copy, float(firstFrame) / rate, float(lastFrame) / rate,
                                             addLoopFrame);
        }
        copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
        clip = copy;
    }

    bool replaced = false;
    // Names are treated as unique: the first entry with this name is replaced, and the clip is
    // appended only if there was none.
    for (PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* existing = entry.Resolve();
        if (existing != nullptr && EngineString(existing->GetName()) == newName)
        {
            entry = PPtr<AnimationClip>(clip);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));

    // Without states nothing more is needed, as they will be made from the updated list on first
    // use.
    if (!m_States.empty())
    {
        m_DirtyFlags |= kRebindDirtyMask;
        // The old state goes before the new one is made, so the name search cannot hit the new
        // one. During an advance both are in the list for a while, the old one marked for
        // deletion.
        for (size_t i = 0; i < m_States.size(); ++i)
            if (m_States[i]->GetName() == newName && !IsDeferredDelete(m_States[i]))
            {
                DeleteStateAt(int(i));
                break;
            }
        NewState(newName, clip, false);
    }
    if (m_CullingType == kCulling_BasedOnClipBounds)
        RecomputeClipBounds();
}

// Removes every entry that resolves to this clip and then every state playing it, whatever the
// state is called. If the component did not list the clip, its states are left alone.
void Animation::RemoveClipRef(AnimationClip* clip)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (m_Animations[i].Resolve() == clip)
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    if (!removed)
        return;
    // Backwards works for both outcomes of DeleteStateAt: an erased state shifts only those
    // already visited, and a deferred one stays where it is.
    for (size_t i = m_States.size(); i-- > 0;)
        if (i < m_States.size() && m_States[i]->GetClip() == clip && !IsDeferredDelete(m_States[i]))
            DeleteStateAt(int(i));
    if (m_CullingType == kCulling_BasedOnClipBounds)
        RecomputeClipBounds();
    m_DirtyFlags |= kRebindDirtyMask;
}

void Animation::RemoveClipByName(const EngineString& name)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* clip = m_Animations[i].Resolve();
        if (clip != nullptr && EngineString(clip->GetName()) == name)
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    }
    if (!removed)
        return;
    // Matched by the state's own name, not by its clip, so a clone under another name survives
    // here although RemoveClipRef would take it.
    for (size_t i = m_States.size(); i-- > 0;)
        if (i < m_States.size() && m_States[i]->GetName() == name && !IsDeferredDelete(m_States[i]))
            DeleteStateAt(int(i));
    if (m_CullingType == kCulling_BasedOnClipBounds)
        RecomputeClipBounds();
    m_DirtyFlags |= kRebindDirtyMask;
}

void Animation::SetWrapModeForAll(int wrapMode)
{
    m_WrapMode = wrapMode;
    // Existing states take the mode even if their clip has its own. States made later go through
    // StateWrapMode again, where the clip's mode wins.
    for (AnimationState* state : m_States)
        state->SetWrapMode(wrapMode);
}

// ---------------------------------------------------------------------------
// Life cycle

void Animation::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (!IsFinite(m_UserAABB.GetCenter()) || !IsFinite(m_UserAABB.GetExtent()))
    {
        ErrorString(FormatToString("The animation of '%s' has culling bounds that are not finite; they are read as "
                                   "empty.",
                                   GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : "")
                        .c_str());
        m_UserAABB = ZeroAABB;
    }
    // The component may be awakened again with another culling type, so earlier registrations are
    // dropped before the current type decides which ones to make.
    UnregisterCullingRenderers();
    LeaveCullingScene();
    if (m_CullingType == kCulling_BasedOnClipBounds)
        RecomputeClipBounds();
    if (m_CullingType == kCulling_BasedOnClipBounds || m_CullingType == kCulling_BasedOnUserBounds)
        JoinCullingScene();
    else if (m_CullingType == kCulling_BasedOnRenderers && !m_States.empty())
        CollectCullingRenderers();
    GameObject* go = GetGameObjectPtr();
    // Any one of the three load modes is enough, but the object must be active and the game
    // running.
    if (m_PlayAutomatically && (mode & (kDidLoadFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad |
                                        kActivateAwakeFromLoad)) != 0 &&
        go != nullptr && go->IsActiveInHierarchy() && IsGameRunning())
        PlayDefaultClip(kStopAll);
}

// Decides list membership afresh from the current state, so it is also how a component that no
// longer qualifies gets out. It must be called again after a change to visibility or to the set of
// states.
void Animation::AddToManager()
{
    // Leaving first means that each early return below ends with the component in no list.
    GetAnimationManagerNode().RemoveFromList();
    AnimationManager* manager = GetAnimationManager();
    if (manager == nullptr)
        return;
    GameObject* go = GetGameObjectPtr();
    if (IsGameRunning())
    {
        // A culled component counts only while visible, and one without states has nothing to
        // play.
        if (!GetEnabled() || (m_CullingType != kCulling_AlwaysAnimate && !m_Visible) || go == nullptr ||
            !go->IsActiveInHierarchy() || m_States.empty())
            return;
        if (m_AnimatePhysics)
            manager->AddFixedStep(*this);
        else
            manager->AddPerFrame(*this);
    }
    else if (go != nullptr && go->IsActiveInHierarchy())
        manager->AddPerFrame(*this);
}

void Animation::RemoveFromManager()
{
    GetAnimationManagerNode().RemoveFromList();
}

void Animation::HandleDeactivation(DeactivateOperation operation)
{
    if (int(operation) == 1)
        return;
    StopAllStates();
    ClearBindings();
    // The bindings were just thrown away, so they must be resolved again before the next sample.
    m_DirtyFlags |= kRebindDirtyMask;
}

// Drops what was resolved from the curves but keeps clips and states. A component that lives on
// also needs the rebind flag, which is not set here.
void Animation::ClearBindings()
{
    m_BoundCurves.clear();
    m_MaterialTargets.clear();
    m_BoundTransforms.clear();
    m_ActiveStateCount = 0;
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    // A component in no list needs no move; AddToManager will read the new setting when it joins.
    if (!IsInManagerList())
        return;
    if (AnimationManager* manager = GetAnimationManager())
    {
        if (animatePhysics)
            manager->AddFixedStep(*this);
        else
            manager->AddPerFrame(*this);
    }
}

// ---------------------------------------------------------------------------
// Culling

void Animation::RecomputeClipBounds()
{
    MinMaxAABB all;
    // The box encloses the bounds of all clips that resolve. Two clips spanning 0 to 1 and 3 to 4
    // on an axis give 0 to 4, including the gap.
    for (const PPtr<AnimationClip>& entry : m_Animations)
        if (AnimationClip* clip = entry.Resolve())
        {
            const AABB& b = clip->GetBounds();
            all.Encapsulate(b.GetMin());
            all.Encapsulate(b.GetMax());
        }
    m_ClipBounds = all.IsEmpty() ? ZeroAABB : AABB(all);
}

AABB Animation::GetLocalCullingBounds() const
{
    if (m_CullingType == kCulling_BasedOnUserBounds)
        return m_UserAABB;
    if (m_CullingType == kCulling_BasedOnClipBounds)
        return m_ClipBounds;
    return ZeroAABB;
}

void Animation::GetWorldCullingBounds(AABB& out)
{
    const AABB local = GetLocalCullingBounds();
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    // With no transform to place the box, the local one is returned unchanged.
    if (transform == nullptr)
    {
        out = local;
        return;
    }
    Matrix4x4f matrix;
    transform->GetLocalToWorldMatrix(matrix);
    TransformBoxByMatrix(local, matrix, out);
}

int Animation::GetCullingLayer()
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? int(go->GetLayer()) : 0;
}

// Stores the visibility and lets AddToManager work out whether the component now belongs in a
// list.
void Animation::SetRendererVisible(bool visible)
{
    m_Visible = visible;
    if (!IsGameRunning())
        return;
    const bool wasInList = IsInManagerList();
    AddToManager();
    // A component that has just come into view is updated now instead of keeping its old pose
    // until the manager's next pass.
    if (IsInManagerList() && !wasInList)
        UpdateAnimation(CurrentTime());
}

void Animation::JoinCullingScene()
{
    // Makes repeated calls harmless, so the culling setup can run again without a second
    // registration.
    if (IsCullingListener())
        return;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->AddAnimationCullingListener(*this);
}

void Animation::LeaveCullingScene()
{
    GetCullingNode().RemoveFromList();
}

void Animation::UnregisterCullingRenderers()
{
    // Reads through each pointer, so a renderer must have left the list before it is destroyed.
    // The destroy case in OnRendererEvent sees to that.
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEventCallback(&Animation::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animation::UpdateVisibleFromRenderers()
{
    // One visible renderer is enough; an empty list means not visible.
    m_Visible = false;
    for (Renderer* renderer : m_CullingRenderers)
        if (renderer->IsVisibleInScene())
            m_Visible = true;
}

namespace
{
// Walks the hierarchy from the given transform downwards and takes at most one renderer per
// object, the first in component order.
void CollectFirstRenderers(Transform& transform, dynamic_array<Renderer*>& out)
{
    if (GameObject* go = transform.GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Component* component = go->GetComponentPtrAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom<Renderer>())
            {
                out.push_back(static_cast<Renderer*>(component));
                break;
            }
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChildPtr(i))
            CollectFirstRenderers(*child, out);
}
} // namespace

void Animation::CollectCullingRenderers()
{
    // Old callbacks go first, otherwise a renderer found again would report each event twice.
    UnregisterCullingRenderers();
    GameObject* go = GetGameObjectPtr();
    if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        CollectFirstRenderers(*transform, m_CullingRenderers);
    for (Renderer* renderer : m_CullingRenderers)
        renderer->AddEventCallback(&Animation::OnRendererEvent, this);
    // Events only report changes, so the starting value has to be read from the renderers. This
    // sets m_Visible without touching the manager's lists.
    UpdateVisibleFromRenderers();
}

void Animation::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    // The user data is the component passed in CollectCullingRenderers.
    Animation& self = *static_cast<Animation*>(userData);
    switch (eventCode)
    {
    case kRendererBecameVisibleEvent:
        self.SetRendererVisible(true);
        break;
    case kRendererBecameInvisibleEvent:
        // Another renderer may still be in view, so the answer is worked out from the whole list.
        self.UpdateVisibleFromRenderers();
        self.SetRendererVisible(self.m_Visible);
        break;
    case kWillDestroyEvent:
    {
        dynamic_array<Renderer*>& list = self.m_CullingRenderers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == sender)
            {
                sender->RemoveEventCallback(&Animation::OnRendererEvent, userData);
                // The order of the list has no meaning, so the last entry takes the free place.
                // With three renderers and the first destroyed, the third moves to the front.
                list[i] = list.back();
                list.pop_back();
                break;
            }
        // The destroyed renderer may have been the only visible one.
        self.UpdateVisibleFromRenderers();
        self.SetRendererVisible(self.m_Visible);
        break;
    }
    default:
        break;
    }
}

// Undoes what the old mode registered before setting up the new one, so the component is not
// driven by two sources of visibility.
void Animation::SetCullingMode(int type)
{
    if (type == m_CullingType)
        return;
    if (m_CullingType == kCulling_BasedOnRenderers)
        UnregisterCullingRenderers();
    else if (m_CullingType == kCulling_BasedOnClipBounds || m_CullingType == kCulling_BasedOnUserBounds)
        LeaveCullingScene();
    else
        RemoveFromManager();
    m_CullingType = type;
    if (type == kCulling_BasedOnClipBounds)
        RecomputeClipBounds();
    if (type == kCulling_BasedOnClipBounds || type == kCulling_BasedOnUserBounds)
        JoinCullingScene();
    else if (type == kCulling_AlwaysAnimate)
    {
        if (!IsInManagerList())
            AddToManager();
    }
    else if (type == kCulling_BasedOnRenderers && !m_States.empty())
        CollectCullingRenderers();
}

void Animation::SetUserBounds(const AABB& bounds)
{
    // A box that is not finite culls nothing in and would never let the
    // component animate.
    if (!IsFinite(bounds.GetCenter()) || !IsFinite(bounds.GetExtent()))
    {
        ReportNumberOnce("Animation.localBounds", "Animation.localBounds: the bounds are not finite; they are not set");
        return;
    }
    // Stored before the mode changes, so joining the culling scene already finds the new box. If
    // the mode was set before, SetCullingMode returns at once and only the box changes.
    m_UserAABB = bounds;
    SetCullingMode(kCulling_BasedOnUserBounds);
}
