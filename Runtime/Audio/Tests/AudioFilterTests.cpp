// Scripted filters on the real managed runtime, heard on the loopback: a
// script's "OnAudioFilterRead" on a source's game object, on the listener's,
// bypassed, added later, disabled, throwing, played alone, and on the kit's
// own mixer thread.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

using namespace SoundKit;

namespace
{
// Adds the managed call log to the base fixture: the log is reset after the base set-up, so a test
// starts from a count of 0 and can check exact numbers of filter calls.
struct AudioFilterTest : public AudioScriptFixture
{
    void SetUp() override
    {
        AudioScriptFixture::SetUp();
        Call("FilterLog", "Reset");
    }
    int Calls() { return Unbox<int>(Call("FilterLog", "Calls")); }
    // The first block after a start, against the clip times a factor.
    void ExpectHeard(float factor, const char* what)
    {
        // Mixing moves the source on by two blocks, so this fits just the first mix after a start,
        // when output sample 0 is the clip's sample 0. It also means a filter that is heard has
        // been called twice.
        const std::vector<float> left = audio->MixLeft(2);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_NEAR(left[i], ramp[i] * factor, 1e-6) << what << " at " << i;
    }
    // A null unit is recorded as a failure and gives a null group instead of a crash, so the
    // comparison at the call site fails as well and the test can go on.
    static ChannelGroup* GroupOf(Dsp* dsp)
    {
        ChannelGroup* group = nullptr;
        EXPECT_NE(dsp, nullptr);
        if (dsp != nullptr)
            dsp->getGroup(&group);
        return group;
    }
};
} // namespace

TEST_F(AudioFilterTest, AFilterOnTheSourceHalvesWhatIsHeardUnlessTheSourceBypassesIt)
{
    for (bool bypass : {false, true})
    {
        GameObject* go = MakeObject("Speaker");
        AudioSource* source = MakeSource(go, clip);
        MonoBehaviour* filter = AddScript(go, "HalvingFilter");
        source->SetBypassEffects(bypass);
        // Clears the two calls of the first pass, which would otherwise be counted in the bypassed
        // pass, where 0 is expected.
        Call("FilterLog", "Reset");
        source->Play(0.0);
        // Holds in both passes: bypassing leaves the filter's unit in the wet group and doesn't
        // detach it.
        EXPECT_EQ(GroupOf(filter->GetAudioFilterDSP()), source->GetWetGroup());
        (*audio)->Update();
        ExpectHeard(bypass ? 1.0f : 0.5f, bypass ? "bypassed" : "filtered");
        // The filter runs once for a mixed block, so the two blocks of ExpectHeard make 2 calls;
        // under bypass the script isn't called at all, rather than called with its result dropped.
        EXPECT_EQ(Calls(), bypass ? 0 : 2);
        // The source must be gone before the next pass, or its sound would be added to that of the
        // new one.
        source->Stop(true);
        DestroyObjectChecked(go, true);
    }
}

// A filter whose output is not a number silences its own source only: the
// other source is heard as it is, and every value of the mix is finite.
TEST_F(AudioFilterTest, AFilterGivingNaNLeavesTheRestOfTheMixFinite)
{
    GameObject* broken = MakeObject("Broken");
    AudioSource* filtered = MakeSource(broken, clip);
    AddScript(broken, "NaNFilter");
    GameObject* plain = MakeObject("Plain");
    AudioSource* heard = MakeSource(plain, clip);
    filtered->Play(0.0);
    heard->Play(0.0);
    (*audio)->Update();
    // Both sources play the same clip, so the factor tells the outcomes apart: passing the broken
    // source's input through would give 2.0, and a NaN in the mix fails any nearness check.
    ExpectHeard(1.0f, "the other source");
    // Shows that the filter did run for both blocks, so the silence comes from its output and not
    // from a skipped call.
    EXPECT_EQ(Calls(), 2);
    filtered->Stop(true);
    heard->Stop(true);
    DestroyObjectChecked(broken, true);
    DestroyObjectChecked(plain, true);
}

