// The audio kit's system object, channel groups, channels and sounds.
#include <AL/alext.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include "Kits/SoundKit/SoundKitLibraries.h"
#include "Kits/SoundKit/SoundKitState.h"
#include "Runtime/Utilities/UTF8.h"

namespace SoundKit
{
namespace
{
// ResultText indexes this table with the Result value itself, so the texts must stay in the order
// of the enumerators. A missing entry would still compile and leave a null pointer at the end of
// the table.
const char* const kResultTexts[kResultCount] = {
    "No errors.",
    "The sound is already locked.",
    "The operation cannot be carried out in the current state.",
    "No free channel: every channel is in use.",
    "The audio output driver failed.",
    "The file is damaged or not in the expected form.",
    "The end of the data was reached while more was expected.",
    "The file was not found.",
    "The output could not be initialized.",
    "The system was already initialized.",
    "An internal error occurred.",
    "A parameter is not valid.",
    "Not enough memory.",
    "The operation needs an initialized system.",
    "The output buffer could not be created.",
    "The output does not support the format.",
    "The output failed to start.",
    "The speaker mode is not supported by the output.",
    "The operation is not supported.",
    "The sound has no sub-sounds.",
    "The version does not match.",
    "A call to the output driver failed.",
    "A plug-in failed.",
    "The operation was re-entered from a callback.",
    "Too many channels were asked for.",
    "The data's format is not supported.",
    "The stream could not be decoded.",
    "The operation needs software mixing.",
    "There is no audio driver.",
    "The output is already allocated.",
    "The DSP connection failed.",
    "The DSP unit was not found.",
    "The DSP unit is running.",
    "The channel group failed.",
    "A callback failed.",
    "A value is not a valid floating-point number.",
    "The handle is not valid (an ended channel, or a released object).",
    "The position is outside the sound.",
    "The speaker is not valid.",
    "The item was not found.",
    "The update failed.",
    "A failure asked for by a test.",
};

// The allocator that KitAllocate and KitFree go through; null members mean the C heap. A block
// must go back through the pair it came from, so the callbacks have to be set before the first
// allocation and not swapped while blocks are live.
struct MemoryCallbacks
{
    AllocCallback alloc = nullptr;
    ReallocCallback realloc = nullptr;
    FreeCallback free = nullptr;
} g_Memory;

// Guards both g_Test and g_Failures, which the threads that call into the kit read while a test
// may be changing them.
std::mutex g_TestLock;
TestConfiguration g_Test;
// One failure waiting to happen. nth is how many more calls of the operation still pass before the
// failing one: 0 fails the very next call.
struct InjectedFailure
{
    int nth;
    Result result;
};
// Keyed by the operation's name, so an operation has at most one failure pending, and asking for
// another replaces it.
std::map<std::string, InjectedFailure> g_Failures;

// The machine's playback devices that open, found once; ALSA's and OpenAL
// Soft's own messages are silenced while probing.
struct DriverList
{
    std::vector<std::string> names;
    std::once_flag probed; // PrepareAhead may probe from another thread
} g_Drivers;

// Fills g_Drivers.names on the first call and does nothing on later ones. call_once makes a second
// thread wait until the list is complete, and nothing changes it afterwards, so it can be read
// without a lock once this returns. Call it only after OpenAlReady has succeeded, since it goes
// through the loaded OpenAL calls.
void ProbeDrivers()
{
    std::call_once(g_Drivers.probed, [] {
        const OpenAlCalls& al = Al();
        // The extension's list is preferred where it is present; the basic device list is the
        // fallback.
        const char* list = al.alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT")
                               ? al.alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER)
                               : al.alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
        // OpenAL returns the names back to back, each ending in a zero, with an empty name closing
        // the list. For "A", "B" the pointer steps by 2 to "B", by 2 again to the empty name, and
        // stops. A null list gives no names.
        for (const char* name = list; name != nullptr && *name != 0; name += std::strlen(name) + 1)
            if (ALCdevice* device = al.alcOpenDevice(name))
            {
                // A device that does not open is left out, so a driver index counts the usable
                // devices and may differ from the place in OpenAL's own list.
                g_Drivers.names.push_back(name);
                al.alcCloseDevice(device);
            }
    });
}

// The common first step of the System methods. An injected failure is looked up before the state
// is tested, so it is used up even on a handle without a state. Callers write "if (Result r =
// Check(...))", which relies on kResultOk being zero.
Result Check(SystemState* s, const char* operation)
{
    Result injected;
    if (TakeInjectedFailure(operation, injected))
        return injected;
    return s != nullptr ? kResultOk : kResultInvalidHandle;
}

// The text must end in a zero unit; there is no length to stop at.
std::string Utf16ToUtf8(const uint16_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
    {
        uint32_t c = *text;
        // Joins a surrogate pair into one code point and steps over its second half. D83D DE00
        // gives 10000 + (3D << 10) + 200 = 1F600, all in hex. Reading text[1] stays inside the
        // text, because the current unit is not the terminator. A lone surrogate is passed on as
        // it is.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (*++text - 0xDC00);
        AppendUtf8(out, c);
    }
    return out;
}
} // namespace

// Makes the group's head a channel-like object whose handle leads to the head and from there back
// to the group. It copies group.system, so that must be set first, and it stores addresses inside
// the group, so the group must not be moved or copied afterwards.
void InitGroupHead(GroupState& group)
{
    group.head.system = group.system;
    group.head.handle.m_State = &group.head;
    group.head.headOf = &group;
}

