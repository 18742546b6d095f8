#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/BaseClasses/EngineClassTable.h"

// The master-server and input libraries bring their real classes when they
// are linked in.
void DeclareClassMasterServerInterface() __attribute__((weak));
void DeclareClassInputManager() __attribute__((weak));

namespace
{
template <int ClassIDValue, class Manager>
Object* ProducePlaceholder(MemLabelId label, ObjectCreationMode mode)
{
    return RAROD_NEW(Manager, label, label, mode, ClassIDValue);
}

template <int ClassIDValue, class Manager>
void RegisterPlaceholder()
{
    const EngineClassTableRow* row = FindEngineClassTableRow(ClassIDValue);
    if (row == nullptr)
        return;
    if (FindClassRecord(row->baseClassID) == nullptr)
        RegisterEngineTableClass(row->baseClassID);
    RegisterObjectClass(ClassIDValue, row->baseClassID, row->name, int(sizeof(Manager)),
                        &ProducePlaceholder<ClassIDValue, Manager>, false);
}

template <int ClassIDValue, class Manager>
void Declare()
{
    ReplaceClassCallbacks(ClassIDValue, &RegisterPlaceholder<ClassIDValue, Manager>, nullptr, nullptr, nullptr);
}
} // namespace

void DeclarePlaceholderManagerClasses()
{
    Declare<CLASS_AudioManager, PlaceholderGlobalManager>();
    if (&DeclareClassInputManager == nullptr)
        Declare<CLASS_InputManager, PlaceholderGlobalManager>();
    Declare<CLASS_GraphicsSettings, PlaceholderGlobalManager>();
    Declare<CLASS_PhysicsManager, PlaceholderGlobalManager>();
    Declare<CLASS_AnimationManager, PlaceholderGlobalManager>();
    Declare<CLASS_ScriptMapper, PlaceholderGlobalManager>();
    Declare<CLASS_MonoManager, PlaceholderGlobalManager>();
    Declare<CLASS_NavMeshLayers, PlaceholderGlobalManager>();
    if (&DeclareClassMasterServerInterface == nullptr)
        Declare<CLASS_MasterServerInterface, PlaceholderGlobalManager>();
    Declare<CLASS_SceneSettings, PlaceholderLevelManager>();
    Declare<CLASS_RenderSettings, PlaceholderLevelManager>();
    Declare<CLASS_HaloManager, PlaceholderLevelManager>();
    Declare<CLASS_NavMeshSettings, PlaceholderLevelManager>();
}
