/*
 * Plays a clip, or the DSP of a filter script when there is no clip, on one main channel, with
 * one-shots on channels of their own beside it. Channels feed a dry group, which feeds a wet group
 * holding the script filters or, with effects bypassed, goes straight to a group of the audio
 * manager. Stored settings are pushed to the live channels by the setters, and a new channel
 * receives them through ApplySettings. The manager keeps the source in its lists while it sounds,
 * and its frame or fixed-step update refreshes 3D places and drops ended channels. User data on a
 * channel leads the kit's callbacks back to the source.
 */
#include "Runtime/Audio/AudioSource.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace SoundKit;

namespace
{
// A near-zero rotation faces the cone down +z.
const Vector kDefaultConeOrientation = {0.0f, 0.0f, 1.0f};

// Places and speeds reach the kit finite and within the world's range.
Vector ToKit(const Vector3f& v, const char* what = "direction")
{
    const Vector3f checked = CheckWorldVector(v, "AudioSource", what);
    return Vector{checked.x, checked.y, checked.z};
}

// A setting that is not a number keeps its value (reported once); any other
// is clamped to the setting's range without a word.
float Setting(float value, float low, float high, float current, const char* what)
{
    if (std::isnan(value))
        return CheckNumber(value, "AudioSource", what, current, low, high);
    // Infinity can be ordered, so it passes the test above and is clamped here: a volume of
    // +infinity becomes 1.
    return std::clamp(value, low, high);
}

// The maximum distance may reach twice this value, so a minimum at its own limit still leaves room
// for a larger maximum.
const float kMaxDistanceSetting = 1e18f;
// The largest one-shot volume scale: ten times the loudest volume.
const float kMaxVolumeScale = 10.0f;

void Report(Result result)
{
    if (result != kResultOk)
        ErrorString(AudioKitErrorText(result));
}

void SetSingleKey(AnimationCurve<float>& curve, float value)
{
    Keyframe<float> key(0.0f, value);
    curve.SetKeys(&key, 1);
}

void ClampSingleKey(AnimationCurve<float>& curve)
{
    // A single key makes the curve a constant, which is held to 0..1 here. Curves with more keys,
    // or none, are left as they are.
    if (curve.GetKeyCount() == 1)
    {
        Keyframe<float> key = curve.GetKey(0);
        key.value = std::clamp(key.value, 0.0f, 1.0f);
        curve.SetKeys(&key, 1);
    }
}

// The curve at distance / max, the distance held to the curve's key range.
float EvaluateByDistance(const AnimationCurve<float>& curve, float distance, float maxDistance)
{
    // A lone key is a constant, so its value is returned whatever the distance is.
    if (curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    const std::pair<float, float> range = curve.GetRange();
    // With a maximum distance of 500 and keys from 0 to 1, a distance of 250 reads the curve at
    // 0.5, and 750 gives 1.5, held to the last key at 1.
    const float t = std::clamp(distance / maxDistance, range.first, range.second);
    return curve.Evaluate(t);
}

// Every script behaviour of the game object, in component order.
template <class Visit>
void ForEachBehaviour(GameObject* object, Visit&& visit)
{
    if (object == nullptr)
        return;
    for (int i = 0; i < object->GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object->GetComponentPtrAtIndex(i)))
            visit(*behaviour);
}

// A count from a script's seconds: truncated, 0 for what is negative or not a number.
unsigned ClampedUnsigned(double value)
{
    // NaN fails the comparison and becomes 0. The upper limit matters because converting a double
    // beyond the unsigned range is undefined; 1.9 becomes 1, and 1e12 becomes 4294967295.
    return value >= 0.0 ? unsigned(std::min(value, double(UINT32_MAX))) : 0u;
}

bool ManagerPaused()
{
    // With no manager there is nothing to hold sounds back, so the answer is false.
    AudioManager* manager = GetAudioManagerIfExists();
    return manager != nullptr && manager->IsPaused();
}
} // namespace

// ---------------------------------------------------------------------------
// AudioBehaviour

RAROD_IMPLEMENT_CLASS(AudioBehaviour, true)

void AudioBehaviour::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

AudioBehaviour::AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

AudioBehaviour::~AudioBehaviour() {}

// ---------------------------------------------------------------------------
// AudioSource: life and transfer

RAROD_IMPLEMENT_CLASS(AudioSource, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

void AudioSource::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
    // Registering the class also hands over the callback through which the kit asks a source for
    // its gain at a distance.
    SetAudioRolloffCallback(&AudioSource::RolloffCallback);
}

