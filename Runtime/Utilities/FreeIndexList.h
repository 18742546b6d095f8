#pragma once
// Reusable integer indices from 1 upward; 0 is never handed out. The last
// index released is the first reused. One thread at a time.
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class FreeIndexList
{
public:
    FreeIndexList();

    int Acquire();
    // Indices never handed out (0, negative or past the end) are refused with an error.
    void Release(int index);

    // One more than the highest index handed out so far.
    int GetSize() const { return int(m_Next.size()); }

private:
    dynamic_array<int32_t> m_Next; // for a free index: the next free one
    int32_t m_Head;
};
