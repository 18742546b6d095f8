// Audio clips over the kit's loopback device: their bytes and resource-image
// forms, load types and their sounds, the kit modes and creation records,
// and sample data in every format.
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <unistd.h>
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ReportCapture.h"

using namespace SoundKit;

namespace
{
// Gives each test its own audio manager on the loopback, a folder for the files it writes and a
// list of the clips it made. Blocks are 256 frames long, so MixLeft(2) returns 512 values.
struct ClipTest : public ::testing::Test
{
    void SetUp() override
    {
        UseLoopbackKit();
        holder = std::make_unique<AudioManagerHolder>();
        (*holder)->m_DSPBufferSize = 256;
        (*holder)->AwakeAfterLoad(kDidLoadFromDisk);
        folder = MakeTestFolder();
    }
    void TearDown() override
    {
        // Clips go before the manager, because their sounds belong to the system it holds.
        for (AudioClip* clip : clips)
            DestroyObjectNow(clip);
        holder.reset();
    }
    // Clips made here are destroyed in TearDown. A test that constructs one by hand has to add it
    // to the list itself.
    AudioClip* Clip(const std::vector<uint8_t>& bytes, int type, int loadType)
    {
        AudioClip* clip = MakeClip(bytes, type, loadType);
        clips.push_back(clip);
        return clip;
    }
    // Has libsndfile write the file and returns its bytes. Samples are interleaved, so their
    // number must be a multiple of the channels; the counter gives each file a name of its own.
    std::vector<uint8_t> Wav(const std::vector<float>& samples, int format = SF_FORMAT_PCM_16, int channels = 1)
    {
        return ReadBytes(WriteSoundFile(folder + "/clip" + std::to_string(files++) + ".wav", samples, channels,
                                        SF_FORMAT_WAV | format));
    }
    std::unique_ptr<AudioManagerHolder> holder;
    std::vector<AudioClip*> clips;
    std::string folder;
    int files = 0;
};

// Copies instead of casting, as the offset need not be aligned for a 32-bit read.
uint32_t Word(const dynamic_array<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
} // namespace

TEST_F(ClipTest, BytesAreTheNameFormatTypeFlagsLoadTypeAndThePaddedArray)
{
    AudioClip* clip = Clip({1, 2, 3, 4, 5}, 20, 1);
    // The fields get different values so that two swapped in the stream would be noticed.
    clip->SetStoredFormat(2, 20, true, false, 1);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*clip, bytes, 0));
    // "Clip" (4 + 4), format, type, two flags and padding, load type, count, 5 bytes and padding.
    ASSERT_EQ(bytes.size(), 8u + 4 + 4 + 4 + 4 + 4 + 8);
    // The name takes bytes 0 to 7, so the format is at 8, the type at 12, the flags at 16 and 17,
    // the load type at 20 and the count at 24. The data starts at 28, which puts its fifth byte at
    // 32, and three bytes of padding end the 36.
    EXPECT_EQ(Word(bytes, 8), 2u);
    EXPECT_EQ(Word(bytes, 12), 20u);
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[17], 0);
    EXPECT_EQ(Word(bytes, 20), 1u);
    EXPECT_EQ(Word(bytes, 24), 5u);
    EXPECT_EQ(bytes[32], 5);

    // Reads into a clip whose fields are all different, so a match can only come from the bytes.
    AudioClip* read = Clip({}, 0, 0);
    ASSERT_TRUE(ReadObjectFromMemory(*read, bytes, 0));
    EXPECT_EQ(read->GetFormat(), 2);
    EXPECT_EQ(read->GetType(), 20);
    EXPECT_EQ(read->GetLoadType(), 1);
    EXPECT_EQ(read->GetAudioDataSize(), 5u);

    TypeTree tree;
    BuildObjectTypeTree(*clip, tree, 0);
    EXPECT_EQ(tree.m_Version, 4);
    const TypeTree* format = TypeTree::FindNodeByPath(tree, "m_Format");
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(format->m_MetaFlag & 0x10);
    EXPECT_NE(TypeTree::FindNodeByPath(tree, "m_AudioData"), nullptr);
}

