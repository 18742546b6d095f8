#pragma once
// Writes a curve or a clip record through the stream writer and reads it back.
#include <gtest/gtest.h>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

template <class T>
dynamic_array<uint8_t> WriteToStream(T& value)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(0);
    transfer.SetWriter(writer);
    value.Transfer(transfer);
    EXPECT_TRUE(transfer.Finish());
    return bytes;
}

// False when the read ran past the bytes.
template <class T>
bool ReadFromStream(dynamic_array<uint8_t>& bytes, T& value)
{
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, bytes.size());
    value.Transfer(transfer);
    const bool outOfRange = transfer.IsOutOfRange();
    transfer.Finish();
    return !outOfRange;
}
