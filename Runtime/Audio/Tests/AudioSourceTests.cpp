// Sources and the listener over the kit's loopback device: the source's
// bytes and consistency, rolloff gains, what is heard from Play, Pause,
// SetTime and one-shots, the application pause, and listener 0's attributes.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Utilities/FiniteNumbers.h"

using namespace SoundKit;

namespace
{
// Starts the engine once for the whole test process: SetUp calls this before each test, and the
// static flag turns later calls into an immediate return. Scripting classes are registered before
// the engine is initialised, and the message tables are built last.
void EnsureAudioEngineStarted()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    EnsureScriptingClassesRegistered();
    InitializeEngine();
    BuildMessageTables();
}

// Gives each test its own audio manager on the loopback device and a mono ramp clip at 44100 Hz. A
// test typically acts on a source, lets the manager update, mixes some blocks and compares the
// left side with the ramp. Because the ramp's values change along the clip, a sample heard also
// tells which place in the clip was played.
class AudioSourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAudioEngineStarted();
        UseLoopbackKit();
        // The block size is written before the manager wakes and its system is checked. With 256
        // samples to a block, tests can turn block counts into exact positions: Mix(2) is 512
        // samples.
        holder = std::make_unique<AudioManagerHolder>();
        (*holder)->m_DSPBufferSize = 256;
        (*holder)->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_NE((*holder)->GetSystem(), nullptr);
        // Three seconds are 132300 samples, so the later seeks to 2.0 s (88200) and 2.5 s (110250)
        // land inside the clip.
        ramp = Ramp16(44100 * 3);
        rampPath = WriteSoundFile(MakeTestFolder() + "/ramp3.wav", ramp, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        clip = MakeClip(ReadBytes(rampPath), 0, 0);
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_NE(clip->GetSound(), nullptr);
    }
    void TearDown() override
    {
        // Objects go in reverse order of creation, so a child made after its parent goes first.
        // Looking them up by instance ID instead of keeping pointers lets the loop pass over those
        // that no longer exist.
        for (size_t i = objects.size(); i-- > 0;)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(objects[i])))
                DestroyObjectChecked(go, true);
        // The clip goes after the sources that may still refer to it, and before the manager that
        // owns the sound system.
        DestroyObjectNow(clip);
        holder.reset();
    }
    GameObject* MakeObject(const char* name, float x = 0, float y = 0, float z = 0)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(x, y, z));
        return go;
    }
    // A source on an inactive game object that holds the clip, then activated.
    AudioSource* MakeSource(bool playOnAwake = false, float x = 0, float y = 0, float z = 0)
    {
        GameObject* go = MakeObject("Source", x, y, z);
        // The object stays inactive while the flag and the clip are set, so a source that plays on
        // awake starts at the final activation with its clip in place.
        go->SetActiveFromScript(false);
        AudioSource* source = static_cast<AudioSource*>(AddComponentByName(*go, "AudioSource", nullptr));
        source->SetPlayOnAwake(playOnAwake);
        source->SetAudioClip(clip);
        go->SetActiveFromScript(true);
        return source;
    }
    std::vector<float> Mix(int blocks) { return holder->MixLeft(blocks); }
    // Reads the channel's place in samples, not in seconds. The result of the call is not looked
    // at, so a position that was never written reads as 0.
    static unsigned Position(Channel channel)
    {
        unsigned position = 0;
        channel.getPosition(&position, kTimeUnitPcm);
        return position;
    }

    std::unique_ptr<AudioManagerHolder> holder;
    std::vector<float> ramp;
    std::string rampPath;
    AudioClip* clip = nullptr;
    std::vector<int> objects;
};
} // namespace