TEST_F(ClipTest, ByteArrayFromAResourceImageIsAViewAndAStreamedClipKeepsOnlyItsPlace)
{
    const std::string path = folder + "/level.res";
    const uint8_t image[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(image, 1, 8, f);
    std::fclose(f);
    ResourceImage res(path.c_str(), false);
    dynamic_array<uint8_t> stream;
    // Two little-endian words, size 3 and offset 4, stand where the array would be. They pick
    // image[4] to image[6], which are 5, 4 and 3.
    for (uint8_t b : {3, 0, 0, 0, 4, 0, 0, 0})
        stream.push_back(b);
    MemoryCacheReader reader(stream);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, stream.size());
    transfer.SetActiveResourceImage(&res);
    dynamic_array<uint8_t> bytes(kMemAudio);
    AudioClip::TransferReadByteArray(transfer, bytes);
    ASSERT_EQ(bytes.size(), 3u);
    // The array points into the image and owns nothing, so it must not be used after the image is
    // gone.
    EXPECT_FALSE(bytes.owns_data());
    EXPECT_EQ(bytes[0], 5);
    // Reading the array uses up the active image, so a later array is not looked up in it by
    // mistake.
    EXPECT_EQ(transfer.GetActiveResourceImage(), nullptr);

    // A load type 2 clip with the streamed image attached: size, offset, no bytes.
    AudioClip* clip = Clip({}, 0, 2);
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToMemory(*clip, written, 0));
    written.resize_uninitialized(written.size() - 4); // drop the empty array's count
    for (uint8_t b : {100, 0, 0, 0, 40, 0, 0, 0})
        written.push_back(b);
    // The place (offset 40, 100 bytes) lies inside the streamed file.
    const std::vector<uint8_t> streamedBytes(140, 0xEE);
    // 40 + 100 is exactly the file's length, so the place just fits.
    f = std::fopen((folder + "/level.resS").c_str(), "wb");
    std::fwrite(streamedBytes.data(), 1, streamedBytes.size(), f);
    std::fclose(f);
    ResourceImage streamed((folder + "/level.resS").c_str(), true);
    // Only the slot at index 2 is filled, and the clip takes its streamed path from there.
    ResourceImage* images[3] = {nullptr, nullptr, &streamed};
    MemoryCacheReader clipReader(written);
    StreamReadTransfer clipTransfer(0);
    clipTransfer.SetReader(clipReader, 0, written.size());
    clipTransfer.SetResourceImages(images);
    AudioClip* read = Clip({}, 0, 0);
    read->TransferRead(clipTransfer);
    // The transfer ends exactly at the last byte, so the size and the offset were read in place of
    // the count that was dropped.
    EXPECT_EQ(clipTransfer.Finish(), written.size());
    EXPECT_EQ(std::string(read->GetStreamedPath().c_str()), folder + "/level.resS");
    EXPECT_EQ(read->GetAudioDataSize(), 0u);
    // With no bytes in memory, the clip can only be opened as a stream.
    EXPECT_EQ(read->GetKitMode() & kModeCreateStream, kModeCreateStream);
}

TEST_F(ClipTest, KitModesAndCreationRecords)
{
    // The four modes share 0x0400804A and differ in what is added: 0x800 for load type 0, 0xA00
    // for types 9 and 13, 0x4000 more for type 13 alone, and 0x880 for type 14.
    struct Case
    {
        int type;
        int loadType;
        uint32_t mode;
    } cases[] = {
        {20, 0, 0x0400884A},         // decompressed from memory
        {13, 1, 0x0400804A | 0xA00 | 0x4000}, // compressed MPEG sample, accurate time
        {14, 1, 0x0400804A | 0x880}, // stream from memory
        {9, 1, 0x0400804A | 0xA00},
    };
    for (const Case& c : cases)
    {
        // Three bytes are no sound at all. That does not matter, since the mode and the record are
        // worked out from the clip's fields and the clip is never awoken.
        AudioClip* clip = Clip({1, 2, 3}, c.type, c.loadType);
        EXPECT_EQ(clip->GetKitMode(), c.mode) << c.type;
        CreateSoundExInfo info;
        clip->FillCreateInfo(info);
        EXPECT_EQ(info.length, 3u);
        EXPECT_EQ(info.suggestedsoundtype, c.type);
        EXPECT_EQ(info.userdata, clip);
    }
    // Not made by Clip(), so it has to be put on the list for TearDown to destroy it.
    AudioClip* user = AudioClip::ConstructInPlace(kMemBaseObject);
    clips.push_back(user);
    user->InitUserSound("made", 44100, 2, 44100, true, false);
    EXPECT_EQ(user->GetKitMode(), 0x04008052u | 0x400u);
    CreateSoundExInfo info;
    user->FillCreateInfo(info);
    // 44100 frames of two channels at 4 bytes a float. The kit's own length below must agree with
    // the record.
    EXPECT_EQ(info.length, 352800u);
    EXPECT_EQ(info.format, kFormatPcmFloat);
    EXPECT_NE(info.pcmreadcallback, nullptr);
    unsigned bytes = 0;
    ASSERT_NE(user->GetSound(), nullptr);
    user->GetSound()->getLength(&bytes, kTimeUnitPcmBytes);
    EXPECT_EQ(bytes, 352800u);
}

