// Playing, cross-fading, blending and queueing an Animation component's
// states by name, stopping and rewinding them, and the advance that the
// animation manager runs: layer sync, queued starts, clone removal, sampling.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/TemporaryArray.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Weights up to this count as nothing: such a state asks for no sample, and a layer with no
// greater total is not synchronised.
const float kWeightEpsilon = 0.0001f;

void ReportNotFound(const EngineString& name, const Animation* animation)
{
    ErrorStringObject(FormatToString("The animation state %s could not be played because it couldn't be found!\n"
                                     "Please attach an animation clip with the name '%s' or call this function only "
                                     "for existing animations.",
                                     name.c_str(), name.c_str())
                          .c_str(),
                      animation);
}

void ReportNotAttached(const AnimationState& state, const Animation* animation)
{
    ErrorStringObject(FormatToString("The animation state %s could not be played because it is not attached to the "
                                     "animation component!\nYou have to provide an animation state that is attached "
                                     "to the same animation component.",
                                     state.GetName().c_str())
                          .c_str(),
                      animation);
}

double CurrentTime()
{
    TimeManager* time = TimeManagerInstanceIfAny();
    return time != nullptr ? time->GetCurrentTime() : 0.0;
}

// Clip time left until the state ends, which StartQueuedStates compares with the fade length. Wrap
// modes 0 and 1 count to the end of the clip range, so an end of 2 and a time of 1.5 leave 0.5.
// Other modes give infinity, and an entry with a finite fade keeps waiting behind them.
float RemainingTime(const AnimationState& state)
{
    if (state.GetWrapMode() == 0 || state.GetWrapMode() == 1)
        return float(double(state.GetClipRange().second) - state.GetTime());
    return std::numeric_limits<float>::infinity();
}
} // namespace

// Playing is a cross-fade of length 0, which takes the immediate branches of CrossFadeState. The
// result is true for an unknown name as well; that case is only reported.
bool Animation::PlayStateByName(const EngineString& name, int mode)
{
    if (mode == kPlayQueued)
        CrossFadeQueuedByName(name, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFadeByName(name, 0.0f, mode);
    return true;
}

void Animation::CrossFadeByName(const EngineString& name, float fadeLength, int playMode)
{
    AnimationState* state = FindStateByName(name);
    if (state == nullptr)
    {
        ReportNotFound(name, this);
        return;
    }
    CrossFadeState(*state, fadeLength, playMode, true);
}

void Animation::BlendByName(const EngineString& name, float targetWeight, float fadeLength)
{
    AnimationState* state = FindStateByName(name);
    if (state == nullptr)
    {
        ReportNotFound(name, this);
        return;
    }
    BlendState(*state, targetWeight, fadeLength);
}

// Returns the clone that will play, not the named state, or null when the name is unknown or no
// clone can be made.
AnimationState* Animation::CrossFadeQueuedByName(const EngineString& name, float fadeLength, int queueMode,
                                                 int playMode)
{
    AnimationState* state = FindStateByName(name);
    if (state == nullptr)
    {
        ReportNotFound(name, this);
        return nullptr;
    }
    return QueueState(*state, fadeLength, queueMode, playMode);
}

bool Animation::PlayDefaultClip(int mode)
{
    AnimationClip* clip = m_Animation.Resolve();
    if (clip == nullptr)
        return false;
    // The states are built from the clips before the search. One whose deletion is deferred can
    // still be in the list and is passed over.
    BuildStatesFromClips();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip && !IsDeferredDelete(state))
        {
            PlayState(*state, mode);
            return true;
        }
    RAROD_REPORT("Default clip could not be found in attached animations list.", kLogModeLog, GetInstanceID());
    return false;
}