TEST_F(AudioSourceTest, BytesFollowTheFieldTableAndReadBack)
{
    AudioSource* source = MakeSource();
    source->SetVolume(0.25f);
    source->SetPriority(7);
    source->SetRolloffMode(AudioSource::kRolloffLinear);
    source->SetBypassReverbZones(true);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*source, bytes, 0));
    // The component's game object and the padded enabled byte, the clip's two
    // ints, the padded awake byte, two floats, the padded loop and mute, six
    // 4-byte fields, the padded bypass bytes, then three curves of 2, 1, 1 keys.
    const size_t curves = 3 * 12 + 4 * 16;
    // The fixed part adds up to 64 bytes. Each curve then takes 12 bytes plus 16 for each key, so
    // three curves with four keys add 100, for 164 in all.
    ASSERT_EQ(bytes.size(), 12u + 8u + 4u + 8u + 4u + 24u + 4u + curves);
    float volume = 0;
    // The offsets follow from the sizes above: 12 + 8 + 4 puts the volume at 24. Pitch and the
    // padded loop and mute bytes follow, so the priority is at 36 and the rolloff mode, five
    // 4-byte fields on, at 56. The bypass bytes start at 60, with the reverb zone flag third.
    std::memcpy(&volume, bytes.data() + 24, 4);
    EXPECT_EQ(volume, 0.25f);
    int32_t priority = 0, mode = 0;
    std::memcpy(&priority, bytes.data() + 36, 4);
    std::memcpy(&mode, bytes.data() + 56, 4);
    EXPECT_EQ(priority, 7);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(bytes[62], 1);

    // The second source has not been given these settings, so the values checked below can only
    // have come from the bytes.
    AudioSource* other = MakeSource();
    ASSERT_TRUE(ReadObjectFromMemory(*other, bytes, 0));
    EXPECT_EQ(other->GetVolume(), 0.25f);
    EXPECT_EQ(other->GetPriority(), 7);
    EXPECT_EQ(other->GetRolloffMode(), 1);
    EXPECT_EQ(other->GetRolloffCurve().GetKeyCount(), 2);
}

TEST_F(AudioSourceTest, ConsistencyClampsEveryField)
{
    AudioSource* source = MakeSource();
    source->GetRolloffCurve().SetKeys(nullptr, 0);
    source->GetPanLevelCurve().SetKeys(nullptr, 0);
    // A spread key of 4 lies above the range and must come back as 1, while the two curves emptied
    // above must be given default keys again.
    Keyframe<float> loud(0.0f, 4.0f);
    source->GetSpreadCurve().SetKeys(&loud, 1);
    // The setters clamp too; the stored fields are written through the bytes.
    dynamic_array<uint8_t> bytes;
    WriteObjectToMemory(*source, bytes, 0);
    const float volume = -1.0f, pitch = 5.0f, minDistance = 3.0f, maxDistance = 2.0f;
    const int32_t priority = 300;
    // These are the byte offsets of the field table test: volume 24, pitch 28, priority 36,
    // minimum distance 44 and maximum distance 48. A change to the serialized layout has to be
    // followed here too.
    std::memcpy(bytes.data() + 24, &volume, 4);
    std::memcpy(bytes.data() + 28, &pitch, 4);
    std::memcpy(bytes.data() + 36, &priority, 4);
    std::memcpy(bytes.data() + 44, &minDistance, 4);
    std::memcpy(bytes.data() + 48, &maxDistance, 4);
    ASSERT_TRUE(ReadObjectFromMemory(*source, bytes, 0));
    source->CheckConsistency();
    // Each bad value moves to the nearest bound: volume -1 to 0, priority 300 to 255, pitch 5 to
    // 3. The minimum distance 3 stands, and the maximum of 2 below it is lifted to just above 3,
    // so the range between them is not empty.
    EXPECT_EQ(source->GetVolume(), 0.0f);
    EXPECT_EQ(source->GetPriority(), 255);
    EXPECT_EQ(source->GetPitch(), 3.0f);
    EXPECT_EQ(source->GetMinDistance(), 3.0f);
    EXPECT_FLOAT_EQ(source->GetMaxDistance(), 3.000001f);
    // The empty rolloff curve gets two keys, starting at 1 and ending at time 1; the empty pan
    // level curve gets a single key of 1.
    ASSERT_EQ(source->GetRolloffCurve().GetKeyCount(), 2);
    EXPECT_EQ(source->GetRolloffCurve().GetKey(0).value, 1.0f);
    EXPECT_EQ(source->GetRolloffCurve().GetKey(1).time, 1.0f);
    ASSERT_EQ(source->GetPanLevelCurve().GetKeyCount(), 1);
    EXPECT_EQ(source->GetPanLevelCurve().GetKey(0).value, 1.0f);
    EXPECT_EQ(source->GetSpreadCurve().GetKey(0).value, 1.0f);
}