// Picks a slot for a new sound and resets it. A channelIndex in range is taken even while it is
// playing, which cuts off what it played; any other value, such as -1, asks for the first idle
// slot. The caller holds the system's lock.
ChannelState* TakeChannel(SystemState& s, int channelIndex, size_t& index)
{
    // The size serves as the "nothing found" mark, since no slot has that index.
    index = s.channels.size();
    if (channelIndex >= 0 && size_t(channelIndex) < s.channels.size())
        index = size_t(channelIndex);
    else
        for (size_t i = 0; i < s.channels.size(); ++i)
            if (!s.channels[i].active)
            {
                index = i;
                break;
            }
    if (index == s.channels.size())
        return nullptr;
    ChannelState& c = s.channels[index];
    // The generation has to survive the reset below, and raising it makes handles to the slot's
    // earlier use stale. A slot at 5 becomes 6, and a Channel that still carries 5 gets null from
    // LiveChannel.
    const uint32_t generation = c.generation + 1;
    c = ChannelState();
    c.generation = generation;
    c.active = true;
    c.group = &s.master;
    return &c;
}

// Turns the index and generation kept in a Channel handle back into its state, or null when the
// sound has ended, the slot was taken again or the system was closed, which empties the list. The
// pointer is good only while the lock is held, as the slot may be reused after that.
ChannelState* LiveChannel(SystemState* s, uint32_t index, uint32_t generation)
{
    if (s == nullptr || index >= s->channels.size())
        return nullptr;
    ChannelState& c = s->channels[index];
    return c.active && c.generation == generation ? &c : nullptr;
}

// Clearing active is enough to end the handles too: LiveChannel refuses an idle slot whatever its
// generation. The slot can be taken again at once.
void StopChannelsOf(SystemState& s, SoundState* sound)
{
    for (ChannelState& c : s.channels)
        if (c.active && c.sound == sound)
            c.active = false;
}

// The samples came from KitAllocate and go back through KitFree, apart from the state, which is an
// ordinary C++ object. The caller has to take the sound out of the system's set and make sure no
// channel still plays it.
void FreeSound(SoundState* sound)
{
    if (sound->pcm != nullptr)
        KitFree(sound->pcm);
    delete sound;
}

void* KitAllocate(size_t size)
{
    return g_Memory.alloc != nullptr ? g_Memory.alloc(unsigned(size), 0) : std::malloc(size);
}

// Null is dropped here, so an installed callback is not called with it.
void KitFree(void* pointer)
{
    if (pointer == nullptr)
        return;
    if (g_Memory.free != nullptr)
        g_Memory.free(pointer, 0);
    else
        std::free(pointer);
}

// Tells whether this call of the operation should fail, and with what result. It counts down one
// pending failure and removes it when it strikes, so each request fails exactly one call.
bool TakeInjectedFailure(const char* operation, Result& result)
{
    std::lock_guard<std::mutex> guard(g_TestLock);
    auto it = g_Failures.find(operation);
    if (it == g_Failures.end())
        return false;
    // With nth at 2 the first call sees 2 and passes, the second sees 1 and passes, and the third
    // sees 0 and fails.
    if (it->second.nth-- > 0)
        return false;
    result = it->second.result;
    g_Failures.erase(it);
    return true;
}

// For a plug-in failure the library's own reason is more telling than the table's general text, so
// it is used when there is one. A value outside the table gets a fixed text instead of reading
// past its end.
const char* ResultText(Result result)
{
    if (result == kResultPlugin)
        if (const char* reason = LibraryFailure())
            return reason;
    return result >= 0 && result < kResultCount ? kResultTexts[result] : "Unknown error.";
}

// Indexed by speaker mode: mode 1 has one channel, mode 5 six, mode 6 eight. A mode outside 0 to 7
// counts as stereo.
int ChannelsOfSpeakerMode(int mode)
{
    static const int kChannels[] = {2, 1, 2, 4, 5, 6, 8, 2};
    return mode >= 0 && mode < 8 ? kChannels[mode] : 2;
}

void SetTestConfiguration(const TestConfiguration& configuration)
{
    std::lock_guard<std::mutex> guard(g_TestLock);
    g_Test = configuration;
}

// Drops the pending failures together with the settings, so that one test's leftovers cannot
// strike in the next.
void ResetTestConfiguration()
{
    std::lock_guard<std::mutex> guard(g_TestLock);
    g_Test = TestConfiguration();
    g_Failures.clear();
}

// The operation must be spelled exactly as the code that checks it spells it, for example
// "createSystem" or a System method's name. An unknown name is kept but matches nothing.
void FailOperation(const char* operation, int nth, Result result)
{
    std::lock_guard<std::mutex> guard(g_TestLock);
    g_Failures[operation] = {nth, result};
}

// Returns a copy, so a caller can read several settings without the lock and have them agree with
// each other. The methods below take it once per call for that reason.
TestConfiguration CurrentTest()
{
    std::lock_guard<std::mutex> guard(g_TestLock);
    return g_Test;
}

Result Memory_Initialize(void*, int, AllocCallback alloc, ReallocCallback realloc, FreeCallback free, unsigned)
{
    // Both or neither: with only one of them set, memory from one allocator would be given back to
    // the other. Two nulls go back to the C heap.
    if ((alloc == nullptr) != (free == nullptr))
        return kResultInvalidParam;
    g_Memory = {alloc, realloc, free};
    return kResultOk;
}

