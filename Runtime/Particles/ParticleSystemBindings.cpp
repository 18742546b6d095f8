/*
 * Exposes three particle system operations to managed code: setting the playback speed, playing
 * and clearing. Registration binds a managed method name to a function here, and a call then turns
 * the managed object into a native system before forwarding to it.
 */
#include "Runtime/Particles/ParticleSystemBindings.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"

namespace
{
// The jobs are completed first: no update job may touch the system while a script changes it.
ParticleSystem& ToParticleSystemOrThrow(MonoObject* self)
{
    // The pointer is dereferenced below without a null test, so the conversion has to throw for an
    // unusable object.
    ParticleSystem* system =
        static_cast<ParticleSystem*>(ScriptingObjectToObjectOfClassOrThrow(self, CLASS_ParticleSystem));
    ParticleSystem::CompleteUpdateJobs();
    return *system;
}

void ParticleSystem_Set_Custom_PropPlaybackSpeed(MonoObject* self, float value)
{
    ToParticleSystemOrThrow(self).SetPlaybackSpeed(value);
}

void ParticleSystem_CUSTOM_Internal_Play(MonoObject* self)
{
    ToParticleSystemOrThrow(self).Play(true);
}

void ParticleSystem_CUSTOM_Internal_Clear(MonoObject* self)
{
    ToParticleSystemOrThrow(self).Clear(true);
}
} // namespace

void RegisterParticleSystemBindings()
{
    // The name must match the managed declaration exactly, and so must the parameters: the object
    // first, then the float.
    RegisterInternalCall("RarodEngine.ParticleSystem::set_playbackSpeed", &ParticleSystem_Set_Custom_PropPlaybackSpeed);
    RegisterInternalCall("RarodEngine.ParticleSystem::Internal_Play", &ParticleSystem_CUSTOM_Internal_Play);
    RegisterInternalCall("RarodEngine.ParticleSystem::Internal_Clear", &ParticleSystem_CUSTOM_Internal_Clear);
}
