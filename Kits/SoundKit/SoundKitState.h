#pragma once
// The audio kit's inner records, shared by its source files.
#include <AL/al.h>
#include <AL/alc.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Kits/SoundKit/SoundKit.h"
#include "Kits/SoundKit/SoundKitDecoders.h"

namespace SoundKit
{
// Kit memory: every large block comes from the callbacks of Memory_Initialize.
void* KitAllocate(size_t size);
void KitFree(void* pointer);
// A test's injected failure for the operation, when one is due.
bool TakeInjectedFailure(const char* operation, Result& result);
// The test controls in force.
TestConfiguration CurrentTest();

struct DspUnit
{
    Dsp handle;
    struct SystemState* system = nullptr;
    DspState callbackState;
    DspReadCallback read = nullptr;
    int channels = 0;
    std::atomic<bool> bypass{false};
    struct GroupState* group = nullptr; // the chain it is in
    struct GroupState* headOf = nullptr; // a group's head DSP
    uint32_t channelIndex = 0, channelGeneration = 0; // the channel that plays it alone, when playedAlone
    bool playedAlone = false;
    // Under the system's DSP mutex: blocks of the mixer that will run it.
    int inUse = 0;
    std::atomic<bool> released{false};
};

struct GroupState // a channel group
{
    ChannelGroup handle;
    struct SystemState* system = nullptr;
    std::string name;
    float volume = 1.0f;
    GroupState* parent = nullptr;
    std::vector<GroupState*> children;
    DspUnit head;
    bool connected = true; // the head's output reaches the parent
    std::vector<DspUnit*> units;
    int planIndex = -1; // the mixer's, under the system lock
};

struct SoundState
{
    Sound handle;
    struct SystemState* system = nullptr;
    uint32_t mode = 0;
    int type = kSoundTypeUnknown;
    int format = kFormatNone;
    int channels = 0;
    int bits = 0;
    int frequency = 0;
    uint64_t frames = 0;
    void* userData = nullptr;
    bool stream = false;
    // A sample's PCM (kit memory); a compressed sample also counts its encoded bytes.
    uint8_t* pcm = nullptr;
    size_t pcmBytes = 0;
    size_t encodedBytes = 0;
    // A stream: its decoder or its callbacks, and the decoded floats ahead of
    // the channel. Guarded by the system's stream mutex.
    std::unique_ptr<Decoder> decoder;
    ByteSource source;
    std::vector<uint8_t> memoryCopy;
    PcmReadCallback readCallback = nullptr;
    PcmSetPositionCallback setPositionCallback = nullptr;
    std::vector<float> fifo;
    size_t fifoRead = 0;
    size_t wanted = 0; // frames the mixer waits for
    bool endOfData = false;
    // The decoder's place, and where its data was found to end (0: not yet):
    // the mixer takes that as the stream's length.
    uint64_t decodedTo = 0;
    uint64_t dataEnd = 0;
    bool loop = false;
    bool busy = false; // a callback on it is running
    // A seek the stream thread applies before its next read (play: frame 0).
    bool seekRequested = false;
    uint64_t seekFrame = 0;
    // A sample's decoded values that were not finite numbers (stored as 0).
    unsigned nonFiniteSamples = 0;
};

struct ChannelState
{
    uint32_t generation = 1;
    bool active = false;
    SoundState* sound = nullptr; // null for a channel that plays a DSP
    DspUnit* dsp = nullptr;
    GroupState* group = nullptr;
    float volume = 1.0f;
    float pan = 0.0f;
    float frequency = 44100.0f;
    bool paused = false;
    bool mute = false;
    uint32_t mode = 0;
    double position = 0.0; // frames of the sound
    uint64_t delayStart = 0;
    uint64_t delayEnd = 0;
    void* userData = nullptr;
    // 3D: stored by the channel calls, the gain from the rolloff callback.
    Vector position3D = {};
    Vector velocity3D = {};
    Vector coneOrientation = {0, 0, 1};
    float minDistance = 1.0f, maxDistance = 10000.0f;
    float panLevel = 1.0f, dopplerLevel = 1.0f, spread = 0.0f;
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    ReverbChannelProperties reverb;
    float gain3D = 1.0f; // distance gain of the last update
    float pan3D = 0.0f;  // left-right of the listener at the last update
    float spreadPan3D[2] = {0.0f, 0.0f}; // a multichannel sound's two sides
    float doppler3D = 1.0f; // frequency factor of the last update
};

struct ListenerState
{
    Vector position = {}, velocity = {};
    Vector forward = {0, 0, 1}, up = {0, 1, 0};
};

struct SystemState
{
    System* system = nullptr;
    // Channel generations go on rising over a close and a new start, so a
    // handle from before never names a channel of the new start.
    uint32_t generationFloor = 0;
    std::recursive_mutex lock;
    bool initialized = false;
    int output = kOutputAutoDetect;
    int driver = 0;
    int speakerMode = 2;
    unsigned dspLength = 1024;
    int dspBuffers = 4;
    int sampleRate = 44100;
    int maxInputChannels = 6;
    unsigned streamBufferSize = 16384;
    unsigned streamBufferUnit = kTimeUnitRawBytes;
    SystemCallback callback = nullptr;
    RolloffCallback rolloff = nullptr;
    float doppler = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    ListenerState listener[4];
    GroupState master;
    std::set<GroupState*> groups;
    std::set<SoundState*> sounds;
    std::vector<ChannelState> channels;
    std::set<DspUnit*> units;
    uint64_t dspClock = 0;
    // Guards the units' inUse counts; released units wait on it.
    std::mutex dspMutex;
    std::condition_variable dspIdle;
    bool pendingDeviceChange = false;