Result Debug_SetLevel(int)
{
    return kResultOk;
}

// Builds the handle and its state and links them both ways. The system is not yet initialized, so
// output, speaker mode and buffer sizes can still be chosen before init. On failure the caller's
// pointer is left as it was.
Result System_Create(System** system)
{
    if (system == nullptr)
        return kResultInvalidParam;
    Result injected;
    if (TakeInjectedFailure("createSystem", injected))
        return injected;
    System* created = new System();
    created->m_State = new SystemState();
    created->m_State->system = created;
    created->m_State->master.system = created->m_State;
    created->m_State->master.name = "master";
    created->m_State->master.handle.m_State = &created->m_State->master;
    // Has to follow the line that sets master.system, which the head copies.
    InitGroupHead(created->m_State->master);
    *system = created;
    return kResultOk;
}

namespace
{
// Decodes a sample into kit memory: no more frames than the file states
// (when it states a length it can vouch for, else than it holds, counted
// first) and no more bytes than the kit's cap, refused before any memory is
// taken when the length is over it.
Result DecodeSample(Decoder& decoder, SoundState& sound)
{
    // Bytes in one frame, a sample for every channel: 16-bit stereo has 2 * 2 = 4. The cap is then
    // worked out in whole frames, which keeps the product of length and frameBytes below within
    // kMaxSampleBytes.
    const uint64_t frameBytes = uint64_t(sound.channels) * uint64_t(sound.bits / 8);
    const uint64_t most = kMaxSampleBytes / frameBytes;
    uint64_t length = decoder.Format().frames;
    // Counting needs to go no further than one frame past the cap, as that already settles the
    // test below.
    if (length == 0)
        length = decoder.CountFrames(most + 1);
    if (length > most)
        return kResultMemory;
    // At least one byte is asked for, so that null means a failed allocation and not an empty
    // sample.
    uint8_t* pcm = static_cast<uint8_t*>(KitAllocate(size_t(std::max<uint64_t>(length * frameBytes, 1))));
    if (pcm == nullptr)
        return kResultMemory;
    uint64_t frames = 0;
    // Decodes in pieces of up to 4096 frames: 10000 frames take 4096, 4096 and 1808. A read of 0
    // ends the loop early when the data stops short of the stated length.
    while (frames < length)
    {
        const uint64_t n = decoder.ReadPcm(pcm + frames * frameBytes, std::min<uint64_t>(length - frames, 4096));
        if (n == 0)
            break;
        frames += n;
    }
    sound.pcm = pcm;
    // The count that was really decoded, not the stated one, so a file cut short becomes a shorter
    // sample and the unfilled end of the buffer is not played.
    sound.frames = frames;
    sound.pcmBytes = size_t(frames * frameBytes);
    sound.nonFiniteSamples = unsigned(std::min<uint64_t>(decoder.NonFiniteSamples(), UINT32_MAX));
    return kResultOk;
}
} // namespace

// Gets the slow first steps done before they are needed: probing opens each device once, and a
// later getNumDrivers or init finds the list ready. Real devices are left alone when a test
// supplies its own drivers.
void PrepareAhead()
{
    if (!CurrentTest().overrideDrivers && OpenAlReady())
        ProbeDrivers();
    SndfileReady();
}

// ---------------------------------------------------------------------------
// System

Result System::getNumDrivers(int* count)
{
    if (Result r = Check(m_State, "getNumDrivers"))
        return r;
    // A test's driver count stands in for the machine's, and then OpenAL need not be there at all.
    const TestConfiguration test = CurrentTest();
    if (test.overrideDrivers)
        *count = test.driverCount;
    else
    {
        // This result lets ResultText give the library's own reason for not loading.
        if (!OpenAlReady())
            return kResultPlugin;
        ProbeDrivers();
        *count = int(g_Drivers.names.size());
    }
    return kResultOk;
}

Result System::getDriver(int* driver)
{
    if (Result r = Check(m_State, "getDriver"))
        return r;
    *driver = m_State->driver;
    return kResultOk;
}

Result System::setDriver(int driver)
{
    if (Result r = Check(m_State, "setDriver"))
        return r;
    // Starts at 0 and stays there when getNumDrivers fails, so every index is then refused as
    // invalid.
    int count = 0;
    getNumDrivers(&count);
    if (driver < 0 || driver >= count)
        return kResultInvalidParam;
    m_State->driver = driver;
    return kResultOk;
}

// Reports the same caps and frequency range for each driver; only the speaker mode can differ, and
// only under a test configuration. The index is not checked: an unknown driver gets the defaults
// and kResultOk. Null outputs are skipped.
Result System::getDriverCaps(int driver, unsigned* caps, int* minFrequency, int* maxFrequency, int* speakerMode)
{
    if (Result r = Check(m_State, "getDriverCaps"))
        return r;
    const TestConfiguration test = CurrentTest();
    int mode = 2;
    // Only the first four overridden drivers have a mode of their own; later ones report mode 2.
    if (test.overrideDrivers && driver >= 0 && driver < test.driverCount && driver < 4)
        mode = test.drivers[driver].speakerMode;
    if (caps != nullptr)
        *caps = 0;
    if (minFrequency != nullptr)
        *minFrequency = 8000;
    if (maxFrequency != nullptr)
        *maxFrequency = 192000;
    if (speakerMode != nullptr)
        *speakerMode = mode;
    return kResultOk;
}

