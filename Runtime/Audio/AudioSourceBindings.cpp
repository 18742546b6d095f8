/*
 * Exposes the audio source to Mono scripts as internal calls. Each wrapper turns the managed
 * object into its native one, makes a single call on it and converts the result, keeping no state
 * of its own. RegisterAudioSourceBindings ties the wrappers to their managed names and has to run
 * before a script first calls one of them.
 */
#include <mono/metadata/object.h>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioClipBindings.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_SCRIPTING_CONVERTERS(AudioSource, CLASS_AudioSource, CheckedCastToAudioSource)
RAROD_SCRIPTING_CONVERTERS(AudioClip, CLASS_AudioClip, CheckedCastToAudioClip)

namespace
{
float AudioSource_Get_Custom_PropVolume(MonoObject* self)
{
    return ScriptingObjectToAudioSourceOrThrow(self)->GetVolume();
}

void AudioSource_Set_Custom_PropVolume(MonoObject* self, float value)
{
    ScriptingObjectToAudioSourceOrThrow(self)->SetVolume(value);
}

float AudioSource_Get_Custom_PropTime(MonoObject* self)
{
    // Narrowing to float costs precision on long clips: three hours in, at 10800 s, neighbouring
    // floats are about 1 ms apart.
    return float(ScriptingObjectToAudioSourceOrThrow(self)->GetTime());
}

void AudioSource_Set_Custom_PropTime(MonoObject* self, float value)
{
    ScriptingObjectToAudioSourceOrThrow(self)->SetTime(value);
}

// The delay counts samples of a 44100 Hz clock and is relative to now.
void AudioSource_CUSTOM_Play(MonoObject* self, uint64_t delay)
{
    // The warning uses the converter that does not throw, as the object is only context for the
    // message; a bad object is raised by the next statement.
    if (delay != 0)
        WarningStringObject("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                            ScriptingObjectToAudioSource(self));
    // The minus sign marks the value as relative: a delay of 44100 becomes -1.0. No delay gives
    // -0.0, which compares equal to zero.
    ScriptingObjectToAudioSourceOrThrow(self)->Play(-(double(delay) / 44100.0));
}

void AudioSource_CUSTOM_Stop(MonoObject* self)
{
    // True ends the one-shots along with the main clip.
    ScriptingObjectToAudioSourceOrThrow(self)->Stop(true);
}

void AudioSource_CUSTOM_INTERNAL_CALL_Pause(MonoObject* self)
{
    ScriptingObjectToAudioSourceOrThrow(self)->Pause();
}

MonoBoolean AudioSource_Get_Custom_PropIsPlaying(MonoObject* self)
{
    return ScriptingObjectToAudioSourceOrThrow(self)->IsPlaying();
}

// A null or destroyed clip plays nothing and raises nothing.
void AudioSource_CUSTOM_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    // The clip is looked at before the source, so a null clip returns quietly even when the source
    // itself is invalid.
    AudioClip* native = ScriptingObjectToAudioClip(clip);
    if (native == nullptr)
        return;
    ScriptingObjectToAudioSourceOrThrow(self)->PlayOneShot(*native, volumeScale);
}

template <class F>
void Add(const char* name, F function)
{
    // The cast drops the signature, so the compiler cannot notice a wrapper whose parameters
    // differ from the managed declaration.
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterAudioSourceBindings()
{
    Add("RarodEngine.AudioSource::get_volume", &AudioSource_Get_Custom_PropVolume);
    Add("RarodEngine.AudioSource::set_volume", &AudioSource_Set_Custom_PropVolume);
    Add("RarodEngine.AudioSource::get_time", &AudioSource_Get_Custom_PropTime);
    Add("RarodEngine.AudioSource::set_time", &AudioSource_Set_Custom_PropTime);
    Add("RarodEngine.AudioSource::Play", &AudioSource_CUSTOM_Play);
    Add("RarodEngine.AudioSource::Stop", &AudioSource_CUSTOM_Stop);
    Add("RarodEngine.AudioSource::INTERNAL_CALL_Pause", &AudioSource_CUSTOM_INTERNAL_CALL_Pause);
    Add("RarodEngine.AudioSource::get_isPlaying", &AudioSource_Get_Custom_PropIsPlaying);
    Add("RarodEngine.AudioSource::PlayOneShot", &AudioSource_CUSTOM_PlayOneShot);
}
