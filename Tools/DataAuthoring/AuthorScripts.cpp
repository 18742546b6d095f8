/*
 * Runs the Mono side of authoring: it starts the runtime, makes the manager that loads the script
 * assemblies, makes script assets for their classes and writes values into the managed fields of
 * behaviours. The order matters, since a script's class can be resolved only once the manager has
 * loaded the assemblies, and a field can be set only once the behaviour has a managed instance.
 * The setters share one path: InstanceField finds the instance and the field, the value is turned
 * into a managed object where needed, and Mono stores it. SetScriptObjectFieldsOfClass instead
 * picks its fields by their type, and StaticStringArray reads from a class without any behaviour.
 */
#include "Tools/DataAuthoring/AuthorScripts.h"

#include <algorithm>
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include <mono/metadata/assembly.h>
#include <mono/metadata/object.h>
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorData.h"

std::vector<std::string> AuthoredAssemblyNames(const AuthoringOptions& options)
{
    // A player never loads the second slot (the editor's assembly), so the
    // AR layer's scene components come after it.
    std::vector<std::string> names = {"RarodEngine.dll", kEditorAssemblyName, "Assembly-RarodScript-firstpass.dll",
                                      "Assembly-CSharp.dll"};
    // Each further assembly is added once, in the order the scripts first name it: two scripts
    // from the same new assembly give one fifth entry, and a script from Assembly-CSharp.dll adds
    // nothing.
    for (const AuthoringOptions::Script& script : options.scripts)
        if (std::find(names.begin(), names.end(), script.assembly) == names.end())
            names.push_back(script.assembly);
    return names;
}

bool StartAuthoringRuntime(const std::string& dataFolder)
{
    FolderList folders;
    folders.push_back(EngineString((dataFolder + "/Managed").c_str()));
    return StartManagedRuntime(folders, folders[0]);
}

void StopAuthoringRuntime()
{
    ShutdownManagedRuntime();
}

Object* MakeAuthoredManager(int classID, const std::vector<std::string>& assemblyNames)
{
    // The assembly names matter to the managed-runtime manager alone; for other class IDs they are
    // ignored.
    if (classID != CLASS_MonoManager)
        return MakeDefaultManager(classID);
    // The names go in before the manager wakes and loads them, as when read
    // from mainData: script classes are looked up in these assemblies.
    MonoManager* mono =
        static_cast<MonoManager*>(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault));
    if (mono == nullptr)
        return nullptr;
    mono->SetDefaults();
    MonoManager::AssemblyNames names;
    for (const std::string& name : assemblyNames)
        names.push_back(EngineString(name.c_str()));
    mono->SetAssemblyNames(names);
    mono->AwakeAfterLoad(kDefaultAwakeFromLoad);
    mono->SetName(GetClassNameForID(classID));
    return mono;
}

bool IsScriptingManager(const Object& manager)
{
    return manager.GetClassIDOfInstance() == CLASS_MonoManager;
}

MonoScript* MakeScriptAsset(Object& manager, const std::string& dataFolder, const std::string& assembly,
                            const std::string& className, const std::string& nameSpace, bool scriptable)
{
    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectOfClass(CLASS_MonoScript, 0, kMemBaseObject, kCreateObjectDefault));
    script->SetName(className.c_str());
    script->SetNames(EngineString(className.c_str()), EngineString(nameSpace.c_str()), EngineString(assembly.c_str()));
    // With a manager of another class the script is still made, but it is not registered anywhere.
    if (MonoManager* mono = dynamic_cast<MonoManager*>(&manager))
        mono->RegisterScript(script);
    // A behaviour attached to a script without its class would be written
    // without its fields.
    script->ResolveClass();
    // The kind has to match exactly, so a scriptable object class asked for with scriptable false
    // is refused just as a missing class is.
    const int expected = scriptable ? kScriptKindScriptableObject : kScriptKindBehaviour;
    // The messages all take the assembly path and then the class name, so a single call below can
    // report whichever one was picked. A new message has to keep those two arguments in that
    // order.
    const char* problem = nullptr;
    if (script->ScriptKind() == kScriptKindNoClass)
        problem = "The script assembly '%s' has no class '%s'";
    else if (script->ScriptKind() != expected)
        problem = scriptable ? "The script assembly '%s' has the class '%s', but it is not a scriptable object"
                             : "The script assembly '%s' has the class '%s', but it is not a script behaviour";
    if (problem != nullptr)
    {
        ErrorStringMsg(problem, (dataFolder + "/Managed/" + assembly).c_str(), className.c_str());
        DestroyObjectNow(script);
        return nullptr;
    }
    return script;
}