Result System::setOutput(int output)
{
    if (Result r = Check(m_State, "setOutput"))
        return r;
    // init reads the output once to choose what to open, so a change after that is refused until
    // the system is closed.
    if (m_State->initialized)
        return kResultInitialized;
    m_State->output = output;
    return kResultOk;
}

Result System::getOutput(int* output)
{
    if (Result r = Check(m_State, "getOutput"))
        return r;
    *output = m_State->output;
    return kResultOk;
}

Result System::setSpeakerMode(int mode)
{
    if (Result r = Check(m_State, "setSpeakerMode"))
        return r;
    if (m_State->initialized)
        return kResultInitialized;
    const TestConfiguration test = CurrentTest();
    const int driver = m_State->driver;
    if (mode < 0 || mode > 7 || mode == 4)
        return kResultSpeakerMode; // five channels have no OpenAL layout
    // Bit n of the mask refuses mode n: a mask of 0x40 refuses mode 6, as 1 << 6 is 0x40.
    if (test.overrideDrivers && driver < test.driverCount && driver < 4 &&
        (test.drivers[driver].refusedSpeakerModes & (1u << mode)) != 0)
        return kResultSpeakerMode;
    m_State->speakerMode = mode;
    return kResultOk;
}

Result System::getSpeakerMode(int* mode)
{
    if (Result r = Check(m_State, "getSpeakerMode"))
        return r;
    *mode = m_State->speakerMode;
    return kResultOk;
}

Result System::setDSPBufferSize(unsigned length, int buffers)
{
    if (Result r = Check(m_State, "setDSPBufferSize"))
        return r;
    if (m_State->initialized)
        return kResultInitialized;
    // The length is in frames per block, and the count is how many blocks the mixer keeps queued
    // on a device. Longer or more blocks delay the sound; fewer leave less slack when the mixer is
    // late.
    if (length == 0 || length > 16384 || buffers < 2)
        return kResultInvalidParam;
    m_State->dspLength = length;
    m_State->dspBuffers = buffers;
    return kResultOk;
}

Result System::getDSPBufferSize(unsigned* length, int* buffers)
{
    if (Result r = Check(m_State, "getDSPBufferSize"))
        return r;
    if (length != nullptr)
        *length = m_State->dspLength;
    if (buffers != nullptr)
        *buffers = m_State->dspBuffers;
    return kResultOk;
}

Result System::getSoftwareFormat(int* sampleRate, int* outputChannels, int* maxInputChannels)
{
    if (Result r = Check(m_State, "getSoftwareFormat"))
        return r;
    if (sampleRate != nullptr)
        *sampleRate = m_State->sampleRate;
    if (outputChannels != nullptr)
        *outputChannels = m_State->OutputChannels();
    if (maxInputChannels != nullptr)
        *maxInputChannels = m_State->maxInputChannels;
    return kResultOk;
}

// Checks everything that can be refused cheaply, then sets up the channels, opens the output and
// starts the stream thread and last the mixer, which uses all of these. An error return leaves
// initialized false.
Result System::init(int maxChannels, uint32_t, void*)
{
    if (Result r = Check(m_State, "init"))
        return r;
    SystemState& s = *m_State;
    if (s.initialized)
        return kResultInitialized;
    if (maxChannels <= 0 || maxChannels > 4093)
        return kResultInvalidParam;
    // Needed for the no-sound output and for manual mixing too, as both are still opened through
    // OpenAL below.
    if (!OpenAlReady())
        return kResultPlugin;
    const TestConfiguration test = CurrentTest();
    // Fixed here for the whole session: with manual mixing no mixer thread is started, and blocks
    // are made by mixBlock instead.
    s.manualMixing = test.manualMixing;
    // The no-sound output plays on no device, so a machine without any can still use it.
    if (!test.overrideDrivers && s.output != kOutputNoSound)
    {
        ProbeDrivers();
        if (g_Drivers.names.empty())
            return kResultNoDrivers;
    }
    s.channels.assign(size_t(maxChannels), ChannelState());
    // Starts above every generation used before the last close, so handles kept from an earlier
    // session do not match. With a floor of 7 the slots start at 8, and the first sound played in
    // one gets 9.
    for (ChannelState& c : s.channels)
        c.generation = s.generationFloor + 1;
    s.dspClock = 0;
    // The no-sound output cannot be refused once its device is open, and its
    // context costs tens of milliseconds of fresh memory: the mixer makes it.
    const bool deferContext = !s.manualMixing && s.output == kOutputNoSound;
    if (Result r = deferContext ? OpenOutputDevice(s) : OpenOutput(s))
        return r;
    StartStreamThread(s);
    s.initialized = true;
    // Reset before the mixer starts; done later, it could wipe out the error the thread has just
    // stored.
    s.deferredOutputResult = kResultOk;
    if (!s.manualMixing)
    {
        // close and stopThreads leave the flag set, and a mixer started with it set would end at
        // once.
        s.stopMixer = false;
        s.mixer = std::thread([&s, deferContext] {
            // init has already returned by the time this fails, so the result is kept for the next
            // update to hand over.
            if (deferContext)
                s.deferredOutputResult = OpenOutputContext(s);
            // Paced by the output: the loopback (which nothing plays) by the
            // clock, a device by its queue, topped up to the buffer count
            // whenever it has played a block, so the mix follows the device's
            // own rate: the clock's would drift from it, starving it or
            // piling up blocks.
            auto next = std::chrono::steady_clock::now();
            // The time one block lasts: 1024 frames at 48000 Hz take 21333 microseconds. The
            // product needs 64 bits, since 16384 * 1000000 does not fit in 32.
            const auto block = std::chrono::microseconds(int64_t(s.dspLength) * 1000000 / s.sampleRate);
            while (!s.stopMixer)
            {
                // A negative count, whether set here for the loopback or returned for the device,
                // selects pacing by the clock.
                const int waiting = s.renderLoopback ? -1 : OutputBlocksWaiting(s);
                if (waiting < 0)
                {
                    MixOneBlock(s, nullptr);
                    // Counting from the last deadline and not from now keeps the time spent mixing
                    // out of the period, and a late block is made up by shorter sleeps after it.
                    next += block;
                    std::this_thread::sleep_until(next);
                }
                else if (waiting < s.dspBuffers)
                {
                    // No sleep follows, so the loop refills the queue block by block until it is
                    // full.
                    MixOneBlock(s, nullptr);
                    // Keeps the deadline current, so that a switch to clock pacing does not start
                    // with a burst of blocks for time already played.
                    next = std::chrono::steady_clock::now();
                }
                else
                    std::this_thread::sleep_for(block / 4);
            }
        });
    }
    return kResultOk;
}