TEST_F(AudioSourceTest, PitchRefusesInfiniteAndNaN)
{
    AudioSource* source = MakeSource();
    source->SetPitch(1.5f);
    ReportCapture reports;
    source->SetPitch(std::numeric_limits<float>::infinity());
    source->SetPitch(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(reports.Count("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"), 1);
    EXPECT_EQ(reports.Count("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"), 1);
    // A refused pitch is dropped and not clamped, so the last good value, 1.5, is still there.
    EXPECT_EQ(source->GetPitch(), 1.5f);
}

TEST_F(AudioSourceTest, RolloffGainsByMode)
{
    AudioSource* source = MakeSource();
    // Slopes of -1 at both keys make the curve an exact straight line from 1 to 0, so the gain
    // expected at any time is simply one minus that time.
    Keyframe<float> straight[2] = {Keyframe<float>(0.0f, 1.0f), Keyframe<float>(1.0f, 0.0f)};
    for (Keyframe<float>& key : straight)
        key.inSlope = key.outSlope = -1.0f;
    source->GetRolloffCurve().SetKeys(straight, 2);
    struct Case
    {
        int mode;
        float minDistance, maxDistance, scale, distance, gain;
    };
    // Mode 0 gives min / (min + scale * (distance - min)): at distance 3 with scale 2 that is 1 /
    // (1 + 2 * 2) = 0.2, and a minimum of 0 gives 0. Mode 1 falls in a line: (11 - 6) / (11 - 1) =
    // 0.5. Mode 2 reads the curve at distance / max: 2.5 / 10 = 0.25 gives 0.75. Inside the
    // minimum distance modes 0 and 1 stay at 1.
    const Case cases[] = {
        {0, 1, 500, 1, 2, 0.5f},   {0, 1, 500, 1, 0.5f, 1.0f}, {0, 1, 500, 2, 3, 0.2f}, {0, 0, 500, 1, 3, 0.0f},
        {1, 1, 11, 1, 6, 0.5f},    {1, 1, 11, 1, 12, 0.0f},    {1, 1, 11, 1, 0.5f, 1.0f},
        {2, 0, 10, 1, 2.5f, 0.75f}, {2, 0, 10, 1, 20, 0.0f},
    };
    for (const Case& c : cases)
    {
        source->SetRolloffMode(c.mode);
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        (*holder)->m_RolloffScale = c.scale;
        EXPECT_NEAR(AudioSource::RolloffCallback(source, c.distance), c.gain, 1e-6)
            << c.mode << " at " << c.distance;
    }
    // A callback without a source answers with silence, not full gain.
    EXPECT_EQ(AudioSource::RolloffCallback(nullptr, 1.0f), 0.0f);
}

TEST_F(AudioSourceTest, PlayRendersTheClipAtTheSourceVolume)
{
    AudioSource* source = MakeSource();
    source->SetVolume(0.5f);
    source->Play(0.0);
    EXPECT_TRUE(source->IsPlaying());
    (*holder)->Update();
    const std::vector<float> left = Mix(2);
    // Comparing every sample of two blocks, and not just the first, also catches a gap or a jump
    // at the border between them.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR(left[i], ramp[i] * 0.5f, 1e-6) << i;
}

TEST_F(AudioSourceTest, PauseThenPlayResumesWhereItWas)
{
    AudioSource* source = MakeSource();
    source->Play(0.0);
    (*holder)->Update();
    Mix(2);
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    Channel channel = source->GetChannel();
    const unsigned at = Position(channel);
    // Two mixed blocks of 256 samples put the channel at 512.
    EXPECT_EQ(at, 512u);
    // A block mixed during the pause must not move the channel. Play then takes up the same
    // channel instead of making a new one, and the next sample heard is ramp[512].
    Mix(1);
    source->Play(0.0);
    EXPECT_TRUE(source->GetChannel() == channel);
    EXPECT_TRUE(source->IsPlaying());
    const std::vector<float> left = Mix(1);
    EXPECT_NEAR(left[0], ramp[at], 1e-6);
}

TEST_F(AudioSourceTest, SetTimeOnAStoppedClipMovesEveryLaterStart)
{
    AudioSource* source = MakeSource();
    source->SetTime(2.0);
    EXPECT_EQ(source->GetSamplePosition(), 88200u);
    EXPECT_DOUBLE_EQ(source->GetTime(), 2.0);
    // The second round shows that the set time outlives Stop: playback starts at 2.0 * 44100 =
    // 88200 again and not at 0. The position is read before mixing, since a mixed block would move
    // it on.
    for (int round = 0; round < 2; ++round)
    {
        source->Play(0.0);
        (*holder)->Update();
        EXPECT_EQ(Position(source->GetChannel()), 88200u);
        const std::vector<float> left = Mix(1);
        EXPECT_NEAR(left[0], ramp[88200], 1e-6);
        source->Stop(true);
    }
}

TEST_F(AudioSourceTest, PitchTwoEndsAOneSecondClipAfterHalfASecond)
{
    // The samples are all the same nonzero value, so counting the nonzero output gives the exact
    // length heard.
    const std::vector<float> second(44100, 0.25f);
    const std::string path =
        WriteSoundFile(MakeTestFolder() + "/second.wav", second, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AudioClip* shortClip = MakeClip(ReadBytes(path), 0, 0);
    shortClip->AwakeAfterLoad(kDidLoadFromDisk);
    AudioSource* source = MakeSource();
    source->SetAudioClip(shortClip);
    source->SetPitch(2.0f);
    source->Play(0.0);
    (*holder)->Update();
    // The mix covers 44544 samples, more than the clip lasts at pitch 1, so a pitch without effect
    // would show up as 44100 heard samples instead of 22050.
    const std::vector<float> left = Mix(44100 / 256 + 2);
    size_t heard = 0;
    for (float v : left)
        heard += v != 0.0f ? 1 : 0;
    EXPECT_EQ(heard, 22050u);
    // The source lets go of its channel before the clip it plays is destroyed, and the clip goes
    // before the fixture takes down the manager.
    source->Stop(true);
    DestroyObjectNow(shortClip);
}

TEST_F(AudioSourceTest, PlayOnAwakeSoundsAndDisablingStops)
{
    AudioSource* source = MakeSource(true);
    EXPECT_TRUE(source->IsPlaying());
    (*holder)->Update();
    EXPECT_NE(Mix(1)[1], 0.0f);
    // Disabling ends playback altogether instead of pausing it: the channel handle is empty
    // afterwards, so there is nothing left to resume.
    source->SetEnabled(false);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(source->GetChannel().IsNull());
    const std::vector<float> left = Mix(1);
    EXPECT_EQ(left[1], 0.0f);
}

TEST_F(AudioSourceTest, DisabledSourcesWarnAndDisabledAudioDoesNothing)
{
    AudioSource* source = MakeSource();
    source->SetEnabled(false);
    {
        ReportCapture reports;
        source->Play(0.0);
        source->PlayOneShot(*clip, 1.0f);
        // Play and PlayOneShot give the same warning, once each.
        EXPECT_EQ(reports.Count("Can not play a disabled audio source"), 2);
    }
    EXPECT_TRUE(source->GetChannel().IsNull());
    source->SetEnabled(true);
    (*holder)->m_DisableAudio = true;
    // The source is enabled again by now, so the warning above no longer applies. With audio
    // switched off in the manager both calls must do nothing and report nothing.
    ReportCapture reports;
    source->Play(0.0);
    source->PlayOneShot(*clip, 1.0f);
    EXPECT_EQ(reports.Stop(), "");
    EXPECT_TRUE(source->GetChannel().IsNull());
    EXPECT_EQ(source->GetOneShotCount(), 0u);
}

TEST_F(AudioSourceTest, ARelativeDelayStartsThatLater)
{
    AudioSource* source = MakeSource();
    // A negative time is a delay counted from now: -1.0 starts the clip one second, or 44100
    // samples, later.
    source->Play(-1.0);
    (*holder)->Update();
    const std::vector<float> left = Mix(44100 / 256 + 2);
    size_t first = 0;
    // The product is a negative zero, which compares equal to 0.0f, so the loop skips the silence
    // before the start.
    while (first < left.size() && left[first] == ramp[0] * 0.0f)
        ++first;
    // The ramp's first sample is -0.5: the first sound is one second in.
    EXPECT_EQ(first, 44100u);
    EXPECT_NEAR(left[44100], ramp[0], 1e-6);
}

TEST_F(AudioSourceTest, OneShotsFollowTheSourceIgnoreTheVolumeAndAreFreed)
{
    // 300 samples outlast the first block of 256 but not the second, so sample 400 of the
    // two-block mix lies after the end.
    const std::vector<float> tiny(300, 0.5f);
    const std::string path = WriteSoundFile(MakeTestFolder() + "/tiny.wav", tiny, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AudioClip* shot = MakeClip(ReadBytes(path), 0, 0);
    shot->AwakeAfterLoad(kDidLoadFromDisk);
    (*holder)->m_Volume = 0.25f;
    (*holder)->AwakeAfterLoad(kDefaultAwakeFromLoad);
    AudioSource* source = MakeSource(false, 1, 2, 3);
    source->SetVolume(0.5f);
    source->PlayOneShot(*shot, 0.5f);
    ASSERT_EQ(source->GetOneShotCount(), 1u);
    Channel channel = source->GetOneShotChannel(0);
    Vector position;
    channel.get3DAttributes(&position, nullptr);
    // The one-shot is at the source's place at once, before any manager update; moving it along
    // with the transform takes the update below.
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.z, 3.0f);
    source->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(4, 5, 6));
    (*holder)->Update();
    channel.get3DAttributes(&position, nullptr);
    EXPECT_EQ(position.x, 4.0f);
    const std::vector<float> left = Mix(2);
    // The sample 0.5 is scaled by source volume 0.5 times shot scale 0.5, giving 0.125. With the
    // manager's 0.25 applied as well it would be about 0.031.
    EXPECT_NEAR(left[0], 0.5f * 0.25f, 1e-4); // volume x scale, not the manager's volume
    EXPECT_EQ(left[400], 0.0f);
    // A shot that has ended still counts until the manager's next update frees it, so the count
    // drops only after that call.
    EXPECT_EQ(source->GetOneShotCount(), 1u);
    (*holder)->Update();
    EXPECT_EQ(source->GetOneShotCount(), 0u);
    DestroyObjectNow(shot);
}

TEST_F(AudioSourceTest, ApplicationPauseKeepsScriptPausedSourcesPaused)
{
    AudioSource* playing = MakeSource();
    AudioSource* scriptPaused = MakeSource();
    playing->Play(0.0);
    scriptPaused->Play(0.0);
    playing->PlayOneShot(*clip, 1.0f);
    (*holder)->Update();
    // This pause comes from the source itself and must be kept apart from the application pause
    // that follows.
    scriptPaused->Pause();
    (*holder)->SetPause(true);
    bool paused = false;
    playing->GetChannel().getPaused(&paused);
    EXPECT_TRUE(paused);
    playing->GetOneShotChannel(0).getPaused(&paused);
    EXPECT_TRUE(paused);
    (*holder)->SetPause(false);
    EXPECT_TRUE(playing->IsPlaying());
    playing->GetOneShotChannel(0).getPaused(&paused);
    EXPECT_FALSE(paused);
    // Ending the application pause resumes the playing source and its one-shot, but not the source
    // that was paused on its own beforehand.
    EXPECT_FALSE(scriptPaused->IsPlaying());
}

TEST_F(AudioSourceTest, BypassReverbZonesSilencesTheRoomOnEveryChannel)
{
    AudioSource* source = MakeSource();
    source->SetBypassReverbZones(true);
    source->Play(0.0);
    source->PlayOneShot(*clip, 1.0f);
    // The flag is set before either sound starts, and it has to reach the source's own channel as
    // well as the one-shot's.
    for (Channel channel : {source->GetChannel(), source->GetOneShotChannel(0)})
    {
        ReverbChannelProperties reverb;
        ASSERT_EQ(channel.getReverbProperties(&reverb), kResultOk);
        EXPECT_EQ(reverb.room, -10000);
    }
}

TEST_F(AudioSourceTest, ListenerStartsStillAndChoosesItsStepOnce)
{
    TimeManager* time = static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject,
                                                                      kCreateObjectDefault));
    // The update finds the time manager through this slot. The test empties the slot before
    // destroying the object, so that the slot is not left pointing at it.
    SetManagerSlot(kTimeManager, time);
    GameObject* go = MakeObject("Ears", 1, 0, 0);
    AudioListener* listener = static_cast<AudioListener*>(AddComponentByName(*go, "AudioListener", nullptr));
    ASSERT_EQ((*holder)->GetFirstListener(), listener);
    go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(1, 0, 0));
    (*holder)->Update();
    Vector position, velocity, forward, up;
    (*holder)->GetSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_EQ(position.x, 1.0f);
    // The listener first appears at x = 1. Its first update must not take that as a move from the
    // origin, so the velocity is 0.
    EXPECT_EQ(velocity.x, 0.0f);
    EXPECT_EQ(forward.z, 1.0f);
    EXPECT_EQ(up.y, 1.0f);
    EXPECT_EQ(listener->GetUpdateMode(), 2);

    GameObject* parent = MakeObject("Body");
    AddComponentByName(*parent, "Rigidbody", nullptr);
    GameObject* child = MakeObject("Child");
    // The body sits on the parent and the listener on the child, which is attached before the
    // listener is added. This listener ends in mode 1, where the free-standing one above got 2.
    child->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(),
                                                     Transform::kWorldPositionStays);
    AudioListener* fixed = static_cast<AudioListener*>(AddComponentByName(*child, "AudioListener", nullptr));
    (*holder)->Update();
    EXPECT_EQ(fixed->GetUpdateMode(), 0 + 1);
    SetManagerSlot(kTimeManager, nullptr);
    DestroyObjectNow(time);
}