TEST_F(AudioFilterTest, TheListenersFilterActsOnEverySourceButThoseBypassingListenerEffects)
{
    GameObject* ears = MakeObject("Ears");
    AddComponentByName(*ears, "AudioListener", nullptr);
    MonoBehaviour* filter = AddScript(ears, "HalvingFilter");
    // A filter beside the listener goes into the manager's effects group, above the sources, and
    // not into the wet group of one source.
    EXPECT_EQ(GroupOf(filter->GetAudioFilterDSP()), (*audio)->GetGroupFXIgnoreVol());
    for (bool bypass : {false, true})
    {
        GameObject* go = MakeObject("Speaker");
        AudioSource* source = MakeSource(go, clip);
        source->SetBypassListenerEffects(bypass);
        source->Play(0.0);
        (*audio)->Update();
        ExpectHeard(bypass ? 1.0f : 0.5f, bypass ? "bypassing" : "through the listener");
        // The listener and its filter stay for both passes; stopping this source is enough to keep
        // it out of the second mix.
        source->Stop(true);
    }
}

TEST_F(AudioFilterTest, AFilterAddedLaterJoinsTheWetGroup)
{
    GameObject* go = MakeObject("Speaker");
    AudioSource* source = MakeSource(go, clip);
    source->Play(0.0);
    (*audio)->Update();
    // No block has been mixed since Play, so although the script joins a source that is already
    // playing, the comparison still begins at the clip's first sample.
    MonoBehaviour* filter = AddScript(go, "HalvingFilter");
    EXPECT_EQ(GroupOf(filter->GetAudioFilterDSP()), source->GetWetGroup());
    ExpectHeard(0.5f, "added later");
}

TEST_F(AudioFilterTest, ADisabledFilterIsNeverCalled)
{
    GameObject* go = MakeObject("Speaker");
    AudioSource* source = MakeSource(go, clip);
    MonoBehaviour* filter = AddScript(go, "HalvingFilter", false);
    source->Play(0.0);
    bool bypassed = false;
    // A disabled filter still owns a unit, which is merely bypassed. The check must be fatal
    // because the next line uses the pointer.
    ASSERT_NE(filter->GetAudioFilterDSP(), nullptr);
    filter->GetAudioFilterDSP()->getBypass(&bypassed);
    EXPECT_TRUE(bypassed);
    (*audio)->Update();
    ExpectHeard(1.0f, "disabled");
    EXPECT_EQ(Calls(), 0);
    // Enabling acts on the playing source without a new Play: the next block brings the count from
    // 0 to 1, and after disabling, a further block leaves it at 1.
    filter->SetEnabled(true);
    audio->MixLeft(1);
    EXPECT_EQ(Calls(), 1);
    filter->SetEnabled(false);
    audio->MixLeft(1);
    EXPECT_EQ(Calls(), 1);
}

TEST_F(AudioFilterTest, AFilterIsHeardOnlyOnceItsAwakeHasRun)
{
    // The callback must become a plain function pointer, which a lambda with captures can't, so
    // the holder reaches it through a static.
    static AudioManagerHolder* s_Audio;
    s_Audio = audio.get();
    // Must be registered before the script first calls MixOneBlock. The unary plus turns the
    // lambda into the function pointer that the cast needs.
    mono_add_internal_call("AwakeMixingFilter::MixOneBlock", reinterpret_cast<const void*>(+[] { s_Audio->MixLeft(1); }));
    GameObject* go = MakeObject("Speaker");
    AudioSource* source = MakeSource(go, clip);
    source->Play(0.0);
    (*audio)->Update();
    AddScript(go, "AwakeMixingFilter");
    // A block mixed from inside Awake must not reach the filter, so the script's own count for
    // that time is 0.
    EXPECT_EQ(Unbox<int>(Call("AwakeMixingFilter", "HeardDuringAwake")), 0);
    audio->MixLeft(1);
    EXPECT_EQ(Calls(), 1) << "heard after its Awake";
}

