// The recorder's ring and list of snapshots, looking frames up by time, and
// an Animator recording its passes and playing a frame back.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Motrix/EvaluationRecords.h"

namespace
{
// Avatar memory whose pivot weight tells the frames apart.
struct RecordedMemory
{
    motrix::ConstantBlob<motrix::AvatarConstant> avatar = motrix::BuildAvatar(motrix::AvatarDesc());
    motrix::ConstantBlob<motrix::ControllerConstant> controller =
        motrix::BuildController(AnimatorLayers({1}));
    // Must stay the last member: members are initialised in the order they are declared, and this
    // one is built from the two constants above.
    motrix_test::AnimatorRecords records{avatar.Get(), controller.Get()};

    // Returns the same block every time with only the weight changed. A recorder that kept the
    // pointer instead of a copy would show the latest weight in all its frames.
    const motrix::AvatarMemory* Frame(int n)
    {
        records.memory->m_PivotWeight = float(n);
        return records.memory;
    }
};

// Lists the kept frames from oldest to newest. A negative first index means that nothing is
// recorded.
std::vector<float> Weights(const AnimatorRecorder& recorder)
{
    std::vector<float> out;
    if (recorder.GetFirstIndex() < 0)
        return out;
    const int capacity = recorder.GetCapacity();
    // In a full ring the first index lies just after the last, so the end is tested inside the
    // loop, after the frame is taken. With capacity 3 and five frames, slots 0 and 1 hold frames 4
    // and 5, and the walk goes 2, 0, 1. Capacity 0 is a growing list with no wrap.
    for (int i = recorder.GetFirstIndex();; i = capacity > 0 ? (i + 1) % capacity : i + 1)
    {
        out.push_back(recorder.GetFrames()[size_t(i)].block->m_PivotWeight);
        if (i == recorder.GetLastIndex())
            break;
    }
    return out;
}
} // namespace

TEST(AnimatorRecorder, ARingOfThreeKeepsTheLastThreeOfFiveFrames)
{
    RecordedMemory memory;
    AnimatorRecorder recorder;
    recorder.SetCapacity(3);
    for (int n = 1; n <= 5; ++n)
        recorder.RecordFrame(0.1f, memory.Frame(n));
    EXPECT_EQ(Weights(recorder), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(recorder.GetFrameCount(), 3u);
    EXPECT_EQ(recorder.GetFrames().size(), 3u) << "frames 1 and 2 were overwritten in place";
    // The first frame lies at time 0, so the fifth is at 4 * 0.1. Overwriting old frames does not
    // shift the times of the later ones.
    EXPECT_NEAR(recorder.CurrentFrameTime(), 0.4f, 1e-6);
    // A snapshot is a relocatable copy: its controller memory lies inside it.
    const motrix::AvatarMemory* block = recorder.GetFrames()[size_t(recorder.GetLastIndex())].block;
    const uint8_t* inner = reinterpret_cast<const uint8_t*>(block->m_ControllerMemory.Get());
    EXPECT_GT(inner, reinterpret_cast<const uint8_t*>(block));
    EXPECT_LT(inner, reinterpret_cast<const uint8_t*>(block) + recorder.GetFrames()[0].size);
}

TEST(AnimatorRecorder, FramesAreFoundAtOrBeforeTheTime)
{
    RecordedMemory memory;
    AnimatorRecorder recorder;
    recorder.SetCapacity(0);
    // An empty recorder finds nothing, and its current time is -1, which no recorded frame here
    // has.
    EXPECT_EQ(recorder.FindFrame(0.0f), nullptr);
    EXPECT_EQ(recorder.CurrentFrameTime(), -1.0f);
    for (int n = 0; n < 3; ++n)
        recorder.RecordFrame(0.1f, memory.Frame(n));
    const struct
    {
        float time;
        float weight;
    } cases[] = {{0.15f, 1}, {-1.0f, 0}, {5.0f, 2}, {0.1f, 1}};
    for (const auto& c : cases)
    {
        const AnimatorRecorder::Frame* frame = recorder.FindFrame(c.time);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->block->m_PivotWeight, c.weight) << c.time;
        // A lookup also moves the recorder's current time to the frame found, which decides where
        // the next recording continues.
        EXPECT_EQ(recorder.CurrentFrameTime(), frame->time);
    }
}

