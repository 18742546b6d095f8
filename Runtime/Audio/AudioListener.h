#pragma once
// The component that hears: kit listener 0 follows its Transform in every
// update while it is enabled on an active game object.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour, public AudioListenerLink
{
    RAROD_DECLARE_CLASS(AudioListener, AudioBehaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override { FrameUpdate(); }
    void FixedUpdate() override { FixedFrameUpdate(); }

    void FrameUpdate() override;
    void FixedFrameUpdate() override;
    void AttachFilters() override;
    void UpdateAttributes();

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    int GetUpdateMode() const { return m_UpdateMode; }

private:
    void ChooseUpdateModeOnce();
    static void RegisterMessageHandlers();
    Vector3f m_LastPosition;
    int m_UpdateMode;
};
