/*
 * Makes the classes of the table known to the registry, including those whose code an executable
 * leaves out. RegisterEngineClassCallbacks fills the gaps in the class callback table with a
 * registration that reads the class's row; the libraries' own declarations must be entered first,
 * since a filled entry is kept. When a row's registration runs, it registers the base class first
 * and then the class itself, recursing up to Object. A class reached early as the base of another
 * is found registered later and left alone, so these registrations work in any order.
 */
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"

namespace
{
// A class whose library an executable does not register is registered from
// its row alone: ID, name, base and abstract flag, without a factory.
const EngineClassTableRow kEngineClasses[kEngineClassTableSize] = {
    {0, -1, "Object", true},
    {1, 18, "GameObject", false},
    {2, 18, "Component", false},
    {3, 9, "LevelGameManager", true},
    {4, 2, "Transform", false},
    {5, 6, "TimeManager", false},
    {6, 9, "GlobalGameManager", true},
    {8, 2, "Behaviour", true},
    {9, 0, "GameManager", true},
    {11, 6, "AudioManager", false},
    {12, 2, "ParticleAnimator", false},
    {13, 6, "InputManager", false},
    {15, 88, "EllipsoidParticleEmitter", false},
    {18, 0, "EditorExtension", false},
    {20, 8, "Camera", false},
    {21, 130, "Material", false},
    {23, 25, "MeshRenderer", false},
    {25, 2, "Renderer", true},
    {26, 25, "ParticleRenderer", false},
    {27, 130, "Texture", true},
    {28, 27, "Texture2D", false},
    {29, 3, "SceneSettings", false},
    {30, 6, "GraphicsSettings", false},
    {33, 2, "MeshFilter", false},
    {43, 130, "Mesh", false},
    {47, 6, "QualitySettings", false},
    {48, 49, "Shader", false},
    {49, 130, "TextAsset", false},
    {54, 2, "Rigidbody", false},
    {55, 6, "PhysicsManager", false},
    {56, 2, "Collider", true},
    {64, 56, "MeshCollider", false},
    {65, 56, "BoxCollider", false},
    {71, 6, "AnimationManager", false},
    {74, 207, "AnimationClip", false},
    {78, 6, "TagManager", false},
    {81, 180, "AudioListener", false},
    {82, 180, "AudioSource", false},
    {83, 130, "AudioClip", false},
    {84, 27, "RenderTexture", false},
    {88, 2, "ParticleEmitter", true},
    {89, 28, "Cubemap", false},
    {92, 8, "GUILayer", false},
    {94, 6, "ScriptMapper", false},
    {95, 8, "Animator", false},
    {96, 25, "TrailRenderer", false},
    {98, 6, "DelayedCallManager", false},
    {104, 3, "RenderSettings", false},
    {108, 8, "Light", false},
    {111, 8, "Animation", false},
    {114, 8, "MonoBehaviour", false},
    {115, 49, "MonoScript", false},
    {116, 6, "MonoManager", false},
    {122, 8, "Halo", false},
    {124, 8, "FlareLayer", false},
    {126, 6, "NavMeshLayers", false},
    {127, 3, "HaloManager", false},
    {128, 130, "Font", false},
    {129, 6, "PlayerSettings", false},
    {130, 18, "NamedObject", true},
    {131, 133, "GUITexture", false},
    {133, 8, "GUIElement", true},
    {134, 130, "PhysicMaterial", false},
    {135, 56, "SphereCollider", false},
    {136, 56, "CapsuleCollider", false},
    {137, 25, "SkinnedMeshRenderer", false},
    {141, 6, "BuildSettings", false},
    {147, 6, "ResourceManager", false},
    {150, 130, "PreloadData", false},
    {155, 6, "MasterServerInterface", false},
    {157, 3, "LightmapSettings", false},
    {158, 27, "WebCamTexture", false},
    {180, 8, "AudioBehaviour", true},
    {196, 3, "NavMeshSettings", false},
    {198, 2, "ParticleSystem", false},
    {199, 25, "ParticleSystemRenderer", false},
    {205, 2, "LODGroup", false},
    {207, 130, "Motion", true},
};

// Where nothing else declared them, MeshCollider (64) first asks for Collider (56), which asks for
// Component (2), EditorExtension (18) and Object (0); the records are then entered from Object
// down to 64.
void RegisterFromRow(int classID)
{
    // The two classes registered only as bases have no declaration of their
    // own: their code registers them.
    if (classID == CLASS_Object)
        return Object::RegisterClass();
    if (classID == CLASS_GlobalGameManager)
        return GlobalGameManager::RegisterClass();
    const EngineClassTableRow* row = FindEngineClassTableRow(classID);
    // An ID without a row is ignored, and a class already registered keeps its record, factory
    // included.
    if (row == nullptr || FindClassRecord(classID) != nullptr)
        return;
    // A base can have a higher ID than its derived class (15 derives from 88, 1 from 18), so
    // ascending order would not put bases first; the base is registered on demand.
    if (row->baseClassID >= 0)
        RegisterEngineTableClass(row->baseClassID);
    // Looked up only now, since the step above may just have created the record. A row holds no
    // size, so the class takes its base's, or 0 when there is no base record.
    const ClassRecord* base = FindClassRecord(row->baseClassID);
    // An abstract class gets ProduceNothing; a concrete one gets a null factory, the registry's
    // mark for a class without behaviour.
    RegisterObjectClass(classID, row->baseClassID, row->name, base ? base->size : 0, row->isAbstract ? &ProduceNothing : nullptr,
                        row->isAbstract);
}

// The callback type takes no arguments, so the class ID is carried as a template argument and each
// ID gets a function of its own.
template <int ClassIDValue>
void RegisterTableClass()
{
    RegisterFromRow(ClassIDValue);
}

// An existing entry must stay: overwriting it would replace the registration from the class's own
// code, and the factory that comes with it, by the bare row.
template <int ClassIDValue>
void DeclareTableClass()
{
    if (GetClassRegistrationCallback(ClassIDValue) == nullptr)
        SetClassCallbacks(ClassIDValue, &RegisterTableClass<ClassIDValue>, nullptr, nullptr, nullptr);
}
} // namespace

