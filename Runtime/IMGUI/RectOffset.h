/*
 * Holds four edges and lists them for serialization in one templated Transfer, to which
 * SerializeTraits forwards, so code going through the traits visits the same fields in the same
 * order.
 */
#pragma once
// The native side of a GUI rectangle offset: four integer edges.
#include <cstdint>
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

class StreamWriteTransfer;
class StreamReadTransfer;
class TypeTreeBuildTransfer;

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the field order in a stream read by position; swapping two
        // would load existing data into the wrong edges.
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }

    // Left, right, top, bottom as int32; the type tree's four leaves.
    void TransferWrite(StreamWriteTransfer& transfer);
    void TransferRead(StreamReadTransfer& transfer);
    void TransferTypeTree(TypeTreeBuildTransfer& transfer);

    bool operator==(const RectOffset& o) const
    {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
};

template <>
struct SerializeTraits<RectOffset>
{
    typedef RectOffset value_type;
    static const char* GetTypeString() { return "RectOffset"; }
    static constexpr bool MightContainPPtr() { return false; }
    // Four int32 edges of 4 bytes each give 4 * 4 = 16; adding or removing a field in Transfer
    // changes this number.
    static constexpr size_t MinimumStreamSize() { return 16; }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(RectOffset& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