TEST_F(AudioSourceTest, APlacedSourceIsHeardAtItsRolloffGainThroughThePanLaw)
{
    GameObject* ears = MakeObject("Ears");
    AddComponentByName(*ears, "AudioListener", nullptr);
    AudioClip* placed = MakeClip(ReadBytes(rampPath), 0, 0);
    // The format has to be set before the clip wakes, because waking is what makes its sound.
    placed->SetStoredFormat(0, 0, true, false, 0);
    placed->AwakeAfterLoad(kDidLoadFromDisk);
    struct Case
    {
        float x, z, left;
    };
    // Ahead: both sides at the gain; fully to the right: the left side silent.
    for (const Case& c : {Case{0, 6, 0.5f}, Case{6, 0, 0.0f}})
    {
        AudioSource* source = MakeSource(false, c.x, 0, c.z);
        source->SetAudioClip(placed);
        source->SetRolloffMode(AudioSource::kRolloffLinear);
        source->SetMinDistance(1);
        source->SetMaxDistance(11);
        source->Play(0.0);
        (*holder)->Update();
        const std::vector<float> left = Mix(2);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_NEAR(left[i], ramp[i] * c.left, 1e-6) << c.x << " " << i;
        source->Stop(true);
    }
    DestroyObjectNow(placed);
}