void Animation::PlayState(AnimationState& state, int mode)
{
    if (mode == kPlayQueued)
        QueueState(state, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFadeState(state, 0.0f, mode, true);
}

// Brings the target to weight 1 and the other states to 0 in one pass, over the target's layer or,
// with kStopAll, over all layers. Fade lengths up to 0.001 take effect at once. StartQueuedStates
// passes clearQueue as false so that the entries still waiting survive the start of one.
void Animation::CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool clearQueue)
{
    // Checked before anything changes: a foreign state touches nothing.
    if (!HasState(&target))
    {
        ReportNotAttached(target, this);
        return;
    }
    const bool allLayers = playMode == kStopAll;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            if (fadeLength > 0.001f)
                state->FadeWeight(1.0f, fadeLength, false);
            else
                state->SetWeightImmediately(1.0f, false);
            state->SetFadeOutLength(fadeLength);
        }
        else if (fadeLength > 0.001f)
            state->FadeWeight(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // Clones dropped here have no other way to end, so they are marked and AdvanceStates deletes
    // them on its next walk. Going from the back keeps the indices still to be visited valid after
    // an erase.
    if (clearQueue)
        for (size_t i = m_Queue.size(); i-- > 0;)
        {
            AnimationState* queued = m_Queue[i].state;
            if (!allLayers && queued->GetLayer() != target.GetLayer())
                continue;
            m_Queue.erase(m_Queue.begin() + i);
            queued->Stop();
            queued->MarkForRemoval();
        }
}

// Unlike CrossFadeState this leaves the other states and the queue alone, so several states can be
// held at chosen weights side by side.
void Animation::BlendState(AnimationState& state, float targetWeight, float fadeLength)
{
    if (!HasState(&state))
    {
        ReportNotAttached(state, this);
        return;
    }
    state.SetEnabled(true);
    state.FadeWeight(targetWeight, fadeLength, false);
    state.SetFadeOutLength(fadeLength);
}

// Makes a second state for the parent's clip, with the same wrap mode and layer, so that the clip
// can be queued while the parent itself is still playing. Null, with an error, when the parent is
// not attached or has no clip.
AnimationState* Animation::MakeQueuedClone(AnimationState& parent)
{
    BuildStatesFromClips();
    if (!HasState(&parent) || parent.GetClip() == nullptr)
    {
        ReportNotAttached(parent, this);
        return nullptr;
    }
    EngineString name = parent.GetName();
    name += " - Queued Clone";
    AnimationState* clone = RAROD_NEW(AnimationState, kMemAnimation);
    clone->Init(name, parent.GetClip(), CurrentTime(), parent.GetWrapMode(), true);
    // StopStatesByName and IsStatePlayingByName recognise the clone by this name, since its own
    // carries the suffix.
    clone->SetParentName(parent.GetName());
    clone->SetLayer(parent.GetLayer());
    // The clone plays the same clip and so drives the same bindings; with the parent's curves it
    // can be sampled without binding everything again.
    clone->ShareBoundCurves(parent);
    // The shared array stands for the new state's own until the next binding.
    clone->ClearChangeMask();
    // The clone goes to the end whatever its layer, so the flag makes SampleStates sort the list
    // before it blends.
    m_States.push_back(clone);
    m_DirtyFlags |= kLayersDirtyMask;
    return clone;
}

// The given state is never started itself; a clone is. With kCompleteOthers the clone waits in
// m_Queue until StartQueuedStates starts it. Any other queue mode cross-fades to it now, which
// also drops the waiting entries of the layers concerned.
AnimationState* Animation::QueueState(AnimationState& state, float fadeLength, int queueMode, int playMode)
{
    AnimationState* clone = MakeQueuedClone(state);
    if (clone == nullptr)
        return nullptr;
    clone->SetDestroyWhenStopped(true);
    if (queueMode != kCompleteOthers)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(QueuedState{playMode, fadeLength, clone});
    return clone;
}

void Animation::StopAllStates()
{
    for (AnimationState* state : m_States)
        state->Stop();
    // A clone that never started would stay disabled for the component's life.
    for (const QueuedState& entry : m_Queue)
        entry.state->MarkForRemoval();
    m_Queue.clear();
}

