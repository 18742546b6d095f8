/*
 * Maps a resource name and class to an object in the built-in resource file.
 * RegisterBuiltinResources turns the constant rows into entries with reserved instance IDs and
 * sorts them, and Find then searches them by halves. FindBuiltinResource sits on top and resolves
 * the found ID to an object. One process-wide table serves these steps; it is created at start-up
 * or on first access, whichever comes first, and destroyed at cleanup.
 */
#include "Runtime/Misc/BuiltinResourceManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

const char* const kBuiltinResourcesPath = "Library/rarod default resources";

namespace
{
// The class is held as text because its ID is looked up when the row is added, so class
// registration has to come before filling the table.
struct BuiltinRow
{
    int localID;
    const char* name;
    const char* className;
};

// Rows in the order they are added; the local IDs are fixed by the built-in file.
const BuiltinRow kBuiltinRows[] = {
    {60, "Shadow-ScreenBlur.shader", "Shader"},
    {61, "Camera-DepthTexture.shader", "Shader"},
    {62, "Camera-DepthNormalTexture.shader", "Shader"},
    {63, "Internal-PrePassLighting.shader", "Shader"},
    {64, "Internal-PrePassCollectShadows.shader", "Shader"},
    {65, "Internal-CombineDepthNormals.shader", "Shader"},
    {66, "Internal-BlitCopy.shader", "Shader"},
    {67, "Shadow-ScreenBlurRotated.shader", "Shader"},
    {68, "Internal-Clear.shader", "Shader"},
    {102, "Internal-Flare.shader", "Shader"},
    {105, "Internal-Halo.shader", "Shader"},
    {10001, "Soft.psd", "Texture2D"},
    {9000, "Internal-GUITextureClip.shader", "Shader"},
    {9001, "Internal-GUITextureClipText.shader", "Shader"},
    {9002, "Internal-GUITexture.shader", "Shader"},
    {9003, "Internal-GUITextureBlit.shader", "Shader"},
    {10100, "Arial.ttf", "Material"},
    {10101, "Font.shader", "Shader"},
    {10102, "Arial.ttf", "Font"},
    {10103, "Arial.ttf", "Texture2D"},
    {10202, "Cube.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    {10210, "Quad.fbx", "Mesh"},
    {10200, "Sphere.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {11998, "DeveloperConsole", "MonoScript"},
    {11999, "UserAuthorizationDialog", "MonoScript"},
    {12000, "Terrain", "MonoScript"},
    {12001, "GUISkin", "MonoScript"},
};

// Orders by name in byte order, then by class ID. The second key is needed because names repeat:
// Arial.ttf appears as a Material, a Font and a Texture2D. Sorting and searching share this
// function, so they cannot disagree on the order.
bool EntryLess(const BuiltinResourceTable::Entry& a, const char* name, int classID)
{
    const int c = std::strcmp(a.name, name);
    return c != 0 ? c < 0 : a.classID < classID;
}

BuiltinResourceTable* g_BuiltinResources;

void CreateBuiltinResourceTable()
{
    // Both the start-up callback and ResourceManagerInstance come through here, so a second call
    // must keep the existing table.
    if (g_BuiltinResources == nullptr)
        g_BuiltinResources = RAROD_NEW(BuiltinResourceTable, kMemResource);
}

void DestroyBuiltinResourceTable()
{
    RAROD_DELETE(g_BuiltinResources, kMemResource);
    // With the pointer reset, a later access allocates a new table instead of using the deleted
    // one.
    g_BuiltinResources = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_BuiltinResourceCallbacks(&CreateBuiltinResourceTable,
                                                               &DestroyBuiltinResourceTable);
} // namespace

BuiltinResourceTable::BuiltinResourceTable() : m_Ready(false), m_Entries(kMemResource) {}

void BuiltinResourceTable::Clear()
{
    m_Entries.clear();
    m_Path.clear();
    // FindBuiltinResource goes back to its early name check until the table is registered again.
    m_Ready = false;
}

void BuiltinResourceTable::Add(const char* name, const char* className, int localID)
{
    Entry entry;
    entry.name = name;
    entry.classID = GetClassIDForName(className);
    entry.localID = localID;
    PersistentManager* persistent = PersistentManagerInstanceIfAny();
    // Needs m_Path to be set already, since the ID is reserved for the pair of path and local ID.
    // With no persistent manager the entry is still added, but with instance ID 0.
    entry.instanceID = persistent ? persistent->InstanceIDForPathAndLocalID(m_Path, localID) : 0;
    m_Entries.push_back(entry);
}

void BuiltinResourceTable::RegisterBuiltinResources()
{
    // Emptying first means a repeated registration replaces the entries instead of doubling them.
    m_Entries.clear();
    m_Path = kBuiltinResourcesPath;
    m_Ready = true;
    for (const BuiltinRow& row : kBuiltinRows)
        Add(row.name, row.className, row.localID);
    // The rows are not in name order (Soft.psd stands before Internal-GUITextureClip.shader), and
    // Find depends on sorted entries. Anything added after this point would need another sort.
    std::sort(m_Entries.begin(), m_Entries.end(),
              [](const Entry& a, const Entry& b) { return EntryLess(a, b.name, b.classID); });
}

const BuiltinResourceTable::Entry* BuiltinResourceTable::Find(const char* name, int classID) const
{
    // The 0 is a dummy: lower_bound insists on a value, but the comparison ignores it and uses the
    // captured name and class ID.
    const Entry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), 0,
                                       [&](const Entry& e, int) { return EntryLess(e, name, classID); });
    // The search stops at the first entry not less than the key, which may be a different one.
    // Arial.ttf with a class ID above its three entries stops at Camera-DepthNormalTexture.shader,
    // so both parts are compared again.
    if (it == m_Entries.end() || std::strcmp(it->name, name) != 0 || it->classID != classID)
        return nullptr;
    return it;
}

BuiltinResourceTable& ResourceManagerInstance()
{
    CreateBuiltinResourceTable();
    return *g_BuiltinResources;
}

void RegisterBuiltinResources()
{
    ResourceManagerInstance().RegisterBuiltinResources();
}

Object* ResourceManager::FindBuiltinResource(BuiltinResourceTable& table, int classID, const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Before graphics start-up only the shaders the early code asks for get
    // past this point (and find nothing in the still empty table).
    if (!table.IsReady() && std::strcmp(name, "Internal-Halo.shader") != 0 &&
        std::strcmp(name, "Internal-GUITexture.shader") != 0 && std::strcmp(name, "Normal-Diffuse.shader") != 0)
        return nullptr;
    // The class ID must equal the entry's own; asking by a base class finds nothing here.
    const BuiltinResourceTable::Entry* entry = table.Find(name, classID);
    if (entry == nullptr)
        return nullptr;
    Object* object = ResolveInstanceID(entry->instanceID);
    // The ID may resolve to nothing or to an object of another class, and the caller is going to
    // treat the result as classID.
    if (object != nullptr && object->IsDerivedFromClassID(classID))
        return object;
    // Reported just for a listed resource that fails to resolve; an unlisted name returns null
    // without a message.
    ErrorStringMsg("The resource %s could not be loaded from the resource file!", name);
    return nullptr;
}
