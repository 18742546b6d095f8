/*
 * Declares a component whose work is split into separately called stages: registration, binding,
 * culling, the evaluation passes and recording. The stages share the object's fields: raw pointers
 * to the motrix records, the bound Transform and node index arrays, and the culling renderer
 * array. The inline setters store a value and do nothing else, so registration and bindings change
 * only through the separate methods for them. The pass jobs are static and receive the Animator as
 * a void pointer, which lets them be passed around as plain functions. List membership is held as
 * two indices that outside code can write through references.
 */
#pragma once
// The Animator component (class 95): drives a game object's hierarchy from a
// motrix controller evaluated against an avatar. It binds the avatar's
// skeleton to the hierarchy's Transforms and the controller's clips to clip
// slots, keeps its motrix records (the persistent avatar memory compacted
// into one block), decides from its renderers whether it is visible, and
// keeps itself in the animator registry's lists. The passes that evaluate
// and write it are in AnimatorRegistry.h.
#include <cstdint>
#include "Runtime/Animator/AnimatorRecorder.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/BackRefList.h"
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/Xform.h"
#include "Runtime/Utilities/dynamic_array.h"

// Forward declarations are enough here because the header uses these types only through pointers,
// references and PPtr. Code that reads inside a motrix record must include that record's
// definition itself.
class Avatar;
class AnimatorControllerAsset;
class Renderer;
class Transform;
namespace motrix
{
struct AvatarConstant;
struct AvatarInput;
struct AvatarOutput;
struct AvatarMemory;
struct AvatarWorkspace;
struct ControllerConstant;
struct ControllerMemory;
struct LayerClipTable;
struct LayerClipStateTable;
} // namespace motrix

