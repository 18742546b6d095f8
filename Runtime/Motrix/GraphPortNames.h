#pragma once
// The fixed names of the evaluation steps' inputs and outputs (ports), in
// table order, each with its identifier: the CRC-32 of the name.
#include <cstdint>

namespace motrix
{
struct GraphPortName
{
    uint32_t m_ID;
    const char* m_Name;
};

enum GraphPortIndex
{
    kGravityWeightPort = 43,
    kPositionXPort = 92, // then Y, Z, QuaternionX..W, ScaleX..Z up to 101
    kGraphPortCount = 102
};

// The table, built on the first call (callers racing it wait for one build).
const GraphPortName* GraphPortNameTable();
// The identifier of entry index (0 to kGraphPortCount - 1).
uint32_t GetGraphPortId(int32_t index);
} // namespace motrix