TEST_F(AudioSourceTest, AnApproachingSourceIsHeardAtTheDopplerPitch)
{
    TimeManager* time = static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject,
                                                                      kCreateObjectDefault));
    SetManagerSlot(kTimeManager, time);
    // Two frame times 0.1 s apart give the frame length from which the speed is worked out.
    time->ApplyFrameTime(1.0);
    time->ApplyFrameTime(1.1);
    AddComponentByName(*MakeObject("Ears"), "AudioListener", nullptr);
    AudioClip* placed = MakeClip(ReadBytes(rampPath), 0, 0);
    placed->SetStoredFormat(0, 0, true, false, 0);
    placed->AwakeAfterLoad(kDidLoadFromDisk);
    const float c = 340.0f, speed = 34.0f;
    struct Case
    {
        float dopplerLevel, factor;
    };
    // The factor is c / (c - level * speed): level 1 gives 340 / 306, about 1.11, level 2 gives
    // 340 / 272 = 1.25, and level 0 leaves the pitch alone.
    for (const Case& k : {Case{1.0f, c / (c - speed)}, Case{2.0f, c / (c - 2 * speed)}, Case{0.0f, 1.0f}})
    {
        AudioSource* source = MakeSource(false, 0, 0, 10);
        source->SetAudioClip(placed);
        source->SetDopplerLevel(k.dopplerLevel);
        source->SetRolloffMode(AudioSource::kRolloffLinear);
        // With a minimum distance of 100 the source stays inside the range of full gain
        // throughout, so the distance does not change its loudness.
        source->SetMinDistance(100);
        source->SetMaxDistance(200);
        source->Play(0.0);
        // One frame of 0.1 s towards the listener.
        source->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 0, 10 - speed * 0.1f));
        (*holder)->Update();
        Vector velocity;
        source->GetChannel().get3DAttributes(nullptr, &velocity);
        EXPECT_NEAR(velocity.z, -speed, 1e-3);
        Mix(8);
        // Eight blocks are 2048 output samples. A raised pitch uses up the clip faster, so the
        // channel stands at about 2276 for level 1 and 2560 for level 2; one sample of slack
        // covers rounding.
        EXPECT_NEAR(double(Position(source->GetChannel())), 2048.0 * k.factor, 1.0) << k.dopplerLevel;
        source->Stop(true);
    }
    DestroyObjectNow(placed);
    SetManagerSlot(kTimeManager, nullptr);
    DestroyObjectNow(time);
}

