/*
 * Keeps two-way links between lists and their users, so that either end can leave without a
 * search. AddUser and LinkPair append entries that record where the other end sits. RemoveAt fills
 * the hole with the last entry and repairs the index held by that entry's other end.
 */
#include "Runtime/Misc/BackRefList.h"
#include <algorithm>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

void BackRefNode::Clear()
{
    if (m_List != nullptr)
        m_List->RemoveAt(m_Index);
    m_List = nullptr;
    m_Index = -1;
}

void BackRefList::AddUser(BackRefNode& node)
{
    // Leaving first, before the size is read, keeps the new index right even when the node was
    // already in this list.
    node.Clear();
    node.m_List = this;
    node.m_Index = int(m_Entries.size());
    m_Entries.push_back(Entry{&node, -1});
}

void BackRefList::LinkPair(BackRefList& a, BackRefList& b)
{
    // Both sizes are taken before either push: with 3 and 5 entries, a[3] stores 5 and b[5] stores
    // 3.
    const int ia = int(a.m_Entries.size());
    const int ib = int(b.m_Entries.size());
    a.m_Entries.push_back(Entry{&b, ib});
    b.m_Entries.push_back(Entry{&a, ia});
}

void BackRefList::RemoveAt(int index)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    const int last = int(m_Entries.size()) - 1;
    if (index != last)
    {
        Entry moved = m_Entries[last];
        m_Entries[index] = moved;
        // Removing slot 1 of 4 moves entry 3 there, so the index its other end stores must change
        // from 3 to 1.
        if (moved.backIndex < 0)
            static_cast<BackRefNode*>(moved.target)->m_Index = index;
        else
            static_cast<BackRefList*>(moved.target)->m_Entries[moved.backIndex].backIndex = index;
    }
    m_Entries.pop_back();
}

void BackRefList::Clear()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry entry = m_Entries[i];
        if (entry.backIndex < 0)
        {
            BackRefNode* node = static_cast<BackRefNode*>(entry.target);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
        {
            // The reciprocal entry's removal may move another of the other
            // list's entries, whose back index here is fixed on the way.
            static_cast<BackRefList*>(entry.target)->RemoveAt(entry.backIndex);
        }
    }
    m_Entries.clear();
}

void BackRefList::SendMessageToUsers(const EngineMessage& message)
{
    size_t n = m_Entries.size();
    while (n > 0)
    {
        MessageData data;
        SendMessageToObject(m_Entries[n - 1].target->owner, message, data);
        // A receiver may remove several entries: if n was 5 and 2 are left, n becomes 2 rather
        // than 4 and stays in range.
        n = std::min(m_Entries.size(), n - 1);
    }
}
