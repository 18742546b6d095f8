/*
 * Joins two halves that meet in m_States: playback calls, which pick states by name or reference,
 * and sampling, which turns the weights of active states into values for the curves in
 * m_BoundCurves. Those curve records hold raw locations inside other components, so they hold good
 * only for the hierarchy they were bound against. m_DirtyFlags carries pending rebind and layer
 * work between the halves. The manager and the culling scene reach the component through the
 * overrides of its other two bases.
 */
#pragma once
// The legacy animation component (class 111): a list of clips, one state
// per clip plus queued clones, playback by name, the per-frame advance
// driven by the animation manager, sampling through the binder into the
// animated properties, and culling by renderers or by bounds.
#include <cstdint>
#include <climits>
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;

class Animation : public Behaviour, public AnimationManager::Member, public AnimationCullingListener
{
    RAROD_DECLARE_CLASS(Animation, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    // Kept as a plain int in m_CullingType, so the type system does not hold it to 0 to 3. Types 2
    // and 3 work from a box given to the renderer scene, while type 1 depends on the renderers
    // themselves.
    enum CullingType
    {
        kCulling_AlwaysAnimate = 0,
        kCulling_BasedOnRenderers = 1,
        kCulling_BasedOnClipBounds = 2,
        kCulling_BasedOnUserBounds = 3
    };
    enum PlayMode
    {
        kStopSameLayer = 0,
        kPlayQueued = 1,
        kStopAll = 4
    };
    enum QueueMode
    {
        kCompleteOthers = 0,
        kPlayNow = 2
    };
    // Bits rather than a sequence: 1 | 2 = 3 in m_DirtyFlags means that both kinds of work are
    // pending, so clear one without touching the other.
    enum
    {
        kRebindDirtyMask = 1,
        kLayersDirtyMask = 2
    };
    enum
    {
        // Sizes the fixed array m_ActiveStates, so m_ActiveStateCount has to stay within 0 to 32.
        kActiveStateCapacity = 32
    };
    // With its partner below this spans the whole int range, and as AddClipAs's default arguments
    // the pair means that no part of the clip is cut away.
    static constexpr int kWholeClipFirstFrame = INT_MIN;
    static constexpr int kWholeClipLastFrame = INT_MAX;

    // The state pointer is raw, so an entry must not outlive its state. That is why deleting a
    // state also has to go through the queue.
    struct QueuedState
    {
        int playMode;
        float fadeLength;
        AnimationState* state;
    };
    typedef dynamic_array<AnimationState*> States;
    typedef dynamic_array<PPtr<AnimationClip>> Clips;
    typedef dynamic_array<QueuedState> Queue;

    Animation(MemLabelId label, ObjectCreationMode mode);
    ~Animation() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void HandleDeactivation(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Clips and states.
    AnimationState* FindStateByName(const EngineString& name);
    int GetStateCount();
    AnimationState* GetStateAt(int index);
    int GetClipCount() const { return int(m_Animations.size()); }
    // Hands out the live list, not a copy: a held reference sees later changes, and pointers to
    // its elements can dangle once the array grows.
    const Clips& GetClips() const { return m_Animations; }
    void SetClips(const Clips& clips);
    // Resolves the stored reference on each call, so no raw clip pointer is kept between calls.
    AnimationClip* GetDefaultClip() const { return m_Animation.Resolve(); }
    // Stores the reference and nothing more: the clip is not added to m_Animations and no state is
    // made for it here.
    void SetDefaultClipRef(PPtr<AnimationClip> clip) { m_Animation = clip; }
    AnimationClip* CheckClipIsLegacy(AnimationClip* clip);
    void AddClipAs(AnimationClip* clip, const EngineString& newName, int firstFrame = kWholeClipFirstFrame,
                   int lastFrame = kWholeClipLastFrame, bool addLoopFrame = false);
    void RemoveClipRef(AnimationClip* clip);
    void RemoveClipByName(const EngineString& name);
    void BuildStatesFromClips();
    // True when the state is one of this component's (deferred deletions excluded).
    bool HasState(const AnimationState* state) const;

    // Settings.
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapModeForAll(int wrapMode);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    // Changes the flag only; setting it to true starts no playback by itself.
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingMode(int type);
    const AABB& GetUserBounds() const { return m_UserAABB; }
    void SetUserBounds(const AABB& bounds);
    const AABB& GetClipBounds() const { return m_ClipBounds; }
    AABB GetLocalCullingBounds() const;
    bool IsVisible() const { return m_Visible; }
    const dynamic_array<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    bool IsInManagerList() { return GetAnimationManagerNode().IsInList(); }
    bool IsCullingListener() { return GetCullingNode().IsInList(); }

    // The renderer scene's side (culling types 2 and 3).
    void GetWorldCullingBounds(AABB& out) override;
    void SetRendererVisible(bool visible) override;
    int GetCullingLayer() override;

    // Playback.
    bool PlayStateByName(const EngineString& name, int mode);
    void CrossFadeByName(const EngineString& name, float fadeLength, int playMode);
    void BlendByName(const EngineString& name, float targetWeight, float fadeLength);
    AnimationState* CrossFadeQueuedByName(const EngineString& name, float fadeLength, int queueMode, int playMode);
    bool PlayDefaultClip(int mode);
    void PlayState(AnimationState& state, int mode);
    void CrossFadeState(AnimationState& state, float fadeLength, int playMode, bool clearQueue);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* QueueState(AnimationState& state, float fadeLength, int queueMode, int playMode);
    AnimationState* MakeQueuedClone(AnimationState& state);
    void StopAllStates();
    void StopStatesByName(const EngineString& name);
    void RewindAllStates();
    void RewindStateByName(const EngineString& name);
    bool IsAnyStatePlaying() const;
    bool IsStatePlayingByName(const EngineString& name);
    void SyncLayer(int layer);
    const dynamic_array<int>& GetSyncedLayers() const { return m_SyncedLayers; }
    const Queue& GetQueue() const { return m_Queue; }
    void UpdateAnimation(double time) override;
    void AdvanceStates(double time);
    void SyncLayerTimes(int layer);
    void StartQueuedStates(bool& sampleNeeded);

    // Sampling.
    void SampleNow();
    void SampleStates();
    void BindCurves();
    void ValidateBoundTransforms();
    void SortStatesByLayer();
    bool CollectActiveStates();
    void ComputeMaskWeights(AnimationState* const* states, int count, uint32_t mask, float* weights);
    void ComputeBindingWeights(AnimationState* const* states, int count, int binding, float* weights);
    void SampleActiveStatesFast();
    void BlendAllStates();
    void NotifyBoundTransforms();
    const BoundCurves& GetBoundCurves() const { return m_BoundCurves; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }

    static void InitializeClass();

private:
    void RecomputeClipBounds();
    void CollectCullingRenderers();
    void UnregisterCullingRenderers();
    void UpdateVisibleFromRenderers();
    void LeaveCullingScene();
    void JoinCullingScene();
    // Being static it has no this, so the component has to arrive through userData.
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    AnimationState* NewState(const EngineString& name, AnimationClip* clip, bool isClone);
    // Deletes the state at once, or at the end of the advance while one runs;
    // its queue entries go with it.
    void DeleteStateAt(int index);
    void DropQueueEntriesOf(const AnimationState* state);
    void FinishDeferredDeletes();
    bool IsDeferredDelete(const AnimationState* state) const;
    int IndexOfState(const AnimationState* state) const;
    void ClearBindings();
    void MergeStateChangeMasks();
    template <class Write>
    void WriteBindingValue(BoundCurve& record, int binding, AnimationState* const* states, const float* weights,
                           int count, Write& awaken);

    int m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_Visible;
    int m_CullingType;
    BoundTransforms m_BoundTransforms;
    // Bits as BindCurveSet sets them: 1 for position, 2 for rotation, 8 for scale. Rotation and
    // position curves together give 3.
    int m_TransformChangeMask;
    dynamic_array<Renderer*> m_CullingRenderers;
    // For material curves a record's location is an index into the target table that BindCurveSet
    // filled along with it, so these records and m_MaterialTargets must be replaced together.
    BoundCurves m_BoundCurves;
    MaterialTargets m_MaterialTargets;
    States m_States;
    // Only the first m_ActiveStateCount entries mean anything. These are plain pointers to states,
    // so a deleted state must not be left among them.
    AnimationState* m_ActiveStates[kActiveStateCapacity];
    int m_ActiveStateCount;
    uint32_t m_DirtyFlags;
    dynamic_array<int> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    Clips m_Animations;
    Queue m_Queue;
    AABB m_ClipBounds;
    AABB m_UserAABB;
    // While an advance runs, deletions wait here for its end.
    int m_AdvanceDepth;
    // A state listed here still exists in memory, so code further up the running advance can go on
    // using its pointer, but HasState no longer counts it as the component's.
    States m_DeferredDeletes;
};
