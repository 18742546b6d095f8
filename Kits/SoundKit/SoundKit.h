#pragma once
// The audio kit's stand-in: a software mixer over OpenAL Soft. Channels,
// channel groups and the master group are mixed in blocks of the DSP buffer
// length into one OpenAL streaming source with direct channels (a mixer
// thread on a playback device; the loopback device, its samples discarded,
// for the no-sound output). One stream thread decodes every stream and makes
// every PCM callback. Every operation returns a result code (0 = success).
//
// Mixing, per block: every channel is summed into its channel group, each
// group's sum is scaled by the group's volume, passed through the group's DSP
// units (in the order they were added) and summed into the parent group; the
// master group's result is the output. A group whose head DSP was
// disconnected from its outputs (and everything below it) is not heard and its
// DSP units are not run; its channels still advance. DSP read callbacks run on
// the mixer thread without the kit's lock: a group's unit gets the group's
// block at the output's channel count, its output already holding the input,
// so a callback that writes nothing passes the sound through. A DSP played
// alone on a channel gets a silent input of the output's channel count and its
// output is the channel's sound. Releasing a DSP waits for its running
// callback; a bypassed unit is skipped. Units outlive System::close (they are
// taken out of every group and channel) and System::release (releasing one
// then only frees it).
//
// 3D (System::update, on the caller's thread; the mixer uses the last
// update's values), against listener 0 with u the unit vector from the
// listener to the channel and right = up x forward:
// - gain: the rolloff callback at the distance;
// - pan: the linear law, the far side falling from 1 to 0 as the placed pan
//   p = u . right goes from 0 to 1; the channel's 2D pan and p are blended by
//   the pan level (0 flat, 1 fully placed);
// - spread s (degrees): the two sides of a multichannel sound are placed at
//   the azimuth a of u, left at a - s/2 and right at a + s/2 (pan
//   sin(angle) times u's horizontal length): 0 puts both at the source, 180
//   one on each side, 360 both opposite it; a mono sound is one point, so the
//   spread does not change it; the placed sides are blended with the flat
//   routing by the pan level;
// - Doppler: with c = 340 x distance factor units per second and
//   k = doppler scale x the channel's Doppler level, the listener's speed
//   towards the channel vl = k (listener velocity . u) and the channel's speed
//   away from the listener vs = k (channel velocity . u), each held to
//   [-0.9c, 0.9c], the channel is heard at frequency x (c + vl) / (c + vs).
// No cone. Negative frequencies play a sample backwards (a stream forwards at
// the magnitude); a sample that runs below its start ends or, looping, wraps.
// At frequency 0 a channel, sample or stream, holds its place. A stream's
// position may be set like a sample's: it decodes from there (the decoder's
// seek, or reading forward from its start).
// What it does not do: no reverb (channels' reverb properties are stored
// only), no recording, no hardware decoder (sound type 24 answers
// kResultFormat).
#include <cstddef>
#include <cstdint>

