#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/BaseClasses/EngineClassTable.h"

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
    RegisterEngineTableClass(row->baseClassID);
    RegisterObjectClass(ClassIDValue, row->baseClassID, row->name, int(sizeof(Manager)),
                        &ProducePlaceholder<ClassIDValue, Manager>, false);
}

struct PlaceholderEntry
{
    int classID;
    ClassCallbackFunction registration;
    ClassFactoryFunction factory;
};

template <int ClassIDValue, class Manager>
constexpr PlaceholderEntry Entry()
{
    return {ClassIDValue, &RegisterPlaceholder<ClassIDValue, Manager>, &ProducePlaceholder<ClassIDValue, Manager>};
}

// Every manager class that a stand-in can be declared for: those whose
// library is not part of this tree, and those of libraries an executable may
// leave out (input, scripting, master server, physics).
const PlaceholderEntry kPlaceholders[] = {
    Entry<CLASS_AudioManager, PlaceholderGlobalManager>(),
    Entry<CLASS_InputManager, PlaceholderGlobalManager>(),
    Entry<CLASS_GraphicsSettings, PlaceholderGlobalManager>(),
    Entry<CLASS_PhysicsManager, PlaceholderGlobalManager>(),
    Entry<CLASS_AnimationManager, PlaceholderGlobalManager>(),
    Entry<CLASS_ScriptMapper, PlaceholderGlobalManager>(),
    Entry<CLASS_MonoManager, PlaceholderGlobalManager>(),
    Entry<CLASS_NavMeshLayers, PlaceholderGlobalManager>(),
    Entry<CLASS_MasterServerInterface, PlaceholderGlobalManager>(),
    Entry<CLASS_SceneSettings, PlaceholderLevelManager>(),
    Entry<CLASS_RenderSettings, PlaceholderLevelManager>(),
    Entry<CLASS_LightmapSettings, PlaceholderLevelManager>(),
    Entry<CLASS_HaloManager, PlaceholderLevelManager>(),
    Entry<CLASS_NavMeshSettings, PlaceholderLevelManager>(),
};

// The managers whose subsystem has no library in this tree yet, or whose
// library executables often leave out. A library that brings one of them
// either takes it off this list and declares the real class on its own, or
// (audio, navigation) replaces the stand-in when its list runs.
const int kManagersWithoutLibrary[] = {
    CLASS_AudioManager,  CLASS_GraphicsSettings, CLASS_AnimationManager, CLASS_NavMeshLayers,
    CLASS_RenderSettings, CLASS_HaloManager,     CLASS_NavMeshSettings, CLASS_LightmapSettings,
};
} // namespace

bool DeclarePlaceholderManager(int classID)
{
    for (const PlaceholderEntry& entry : kPlaceholders)
        if (entry.classID == classID)
        {
            ReplaceClassCallbacks(classID, entry.registration, nullptr, nullptr, nullptr);
            return true;
        }
    return false;
}

void DeclarePlaceholdersForManagersWithoutLibrary()
{
    for (int classID : kManagersWithoutLibrary)
        DeclarePlaceholderManager(classID);
}

bool IsPlaceholderManagerClass(int classID)
{
    const ClassRecord* record = FindClassRecord(classID);
    if (record == nullptr)
        return false;
    for (const PlaceholderEntry& entry : kPlaceholders)
        if (entry.classID == classID)
            return record->factory == entry.factory;
    return false;
}

bool IsManagerWithoutLibrary(int classID)
{
    for (int id : kManagersWithoutLibrary)
        if (id == classID)
            return true;
    return false;
}
