#include "Runtime/Serialize/TransferFunctions/LocalReferenceConversion.h"
#include "Runtime/Utilities/LogAssert.h"

static InstanceIDToLocalReferenceFunction s_ToLocal = nullptr;
static LocalReferenceToInstanceIDFunction s_ToInstanceID = nullptr;

void SetLocalReferenceConversions(InstanceIDToLocalReferenceFunction toLocal,
                                  LocalReferenceToInstanceIDFunction toInstanceID)
{
    s_ToLocal = toLocal;
    s_ToInstanceID = toInstanceID;
}

void ConvertInstanceIDToLocalReference(int32_t instanceID, int32_t& fileID, int32_t& pathID)
{
    if (s_ToLocal == nullptr)
    {
        ErrorString("File references cannot be written: no persistent manager is running");
        fileID = 0;
        pathID = 0;
        return;
    }
    s_ToLocal(instanceID, fileID, pathID);
}

int32_t ConvertLocalReferenceToInstanceID(int32_t fileID, int32_t pathID)
{
    if (s_ToInstanceID == nullptr)
    {
        ErrorString("File references cannot be read: no persistent manager is running");
        return 0;
    }
    return s_ToInstanceID(fileID, pathID);
}
