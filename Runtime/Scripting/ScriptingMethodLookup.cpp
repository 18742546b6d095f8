/*
 * Finds managed classes and methods by name and remembers the answers, failed searches included. A
 * class comes from the provider and is cached by name or by class; a method comes from the factory
 * or, failing that, from the base classes, and is cached for the class that was asked. The method
 * caches share one record per runtime method, so a record pointer can stand for the method itself.
 * The public method lookups take the lock once and pass on to the Locked variants, which may call
 * one another and recurse.
 */
#include "Runtime/Scripting/ScriptingMethodLookup.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mono/metadata/reflection.h>

// Each flag only rules methods out, so 0 accepts every method, and instance-only together with
// static-only accepts none. With flags 5 (instance only and no parameters) an instance method with
// one parameter fails at the third test. The flag about base classes steers the search and is not
// looked at here.
bool MethodPassesFlags(int flags, bool isInstance, int parameterCount)
{
    if ((flags & kMethodStaticOnly) && isInstance)
        return false;
    if ((flags & kMethodInstanceOnly) && !isInstance)
        return false;
    if ((flags & kMethodNoParameters) && parameterCount > 0)
        return false;
    return true;
}

static bool RecordPassesFlags(const ScriptingMethodRecord* record, int flags)
{
    MonoMethodSignature* signature = mono_method_signature(record->method);
    return MethodPassesFlags(flags, record->IsInstance(), int(mono_signature_get_param_count(signature)));
}

ScriptingClassPtr ScriptingTypeLookup::TypeByName(const char* nameSpace, const char* name)
{
    // Null names turn into empty strings, since a std::string cannot be built from null; null and
    // "" therefore share one cache entry.
    std::pair<std::string, std::string> key(nameSpace ? nameSpace : "", name ? name : "");
    auto it = m_ByName.find(key);
    if (it != m_ByName.end())
        return it->second;
    ScriptingClassPtr found = m_Provider->FindClass(key.first.c_str(), key.second.c_str());
    ScriptingClassPtr type = found ? m_Provider->TypeForClass(found) : nullptr;
    // A failed search is stored as null too, so the provider is not asked again for that name
    // until Clear.
    m_ByName.emplace(key, type);
    return type;
}

ScriptingClassPtr ScriptingTypeLookup::TypeForNativeClass(ScriptingClassPtr klass)
{
    auto it = m_ByClass.find(klass);
    if (it != m_ByClass.end())
        return it->second;
    ScriptingClassPtr type = m_Provider->TypeForClass(klass);
    m_ByClass.emplace(klass, type);
    return type;
}

ScriptingClassPtr ScriptingTypeLookup::ClassFromSystemType(MonoObject* systemType)
{
    if (systemType == nullptr)
        return nullptr;
    MonoType* type = mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(systemType));
    return type ? TypeForNativeClass(mono_class_from_mono_type(type)) : nullptr;
}

void ScriptingTypeLookup::Clear()
{
    m_ByName.clear();
    m_ByClass.clear();
}

ScriptingMethodRecord* ScriptingMethodTable::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // The lower bound is the first entry not less than the name, which may be another name or the
    // end, hence the second test. The search relies on the strcmp order in which the table was
    // built.
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), name,
                               [](const Entry& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    return it != m_Entries.end() && std::strcmp(it->name, name) == 0 ? it->record : nullptr;
}

ScriptingMethodRecord* ScriptingMethodLookup::FindMethod(const char* nameSpace, const char* className,
                                                         const char* methodName, int flags)
{
    ScriptingClassPtr klass = m_TypeLookup->TypeByName(nameSpace, className);
    if (klass == nullptr)
        return nullptr;
    return MethodInClass(klass, methodName, flags);
}

ScriptingMethodRecord* ScriptingMethodLookup::MethodInClass(ScriptingClassPtr klass, const char* name, int flags)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return MethodInClassLocked(klass, name, flags);
}

// The caller holds m_Lock. The mutex is not recursive, so the step up to the parent class has to
// call this variant and not MethodInClass.
ScriptingMethodRecord* ScriptingMethodLookup::MethodInClassLocked(ScriptingClassPtr klass, const char* name, int flags)
{
    auto classIt = m_ByClass.find(klass);
    if (classIt != m_ByClass.end())
    {
        auto nameIt = classIt->second.find(name);
        if (nameIt != classIt->second.end())
        {
            // A cached absence answers every flag set.
            for (ScriptingMethodRecord* record : nameIt->second)
                if (record == nullptr || RecordPassesFlags(record, flags))
                    return record;
        }
    }

    ScriptingMethodRecord* record = m_Factory->FindMethod(klass, name, flags);
    if (record != nullptr)
    {
        // One record per method: a method met before keeps its record.
        auto known = m_ByNativeMethod.emplace(record->method, record);
        // An insertion that did not happen means the method already has a record, perhaps from a
        // table or another flag set. The factory's new record is then destroyed and the older one
        // used, because others may hold that pointer.
        if (!known.second)
        {
            m_Factory->DestroyRecord(record);
            record = known.first->second;
        }
    }
    else if ((flags & kMethodDontSearchBaseClasses) == 0)
    {
        // The recursion caches the answer for the parent as well. A method declared in A and asked
        // for on C, where C derives from B and B from A, leaves entries for all three classes that
        // share one record.
        if (ScriptingClassPtr parent = mono_class_get_parent(klass))
            record = MethodInClassLocked(parent, name, flags);
    }

    std::map<std::string, RecordList>& names = m_ByClass[klass];
    auto nameIt = names.find(name);
    if (nameIt == names.end())
        names.emplace(name, RecordList(1, record));
    else if (record != nullptr)
        nameIt->second.push_back(record); // found for other flags than the ones cached
    return record;
}