TEST_F(AudioFilterTest, AThrowingFilterPassesTheInputAndIsLoggedEachBlock)
{
    GameObject* go = MakeObject("Speaker");
    AudioSource* source = MakeSource(go, clip);
    AddScript(go, "ThrowingFilter");
    source->Play(0.0);
    (*audio)->Update();
    // The capture must exist before the mix, since the filter throws while blocks are being mixed.
    ReportCapture reports;
    ExpectHeard(1.0f, "thrown");
    // Two blocks give two reports: the first failure neither switches the filter off nor mutes
    // later messages.
    EXPECT_EQ(reports.Count("filter failed"), 2);
}

TEST_F(AudioFilterTest, AFilterOnlySourcePlaysItAloneAndStopGivesItBack)
{
    AddComponentByName(*MakeObject("Ears"), "AudioListener", nullptr);
    GameObject* go = MakeObject("Generator");
    // With no clip the filter is the only thing to play, so Play must hand the filter's unit to
    // the source's channel.
    AudioSource* source = MakeSource(go, nullptr);
    MonoBehaviour* tone = AddScript(go, "ToneFilter");
    source->SetVolume(0.5f);
    // Flat, so the block's two sides stay apart (placed at spread 0 they would meet).
    Keyframe<float> flat(0.0f, 0.0f);
    source->GetPanLevelCurve().SetKeys(&flat, 1);
    source->Play(0.0);
    Dsp* dsp = tone->GetAudioFilterDSP();
    ASSERT_NE(dsp, nullptr);
    // The link is kept on both sides, the source knowing the unit and the filter knowing its
    // player; Stop has to clear both.
    EXPECT_EQ(source->GetDSPPlayedAlone(), dsp);
    EXPECT_EQ(GetAudioCustomFilter(*tone)->GetPlayer(), source);
    EXPECT_TRUE(source->IsPlaying());
    (*audio)->Update();
    // Room for 8192 stereo frames. The kit writes one interleaved block and reports its length in
    // frames, so left is at f * 2 and right at f * 2 + 1.
    std::vector<float> out(16384);
    unsigned frames = 0;
    (*audio)->GetSystem()->mixBlock(out.data(), &frames);
    EXPECT_EQ(Unbox<int>(Call("FilterLog", "Channels")), 2);
    for (unsigned f = 0; f < frames; ++f)
    {
        // The sides are opposite in sign, so a mix-down to one channel would give 0 and be caught.
        // Their size of 0.125 includes the source's volume of 0.5.
        ASSERT_NEAR(out[f * 2], 0.125f, 1e-6) << f;
        ASSERT_NEAR(out[f * 2 + 1], -0.125f, 1e-6) << f;
    }
    source->Stop(true);
    // Starts as true so that the false checked below has to come from the kit.
    bool alone = true;
    dsp->isPlayedAlone(&alone);
    EXPECT_FALSE(alone);
    EXPECT_EQ(source->GetDSPPlayedAlone(), nullptr);
    EXPECT_EQ(GetAudioCustomFilter(*tone)->GetPlayer(), nullptr);
    EXPECT_EQ(audio->MixLeft(1)[0], 0.0f);
    // Destroying the filter's behaviour while it plays stops the source first.
    source->Play(0.0);
    DestroyObjectChecked(tone, true);
    EXPECT_TRUE(source->GetChannel().IsNull());
    EXPECT_EQ(source->GetDSPPlayedAlone(), nullptr);
}

struct AudioFilterMixerThreadTest : public AudioFilterTest
{
    void SetUp() override
    {
        // Takes the place of the base set-up instead of calling it, since the kit is started here
        // with other arguments: blocks of 512 frames, mixed on the kit's thread without MixLeft.
        StartAudio(false, 512);
        Call("FilterLog", "Reset");
    }
};