Result System::setStreamBufferSize(unsigned size, unsigned unit)
{
    if (Result r = Check(m_State, "setStreamBufferSize"))
        return r;
    // Only these four units can measure a stream's buffer, and an empty buffer could not feed one.
    if (size == 0 || (unit != kTimeUnitRawBytes && unit != kTimeUnitMs && unit != kTimeUnitPcm &&
                      unit != kTimeUnitPcmBytes))
        return kResultInvalidParam;
    m_State->streamBufferSize = size;
    m_State->streamBufferUnit = unit;
    return kResultOk;
}

Result System::getStreamBufferSize(unsigned* size, unsigned* unit)
{
    if (Result r = Check(m_State, "getStreamBufferSize"))
        return r;
    if (size != nullptr)
        *size = m_State->streamBufferSize;
    if (unit != nullptr)
        *unit = m_State->streamBufferUnit;
    return kResultOk;
}

Result System::setCallback(SystemCallback callback)
{
    if (Result r = Check(m_State, "setCallback"))
        return r;
    // Called by raiseDeviceListChanged; null turns the notice off.
    m_State->callback = callback;
    return kResultOk;
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    if (Result r = Check(m_State, "set3DRolloffCallback"))
        return r;
    // Called from Update3DChannels for each active 3D channel at a finite distance. Null means
    // full gain at any distance.
    m_State->rolloff = callback;
    return kResultOk;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    if (Result r = Check(m_State, "set3DSettings"))
        return r;
    // These take effect at the next update, where Update3DChannels works out the channels again.
    m_State->doppler = dopplerScale;
    m_State->distanceFactor = distanceFactor;
    m_State->rolloffScale = rolloffScale;
    return kResultOk;
}

Result System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    if (Result r = Check(m_State, "get3DSettings"))
        return r;
    *dopplerScale = m_State->doppler;
    *distanceFactor = m_State->distanceFactor;
    *rolloffScale = m_State->rolloffScale;
    return kResultOk;
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    if (Result r = Check(m_State, "set3DListenerAttributes"))
        return r;
    if (listener < 0 || listener >= 4)
        return kResultInvalidParam;
    // Held so that an update on another thread cannot see a listener half changed. Null pointers
    // leave that part as it was. Four listeners can be stored, but Update3DChannels hears from
    // number 0 alone.
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    ListenerState& l = m_State->listener[listener];
    if (position != nullptr)
        l.position = *position;
    if (velocity != nullptr)
        l.velocity = *velocity;
    if (forward != nullptr)
        l.forward = *forward;
    if (up != nullptr)
        l.up = *up;
    return kResultOk;
}

Result System::get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up)
{
    if (Result r = Check(m_State, "get3DListenerAttributes"))
        return r;
    if (listener < 0 || listener >= 4)
        return kResultInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    const ListenerState& l = m_State->listener[listener];
    if (position != nullptr)
        *position = l.position;
    if (velocity != nullptr)
        *velocity = l.velocity;
    if (forward != nullptr)
        *forward = l.forward;
    if (up != nullptr)
        *up = l.up;
    return kResultOk;
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    if (Result r = Check(m_State, "getMasterChannelGroup"))
        return r;
    if (!m_State->initialized)
        return kResultNotReady;
    *group = &m_State->master.handle;
    return kResultOk;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    if (Result r = Check(m_State, "createChannelGroup"))
        return r;
    if (!m_State->initialized)
        return kResultNotReady;
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    // The system owns the group through s.groups, and close deletes it, so the pointer given out
    // is good no longer than that. A new group starts as a child of the master.
    GroupState* created = new GroupState();
    created->system = m_State;
    created->name = name != nullptr ? name : "";
    created->handle.m_State = created;
    // Relies on created->system, set above.
    InitGroupHead(*created);
    created->parent = &m_State->master;
    m_State->master.children.push_back(created);
    m_State->groups.insert(created);
    *group = &created->handle;
    return kResultOk;
}

