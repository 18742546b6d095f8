// The component's record and file form, its messages, its registration,
// binding of avatar and controller to the hierarchy, and culling.
#include "Runtime/Animator/Animator.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Animator/AnimatorAssets.h"
#include "Runtime/Animator/AnimatorRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Motrix/BlobBuilder.h"
#include "Runtime/Motrix/ControllerEvaluation.h"
#include "Runtime/Motrix/EvaluationRecords.h"
#include "Runtime/Motrix/GraphPortNames.h"
#include "Runtime/Motrix/MuscleClip.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(Animator, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Animator)

namespace
{
void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformMoved(int(data.data));
}

void HandleClearBindings(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

void HandleDidAddComponent(Object* receiver, int, MessageData& data)
{
    // The message carries the new component as a pointer. Other kinds of component cannot change
    // the culling list, so the walk over the hierarchy is skipped for them.
    Object* added = reinterpret_cast<Object*>(data.data);
    if (added != nullptr && added->IsDerivedFrom<Renderer>())
        static_cast<Animator*>(receiver)->RebuildCullingRenderers();
}

motrix::float4 ToFloat4(const Vector3f& v)
{
    return motrix::float4(v.x, v.y, v.z, 0.0f);
}

motrix::float4 ToFloat4(const Quaternionf& q)
{
    return motrix::float4(q.x, q.y, q.z, q.w);
}

// The component kind (the float's index inside an xform) of a transform
// attribute; -1 for any other attribute.
int32_t TransformComponentKind(uint32_t attribute)
{
    // Floats 3 and 7 show the layout: 0 to 2 are the translation, 4 to 7 the rotation, 8 to 10 the
    // scale. Float 3 is missing here because it only pads the translation, so the port after
    // position z maps to 4.
    static const int32_t kKinds[10] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 10; ++i)
        if (motrix::GetGraphPortId(motrix::kPositionXPort + i) == attribute)
            return kKinds[i];
    return -1;
}

bool CarriesHumanNode(const motrix::AvatarConstant* avatar, int32_t node)
{
    // Callers pass a node of 0 or more, so an entry that is negative as a signed number never
    // matches.
    for (uint32_t i = 0; i < avatar->m_HumanSkeletonIndexCount; ++i)
        if (int32_t(avatar->m_HumanSkeletonIndexArray[i]) == node)
            return true;
    return false;
}

int32_t FindSkeletonNode(const motrix::Skeleton* skeleton, uint32_t hash)
{
    // Hash 0 means the root and is answered without a search. Node 0 is therefore a valid result,
    // and callers have to test for a negative number, not for zero.
    if (hash == 0)
        return skeleton != nullptr && skeleton->m_Count > 0 ? 0 : -1;
    return skeleton != nullptr ? motrix::SkeletonFindNode(skeleton, hash) : -1;
}
} // namespace

void Animator::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, &CleanupClass);
}

void Animator::InitializeClass()
{
    // The handlers cast their receiver to Animator without a check, which holds because they are
    // registered for this class ID.
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
    // A changed controller or avatar invalidates the constants that the bindings point into. Both
    // messages just drop the bindings, and IsReadyToUpdate builds them again when they are next
    // needed.
    RegisterMessageHandler(kClassID, kDidModifyAnimatorController, &HandleClearBindings, 0);
    RegisterMessageHandler(kClassID, kDidModifyAvatar, &HandleClearBindings, 0);
    RegisterMessageHandler(kClassID, kDidAddComponent, &HandleDidAddComponent, CLASS_Component);
    CreateAnimatorRegistry();
    // The table StringToHash reads (BuildCrc32Table).
    Crc32Table();
}

void Animator::CleanupClass()
{
    DestroyAnimatorRegistry();
}

