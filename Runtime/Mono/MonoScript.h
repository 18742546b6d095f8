#pragma once
// The script asset: the (class, namespace, assembly) names of one script
// class, and, once the class is resolved, the message-method cache built for
// it.
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct MonoScriptCache;

class MonoScript : public TextAsset
{
    RAROD_DECLARE_CLASS(MonoScript, TextAsset)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    bool ExcludeFromAssetWalk() const override { return true; }

    const EngineString& ScriptClassName() const override { return m_ClassName; }
    void SetNames(const EngineString& className, const EngineString& nameSpace, const EngineString& assemblyName)
    {
        m_ClassName = className;
        m_Namespace = nameSpace;
        m_AssemblyName = assemblyName;
    }
    const EngineString& GetNameSpace() const { return m_Namespace; }
    const EngineString& GetAssemblyName() const { return m_AssemblyName; }
    EngineString GetScriptFullClassName() const;

    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    uint32_t GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(uint32_t hash) { m_PropertiesHash = hash; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    void SetEditorScript(bool value) { m_IsEditorScript = value; }

    // The cache's class, or null without a cache.
    ScriptingClassPtr ScriptClass() const;
    // The cache's script type, or -1 without a cache.
    int ScriptKind() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

    void RebuildCache(ScriptingClassPtr klass);
    void ResolveClass();

    // A new script made at run time for a class that has no script asset.
    static MonoScript* CreateForClass(ScriptingClassPtr klass);

private:
    int m_ExecutionOrder;
    uint32_t m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    bool m_IsEditorScript;
};

void RegisterMonoScriptClass();