TEST_F(AudioFilterMixerThreadTest, AStereoBlockReachesTheScriptOnTheMixerThread)
{
    GameObject* go = MakeObject("Speaker");
    AudioSource* source = MakeSource(go, clip);
    // Looping keeps blocks coming to the filter during the wait and during the quiet check at the
    // end; a clip that ran out would make that last check pass for the wrong reason.
    source->SetLoop(true);
    MonoBehaviour* filter = AddScript(go, "HalvingFilter");
    source->Play(0.0);
    (*audio)->Update();
    EXPECT_EQ(GroupOf(filter->GetAudioFilterDSP()), source->GetWetGroup());
    // Bounds the wait, so a mixer that never calls the script fails the test after 5 seconds
    // instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Calls() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(Calls(), 2);
    // The script's array holds interleaved samples: 512 frames times 2 channels is 1024.
    EXPECT_EQ(Unbox<int>(Call("FilterLog", "Length")), 1024);
    EXPECT_EQ(Unbox<int>(Call("FilterLog", "Channels")), 2);
    EXPECT_FALSE(Unbox<MonoBoolean>(Call("FilterLog", "OnMainThread")));
    // Destroying the behaviour waits for a running call and leaves the kit quiet.
    DestroyObjectChecked(filter, true);
    const int after = Calls();
    // At 44100 Hz a block of 512 frames lasts about 11.6 ms, so 50 ms leaves time for about four
    // calls that must not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Calls(), after);
}

TEST_F(AudioFilterTest, AfterTheKitRestartsEnabledFiltersActAndDisabledOnesAreBypassed)
{
    GameObject* ears = MakeObject("Ears");
    AddComponentByName(*ears, "AudioListener", nullptr);
    MonoBehaviour* active = AddScript(ears, "HalvingFilter");
    // Two filters on one object tell the cases apart: one acting gives a factor of 0.5, both would
    // give 0.25, none 1.0.
    MonoBehaviour* idle = AddScript(ears, "HalvingFilter");
    idle->SetEnabled(false);
    // A clip that keeps its bytes is made again with the kit.
    DestroyObjectNow(clip);
    const std::string path =
        WriteSoundFile(MakeTestFolder() + "/kept.wav", ramp, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    clip = MakeClip(ReadBytes(path), 0, 1);
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    (*audio)->Reinitialize();
    ASSERT_NE((*audio)->GetSystem(), nullptr);
    for (MonoBehaviour* filter : {active, idle})
    {
        // Both units, the bypassed one included, must be back in the effects group of the
        // restarted kit.
        EXPECT_EQ(GroupOf(filter->GetAudioFilterDSP()), (*audio)->GetGroupFXIgnoreVol());
        bool bypassed = false;
        filter->GetAudioFilterDSP()->getBypass(&bypassed);
        EXPECT_EQ(bypassed, filter == idle);
    }
    GameObject* go = MakeObject("Speaker");
    AudioSource* source = MakeSource(go, clip);
    source->Play(0.0);
    (*audio)->Update();
    ExpectHeard(0.5f, "after the restart");
}

TEST_F(AudioFilterTest, AUnitTheKitRefusesIsReportedAndLeavesTheScriptUnheard)
{
    GameObject* go = MakeObject("Speaker");
    AudioSource* source = MakeSource(go, clip);
    ReportCapture reports;
    // Set before the script is added, because that is when the filter's unit is created.
    FailOperation("createDSP", 0);
    MonoBehaviour* filter = AddScript(go, "HalvingFilter");
    EXPECT_EQ(reports.Count(AudioKitErrorText(kResultInjected)), 1);
    // The filter object stays on the behaviour without a unit, so code that finds one can't assume
    // that it has a unit.
    EXPECT_NE(GetAudioCustomFilter(*filter), nullptr);
    source->Play(0.0);
    (*audio)->Update();
    ExpectHeard(1.0f, "refused");
    EXPECT_EQ(Calls(), 0);
}

TEST_F(AudioFilterTest, OneShotsPassNoFilter)
{
    GameObject* ears = MakeObject("Ears");
    AddComponentByName(*ears, "AudioListener", nullptr);
    AddScript(ears, "HalvingFilter");
    GameObject* go = MakeObject("Speaker");
    // The source has no clip of its own, so the one-shot is the only sound. A pass through one of
    // the two filters would halve it, through both quarter it.
    AudioSource* source = MakeSource(go, nullptr);
    AddScript(go, "HalvingFilter");
    source->PlayOneShot(*clip, 1.0f);
    (*audio)->Update();
    ExpectHeard(1.0f, "one-shot");
}
