#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/Font.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Player/TimeManager.h"

// Classes whose code lives in a library above this one: their address is
// null unless that library is linked in.
void RegisterClassInputManager() __attribute__((weak));
void DeclareClassInputManager() __attribute__((weak));
void RegisterClassMasterServerInterface() __attribute__((weak));
void DeclareClassMasterServerInterface() __attribute__((weak));
void RegisterClassWebCamTexture() __attribute__((weak));
void DeclareClassWebCamTexture() __attribute__((weak));

// The script classes live in the scripting library: their rows name their
// registrations when it is linked in, and fall back to the table otherwise.
void RegisterMonoBehaviourClass() __attribute__((weak));
void RegisterMonoScriptClass() __attribute__((weak));
void DeclareMonoBehaviourClass() __attribute__((weak));
void DeclareMonoScriptClass() __attribute__((weak));

namespace
{
// Classes without a registration of their own are registered from this table
// by ID, name, base and abstract flag, without a factory, until their own
// subsystem gives them one.
const EngineClassTableRow kEngineClasses[kEngineClassTableSize] = {
    {0, -1, "Object", true, &Object::RegisterClass},
    {1, 18, "GameObject", false, &GameObject::RegisterClass},
    {2, 18, "Component", false, &Component::RegisterClass},
    {3, 9, "LevelGameManager", true, &LevelGameManager::RegisterClass},
    {4, 2, "Transform", false, &Transform::RegisterClass},
    {5, 6, "TimeManager", false, &TimeManager::RegisterClass},
    {6, 9, "GlobalGameManager", true, &GlobalGameManager::RegisterClass},
    {8, 2, "Behaviour", true, &Behaviour::RegisterClass},
    {9, 0, "GameManager", true, &GameManager::RegisterClass},
    {11, 6, "AudioManager", false, nullptr},
    {12, 2, "ParticleAnimator", false, nullptr},
    {13, 6, "InputManager", false, &RegisterClassInputManager},
    {15, 88, "EllipsoidParticleEmitter", false, nullptr},
    {18, 0, "EditorExtension", false, &EditorExtension::RegisterClass},
    {20, 8, "Camera", false, nullptr},
    {21, 130, "Material", false, nullptr},
    {23, 25, "MeshRenderer", false, nullptr},
    {25, 2, "Renderer", true, nullptr},
    {26, 25, "ParticleRenderer", false, nullptr},
    {27, 130, "Texture", true, &Texture::RegisterClass},
    {28, 27, "Texture2D", false, nullptr},
    {29, 3, "SceneSettings", false, nullptr},
    {30, 6, "GraphicsSettings", false, nullptr},
    {33, 2, "MeshFilter", false, nullptr},
    {43, 130, "Mesh", false, nullptr},
    {47, 6, "QualitySettings", false, &QualitySettings::RegisterClass},
    {48, 49, "Shader", false, nullptr},
    {49, 130, "TextAsset", false, nullptr},
    {54, 2, "Rigidbody", false, nullptr},
    {55, 6, "PhysicsManager", false, nullptr},
    {56, 2, "Collider", true, nullptr},
    {64, 56, "MeshCollider", false, nullptr},
    {65, 56, "BoxCollider", false, nullptr},
    {71, 6, "AnimationManager", false, nullptr},
    {74, 207, "AnimationClip", false, nullptr},
    {78, 6, "TagManager", false, &TagManager::RegisterClass},
    {81, 180, "AudioListener", false, nullptr},
    {82, 180, "AudioSource", false, nullptr},
    {83, 130, "AudioClip", false, nullptr},
    {84, 27, "RenderTexture", false, nullptr},
    {88, 2, "ParticleEmitter", true, nullptr},
    {89, 28, "Cubemap", false, nullptr},
    {92, 8, "GUILayer", false, nullptr},
    {94, 6, "ScriptMapper", false, nullptr},
    {95, 8, "Animator", false, nullptr},
    {96, 25, "TrailRenderer", false, nullptr},
    {98, 6, "DelayedCallManager", false, &DelayedCallManager::RegisterClass},
    {104, 3, "RenderSettings", false, nullptr},
    {108, 8, "Light", false, nullptr},
    {111, 8, "Animation", false, nullptr},
    {114, 8, "MonoBehaviour", false, &RegisterMonoBehaviourClass},
    {115, 49, "MonoScript", false, &RegisterMonoScriptClass},
    {116, 6, "MonoManager", false, nullptr},
    {122, 8, "Halo", false, nullptr},
    {124, 8, "FlareLayer", false, nullptr},
    {126, 6, "NavMeshLayers", false, nullptr},
    {127, 3, "HaloManager", false, nullptr},
    {128, 130, "Font", false, &Font::RegisterClass},
    {129, 6, "PlayerSettings", false, &PlayerSettings::RegisterClass},
    {130, 18, "NamedObject", true, &NamedObject::RegisterClass},
    {131, 133, "GUITexture", false, nullptr},
    {133, 8, "GUIElement", true, nullptr},
    {134, 130, "PhysicMaterial", false, nullptr},
    {135, 56, "SphereCollider", false, nullptr},
    {136, 56, "CapsuleCollider", false, nullptr},
    {137, 25, "SkinnedMeshRenderer", false, nullptr},
    {141, 6, "BuildSettings", false, &BuildSettings::RegisterClass},
    {147, 6, "ResourceManager", false, &ResourceManager::RegisterClass},
    {150, 130, "PreloadData", false, nullptr},
    {155, 6, "MasterServerInterface", false, &RegisterClassMasterServerInterface},
    {157, 3, "LightmapSettings", false, nullptr},
    {158, 27, "WebCamTexture", false, &RegisterClassWebCamTexture},
    {180, 8, "AudioBehaviour", true, nullptr},
    {196, 3, "NavMeshSettings", false, nullptr},
    {198, 2, "ParticleSystem", false, nullptr},
    {199, 25, "ParticleSystemRenderer", false, nullptr},
    {205, 2, "LODGroup", false, nullptr},
    {207, 130, "Motion", true, nullptr},
};

template <int ClassIDValue>
void RegisterTableClass()
{
    RegisterEngineTableClass(ClassIDValue);
}

template <int ClassIDValue>
void DeclareTableClass()
{
    SetClassCallbacks(ClassIDValue, &RegisterTableClass<ClassIDValue>, nullptr, nullptr, nullptr);
}
} // namespace