void AudioSource::RegisterMessageHandlers()
{
    // A filter script added later joins the wet group.
    RegisterMessageHandler(
        kClassID, kDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<AudioSource*>(receiver)->AttachFilters(); },
        CLASS_Component);
}

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_PlayOnAwake(true), m_Volume(1.0f), m_Pitch(1.0f), m_Loop(false), m_Mute(false),
      m_Priority(128), m_DopplerLevel(1.0f), m_MinDistance(1.0f), m_MaxDistance(500.0f), m_Pan(0.0f),
      m_RolloffMode(kRolloffLogarithmic), m_BypassEffects(false), m_BypassListenerEffects(false),
      m_BypassReverbZones(false), m_ConeInsideAngle(360.0f), m_ConeOutsideAngle(360.0f), m_ConeOutsideVolume(1.0f),
      m_DryGroup(nullptr), m_WetGroup(nullptr), m_DSPPlayedAlone(nullptr), m_HasScheduledStartDelay(false),
      m_UpdateMode(0), m_LastPosition(0, 0, 0), m_SamplePosition(0), m_Paused(true)
{
    // Pan level and spread start as constants. The rolloff curve gets no keys here;
    // CheckConsistency fills it when it finds it empty.
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    if (GetAudioManagerIfExists() != nullptr)
        ApplySettings();
}

AudioSource::~AudioSource()
{
    // A shot's channel is stopped before its record is deleted, because the channel's user data
    // points at that record and the rolloff callback follows it. The other places that delete a
    // shot keep the same order.
    for (OneShot* shot : m_OneShots)
    {
        shot->channel.stop();
        delete shot;
    }
    m_OneShots.clear();
    if (!m_Channel.IsNull())
        m_Channel.stop();
    GiveBackDSPPlayedAlone();
    ReleaseGroups();
}

template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(3);
    // Remapping visits object references, and the clip is the one reference among this class's
    // fields, so the rest is skipped.
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_AudioClip, "m_audioClip", 1);
        return;
    }
    else
    {
        // The order of the fields and the AlignField calls after the runs of bools are part of the
        // stored layout. Reading and writing share this code, so a change here also changes how
        // existing data is read.
        transfer.TransferWithTypeString(m_AudioClip, "m_audioClip", "PPtr<AudioClip>", 1);
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 0x800);
        transfer.AlignField();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(m_Loop, "Loop");
        transfer.Transfer(m_Mute, "Mute");
        transfer.AlignField();
        transfer.Transfer(m_Priority, "Priority");
        transfer.Transfer(m_DopplerLevel, "DopplerLevel");
        transfer.Transfer(m_MinDistance, "MinDistance");
        transfer.Transfer(m_MaxDistance, "MaxDistance");
        transfer.Transfer(m_Pan, "Pan2D");
        transfer.Transfer(m_RolloffMode, "rolloffMode");
        transfer.Transfer(m_BypassEffects, "BypassEffects");
        transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
        transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
        transfer.AlignField();
        transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
        transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
        transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    }
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    // The fallback is the default value and not the member itself, since the member is the very
    // value that may be NaN.
    m_Volume = Setting(m_Volume, 0.0f, 1.0f, 1.0f, "volume");
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_Pitch = Setting(m_Pitch, -3.0f, 3.0f, 1.0f, "pitch");
    m_DopplerLevel = Setting(m_DopplerLevel, 0.0f, 5.0f, 1.0f, "Doppler level");
    m_MinDistance = Setting(m_MinDistance, 0.0f, kMaxDistanceSetting, 1.0f, "minimum distance");
    // The minimum must be settled first, as it is the lower bound here: with a minimum of 1, a
    // maximum of 0.5 is raised to just above 1.
    m_MaxDistance = Setting(m_MaxDistance, m_MinDistance + 0.000001f, kMaxDistanceSetting * 2.0f, 500.0f,
                            "maximum distance");
    // An empty rolloff curve becomes one that goes from full gain at the source to silence at the
    // maximum distance.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        Keyframe<float> keys[2] = {Keyframe<float>(0.0f, 1.0f), Keyframe<float>(1.0f, 0.0f)};
        m_RolloffCustomCurve.SetKeys(keys, 2);
    }
    ClampSingleKey(m_RolloffCustomCurve);
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_SpreadCustomCurve, 0.0f);
    ClampSingleKey(m_PanLevelCustomCurve);
    ClampSingleKey(m_SpreadCustomCurve);
}

void AudioSource::SetDefaults()
{
    Super::SetDefaults();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_ConeInsideAngle = m_ConeOutsideAngle = 360.0f;
    m_ConeOutsideVolume = 1.0f;
    // The curves are emptied so that CheckConsistency below refills them with their defaults;
    // without this, keys set earlier would survive the reset.
    m_RolloffCustomCurve.SetKeys(nullptr, 0);
    m_PanLevelCustomCurve.SetKeys(nullptr, 0);
    m_SpreadCustomCurve.SetKeys(nullptr, 0);
    CheckConsistency();
}