// Covers the state itself and the clones queued from it. Waiting clones are also marked for
// removal, because once they are out of the queue nothing would start them and so nothing would
// end them.
void Animation::StopStatesByName(const EngineString& name)
{
    for (AnimationState* state : m_States)
        if (state->GetName() == name || (state->IsClone() && state->GetParentName() == name))
            state->Stop();
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state->GetParentName() == name)
        {
            m_Queue[i].state->MarkForRemoval();
            m_Queue.erase(m_Queue.begin() + i);
        }
}

void Animation::RewindAllStates()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0);
}

// Only the state that the lookup returns is rewound; clones queued from it keep their time.
void Animation::RewindStateByName(const EngineString& name)
{
    if (m_States.empty())
        return;
    if (AnimationState* state = FindStateByName(name))
        state->SetTime(0.0);
}

bool Animation::IsAnyStatePlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

// An enabled clone counts as its parent playing, so a queued repeat is found under the original
// name.
bool Animation::IsStatePlayingByName(const EngineString& name)
{
    if (AnimationState* state = FindStateByName(name))
        if (state->GetEnabled())
            return true;
    for (const AnimationState* state : m_States)
        if (state->IsClone() && state->GetParentName() == name && state->GetEnabled())
            return true;
    return false;
}

// Keeps the layers ascending and without duplicates, with one search giving both the test and the
// place. With 1 and 4 present, adding 3 puts it before 4, and adding 4 again changes nothing.
void Animation::SyncLayer(int layer)
{
    dynamic_array<int>::iterator at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (at == m_SyncedLayers.end() || *at != layer)
        m_SyncedLayers.insert(at, layer);
}

void Animation::UpdateAnimation(double time)
{
    AdvanceStates(time);
}

// Gives the enabled states of a layer one normalised time and speed, averaged by weight, so that
// clips of different length stay in step. Two states of weight 1 and speed 1, with lengths 1 and 2
// and both at time 0.5, stand at 0.5 and 0.25 of their clips. The average 0.375 sets their times
// to 0.375 and 0.75, and the average rate 0.75 sets their speeds to 0.75 and 1.5.
void Animation::SyncLayerTimes(int layer)
{
    // A state whose clip stops at 0 (or not at a finite time) has no
    // normalised time: it neither sets nor takes the layer's.
    const auto synced = [layer](const AnimationState* state) {
        const float length = state->GetClipRange().second;
        return state->GetEnabled() && state->GetLayer() == layer && length > 0.0f && std::isfinite(length);
    };
    double totalWeight = 0.0, speed = 0.0, normalizedTime = 0.0;
    for (const AnimationState* state : m_States)
    {
        if (!synced(state))
            continue;
        // A negative weight counts as 0, so it cannot pull the averages the wrong way or cancel
        // the total.
        const float weight = std::max(0.0f, state->GetWeight());
        const float length = state->GetClipRange().second;
        totalWeight += weight;
        speed += weight * state->GetSpeed() / length;
        normalizedTime += weight * state->GetTime() / length;
    }
    // With almost no weight on the layer the division below has no useful result, so times and
    // speeds stay as they are.
    if (!(totalWeight > kWeightEpsilon))
        return;
    speed /= totalWeight;
    normalizedTime /= totalWeight;
    for (AnimationState* state : m_States)
    {
        if (!synced(state))
            continue;
        const float length = state->GetClipRange().second;
        state->SetEffectiveSpeed(float(length * speed));
        state->SetTime(length * normalizedTime);
    }
}

