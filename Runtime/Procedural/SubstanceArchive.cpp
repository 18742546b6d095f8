/*
 * Keeps a private copy of a package's assembly bytes and a cache of linked binaries, keyed by
 * prototype name. Create fills the assembly once; SaveLinkedBinary then adds binaries that
 * FindLinkedBinary hands out without copying. Both the assembly and the cached copies belong to
 * the archive and go away with it.
 */
#include "Runtime/Procedural/SubstanceArchive.h"
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(SubstanceArchive, false)

void SubstanceArchive::DeclareClass()
{
    // Deliberately not registered; see the header.
}

SubstanceArchive::SubstanceArchive(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_GivenToLinker(false)
{
}

SubstanceArchive::~SubstanceArchive()
{
    for (auto& [name, binary] : m_LinkedBinaries)
        RAROD_FREE(kMemSubstance, binary.data);
}

SubstanceArchive* SubstanceArchive::Create(const void* assembly, size_t size)
{
    // The bytes are copied into the archive, so the caller may free its own buffer once this
    // returns.
    SubstanceArchive* archive = RAROD_NEW(SubstanceArchive, kMemSubstance, kMemSubstance, kCreateObjectDefault);
    AssignNewInstanceID(archive);
    const uint8_t* bytes = static_cast<const uint8_t*>(assembly);
    archive->m_Assembly.assign(bytes, bytes + size);
    return archive;
}

bool SubstanceArchive::SaveLinkedBinary(const EngineString& prototypeName, const void* data, size_t size)
{
    // The first binary saved under a name stays, so pointers already handed out for it are not
    // invalidated by a second save.
    if (m_LinkedBinaries.count(prototypeName) != 0)
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    void* copy = LabelledAllocateAligned(size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                                         __LINE__);
    // The map is touched only after the allocation succeeds, so a failed save leaves no empty
    // entry behind.
    if (copy == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    memcpy(copy, data, size);
    m_LinkedBinaries[prototypeName] = Binary{static_cast<uint8_t*>(copy), size};
    return true;
}

const uint8_t* SubstanceArchive::FindLinkedBinary(const EngineString& prototypeName, size_t* size) const
{
    auto found = m_LinkedBinaries.find(prototypeName);
    if (found == m_LinkedBinaries.end())
        return nullptr;
    // The size is written only when a binary is found; on a null result the caller's variable
    // keeps its old value.
    if (size != nullptr)
        *size = found->second.size;
    return found->second.data;
}
