// The audio manager over the kit's loopback device: its settings' bytes,
// start-up and its failures, the group tree and volume, scheduled starts,
// pause and resume, and a kit restart after a changed speaker mode.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Testing/ReportCapture.h"

using namespace SoundKit;

// Fixes the stored layout of the settings by writing a manager that was never started, then reads
// the bytes into a second one.
TEST(AudioManager, SettingsAreSevenValuesWithNoAlignmentAfterTheByte)
{
    AudioManagerHolder holder;
    holder->m_Volume = 0.25f;
    holder->m_DefaultSpeakerMode = 5;
    holder->m_DSPBufferSize = 512;
    holder->m_DisableAudio = true;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*holder.manager, bytes, 0));
    // Four floats take 16 bytes, two ints 8 and the flag 1, which makes 25; padding after the flag
    // would make it 28.
    ASSERT_EQ(bytes.size(), 25u);
    float floats[4];
    int32_t ints[2];
    std::memcpy(floats, bytes.data(), 16);
    // The ints start at byte 16, right after the floats. Copying them out avoids reading the byte
    // array through a pointer of another type.
    std::memcpy(ints, bytes.data() + 16, 8);
    EXPECT_EQ(floats[0], 0.25f);
    // This and the next two values weren't set above, so they check the defaults of a new manager
    // as well as the order of the fields.
    EXPECT_EQ(floats[1], 1.0f);
    EXPECT_EQ(floats[2], 347.0f);
    EXPECT_EQ(floats[3], 1.0f);
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(ints[1], 512);
    EXPECT_EQ(bytes[24], 1);

    AudioManagerHolder other;
    ASSERT_TRUE(ReadObjectFromMemory(*other.manager, bytes, 0));
    EXPECT_EQ(other->m_Volume, 0.25f);
    EXPECT_EQ(other->m_DefaultSpeakerMode, 5);
    EXPECT_EQ(other->m_DSPBufferSize, 512);
    EXPECT_TRUE(other->m_DisableAudio);
}