const EngineClassTableRow* GetEngineClassTable()
{
    return kEngineClasses;
}

const EngineClassTableRow* FindEngineClassTableRow(int classID)
{
    for (int i = 0; i < kEngineClassTableSize; ++i)
        if (kEngineClasses[i].classID == classID)
            return &kEngineClasses[i];
    return nullptr;
}

void RegisterEngineTableClass(int classID)
{
    const EngineClassTableRow* row = FindEngineClassTableRow(classID);
    if (row == nullptr || FindClassRecord(classID) != nullptr)
        return;
    if (row->registration != nullptr)
    {
        row->registration();
        return;
    }
    if (row->baseClassID >= 0 && FindClassRecord(row->baseClassID) == nullptr)
        RegisterEngineTableClass(row->baseClassID);
    const ClassRecord* base = FindClassRecord(row->baseClassID);
    RegisterObjectClass(classID, row->baseClassID, row->name, base ? base->size : 0, row->isAbstract ? &ProduceNothing : nullptr,
                        row->isAbstract);
}

void RegisterEngineClassCallbacks()
{
    GameObject::DeclareClass();
    Component::DeclareClass();
    LevelGameManager::DeclareClass();
    Transform::DeclareClass();
    TimeManager::DeclareClass();
    Behaviour::DeclareClass();
    GameManager::DeclareClass();
    DeclareTableClass<CLASS_AudioManager>();
    DeclareTableClass<CLASS_ParticleAnimator>();
    if (&DeclareClassInputManager != nullptr)
        DeclareClassInputManager();
    else
        DeclareTableClass<CLASS_InputManager>();
    DeclareTableClass<CLASS_EllipsoidParticleEmitter>();
    EditorExtension::DeclareClass();
    DeclareTableClass<CLASS_Camera>();
    DeclareTableClass<CLASS_Material>();
    DeclareTableClass<CLASS_MeshRenderer>();
    DeclareTableClass<CLASS_Renderer>();
    DeclareTableClass<CLASS_ParticleRenderer>();
    Texture::DeclareClass();
    DeclareTableClass<CLASS_Texture2D>();
    DeclareTableClass<CLASS_SceneSettings>();
    DeclareTableClass<CLASS_GraphicsSettings>();
    DeclareTableClass<CLASS_MeshFilter>();
    DeclareTableClass<CLASS_Mesh>();
    QualitySettings::DeclareClass();
    DeclareTableClass<CLASS_Shader>();
    DeclareTableClass<CLASS_TextAsset>();
    DeclareTableClass<CLASS_Rigidbody>();
    DeclareTableClass<CLASS_PhysicsManager>();
    DeclareTableClass<CLASS_Collider>();
    DeclareTableClass<CLASS_MeshCollider>();
    DeclareTableClass<CLASS_BoxCollider>();
    DeclareTableClass<CLASS_AnimationManager>();
    DeclareTableClass<CLASS_AnimationClip>();
    TagManager::DeclareClass();
    DeclareTableClass<CLASS_AudioListener>();
    DeclareTableClass<CLASS_AudioSource>();
    DeclareTableClass<CLASS_AudioClip>();
    DeclareTableClass<CLASS_RenderTexture>();
    DeclareTableClass<CLASS_ParticleEmitter>();
    DeclareTableClass<CLASS_Cubemap>();
    DeclareTableClass<CLASS_GUILayer>();
    DeclareTableClass<CLASS_ScriptMapper>();
    DeclareTableClass<CLASS_Animator>();
    DeclareTableClass<CLASS_TrailRenderer>();
    DelayedCallManager::DeclareClass();
    DeclareTableClass<CLASS_RenderSettings>();
    DeclareTableClass<CLASS_Light>();
    DeclareTableClass<CLASS_Animation>();
    if (DeclareMonoBehaviourClass != nullptr)
        DeclareMonoBehaviourClass();
    else
        DeclareTableClass<CLASS_MonoBehaviour>();
    if (DeclareMonoScriptClass != nullptr)
        DeclareMonoScriptClass();
    else
        DeclareTableClass<CLASS_MonoScript>();
    DeclareTableClass<CLASS_MonoManager>();
    DeclareTableClass<CLASS_Halo>();
    DeclareTableClass<CLASS_FlareLayer>();
    DeclareTableClass<CLASS_NavMeshLayers>();
    DeclareTableClass<CLASS_HaloManager>();
    Font::DeclareClass();
    PlayerSettings::DeclareClass();
    NamedObject::DeclareClass();
    DeclareTableClass<CLASS_GUITexture>();
    DeclareTableClass<CLASS_GUIElement>();
    DeclareTableClass<CLASS_PhysicMaterial>();
    DeclareTableClass<CLASS_SphereCollider>();
    DeclareTableClass<CLASS_CapsuleCollider>();
    DeclareTableClass<CLASS_SkinnedMeshRenderer>();
    BuildSettings::DeclareClass();
    ResourceManager::DeclareClass();
    DeclareTableClass<CLASS_PreloadData>();
    if (&DeclareClassMasterServerInterface != nullptr)
        DeclareClassMasterServerInterface();
    else
        DeclareTableClass<CLASS_MasterServerInterface>();
    DeclareTableClass<CLASS_LightmapSettings>();
    if (&DeclareClassWebCamTexture != nullptr)
        DeclareClassWebCamTexture();
    else
        DeclareTableClass<CLASS_WebCamTexture>();
    DeclareTableClass<CLASS_AudioBehaviour>();
    DeclareTableClass<CLASS_NavMeshSettings>();
    DeclareTableClass<CLASS_ParticleSystem>();
    DeclareTableClass<CLASS_ParticleSystemRenderer>();
    DeclareTableClass<CLASS_LODGroup>();
    DeclareTableClass<CLASS_Motion>();
}
