/*
 * Lets managed scripts switch an emitter on or off, read its longest particle life and set a
 * trail's time and widths. Each call first resolves its managed receiver to the native component,
 * then touches one value on it. Registration ties these functions to the managed method names.
 */
#include "Runtime/Particles/Legacy/LegacyParticlesClasses.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Trails/TrailRenderer.h"

namespace
{
// The class to check against comes from T, so the cast after the check matches the type that was
// asked for.
template <class T> T& ReceiverOrThrow(MonoObject* self)
{
    return *static_cast<T*>(ScriptingObjectToObjectOfClassOrThrow(self, T::kClassID));
}

void ParticleEmitter_Set_Custom_PropEmit(MonoObject* self, MonoBoolean value)
{
    // Goes through SetEmit rather than the field, because switching emission on must also reset
    // the emitter's remembered position.
    ReceiverOrThrow<ParticleEmitter>(self).SetEmit(value != 0);
}

float ParticleEmitter_Get_Custom_PropMaxEnergy(MonoObject* self)
{
    return ReceiverOrThrow<ParticleEmitter>(self).maxEnergy;
}

// The trail's setters store their value unchecked.
void TrailRenderer_Set_Custom_PropTime(MonoObject* self, float value)
{
    ReceiverOrThrow<TrailRenderer>(self).m_Time = value;
}

void TrailRenderer_Set_Custom_PropStartWidth(MonoObject* self, float value)
{
    ReceiverOrThrow<TrailRenderer>(self).m_StartWidth = value;
}

void TrailRenderer_Set_Custom_PropEndWidth(MonoObject* self, float value)
{
    ReceiverOrThrow<TrailRenderer>(self).m_EndWidth = value;
}
} // namespace

void RegisterLegacyParticleBindings()
{
    // The string must match the managed declaration exactly, since the name is what links the two.
    RegisterInternalCall("RarodEngine.ParticleEmitter::set_emit", &ParticleEmitter_Set_Custom_PropEmit);
    RegisterInternalCall("RarodEngine.ParticleEmitter::get_maxEnergy", &ParticleEmitter_Get_Custom_PropMaxEnergy);
    RegisterInternalCall("RarodEngine.TrailRenderer::set_time", &TrailRenderer_Set_Custom_PropTime);
    RegisterInternalCall("RarodEngine.TrailRenderer::set_startWidth", &TrailRenderer_Set_Custom_PropStartWidth);
    RegisterInternalCall("RarodEngine.TrailRenderer::set_endWidth", &TrailRenderer_Set_Custom_PropEndWidth);
}