namespace SoundKit
{
typedef int Result;
enum : int
{
    kResultOk = 0,
    kResultAlreadyLocked = 1,
    kResultBadCommand = 2,
    kResultChannelAlloc = 3,
    kResultDriverFailure = 4,
    kResultFileBad = 5,
    kResultFileEof = 6,
    kResultFileNotFound = 7,
    kResultInitialization = 8,
    kResultInitialized = 9,
    kResultInternal = 10,
    kResultInvalidParam = 11,
    kResultMemory = 12,
    kResultNotReady = 13,
    kResultOutputCreateBuffer = 14,
    kResultOutputFormat = 15,
    kResultOutputInit = 16,
    kResultSpeakerMode = 17,
    kResultUnsupported = 18,
    kResultSubsounds = 19,
    kResultVersion = 20,
    kResultOutputDriverCall = 21,
    kResultPlugin = 22,
    kResultReentered = 23,
    kResultTooManyChannels = 24,
    kResultFormat = 25, // the data's format is not supported
    kResultStreamDecode = 26,
    kResultNeedsSoftware = 27,
    kResultNoDrivers = 28,
    kResultOutputAllocated = 29,
    kResultDspConnection = 30,
    kResultDspNotFound = 31,
    kResultDspRunning = 32,
    kResultChannelGroup = 33,
    kResultCallback = 34,
    kResultInvalidFloat = 35,
    kResultInvalidHandle = 36, // also a channel whose sound has ended
    kResultInvalidPosition = 37,
    kResultInvalidSpeaker = 38,
    kResultNotFound = 39,
    kResultUpdate = 40,
    kResultInjected = 41, // a failure asked for by a test
    kResultCount = 42
};
// The kit's text for a result: "No errors." for 0, "Unknown error." for a
// code outside the table. kResultPlugin answers for a library of the kit's
// that did not load or lacks an entry: its text is then the reason, "The
// audio kit's library libsndfile.so.1 did not load: ...".
const char* ResultText(Result result);

// Sound and channel modes.
enum : uint32_t
{
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kModeLoopBidi = 0x4,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateCompressedSample = 0x200,
    kModeOpenUser = 0x400,
    kModeOpenMemory = 0x800,
    kModeAccurateTime = 0x4000,
    kModeMpegSearch = 0x8000,
    kModeUnicode = 0x1000000,
    kMode3DCustomRolloff = 0x4000000,
    kModeOpenMemoryPoint = 0x10000000,
};

// Sound types (what the encoded data is).
enum : int
{
    kSoundTypeUnknown = 0,
    kSoundTypeMpeg = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeUser = 19,
    kSoundTypeWav = 20,
    kSoundTypeAudioQueue = 24, // the phone's hardware decoder: not here
};
// Sample formats: signed PCM of 8, 16, 24, 32 bits, 32-bit float.
enum : int
{
    kFormatNone = 0,
    kFormatPcm8 = 1,
    kFormatPcm16 = 2,
    kFormatPcm24 = 3,
    kFormatPcm32 = 4,
    kFormatPcmFloat = 5,
};
int BitsOfFormat(int format);

// The widest and fastest sound the mixer takes; a sound's PCM bytes must
// also fit a 32-bit count. Larger ones are refused when they are made.
enum : int
{
    kMaxSoundChannels = 16,
    kMaxSoundFrequency = 192000,
};
// A sample (decoded whole when made, or filled by its callback) holds at
// most this many bytes of PCM, about three minutes of 16-bit stereo at
// 44100 Hz; a larger one is refused with kResultMemory. Longer sounds play
// as streams.
constexpr uint64_t kMaxSampleBytes = uint64_t(32) << 20;
// Every value the mixer takes in (samples, streams, units' output) is a
// finite number within this magnitude: what is not a number is silence,
// the rest is clipped, so no sound or unit can make the mix non-finite.
constexpr float kMaxMixInput = 16.0f;
float ContainMixInput(float value);

// Speaker modes: 0 raw, 1 mono, 2 stereo, 3 quad, 4 surround (5 channels),
// 5 5.1, 6 7.1, 7 matrix-encoded stereo.
int ChannelsOfSpeakerMode(int mode);

enum : int
{
    kOutputAutoDetect = 0,
    kOutputNoSound = 2,
};
enum : uint32_t
{
    kInitProfileEnable = 0x20,
};
enum : uint32_t
{
    kTimeUnitMs = 1,
    kTimeUnitPcm = 2,
    kTimeUnitPcmBytes = 4,
    kTimeUnitRawBytes = 8,
};
enum : int
{
    kDelayDspClockStart = 1,
    kDelayDspClockEnd = 2,
};
enum : int
{
    kSystemCallbackDeviceListChanged = 0,
};

class System;
class Sound;
class ChannelGroup;
class Dsp;

// What a DSP read callback is given: the unit and its user data.
struct DspState
{
    Dsp* instance = nullptr;
    void* plugindata = nullptr;
};
// length frames of inChannels interleaved floats in, as many out.
typedef Result (*DspReadCallback)(DspState* state, float* inBuffer, float* outBuffer, unsigned length, int inChannels,
                                  int outChannels);
struct DspDescription
{
    char name[32] = {};
    int channels = 0; // 0: as many as its input
    DspReadCallback read = nullptr;
    void* userdata = nullptr;
};

typedef void* (*AllocCallback)(unsigned size, unsigned type);
typedef void* (*ReallocCallback)(void* pointer, unsigned size, unsigned type);
typedef void (*FreeCallback)(void* pointer, unsigned type);
typedef Result (*SystemCallback)(System* system, int type, void* data1, void* data2);
typedef float (*RolloffCallback)(void* channelUserData, float distance);
typedef Result (*PcmReadCallback)(Sound* sound, void* data, unsigned length);
typedef Result (*PcmSetPositionCallback)(Sound* sound, int subsound, unsigned position, unsigned unit);

// The extended creation record; fields left 0 take the data's own values.
struct CreateSoundExInfo
{
    int cbsize = sizeof(CreateSoundExInfo);
    unsigned length = 0;     // bytes of memory data, of a file range, or of user data
    unsigned fileoffset = 0; // where a file's range starts
    int numchannels = 0;
    int defaultfrequency = 0;
    int format = 0;
    unsigned decodebuffersize = 0;
    int suggestedsoundtype = 0;
    PcmReadCallback pcmreadcallback = nullptr;
    PcmSetPositionCallback pcmsetposcallback = nullptr;
    void* userdata = nullptr;
    int audioqueuepolicy = 0; // 0 hardware or software, 1 software only
};

struct Vector
{
    float x, y, z;
};

// A channel's send to the reverb: stored only, since no reverb is mixed.
struct ReverbChannelProperties
{
    int direct = 0;
    int room = 0; // -10000 silences the send
    unsigned flags = 0;
    int connectionPoint = 0;
};

// A channel: a slot and its generation. A channel whose sound has ended, or
// whose slot was reused, answers kResultInvalidHandle.
class Channel
{
public:
    Channel() = default;
    Channel(System* system, uint32_t index, uint32_t generation)
        : m_System(system), m_Index(index), m_Generation(generation)
    {
    }
    bool IsNull() const { return m_System == nullptr; }
    bool operator==(const Channel& o) const
    {
        return m_System == o.m_System && m_Index == o.m_Index && m_Generation == o.m_Generation;
    }

