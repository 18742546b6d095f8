#pragma once
// The global manager that owns the script assemblies: which of its listed
// assemblies exist, loading them into the root domain, the class lookups by
// name, the managed twins' vtables per engine class ID, and the raisers of
// managed exceptions for internal calls.
#include <vector>
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/EngineString.h"

class ScriptingMethodFactory_Mono : public IScriptingMethodFactory
{
public:
    ScriptingMethodRecord* FindMethod(ScriptingClassPtr klass, const char* name, int flags) override;
    ScriptingMethodRecord* CreateRecord(ScriptingMethodPtr method) override;
    void DestroyRecord(ScriptingMethodRecord* record) override;
};

// The direct call of a parameterless instance method, when the
// wrapperless-internal-call flag is set; null otherwise.
DirectCompiledEntry DirectCompiledEntryOf(ScriptingMethodPtr method);
// Whether DirectCompiledEntryOf would ask the runtime for an entry (which
// compiles a wrapper): the same tests, nothing compiled.
bool QualifiesForDirectCompiledEntry(ScriptingMethodPtr method);

class MonoManager : public ScriptingManager, public IScriptingTypeProvider
{
    RAROD_DECLARE_CLASS(MonoManager, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::vector<EngineString, stl_allocator<EngineString, kMemMonoId>> AssemblyNames;

    enum ReloadResult
    {
        kReloadOk = 0,
        kReloadSomeFailed = 1,
        kReloadNoEngineAssembly = 2
    };

    MonoManager(MemLabelId label, ObjectCreationMode mode);
    ~MonoManager() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // loadSet has one flag per entry of the assembly names.
    int ReloadAssembly(const std::vector<bool>& loadSet);
    // False once the load after reading found no usable engine assembly.
    bool EngineAssemblyLoaded() const { return m_EngineAssemblyLoaded; }
    void LoadScriptAssembly(std::vector<bool> loadSet);

    void RebuildClassTables() override;
    ScriptingClassPtr FindClass(const char* nameSpace, const char* name) override;
    ScriptingClassPtr TypeForClass(ScriptingClassPtr klass) override { return klass; }
    void ReleaseType(ScriptingClassPtr) override {}
    void AfterAssembliesLoaded() override;
    void FillCommonClasses();

    ScriptingClassPtr EngineClassByName(const char* name, bool allowMissing);
    ScriptingClassPtr ScriptClassByAssembly(const char* className, const char* nameSpace, const char* assemblyName);
    int IndexOfAssembly(const char* assemblyName) const;
    int IndexOfImage(ScriptingImagePtr image) const;

    void RegisterScript(MonoScript* script);
    MonoScript* FindScriptByClassName(const EngineString& className);
    MonoScript* FindScriptByClass(ScriptingClassPtr klass);
    const ScriptSet& GetScripts() const { return m_Scripts; }

    AssemblyNames& GetAssemblyNames() { return m_AssemblyNames; }
    void SetAssemblyNames(const AssemblyNames& names) { m_AssemblyNames = names; }
    int GetImageCount() const { return int(m_ScriptImages.size()); }
    ScriptingImagePtr GetImage(int index) const
    {
        return index >= 0 && index < int(m_ScriptImages.size()) ? m_ScriptImages[index] : nullptr;
    }

private:
    void DropClassTablesAfterFailedReload();

    std::vector<ScriptingImagePtr> m_ScriptImages;
    bool m_EngineAssemblyLoaded = true;
    AssemblyNames m_AssemblyNames;
    std::vector<MonoVTable*> m_ClassVTables;
};

MonoManager& CurrentMonoManager();
MonoManager* CurrentMonoManagerIfAny();

// A new managed object of the class ID's managed class; null when it has none.
MonoObject* ManagedObjectForClassID(int classID);
MonoMethod* FindMethodInEngineNamespaces(const char* className, const char* methodName);
Object* ResolveObjectField(int instanceID);
// The engine's form of a managed stack trace; "" when it cannot be made.
EngineString RunPostprocessStacktrace(const char* rawTrace);

// Raisers for internal calls; none returns.
[[noreturn]] void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseSystemException(const char* className, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void RaiseRarodException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceExceptionEmpty();
