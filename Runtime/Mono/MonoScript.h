#pragma once
// The script asset as far as the managed-runtime manager reads it: the names
// that identify its managed class. Its serialized form, registration and
// message-method cache are not written yet, so the class is not registered
// and never made from files.
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoScript : public TextAsset
{
public:
    typedef TextAsset Super;
    static constexpr int kClassID = CLASS_MonoScript;
    static const char* GetClassStringStatic() { return "MonoScript"; }
    int GetClassIDOfInstance() const override { return kClassID; }

    MonoScript(MemLabelId label, ObjectCreationMode mode) : TextAsset(label, mode) {}

    const EngineString& ScriptClassName() const override { return m_ClassName; }
    void SetNames(const EngineString& className, const EngineString& nameSpace, const EngineString& assemblyName)
    {
        m_ClassName = className;
        m_Namespace = nameSpace;
        m_AssemblyName = assemblyName;
    }
    const EngineString& GetNameSpace() const { return m_Namespace; }
    const EngineString& GetAssemblyName() const { return m_AssemblyName; }

    // The managed class of the names, looked up through the current manager.
    ScriptingClassPtr ScriptClass() const;

private:
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
};