// The array has no end marker; callers count to kEngineClassTableSize.
const EngineClassTableRow* GetEngineClassTable()
{
    return kEngineClasses;
}

// A linear scan, since the IDs have gaps and cannot index the table: 7, for example, has no row
// and gives null.
const EngineClassTableRow* FindEngineClassTableRow(int classID)
{
    for (int i = 0; i < kEngineClassTableSize; ++i)
        if (kEngineClasses[i].classID == classID)
            return &kEngineClasses[i];
    return nullptr;
}

void RegisterEngineTableClass(int classID)
{
    if (FindClassRecord(classID) != nullptr)
        return;
    // A base is registered through whatever its declaration entered (its
    // library's own class), and from its row only when nothing declared it.
    if (ClassCallbackFunction registration = GetClassRegistrationCallback(classID))
        registration();
    // When the registration above has entered the record, the row is skipped. Object and
    // GlobalGameManager, which are not in the list below, reach their own RegisterClass through
    // this call.
    RegisterFromRow(classID);
}

// A class added to the table needs its row, a higher kEngineClassTableSize and a line here. A size
// larger than the number of rows still compiles and leaves zero-filled rows at the end.
void RegisterEngineClassCallbacks()
{
    // The libraries' lists have declared the classes with code (the core's
    // included); every other class keeps its row.
    DeclareTableClass<CLASS_GameObject>();
    DeclareTableClass<CLASS_Component>();
    DeclareTableClass<CLASS_LevelGameManager>();
    DeclareTableClass<CLASS_Transform>();
    // Its base GlobalGameManager (6) has no line here; the first class registered from a row with
    // that base pulls it in.
    DeclareTableClass<CLASS_TimeManager>();
    DeclareTableClass<CLASS_Behaviour>();
    DeclareTableClass<CLASS_GameManager>();
    DeclareTableClass<CLASS_AudioManager>();
    DeclareTableClass<CLASS_ParticleAnimator>();
    DeclareTableClass<CLASS_InputManager>();
    DeclareTableClass<CLASS_EllipsoidParticleEmitter>();
    DeclareTableClass<CLASS_EditorExtension>();
    DeclareTableClass<CLASS_Camera>();
    DeclareTableClass<CLASS_Material>();
    DeclareTableClass<CLASS_MeshRenderer>();
    DeclareTableClass<CLASS_Renderer>();
    DeclareTableClass<CLASS_ParticleRenderer>();
    DeclareTableClass<CLASS_Texture>();
    DeclareTableClass<CLASS_Texture2D>();
    DeclareTableClass<CLASS_SceneSettings>();
    DeclareTableClass<CLASS_GraphicsSettings>();
    DeclareTableClass<CLASS_MeshFilter>();
    DeclareTableClass<CLASS_Mesh>();
    DeclareTableClass<CLASS_QualitySettings>();
    DeclareTableClass<CLASS_Shader>();
    DeclareTableClass<CLASS_TextAsset>();
    DeclareTableClass<CLASS_Rigidbody>();
    DeclareTableClass<CLASS_PhysicsManager>();
    DeclareTableClass<CLASS_Collider>();
    DeclareTableClass<CLASS_MeshCollider>();
    DeclareTableClass<CLASS_BoxCollider>();
    DeclareTableClass<CLASS_AnimationManager>();
    DeclareTableClass<CLASS_AnimationClip>();
    DeclareTableClass<CLASS_TagManager>();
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
    DeclareTableClass<CLASS_DelayedCallManager>();
    DeclareTableClass<CLASS_RenderSettings>();
    DeclareTableClass<CLASS_Light>();
    DeclareTableClass<CLASS_Animation>();
    DeclareTableClass<CLASS_MonoBehaviour>();
    DeclareTableClass<CLASS_MonoScript>();
    DeclareTableClass<CLASS_MonoManager>();
    DeclareTableClass<CLASS_Halo>();
    DeclareTableClass<CLASS_FlareLayer>();
    DeclareTableClass<CLASS_NavMeshLayers>();
    DeclareTableClass<CLASS_HaloManager>();
    DeclareTableClass<CLASS_Font>();
    DeclareTableClass<CLASS_PlayerSettings>();
    DeclareTableClass<CLASS_NamedObject>();
    DeclareTableClass<CLASS_GUITexture>();
    DeclareTableClass<CLASS_GUIElement>();
    DeclareTableClass<CLASS_PhysicMaterial>();
    DeclareTableClass<CLASS_SphereCollider>();
    DeclareTableClass<CLASS_CapsuleCollider>();
    DeclareTableClass<CLASS_SkinnedMeshRenderer>();
    DeclareTableClass<CLASS_BuildSettings>();
    DeclareTableClass<CLASS_ResourceManager>();
    DeclareTableClass<CLASS_PreloadData>();
    DeclareTableClass<CLASS_MasterServerInterface>();
    DeclareTableClass<CLASS_LightmapSettings>();
    DeclareTableClass<CLASS_WebCamTexture>();
    DeclareTableClass<CLASS_AudioBehaviour>();
    DeclareTableClass<CLASS_NavMeshSettings>();
    DeclareTableClass<CLASS_ParticleSystem>();
    DeclareTableClass<CLASS_ParticleSystemRenderer>();
    DeclareTableClass<CLASS_LODGroup>();
    // The base of AnimationClip, declared far above; if that class registers first, this
    // registration finds the record and returns.
    DeclareTableClass<CLASS_Motion>();
}
