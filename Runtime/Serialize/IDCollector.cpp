/*
 * Fills the caller's set with the IDs of strongly referenced objects: each object's remap transfer
 * calls back into the functor, which queues new finds for the one outermost loop to visit.
 */
#include "Runtime/Serialize/IDCollector.h"
#include "Runtime/BaseClasses/BaseObject.h"

IDCollectorFunctor::IDCollectorFunctor(InstanceIDSet& ids) : m_IDs(ids), m_Pending(kMemSerializationTemp), m_Walking(false)
{
}

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, uint32_t metaFlags)
{
    if ((metaFlags & kMetaStrongReference) == 0)
        return instanceID;
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return instanceID;
    // The insert fails for an ID already in the set, which ends cycles: with A to B to A, the
    // second A is not queued.
    if (!m_IDs.insert(instanceID).second)
        return instanceID;
    m_Pending.push_back(object);
    if (m_Walking)
        return instanceID; // the outer walk visits it
    m_Walking = true;
    while (!m_Pending.empty())
    {
        Object* next = m_Pending.back();
        m_Pending.pop_back();
        ReferenceRemapTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(this);
        next->TransferRemap(transfer);
    }
    m_Walking = false;
    return instanceID;
}

void GatherReferencedInstanceIDs(Object& object, InstanceIDSet& out)
{
    IDCollectorFunctor collector(out);
    collector.GenerateInstanceID(object.GetInstanceID(), kMetaStrongReference);
}
