/*
 * Writes both halves of an object reference whatever the flags, so the reader can take two values
 * every time.
 */
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/BaseClasses/BaseObject.h"

void StreamWriteTransfer::TransferReference(int32_t& instanceID, uint32_t)
{
    int32_t first = instanceID, second = 0;
    if (m_Flags & kTransferFileReferences)
        ConvertInstanceIDToLocalReference(instanceID, first, second);
    m_Cursor.WriteValue(first);
    m_Cursor.WriteValue(second);
}