Vector3f AudioSource::WorldPosition() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return t != nullptr ? t->GetWorldPosition() : Vector3f(0, 0, 0);
}

void AudioSource::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GameObject* go = GetGameObjectPtr();
    const bool active = go != nullptr && go->IsActiveInHierarchy();
    if (active)
        SetupGroups();
    ApplySettings();
    // Starts the position history where the object is now. Otherwise the first velocity worked out
    // from movement would count the whole way from the old position: 100 units at 50 steps a
    // second would read as 5000 units per second.
    if (active && (int(mode) & (0x1 | 0x4 | 0x8)) != 0)
        m_LastPosition = WorldPosition();
    Super::AwakeAfterLoad(mode);
}

void AudioSource::HandleDeactivation(DeactivateOperation operation)
{
    Super::HandleDeactivation(operation);
    // SetupGroups makes the groups again at the next awake or start, since ReleaseGroups leaves
    // both pointers null.
    ReleaseGroups();
}

void AudioSource::Reawake()
{
    // The counterpart of Cleanup: the groups are made again and the stored settings applied.
    AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void AudioSource::AddToManager()
{
    GameObject* go = GetGameObjectPtr();
    // A source already sounding is left alone, because Play would restart it. Activity and the
    // enabled flag are tested here since Play logs a warning for a source that is off.
    if (m_PlayOnAwake && IsGameRunning() && !IsPlaying() && go != nullptr && go->IsActiveInHierarchy() &&
        GetEnabled())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // A channel that already exists keeps the sound it was made with. The new clip is used when
    // Play next makes a channel.
    m_AudioClip = clip;
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip.Resolve();
}

// ---------------------------------------------------------------------------
// Routing and settings

void AudioSource::SetupGroups()
{
    // May be called again and again: existing groups are kept and routed anew by the current
    // bypass flags. A start, an awake and ApplySettings all come through here, so a changed flag
    // takes effect at the next of them.
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr || manager->GetSystem() == nullptr)
        return;
    System* system = manager->GetSystem();
    if (m_DryGroup == nullptr)
        Report(system->createChannelGroup("Dry Group", &m_DryGroup));
    if (m_WetGroup == nullptr)
        Report(system->createChannelGroup("Wet Group", &m_WetGroup));
    // If either group could not be made, routing is put off. The missing pointer stays null, so
    // the next call tries again.
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    ChannelGroup* target = m_BypassListenerEffects ? manager->GetGroupNoFXUseVol() : manager->GetGroupFXUseVol();
    ChannelGroup* parent = nullptr;
    m_DryGroup->getParentGroup(&parent);
    if (m_BypassEffects)
    {
        // The wet group keeps the filters, unheard: its head feeds nothing.
        if (parent != target)
            Report(target->addGroup(m_DryGroup));
        Dsp* head = nullptr;
        Report(m_WetGroup->getDSPHead(&head));
        if (head != nullptr)
            Report(head->disconnectAll(false, true));
    }
    else
    {
        if (parent != m_WetGroup)
            Report(m_WetGroup->addGroup(m_DryGroup));
        // The bypass branch cuts the wet group's output at its DSP head, so the group is added to
        // its target again here to be heard once bypass is turned off.
        Report(target->addGroup(m_WetGroup));
    }
    SetReverbOnChannels();
}

void AudioSource::SetReverbOnChannels()
{
    ReverbChannelProperties reverb;
    reverb.room = m_BypassReverbZones ? -10000 : 0;
    if (!m_Channel.IsNull())
        m_Channel.setReverbProperties(&reverb);
    for (OneShot* shot : m_OneShots)
        shot->channel.setReverbProperties(&reverb);
}

void AudioSource::ReleaseGroups()
{
    // The dry group goes before the wet one that may contain it. The nulled pointers make
    // AttachFilters do nothing and let SetupGroups start afresh.
    for (ChannelGroup** group : {&m_DryGroup, &m_WetGroup})
        if (*group != nullptr)
        {
            Report((*group)->release());
            *group = nullptr;
        }
}

void AudioSource::ApplyToChannels(void (*apply)(AudioSource&, Channel, OneShot*))
{
    // The last argument tells the callback what it was given: null for the main channel, the
    // record for a one-shot. The volume and loop setters depend on that difference. The callback
    // is a plain function pointer, so its lambdas cannot capture and take the source as an
    // argument.
    if (!m_Channel.IsNull())
        apply(*this, m_Channel, nullptr);
    for (OneShot* shot : m_OneShots)
        apply(*this, shot->channel, shot);
}

