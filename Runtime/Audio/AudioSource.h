/*
 * Declares a component that is driven from several sides: the engine through the Behaviour
 * overrides, the audio manager through AudioSourceLink, and scripts through the play calls and
 * property setters. They meet in shared state: the main channel, the one-shot records and the two
 * channel groups. The kit calls back with nothing but a channel's user data, so the static
 * functions lead from that pointer to the source, whose own settings then give the answer.
 */
#pragma once
// The component that plays clips: one main kit channel for its clip and any
// number of one-shot channels, routed through its own dry and wet groups
// into the manager's group tree and placed in 3D from its Transform.
#include <vector>
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"

class AudioClip;

// The common base of sources and listeners; no fields of its own.
class AudioBehaviour : public Behaviour
{
    RAROD_DECLARE_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~AudioBehaviour() override;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};

// With two bases, the AudioSource and AudioSourceLink pointers to one object can hold different
// addresses. A pointer that passes through void* must therefore be cast back to the very type it
// was made from.
class AudioSource : public AudioBehaviour, public AudioSourceLink
{
    RAROD_DECLARE_CLASS(AudioSource, AudioBehaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    // m_RolloffMode and its accessors use a plain int holding these numbers, so renumbering
    // changes the meaning of values already stored.
    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2
    };

    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SetDefaults() override;
    void HandleDeactivation(DeactivateOperation operation) override;
    // Update and FixedUpdate forward to the functions in the manager's part of the interface, so
    // both ways in do the same work.
    void Update() override { FrameUpdate(); }
    void FixedUpdate() override { FixedFrameUpdate(); }
    void AddToManager() override;
    void RemoveFromManager() override;

    // What the manager asks of a source.
    bool IsPlaying() override;
    void Pause() override;
    void PauseOneShots() override;
    void ResumeOneShots() override;
    // In seconds. A negative time is a delay counted from now, which is how the script binding
    // passes it: 22050 samples arrive as -0.5.
    void Play(double time) override;
    bool HasPendingDelay() const override { return m_HasScheduledStartDelay; }
    void SetPendingDelay(bool pending) override { m_HasScheduledStartDelay = pending; }
    // Takes sample frames, not seconds as Play does, and the count is unsigned, so a shift
    // backwards cannot be expressed.
    void ShiftScheduledDelays(uint64_t frames) override;
    bool IsPausedBySource() const override { return m_Paused; }
    SoundKit::Channel GetChannel() override { return m_Channel; }
    void FrameUpdate() override;
    void FixedFrameUpdate() override;
    void Cleanup() override;
    void Reawake() override;

    // Takes the clip by reference, so the caller must rule out null first, as the script binding
    // does.
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void StopChannel(SoundKit::Channel channel);
    double GetTime() const;
    void SetTime(double seconds);

    void SetupGroups();
    void ReleaseGroups();
    // The scripted filters' DSPs of the game object's behaviours, in order.
    bool CollectFilterDSPs(bool createAllowed, std::vector<SoundKit::Dsp*>& dsps);
    // Moves every collected DSP but the one played alone into the wet group.
    void AttachFilters();
    SoundKit::Dsp* GetDSPPlayedAlone() const { return m_DSPPlayedAlone; }
    void ApplySettings();
    void UpdateChannels();
    bool Update3DAttributes(SoundKit::Channel channel);

    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetDopplerLevel(float level);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetMinDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetPan(float pan);
    float GetPan() const { return m_Pan; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetMute(bool mute);
    bool GetMute() const { return m_Mute; }
    // Only stores the number: no range check is made and no channel is touched here. The same
    // holds for the play-on-awake and bypass setters below.
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetPlayOnAwake(bool value) { m_PlayOnAwake = value; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetBypassEffects(bool value) { m_BypassEffects = value; }
    void SetBypassListenerEffects(bool value) { m_BypassListenerEffects = value; }
    void SetBypassReverbZones(bool value) { m_BypassReverbZones = value; }
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    // The three curve getters return the member itself, so an edit through the reference changes
    // the source at once without any setter running.
    AnimationCurve<float>& GetRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve<float>& GetPanLevelCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve<float>& GetSpreadCurve() { return m_SpreadCustomCurve; }

    SoundKit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    SoundKit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    size_t GetOneShotCount() const { return m_OneShots.size(); }
    // The index is not checked and must be below GetOneShotCount(). An index kept from earlier may
    // name another record once the list has changed.
    SoundKit::Channel GetOneShotChannel(size_t index) const { return m_OneShots[index]->channel; }
    unsigned GetSamplePosition() const { return m_SamplePosition; }

    // The source of a kit channel's user data (a one-shot's record carries bit 0).
    static AudioSource* FromUserData(void* userData);
    static AudioSource* FromChannel(SoundKit::Channel channel);
    // The kit's distance rolloff: the gain of the channel whose user data is given.
    static float RolloffCallback(void* channelUserData, float distance);
    // The per-source half of the rolloff: RolloffCallback is static and has no object, so the
    // source must first be found from the user data.
    float ComputeRolloffGain(float distance) const;

private:
    // One playing one-shot. The list holds pointers, so its growth does not move a record whose
    // address the kit keeps as user data. The record contains pointers and is thus aligned to more
    // than one byte, which leaves bit 0 free as the mark: a record at 0x1000 travels as 0x1001,
    // and the bit must be cleared before use.
    struct OneShot
    {
        SoundKit::Channel channel;
        PPtr<AudioClip> clip;
        float volumeScale;
        // The way back to the source, needed because a one-shot's user data names this record and
        // not the source.
        AudioSource* source;
    };
    bool CanPlay() const;
    AudioManager* PrepareToPlay();
    void ForgetMainChannel();
    void GiveBackDSPPlayedAlone();
    void LeaveManagerWhenSilent();
    static void RegisterMessageHandlers();
    // Takes a bare function pointer, so a lambda passed here cannot capture. Whatever the callback
    // needs must come from the source, the channel or the one-shot record, which carries its own
    // volumeScale.
    void ApplyToChannels(void (*apply)(AudioSource&, SoundKit::Channel, OneShot*));
    void SetReverbOnChannels();
    void ChooseUpdateModeOnce();
    Vector3f WorldPosition() const;

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    int m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan;
    int m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve<float> m_RolloffCustomCurve;
    AnimationCurve<float> m_PanLevelCustomCurve;
    AnimationCurve<float> m_SpreadCustomCurve;

    float m_ConeInsideAngle;
    float m_ConeOutsideAngle;
    float m_ConeOutsideVolume;
    std::vector<OneShot*> m_OneShots;
    SoundKit::Channel m_Channel;
    SoundKit::ChannelGroup* m_DryGroup;
    SoundKit::ChannelGroup* m_WetGroup;
    SoundKit::Dsp* m_DSPPlayedAlone;
    // Written by the manager too, through SetPendingDelay, so its value can change without any
    // play or stop call on the source.
    bool m_HasScheduledStartDelay;
    int m_UpdateMode;
    Vector3f m_LastPosition;
    // Counts samples, not seconds. With a 32-bit unsigned at 44100 Hz, the range lasts about 27
    // hours.
    unsigned m_SamplePosition;
    bool m_Paused;
};