class Animator : public Behaviour
{
    RAROD_DECLARE_CLASS(Animator, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    enum CullingMode
    {
        // The culling mode is kept as an int among the serialized fields, so renumbering these
        // values would change the meaning of data already saved.
        kCullingAlwaysAnimate = 0,
        kCullingBasedOnRenderers = 1
    };
    enum RecorderMode
    {
        // The mode is stored as a plain int and SetRecorderMode does not check the range, so
        // callers must pass one of these values.
        kRecorderNone = 0,
        kRecorderPlayback = 1,
        kRecorderRecord = 2
    };

    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void SetDefaults() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    virtual void OnTransformMoved(int flags);

    static void InitializeClass();
    static void CleanupClass();

    // References and settings.
    int GetAvatarInstanceID() const { return m_Avatar.GetInstanceID(); }
    int GetControllerInstanceID() const { return m_Controller.GetInstanceID(); }
    // Stores the ID without resolving it or touching the skeleton binding, so the record pointers
    // still describe the previous avatar until a binding method runs.
    void SetAvatarInstanceID(int instanceID) { m_Avatar.SetInstanceID(instanceID); }
    // Stores the ID alone, as for the avatar: the clip tables and controller memory are left as
    // they were.
    void SetControllerInstanceID(int instanceID) { m_Controller.SetInstanceID(instanceID); }
    int GetCullingMode() const { return m_CullingMode; }
    // Takes any int unchecked, and leaves the renderer array and m_Visible alone.
    void SetCullingMode(int mode) { m_CullingMode = mode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    // Changes the flag but neither list index; SyncRegistration is the separate step for
    // registration.
    void SetAnimatePhysics(bool animatePhysics) { m_AnimatePhysics = animatePhysics; }

    // Registration.
    void SyncRegistration();
    bool HasAvatarAndController() const;
    bool IsReadyToUpdate();
    int GetLayerCount() const;
    // Returns a mutable reference so that the code keeping the list can store the Animator's
    // position here. Writing it does not move the Animator in any list, so the index and the list
    // must be changed together.
    int& FrameListIndex() { return m_FrameListIndex; }
    int& PhysicsListIndex() { return m_PhysicsListIndex; }
    // Tests against -1 because 0 is a valid position. With a frame index of 0 and a physics index
    // of -1 the result is true; only -1 in both gives false.
    bool IsRegistered() const { return m_FrameListIndex != -1 || m_PhysicsListIndex != -1; }

    // Binding.
    void BindController();
    bool BindSkeleton();
    void BindControllerMemory();
    void ValidateClipsForAvatar();
    void ClearBindings();
    void UnbindClips();
    void ClearLayerSkeletonMasks();
    void LinkControllerClipUsers();
    void ReportWarning(const char* text);

    // Culling.
    void RebuildCullingRenderers();
    bool AnyCullingRendererVisible() const;
    void SetVisible(bool visible);
    // Reads the stored flag without looking at the renderers; AnyCullingRendererVisible is the
    // separate query for those.
    bool IsVisible() const { return m_Visible; }
    // Refers to the live array of raw pointers, so a caller must not keep the reference or its
    // entries across a rebuild or the destruction of a renderer.
    const dynamic_array<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // The passes (AnimatorRegistry.cpp).
    void PrepareFrame(float deltaTime);
    // The argument must be an Animator pointer converted to void*, since the type is lost on the
    // way and cannot be checked inside the job.
    static int UpdatePassJob(void* animator);
    void AfterUpdatePass();
    void ApplyBuiltinRootMotion();
    static int IKPassJob(void* animator);
    static int IKLayerJob(void* animator);
    static int WritePassJob(void* animator);
    void NotifyTransformsChanged();
    void SendAnimatorIK(int layer);
    static void WriteTransformFromXform(Transform& transform, const motrix::xform& x, uint32_t flags);

    // The recorder.
    void RecordFrame(float deltaTime);
    void PlaybackRecordedFrame(float time);
    // Gives direct access to the recorder, bypassing m_RecorderMode: the recorder's own methods
    // know nothing of that mode.
    AnimatorRecorder& GetRecorder() { return m_Recorder; }
    int GetRecorderMode() const { return m_RecorderMode; }
    // Switching the mode neither clears recorded frames nor sets a capacity. The recorder refuses
    // frames while its capacity is -1, so SetCapacity has to be called on it as well.
    void SetRecorderMode(int mode) { m_RecorderMode = mode; }
    float GetPendingPlaybackDelta() const { return m_PendingPlaybackDelta; }
    float GetPlaybackTime() const { return m_PlaybackTime; }

    // The records.
    const motrix::AvatarConstant* GetAvatarConstant() const { return m_AvatarConstant; }
    // The record getters hand out the stored pointers without a null check or a copy. Writing
    // through one changes the state this Animator evaluates with, and a pointer must not be kept
    // once its record is released.
    motrix::AvatarInput* GetAvatarInput() const { return m_AvatarInput; }
    motrix::AvatarOutput* GetAvatarOutput() const { return m_AvatarOutput; }
    motrix::AvatarMemory* GetAvatarMemory() const { return m_AvatarMemory; }
    motrix::AvatarWorkspace* GetAvatarWorkspace() const { return m_AvatarWorkspace; }
    const motrix::ControllerConstant* GetControllerConstant() const { return m_ControllerConstant; }
    motrix::ControllerMemory* GetControllerMemory() const { return m_ControllerMemory; }
    motrix::LayerClipTable* GetLayerClipTable() const { return m_LayerClipTable; }
    motrix::LayerClipStateTable* GetLayerClipStateTable() const { return m_LayerClipStateTable; }
    const uint32_t* GetLayerClipCounts() const { return m_LayerClipCounts; }
    uint32_t GetBoundLayerCount() const { return m_LayerCount; }
    int32_t GetAvatarMemorySize() const { return m_AvatarMemorySize; }
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    // Returned by reference, so the contents change under a caller that holds it while the
    // skeleton is bound again.
    const dynamic_array<PPtr<Transform>>& GetBoundTransforms() const { return m_BoundTransforms; }
    const dynamic_array<int>& GetBoundNodeIndices() const { return m_BoundNodeIndices; }

  private:
    Transform* GetTransformPtr() const;
    void CollectCullingRenderers(Transform& transform);
    void DropCullingRenderers();
    // A static callback has no this pointer, so the receiver has to come in through userData.
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    void CopyTransformToAvatarRoot();

    // Position in the frame list, or -1 when not in it.
    int32_t m_FrameListIndex;
    int32_t m_PhysicsListIndex;
    bool m_Visible;
    motrix::memory::MotrixAllocator m_Allocator;
    const motrix::AvatarConstant* m_AvatarConstant;
    motrix::AvatarInput* m_AvatarInput;
    motrix::AvatarOutput* m_AvatarOutput;
    motrix::AvatarMemory* m_AvatarMemory;
    motrix::AvatarWorkspace* m_AvatarWorkspace;
    const motrix::ControllerConstant* m_ControllerConstant;
    motrix::ControllerMemory* m_ControllerMemory;
    motrix::LayerClipTable* m_LayerClipTable;
    motrix::LayerClipStateTable* m_LayerClipStateTable;
    uint32_t* m_LayerClipCounts;
    uint32_t m_LayerCount;
    Vector3f m_DeltaPosition;
    bool m_ApplyRootMotion;
    bool m_AnimatePhysics;
    dynamic_array<PPtr<Transform>> m_BoundTransforms;
    dynamic_array<int> m_BoundNodeIndices;
    // Raw pointers do not notice a destroyed object, unlike the PPtr entries of m_BoundTransforms,
    // so an entry must be removed before its renderer goes away.
    dynamic_array<Renderer*> m_CullingRenderers;
    BackRefNode m_AvatarUser;
    BackRefNode m_ControllerUser;
    AnimatorRecorder m_Recorder;
    int32_t m_RecorderMode;
    float m_PendingPlaybackDelta;
    float m_PlaybackTime;
    int32_t m_AvatarMemorySize;

    // Serialized.
    PPtr<Object> m_Avatar;
    // Held as PPtr<Object> because AnimatorControllerAsset does not derive from Object;
    // ResolveAnimatorController turns the instance ID into the asset.
    PPtr<Object> m_Controller;
    int m_CullingMode;
};

// Depth first in child order: each child is compared before its own
// children are searched; the first whose game object has the name wins.
Transform* FindTransformByName(Transform& root, const char* name);