TEST_F(ClipTest, LoadTypeZeroDropsItsBytesAndReportsTheKitsFootprint)
{
    AudioClip* clip = Clip(Wav(Ramp16(500)), 0, 0);
    // The kit decodes the whole file here, after which the clip's copy of the bytes is no longer
    // needed and is freed.
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_NE(clip->GetSound(), nullptr);
    EXPECT_EQ(clip->GetAudioDataSize(), 0u);
    unsigned used = 0;
    clip->GetSound()->getMemoryInfo(~0u, ~0u, &used);
    EXPECT_EQ(clip->GetRuntimeMemorySize(), int(used));
    // 500 samples of 16 bits are 1000 bytes, the least the sound can take.
    EXPECT_GE(used, 1000u);
    // The clip was made with type 0, so the type reported now comes from the kit's sound.
    EXPECT_EQ(clip->GetType(), kSoundTypeWav);
    EXPECT_EQ(clip->GetFormat(), kFormatPcm16);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_EQ(clip->GetLengthInSamples(), 500);
    // 500 / 44100 is 0.01134 seconds; the expected 0.011 shows that the length is held in whole
    // milliseconds.
    EXPECT_NEAR(clip->GetLengthInSeconds(), 0.011f, 1e-6);
    // A clip whose awake was done on the loading thread is not made again.
    Sound* sound = clip->GetSound();
    clip->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(clip->GetSound(), sound);
}