    // Output.
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    bool manualMixing = false;
    bool renderLoopback = false;
    std::thread mixer;
    std::atomic<bool> stopMixer{false};
    std::vector<float> mixBuffer;
    // The loopback context of the no-sound output is made by the mixer
    // thread as it starts; a failure there is given by the next update.
    std::atomic<int> deferredOutputResult{0};
    std::vector<std::vector<float>> groupMix; // the mixer's, one per heard group

    // The stream thread.
    std::thread streamThread;
    std::mutex streamMutex;
    std::condition_variable streamWake;
    std::condition_variable streamDone;
    std::vector<SoundState*> streamRequests;
    std::vector<std::pair<SoundState*, std::vector<uint8_t>*>> sampleRequests;
    bool stopStreams = false;
    bool streamWorking = false;

    int OutputChannels() const { return ChannelsOfSpeakerMode(speakerMode); }
};

// Makes the group's head DSP stand for the group.
void InitGroupHead(GroupState& group);
// The live channel of a handle, or null (ended, reused or out of range).
ChannelState* LiveChannel(SystemState* s, uint32_t index, uint32_t generation);
// Ends every channel that plays the sound.
void StopChannelsOf(SystemState& s, SoundState* sound);
// Resets and activates the asked channel (a free one for a negative or too high index) in the
// master group; null when none is free. Its index is written to `index`.
ChannelState* TakeChannel(SystemState& s, int channelIndex, size_t& index);
void FreeSound(SoundState* sound);
// Takes the unit out of its group chain or its channel; under the system lock.
void DetachUnit(SystemState& s, DspUnit& unit);
// Marks the units as run by the mixer's block, and clears them afterwards.
void HoldUnits(SystemState& s, const std::vector<DspUnit*>& units);
void LetGoUnits(SystemState& s, const std::vector<DspUnit*>& units);

// The stream thread (SoundKitMixer.cpp).
void StartStreamThread(SystemState& s);
void StopStreamThread(SystemState& s);
// Fills the user sample's bytes through its read callback on the stream thread.
Result FillUserSample(SystemState& s, SoundState& sound);
// Brings every listed stream to its wanted frames (or its end) and waits.
void TopUpStreams(SystemState& s, const std::vector<SoundState*>& streams);
// Moves a stream to the frame (0 on play); the stream thread applies it
// before its next read.
void SeekStream(SoundState& sound, uint64_t frame);
// Takes up to frames from the stream's decoded floats; fewer at its end. A
// peek leaves them to be taken again. finished: the data has ended (not a
// seek still to be made, nor a decoder behind).
size_t TakeStreamFrames(SystemState& s, SoundState& sound, float* out, size_t frames, bool peek, bool& finished);
// Waits until no callback runs on the sound and drops its requests.
void ForgetStreamSound(SystemState& s, SoundState& sound);

// Mixing and output (SoundKitMixer.cpp). OpenOutput is OpenOutputDevice,
// then OpenOutputContext.
Result OpenOutput(SystemState& s);
Result OpenOutputDevice(SystemState& s);
Result OpenOutputContext(SystemState& s);
void CloseOutput(SystemState& s);
void MixOneBlock(SystemState& s, float* rendered);
// The mixed blocks the output device has still to play; -1 when it cannot say.
int OutputBlocksWaiting(SystemState& s);
// The 3D channels' distance gains and pans (SoundKitSystem.cpp).
void Update3DChannels(SystemState& s);
} // namespace SoundKit
