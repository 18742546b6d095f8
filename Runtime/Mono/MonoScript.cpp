/*
 * Ties a script asset to its managed class. The names loaded with the asset are looked up through
 * the current MonoManager, and the class found is turned into a new message-method cache. That
 * happens on the loading thread when the asset was read there, otherwise in the later awake call.
 * A script made at run time copies its names from a managed class and then takes the same awake
 * path. The script holds one reference to its cache and drops it on replacement or destruction.
 */
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(MonoScript, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

void RegisterMonoScriptClass()
{
    RegisterTextAssetClass();
    // The record test makes a second call leave the existing registration alone.
    if (FindClassRecord(CLASS_MonoScript) == nullptr)
        MonoScript::RegisterClass();
}

void MonoScript::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterMonoScriptClass, nullptr, nullptr, nullptr);
}

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_PropertiesHash(0), m_ScriptCache(nullptr),
      m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    // Another holder that retained the cache keeps it alive past this point.
    MonoScriptCache::Release(m_ScriptCache);
    m_ScriptCache = nullptr;
}

// Only NamedObject's part of the text asset is stored with a script.
template <class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(4);
    // A remap pass visits references, and these six fields hold none.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 16);
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 16);
        transfer.Transfer(m_ClassName, "m_ClassName", 16);
        transfer.Transfer(m_Namespace, "m_Namespace", 16);
        transfer.Transfer(m_AssemblyName, "m_AssemblyName", 16);
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
    }
}

void MonoScript::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Read on the loading thread: already resolved there.
    if ((int(mode) & 2) == 0)
        ResolveClass();
}

void MonoScript::AwakeOnLoadingThread()
{
    // The loading thread reaches the runtime here.
    ScopedScriptingThreadAttachment attachment;
    ResolveClass();
}

EngineString MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

ScriptingClassPtr MonoScript::ScriptClass() const
{
    return m_ScriptCache ? m_ScriptCache->klass : nullptr;
}

int MonoScript::ScriptKind() const
{
    return m_ScriptCache ? m_ScriptCache->scriptType : -1;
}

void MonoScript::RebuildCache(ScriptingClassPtr klass)
{
    MonoScriptCache* old = m_ScriptCache;
    // The new cache is in place before the old one is released, so m_ScriptCache does not point at
    // freed memory while Build runs.
    m_ScriptCache = MonoScriptCache::Build(klass, this);
    MonoScriptCache::Release(old);
}

void MonoScript::ResolveClass()
{
    // Without a manager the class is null. Build still returns a cache for it, so ScriptKind()
    // gives kScriptKindNoClass (-3), not the -1 of a script without a cache.
    MonoManager* manager = CurrentMonoManagerIfAny();
    ScriptingClassPtr klass =
        manager ? manager->ScriptClassByAssembly(m_ClassName.c_str(), m_Namespace.c_str(), m_AssemblyName.c_str())
                : nullptr;
    RebuildCache(klass);
}

MonoScript* MonoScript::CreateForClass(ScriptingClassPtr klass)
{
    MonoScript* script = RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(script);
    script->SetDefaults();
    script->m_ClassName = mono_class_get_name(klass);
    script->m_Namespace = mono_class_get_namespace(klass);
    script->m_PropertiesHash = 0;
    if (MonoImage* image = mono_class_get_image(klass))
        if (MonoAssembly* assembly = mono_image_get_assembly(image))
            if (char* display = mono_stringify_assembly_name(mono_assembly_get_name(assembly)))
            {
                // The runtime allocates the display name for the caller, so it is freed after the
                // copy.
                script->m_AssemblyName = display;
                mono_free(display);
            }
    script->m_IsEditorScript = false;
    if (MonoManager* manager = CurrentMonoManagerIfAny())
        manager->RegisterScript(script);
    // Mode 4 has bit 2 clear (4 & 2 is 0), so this call resolves the class at once. The names must
    // be set before it.
    script->AwakeAfterLoad(AwakeFromLoadMode(4));
    return script;
}
