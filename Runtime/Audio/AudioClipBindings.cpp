/*
 * Binds the managed AudioClip class to the native clip. Each entry point turns the managed object
 * into its AudioClip and forwards the call, and RegisterAudioClipBindings enters the functions in
 * the runtime's table by their managed names. The sample calls work on the script's own float
 * array and share ClipAndFramesOf, which turns an array length into frames. A script-made clip
 * takes two calls: Construct_Internal makes the object and its wrapper, then Init_Internal gives
 * it a length and format.
 */
#include "Runtime/Audio/AudioClipBindings.h"

#include <mono/metadata/object.h>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"

RAROD_SCRIPTING_CONVERTERS(AudioClip, CLASS_AudioClip, CheckedCastToAudioClip)

namespace
{
// The result of the conversion is used with no null test, here and in the other getters, so it has
// to throw rather than return null.
float AudioClip_Get_Custom_PropLength(MonoObject* self)
{
    return ScriptingObjectToAudioClipOrThrow(self)->GetLengthInSeconds();
}

int AudioClip_Get_Custom_PropSamples(MonoObject* self)
{
    return ScriptingObjectToAudioClipOrThrow(self)->GetLengthInSamples();
}

int AudioClip_Get_Custom_PropChannels(MonoObject* self)
{
    return ScriptingObjectToAudioClipOrThrow(self)->GetChannelCount();
}

int AudioClip_Get_Custom_PropFrequency(MonoObject* self)
{
    return ScriptingObjectToAudioClipOrThrow(self)->GetFrequency();
}

MonoBoolean AudioClip_Get_Custom_PropIsReadyToPlay(MonoObject* self)
{
    return ScriptingObjectToAudioClipOrThrow(self)->IsReadyToPlay();
}

// The clip and the frames a sample array holds for it; null for a clip of no
// channels, which has no frames to count (nothing happens).
static AudioClip* ClipAndFramesOf(MonoObject* self, MonoArray* data, int& frames)
{
    AudioClip* clip = ScriptingObjectToAudioClipOrThrow(self);
    // Tested after the conversion of self, so a bad clip is reported before a missing array.
    if (data == nullptr)
        RaiseNullReferenceExceptionEmpty();
    if (clip->GetChannelCount() <= 0)
        return nullptr;
    // The division drops an incomplete last frame: 10 floats for a clip of 4 channels give 2
    // frames, and the last 2 floats are not counted.
    frames = int(mono_array_length(data)) / clip->GetChannelCount();
    return clip;
}

void AudioClip_CUSTOM_GetData(MonoObject* self, MonoArray* data, int offset)
{
    // GetSampleData writes through a pointer to element 0 of the script's array, so the samples
    // land there with no copy in between. The count passed is in frames, not floats.
    int frames = 0;
    if (AudioClip* clip = ClipAndFramesOf(self, data, frames))
        clip->GetSampleData(reinterpret_cast<float*>(mono_array_addr_with_size(data, 4, 0)), frames, offset);
}

void AudioClip_CUSTOM_SetData(MonoObject* self, MonoArray* data, int offset)
{
    int frames = 0;
    if (AudioClip* clip = ClipAndFramesOf(self, data, frames))
        clip->SetSampleData(reinterpret_cast<const float*>(mono_array_addr_with_size(data, 4, 0)), frames, offset);
}

MonoObject* AudioClip_CUSTOM_Construct_Internal()
{
    // Made with its instance ID: a second one would leave the first in the
    // object map after the clip is destroyed.
    AudioClip* clip = AudioClip::ConstructInPlace(kMemBaseObject);
    if (clip == nullptr)
        return nullptr;
    return ManagedWrapperOf(clip);
}

void AudioClip_CUSTOM_Init_Internal(MonoObject* self, MonoString* name, int lengthSamples, int channels,
                                    int frequency, MonoBoolean is3D, MonoBoolean stream)
{
    ScriptingObjectToAudioClipOrThrow(self)->InitUserSound(ManagedStringToEngineString(name), lengthSamples,
                                                           channels, frequency, is3D != 0, stream != 0);
}

// The cast erases the signature, so the compiler can't check it against the managed declaration.
// Parameters and return type must be kept in step by hand.
template <class F>
void Add(const char* name, F function)
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterAudioClipBindings()
{
    Add("RarodEngine.AudioClip::get_length", &AudioClip_Get_Custom_PropLength);
    Add("RarodEngine.AudioClip::get_samples", &AudioClip_Get_Custom_PropSamples);
    Add("RarodEngine.AudioClip::get_channels", &AudioClip_Get_Custom_PropChannels);
    Add("RarodEngine.AudioClip::get_frequency", &AudioClip_Get_Custom_PropFrequency);
    Add("RarodEngine.AudioClip::get_isReadyToPlay", &AudioClip_Get_Custom_PropIsReadyToPlay);
    Add("RarodEngine.AudioClip::GetData", &AudioClip_CUSTOM_GetData);
    Add("RarodEngine.AudioClip::SetData", &AudioClip_CUSTOM_SetData);
    Add("RarodEngine.AudioClip::Construct_Internal", &AudioClip_CUSTOM_Construct_Internal);
    Add("RarodEngine.AudioClip::Init_Internal", &AudioClip_CUSTOM_Init_Internal);
}