Object* MakeScriptableAsset(MonoScript* script, const char* name)
{
    MonoBehaviour* asset =
        static_cast<MonoBehaviour*>(CreateObjectOfClass(CLASS_MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    if (asset == nullptr)
        return nullptr;
    asset->SetDefaults();
    asset->SetScript(PPtr<MonoScript>(script));
    asset->SetName(name);
    // The field setters reach a script's fields through its managed instance, so an asset without
    // one could not be filled in and is destroyed here.
    if (asset->GetInstance() == nullptr)
    {
        ErrorStringMsg("The scriptable object '%s' has no managed instance", name);
        DestroyObjectNow(asset);
        return nullptr;
    }
    return asset;
}

namespace
{
// Finds a field by name for the setters and hands back the instance it belongs to. A non-null
// result implies a non-null instance, so callers test the field alone. An object that is no
// MonoBehaviour, a behaviour without an instance and an unknown field name all end in the same
// error, and callers need not report it again.
MonoClassField* InstanceField(Object& behaviour, const char* field, MonoObject*& instance)
{
    MonoBehaviour* mono = dynamic_cast<MonoBehaviour*>(&behaviour);
    instance = mono != nullptr ? mono->GetInstance() : nullptr;
    MonoClassField* found = instance != nullptr ? mono_class_get_field_from_name(mono_object_get_class(instance), field)
                                                : nullptr;
    if (found == nullptr)
        ErrorStringMsg("The behaviour '%s' has no script field '%s'", behaviour.GetName(), field);
    return found;
}
} // namespace

bool SetScriptObjectField(Object& behaviour, const char* field, Object* value)
{
    MonoObject* instance = nullptr;
    MonoClassField* slot = InstanceField(behaviour, field, instance);
    if (slot == nullptr)
        return false;
    // For a field of a reference type Mono takes the object itself here, not the address of a
    // variable that holds it; value types differ, as in SetScriptValueField.
    mono_field_set_value(instance, slot, value != nullptr ? ManagedWrapperOf(value) : nullptr);
    return true;
}

bool SetScriptObjectArrayField(Object& behaviour, const char* field, const std::vector<Object*>& values)
{
    MonoObject* instance = nullptr;
    MonoClassField* slot = InstanceField(behaviour, field, instance);
    if (slot == nullptr)
        return false;
    // The element class comes from the field's declaration, so a Texture2D[] field gets a
    // Texture2D[] and not an array of some base class. The field must therefore be an array, and
    // the values must fit its element type, because storing the references does not check them.
    MonoClass* element = mono_class_get_element_class(mono_class_from_mono_type(mono_field_get_type(slot)));
    MonoArray* array = mono_array_new(mono_domain_get(), element, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_setref(array, i, values[i] != nullptr ? ManagedWrapperOf(values[i]) : nullptr);
    // An empty list stores an array of length zero, not null.
    mono_field_set_value(instance, slot, array);
    return true;
}

bool AppendScriptObjectArrayField(Object& behaviour, const char* field, const std::vector<Object*>& values)
{
    MonoObject* instance = nullptr;
    MonoClassField* slot = InstanceField(behaviour, field, instance);
    if (slot == nullptr)
        return false;
    // Reading a reference field writes the reference into this variable. It stays null when the
    // script has not set the array, which then counts as having no elements.
    MonoArray* before = nullptr;
    mono_field_get_value(instance, slot, &before);
    const size_t kept = before != nullptr ? mono_array_length(before) : 0;
    MonoClass* element = mono_class_get_element_class(mono_class_from_mono_type(mono_field_get_type(slot)));
    // Managed arrays cannot grow, so a longer one replaces the old: with 3 elements kept and 2
    // values added the length is 5, and the new values land at indexes 3 and 4.
    MonoArray* array = mono_array_new(mono_domain_get(), element, kept + values.size());
    for (size_t i = 0; i < kept; ++i)
        mono_array_setref(array, i, mono_array_get(before, MonoObject*, i));
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_setref(array, kept + i, values[i] != nullptr ? ManagedWrapperOf(values[i]) : nullptr);
    mono_field_set_value(instance, slot, array);
    return true;
}

bool SetScriptObjectFieldsOfClass(Object& behaviour, const char* nameSpace, const char* className,
                                  const std::vector<Object*>& values)
{
    MonoBehaviour* mono = dynamic_cast<MonoBehaviour*>(&behaviour);
    MonoObject* instance = mono != nullptr ? mono->GetInstance() : nullptr;
    if (instance == nullptr)
        return false;
    std::vector<MonoClassField*> slots;
    // Mono keeps its place in this variable, which must start as null. The walk covers the fields
    // the class declares itself, not those it inherits.
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(mono_object_get_class(instance), &iterator))
    {
        MonoClass* type = mono_class_from_mono_type(mono_field_get_type(field));
        // The declared type must match by name and namespace, so a field of a derived class or an
        // array of the class is passed over.
        if (type != nullptr && std::string(mono_class_get_name(type)) == className &&
            std::string(mono_class_get_namespace(type)) == nameSpace)
            slots.push_back(field);
    }
    // The count is checked before anything is written, so a mismatch such as two fields for three
    // values leaves the behaviour as it was.
    if (slots.size() != values.size())
    {
        ErrorStringMsg("The behaviour '%s' has %d fields of the class %s, not %d", behaviour.GetName(),
                       int(slots.size()), className, int(values.size()));
        return false;
    }
    // Values are paired with fields by position alone, so reordering the fields in the script
    // changes which value each one gets.
    for (size_t i = 0; i < slots.size(); ++i)
        mono_field_set_value(instance, slots[i], values[i] != nullptr ? ManagedWrapperOf(values[i]) : nullptr);
    return true;
}

bool SetScriptStringField(Object& behaviour, const char* field, const std::string& value)
{
    MonoObject* instance = nullptr;
    MonoClassField* slot = InstanceField(behaviour, field, instance);
    if (slot == nullptr)
        return false;
    // Mono reads the text as UTF-8 and stops at the first null character, so anything after one
    // embedded in the value is lost.
    mono_field_set_value(instance, slot, mono_string_new(mono_domain_get(), value.c_str()));
    return true;
}

bool SetScriptStringArrayField(Object& behaviour, const char* field, const std::vector<std::string>& values)
{
    MonoObject* instance = nullptr;
    MonoClassField* slot = InstanceField(behaviour, field, instance);
    if (slot == nullptr)
        return false;
    // The element class is fixed to string here, not taken from the field, so the field must be
    // declared as a string array.
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        mono_array_setref(array, i, mono_string_new(mono_domain_get(), values[i].c_str()));
    mono_field_set_value(instance, slot, array);
    return true;
}

bool SetScriptValueField(Object& behaviour, const char* field, const void* value)
{
    MonoObject* instance = nullptr;
    MonoClassField* slot = InstanceField(behaviour, field, instance);
    if (slot == nullptr)
        return false;
    // For a value type Mono copies the bytes from this address, as many as the field's type takes.
    // The caller must point at data of exactly that type: a float field needs a float, not a
    // double. The cast is needed because the parameter is not const, though the data is only read.
    mono_field_set_value(instance, slot, const_cast<void*>(value));
    return true;
}

namespace
{
// A new managed style holding a copy of the record; null, with an error, when it has none.
MonoObject* NewManagedStyle(MonoClass* styleClass, const GUIStyle& record)
{
    // The constructor makes the native record the style's fields live in.
    MonoObject* style = mono_object_new(mono_domain_get(), styleClass);
    // mono_object_new only allocates the object; this call runs its parameterless constructor.
    mono_runtime_object_init(style);
    GUIStyle* native = NativeGUIStyleOf(style);
    if (native == nullptr)
    {
        ErrorStringMsg("The style '%s' has no native record", record.m_Name.c_str());
        return nullptr;
    }
    *native = record;
    return style;
}
} // namespace

bool SetScriptStyleField(Object& behaviour, const char* field, const GUIStyle& style)
{
    MonoObject* instance = nullptr;
    MonoClassField* slot = InstanceField(behaviour, field, instance);
    // The style class is taken from the field's own type. A missing field and a failed style both
    // leave this null, and each has already been reported by then.
    MonoObject* made = slot != nullptr ? NewManagedStyle(mono_class_from_mono_type(mono_field_get_type(slot)), style)
                                       : nullptr;
    if (made == nullptr)
        return false;
    mono_field_set_value(instance, slot, made);
    return true;
}

bool SetScriptStyleArrayField(Object& behaviour, const char* field, const std::vector<GUIStyle>& styles)
{
    MonoObject* instance = nullptr;
    MonoClassField* slot = InstanceField(behaviour, field, instance);
    if (slot == nullptr)
        return false;
    MonoClass* element = mono_class_get_element_class(mono_class_from_mono_type(mono_field_get_type(slot)));
    MonoArray* array = mono_array_new(mono_domain_get(), element, styles.size());
    for (size_t i = 0; i < styles.size(); ++i)
    {
        MonoObject* style = NewManagedStyle(element, styles[i]);
        // Leaving here keeps the field's earlier value, since the new array is stored only after
        // all its styles have been made.
        if (style == nullptr)
            return false;
        mono_array_setref(array, i, style);
    }
    mono_field_set_value(instance, slot, array);
    return true;
}

std::vector<std::string> StaticStringArray(const char* assembly, const char* className, const char* field)
{
    std::vector<std::string> out;
    MonoImage* image = nullptr;
    // Each lookup runs only if the one before it succeeded, so a missing assembly, class or field
    // falls through to the single error below.
    if (MonoAssembly* loaded = mono_domain_assembly_open(mono_domain_get(), assembly))
        image = mono_assembly_get_image(loaded);
    MonoClass* klass = image != nullptr ? mono_class_from_name(image, "", className) : nullptr;
    MonoClassField* slot = klass != nullptr ? mono_class_get_field_from_name(klass, field) : nullptr;
    MonoVTable* table = slot != nullptr ? mono_class_vtable(mono_domain_get(), klass) : nullptr;
    MonoArray* array = nullptr;
    if (table != nullptr)
    {
        // This runs the class's static constructor if it has not run yet. Without it the field
        // could still be null, because static initialisers fill it there.
        mono_runtime_class_init(table);
        mono_field_static_get_value(table, slot, &array);
    }
    // A field that exists but holds null is reported too, while an array of length zero gives an
    // empty result with no error.
    if (array == nullptr)
    {
        ErrorStringMsg("The assembly '%s' has no string table %s.%s", assembly, className, field);
        return out;
    }
    for (uintptr_t i = 0; i < mono_array_length(array); ++i)
    {
        // Mono allocates this UTF-8 copy for the caller, so it is released with mono_free once the
        // string has been copied into the result.
        char* text = mono_string_to_utf8(mono_array_get(array, MonoString*, i));
        out.push_back(text);
        mono_free(text);
    }
    return out;
}

// The conversion to the base class needs the full definition of MonoScript. Callers that see just
// its forward declaration, as the headers here give it, go through this function.
Object* ScriptAssetObject(MonoScript* script)
{
    return script;
}
