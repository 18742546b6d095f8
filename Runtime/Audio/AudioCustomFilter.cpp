/*
 * Runs a script's audio filter inside the kit's mixer. CreateDSP makes a unit that carries a
 * pointer to the filter, and for each block the mixer calls ReadCallback, which copies the input
 * into a lent managed array, invokes the script and copies the array to the output. The unit needs
 * a running kit, so it may be missing at first, and GetOrCreateDSP tries again on each request.
 */
#include "Runtime/Audio/AudioCustomFilter.h"
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>
#include <cstring>
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptThread.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace SoundKit;

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* owner)
    : m_Domain(nullptr), m_DSP(nullptr), m_Owner(owner), m_Player(nullptr)
{
    CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    ReleaseDSP();
}

MonoAudioFilter* AudioCustomFilter::Create(MonoBehaviour& owner)
{
    return new AudioCustomFilter(&owner);
}

AudioCustomFilter* GetAudioCustomFilter(MonoBehaviour& behaviour)
{
    return static_cast<AudioCustomFilter*>(behaviour.GetAudioCustomFilter());
}

void AudioCustomFilter::CreateDSP()
{
    // Taken before the early return, so the domain is renewed even when the unit exists already.
    // ReadCallback attaches its thread with it.
    m_Domain = mono_domain_get();
    if (m_DSP != nullptr)
        return;
    AudioManager* manager = GetAudioManagerIfExists();
    System* system = manager != nullptr ? manager->GetSystem() : nullptr;
    if (system == nullptr)
        return;
    DspDescription description;
    description.read = &AudioCustomFilter::ReadCallback;
    // ReadCallback is static and gets its filter back from the DSP state as plugindata.
    description.userdata = this;
    const Result result = system->createDSP(&description, &m_DSP);
    if (result != kResultOk)
    {
        ErrorString(AudioKitErrorText(result));
        m_DSP = nullptr;
        return;
    }
    // A new unit starts bypassed, so the script is not heard until SetBypass(false) or a direct
    // setBypass on the unit.
    m_DSP->setBypass(true);
}

SoundKit::Dsp* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::SetBypass(bool bypass)
{
    if (m_DSP != nullptr)
        m_DSP->setBypass(bypass);
}

void AudioCustomFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    // The player is stopped first, while the unit it plays still exists.
    if (m_Player != nullptr)
        m_Player->Stop(true);
    const Result result = m_DSP->release();
    if (result != kResultOk)
        ErrorString(AudioKitErrorText(result));
    m_DSP = nullptr;
}

Result AudioCustomFilter::ReadCallback(DspState* state, float* inBuffer, float* outBuffer, unsigned length,
                                       int inChannels, int)
{
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(state->plugindata);
    MonoBehaviour* owner = filter != nullptr ? filter->m_Owner : nullptr;
    if (owner == nullptr || !owner->GetEnabled())
        return kResultOk;
    // Made before any managed array or object is touched, and held until the callback returns.
    AudioScriptThreadAttachment attachment(filter->m_Domain);
    AudioManager* manager = GetAudioManagerIfExists();
    AudioScriptBuffers* buffers = manager != nullptr ? manager->GetScriptBuffers() : nullptr;
    // The length counts frames: 1024 frames of 2 channels need 2048 floats.
    const int floats = int(length) * inChannels;
    // A block larger than the buffer passes through untouched.
    if (buffers == nullptr || floats > buffers->FilterCapacity())
        return kResultOk;
    MonoArray* array = buffers->LendFilter(floats);
    float* data = reinterpret_cast<float*>(mono_array_addr_with_size(array, sizeof(float), 0));
    std::memcpy(data, inBuffer, size_t(floats) * sizeof(float));
    MonoObject* instance = owner->GetInstance();
    ScriptingMethodRecord* method = owner->Method(kSlotAudioFilterRead);
    if (instance == nullptr || method == nullptr)
        return kResultOk;
    ScriptingInvocation invocation(method);
    invocation.target = instance;
    invocation.logContextObject = owner;
    invocation.arguments.PushObject(reinterpret_cast<MonoObject*>(array));
    invocation.arguments.PushInt(inChannels);
    MonoException* exception = nullptr;
    // The exception is caught here, so it doesn't unwind into the kit's mixer code.
    invocation.CallCatching(&exception);
    // A throwing script leaves the output as the kit gave it (logged above).
    if (exception == nullptr)
        std::memcpy(outBuffer, data, size_t(floats) * sizeof(float));
    return kResultOk;
}
