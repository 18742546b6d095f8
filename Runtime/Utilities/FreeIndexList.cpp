/*
 * Keeps free indices as a linked list threaded through one array; the list ends at the array's own
 * size.
 */
#include "Runtime/Utilities/FreeIndexList.h"
#include "Runtime/Utilities/LogAssert.h"

FreeIndexList::FreeIndexList() : m_Next(kMemDynamicArray), m_Head(1)
{
    m_Next.push_back(0);
}

int FreeIndexList::Acquire()
{
    const int32_t index = m_Head;
    if (size_t(index) == m_Next.size())
    {
        const size_t before = m_Next.size();
        // The new slot points one past itself: at first head and size are 1, so 2 is stored, 1
        // returned and head becomes 2.
        m_Next.push_back(int32_t(m_Next.size() + 1));
        if (m_Next.size() == before)
        {
            ErrorString("FreeIndexList: out of memory");
            return 0;
        }
    }
    m_Head = m_Next[size_t(index)];
    return index;
}

void FreeIndexList::Release(int index)
{
    if (index <= 0 || size_t(index) >= m_Next.size())
    {
        ErrorStringMsg("FreeIndexList: index %d was never handed out", index);
        return;
    }
    m_Next[size_t(index)] = m_Head;
    m_Head = index;
}
