/*
 * Gathers in one function the engine class libraries and script binding groups of the player. The
 * class libraries are registered by direct calls; the binding functions are handed over by address
 * to AddInternalCallGroup. PlayerInitEngineNoGraphics runs the function once the managed runtime
 * has started and before InitializeEngine, so the engine comes up with its classes known. A new
 * library needs its header here, its class call and, if scripts call into it, its binding group.
 */
#include "Player/PlayerClasses.h"
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/AudioClipBindings.h"
#include "Classes/WebCam/Scripting/WebCamTextureBindings.h"
#include "Classes/WebCam/WebCamClasses.h"
#include "Runtime/Animation/AnimationBindings.h"
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationPlaybackClasses.h"
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/AnimatorClasses.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/IMGUI/GUIEventBindings.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Input/InputClasses.h"
#include "Runtime/MasterServer/MasterServerClasses.h"
#include "Runtime/Misc/CoreClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/NavMesh/NavMeshClasses.h"
#include "Runtime/Particles/Legacy/LegacyParticlesClasses.h"
#include "Runtime/Particles/ParticleSystemBindings.h"
#include "Runtime/Particles/ParticlesClasses.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/Scripting/PhysicsBindings.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Shaders/ShaderClasses.h"

void RegisterPlayerClasses()
{
    RegisterCoreClasses();
    RegisterGraphicsClasses();
    RegisterCameraClasses();
    RegisterInputClasses();
    RegisterScriptingClasses();
    RegisterAnimationClasses();
    RegisterAnimationPlaybackClasses();
    RegisterAnimatorClasses();
    RegisterMasterServerClasses();
    RegisterWebCamClasses();
    RegisterAudioClasses();
    RegisterPhysicsClasses();
    RegisterNavMeshClasses();
    RegisterParticlesClasses();
    RegisterLegacyParticlesClasses();
    RegisterShaderClasses();
    // Each argument is a function's address, not a call, so nothing is bound on these lines
    // themselves. The player's own group, RegisterPlayerInternalCalls, is missing from the list
    // because HostStartEngine adds it earlier, before the managed runtime starts.
    AddInternalCallGroup(&RegisterWebCamTextureBindings);
    AddInternalCallGroup(&RegisterAudioClipBindings);
    AddInternalCallGroup(&RegisterAudioSourceBindings);
    AddInternalCallGroup(&RegisterPhysicsBindings);
    AddInternalCallGroup(&RegisterParticleSystemBindings);
    AddInternalCallGroup(&RegisterLegacyParticleBindings);
    AddInternalCallGroup(&RegisterGraphicsBindings);
    AddInternalCallGroup(&RegisterAnimationBindings);
    AddInternalCallGroup(&RegisterAnimatorBindings);
    AddInternalCallGroup(&RegisterGUIStyleBindings);
    AddInternalCallGroup(&RegisterGUIEventBindings);
}