    Result stop();
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    Result setPan(float pan);
    Result setMute(bool mute);
    Result setPriority(int priority);
    Result setDelay(int kind, unsigned hi, unsigned lo);
    Result getDelay(int kind, unsigned* hi, unsigned* lo);
    Result setPosition(unsigned position, unsigned unit);
    Result getPosition(unsigned* position, unsigned unit);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result set3DPanLevel(float level);
    Result set3DDopplerLevel(float level);
    Result set3DSpread(float angle);
    Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    Result set3DConeOrientation(const Vector* orientation);
    Result get3DAttributes(Vector* position, Vector* velocity);
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
    Result get3DPanLevel(float* level);
    Result get3DSpread(float* angle);
    Result get3DDopplerLevel(float* level);
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties);
    Result isPlaying(bool* playing);
    Result getCurrentSound(Sound** sound);
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode);
    Result setUserData(void* data);
    Result getUserData(void** data);

    uint32_t Index() const { return m_Index; }
    uint32_t Generation() const { return m_Generation; }

private:
    System* m_System = nullptr;
    uint32_t m_Index = 0;
    uint32_t m_Generation = 0;
};

class ChannelGroup
{
public:
    Result release();
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result addGroup(ChannelGroup* child);
    Result getParentGroup(ChannelGroup** parent);
    Result getName(char* name, int length);
    // The head DSP stands for the group's own mix; disconnecting its outputs
    // silences the group until it is added to a parent again.
    Result getDSPHead(Dsp** dsp);
    // Appends the unit to the group's chain; it must be connected nowhere.
    Result addDSP(Dsp* dsp);

    // The kit's own record.
    struct GroupState* m_State = nullptr;
};

class Dsp
{
public:
    // Waits for a running read callback; then the handle is gone.
    Result release();
    // Takes the unit out of the group chain or the channel it is in.
    Result remove();
    Result disconnectAll(bool inputs, bool outputs);
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result setUserData(void* data);
    Result getUserData(void** data);
    // Tests: the group the unit is in (null when none) and whether a channel plays it.
    Result getGroup(ChannelGroup** group);
    Result isPlayedAlone(bool* alone);

    // The kit's own record.
    struct DspUnit* m_State = nullptr;
};