// Makes a sound from the caller's own PCM description, from memory or from a file, and either
// decodes it whole or keeps its decoder for streaming. The state stays in a unique_ptr until the
// end, so an early return deletes it and close does not see a half-made sound. The handle lives
// inside the state and keeps its address when the pointer is released.
Result System::createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* info, Sound** out)
{
    if (Result r = Check(m_State, "createSound"))
        return r;
    if (out == nullptr)
        return kResultInvalidParam;
    *out = nullptr;
    SystemState& s = *m_State;
    if (!s.initialized)
        return kResultNotReady;
    // Stands in for a missing info, so the code below can read ex without testing for null.
    CreateSoundExInfo none;
    const CreateSoundExInfo& ex = info != nullptr ? *info : none;
    auto sound = std::make_unique<SoundState>();
    sound->system = &s;
    sound->handle.m_State = sound.get();
    sound->mode = mode;
    sound->userData = ex.userdata;
    sound->stream = (mode & kModeCreateStream) != 0;

    if ((mode & kModeOpenUser) != 0)
    {
        // Zero channels or a format without a sample size would also make the division for frames
        // below divide by zero.
        if (ex.numchannels <= 0 || ex.defaultfrequency <= 0 || BitsOfFormat(ex.format) == 0)
            return kResultInvalidParam;
        if (Result r = CheckSoundShape(ex.numchannels, ex.defaultfrequency))
            return r;
        sound->type = kSoundTypeUser;
        sound->format = ex.format;
        sound->bits = BitsOfFormat(ex.format);
        sound->channels = ex.numchannels;
        sound->frequency = ex.defaultfrequency;
        // Rounds down to whole frames: 10 bytes of 16-bit stereo are 2 frames, and the last 2
        // bytes are dropped.
        sound->frames = ex.length / (size_t(sound->channels) * size_t(sound->bits / 8));
        sound->readCallback = ex.pcmreadcallback;
        sound->setPositionCallback = ex.pcmsetposcallback;
        if (!sound->stream)
        {
            if (uint64_t(ex.length) > kMaxSampleBytes)
                return kResultMemory;
            // Worked out from the frames and not from ex.length, so the buffer holds whole frames
            // only: 8 bytes for the 10 above.
            sound->pcmBytes = size_t(sound->frames) * sound->channels * (sound->bits / 8);
            sound->pcm = static_cast<uint8_t*>(KitAllocate(std::max<size_t>(sound->pcmBytes, 1)));
            if (sound->pcm == nullptr)
                return kResultMemory;
            // Gives the bytes a defined value wherever the fill below does not write.
            std::memset(sound->pcm, 0, sound->pcmBytes);
            if (Result r = FillUserSample(s, *sound))
            {
                // Deleting the state does not give the samples back; FreeSound has to do the same
                // by hand.
                KitFree(sound->pcm);
                return r;
            }
        }
    }
    else
    {
        if (nameOrData == nullptr)
            return kResultInvalidParam;
        ByteSource source;
        if ((mode & (kModeOpenMemory | kModeOpenMemoryPoint)) != 0)
        {
            // Bare memory has no end of its own, so the caller must state its length. For a file
            // the length may stay 0.
            if (ex.length == 0)
                return kResultInvalidParam;
            // A stream from memory reads the caller's bytes as it plays: keep a copy.
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(nameOrData);
            if (sound->stream || (mode & kModeCreateCompressedSample) != 0)
            {
                // The source has to point at the copy, not at the caller's bytes, which may be
                // gone by the time they are read.
                sound->memoryCopy.assign(bytes, bytes + ex.length);
                bytes = sound->memoryCopy.data();
            }
            source.memory = bytes;
            source.memoryLength = ex.length;
        }
        else
        {
            source.path = (mode & kModeUnicode) != 0 ? Utf16ToUtf8(reinterpret_cast<const uint16_t*>(nameOrData))
                                                     : std::string(nameOrData);
            // Offset and length let a sound be one part of a larger file.
            source.fileOffset = ex.fileoffset;
            source.fileLength = ex.length;
        }
        std::unique_ptr<Decoder> decoder;
        if (Result r = OpenDecoder(source, ex.suggestedsoundtype, decoder))
            return r;
        const DecodedFormat& f = decoder->Format();
        sound->type = f.type;
        sound->format = f.format;
        sound->bits = BitsOfFormat(f.format);
        sound->channels = f.channels;
        sound->frequency = f.frequency;
        sound->frames = f.frames;
        sound->source = source;
        if (sound->stream)
        {
            // A stream's place runs round at its length: the one its headers
            // give, corrected where its data ends as it plays (none given:
            // found there). Decoding it through here would cost its whole
            // length before it starts.
            if (sound->frames > UINT32_MAX)
                return kResultFormat;
            // The stream thread and SeekStream go on reading from it; a sample's decoder ends with
            // this block instead.
            sound->decoder = std::move(decoder);
        }
        else
        {
            // A sample: decoded whole. A compressed sample keeps its encoded bytes too.
            if (Result r = DecodeSample(*decoder, *sound))
                return r;
            sound->encodedBytes = sound->memoryCopy.size();
            if ((mode & kModeCreateCompressedSample) == 0)
                sound->memoryCopy.clear();
        }
    }
    // Taken only now, so a long decode above does not hold up the mixer or other callers.
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // From here on the system's set owns the sound, and close frees it.
    SoundState* made = sound.release();
    s.sounds.insert(made);
    *out = &made->handle;
    return kResultOk;
}

