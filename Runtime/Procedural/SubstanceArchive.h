#pragma once
// A procedural material package as the glue uses it: the assembly bytes the
// linker reads, whether they were already given to the current linker, and
// the binaries linked for single materials, cached under their prototype
// names. Made from code only: the class has no entry in the class registry.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/EngineString.h"

class SubstanceArchive : public NamedObject
{
    RAROD_DECLARE_CLASS(SubstanceArchive, NamedObject)
public:
    SubstanceArchive(MemLabelId label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    static SubstanceArchive* Create(const void* assembly, size_t size);

    const uint8_t* GetAssemblyData() const { return m_Assembly.data(); }
    size_t GetAssemblySize() const { return m_Assembly.size(); }
    bool WasGivenToLinker() const { return m_GivenToLinker; }
    void SetGivenToLinker(bool given) { m_GivenToLinker = given; }

    // Copies the binary under the name (32-byte aligned); false with a
    // warning when the name has one already or the memory is short.
    bool SaveLinkedBinary(const EngineString& prototypeName, const void* data, size_t size);
    // The cached binary, or null.
    const uint8_t* FindLinkedBinary(const EngineString& prototypeName, size_t* size) const;

private:
    struct Binary
    {
        uint8_t* data;
        size_t size;
    };
    std::vector<uint8_t> m_Assembly;
    bool m_GivenToLinker;
    std::map<EngineString, Binary> m_LinkedBinaries;
};
