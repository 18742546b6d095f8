#pragma once
// The file form of object references: (m_FileID, m_PathID) pairs, converted
// to and from instance IDs by the persistent manager, which installs the two
// conversions when it starts and removes them when it goes.
#include <cstdint>

typedef void (*InstanceIDToLocalReferenceFunction)(int32_t instanceID, int32_t& fileID, int32_t& pathID);
typedef int32_t (*LocalReferenceToInstanceIDFunction)(int32_t fileID, int32_t pathID);

void SetLocalReferenceConversions(InstanceIDToLocalReferenceFunction toLocal,
                                  LocalReferenceToInstanceIDFunction toInstanceID);

// Without a persistent manager both report an error: the reference becomes
// (0, 0) or instance ID 0.
void ConvertInstanceIDToLocalReference(int32_t instanceID, int32_t& fileID, int32_t& pathID);
int32_t ConvertLocalReferenceToInstanceID(int32_t fileID, int32_t pathID);