Animator::Animator(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FrameListIndex(-1), m_PhysicsListIndex(-1), m_Visible(false),
      m_Allocator(kMemAnimation), m_AvatarConstant(nullptr), m_AvatarInput(nullptr), m_AvatarOutput(nullptr),
      m_AvatarMemory(nullptr), m_AvatarWorkspace(nullptr), m_ControllerConstant(nullptr), m_ControllerMemory(nullptr),
      m_LayerClipTable(nullptr), m_LayerClipStateTable(nullptr), m_LayerClipCounts(nullptr), m_LayerCount(0),
      m_DeltaPosition(0.0f, 0.0f, 0.0f), m_ApplyRootMotion(true), m_AnimatePhysics(false),
      m_BoundTransforms(kMemDynamicArray), m_BoundNodeIndices(kMemDynamicArray), m_CullingRenderers(kMemDynamicArray),
      m_AvatarUser(this), m_ControllerUser(this), m_Recorder(kMemAnimation), m_RecorderMode(kRecorderNone),
      m_PendingPlaybackDelta(0.0f), m_PlaybackTime(0.0f), m_AvatarMemorySize(0), m_CullingMode(kCullingBasedOnRenderers)
{
}

Animator::~Animator()
{
    // Out of the lists and of any batch that is running.
    if (AnimatorRegistry* registry = GetAnimatorRegistry())
        registry->Remove(*this);
    // Needs m_Allocator, which created the bound memory, so it has to run before the members are
    // destroyed.
    ClearBindings();
    // Each watched renderer holds this object as callback data. Left in place, its next visibility
    // event would call into a destroyed Animator.
    DropCullingRenderers();
    m_Recorder.ClearFrames();
    m_AvatarUser.Clear();
    m_ControllerUser.Clear();
}

template <class TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of the transfers is the order of the fields in the stream, so moving a line
    // changes the file form.
    transfer.TransferWithTypeString(m_Avatar, "m_Avatar", "PPtr<Avatar>", 0);
    transfer.TransferWithTypeString(m_Controller, "m_Controller", "PPtr<AnimatorController>", 0);
    // Remapping is concerned with object references alone, so the plain settings that follow are
    // not visited.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_CullingMode, "m_CullingMode", 0);
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", 0);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics", 0);
}

void Animator::SetDefaults()
{
    Super::SetDefaults();
    m_CullingMode = kCullingBasedOnRenderers;
    m_ApplyRootMotion = true;
    m_AnimatePhysics = false;
}

Transform* Animator::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

void Animator::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* go = GetGameObjectPtr();
    // Inactive objects are not bound here; IsReadyToUpdate does it on demand. Registration is
    // brought up to date in both cases.
    if (go != nullptr && go->IsActiveInHierarchy())
    {
        BindController();
        RebuildCullingRenderers();
    }
    SyncRegistration();
}

void Animator::AddToManager()
{
    if (AnimatorRegistry* registry = GetAnimatorRegistry())
        registry->Add(*this);
}

void Animator::RemoveFromManager()
{
    if (AnimatorRegistry* registry = GetAnimatorRegistry())
        registry->Remove(*this);
}

void Animator::OnTransformMoved(int flags)
{
    // Nothing is lost by ignoring moves while unbound, since BindController copies the whole
    // transform once its memory is in place.
    if (m_AvatarMemory == nullptr || m_ControllerMemory == nullptr)
        return;
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    // The two flags are tested separately: a pure rotation leaves the stored translation
    // untouched, and a message with both flags updates both.
    if (flags & kPositionChanged)
        m_AvatarMemory->m_AvatarX.t = ToFloat4(transform->GetWorldPosition());
    if (flags & kRotationChanged)
        m_AvatarMemory->m_AvatarX.q = ToFloat4(transform->GetWorldRotation());
}

