#pragma once
// Walks an intrusive list whose nodes may unlink themselves (or others may
// be added) while it is walked: the nodes move to a private list first and
// go back to the walked list one by one as they are visited.
#include "Runtime/BaseClasses/GameObject.h" // List

template <class T>
class SafeListIterator
{
public:
    explicit SafeListIterator(List<T>& list) : m_List(list), m_Current(nullptr) { m_Pending.append(list); }
    ~SafeListIterator() { m_Pending.clear(); }
    SafeListIterator(const SafeListIterator&) = delete;
    SafeListIterator& operator=(const SafeListIterator&) = delete;

    // The next node (now back in the walked list), or null at the end.
    ListNode<T>* Next()
    {
        if (m_Pending.empty())
            return m_Current = nullptr;
        m_Current = m_Pending.first();
        m_List.push_back(*m_Current);
        return m_Current;
    }
    ListNode<T>* GetCurrent() const { return m_Current; }

private:
    List<T>& m_List;
    List<T> m_Pending;
    ListNode<T>* m_Current;
};
