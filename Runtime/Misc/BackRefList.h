#pragma once
// Two-way user lists: a used object (an animation clip) keeps a list of
// the nodes of the objects that use it, and each node knows its list and
// its index there, so that either side can leave in constant time.
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class EngineMessage;
class BackRefList;

// The owner comes first in both kinds of target, so that any entry's target
// yields its owner.
struct BackRefTarget
{
    Object* owner;
};

class BackRefNode : public BackRefTarget
{
  public:
    explicit BackRefNode(Object* ownerObject = nullptr) : BackRefTarget{ownerObject}, m_List(nullptr), m_Index(-1) {}
    ~BackRefNode() { Clear(); }
    BackRefNode(const BackRefNode&) = delete;
    BackRefNode& operator=(const BackRefNode&) = delete;

    // Leaves the list it is in.
    void Clear();
    BackRefList* GetList() const { return m_List; }
    int GetIndex() const { return m_Index; }

  private:
    friend class BackRefList;
    BackRefList* m_List;
    int m_Index;
};

class BackRefList : public BackRefTarget
{
  public:
    struct Entry
    {
        BackRefTarget* target;
        int backIndex; // -1 for a node; else the index of the reciprocal entry in the target list
    };

    explicit BackRefList(Object* ownerObject = nullptr, MemLabelId label = kMemAnimation)
        : BackRefTarget{ownerObject}, m_Entries(label)
    {
    }
    ~BackRefList() { Clear(); }
    BackRefList(const BackRefList&) = delete;
    BackRefList& operator=(const BackRefList&) = delete;

    void AddUser(BackRefNode& node);
    static void LinkPair(BackRefList& a, BackRefList& b);
    // The last entry moves into the slot; order is not kept.
    void RemoveAt(int index);
    void Clear();
    void Reserve(size_t count) { m_Entries.reserve(count); }
    // Last to first; receivers may remove entries.
    void SendMessageToUsers(const EngineMessage& message);

    size_t Size() const { return m_Entries.size(); }
    const Entry& operator[](size_t index) const { return m_Entries[index]; }

  private:
    dynamic_array<Entry> m_Entries;
};