// Starts an entry once its fade is at least as long as the longest time left among the enabled
// states of its layer or, with kStopAll, of all layers. A fade of 0.3 begins when 0.3 is left.
// With no enabled state the longest time is 0, so a fade of 0 starts at once.
void Animation::StartQueuedStates(bool& sampleNeeded)
{
    // The longest times are kept between entries, one over all layers and one for the layer last
    // asked about, so that a long queue does not walk the states for each entry.
    bool allValid = false, layerValid = false;
    float allLongest = 0.0f, layerLongest = 0.0f;
    int cachedLayer = 0;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // A copy, because the entry is erased below before its clone is started.
        const QueuedState entry = m_Queue[i];
        const bool all = entry.playMode == kStopAll;
        const int layer = entry.state->GetLayer();
        float longest;
        if (all)
        {
            if (!allValid)
            {
                allLongest = 0.0f;
                for (const AnimationState* state : m_States)
                    if (state->GetEnabled())
                        allLongest = std::max(allLongest, RemainingTime(*state));
                allValid = true;
            }
            longest = allLongest;
        }
        else
        {
            if (!layerValid || layer != cachedLayer)
            {
                layerLongest = 0.0f;
                for (const AnimationState* state : m_States)
                    if (state->GetEnabled() && state->GetLayer() == layer)
                        layerLongest = std::max(layerLongest, RemainingTime(*state));
                layerValid = true;
                cachedLayer = layer;
            }
            longest = layerLongest;
        }
        if (entry.fadeLength >= longest)
        {
            m_Queue.erase(m_Queue.begin() + i);
            CrossFadeState(*entry.state, entry.fadeLength, entry.playMode, false);
            sampleNeeded = true;
            // The clone just started is enabled and others may have stopped, so the entries after
            // it must be measured afresh; an old value of 0 could start them all in the same pass.
            allValid = layerValid = false;
        }
        else
            ++i;
    }
}

// One step of the component: synchronised layers, then times and events, removals, queued starts
// and at last the pose. m_AdvanceDepth counts runs within runs, and only the outermost one
// finishes the deferred deletions, so no inner run deletes a state that an outer walk still uses.
void Animation::AdvanceStates(double time)
{
    ++m_AdvanceDepth;
    // Done before the times move on, so that the states of a synchronised layer advance from a
    // common point.
    for (int layer : dynamic_array<int>(m_SyncedLayers))
        SyncLayerTimes(layer);

    bool sampleNeeded = false;
    dynamic_array<AnimationState*> finished(kMemAnimationTemp);
    // The size is read on each pass because event methods may add states. After a deletion the
    // index stays, as the next state has moved into its place.
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        // A state that ends in this step is collected for one last sample between BeginFinalSample
        // and EndFinalSample; without it the object could miss the clip's final pose. A state
        // already marked for removal gets none.
        if (state->GetEnabled() && state->UpdateTime(time, this) && !state->IsMarkedForRemoval())
            finished.push_back(state);
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > kWeightEpsilon)
            sampleNeeded = true;
        m_DirtyFlags |= uint32_t(state->GetChangeMask());
        state->ClearChangeMask();
        if (state->IsMarkedForRemoval())
        {
            // The walk owns this deletion: the state's events are done.
            --m_AdvanceDepth;
            DeleteStateAt(int(i));
            ++m_AdvanceDepth;
            m_DirtyFlags |= kLayersDirtyMask;
            // m_ActiveStates may still hold the deleted pointer. With the count at 0,
            // CollectActiveStates finds its new table different as soon as a state is active and
            // rebuilds the masks.
            m_ActiveStateCount = 0;
            finished.erase(std::remove(finished.begin(), finished.end(), state), finished.end());
            continue;
        }
        ++i;
    }
    // Runs after the times have advanced, so the remaining times are current, and before sampling,
    // so a clone started now is already part of this step's pose.
    StartQueuedStates(sampleNeeded);

    // States a later event deleted are in no final pose.
    finished.erase(std::remove_if(finished.begin(), finished.end(), [this](AnimationState* s) { return !HasState(s); }),
                   finished.end());
    if (!finished.empty())
    {
        for (AnimationState* state : finished)
            state->BeginFinalSample();
        SampleStates();
        for (AnimationState* state : finished)
            state->EndFinalSample();
    }
    else if (sampleNeeded)
        SampleStates();
    --m_AdvanceDepth;
    if (m_AdvanceDepth == 0)
        FinishDeferredDeletes();
}
