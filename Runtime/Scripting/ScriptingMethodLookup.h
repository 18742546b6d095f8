#pragma once
// Cached lookups of managed classes by name and of method records by
// (class, name, flags); both are emptied when the script assemblies reload.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/EngineString.h"

// Method lookup flags.
enum ScriptingMethodLookupFlags
{
    kMethodInstanceOnly = 1,
    kMethodStaticOnly = 2,
    kMethodNoParameters = 4,
    kMethodDontSearchBaseClasses = 8
};

bool MethodPassesFlags(int flags, bool isInstance, int parameterCount);

class IScriptingMethodFactory
{
public:
    virtual ~IScriptingMethodFactory() {}
    virtual ScriptingMethodRecord* FindMethod(ScriptingClassPtr klass, const char* name, int flags) = 0;
    virtual ScriptingMethodRecord* CreateRecord(ScriptingMethodPtr method) = 0;
    virtual void DestroyRecord(ScriptingMethodRecord* record) = 0;
};

class IScriptingTypeProvider
{
public:
    virtual ~IScriptingTypeProvider() {}
    virtual ScriptingClassPtr FindClass(const char* nameSpace, const char* name) = 0;
    virtual ScriptingClassPtr TypeForClass(ScriptingClassPtr klass) = 0;
    virtual void ReleaseType(ScriptingClassPtr klass) = 0;
};

class ScriptingTypeLookup
{
public:
    explicit ScriptingTypeLookup(IScriptingTypeProvider* provider) : m_Provider(provider) {}

    ScriptingClassPtr TypeByName(const char* nameSpace, const char* name);
    ScriptingClassPtr TypeForNativeClass(ScriptingClassPtr klass);
    // The class held by a System.Type object; null for null.
    ScriptingClassPtr ClassFromSystemType(MonoObject* systemType);
    void Clear();

private:
    std::map<std::pair<std::string, std::string>, ScriptingClassPtr> m_ByName;
    std::map<ScriptingClassPtr, ScriptingClassPtr> m_ByClass;
    IScriptingTypeProvider* m_Provider;
};

// The instance methods a class has by name, its own and its base classes':
// the nearest class's method hides those above it, and of a class's own
// overloads the first declared stands. Names are the runtime's own, which
// live as long as the methods do.
class ScriptingMethodTable
{
public:
    struct Entry
    {
        const char* name;
        ScriptingMethodRecord* record;
    };
    ScriptingMethodRecord* Find(const char* name) const;
    size_t Size() const { return m_Entries.size(); }

private:
    friend class ScriptingMethodLookup;
    std::vector<Entry> m_Entries; // sorted by name, one entry a name
};

class ScriptingMethodLookup
{
public:
    typedef std::vector<ScriptingMethodRecord*> RecordList;

    ScriptingMethodLookup(IScriptingMethodFactory* factory, ScriptingTypeLookup* typeLookup)
        : m_Factory(factory), m_TypeLookup(typeLookup)
    {
    }
    ~ScriptingMethodLookup() { Clear(); }

    ScriptingMethodRecord* FindMethod(const char* nameSpace, const char* className, const char* methodName, int flags);
    ScriptingMethodRecord* MethodInClass(ScriptingClassPtr klass, const char* name, int flags);
    ScriptingMethodRecord* RecordForNativeMethod(ScriptingMethodPtr method);
    void AllMethodsInClass(ScriptingClassPtr klass, RecordList& out, int flags);
    // Made once a class and shared: the script caches of every class below
    // it reuse its table. Null for no class.
    std::shared_ptr<const ScriptingMethodTable> InstanceMethodTable(ScriptingClassPtr klass);
    // Destroys every record exactly once.
    void Clear();

private:
    ScriptingMethodRecord* MethodInClassLocked(ScriptingClassPtr klass, const char* name, int flags);
    ScriptingMethodRecord* RecordForNativeMethodLocked(ScriptingMethodPtr method);
    std::shared_ptr<const ScriptingMethodTable> InstanceMethodTableLocked(ScriptingClassPtr klass);

    // The loading thread builds script caches while the main thread calls scripts.
    std::mutex m_Lock;
    std::map<ScriptingClassPtr, std::map<std::string, RecordList>> m_ByClass;
    std::map<ScriptingMethodPtr, ScriptingMethodRecord*> m_ByNativeMethod;
    std::map<ScriptingClassPtr, std::shared_ptr<const ScriptingMethodTable>> m_Tables;
    IScriptingMethodFactory* m_Factory;
    ScriptingTypeLookup* m_TypeLookup;
};