Result System::playSound(int channelIndex, Sound* sound, bool paused, Channel* channel)
{
    if (Result r = Check(m_State, "playSound"))
        return r;
    SystemState& s = *m_State;
    if (!s.initialized)
        return kResultNotReady;
    if (sound == nullptr || channel == nullptr)
        return kResultInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    SoundState* state = sound->m_State;
    // Only sounds in this system's own set are accepted, so one made by another system is refused.
    if (s.sounds.count(state) == 0)
        return kResultInvalidHandle;
    // A stream feeds one channel: playing it again takes it from the old one.
    if (state->stream)
        StopChannelsOf(s, state);
    // The old channel of a stream was stopped first, so its slot can be taken here even when all
    // the others are busy.
    size_t index = 0;
    ChannelState* taken = TakeChannel(s, channelIndex, index);
    if (taken == nullptr)
        return kResultChannelAlloc;
    ChannelState& c = *taken;
    // Read after TakeChannel has raised it, so the handle matches the slot's new use.
    const uint32_t generation = c.generation;
    c.sound = state;
    // Playback starts at the sound's own rate. Rate, pause and mode belong to the channel, so each
    // channel playing the same sample can change its own.
    c.frequency = float(state->frequency);
    c.paused = paused;
    c.mode = state->mode;
    if (state->stream)
        SeekStream(*state, 0);
    *channel = Channel(this, uint32_t(index), generation);
    return kResultOk;
}

Result System::getDSPClock(unsigned* hi, unsigned* lo)
{
    if (Result r = Check(m_State, "getDSPClock"))
        return r;
    // The clock is 64 bits wide and handed out in two halves; the lock makes both come from the
    // same moment. A clock of 0x100000005 gives hi 1 and lo 5.
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    *hi = unsigned(m_State->dspClock >> 32);
    *lo = unsigned(m_State->dspClock);
    return kResultOk;
}

Result System::getChannelsPlaying(int* count)
{
    if (Result r = Check(m_State, "getChannelsPlaying"))
        return r;
    // Paused channels are counted too, since pausing leaves a channel active.
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    *count = int(std::count_if(m_State->channels.begin(), m_State->channels.end(),
                               [](const ChannelState& c) { return c.active; }));
    return kResultOk;
}