TEST(AnimatorRecorder, RecordingAfterALookUpKeepsTheFramesUpToItAndTheNewOne)
{
    for (int capacity : {0, 5})
    {
        RecordedMemory memory;
        AnimatorRecorder recorder;
        recorder.SetCapacity(capacity);
        for (int n = 0; n < 4; ++n)
            recorder.RecordFrame(0.1f, memory.Frame(n));
        // Finds frame 1 at 0.1, so the next recording lands at 0.2 and frames 2 and 3 drop out.
        ASSERT_NE(recorder.FindFrame(0.15f), nullptr);
        recorder.RecordFrame(0.1f, memory.Frame(9));
        EXPECT_EQ(Weights(recorder), (std::vector<float>{0, 1, 9})) << capacity;
        const AnimatorRecorder::Frame* found = recorder.FindFrame(0.2f);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->block->m_PivotWeight, 9.0f) << "the new frame is found by its time, " << capacity;
        if (capacity == 0)
        {
            // A list really gets shorter: four frames, less the two dropped, plus the new one.
            EXPECT_EQ(recorder.GetFrames().size(), 3u);
        }
        // And it goes on from there.
        recorder.RecordFrame(0.1f, memory.Frame(10));
        EXPECT_EQ(Weights(recorder), (std::vector<float>{0, 1, 9, 10})) << capacity;
    }
}

TEST(AnimatorRecorder, WithoutFrameStorageRecordingIsRefused)
{
    RecordedMemory memory;
    AnimatorRecorder recorder;
    ReportCapture capture;
    // SetCapacity was never called, so there is no storage to record into. The frame is reported
    // and dropped.
    recorder.RecordFrame(0.1f, memory.Frame(1));
    EXPECT_EQ(capture.Count("Could not record Animator. Frame allocation has failed."), 1);
    EXPECT_EQ(recorder.GetFrameCount(), 0u);
}

TEST_F(AnimatorTest, AnAnimatorRecordsItsWritePassesAndPlaysAFrameBack)
{
    Child(m_RootTransform, "A");
    const int avatar = AddAvatar(Rig({-1, 0}), {"A"});
    const int controller = AddController(Layers({1}), {MotrixClip("Walk", {{1, motrix::kPositionXPort, 0, 1}})});
    Animator* animator = AddAnimator(m_Root, avatar, controller);
    ReportCapture capture;
    // With nothing recorded, the call must report and leave no pending delta that a later pass
    // would consume.
    animator->PlaybackRecordedFrame(0.5f);
    EXPECT_EQ(capture.Count("Can't playback from recorder, no recorded data found"), 1);
    capture.Stop();
    EXPECT_EQ(animator->GetPendingPlaybackDelta(), 0.0f);

    // Storage has to exist before the write passes begin to record.
    animator->GetRecorder().SetCapacity(0);
    animator->SetRecorderMode(Animator::kRecorderRecord);
    for (int i = 0; i < 3; ++i)
    {
        Step(0.1);
        GetAnimatorRegistry()->FrameUpdatePrepare();
        GetAnimatorRegistry()->FrameUpdateWrite();
    }
    ASSERT_EQ(animator->GetRecorder().GetFrameCount(), 3u);
    // The passes recorded at 0, 0.1 and 0.2. Asking for 0.15 restores the frame at 0.1 and leaves
    // the remaining 0.05 to be evaluated.
    animator->PlaybackRecordedFrame(0.15f);
    EXPECT_NEAR(animator->GetPendingPlaybackDelta(), 0.05f, 1e-6);
    EXPECT_EQ(animator->GetPlaybackTime(), 0.15f);
    const AnimatorRecorder::Frame& second = animator->GetRecorder().GetFrames()[1];
    EXPECT_EQ(memcmp(animator->GetAvatarMemory(), second.block, second.size), 0) << "restored by one block copy";

    // Playback: the pending delta is evaluated, not the frame's.
    animator->SetRecorderMode(Animator::kRecorderPlayback);
    // The clock moves by 0.1, yet the input must show 0.05. The pending delta is used up by this
    // one pass, so the next would not apply it again.
    Step(0.1);
    GetAnimatorRegistry()->FrameUpdatePrepare();
    EXPECT_NEAR(animator->GetAvatarInput()->m_DeltaTime, 0.05f, 1e-6);
    EXPECT_EQ(animator->GetPendingPlaybackDelta(), 0.0f);
}