void Animator::CopyTransformToAvatarRoot()
{
    Transform* transform = GetTransformPtr();
    if (m_AvatarMemory == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetWorldPositionAndRotation(position, rotation);
    m_AvatarMemory->m_AvatarX.t = ToFloat4(position);
    m_AvatarMemory->m_AvatarX.q = ToFloat4(rotation);
}

// ---------------------------------------------------------------------------
// Registration

void Animator::SyncRegistration()
{
    // Wanted means that both references are set and the component is with its manager. Acting only
    // on a difference between wanted and registered makes repeated calls harmless.
    const bool wanted = HasAvatarAndController() && IsAddedToManager();
    const bool registered = IsRegistered();
    if (wanted && !registered)
        AddToManager();
    else if (registered && !wanted)
        RemoveFromManager();
}

bool Animator::HasAvatarAndController() const
{
    // Looks at the IDs only. An ID other than 0 may still fail to resolve, which BindController
    // has to deal with.
    return m_Avatar.GetInstanceID() != 0 && m_Controller.GetInstanceID() != 0;
}

bool Animator::IsReadyToUpdate()
{
    // Binding is lazy and is tried again on each call as long as one of the two memories is
    // missing.
    if (m_AvatarMemory == nullptr || m_ControllerMemory == nullptr)
        BindController();
    return m_AvatarMemory != nullptr && m_ControllerMemory != nullptr;
}

int Animator::GetLayerCount() const
{
    if (m_AvatarMemory == nullptr || m_ControllerMemory == nullptr)
        return 0;
    // The count is taken from the asset, and it is 0 until both memories are bound, even if the
    // controller has layers.
    AnimatorControllerAsset* controller = ResolveAnimatorController(m_Controller.GetInstanceID());
    const motrix::ControllerConstant* constant = controller != nullptr ? controller->GetConstant() : nullptr;
    return constant != nullptr ? int(constant->m_LayerCount) : 0;
}

void Animator::ReportWarning(const char* text)
{
    RAROD_REPORT(text, kLogModeWarning, GetInstanceID());
}

// ---------------------------------------------------------------------------
// Binding

Transform* FindTransformByName(Transform& root, const char* name)
{
    // Depth first, and the first match wins: a child's whole subtree is searched before its next
    // sibling. If child A holds an X and a later sibling is also called X, the one under A is
    // returned. The root's own name is not compared.
    for (int i = 0; i < root.GetChildrenCount(); ++i)
    {
        Transform* child = root.GetChildPtr(i);
        if (child == nullptr)
            continue;
        GameObject* go = child->GetGameObjectPtr();
        if (go != nullptr && strcmp(go->GetName(), name) == 0)
            return child;
        if (Transform* found = FindTransformByName(*child, name))
            return found;
    }
    return nullptr;
}

// Builds everything in stages: skeleton, avatar memory, controller workspace, controller memory,
// and finally one packed block. A failed allocation undoes all stages through ClearBindings. A
// missing controller is no failure and leaves the avatar part bound.
void Animator::BindController()
{
    ClearBindings();
    Avatar* avatar = ResolveAnimatorAvatar(m_Avatar.GetInstanceID());
    if (avatar == nullptr)
        return;
    const motrix::AvatarConstant* avatarConstant = avatar->GetConstant();
    if (avatarConstant == nullptr)
        return;
    // Has to be set before BindSkeleton, which reads the skeleton through it.
    m_AvatarConstant = avatarConstant;
    if (!BindSkeleton())
    {
        // Resetting the pointer is enough, as none of the bound memory has been created yet at
        // this point.
        m_AvatarConstant = nullptr;
        return;
    }
    // Linked only after the skeleton is bound; ClearBindings takes the link off again.
    avatar->GetUsers().AddUser(m_AvatarUser);

    m_AvatarMemory = motrix::CreateAvatarMemory(m_AvatarConstant, m_Allocator);
    m_AvatarInput = motrix::CreateAvatarInput(m_AvatarConstant, m_Allocator);
    m_AvatarWorkspace = motrix::CreateAvatarWorkspace(m_AvatarConstant, m_Allocator);
    m_AvatarOutput = motrix::CreateAvatarOutput(m_AvatarConstant, m_Allocator);
    // If one of the four failed, the others may exist. ClearBindings frees those and meets null
    // for the rest.
    if (m_AvatarMemory == nullptr || m_AvatarInput == nullptr || m_AvatarWorkspace == nullptr ||
        m_AvatarOutput == nullptr)
    {
        ClearBindings();
        return;
    }

    AnimatorControllerAsset* controller = ResolveAnimatorController(m_Controller.GetInstanceID());
    // Avatar memory stays, but m_ControllerMemory is null, so IsReadyToUpdate reports false and
    // binds anew next time.
    if (controller == nullptr)
        return;
    m_ControllerConstant = controller->GetConstant();
    if (m_ControllerConstant == nullptr)
        return;
    // A clip without its constant brings a warning and does not stop the binding.
    // ValidateClipsForAvatar later leaves its row empty.
    for (const PPtr<AnimationClip>& entry : controller->GetClips())
    {
        AnimationClip* clip = entry.Resolve();
        if (clip != nullptr && clip->GetMuscleClipConstant() == nullptr)
            ReportWarning(FormatToString("Animatorcontroller failed to load AnimationClip %s", clip->GetName()).c_str());
    }
    controller->GetUsers().AddUser(m_ControllerUser);

    // Created before the controller memory, because the clip results made during
    // BindControllerMemory are stored in this workspace.
    m_AvatarWorkspace->m_ControllerWorkspace =
        motrix::CreateControllerWorkspace(m_ControllerConstant, m_AvatarConstant, m_Allocator);
    if (m_AvatarWorkspace->m_ControllerWorkspace == nullptr)
    {
        ClearBindings();
        return;
    }
    BindControllerMemory();
    if (m_ControllerMemory == nullptr)
    {
        ClearBindings();
        return;
    }

    // One contiguous, relocatable block from here on.
    dynamic_array<uint8_t> bytes(kMemAnimation);
    // Writes the avatar memory with what hangs from it, which includes the controller memory that
    // BindControllerMemory attached.
    motrix::MotrixBlobBuilder builder(bytes, 0, motrix::MotrixBlobBuilder::kRunningEngine);
    builder.Write(*m_AvatarMemory, "Base");
    // The size is announced to the allocator just before the matching Allocate call.
    m_Allocator.Bookkeeping(bytes.size(), 1, 16, motrix::kAllocationSite, 0, 0);
    void* block = m_Allocator.Allocate(bytes.size(), 16);
    if (block == nullptr)
    {
        // The unpacked avatar memory is still in m_AvatarMemory here, so ClearBindings can free
        // it.
        ClearBindings();
        return;
    }
    memcpy(block, bytes.data(), bytes.size());
    m_AvatarMemorySize = int32_t(bytes.size());
    // The separate pieces are released only now that the packed copy is complete, and the pointer
    // switches to the copy right after.
    motrix::DestroyAvatarMemory(m_AvatarMemory, m_Allocator);
    m_AvatarMemory = static_cast<motrix::AvatarMemory*>(block);
    // OnTransformMoved wrote nothing while the memories were missing, so the root pose is fetched
    // once in full.
    CopyTransformToAvatarRoot();
}

bool Animator::BindSkeleton()
{
    m_BoundTransforms.clear();
    m_BoundNodeIndices.clear();
    if (m_AvatarConstant == nullptr)
    {
        RAROD_REPORT("Avatar binding is not valid", kLogModeError, GetInstanceID());
        return false;
    }
    Transform* root = GetTransformPtr();
    // Entry 0 is the animator's own transform for node 0, with ID 0 if there is none. The two
    // lists run in parallel, and the loop below therefore starts at node 1.
    m_BoundTransforms.push_back(PPtr<Transform>::FromInstanceID(root != nullptr ? root->GetInstanceID() : 0));
    m_BoundNodeIndices.push_back(0);
    Avatar* avatar = ResolveAnimatorAvatar(m_Avatar.GetInstanceID());
    const motrix::Skeleton* skeleton = m_AvatarConstant->m_AvatarSkeleton.Get();
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    for (uint32_t i = 1; i < nodes; ++i)
    {
        const EngineString name =
            avatar != nullptr ? PathHashLookupName(avatar->GetPathHashNames(), skeleton->m_ID[i]) : EngineString();
        // A node whose hash has no name in the avatar fails the whole binding and empties both
        // lists. A known name without a transform is merely logged and skipped.
        if (name.empty())
        {
            RAROD_REPORT("Binding Skeleton to Avatar failed", kLogModeError, GetInstanceID());
            m_BoundTransforms.clear();
            m_BoundNodeIndices.clear();
            return false;
        }
        Transform* found = root != nullptr ? FindTransformByName(*root, name.c_str()) : nullptr;
        if (found != nullptr)
        {
            // Skipped nodes leave gaps, so the node index must be kept beside the transform. If
            // node 2 of 0 to 3 is not found, the indices are 0, 1, 3.
            m_BoundTransforms.push_back(PPtr<Transform>(found));
            m_BoundNodeIndices.push_back(int(i));
        }
        else
            LogString(FormatToString("[motrix]: BindSkeleton: cannot find Transform '%s'", name.c_str()).c_str());
    }
    return true;
}

void Animator::BindControllerMemory()
{
    // Old clips and masks go first: the masks are reached through the controller memory that is
    // destroyed a few lines further down.
    UnbindClips();
    ClearLayerSkeletonMasks();
    m_LayerClipTable = motrix::CreateLayerClipTable(m_ControllerConstant, m_Allocator);
    m_LayerClipStateTable = motrix::CreateLayerClipStateTable(m_ControllerConstant, m_Allocator);
    motrix::DestroyControllerMemory(m_ControllerMemory, m_Allocator);
    m_ControllerMemory = motrix::CreateControllerMemory(m_ControllerConstant, m_AvatarConstant, m_Allocator);
    // Any failure drops all three, so the caller needs to test m_ControllerMemory alone.
    if (m_ControllerMemory == nullptr || m_LayerClipTable == nullptr || m_LayerClipStateTable == nullptr)
    {
        UnbindClips();
        motrix::DestroyControllerMemory(m_ControllerMemory, m_Allocator);
        m_ControllerMemory = nullptr;
        return;
    }

    const motrix::Skeleton* skeleton = m_AvatarConstant->m_AvatarSkeleton.Get();
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    // The smaller of the two counts bounds the loop, since it indexes the constant's layers and
    // the memory's masks alike.
    const uint32_t layers = std::min(m_ControllerConstant->m_LayerCount, m_ControllerMemory->m_HumanLayerCount);
    for (uint32_t i = 0; i < layers; ++i)
    {
        const motrix::SkeletonMask* source = m_ControllerConstant->m_LayerArray[i]->m_SkeletonMask.Get();
        if (source == nullptr || source->m_Count == 0)
            continue;
        dynamic_array<motrix::SkeletonMaskElement> mapped(kMemAnimation);
        bool full = true;
        for (uint32_t e = 0; e < source->m_Count; ++e)
        {
            const motrix::SkeletonMaskElement& entry = source->m_Data[e];
            int32_t node = -1;
            // Mask entries name their node by hash. The root is the exception: it is accepted only
            // as the first entry with value 0, and a search that yields node 0 does not count as
            // found.
            if (entry.m_Index == 0 && e == 0)
                node = 0;
            else
            {
                const int32_t found = skeleton != nullptr ? motrix::SkeletonFindNode(skeleton, entry.m_Index) : -1;
                if (found > 0)
                    node = found;
            }
            // Entries for nodes this avatar lacks are left out, so one controller can serve
            // different skeletons.
            if (node < 0)
                continue;
            mapped.push_back(motrix::SkeletonMaskElement{uint32_t(node), entry.m_Weight});
            full = full && entry.m_Weight >= 1.0f;
        }
        // No mask is created if nothing matched, or if every node is present at full weight. With
        // 3 nodes, weights 1, 1, 1 give none, while 1, 1, 0.5 give a mask of 3 elements.
        if (mapped.empty() || (mapped.size() == nodes && full))
            continue;
        m_ControllerMemory->m_LayerSkeletonMask[i] =
            motrix::CreateSkeletonMask(uint32_t(mapped.size()), mapped.data(), m_Allocator);
    }
    // This link is what carries the controller memory into the packed block built by
    // BindController.
    m_AvatarMemory->m_ControllerMemory = m_ControllerMemory;
    ValidateClipsForAvatar();
}

void Animator::LinkControllerClipUsers()
{
    AnimatorControllerAsset* controller = ResolveAnimatorController(m_Controller.GetInstanceID());
    if (controller == nullptr)
        return;
    BackRefList& users = controller->GetClipUsers();
    // Cleared first so that binding again does not link the same clips a second time.
    users.Clear();
    for (const PPtr<AnimationClip>& entry : controller->GetClips())
        if (AnimationClip* clip = entry.Resolve())
            BackRefList::LinkPair(users, clip->GetUsers());
}

void Animator::ValidateClipsForAvatar()
{
    const bool human = motrix::AvatarIsHuman(m_AvatarConstant);
    m_LayerCount = m_ControllerConstant->m_LayerCount;
    // These counts tell UnbindClips how many rows to free. Without the array no clip is bound at
    // all.
    m_LayerClipCounts = motrix::CreateZeroedArray<uint32_t>(m_Allocator, m_LayerCount, 4);
    LinkControllerClipUsers();
    AnimatorControllerAsset* controller = ResolveAnimatorController(m_Controller.GetInstanceID());
    if (controller == nullptr || m_LayerClipCounts == nullptr)
        return;
    const AnimatorControllerAsset::Clips& clips = controller->GetClips();
    const motrix::Skeleton* skeleton = m_AvatarConstant->m_AvatarSkeleton.Get();
    const motrix::ValueArrayConstant* parameters = m_ControllerConstant->m_Values.Get();
    motrix::ControllerWorkspace* workspace = m_AvatarWorkspace->m_ControllerWorkspace;
    // The controller's clip list is flat, in the order layer, state, motion. The cursor runs on
    // across layers while slot restarts in each. If layer 0 has states with 2 and 1 motions, clips
    // 0 to 2 fill its rows 0 to 2, and clip 3 is row 0 of layer 1.
    size_t cursor = 0;
    bool exhausted = false;
    for (uint32_t i = 0; i < m_LayerCount && !exhausted; ++i)
    {
        const motrix::LayerConstant* layer = m_ControllerConstant->m_LayerArray[i].Get();
        const bool additive = layer->m_LayerBlendingMode == motrix::kLayerBlendingAdditive;
        uint32_t slot = 0;
        // The number of rows the table has for this layer; a layer outside the table gets none.
        const uint32_t rows = i < m_LayerClipTable->m_LayerCount ? motrix::GetLayerClipCount(m_ControllerConstant, i) : 0;
        const motrix::StateMachineConstant* machine =
            layer->m_StateMachineIndex < m_ControllerConstant->m_StateMachineCount
                ? m_ControllerConstant->m_StateMachineArray[layer->m_StateMachineIndex].Get()
                : nullptr;
        const uint32_t set = layer->m_StateMachineMotionSetIndex;
        for (uint32_t s = 0; machine != nullptr && s < machine->m_StateConstantCount && !exhausted; ++s)
        {
            const motrix::StateConstant* state = machine->m_StateConstantArray[s].Get();
            // A state without leaf information for this layer's motion set contributes no motions
            // and uses up no clips.
            const uint32_t motions = set < state->m_BlendTreeConstantIndexCount && !state->m_LeafInfoArray.IsNull()
                                         ? state->m_LeafInfoArray[set].m_Count
                                         : 0;
            for (uint32_t m = 0; m < motions; ++m)
            {
                // Running out of clips or rows ends the walk for all layers, because the cursor
                // could no longer be matched to later states. The current layer still records its
                // count below, and later ones keep 0.
                if (cursor >= clips.size() || slot >= rows)
                {
                    exhausted = true;
                    break;
                }
                // Cursor and slot move on even if the clip does not resolve, which keeps the
                // following clips on their own rows.
                AnimationClip* clip = clips[cursor++].Resolve();
                const uint32_t row = slot++;
                const motrix::ClipMuscleConstant* constant = clip != nullptr ? clip->GetMuscleClipConstant() : nullptr;
                bool marked = false;
                if (constant != nullptr)
                {
                    m_LayerClipTable->m_Layers[i][row] = motrix::LayerClipEntry{constant, clip->GetMuscleClipSize()};
                    motrix::MuscleClipResult* result = motrix::CreateMuscleClipResult(constant, m_Allocator);
                    // Only additive layers ask for the extra poses in the clip state: the human
                    // one if the avatar is human, the skeleton one always.
                    motrix::MuscleClipState* clipState = motrix::CreateMuscleClipState(
                        constant, additive && human ? 1 : 0, additive ? skeleton : nullptr, m_Allocator);
                    workspace->m_LeafClipResults[i][row] = result;
                    m_LayerClipStateTable->m_Layers[i][row] = clipState;
                    const motrix::ValueArrayConstant* binding = constant->m_Clip->m_Binding.Get();
                    motrix::ClipMemory* memory = clipState != nullptr ? clipState->m_ClipMemory : nullptr;
                    for (uint32_t v = 0; binding != nullptr && v < binding->m_Count; ++v)
                    {
                        const motrix::ValueConstant& value = binding->m_ValueArray[v];
                        const int32_t kind = TransformComponentKind(value.m_TypeID);
                        if (kind < 0)
                            continue;
                        const int32_t node = FindSkeletonNode(skeleton, value.m_ID);
                        if (node < 0)
                            continue;
                        // The binding index v is shared by the clip's value array and the memory,
                        // so entries are written in place, and those skipped above stay as they
                        // were created.
                        if (memory != nullptr && v < memory->m_BindingCount && memory->m_Bindings != nullptr)
                            memory->m_Bindings[v] = motrix::ClipBinding{node, kind};
                        // Collected here and reported after the loop, which gives one warning per
                        // clip however many human nodes it animates.
                        if (human && !clip->IsHumanMotion() && CarriesHumanNode(m_AvatarConstant, node))
                            marked = true;
                    }
                    for (uint32_t k = 0; binding != nullptr && k < constant->m_AdditionalCurveIndexCount; ++k)
                    {
                        const int32_t index = constant->m_AdditionalCurveIndexArray[k];
                        if (index < 0 || uint32_t(index) >= binding->m_Count)
                            continue;
                        const motrix::ValueConstant& value = binding->m_ValueArray[uint32_t(index)];
                        const int32_t p = motrix::FindValueIndex(parameters, value.m_ID);
                        // A curve drives a controller parameter only if both the ID and the value
                        // type agree.
                        if (p >= 0 && parameters->m_ValueArray[uint32_t(p)].m_Type == value.m_Type &&
                            uint32_t(p) < m_ControllerMemory->m_AdditionalCount)
                            m_ControllerMemory->m_IsAdditionalArray[uint32_t(p)] = true;
                    }
                    // Samples the clip once with an otherwise zeroed input and keeps the poses in
                    // its state. This must follow the loop over the bindings, because the
                    // conversion to a skeleton pose reads them.
                    if (additive && result != nullptr && clipState != nullptr)
                    {
                        motrix::MuscleClipSampleInput input = {};
                        input.m_TargetIndex = -1;
                        motrix::SampleHumanClip(*constant, input, *result, *clipState);
                        if (clipState->m_SkeletonPose != nullptr)
                            motrix::GenericClipToSkeletonPose(
                                m_AvatarConstant, clipState->m_SkeletonPose, m_AvatarWorkspace->m_BodySkeletonPoseWs,
                                m_AvatarWorkspace->m_SkeletonNodeFlags, m_AvatarWorkspace->m_LoopStartPoseWs,
                                m_AvatarWorkspace->m_LoopStopPoseWs, m_AvatarConstant->m_AvatarSkeletonPose.Get(),
                                *constant, *result, memory != nullptr ? memory->m_Bindings : nullptr,
                                memory != nullptr ? memory->m_BindingCount : 0);
                        if (human && clipState->m_HumanPose != nullptr)
                            *clipState->m_HumanPose = result->pose;
                    }
                }
                // The flag is set only where a clip with a constant was found, so the name can be
                // read without another null test.
                if (marked)
                    ReportWarning(FormatToString("Human Animator [%s], has a generic AnimationClip [%s],  with animation "
                                                 "on human transforms, animation on those transforms will be discarded",
                                                 GetName(), clip->GetName())
                                      .c_str());
                // The opposite mismatch. It needs just the clip, so it is also reported for clips
                // without a constant.
                if (clip != nullptr && !human && clip->IsHumanMotion())
                    ReportWarning(FormatToString("Generic Animator [%s] has a human AnimationClip [%s] that cannot be "
                                                 "applied on non-human Animator",
                                                 GetName(), clip->GetName())
                                      .c_str());
            }
        }
        m_LayerClipCounts[i] = slot;
    }
}

void Animator::UnbindClips()
{
    motrix::ControllerWorkspace* workspace =
        m_AvatarWorkspace != nullptr ? m_AvatarWorkspace->m_ControllerWorkspace : nullptr;
    if (m_LayerClipStateTable != nullptr)
    {
        // Without the counts there is no telling which rows are in use, so the limit becomes 0 and
        // no row is visited.
        const uint32_t layers = std::min(m_LayerClipStateTable->m_LayerCount, m_LayerClipCounts ? m_LayerCount : 0u);
        for (uint32_t i = 0; i < layers; ++i)
            for (uint32_t slot = 0; slot < m_LayerClipCounts[i]; ++slot)
            {
                // Results live in the controller workspace and states in the table, on the same
                // row. UnbindClips therefore has to run while the workspace still exists.
                if (workspace != nullptr && workspace->m_LeafClipResults != nullptr && i < workspace->m_LayerCount)
                {
                    motrix::DestroyMuscleClipResult(workspace->m_LeafClipResults[i][slot], m_Allocator);
                    workspace->m_LeafClipResults[i][slot] = nullptr;
                }
                motrix::DestroyMuscleClipState(m_LayerClipStateTable->m_Layers[i][slot], m_Allocator);
                m_LayerClipStateTable->m_Layers[i][slot] = nullptr;
            }
    }
    motrix::DestroyLayerClipTable(m_LayerClipTable, m_Allocator);
    motrix::DestroyLayerClipStateTable(m_LayerClipStateTable, m_Allocator);
    motrix::DestroyArray(m_Allocator, m_LayerClipCounts);
    // Cleared pointers let this run twice in a row, as it does when BindController clears
    // everything and BindControllerMemory then calls it again.
    m_LayerClipTable = nullptr;
    m_LayerClipStateTable = nullptr;
    m_LayerClipCounts = nullptr;
}

void Animator::ClearLayerSkeletonMasks()
{
    if (m_ControllerMemory == nullptr || m_LayerCount == 0)
        return;
    for (uint32_t i = 0; i < m_ControllerMemory->m_HumanLayerCount; ++i)
    {
        // The masks were allocated one by one by BindControllerMemory, so each is freed and its
        // pointer cleared before the memory that holds them goes.
        motrix::DestroySkeletonMask(m_ControllerMemory->m_LayerSkeletonMask[i].Get(), m_Allocator);
        m_ControllerMemory->m_LayerSkeletonMask[i] = nullptr;
    }
}

void Animator::ClearBindings()
{
    // The order follows ownership: clip results need the workspace and masks need the controller
    // memory, so both go before their holders.
    UnbindClips();
    ClearLayerSkeletonMasks();
    motrix::DestroyAvatarMemory(m_AvatarMemory, m_Allocator);
    motrix::DestroyControllerMemory(m_ControllerMemory, m_Allocator);
    motrix::DestroyAvatarInput(m_AvatarInput, m_Allocator);
    motrix::DestroyAvatarOutput(m_AvatarOutput, m_Allocator);
    if (m_AvatarWorkspace != nullptr)
    {
        // Reached only through the avatar workspace, so it must be destroyed before that one.
        motrix::DestroyControllerWorkspace(m_AvatarWorkspace->m_ControllerWorkspace, m_Allocator);
        m_AvatarWorkspace->m_ControllerWorkspace = nullptr;
    }
    motrix::DestroyAvatarWorkspace(m_AvatarWorkspace, m_Allocator);
    m_AvatarConstant = nullptr;
    m_AvatarInput = nullptr;
    m_AvatarOutput = nullptr;
    m_AvatarMemory = nullptr;
    m_AvatarWorkspace = nullptr;
    m_ControllerMemory = nullptr;
    m_AvatarMemorySize = 0;
    m_AvatarUser.Clear();
    m_ControllerUser.Clear();
}

// ---------------------------------------------------------------------------
// Culling

void Animator::DropCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEventCallback(&Animator::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animator::CollectCullingRenderers(Transform& transform)
{
    if (GameObject* go = transform.GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Component* component = go->GetComponentPtrAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom<Renderer>())
            {
                Renderer* renderer = static_cast<Renderer*>(component);
                // Listing and callback always go together: a listed renderer has the callback, and
                // removal undoes both.
                m_CullingRenderers.push_back(renderer);
                renderer->AddEventCallback(&Animator::OnRendererEvent, this);
            }
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChildPtr(i))
            CollectCullingRenderers(*child);
}

void Animator::RebuildCullingRenderers()
{
    // Dropping the old list first keeps a renderer from being listed and called back twice.
    DropCullingRenderers();
    if (m_CullingMode == kCullingBasedOnRenderers)
    {
        if (Transform* transform = GetTransformPtr())
            CollectCullingRenderers(*transform);
        // With no renderers below this object the answer is false, so in this mode it counts as
        // invisible. The other modes watch no renderers and are simply visible.
        SetVisible(AnyCullingRendererVisible());
    }
    else
        SetVisible(true);
}

bool Animator::AnyCullingRendererVisible() const
{
    for (Renderer* renderer : m_CullingRenderers)
        if (renderer->IsVisibleInScene())
            return true;
    return false;
}

void Animator::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    Animator& self = *static_cast<Animator*>(userData);
    switch (eventCode)
    {
    case kRendererBecameVisibleEvent:
        // One visible renderer is enough. When one disappears, the others have to be asked, since
        // any of them may still be in view.
        self.SetVisible(true);
        break;
    case kRendererBecameInvisibleEvent:
        self.SetVisible(self.AnyCullingRendererVisible());
        break;
    case kWillDestroyEvent:
    {
        dynamic_array<Renderer*>& list = self.m_CullingRenderers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == sender)
            {
                sender->RemoveEventCallback(&Animator::OnRendererEvent, userData);
                // The last entry fills the gap, which is fine because the order of the list has no
                // meaning. The loop must stop here, as the list has just become shorter.
                list[i] = list.back();
                list.pop_back();
                break;
            }
        // Asked after the removal, so the renderer being destroyed no longer has a say.
        self.SetVisible(self.AnyCullingRendererVisible());
        break;
    }
    default:
        break;
    }
}

void Animator::SetVisible(bool visible)
{
    const bool was = m_Visible;
    m_Visible = visible;
    // Only the change from hidden to visible goes on, and only for a registered animator in a
    // running game. The flag itself has been stored in any case.
    if (!visible || was || !IsGameRunning() || !IsRegistered())
        return;
    TimeManager* time = TimeManagerInstanceIfAny();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // The time step is tested first, so no binding is started for nothing. IsReadyToUpdate may
    // bind right here, and the avatar memory used below exists only if it succeeds.
    if (dt == 0.0f || !IsReadyToUpdate())
        return;
    // The current pose onto the hierarchy at once.
    const bool firstEval = m_AvatarMemory->m_FirstEval;
    // Forces this update to count as a first evaluation, while the earlier value is handed to
    // UpdateAnimators.
    m_AvatarMemory->m_FirstEval = true;
    Animator* self = this;
    // Uses the registry's ordinary update with a batch of one.
    if (AnimatorRegistry* registry = GetAnimatorRegistry())
        registry->UpdateAnimators(&self, 1, dt, firstEval, true);
}
