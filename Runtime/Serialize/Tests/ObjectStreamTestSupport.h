/*
 * Turns an object into stream bytes through its TransferWrite, and fills an object from such bytes
 * through its TransferRead. Both directions use transfer flags of 0, so bytes from the first
 * helper suit the second.
 */
#pragma once
// An object written with its stream transfer and read back into another.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

inline std::vector<uint8_t> WriteObjectStream(Object& object)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(0);
    transfer.SetWriter(writer);
    object.TransferWrite(transfer);
    // Finish has to come before the copy below, which takes the bytes as the writer leaves them.
    transfer.Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void ReadObjectStream(Object& object, const std::vector<uint8_t>& data)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(data.begin(), data.end());
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, bytes.size());
    object.TransferRead(transfer);
    transfer.Finish();
}