// A restart of the kit cleans up every source, stopped ones too, before the
// old kit's groups go, and routes every one of them again in the new kit.
TEST_F(AudioSourceTest, AKitRestartReRoutesStoppedPlayingAndPausedSources)
{
    // A clip that keeps its bytes, so the new kit makes its sound again.
    AudioClip* kept = MakeClip(ReadBytes(rampPath), 14, 1);
    kept->AwakeAfterLoad(kDidLoadFromDisk);
    AudioSource* stopped = MakeSource();
    AudioSource* playing = MakeSource();
    AudioSource* paused = MakeSource();
    for (AudioSource* source : {stopped, playing, paused})
        source->SetAudioClip(kept);
    playing->Play(0.0);
    paused->Play(0.0);
    paused->Pause();
    (*holder)->Update();
    Mix(2);
    int groups = 0;
    (*holder)->GetSystem()->getChannelGroupCount(&groups);
    // Each of the three sources adds a dry and a wet group to the four that are there without
    // them, which makes ten.
    EXPECT_EQ(groups, 4 + 3 * 2);

    (*holder)->m_DefaultSpeakerMode = 3;
    // The capture starts before the manager wakes again with its changed speaker mode, so a
    // complaint from taking down the old kit or building the new one fails the test.
    ReportCapture reports;
    (*holder)->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(reports.Stop(), "");
    ASSERT_NE((*holder)->GetSystem(), nullptr);
    // Each source's pair is the new kit's: made again, under the new groups.
    (*holder)->GetSystem()->getChannelGroupCount(&groups);
    EXPECT_EQ(groups, 4 + 3 * 2);
    for (AudioSource* source : {stopped, playing, paused})
    {
        // Playback does not carry over the restart, not even for the source that was playing. What
        // each source does get back is its routing: dry group into wet group, and wet group into
        // the manager's.
        EXPECT_FALSE(source->IsPlaying());
        ASSERT_NE(source->GetDryGroup(), nullptr);
        ASSERT_NE(source->GetWetGroup(), nullptr);
        ChannelGroup* parent = nullptr;
        source->GetDryGroup()->getParentGroup(&parent);
        EXPECT_EQ(parent, source->GetWetGroup());
        source->GetWetGroup()->getParentGroup(&parent);
        EXPECT_EQ(parent, (*holder)->GetGroupFXUseVol());
    }
    // And they sound again through them.
    stopped->SetVolume(0.5f);
    // This source had not played before the restart, so hearing it shows that its new groups carry
    // sound and that its clip has a sound in the new kit.
    stopped->Play(0.0);
    (*holder)->Update();
    const std::vector<float> left = Mix(1);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR(left[i], ramp[i] * 0.5f, 1e-6) << i;
    stopped->Stop(true);
    DestroyObjectNow(kept);
}

