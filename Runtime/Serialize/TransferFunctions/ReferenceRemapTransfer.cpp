#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ReferenceRemapTransfer::ReferenceRemapTransfer(uint32_t flags, bool writeBack)
    : m_Functor(nullptr), m_MetaFlagStack(kMemSerializationTemp), m_CurrentMetaFlags(0), m_Flags(flags),
      m_WriteBack(writeBack), m_Allocator(nullptr)
{
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(0);
}

void ReferenceRemapTransfer::PushFieldFlags(uint32_t flags)
{
    m_MetaFlagStack.push_back(flags | m_MetaFlagStack.back());
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void ReferenceRemapTransfer::PopFieldFlags()
{
    if (m_MetaFlagStack.size() > 1) // the bottom entry stays
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void ReferenceRemapTransfer::TransferReference(int32_t& instanceID, uint32_t metaFlags)
{
    if (m_Functor == nullptr)
    {
        ErrorString("Reference remapping without a functor");
        return;
    }
    if (metaFlags != 0)
        PushFieldFlags(metaFlags);
    int32_t newID = m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
    if (m_WriteBack)
        instanceID = newID;
    if (metaFlags != 0)
        PopFieldFlags();
}