TEST_F(ClipTest, CompressedMpegSharesOneSoundAndAnOggStreamGetsAnInstancePerChannel)
{
    const std::vector<float> tone(8000, 0.25f);
    const std::vector<uint8_t> mp3 =
        ReadBytes(WriteSoundFile(folder + "/tone.mp3", tone, 1, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    ASSERT_FALSE(mp3.empty());
    AudioClip* mpeg = Clip(mp3, 13, 1);
    mpeg->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_NE(mpeg->GetSound(), nullptr);
    EXPECT_FALSE(mpeg->IsStream());
    // Both channels play the one decoded-on-the-fly sample, so their sounds are the same and equal
    // to the clip's.
    SoundKit::Channel a = mpeg->CreateChannel(nullptr), b = mpeg->CreateChannel(nullptr);
    Sound *sa = nullptr, *sb = nullptr;
    a.getCurrentSound(&sa);
    b.getCurrentSound(&sb);
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(sa, mpeg->GetSound());

    const std::vector<uint8_t> ogg =
        ReadBytes(WriteSoundFile(folder + "/tone.ogg", tone, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    AudioClip* vorbis = Clip(ogg, 14, 1);
    vorbis->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_TRUE(vorbis->IsStream());
    // Loading opens the first instance. The first channel takes it, and only the second channel
    // needs another, so two channels make two instances and not three.
    EXPECT_EQ(vorbis->GetStreamInstanceCount(), 1u);
    // A stream from memory goes on reading the file's bytes, so the clip keeps them and counts
    // them on top of the kit's share.
    EXPECT_GT(vorbis->GetRuntimeMemorySize(), int(ogg.size()));
    SoundKit::Channel c = vorbis->CreateChannel(nullptr), d = vorbis->CreateChannel(nullptr);
    EXPECT_EQ(vorbis->GetStreamInstanceCount(), 2u);
    c.getCurrentSound(&sa);
    d.getCurrentSound(&sb);
    EXPECT_NE(sa, sb);
    // Both play, each from its own stream.
    c.setPaused(false);
    d.setPaused(false);
    const std::vector<float> left = holder->MixLeft(2);
    // The two streams of 0.25 add up to 0.5, while the MPEG channels were never unpaused and add
    // nothing. The tolerance is for Vorbis, which is lossy.
    EXPECT_NEAR(left[300], 0.5f, 0.02f);
}

TEST_F(ClipTest, StreamedClipOpensTheResourceFileAtItsOffsetAndSize)
{
    const std::vector<float> ramp = Ramp16(300);
    const std::vector<uint8_t> wav = Wav(ramp);
    const std::string path = folder + "/sharedassets0.assets.resS";
    // The sound between other assets' bytes.
    const std::vector<uint8_t> filler(64, 0xEE);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(filler.data(), 1, filler.size(), f);
    std::fwrite(wav.data(), 1, wav.size(), f);
    std::fwrite(filler.data(), 1, 32, f);
    std::fclose(f);

    AudioClip* clip = Clip({}, 0, 2);
    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToMemory(*clip, written, 0));
    // Cuts the count of the empty array, the last 4 bytes, to put the size and then the offset in
    // its place, low byte first.
    written.resize_uninitialized(written.size() - 4);
    for (uint32_t word : {uint32_t(wav.size()), 64u})
        for (int i = 0; i < 4; ++i)
            written.push_back(uint8_t(word >> (8 * i)));
    ResourceImage streamed(path.c_str(), true);
    ResourceImage* images[3] = {nullptr, nullptr, &streamed};
    MemoryCacheReader reader(written);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, written.size());
    transfer.SetResourceImages(images);
    clip->TransferRead(transfer);
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_NE(clip->GetSound(), nullptr);
    EXPECT_TRUE(clip->IsStream());
    EXPECT_EQ(clip->GetAudioDataSize(), 0u);
    unsigned streamBuffer = 0;
    (*holder)->GetSystem()->getStreamBufferSize(&streamBuffer, nullptr);
    // Nothing of the file stays in the clip, so all it accounts for is the kit's stream buffer.
    EXPECT_EQ(clip->GetRuntimeMemorySize(), int(streamBuffer));
    SoundKit::Channel channel = clip->CreateChannel(nullptr);
    channel.setPaused(false);
    const std::vector<float> left = holder->MixLeft(2);
    // The ramp ends at frame 300 and the rest of the two blocks must be silent, so the filler
    // behind the sound is not played.
    for (size_t i = 0; i < 512; ++i)
        ASSERT_NEAR(left[i], i < ramp.size() ? ramp[i] : 0.0f, 1e-6) << i;
}

TEST_F(ClipTest, MpegStreamAsksTheHardwareDecoderFirstThenDecodesInSoftware)
{
    const std::vector<uint8_t> mp3 = ReadBytes(
        WriteSoundFile(folder + "/tone.mp3", std::vector<float>(4000, 0.1f), 1, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
    Sound* refused = nullptr;
    CreateSoundExInfo direct;
    direct.length = unsigned(mp3.size());
    direct.suggestedsoundtype = kSoundTypeAudioQueue;
    // Asked directly, the loopback kit refuses the hardware decoder's type. The manager's call
    // below gets a sound all the same, which it can do only by trying again with another type.
    EXPECT_EQ((*holder)->GetSystem()->createSound(reinterpret_cast<const char*>(mp3.data()),
                                                  kModeOpenMemory | kModeCreateStream, &direct, &refused),
              kResultFormat);
    CreateSoundExInfo info;
    info.length = unsigned(mp3.size());
    info.suggestedsoundtype = kSoundTypeMpeg;
    Sound* sound = (*holder)->CreateSound(mp3.data(), kModeOpenMemory | kModeCreateStream, &info, false);
    ASSERT_NE(sound, nullptr);
    // The caller's record keeps the type it came with, although another one was tried first.
    EXPECT_EQ(info.suggestedsoundtype, kSoundTypeMpeg);
    EXPECT_EQ(info.audioqueuepolicy, 1);
    uint32_t mode = 0;
    sound->getMode(&mode);
    // The mask holds both loop bits, so the test also fails if the normal loop is on.
    EXPECT_EQ(mode & (kModeLoopOff | kModeLoopNormal), kModeLoopOff);
    // No clip owns this sound, so the test releases it itself.
    sound->release();
}

TEST_F(ClipTest, SampleDataConvertsEveryFormatAndSaturatesAtItsLimits)
{
    // A row names the file's format, the format the kit then holds, the integers expected in its
    // memory and the floats read back. Full scale is not symmetric: in 8 bits 1.0 would be 128,
    // saturates at 127 and reads back as 127/128, while -1.0 fits as -128.
    struct Case
    {
        int fileFormat;
        int clipFormat;
        // Signed values, also for the 8-bit file, whose samples are unsigned on disk. In the
        // 32-bit row the sign is turned round in memory and back again on reading, so 1.0 is held
        // as INT32_MIN and still reads as 1.0.
        int64_t stored[4]; // 1.0, -1.0, 0.5, -0.5
        float read[4];
    } cases[] = {
        {SF_FORMAT_PCM_U8, kFormatPcm8, {127, -128, 64, -64}, {127.0f / 128, -1.0f, 0.5f, -0.5f}},
        {SF_FORMAT_PCM_16, kFormatPcm16, {32767, -32768, 16384, -16384}, {32767.0f / 32768, -1.0f, 0.5f, -0.5f}},
        {SF_FORMAT_PCM_24, kFormatPcm24, {8388607, -8388608, 4194304, -4194304},
         {8388607.0f / 8388608, -1.0f, 0.5f, -0.5f}},
        {SF_FORMAT_PCM_32, kFormatPcm32, {INT32_MIN, INT32_MAX, -1073741824, 1073741824},
         {1.0f, -1.0f, 0.5f, -0.5f}},
        {SF_FORMAT_FLOAT, kFormatPcmFloat, {0, 0, 0, 0}, {1.0f, -1.0f, 0.5f, -0.5f}},
    };
    const float values[4] = {1.0f, -1.0f, 0.5f, -0.5f};
    for (const Case& c : cases)
    {
        AudioClip* clip = Clip(Wav(std::vector<float>(8, 0.0f), c.fileFormat), 0, 0);
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_EQ(clip->GetFormat(), c.clipFormat);
        // Writes four samples from the third on, so an offset that was ignored would show.
        clip->SetSampleData(values, 4, 2);
        void *p1, *p2;
        unsigned l1, l2;
        const int width = BitsOfFormat(c.clipFormat) / 8;
        // Looks at the kit's memory itself, because a conversion wrong in the same way in both
        // directions would pass a mere round trip. The lock counts in bytes: for 24 bits it starts
        // at 6 and covers 12.
        ASSERT_EQ(clip->GetSound()->lock(unsigned(2 * width), unsigned(4 * width), &p1, &p2, &l1, &l2), kResultOk);
        // Floats are left out here; their row has only zeros in the stored column, and the values
        // read back further down cover them.
        for (int i = 0; i < 4 && c.clipFormat != kFormatPcmFloat; ++i)
        {
            const uint8_t* at = static_cast<uint8_t*>(p1) + i * width;
            uint32_t raw = 0;
            // Puts the sample together low byte first, whatever its width.
            for (int b = 0; b < width; ++b)
                raw |= uint32_t(at[b]) << (8 * b);
            // Moves the sample's top bit to bit 31 and back, which copies the sign downwards: for
            // 24 bits the shift is 8, and 0x800000 becomes -8388608.
            const int64_t value = int64_t(int32_t(raw << (32 - 8 * width)) >> (32 - 8 * width));
            EXPECT_EQ(value, c.stored[i]) << c.clipFormat << " " << i;
        }
        clip->GetSound()->unlock(p1, p2, l1, l2);
        float back[4] = {};
        clip->GetSampleData(back, 4, 2);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(back[i], c.read[i]) << c.clipFormat << " " << i;
        // Into integers, what is not a number is silence and infinities saturate.
        if (c.clipFormat == kFormatPcmFloat)
            continue;
        const float odd[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
        clip->SetSampleData(odd, 3, 0);
        clip->GetSampleData(back, 3, 0);
        EXPECT_EQ(back[0], 0.0f) << c.clipFormat;
        EXPECT_FLOAT_EQ(back[1], c.read[0]) << c.clipFormat;
        EXPECT_FLOAT_EQ(back[2], c.read[1]) << c.clipFormat;
    }
}

TEST_F(ClipTest, ReadingPastTheEndWrapsToTheStartAndLongRequestsAreShortened)
{
    std::vector<float> ramp;
    for (int i = 0; i < 20; ++i)
        ramp.push_back(float(i) / 64.0f);
    AudioClip* clip = Clip(Wav(ramp), 0, 0);
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    float out[40] = {};
    // From sample 16 of 20, the ten values are samples 16 to 19 and then 0 to 5. Steps of 1/64 are
    // exact in 16 bits.
    clip->GetSampleData(out, 10, 16);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(out[i], ramp[size_t((16 + i) % 20)]) << i;

    ReportCapture reports;
    // Both calls ask for 30 of 20 samples and still do what fits. The reading warning names the
    // samples copied (20), the writing one those discarded (10).
    clip->GetSampleData(out, 30, 0);
    std::vector<float> many(30, 0.25f);
    clip->SetSampleData(many.data(), 30, 0);
    const std::string text = reports.Stop();
    EXPECT_NE(text.find("Data longer than the AudioClip: Clip. 20 sample(s) copied"), std::string::npos) << text;
    EXPECT_NE(text.find("Data too long to fit the audioclip: Clip. 10 sample(s) discarded"), std::string::npos);
    // Read before the write took effect, so it is still the ramp's last value; the next read sees
    // 0.25 from the first sample to the last.
    EXPECT_FLOAT_EQ(out[19], ramp[19]);
    clip->GetSampleData(out, 20, 0);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[19], 0.25f);
}

TEST_F(ClipTest, StreamsRefuseSampleDataAndAClipWithoutASoundIgnoresIt)
{
    // The bytes are a WAV, yet type 14 with load type 1 makes it a stream: the stored fields
    // decide, not the content.
    AudioClip* stream = Clip(Wav(Ramp16(100)), 14, 1);
    stream->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_TRUE(stream->IsStream());
    float data[4] = {};
    ReportCapture reports;
    stream->GetSampleData(data, 4, 0);
    stream->SetSampleData(data, 4, 0);
    // Without bytes there is nothing to make a sound from, so the calls below find none and do
    // nothing.
    AudioClip* empty = Clip({}, 0, 0);
    empty->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(empty->GetSound(), nullptr);
    empty->GetSampleData(data, 4, 0);
    empty->SetSampleData(data, 4, 0);
    EXPECT_EQ(empty->GetLengthInSamples(), 0);
    const std::string text = reports.Stop();
    EXPECT_EQ(reports.Count("Cannot get data from streamed sample"), 1) << text;
    EXPECT_EQ(reports.Count("Cannot set data on streamed sample"), 1);
    // Two reports in all, one for each call on the stream; the clip without a sound adds none.
    EXPECT_EQ(reports.Count("(Filename:"), 2);
}

// The kit holds a WAV's 16-bit samples although the clip's stored format
// says float: sample data goes by what the kit holds, and never past it.
TEST_F(ClipTest, SampleDataFollowsTheKitsFormatAndStaysInsideItsBuffer)
{
    std::vector<float> ramp;
    for (int i = 0; i < 40; ++i)
        ramp.push_back(float(i - 20) / 64.0f);
    AudioClip* clip = Clip(Wav(ramp, SF_FORMAT_PCM_16, 2), 0, 0);
    // The wrong format is given on purpose. At 4 bytes a float, 20 frames of two channels would
    // take 160 bytes, twice the 80 the kit holds.
    clip->SetStoredFormat(kFormatPcmFloat, 0, false, false, 0);
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(clip->GetLengthInSamples(), 20);
    ASSERT_EQ(clip->GetChannelCount(), 2);

    // 30 frames into 20: the warning, then exactly the 20 frames, as 16 bits.
    std::vector<float> written(60);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = float(int(i) - 30) / 128.0f;
    ReportCapture reports;
    // Counts are in frames, so 30 stand for the 60 values and the last 20 values are dropped.
    clip->SetSampleData(written.data(), 30, 0);
    EXPECT_NE(reports.Stop().find("Data too long to fit the audioclip: Clip. 10 sample(s) discarded"),
              std::string::npos);
    // The room behind the 40 values read is filled with 9, which must still be there afterwards.
    std::vector<float> back(60, 9.0f);
    clip->GetSampleData(back.data(), 20, 0);
    for (size_t i = 0; i < 40; ++i)
        ASSERT_FLOAT_EQ(back[i], written[i]) << i;
    EXPECT_EQ(back[40], 9.0f);
    void *p1, *p2;
    unsigned l1, l2;
    ASSERT_EQ(clip->GetSound()->lock(0, 80, &p1, &p2, &l1, &l2), kResultOk);
    EXPECT_EQ(l1, 80u); // 20 frames of two 16-bit values: all there is
    clip->GetSound()->unlock(p1, p2, l1, l2);

    // Offsets whose bytes pass 32 bits are refused, not wrapped round to the start.
    ReportCapture refused;
    std::vector<float> untouched(8, 9.0f);
    // 2^30 frames of 4 bytes are 2^32 bytes, which would be 0 in 32 bits and land on the first
    // frame. The write uses 9, so it would be seen there.
    clip->GetSampleData(untouched.data(), 4, 1 << 30);
    clip->SetSampleData(untouched.data(), 4, 1 << 30);
    EXPECT_EQ(refused.Count(AudioKitErrorText(kResultInvalidPosition)), 2) << refused.Stop();
    EXPECT_EQ(untouched[0], 9.0f);
    // The first frame still holds the value written before the refused calls.
    clip->GetSampleData(back.data(), 1, 0);
    EXPECT_FLOAT_EQ(back[0], written[0]);
}

// Values that are not finite numbers play and read back as 0, with a
// warning when the clip is loaded; a stream of them is silent there too.
TEST_F(ClipTest, NonFiniteSamplesOfAFloatWavBecomeSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // and values far past full scale clip, so the mix stays finite.
    const std::vector<float> samples = {0.25f, nan, inf, -inf, -0.25f, 0.5f, 3e38f, -3e38f};
    ReportCapture reports;
    AudioClip* sample = Clip(Wav(samples, SF_FORMAT_FLOAT), 0, 0);
    sample->AwakeAfterLoad(kDidLoadFromDisk);
    // The three are the NaN and the two infinities. The values of 3e38 are finite, so they are not
    // counted but limited to 1 and -1.
    EXPECT_NE(reports.Stop().find("The audio clip \"Clip\" holds 3 sample(s) that are not finite numbers; they play "
                                  "as silence"),
              std::string::npos);
    float back[8] = {};
    sample->GetSampleData(back, 8, 0);
    const float expected[8] = {0.25f, 0, 0, 0, -0.25f, 0.5f, 1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back[i], expected[i]) << i;
    // The same bytes again, now decoded while playing, must give the same eight values as the
    // sample.
    AudioClip* stream = Clip(Wav(samples, SF_FORMAT_FLOAT), 14, 1);
    stream->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_TRUE(stream->IsStream());
    for (AudioClip* clip : {sample, stream})
    {
        SoundKit::Channel channel = clip->CreateChannel(nullptr);
        channel.setPaused(false);
        const std::vector<float> left = holder->MixLeft(1);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(left[size_t(i)], expected[i]) << clip->IsStream() << " " << i;
        // Stopped here, or the sample would be mixed into the stream's block in the next round.
        channel.stop();
    }
}

// More channels than the kit mixes: a WAV of 1000 is refused with an error,
// and so is a script's clip of 2^27 (whose byte count would overflow) or of
// a rate or length the kit cannot hold; the clip is left without a sound.
TEST_F(ClipTest, ClipsWiderOrLongerThanTheKitMixesAreRefusedWithAnError)
{
    ReportCapture reports;
    // Four frames of 1000 channels: a valid file for libsndfile, so the refusal comes from the
    // width alone.
    AudioClip* wide = Clip(Wav(std::vector<float>(1000 * 4, 0.1f), SF_FORMAT_PCM_16, 1000), 0, 0);
    wide->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(wide->GetSound(), nullptr);
    EXPECT_EQ((*holder)->GetLastKitError(), kResultTooManyChannels);
    EXPECT_NE(reports.Stop().find("The audio clip \"Clip\" has more channels than the audio kit can mix (at most 16)"),
              std::string::npos);

    struct Case
    {
        int length, channels, frequency;
        const char* text;
    } cases[] = {
        {100, 1 << 27, 44100, "AudioClip.Create(\"user\"): 134217728 channel(s) at 44100 Hz are beyond what the audio kit can mix"},
        {100, 17, 44100, "17 channel(s) at 44100 Hz are beyond"},
        {100, 0, 44100, "0 channel(s) at 44100 Hz are beyond"},
        {100, 2, 0, "2 channel(s) at 0 Hz are beyond"},
        {100, 2, 1000000, "2 channel(s) at 1000000 Hz are beyond"},
        {1 << 30, 2, 44100, "AudioClip.Create(\"user\"): 1073741824 sample(s) of 2 channel(s) do not fit an audio clip"},
        {-5, 2, 44100, "-5 sample(s) of 2 channel(s) do not fit"},
        // Just under 4 GiB as a sample: past the kit's cap (a stream of it only counts its samples).
        {357913941, 3, 44100, "357913941 sample(s) of 3 channel(s) do not fit an audio clip (at most 33554432 bytes"},
    };
    for (const Case& c : cases)
    {
        AudioClip* user = AudioClip::ConstructInPlace(kMemBaseObject);
        // Listed before the call that fails, so a refused clip is destroyed as well.
        clips.push_back(user);
        ReportCapture refused;
        // Even channel counts are asked for as streams and odd ones as samples, so refusals of
        // both kinds are covered.
        EXPECT_FALSE(user->InitUserSound("user", c.length, c.channels, c.frequency, false, c.channels % 2 == 0));
        EXPECT_NE(refused.Stop().find(c.text), std::string::npos) << refused.Stop();
        EXPECT_EQ(user->GetSound(), nullptr);
        // A refused clip keeps none of the numbers it was given.
        EXPECT_EQ(user->GetChannelCount(), 0);
    }
    // A FLAC of silence that decodes past the kit's cap (a few kilobytes of
    // file): no sound, and one error that says why.
    const std::string longer = folder + "/longer.flac";
    // A frame of 8 channels at 3 bytes is 24 bytes. The length is rounded to whole blocks of 4096
    // frames, one more than fit: a cap of 33554432 bytes gives 342 blocks, or 1400832 frames,
    // which decode to 33619968 bytes.
    const int64_t frames = int64_t(kMaxSampleBytes / 24 / 4096 + 1) * 4096;
    ASSERT_TRUE(WriteSoundSilence(longer, frames, 8, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    ReportCapture tooLong;
    // The FLAC file is small, so the size of its bytes gives no warning; only what it decodes to
    // is too much.
    AudioClip* bomb = Clip(ReadBytes(longer), 0, 0);
    bomb->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(bomb->GetSound(), nullptr);
    EXPECT_EQ((*holder)->GetLastKitError(), kResultMemory);
    EXPECT_NE(tooLong.Stop().find("The audio clip \"Clip\" decodes to more samples than the audio kit holds in "
                                  "memory (at most 32 MB), or memory ran out; it has no sound"),
              std::string::npos)
        << tooLong.Stop();

    // The widest the kit takes is made.
    AudioClip* sixteen = AudioClip::ConstructInPlace(kMemBaseObject);
    clips.push_back(sixteen);
    // The upper edge of the width: 16 channels pass, where 17 were refused above.
    EXPECT_TRUE(sixteen->InitUserSound("sixteen", 100, 16, 44100, false, false));
    EXPECT_NE(sixteen->GetSound(), nullptr);
}