// A streamed clip seeks: a time set while it plays, a start position and a
// place past its end, which the kit refuses and the source reports.
TEST_F(AudioSourceTest, AStreamedClipStartsAndMovesWhereItsTimeIsSet)
{
    AudioClip* streamed = MakeClip(ReadBytes(rampPath), 14, 1); // keeps its bytes: a stream from memory
    streamed->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_TRUE(streamed->IsStream());
    AudioSource* source = MakeSource();
    source->SetAudioClip(streamed);
    source->SetTime(1.0);
    source->Play(0.0);
    (*holder)->Update();
    std::vector<float> left = Mix(1);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR(left[i], ramp[44100 + i], 1e-6) << i;
    EXPECT_NEAR(source->GetTime(), 1.0 + 256.0 / 44100, 0.002);

    // The seek acts on the running channel: the very next block starts at 2.5 * 44100 = 110250,
    // without another Play.
    source->SetTime(2.5);
    left = Mix(1);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR(left[i], ramp[110250 + i], 1e-6) << i;

    ReportCapture reports;
    // Ten seconds lie far past the end of the three-second clip.
    source->SetTime(10.0);
    EXPECT_NE(reports.Stop().find(AudioKitErrorText(kResultInvalidPosition)), std::string::npos);
    // The refused place changes nothing that is heard.
    left = Mix(1);
    // One block was heard after the seek to 110250, so playback goes on 256 samples further.
    EXPECT_NEAR(left[0], ramp[110250 + 256], 1e-6);
    source->Stop(true);
    DestroyObjectNow(streamed);
}

