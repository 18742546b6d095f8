#pragma once
// The engine's own assets in "Library/rarod default resources", found by
// name and class without holding a reference.
#include <cstdint>
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

extern const char* const kBuiltinResourcesPath; // "Library/rarod default resources"

class BuiltinResourceTable
{
  public:
    struct Entry
    {
        const char* name; // not copied: the names are constants
        int classID;      // -1 when the class name is not registered
        int localID;
        int instanceID; // reserved when the entry is added; the object loads on first use
    };

    BuiltinResourceTable();

    // Fills the table (once, at graphics start-up).
    void RegisterBuiltinResources();
    // Empties the table (the next registration fills it again).
    void Clear();

    bool IsReady() const { return m_Ready; }
    const EngineString& GetPath() const { return m_Path; }
    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }
    // The first entry not less than (name, class ID), or null when there is
    // none equal to it.
    const Entry* Find(const char* name, int classID) const;

  private:
    void Add(const char* name, const char* className, int localID);

    EngineString m_Path;
    bool m_Ready;
    dynamic_array<Entry> m_Entries;
};

// The process-wide table (not the ResourceManager game manager).
BuiltinResourceTable& ResourceManagerInstance();
void RegisterBuiltinResources();