class Sound
{
public:
    Result release();
    // A sample's bytes [offset, offset + length): one span, or two when the
    // range runs past the end (the second from the start). An offset outside
    // the sound, or a stream, is refused.
    Result lock(unsigned offset, unsigned length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2);
    Result unlock(void* ptr1, void* ptr2, unsigned len1, unsigned len2);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    Result getLength(unsigned* length, unsigned unit);
    Result getFormat(int* type, int* format, int* channels, int* bits);
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode);
    Result getUserData(void** data);
    Result setUserData(void* data);
    Result getMemoryInfo(unsigned memoryBits, unsigned eventBits, unsigned* used);
    // A sample's decoded values that were not finite numbers; they play,
    // and read back, as 0. Streams count none.
    Result getNonFiniteSampleCount(unsigned* count);

    // The kit's own record.
    struct SoundState* m_State = nullptr;
};

class System
{
public:
    Result getNumDrivers(int* count);
    Result getDriver(int* driver);
    Result setDriver(int driver);
    Result getDriverCaps(int driver, unsigned* caps, int* minFrequency, int* maxFrequency, int* speakerMode);
    Result setOutput(int output);
    Result getOutput(int* output);
    Result setSpeakerMode(int mode);
    Result getSpeakerMode(int* mode);
    Result setDSPBufferSize(unsigned length, int buffers);
    Result getDSPBufferSize(unsigned* length, int* buffers);
    Result getSoftwareFormat(int* sampleRate, int* outputChannels, int* maxInputChannels);
    Result init(int maxChannels, uint32_t flags, void* platformData);
    Result setStreamBufferSize(unsigned size, unsigned unit);
    Result getStreamBufferSize(unsigned* size, unsigned* unit);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale);
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up);
    Result get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);
    Result getMasterChannelGroup(ChannelGroup** group);
    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* info, Sound** sound);
    Result createDSP(const DspDescription* description, Dsp** dsp);
    Result playSound(int channelIndex, Sound* sound, bool paused, Channel* channel);
    // A channel whose sound is the unit's output; asked for its current sound
    // it answers kResultNotFound.
    Result playDSP(int channelIndex, Dsp* dsp, bool paused, Channel* channel);
    Result getDSPClock(unsigned* hi, unsigned* lo);
    Result getChannelsPlaying(int* count);
    Result update();
    Result close();
    Result release();
    // Ends the mixer and stream threads and nothing else (the way out of the
    // process); close still frees the rest.
    Result stopThreads();

    // Tests: mixes one block when the system was started with manual mixing
    // and hands back what OpenAL rendered (frames x output channels floats,
    // out may be null). Fails with kResultBadCommand otherwise.
    Result mixBlock(float* out, unsigned* frames);

    // Tests: the channel groups made and not yet released (the master not
    // counted); close frees whatever is left.
    Result getChannelGroupCount(int* count);

    // Tests: the device-list callback, as the kit makes it on a device change.
    Result raiseDeviceListChanged();

    struct SystemState* State() { return m_State; }

private:
    friend Result System_Create(System** system);
    System() = default;
    struct SystemState* m_State = nullptr;
};

Result Memory_Initialize(void* pool, int length, AllocCallback alloc, ReallocCallback realloc, FreeCallback free,
                         unsigned typeMask);
Result System_Create(System** system);
Result Debug_SetLevel(int level);
// Opens the kit's output library and finds the machine's playback devices,
// as a system's first driver count does, and opens the library the usual
// clips decode with, as the first such clip does; each once a process. For
// a thread beside a start, ahead of its audio: a system's driver count made
// meanwhile waits for the probe, and a failure is kept for what needs the
// library.
void PrepareAhead();

// Test controls. Drivers stand in for the machine's playback devices; with
// manual mixing the kit opens the loopback device and mixes only through
// System::mixBlock. A failure set for an operation answers kResultInjected
// on its nth call (0 = the next one) and is then cleared.
struct TestDriver
{
    int speakerMode = 2;
    uint32_t refusedSpeakerModes = 0; // bit per mode
};
struct TestConfiguration
{
    bool manualMixing = false;
    bool overrideDrivers = false;
    int driverCount = 0;
    TestDriver drivers[4];
    // A library opened instead of the kit's own (a missing one, say), when it
    // is first needed: set before then.
    const char* openAlLibrary = nullptr;
    const char* sndfileLibrary = nullptr;
    const char* mpg123Library = nullptr;
};
void SetTestConfiguration(const TestConfiguration& configuration);
void ResetTestConfiguration();
void FailOperation(const char* operation, int nth, Result result = kResultInjected);
} // namespace SoundKit