ScriptingMethodRecord* ScriptingMethodLookup::RecordForNativeMethod(ScriptingMethodPtr method)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return RecordForNativeMethodLocked(method);
}

ScriptingMethodRecord* ScriptingMethodLookup::RecordForNativeMethodLocked(ScriptingMethodPtr method)
{
    auto it = m_ByNativeMethod.find(method);
    if (it != m_ByNativeMethod.end())
        return it->second;
    ScriptingMethodRecord* record = m_Factory->CreateRecord(method);
    // A null from the factory is remembered like a record, which is why the callers below test for
    // null.
    m_ByNativeMethod.emplace(method, record);
    return record;
}

void ScriptingMethodLookup::AllMethodsInClass(ScriptingClassPtr klass, RecordList& out, int flags)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // Goes from the class up to its bases and appends to the list without clearing it. An override
    // and the method it overrides are separate runtime methods, so both can be listed, the nearer
    // first.
    for (ScriptingClassPtr k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        void* iter = nullptr;
        while (MonoMethod* method = mono_class_get_methods(k, &iter))
        {
            ScriptingMethodRecord* record = RecordForNativeMethodLocked(method);
            if (record != nullptr && RecordPassesFlags(record, flags))
                out.push_back(record);
        }
        if (flags & kMethodDontSearchBaseClasses)
            break;
    }
}

std::shared_ptr<const ScriptingMethodTable> ScriptingMethodLookup::InstanceMethodTable(ScriptingClassPtr klass)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return InstanceMethodTableLocked(klass);
}

std::shared_ptr<const ScriptingMethodTable> ScriptingMethodLookup::InstanceMethodTableLocked(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    auto known = m_Tables.find(klass);
    if (known != m_Tables.end())
        return known->second;

    typedef ScriptingMethodTable::Entry Entry;
    auto byName = [](const Entry& a, const Entry& b) { return std::strcmp(a.name, b.name) < 0; };
    std::vector<Entry> own;
    void* iter = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iter))
    {
        ScriptingMethodRecord* record = RecordForNativeMethodLocked(method);
        if (record != nullptr && record->IsInstance())
            own.push_back(Entry{mono_method_get_name(method), record});
    }
    // Stable: of overloads, the first declared is kept.
    std::stable_sort(own.begin(), own.end(), byName);
    // std::unique drops only neighbouring duplicates, so it depends on the sort before it.
    own.erase(std::unique(own.begin(), own.end(),
                          [](const Entry& a, const Entry& b) { return std::strcmp(a.name, b.name) == 0; }),
              own.end());

    // Of a name in both, the union keeps the first range's entry: the class's
    // own methods hide the base's.
    const std::shared_ptr<const ScriptingMethodTable> base = InstanceMethodTableLocked(mono_class_get_parent(klass));
    const std::vector<Entry> none;
    const std::vector<Entry>& inherited = base != nullptr ? base->m_Entries : none;
    auto table = std::make_shared<ScriptingMethodTable>();
    table->m_Entries.reserve(own.size() + inherited.size());
    // Both ranges have to be sorted by the same comparison. If a class declares Update() and then
    // Update(int), and its base has Start and Update, the result is the base's Start and the
    // class's Update().
    std::set_union(own.begin(), own.end(), inherited.begin(), inherited.end(), std::back_inserter(table->m_Entries),
                   byName);
    return m_Tables.emplace(klass, std::move(table)).first->second;
}

void ScriptingMethodLookup::Clear()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // Whoever still shares a table keeps the table itself alive, but not the records it points to,
    // which are destroyed below.
    m_Tables.clear();
    // One record can sit in the lists of several classes and in the map by method; the set reduces
    // these to one pointer, so that it is destroyed once.
    std::set<ScriptingMethodRecord*> records;
    for (auto& perClass : m_ByClass)
        for (auto& perName : perClass.second)
            for (ScriptingMethodRecord* record : perName.second)
                if (record != nullptr)
                    records.insert(record);
    for (auto& entry : m_ByNativeMethod)
        if (entry.second != nullptr)
            records.insert(entry.second);
    m_ByClass.clear();
    m_ByNativeMethod.clear();
    for (ScriptingMethodRecord* record : records)
        m_Factory->DestroyRecord(record);
}