void AudioSource::ApplySettings()
{
    // Sends the stored settings to the existing channels by passing members back through their own
    // setters, which check them again. A channel must already be in m_Channel or m_OneShots when
    // this runs, or it is missed.
    m_ConeOutsideVolume = Setting(m_ConeOutsideVolume, 0.0f, 1.0f, 1.0f, "outside cone volume");
    ApplyToChannels([](AudioSource& s, Channel c, OneShot*) {
        c.set3DConeSettings(s.m_ConeInsideAngle, s.m_ConeOutsideAngle, s.m_ConeOutsideVolume);
    });
    SetupGroups();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    // The minimum goes first because SetMaxDistance uses it as its lower bound.
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan(m_Pan);
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    AudioClip* clip = m_AudioClip.Resolve();
    if (clip != nullptr && !m_Channel.IsNull())
        m_Channel.setMode(clip->GetKitMode() & kMode3D ? kMode3D : kMode2D);
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = Setting(level, 0.0f, 5.0f, m_DopplerLevel, "Doppler level");
    ApplyToChannels([](AudioSource& s, Channel c, OneShot*) { c.set3DDopplerLevel(s.m_DopplerLevel); });
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        ErrorStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", this);
        return;
    }
    if (std::isnan(pitch))
    {
        ErrorStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", this);
        return;
    }
    m_Pitch = pitch;
    // The kit takes a frequency, not a pitch, so the pitch multiplies the sound's default rate:
    // 44100 Hz at pitch 1.5 plays at 66150 Hz. A channel whose sound or defaults cannot be read
    // keeps its frequency.
    auto follow = [this](Channel c) {
        Sound* sound = nullptr;
        float frequency = 0;
        if (c.getCurrentSound(&sound) == kResultOk &&
            sound->getDefaults(&frequency, nullptr, nullptr, nullptr) == kResultOk)
            c.setFrequency(m_Pitch * frequency);
    };
    // Without a clip the main channel is left alone, as when it plays a filter script's DSP.
    if (!m_Channel.IsNull() && m_AudioClip.Resolve() != nullptr)
        follow(m_Channel);
    for (OneShot* shot : m_OneShots)
        follow(shot->channel);
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 255);
    ApplyToChannels([](AudioSource& s, Channel c, OneShot*) { c.setPriority(s.m_Priority); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = Setting(distance, 0.0f, kMaxDistanceSetting, m_MinDistance, "minimum distance");
    ApplyToChannels([](AudioSource& s, Channel c, OneShot*) { c.set3DMinMaxDistance(s.m_MinDistance, s.m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = Setting(distance, m_MinDistance, kMaxDistanceSetting * 2.0f, m_MaxDistance, "maximum distance");
    ApplyToChannels([](AudioSource& s, Channel c, OneShot*) { c.set3DMinMaxDistance(s.m_MinDistance, s.m_MaxDistance); });
}

void AudioSource::SetPan(float pan)
{
    m_Pan = Setting(pan, -1.0f, 1.0f, m_Pan, "pan");
    ApplyToChannels([](AudioSource& s, Channel c, OneShot*) { c.setPan(s.m_Pan); });
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = Setting(volume, 0.0f, 1.0f, m_Volume, "volume");
    // A one-shot keeps its scale in its record, so later volume changes preserve the ratio: volume
    // 0.5 with scale 1.5 plays at 0.75, while the main channel plays at 0.5.
    ApplyToChannels([](AudioSource& s, Channel c, OneShot* shot) {
        c.setVolume(shot != nullptr ? s.m_Volume * shot->volumeScale : s.m_Volume);
    });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // One-shots have looping turned off whatever the setting is. A looping shot would not end, and
    // UpdateChannels would keep its record for good.
    ApplyToChannels([](AudioSource& s, Channel c, OneShot* shot) {
        c.setMode(shot == nullptr && s.m_Loop ? kModeLoopNormal : kModeLoopOff);
    });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ApplyToChannels([](AudioSource& s, Channel c, OneShot*) { c.setMute(s.m_Mute); });
}

// ---------------------------------------------------------------------------
// Playback

bool AudioSource::CanPlay() const
{
    GameObject* go = GetGameObjectPtr();
    return GetEnabled() && go != nullptr && go->IsActiveInHierarchy();
}

// The audio manager when this source may start a sound now (its groups set
// up), or null: no audio, a disabled source (warned) or no mix.
AudioManager* AudioSource::PrepareToPlay()
{
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr || manager->m_DisableAudio)
        return nullptr;
    if (!CanPlay())
    {
        WarningStringObject("Can not play a disabled audio source", this);
        return nullptr;
    }
    if (manager->GetSystem() == nullptr)
        return nullptr;
    SetupGroups();
    return manager;
}

// Resumes the main channel if it is paused, and otherwise drops it and starts a new one from the
// clip or, with no clip, from a filter script. Nothing happens if PrepareToPlay refuses or the
// clip is not ready, and a channel already there then stays as it was.
void AudioSource::Play(double time)
{
    AudioManager* manager = PrepareToPlay();
    if (manager == nullptr)
        return;
    AudioClip* clip = m_AudioClip.Resolve();
    if (clip != nullptr && !clip->IsReadyToPlay())
        return;
    if (!m_Channel.IsNull())
    {
        m_Channel.setChannelGroup(m_DryGroup);
        bool paused = false;
        if (m_Channel.getPaused(&paused) == kResultOk && paused)
        {
            ApplySettings();
            // While the manager is paused the channel stays paused, and the manager is told the
            // same state when the source is added.
            m_Channel.setPaused(manager->IsPaused());
            manager->AddPlayingSource(*this, manager->IsPaused());
            return;
        }
        // Running one-shots play on. If there are none, this also takes the source out of the
        // manager and its filters out of the network; the steps below put both back.
        Stop(false);
    }
    if (clip != nullptr)
        m_Channel = clip->CreateChannel(this);
    else
    {
        // No clip: the first scripted filter of the game object is the sound.
        std::vector<Dsp*> dsps;
        CollectFilterDSPs(true, dsps);
        if (!dsps.empty())
        {
            // Marking this source as the filter's player is what lets GiveBackDSPPlayedAlone find
            // the filter again later.
            ForEachBehaviour(GetGameObjectPtr(), [&](MonoBehaviour& behaviour) {
                if (behaviour.GetAudioFilterDSP() == dsps[0])
                    GetAudioCustomFilter(behaviour)->SetPlayer(this);
            });
            m_DSPPlayedAlone = dsps[0];
            // The DSP may still sit in the wet group as an effect, so it is taken out before it is
            // played as a sound of its own.
            Report(m_DSPPlayedAlone->remove());
            Channel channel;
            if (Result r = manager->GetSystem()->playDSP(-1, m_DSPPlayedAlone, true, &channel))
            {
                Report(r);
                GiveBackDSPPlayedAlone();
            }
            else
            {
                m_Channel = channel;
                m_Channel.setMode(kMode3D);
            }
        }
    }
    if (m_Channel.IsNull())
        return;
    m_Channel.setChannelGroup(m_DryGroup);
    AttachFilters();
    // The plain pointer, with its lowest bit clear, marks the main channel. It is set before the
    // channel is let go, so the rolloff callback can find the source.
    m_Channel.setUserData(this);
    ApplySettings();
    Update3DAttributes(m_Channel);
    // A start the kit cannot place would be heard from the clip's start.
    Report(m_Channel.setPosition(m_SamplePosition, kTimeUnitPcm));
    // The start position and the schedule are set while the steps before setPaused are still
    // running, so the channel is let go with both in place.
    manager->ScheduleSource(*this, time);
    m_Paused = false;
    m_Channel.setPaused(manager->IsPaused());
    manager->AddPlayingSource(*this, manager->IsPaused());
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = PrepareToPlay();
    if (manager == nullptr)
        return;
    volumeScale = CheckNumber(volumeScale, "AudioSource.PlayOneShot", "volume scale", 1.0f, 0.0f, kMaxVolumeScale);
    // The record keeps the channel, a reference to the clip, the volume scale and the owning
    // source together until the shot ends or is stopped.
    OneShot* shot = new OneShot{clip.CreateChannel(this), PPtr<AudioClip>(&clip), volumeScale, this};
    AttachFilters();
    if (shot->channel.IsNull())
    {
        delete shot;
        return;
    }
    // Bit 0 tags the pointer as a one-shot record. The record holds pointers and is aligned, so
    // that bit is free: 0x1000 is stored as 0x1001, and FromUserData clears the bit again.
    shot->channel.setUserData(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(shot) | 1));
    const Vector position = ToKit(WorldPosition(), "position");
    shot->channel.set3DAttributes(&position, nullptr);
    m_OneShots.push_back(shot);
    // The shot is already in m_OneShots, so this reaches it too and applies its volume scale,
    // pitch and the other settings.
    ApplySettings();
    shot->channel.setPaused(manager->IsPaused());
    manager->AddPlayingSource(*this, manager->IsPaused());
}

void AudioSource::ForgetMainChannel()
{
    // The delay flag belongs to the channel being dropped; left set, ShiftScheduledDelays would go
    // on to treat the next channel as scheduled.
    m_HasScheduledStartDelay = false;
    if (!m_Channel.IsNull())
        m_Channel.stop();
    m_Channel = Channel();
}

void AudioSource::GiveBackDSPPlayedAlone()
{
    if (m_DSPPlayedAlone == nullptr)
        return;
    Report(m_DSPPlayedAlone->remove());
    ForEachBehaviour(GetGameObjectPtr(), [this](MonoBehaviour& behaviour) {
        if (AudioCustomFilter* filter = GetAudioCustomFilter(behaviour))
            if (filter->GetPlayer() == this)
                filter->SetPlayer(nullptr);
    });
    // With the pointer cleared, AttachFilters no longer skips this DSP and can place it in the wet
    // group as an ordinary filter.
    m_DSPPlayedAlone = nullptr;
}

void AudioSource::LeaveManagerWhenSilent()
{
    if (!m_OneShots.empty() || !m_Channel.IsNull())
        return;
    // Silent: the filters leave the kit's network until the next start.
    std::vector<Dsp*> dsps;
    // Passing false takes just the DSPs that exist, since making one merely to remove it would
    // serve nothing.
    CollectFilterDSPs(false, dsps);
    for (Dsp* dsp : dsps)
        Report(dsp->remove());
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->RemoveSource(*this);
    else
    {
        playingNode.Unlink();
        scheduleNode.Unlink();
    }
}

void AudioSource::Stop(bool stopOneShots)
{
    // The main channel always goes, while one-shots go only on request. Shots left running keep
    // the source in the manager's lists, because LeaveManagerWhenSilent returns early while there
    // are any.
    ForgetMainChannel();
    if (stopOneShots)
    {
        for (OneShot* shot : m_OneShots)
        {
            shot->channel.stop();
            delete shot;
        }
        m_OneShots.clear();
    }
    GiveBackDSPPlayedAlone();
    LeaveManagerWhenSilent();
}

void AudioSource::StopChannel(Channel channel)
{
    // Stops whichever sound owns the channel, main or one-shot, and leaves the others running. A
    // channel that matches none stops nothing.
    if (channel == m_Channel)
    {
        ForgetMainChannel();
        GiveBackDSPPlayedAlone();
    }
    else
        for (size_t i = 0; i < m_OneShots.size(); ++i)
            if (m_OneShots[i]->channel == channel)
            {
                m_OneShots[i]->channel.stop();
                delete m_OneShots[i];
                m_OneShots.erase(m_OneShots.begin() + long(i));
                break;
            }
    LeaveManagerWhenSilent();
}

void AudioSource::Pause()
{
    // One-shots are not touched here; PauseOneShots handles them. The flag makes IsPlaying ask the
    // kit for the channel's real state.
    m_Paused = true;
    if (!m_Channel.IsNull())
        m_Channel.setPaused(true);
}

bool AudioSource::IsPlaying()
{
    if (m_Channel.IsNull())
        return false;
    bool paused = false;
    if (m_Channel.getPaused(&paused) != kResultOk)
        return false;
    // A source that was started and not paused by Pause counts as playing while its handle is
    // valid, even when the manager's pause holds the channel.
    if (!m_Paused)
        return true;
    bool playing = false;
    m_Channel.isPlaying(&playing);
    return playing && !paused;
}

void AudioSource::PauseOneShots()
{
    for (OneShot* shot : m_OneShots)
        shot->channel.setPaused(true);
}

void AudioSource::ResumeOneShots()
{
    // Shots stay paused while the manager is paused, whoever asks for them to resume.
    const bool paused = ManagerPaused();
    for (OneShot* shot : m_OneShots)
        shot->channel.setPaused(paused);
}

void AudioSource::ShiftScheduledDelays(uint64_t frames)
{
    if (m_Channel.IsNull() || !m_HasScheduledStartDelay)
        return;
    unsigned hi = 0, lo = 0;
    m_Channel.getDelay(kDelayDspClockStart, &hi, &lo);
    // The kit splits the 64-bit clock into two 32-bit halves. They are joined before adding so
    // that a carry is kept: high 1 and low 0xFFFFFFFF plus 1 frame gives high 2 and low 0.
    const uint64_t shifted = (uint64_t(hi) << 32 | lo) + frames;
    m_Channel.setDelay(kDelayDspClockStart, unsigned(shifted >> 32), unsigned(shifted));
}

void AudioSource::Cleanup()
{
    // Stopping comes first, so no channel is running and the filters are out of the network when
    // their DSPs and then the groups are released.
    Stop(true);
    ForEachBehaviour(GetGameObjectPtr(), [](MonoBehaviour& behaviour) {
        if (AudioCustomFilter* filter = GetAudioCustomFilter(behaviour))
            filter->ReleaseDSP();
    });
    ReleaseGroups();
}

bool AudioSource::CollectFilterDSPs(bool createAllowed, std::vector<Dsp*>& dsps)
{
    ForEachBehaviour(GetGameObjectPtr(), [&](MonoBehaviour& behaviour) {
        // DSPs are appended in component order, and Play relies on this when it takes the first as
        // the sound. Behaviours without one are passed over.
        if (Dsp* dsp = createAllowed ? behaviour.GetOrCreateAudioFilterDSP() : behaviour.GetAudioFilterDSP())
            dsps.push_back(dsp);
    });
    return !dsps.empty();
}

void AudioSource::AttachFilters()
{
    if (m_WetGroup == nullptr)
        return;
    std::vector<Dsp*> dsps;
    CollectFilterDSPs(true, dsps);
    for (Dsp* dsp : dsps)
    {
        // The DSP that is the sound itself must not also become an effect on its own output.
        if (dsp == m_DSPPlayedAlone)
            continue;
        // Removing before adding lets this run repeatedly, at each start and when a component is
        // added, without connecting a filter twice.
        Report(dsp->remove());
        Report(m_WetGroup->addDSP(dsp));
    }
}

double AudioSource::GetTime() const
{
    if (!m_Channel.IsNull())
    {
        unsigned ms = 0;
        Channel channel = m_Channel;
        if (channel.getPosition(&ms, kTimeUnitMs) == kResultOk)
            return ms / 1000.0;
        return 0.0;
    }
    // With no channel, the answer is the place where the next one will start: sample 22050 at
    // 44100 Hz is 0.5 seconds. A clip with no frequency gives 0 and avoids a division by zero.
    if (AudioClip* clip = m_AudioClip.Resolve())
        return clip->GetFrequency() > 0 ? double(m_SamplePosition) / clip->GetFrequency() : 0.0;
    return 0.0;
}

void AudioSource::SetTime(double seconds)
{
    if (!m_Channel.IsNull())
    {
        // A channel that has just ended is forgotten by the next update; a
        // place the kit refuses is reported.
        const Result r = m_Channel.setPosition(ClampedUnsigned(seconds * 1000.0), kTimeUnitMs);
        if (r != kResultInvalidHandle)
            Report(r);
    }
    AudioClip* clip = m_AudioClip.Resolve();
    // Kept in samples for the next channel Play makes: 0.5 seconds at 44100 Hz is sample 22050.
    // Without a clip there is no rate to convert by, so the place is 0.
    m_SamplePosition = clip != nullptr ? ClampedUnsigned(seconds * clip->GetFrequency()) : 0;
}

// ---------------------------------------------------------------------------
// Updates and 3D

void AudioSource::ChooseUpdateModeOnce()
{
    // 0 means not chosen yet, 1 the fixed step and 2 the frame. Without a game object the frame is
    // used.
    if (m_UpdateMode != 0)
        return;
    GameObject* go = GetGameObjectPtr();
    m_UpdateMode = go != nullptr ? AudioManager::ChooseUpdateMode(*go) : 2;
}

void AudioSource::FrameUpdate()
{
    ChooseUpdateModeOnce();
    if (m_UpdateMode == 2)
        UpdateChannels();
}

void AudioSource::FixedFrameUpdate()
{
    ChooseUpdateModeOnce();
    // FrameUpdate and FixedFrameUpdate test for different modes, so a source is updated by one of
    // them and its movement is measured against one kind of step.
    if (m_UpdateMode == 1)
        UpdateChannels();
}

void AudioSource::UpdateChannels()
{
    if (!CanPlay())
        return;
    for (size_t i = 0; i < m_OneShots.size();)
    {
        OneShot* shot = m_OneShots[i];
        bool playing = false;
        shot->channel.isPlaying(&playing);
        // The index moves on only when a shot is kept, because erasing brings the next shot to the
        // same index. A shot that has ended or whose handle is invalid is dropped.
        if (playing && Update3DAttributes(shot->channel))
        {
            ++i;
            continue;
        }
        shot->channel.stop();
        delete shot;
        m_OneShots.erase(m_OneShots.begin() + long(i));
    }
    if (!m_Channel.IsNull())
    {
        bool paused = false;
        const Result r = m_Channel.getPaused(&paused);
        // The kit no longer knows this channel, so there is nothing to stop. Clearing the handle
        // makes IsPlaying false and lets Play make a new channel.
        if (r == kResultInvalidHandle)
        {
            m_HasScheduledStartDelay = false;
            m_Channel = Channel();
        }
        else if (!paused)
            Update3DAttributes(m_Channel);
    }
}

bool AudioSource::Update3DAttributes(Channel channel)
{
    if (channel.IsNull())
        return false;
    bool playing = false;
    // An invalid handle is the failure reported to the caller; a channel that is valid but not
    // playing is still placed.
    if (channel.isPlaying(&playing) == kResultInvalidHandle)
        return false;
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetWorldPosition() : Vector3f(0, 0, 0);
    Vector3f velocity;
    if (Rigidbody* body = go != nullptr ? go->QueryComponent<Rigidbody>() : nullptr)
        velocity = body->GetVelocity();
    else
    {
        TimeManager* time = TimeManagerInstanceIfAny();
        // Without a body, speed comes from movement: 0.5 units at an inverse step of 50 is 25
        // units per second. With no time manager it is zero.
        velocity = (position - m_LastPosition) * (time != nullptr ? time->GetActiveHolder().invDeltaTime : 0.0f);
    }
    Vector cone = kDefaultConeOrientation;
    if (transform != nullptr)
    {
        Vector3f euler(0, 0, 0);
        QuaternionToEulerAngles(euler, transform->GetWorldRotation());
        const float length = Magnitude(euler);
        if (length > 0.00001f)
            cone = ToKit(euler / length);
    }
    channel.set3DConeOrientation(&cone);
    const Vector p = ToKit(position, "position"), v = ToKit(velocity, "velocity");
    channel.set3DAttributes(&p, &v);
    AudioManager* manager = GetAudioManagerIfExists();
    AudioListenerLink* link = manager != nullptr ? manager->GetFirstListener() : nullptr;
    // Casting null gives null, so with no manager or no listener the pan level and spread keep
    // their last values.
    if (AudioListener* listener = dynamic_cast<AudioListener*>(link))
    {
        const float distance = Magnitude(position - listener->GetLastPosition());
        channel.set3DPanLevel(EvaluateByDistance(m_PanLevelCustomCurve, distance, m_MaxDistance));
        // The curve's 0..1 value is scaled to degrees: 0.25 spreads the sound over 90.
        if (m_AudioClip.Resolve() != nullptr)
            channel.set3DSpread(360.0f * EvaluateByDistance(m_SpreadCustomCurve, distance, m_MaxDistance));
    }
    m_LastPosition = position;
    return true;
}

AudioSource* AudioSource::FromUserData(void* userData)
{
    const uintptr_t bits = reinterpret_cast<uintptr_t>(userData);
    // A set lowest bit means a one-shot record, which names its source; otherwise the pointer is
    // the source itself, and null stays null.
    if ((bits & 1) != 0)
        return reinterpret_cast<OneShot*>(bits & ~uintptr_t(1))->source;
    return static_cast<AudioSource*>(userData);
}

AudioSource* AudioSource::FromChannel(Channel channel)
{
    void* data = nullptr;
    if (channel.getUserData(&data) != kResultOk)
        return nullptr;
    return FromUserData(data);
}

float AudioSource::RolloffCallback(void* channelUserData, float distance)
{
    AudioSource* source = channelUserData != nullptr ? FromUserData(channelUserData) : nullptr;
    // A channel with no source behind it is silent.
    return source != nullptr ? source->ComputeRolloffGain(distance) : 0.0f;
}

float AudioSource::ComputeRolloffGain(float distance) const
{
    const float minimum = m_MinDistance, maximum = m_MaxDistance;
    AudioManager* manager = GetAudioManagerIfExists();
    const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
    float gain = 1.0f;
    switch (m_RolloffMode)
    {
        case kRolloffLogarithmic:
            // The global scale stretches just the part beyond the minimum distance: with minimum 1
            // and scale 2, a distance of 11 counts as 21, so the gain falls from about 0.091 to
            // 0.048.
            if (distance > minimum && scale != 1.0f)
                distance = minimum + (distance - minimum) * scale;
            // The floor on the distance avoids a division by zero. Inside the minimum the quotient
            // exceeds 1, and the final clamp brings it back to full gain.
            gain = minimum / std::max(distance, 0.000001f);
            break;
        case kRolloffLinear:
            // The setters can leave the maximum equal to or below the minimum, and such a range
            // gives full gain in place of a bad division. With 1 and 500, a distance of 250.5
            // gives 0.5.
            gain = maximum - minimum > 0.0f ? (maximum - distance) / (maximum - minimum) : 1.0f;
            break;
        case kRolloffCustom:
            gain = maximum > 0.0f ? m_RolloffCustomCurve.Evaluate(distance / maximum) : 1.0f;
            break;
        default:
            break;
    }
    // This also silences linear rolloff past the maximum, where the quotient turns negative, and
    // limits what a custom curve returns.
    return std::clamp(gain, 0.0f, 1.0f);
}
