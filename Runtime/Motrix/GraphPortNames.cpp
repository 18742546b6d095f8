/*
 * Builds one lookup table that pairs each port name with its CRC-32 identifier. The first call to
 * GraphPortNameTable runs BuildTable, which hashes the names in order into g_Table; later calls
 * return the same pointer without hashing again. GetGraphPortId goes through that accessor, so it
 * works even as the very first call.
 */
#include "Runtime/Motrix/GraphPortNames.h"
#include <cstring>
#include "Runtime/Utilities/Crc32.h"

namespace motrix
{
namespace
{
// A name's position is its port index, so entries may not be reordered: GraphPortIndex relies on
// GravityWeight at 43 and PositionX at 92. The list needs exactly kGraphPortCount names, since a
// missing one would leave a null pointer for strlen to read.
const char* const kPortNames[kGraphPortCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W",
    "Result", "Min", "Max", "Value",
    "MinMin", "MinMax", "MaxMin", "MaxMax",
    "In", "Out",
    "RangeA", "RangeB", "RangeC", "RangeD", "RangeE",
    "WeightA", "WeightB", "WeightC", "WeightD", "WeightE",
    "OutA", "OutB", "OutC", "OutD", "OutE",
    "Num", "Den", "Rem",
    "DampTime", "DeltaTime", "PreviousValue", "GravityWeight",
    "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight",
    "XI", "XO",
    "Condition",
    "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime", "TransitionDuration",
    "TransitionOffset", "TransitionStartTime", "StateMachineWeight", "TransitionTime", "BlendWeight", "StateWeight",
    "StabilizeFeet", "RootX",
    "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR",
    "ComputeSource", "LookAt",
    "LeftFootX", "RightFootX",
    "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ",
    "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ",
    "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ",
    "LeftFootProjX", "RightFootProjX",
    "PlantFeet",
    "LeftFootSafeX", "RightFootSafeX",
    "PositionX", "PositionY", "PositionZ",
    "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW",
    "ScaleX", "ScaleY", "ScaleZ",
};

// Zero-filled static storage until the build.
GraphPortName g_Table[kGraphPortCount];

GraphPortName* BuildTable()
{
    for (int i = 0; i < kGraphPortCount; ++i)
    {
        const char* name = kPortNames[i];
        // Only the characters are hashed, without the terminating zero; the entry keeps a pointer
        // to the literal.
        g_Table[i] = GraphPortName{UpdateCrc32(0, reinterpret_cast<const uint8_t*>(name), strlen(name)), name};
    }
    return g_Table;
}
} // namespace

const GraphPortName* GraphPortNameTable()
{
    // A function-local static: the first callers wait until one has built it.
    static GraphPortName* const table = BuildTable();
    return table;
}

uint32_t GetGraphPortId(int32_t index)
{
    return GraphPortNameTable()[index].m_ID;
}
} // namespace motrix
