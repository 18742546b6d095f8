#pragma once
// The registry of older field names and of type names a stored type may be
// read as. Names are borrowed pointers to constant strings.
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include "Runtime/Allocator/STLAllocator.h"

struct CompareCString
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

struct CompareCStringPair
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        int c = strcmp(a.first, b.first);
        if (c != 0)
            return c < 0;
        return strcmp(a.second, b.second) < 0;
    }
};

class TransferNameConversions
{
public:
    typedef std::multimap<const char*, const char*, CompareCString,
                          stl_allocator<std::pair<const char* const, const char*>, kMemManagerId>>
        TypeConversions;
    typedef std::set<const char*, CompareCString, stl_allocator<const char*, kMemManagerId>> OldNames;
    typedef std::pair<const char*, const char*> ClassAndField;
    typedef std::map<ClassAndField, OldNames, CompareCStringPair,
                     stl_allocator<std::pair<const ClassAndField, OldNames>, kMemManagerId>>
        FieldRenames;

    void AddTypeConversion(const char* storedType, const char* readableType);
    void AddFieldRename(const char* className, const char* olderName, const char* currentName);
    void Clear();

    const TypeConversions& GetTypeConversions() const { return m_TypeConversions; }
    const FieldRenames& GetFieldRenames() const { return m_FieldRenames; }

private:
    TypeConversions m_TypeConversions;
    FieldRenames m_FieldRenames;
};

// The process-wide registry (made at start-up, freed at exit).
TransferNameConversions& GetTransferNameConversions();

// The type conversions the persistent manager registers when it is made.
void RegisterDefaultTypeConversions();