// At pitch 0 a streamed channel holds its place as a sample's does.
TEST_F(AudioSourceTest, PitchZeroHoldsAStreamAndASampleInPlace)
{
    AudioClip* streamed = MakeClip(ReadBytes(rampPath), 14, 1);
    streamed->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_TRUE(streamed->IsStream());
    // The same steps run on the sampled and the streamed clip, so both have to meet the same
    // expectations.
    for (AudioClip* played : {clip, streamed})
    {
        AudioSource* source = MakeSource();
        source->SetAudioClip(played);
        source->Play(0.0);
        (*holder)->Update();
        Mix(1);
        source->SetPitch(0.0f);
        const std::vector<float> held = Mix(4);
        (*holder)->Update();
        EXPECT_TRUE(source->IsPlaying()) << played->IsStream();
        EXPECT_NEAR(source->GetTime(), 256.0 / 44100, 0.001) << played->IsStream();
        // Holding is not silence: all four blocks repeat the sample at the place where the pitch
        // became 0, which is one block in.
        for (float v : held)
            ASSERT_NEAR(v, ramp[256], 1e-6) << played->IsStream();
        source->SetPitch(1.0f);
        // Back at pitch 1 the sound goes on from the held place, with no samples skipped for the
        // time that passed.
        EXPECT_NEAR(Mix(1)[0], ramp[256], 1e-6) << played->IsStream();
        source->Stop(true);
    }
    DestroyObjectNow(streamed);
}

// A stream instance taken over by another source: the source that held its
// ended channel forgets it and leaves the manager's lists.
TEST_F(AudioSourceTest, AStreamInstanceTakenOverIsForgottenByItsLastSource)
{
    // 300 samples run out in the second of the three blocks mixed below, so the channel has ended
    // although the first source still holds its handle.
    const std::vector<float> shortRamp(Ramp16(300));
    AudioClip* streamed = MakeClip(
        ReadBytes(WriteSoundFile(MakeTestFolder() + "/short.wav", shortRamp, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16)), 14,
        1);
    streamed->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_TRUE(streamed->IsStream());
    AudioSource* first = MakeSource();
    first->SetAudioClip(streamed);
    first->Play(0.0);
    (*holder)->Update();
    const Channel ended = first->GetChannel();
    Mix(3); // the stream ends; no update has seen it yet
    AudioSource* second = MakeSource();
    second->SetAudioClip(streamed);
    second->Play(0.0);
    // The second source takes over the ended instance instead of adding another, so the count
    // stays at one.
    EXPECT_EQ(streamed->GetStreamInstanceCount(), 1u);
    // The first source was neither stopped nor updated; the second one's Play is what empties its
    // handle and unlinks it from the list.
    EXPECT_TRUE(first->GetChannel().IsNull());
    EXPECT_FALSE(first->playingNode.IsLinked());
    // The instance is shared but the channel is not: the old handle must not be equal to the new
    // source's.
    EXPECT_FALSE(second->GetChannel() == ended);
    EXPECT_TRUE(second->IsPlaying());
    second->Stop(true);
    DestroyObjectNow(streamed);
}

// Settings, volume scales and places that are not finite or far out of range:
// the source keeps finite settings and the kit gets finite places and volumes.
TEST_F(AudioSourceTest, SettingsScalesAndPlacesThatAreNotFiniteStayOutOfTheKit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AudioSource* source = MakeSource();
    source->SetVolume(0.5f);
    // Number reports kept from earlier tests are cleared, so that the count of one below does not
    // depend on which tests ran before.
    ResetNumberReports();
    {
        ReportCapture reports;
        source->SetVolume(nan);
        source->SetPan(nan);
        source->SetDopplerLevel(nan);
        source->SetMinDistance(nan);
        source->SetMaxDistance(nan);
        EXPECT_EQ(1, reports.Count("AudioSource: the volume NaN is not a finite number; 0.5 is used"));
    }
    EXPECT_EQ(source->GetVolume(), 0.5f);
    source->SetVolume(1.0f);
    // The first scale is finite but close to the largest float, so a check for NaN and infinity
    // alone would let it through. All three still make a one-shot.
    for (float scale : {3.4e38f, std::numeric_limits<float>::infinity(), nan})
        source->PlayOneShot(*clip, scale);
    ASSERT_EQ(source->GetOneShotCount(), 3u);
    // Each coordinate is finite, yet squaring it or adding two of them overflows a float, so what
    // is computed from the place needs care too.
    source->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(3e38f, -3e38f, 3e38f));
    (*holder)->Update();
    for (size_t i = 0; i < source->GetOneShotCount(); ++i)
    {
        Vector position, velocity;
        source->GetOneShotChannel(i).get3DAttributes(&position, &velocity);
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(velocity.x) && std::isfinite(velocity.y)) << i;
    }
    // The bound of 10 catches a huge but finite volume, such as the 3.4e38 scale passed on as it
    // is, which the finite check alone could miss.
    for (float v : Mix(4))
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 10.0f) << v;
}
