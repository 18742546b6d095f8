// The authored sounds read back as the player reads them: inline clips and
// the one whose bytes are in the shared assets' "resS" file.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Tools/DataAuthoring/AuthorAudio.h"

// Each clip makes a round trip through memory: it is serialized to bytes, read into a fresh empty
// clip, woken, and compared with the row of the same index in the expected table. That table
// therefore has to stay in the order in which MakeAuthoredAudioClips returns its clips.
TEST(AuthoredAudio, ClipsReadBackInlineAndFromTheStreamedFile)
{
    UseLoopbackKit();
    AudioManagerHolder audio;
    // Set before AwakeAfterLoad, so the manager wakes with this buffer length. The tone check at
    // the end compares the same number of frames, 512.
    audio->m_DSPBufferSize = 512;
    audio->AwakeAfterLoad(kDidLoadFromDisk);
    const std::string resS = MakeTestFolder() + "/sharedassets0.assets.resS";
    const std::vector<Object*> made = MakeAuthoredAudioClips(resS);
    ASSERT_EQ(made.size(), 3u);
    ResourceImage streamed(resS.c_str(), true);
    ResourceImage* images[3] = {nullptr, nullptr, &streamed};
    struct Expected
    {
        const char* name;
        int samples;
        // Shutter's 11025 samples at 44100 Hz last 0.25 s, the length that also appears in the
        // decay of the tone's formula.
        int channels;
        bool stream;
    } expected[] = {{"Click", 3528, 1, false}, {"Music", 705600, 2, true}, {"Shutter", 11025, 1, true}};
    for (size_t i = 0; i < made.size(); ++i)
    {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToMemory(*made[i], bytes, 0));
        AudioClip* clip = MakeClip({}, 0, 0);
        MemoryCacheReader reader(bytes);
        StreamReadTransfer transfer(0);
        transfer.SetReader(reader, 0, bytes.size());
        transfer.SetResourceImages(images);
        clip->TransferRead(transfer);
        // The count read must equal the count written, so a field that is skipped or read at the
        // wrong width fails here even if the values checked below happen to match.
        EXPECT_EQ(transfer.Finish(), bytes.size());
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_STREQ(clip->GetName(), expected[i].name);
        EXPECT_EQ(clip->GetLengthInSamples(), expected[i].samples) << expected[i].name;
        EXPECT_EQ(clip->GetChannelCount(), expected[i].channels) << expected[i].name;
        EXPECT_EQ(clip->IsStream(), expected[i].stream) << expected[i].name;
        if (i == 2)
        {
            // The streamed tone, against its formula at 16 bits.
            SoundKit::Channel channel = clip->CreateChannel(nullptr);
            // The formula takes frame 0 as the start of the tone, so the channel is set running
            // before the first mix.
            channel.setPaused(false);
            const std::vector<float> left = audio.MixLeft(1);
            for (int f = 0; f < 512; ++f)
            {
                const float t = float(f) / 44100.0f;
                const float v = 0.5f * std::exp(-3.0f * t / 0.25f) * std::sin(2.0f * float(M_PI) * 880.0f * t);
                // The tolerance is one 16-bit step plus a little float rounding. At f = 441, t is
                // 0.01 s, so v is 0.5 * 0.887 * -0.951, about -0.42.
                ASSERT_NEAR(left[size_t(f)], v, 1.0 / 32768 + 1e-6) << f;
            }
        }
        DestroyObjectNow(clip);
        DestroyObjectNow(made[i]);
    }
}