namespace
{
Vector Sub(const Vector& a, const Vector& b)
{
    return Vector{a.x - b.x, a.y - b.y, a.z - b.z};
}
float DotOf(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

// 3D channels against listener 0, on the caller's thread (the formulas are
// in SoundKit.h). The mixer uses what the last update left.
void Update3DChannels(SystemState& s)
{
    // Held for the whole pass, including the calls to the rolloff callback. The mutex is
    // recursive, so a callback can call methods that lock it on the same thread.
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const ListenerState& l = s.listener[0];
    // The cross product of up and forward: up (0, 1, 0) and forward (0, 0, 1) give right (1, 0,
    // 0). The axes need not have unit length; the lengths are divided out below.
    Vector right{l.up.y * l.forward.z - l.up.z * l.forward.y, l.up.z * l.forward.x - l.up.x * l.forward.z,
                 l.up.x * l.forward.y - l.up.y * l.forward.x};
    const float rightLength = std::sqrt(DotOf(right, right));
    const float forwardLength = std::sqrt(DotOf(l.forward, l.forward));
    // 340 metres per second in the game's units: a distanceFactor of 100 gives 34000.
    const float speedOfSound = 340.0f * s.distanceFactor;
    for (ChannelState& c : s.channels)
    {
        if (!c.active || (c.mode & kMode3D) == 0)
            continue;
        const Vector offset = Sub(c.position3D, l.position);
        const float distance = std::sqrt(DotOf(offset, offset));
        // Neutral values first, because the early exits below skip the rest. A source exactly at
        // the listener keeps a centred pan and its own pitch.
        c.pan3D = 0.0f;
        c.spreadPan3D[0] = c.spreadPan3D[1] = 0.0f;
        c.doppler3D = 1.0f;
        // A source or listener at no finite place is out of hearing: no
        // distance, direction or speed follows from it.
        if (!std::isfinite(distance))
        {
            c.gain3D = 0.0f;
            continue;
        }
        c.gain3D = s.rolloff != nullptr ? s.rolloff(c.userData, distance) : 1.0f;
        // There is no direction to a source at distance 0, and the next line would divide by it.
        // The gain is already set.
        if (distance <= 0.0f)
            continue;
        const Vector u{offset.x / distance, offset.y / distance, offset.z / distance};
        // A zero forward, or an up parallel to it, gives no right-hand side; the pan then stays
        // centred.
        if (rightLength > 0.0f && forwardLength > 0.0f)
        {
            // Both are cosines: a source straight to the right has side 1 and ahead 0, one behind
            // has side 0 and ahead -1.
            const float side = DotOf(u, right) / rightLength, ahead = DotOf(u, l.forward) / forwardLength;
            c.pan3D = std::clamp(side, -1.0f, 1.0f);
            // How much of the direction lies in the listener's plane. It falls to 0 for a source
            // straight above, which draws both edges to the centre.
            const float horizontal = std::sqrt(side * side + ahead * ahead);
            // The spread is a full angle in degrees, so dividing by 360 gives half of it in
            // radians: 90 becomes 0.785, or 45 degrees.
            const float azimuth = std::atan2(side, ahead), half = c.spread * 3.14159265f / 360.0f;
            // The left and right edges of a spread sound. Straight ahead with a spread of 90 they
            // fall at -0.707 and 0.707; with no spread both equal side, the plain pan.
            c.spreadPan3D[0] = std::clamp(std::sin(azimuth - half) * horizontal, -1.0f, 1.0f);
            c.spreadPan3D[1] = std::clamp(std::sin(azimuth + half) * horizontal, -1.0f, 1.0f);
        }
        if (speedOfSound > 0.0f && std::isfinite(speedOfSound))
        {
            // A speed that is not a number moves neither way; with both
            // clamped to 0.9 of the speed of sound the factor stays finite.
            const float k = s.doppler * c.dopplerLevel, limit = 0.9f * speedOfSound;
            // The part of a velocity along u, which points from the listener to the source:
            // positive for a listener closing in, negative for a source doing so.
            const auto along = [&](const Vector& velocity) {
                const float v = k * DotOf(velocity, u);
                return std::isnan(v) ? 0.0f : std::clamp(v, -limit, limit);
            };
            // Above 1 when the two approach. At a sound speed of 340, a source coming at 34 gives
            // 340 / 306 = 1.11, and a listener going towards it at 34 gives 374 / 340 = 1.1. The
            // clamps keep the factor between 1/19 and 19.
            c.doppler3D = (speedOfSound + along(l.velocity)) / (speedOfSound + along(c.velocity3D));
        }
        if (!std::isfinite(c.doppler3D))
            c.doppler3D = 1.0f;
        // The distance test vouches only for the positions. Infinite or undefined numbers in the
        // listener's forward or up can still get this far, and must not reach the mixer.
        if (std::isnan(c.pan3D))
            c.pan3D = 0.0f;
        for (float& spread : c.spreadPan3D)
            if (std::isnan(spread))
                spread = 0.0f;
    }
}

Result System::update()
{
    if (Result r = Check(m_State, "update"))
        return r;
    if (!m_State->initialized)
        return kResultNotReady;
    Update3DChannels(*m_State);
    // Hands over an error from the mixer's late opening of the output, and clears it in the same
    // step, so it is reported by one update only.
    return Result(m_State->deferredOutputResult.exchange(kResultOk));
}

Result System::stopThreads()
{
    if (Result r = Check(m_State, "stopThreads"))
        return r;
    SystemState& s = *m_State;
    // The flag has to be set before the join, as the mixer looks at it once each round. The system
    // stays initialized and its sounds remain, but no more blocks are mixed; a later close finds
    // nothing left to join.
    s.stopMixer = true;
    if (s.mixer.joinable())
        s.mixer.join();
    StopStreamThread(s);
    return kResultOk;
}

Result System::close()
{
    if (Result r = Check(m_State, "close"))
        return r;
    SystemState& s = *m_State;
    if (!s.initialized)
        return kResultOk;
    // The threads end first, because they use the output, the sounds and the channels taken down
    // below. The lock is not yet held: a thread waiting for it could not finish, and the join
    // would hang.
    s.stopMixer = true;
    if (s.mixer.joinable())
        s.mixer.join();
    StopStreamThread(s);
    CloseOutput(s);
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Closing frees every sound, whether its holder has released it or not, so Sound pointers are
    // dead after this.
    for (SoundState* sound : s.sounds)
        FreeSound(sound);
    s.sounds.clear();
    // Units outlive the groups and channels: their owners release them.
    for (DspUnit* unit : s.units)
        DetachUnit(s, *unit);
    for (GroupState* group : s.groups)
        delete group;
    s.groups.clear();
    s.master.children.clear();
    s.master.units.clear();
    // The master group is part of the state and outlives the session, so it is put back by hand
    // for the next init.
    s.master.connected = true;
    s.master.volume = 1.0f;
    // Must run before the channels are cleared: it carries the highest generation over to the next
    // init, so that old Channel handles stay stale.
    for (const ChannelState& c : s.channels)
        s.generationFloor = std::max(s.generationFloor, c.generation);
    s.channels.clear();
    s.initialized = false;
    return kResultOk;
}

Result System::release()
{
    // Joins the threads and frees the sounds and groups, which all refer to the state deleted
    // below.
    close();
    // A unit still held by its owner stays valid without a system; releasing it frees it.
    for (DspUnit* unit : m_State->units)
        unit->system = nullptr;
    // The state goes first, while the handle that points to it still exists. The System pointer is
    // dead once this returns.
    delete m_State;
    delete this;
    return kResultOk;
}

Result System::mixBlock(float* out, unsigned* frames)
{
    // Allowed only with manual mixing; otherwise the mixer thread makes the blocks, and two
    // callers would share one clock.
    if (m_State == nullptr || !m_State->initialized || !m_State->manualMixing)
        return kResultBadCommand;
    MixOneBlock(*m_State, out);
    // The number of frames in a block, the length set by setDSPBufferSize.
    if (frames != nullptr)
        *frames = m_State->dspLength;
    return kResultOk;
}

Result System::getChannelGroupCount(int* count)
{
    if (m_State == nullptr || count == nullptr)
        return kResultInvalidParam;
    // Counts the groups made by createChannelGroup; the master is not in this set.
    std::lock_guard<std::recursive_mutex> guard(m_State->lock);
    *count = int(m_State->groups.size());
    return kResultOk;
}

// Runs the callback at once on the caller's thread and passes its result back. Without a callback
// there is nobody to tell, which is reported as a bad command.
Result System::raiseDeviceListChanged()
{
    if (m_State == nullptr || m_State->callback == nullptr)
        return kResultBadCommand;
    return m_State->callback(this, kSystemCallbackDeviceListChanged, nullptr, nullptr);
}

} // namespace SoundKit