TEST(AudioManager, GroupTreeCarriesTheVolumeOfFXUseVol)
{
    UseLoopbackKit();
    AudioManagerHolder holder;
    holder->m_Volume = 0.5f;
    // With 256 frames a block, the three blocks mixed below are 768 frames, longer than the clip's
    // 700, so its end is covered too.
    holder->m_DSPBufferSize = 256;
    holder->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_NE(holder->GetSystem(), nullptr);
    ChannelGroup* parent = nullptr;
    // The tree has two branches under the master group: in both, the group that ignores the volume
    // is the parent of the one that uses it.
    holder->GetGroupFXIgnoreVol()->getParentGroup(&parent);
    EXPECT_EQ(parent, holder->GetMasterGroup());
    holder->GetGroupFXUseVol()->getParentGroup(&parent);
    EXPECT_EQ(parent, holder->GetGroupFXIgnoreVol());
    holder->GetGroupNoFXIgnoreVol()->getParentGroup(&parent);
    EXPECT_EQ(parent, holder->GetMasterGroup());
    holder->GetGroupNoFXUseVol()->getParentGroup(&parent);
    EXPECT_EQ(parent, holder->GetGroupNoFXIgnoreVol());
    float volume = 0;
    // The manager's volume sits on the lower group. Its parent stays at 1, so sounds placed
    // directly in the parent don't follow the volume.
    holder->GetGroupNoFXUseVol()->getVolume(&volume);
    EXPECT_EQ(volume, 0.5f);
    holder->GetGroupFXIgnoreVol()->getVolume(&volume);
    EXPECT_EQ(volume, 1.0f);

    const std::vector<float> ramp = Ramp16(700);
    const std::string path = WriteSoundFile(MakeTestFolder() + "/ramp.wav", ramp, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AudioClip* clip = MakeClip(ReadBytes(path), 0, 0);
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_NE(clip->GetSound(), nullptr);
    SoundKit::Channel channel = clip->CreateChannel(nullptr);
    ASSERT_FALSE(channel.IsNull());
    // The group is set before the channel is let go, so the first sample heard already passes the
    // group's volume.
    channel.setChannelGroup(holder->GetGroupFXUseVol());
    channel.setPaused(false);
    const std::vector<float> left = holder.MixLeft(3);
    // Samples 0 to 699 are halved and the last 68 must be silent; the condition also keeps the
    // index inside the ramp.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR(left[i], i < ramp.size() ? ramp[i] * 0.5f : 0.0f, 1e-6) << i;
    DestroyObjectNow(clip);
}

TEST(AudioManager, NoDriverOrDisabledAudioStartsTheNoSoundOutput)
{
    // Two ways to the same output: no driver at all, and a driver that is there while the settings
    // turn audio off.
    struct Case
    {
        int drivers;
        bool disable;
    } cases[] = {{0, false}, {1, true}};
    for (const Case& c : cases)
    {
        LoopbackDrivers drivers;
        drivers.count = c.drivers;
        UseLoopbackKit(drivers);
        AudioManagerHolder holder;
        holder->m_DisableAudio = c.disable;
        ReportCapture reports;
        holder->AwakeAfterLoad(kDidLoadFromDisk);
        // Neither case counts as an error, so start-up must succeed without a report.
        EXPECT_EQ(reports.Stop(), "");
        int output = -1;
        holder->GetSystem()->getOutput(&output);
        EXPECT_EQ(output, kOutputNoSound) << c.drivers;
        // The groups exist even without a sound device, so code that places channels in them needs
        // no special case.
        EXPECT_NE(holder->GetGroupNoFXUseVol(), nullptr);
    }
}

TEST(AudioManager, SpeakerModeFollowsTheDriverUnlessMatrixOrRefused)
{
    struct Case
    {
        int asked;
        int driverMode;
        // A bit mask of the modes the driver turns down: 1u << 5 refuses mode 5 alone.
        uint32_t refused;
        int expected;
        bool fallbackMessage;
    } cases[] = {
        {5, 2, 0, 2, false},
        {7, 2, 0, 7, false},
        {5, 6, 1u << 5, 2, true},
        {2, 2, 0, 2, false},
    };
    for (const Case& c : cases)
    {
        LoopbackDrivers drivers;
        drivers.speakerMode = c.driverMode;
        drivers.refused = c.refused;
        UseLoopbackKit(drivers);
        AudioManagerHolder holder;
        holder->m_DefaultSpeakerMode = c.asked;
        ReportCapture reports;
        holder->AwakeAfterLoad(kDidLoadFromDisk);
        const std::string text = reports.Stop();
        int mode = -1;
        holder->GetSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(mode, c.expected) << c.asked;
        EXPECT_EQ(text.find("FMOD could not set speaker mode to the one specified in the project settings. Falling "
                            "back to stereo.") != std::string::npos,
                  c.fallbackMessage)
            << text;
        // The manager remembers the mode that was asked for, not the one the kit got: in the first
        // row this is 5 while the kit runs in 2.
        EXPECT_EQ(holder->GetSpeakerModeInUse(), c.asked);
        // m_DSPBufferSize 0 leaves the kit's own length.
        unsigned length = 0;
        holder->GetSystem()->getDSPBufferSize(&length, nullptr);
        EXPECT_EQ(length, 1024u);
    }
}

// Makes one start-up call fail at a time and checks that the right step is named, that the error
// is kept and that nothing after it runs.
TEST(AudioManager, AFailedStartUpStepReportsItsPrefixAndStops)
{
    struct Case
    {
        const char* operation;
        // Which call of that name fails, counted from 0: the 2 for createChannelGroup lets two
        // groups be made and fails the third.
        int nth;
        const char* prefix;
    } cases[] = {
        {"createSystem", 0, "FMOD failed to initialize ... "},
        {"getNumDrivers", 0, "FMOD failed to get number of drivers ... "},
        {"getDriverCaps", 0, "FMOD failed to get driver capabilities ... "},
        {"setDSPBufferSize", 0, "FMOD failed to set DSP Buffer size ... "},
        {"init", 0, "FMOD failed to initialize ... "},
        {"setStreamBufferSize", 0, "FMOD failed to initialize ... "},
        {"setCallback", 0, "FMOD failed to setup system callbacks ... "},
        {"set3DRolloffCallback", 0, "FMOD failed to setup channel callbacks ... "},
        {"createChannelGroup", 2, "FMOD failed to setup channel groups ... "},
        {"addGroup", 3, "FMOD failed to setup channel groups ... "},
    };
    for (const Case& c : cases)
    {
        UseLoopbackKit();
        // Must come before AwakeAfterLoad, which is what runs the start-up steps.
        FailOperation(c.operation, c.nth);
        AudioManagerHolder holder;
        // A size of 0 would leave the kit's length alone, so the setDSPBufferSize row needs a real
        // size to reach its call.
        holder->m_DSPBufferSize = 512;
        ReportCapture reports;
        holder->AwakeAfterLoad(kDidLoadFromDisk);
        const std::string text = reports.Stop();
        // The kit's error text must follow the prefix directly, which ties the message to the
        // injected failure.
        EXPECT_NE(text.find(std::string(c.prefix) + ResultText(kResultInjected)), std::string::npos)
            << c.operation << "\n" << text;
        EXPECT_EQ(holder->GetLastKitError(), kResultInjected);
        // The later steps were left undone: no group tree.
        EXPECT_TRUE(holder->GetGroupNoFXUseVol() == nullptr || std::string(c.operation) == "addGroup")
            << c.operation;
        // The marker stands once in a report, so a count of 1 shows that the failed step didn't
        // set off further messages.
        EXPECT_EQ(reports.Count("(Filename:"), 1) << text;
        // The frame steps do nothing harmful on a half-started kit.
        holder->Update();
        holder->FixedUpdate();
    }
}

namespace
{
// Runs the manager with blocks of 1024 frames and sources that record the calls made on them, so
// that a test can compare exact delays and the order of calls.
struct ScheduledStartTest : public ::testing::Test
{
    void SetUp() override
    {
        UseLoopbackKit();
        holder = std::make_unique<AudioManagerHolder>();
        (*holder)->m_DSPBufferSize = 1024;
        (*holder)->AwakeAfterLoad(kDidLoadFromDisk);
        // 88200 frames are two seconds at 44100 Hz. The level is constant, so a check of loudness
        // doesn't depend on the position in the clip.
        const std::string path =
            WriteSoundFile(MakeTestFolder() + "/tone.wav", std::vector<float>(88200, 0.5f), 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        clip = MakeClip(ReadBytes(path), 0, 0);
        clip->AwakeAfterLoad(kDidLoadFromDisk);
    }
    void TearDown() override
    {
        // The clip goes first, while the manager and its kit still exist.
        DestroyObjectNow(clip);
        holder.reset();
    }
    // The manager gets a reference while the caller gets the ownership, so a test must hold the
    // result for as long as the manager may call the source.
    std::unique_ptr<RecordingSource> Schedule(double time)
    {
        auto source = std::make_unique<RecordingSource>(clip->CreateChannel(nullptr));
        (*holder)->ScheduleSource(*source, time);
        return source;
    }
    std::unique_ptr<AudioManagerHolder> holder;
    AudioClip* clip = nullptr;
};
} // namespace

TEST_F(ScheduledStartTest, DelaysCountFromTheClockAndThePausedTime)
{
    holder->MixLeft(2); // the clock at 2048
    // The sign of the time picks the meaning: 0 starts at once, a negative time counts from the
    // clock as it is now, a positive one is a point on the clock. The delays are read after
    // Update.
    auto now = Schedule(0.0);
    auto relative = Schedule(-0.5);
    auto absolute = Schedule(1.0);
    (*holder)->Update();
    EXPECT_EQ(now->Delay(), 0u);
    EXPECT_FALSE(now->HasPendingDelay());
    // Half a second is 22050 samples, added to the clock at 2048: the start is at 24098.
    EXPECT_EQ(relative->Delay(), 2048u + 22050u);
    EXPECT_TRUE(relative->HasPendingDelay());
    // One second on the clock is sample 44100; the 2048 already passed aren't added.
    EXPECT_EQ(absolute->Delay(), 44100u);
    // Started at once, audible in the next block.
    const std::vector<float> left = holder->MixLeft(1);
    EXPECT_NEAR(left[0], 0.5f, 1e-4);

    // A pause of 3 blocks: pending delays move by its length; the time
    // paused counts for later absolute starts.
    (*holder)->SetPause(true);
    EXPECT_NE(relative->calls.find("Pause;"), std::string::npos);
    // The kit's clock runs on during a pause, here by 3 times 1024, or 3072 samples. Without the
    // shift a waiting source would start that much too early.
    holder->MixLeft(3);
    (*holder)->SetPause(false);
    EXPECT_EQ((*holder)->GetTotalPausedTime(), 3072u);
    // The waiting start moves from 24098 to 27170, which keeps the rest of its wait as long as
    // before.
    EXPECT_EQ(relative->Delay(), 2048u + 22050u + 3072u);
    EXPECT_NE(relative->calls.find("Shift 3072;"), std::string::npos);
    // This source had already started, so it has no pending delay to move.
    EXPECT_EQ(now->calls.find("Shift"), std::string::npos);
    EXPECT_NE(now->calls.find("ResumeOneShots;"), std::string::npos);
    auto later = Schedule(2.0);
    (*holder)->Update();
    // Absolute times don't count paused stretches: two seconds are 88200, and the 3072 paused
    // samples put the start at 91272.
    EXPECT_EQ(later->Delay(), 88200u + 3072u);
}

TEST_F(ScheduledStartTest, RepeatedPauseWithTheCurrentStateChangesNothing)
{
    auto source = Schedule(0.0);
    (*holder)->Update();
    (*holder)->SetPause(true);
    // A copy, because the source goes on appending to its own list.
    const std::string calls = source->calls;
    holder->MixLeft(2);
    (*holder)->SetPause(true); // the paused stretch still counts from the first
    EXPECT_EQ(source->calls, calls);
    holder->MixLeft(1);
    (*holder)->SetPause(false);
    // Two blocks before the repeated call and one after it give 3072. Had the second SetPause
    // begun the stretch anew, the total would be 1024.
    EXPECT_EQ((*holder)->GetTotalPausedTime(), 3072u);
    (*holder)->SetPause(false);
    // Resuming when nothing is paused must not add the same stretch again.
    EXPECT_EQ((*holder)->GetTotalPausedTime(), 3072u);
}

TEST_F(ScheduledStartTest, PauseMovesOnlyPlayingSourcesAndPausesEveryOneShot)
{
    // Both start at time 0, so neither has a pending delay and no Shift shows up in the lists
    // compared below.
    auto playing = Schedule(0.0);
    auto stopped = Schedule(0.0);
    (*holder)->Update();
    // Paused by its own script while listed as playing: not moved, not resumed.
    stopped->scriptPaused = true;
    (*holder)->SetPause(true);
    EXPECT_EQ(playing->calls, "Frame;Pause;PauseOneShots;");
    // The source itself is left alone, but its one-shots are paused, as they sound apart from the
    // source's own channel.
    EXPECT_EQ(stopped->calls, "Frame;PauseOneShots;");
    (*holder)->SetPause(false);
    // The resume calls Play just for the source that the manager had paused, and does so before
    // its one-shots go on.
    EXPECT_EQ(playing->calls, "Frame;Pause;PauseOneShots;Play;ResumeOneShots;");
    EXPECT_EQ(stopped->calls, "Frame;PauseOneShots;ResumeOneShots;");
}

TEST(AudioManager, ChangedSpeakerModeRestartsTheKitAndEveryClipSoundsAgain)
{
    // One driver in mode 6 that refuses nothing, so the later change to mode 5 is accepted as it
    // stands.
    UseLoopbackKit(LoopbackDrivers{1, 6, 0});
    AudioManagerHolder holder;
    holder->m_DSPBufferSize = 256;
    holder->AwakeAfterLoad(kDidLoadFromDisk);
    const std::vector<float> ramp = Ramp16(200);
    const std::string path = WriteSoundFile(MakeTestFolder() + "/ramp.wav", ramp, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AudioClip* clip = MakeClip(ReadBytes(path), 0, 1); // keeps its bytes: a stream from memory
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_NE(clip->GetSound(), nullptr);
    // A script-made clip is made again too (sources: AudioSourceTests).
    AudioClip* user = AudioClip::ConstructInPlace(kMemBaseObject);
    user->InitUserSound("user", 100, 1, 44100, false, false);

    holder->m_DefaultSpeakerMode = 5;
    // A second load with a changed mode is what triggers the restart; the clips made above must
    // get new sounds on the new kit.
    holder->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(holder->GetSpeakerModeInUse(), 5);
    int outputs = 0;
    holder->GetSystem()->getSoftwareFormat(nullptr, &outputs, nullptr);
    // Mode 5 mixes to six outputs, which shows that the kit itself was restarted and not just the
    // setting stored.
    EXPECT_EQ(outputs, 6);
    ASSERT_NE(clip->GetSound(), nullptr);
    EXPECT_NE(user->GetSound(), nullptr);
    // Made after the restart, since a channel belongs to the kit that created it.
    SoundKit::Channel channel = clip->CreateChannel(nullptr);
    channel.setPaused(false);
    const std::vector<float> left = holder.MixLeft(1);
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_NEAR(left[i], ramp[i], 1e-6) << i;
    DestroyObjectNow(user);
    DestroyObjectNow(clip);
}

TEST(AudioManager, DeviceListChangeSelectsTheFirstDriverAndReportsAFailure)
{
    UseLoopbackKit();
    AudioManagerHolder holder;
    holder->AwakeAfterLoad(kDidLoadFromDisk);
    ReportCapture quiet;
    // The result of the manager's callback comes back through the raise, so success and, below,
    // the injected error can be checked directly.
    EXPECT_EQ(holder->GetSystem()->raiseDeviceListChanged(), kResultOk);
    EXPECT_EQ(quiet.Stop(), "");
    // Set after start-up, so the failure hits the driver change made by the callback.
    FailOperation("setDriver", 0);
    ReportCapture reports;
    EXPECT_EQ(holder->GetSystem()->raiseDeviceListChanged(), kResultInjected);
    EXPECT_NE(reports.Stop().find(std::string("Default audio device was changed, but the audio system failed to "
                                              "initialize it (") + ResultText(kResultInjected) + ")"),
              std::string::npos);
}

TEST(AudioManager, AClipWithoutItsBytesIsReadAgainFromItsFileAfterARestart)
{
    UseLoopbackKit(LoopbackDrivers{1, 6, 0});
    AudioManagerHolder holder;
    holder->m_DSPBufferSize = 256;
    holder->AwakeAfterLoad(kDidLoadFromDisk);
    // The clip is tied to a file through this manager, which the restart needs to find the bytes
    // again.
    CreatePathNamePersistentManager();
    const std::string folder = MakeTestFolder();
    const std::vector<float> ramp = Ramp16(100);
    const EngineString path = (folder + "/clips.assets").c_str();
    AudioClip* clip = MakeClip(ReadBytes(WriteSoundFile(folder + "/r.wav", ramp, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16)),
                               0, 0);
    PersistentManagerInstance().MakeObjectPersistent(clip->GetInstanceID(), path, 1);
    // The file must be written before the clip is woken: waking hands the bytes to the kit and
    // leaves the clip with a size of 0, so nothing would be left to write.
    ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_NE(clip->GetSound(), nullptr);
    EXPECT_EQ(clip->GetAudioDataSize(), 0u); // a sample: the kit has the bytes

    holder->m_DefaultSpeakerMode = 5;
    ReportCapture reports;
    holder->AwakeAfterLoad(kDidLoadFromDisk);
    // Reading the clip back from its file is an ordinary part of the restart and must not report
    // anything.
    EXPECT_EQ(reports.Stop(), "");
    ASSERT_NE(clip->GetSound(), nullptr);
    EXPECT_EQ(clip->GetLengthInSamples(), 100);
    SoundKit::Channel channel = clip->CreateChannel(nullptr);
    channel.setPaused(false);
    const std::vector<float> left = holder.MixLeft(1);
    // The block has 256 frames and the clip 100, so the loop follows the ramp's length and leaves
    // the silent rest unchecked.
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_NEAR(left[i], ramp[i], 1e-6) << i;
    DestroyObjectNow(clip);
    // Released after the clip, which is registered with it.
    ReleasePersistentManager();
}
