#pragma once
// Writes serialized files that SerializedFile reads: format version 9,
// engine version "4.2.2f1", build target 9, little-endian, no type trees.
// Objects are given as their bytes (already in file-reference form);
// PersistentManager::WriteFile does that for live objects.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class SerializedFileWriter
{
public:
    SerializedFileWriter();

    // The table is written sorted by local ID; a local ID given twice makes
    // the write fail.
    void AddObject(int32_t localID, int16_t classID, const uint8_t* bytes, size_t size);
    // External references are numbered from 1 in the order they are added.
    void AddExternal(const ExternalFileReference& reference);
    void AddExternalPath(const EngineString& pathName);

    // Reports the problem and returns false on a duplicate local ID or a file
    // too large for the format.
    bool WriteToMemory(dynamic_array<uint8_t>& out) const;
    bool WriteToFile(const EngineString& path) const;

    size_t GetObjectCount() const { return m_Objects.size(); }

private:
    struct PendingObject
    {
        int32_t localID;
        int16_t classID;
        std::vector<uint8_t> bytes;
    };
    std::vector<PendingObject> m_Objects;
    std::vector<ExternalFileReference> m_Externals;
};
