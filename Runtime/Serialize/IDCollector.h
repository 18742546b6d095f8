#pragma once
// Collecting every object reachable from one object through strong
// references (meta flag kMetaStrongReference).
#include <cstdint>
#include <set>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

class Object;

// The caller keeps the set past the walk (and it can hold many IDs), so it is
// not temporary memory: freed out of order it would defeat the stack allocator.
typedef std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemSerializationId>> InstanceIDSet;

// Follows strong references: each newly found object is entered in the set
// and its own references are visited in turn. The walk keeps its pending
// objects on a work list, so long chains of references use no stack depth.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(InstanceIDSet& ids);
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    InstanceIDSet& m_IDs;
    dynamic_array<Object*> m_Pending;
    bool m_Walking;
};

// The object itself and everything reachable from it through strong references.
void GatherReferencedInstanceIDs(Object& object, InstanceIDSet& out);
