/*
 * Declares the audio classes to the engine and installs the factory that creates custom audio
 * filters, with a static flag that makes every call after the first return at once.
 */
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"

void RegisterAudioClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    AudioManager::DeclareClass();
    AudioClip::DeclareClass();
    AudioBehaviour::DeclareClass();
    AudioSource::DeclareClass();
    AudioListener::DeclareClass();
    SetAudioFilterFactory(&AudioCustomFilter::Create);
}
