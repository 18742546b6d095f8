#pragma once
// A script's "OnAudioFilterRead" as a kit DSP unit: each block the mixer
// hands it goes to the script as a float array, and the array comes back as
// the block's output. The unit sits in the wet group of a source on the same
// game object, in the manager's FX_IgnoreVol group under a listener, or is
// played alone by a source without a clip.
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/Mono/MonoBehaviour.h"

class AudioSource;

class AudioCustomFilter : public MonoAudioFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* owner);
    ~AudioCustomFilter() override;

    // The behaviours' factory, installed with the audio classes.
    static MonoAudioFilter* Create(MonoBehaviour& owner);

    void CreateDSP();
    SoundKit::Dsp* GetOrCreateDSP() override;
    SoundKit::Dsp* GetDSP() const override { return m_DSP; }
    void SetBypass(bool bypass) override;
    // Stops a source that plays the unit alone, then releases the unit.
    void ReleaseDSP();

    MonoBehaviour* GetOwner() const { return m_Owner; }
    AudioSource* GetPlayer() const { return m_Player; }
    void SetPlayer(AudioSource* player) { m_Player = player; }

    static SoundKit::Result ReadCallback(SoundKit::DspState* state, float* inBuffer, float* outBuffer,
                                         unsigned length, int inChannels, int outChannels);

private:
    MonoDomain* m_Domain;
    SoundKit::Dsp* m_DSP;
    MonoBehaviour* m_Owner;
    AudioSource* m_Player;
};

// The filter of a behaviour, when it has one.
AudioCustomFilter* GetAudioCustomFilter(MonoBehaviour& behaviour);
