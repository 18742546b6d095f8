/*
 * Feeds the position, velocity and axes of a game object to the kit's listener, and puts the
 * object's script filters into the FX_IgnoreVol group. Once linked into the manager's listener
 * list, it is called in both the frame and the fixed update, but acts in just one of them, by the
 * mode chosen on the first call. Velocity comes from the distance moved since the last update, so
 * m_LastPosition is shared between AddToManager and UpdateAttributes.
 */
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

using namespace SoundKit;

namespace
{
// Near-zero axes fall back to the unrotated ones.
const Vector3f kDefaultUp(0.0f, 1.0f, 0.0f);
const Vector3f kDefaultForward(0.0f, 0.0f, 1.0f);

// The length test keeps a zero vector from being divided by zero. A vector such as (0, 0, 4) comes
// back as (0, 0, 1), and one of length 0.00001 or less gives the fallback.
Vector3f UnitOr(const Vector3f& v, const Vector3f& fallback)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : fallback;
}

// Places and speeds reach the kit finite and within the world's range.
Vector ToKit(const Vector3f& v, const char* what)
{
    const Vector3f checked = CheckWorldVector(v, "AudioListener", what);
    return Vector{checked.x, checked.y, checked.z};
}
} // namespace

RAROD_IMPLEMENT_CLASS(AudioListener, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

void AudioListener::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
}

void AudioListener::RegisterMessageHandlers()
{
    // A filter script added later joins FX_IgnoreVol.
    RegisterMessageHandler(
        kClassID, kDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->AttachFilters(); },
        CLASS_Component);
}

// Mode 0 means not chosen yet; ChooseUpdateModeOnce replaces it with 1 (fixed update) or 2 (frame
// update).
AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_LastPosition(0, 0, 0), m_UpdateMode(0)
{
}

AudioListener::~AudioListener() {}

template <class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void AudioListener::AddToManager()
{
    GameObject* go = GetGameObjectPtr();
    // Starts the velocity from the present place. Without this, the first update would measure a
    // jump from the old position, at first the origin.
    if (Transform* t = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        m_LastPosition = t->GetWorldPosition();
    if (AudioManager* manager = GetAudioManagerIfExists())
    {
        manager->AddListener(*this);
        AttachFilters();
    }
}

// With the manager gone, the node still has to leave its list, so it is unlinked directly.
void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->RemoveListener(*this);
    else
        listenerNode.Unlink();
}

// The choice is kept for the life of the component: a Rigidbody added or a parent changed later
// doesn't alter it. It is put off until the first update rather than made in the constructor.
void AudioListener::ChooseUpdateModeOnce()
{
    if (m_UpdateMode != 0)
        return;
    GameObject* go = GetGameObjectPtr();
    m_UpdateMode = go != nullptr ? AudioManager::ChooseUpdateMode(*go) : 2;
}

void AudioListener::FrameUpdate()
{
    ChooseUpdateModeOnce();
    if (m_UpdateMode == 2)
        UpdateAttributes();
}

void AudioListener::FixedFrameUpdate()
{
    ChooseUpdateModeOnce();
    if (m_UpdateMode == 1)
        UpdateAttributes();
}

void AudioListener::UpdateAttributes()
{
    GameObject* go = GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (t == nullptr)
        return;
    const Vector3f p = t->GetWorldPosition();
    TimeManager* time = TimeManagerInstanceIfAny();
    // A move of 0.5 units with an invDeltaTime of 60 gives a speed of 30 units per second. With no
    // time manager the factor is 0, and so is the velocity.
    const Vector3f velocity = (p - m_LastPosition) * (time != nullptr ? time->GetActiveHolder().invDeltaTime : 0.0f);
    const Vector3f up = UnitOr(t->TransformDirection(Vector3f(0, 1, 0)), kDefaultUp);
    const Vector3f forward = UnitOr(t->TransformDirection(Vector3f(0, 0, 1)), kDefaultForward);
    if (AudioManager* manager = GetAudioManagerIfExists())
        manager->SetListenerAttributes(ToKit(p, "position"), ToKit(velocity, "velocity"), ToKit(up, "up"),
                                       ToKit(forward, "forward"));
    // Stored last, since the velocity above needs the old position.
    m_LastPosition = p;
}

// The listener's filters act on everything below FX_IgnoreVol.
void AudioListener::AttachFilters()
{
    AudioManager* manager = GetAudioManagerIfExists();
    ChannelGroup* group = manager != nullptr ? manager->GetGroupFXIgnoreVol() : nullptr;
    GameObject* go = GetGameObjectPtr();
    if (group == nullptr || go == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
        Dsp* dsp = behaviour != nullptr ? behaviour->GetOrCreateAudioFilterDSP() : nullptr;
        if (dsp == nullptr)
            continue;
        // AttachFilters runs again for each added component and after a kit restart, so a unit may
        // already sit in a group. It is taken out before it is added, which also moves it here
        // from any other group.
        Result result = dsp->remove();
        if (result == kResultOk)
            result = group->addDSP(dsp);
        if (result != kResultOk)
            ErrorString(AudioKitErrorText(result));
    }
}
