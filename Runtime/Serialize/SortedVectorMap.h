/*
 * Finds keys by binary search in a vector that insert keeps in ascending order without duplicates.
 * Serialization bypasses insert: the trait passes the bare vector to the transfer. Code that fills
 * it through get_vector must therefore leave the keys unique and ordered by Compare, or later
 * searches miss entries.
 */
#pragma once
// A map kept as a vector of pairs sorted by key: compact, and read from a
// stream in stream order without re-sorting (the stream holds it sorted).
#include <algorithm>
#include <utility>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

template <class K, class V, class Compare = std::less<K>, MemLabelIdentifier Label = kMemSTLId>
class vector_map
{
public:
    typedef std::pair<K, V> value_type;
    typedef std::vector<value_type, stl_allocator<value_type, Label>> container_type;
    typedef typename container_type::iterator iterator;
    typedef typename container_type::const_iterator const_iterator;

    iterator begin() { return m_Data.begin(); }
    iterator end() { return m_Data.end(); }
    const_iterator begin() const { return m_Data.begin(); }
    const_iterator end() const { return m_Data.end(); }
    size_t size() const { return m_Data.size(); }
    bool empty() const { return m_Data.empty(); }
    void clear() { m_Data.clear(); }

    iterator lower_bound(const K& key)
    {
        return std::lower_bound(m_Data.begin(), m_Data.end(), key,
                                [](const value_type& a, const K& k) { return Compare()(a.first, k); });
    }
    iterator find(const K& key)
    {
        iterator it = lower_bound(key);
        // The position found holds the first key not less than the wanted one. If the wanted key
        // is not less than it either, the two are equal, so keys need no equality operator.
        return it != m_Data.end() && !Compare()(key, it->first) ? it : m_Data.end();
    }
    // An existing key keeps its old value and yields false. A new pair shifts the later ones,
    // which invalidates iterators.
    std::pair<iterator, bool> insert(const value_type& v)
    {
        iterator it = lower_bound(v.first);
        if (it != m_Data.end() && !Compare()(v.first, it->first))
            return std::make_pair(it, false);
        return std::make_pair(m_Data.insert(it, v), true);
    }
    // A missing key gets a default-made V, which is also built and dropped when the key exists.
    V& operator[](const K& key) { return insert(value_type(key, V())).first->second; }

    // The underlying storage, for transfers.
    container_type& get_vector() { return m_Data; }

private:
    container_type m_Data;
};

template <class K, class V, class C, MemLabelIdentifier L>
struct SerializeTraits<vector_map<K, V, C, L>> : MapSerializeTraitsBase<K, V>
{
    typedef vector_map<K, V, C, L> value_type;
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferSortedVectorMap(data.get_vector());
    }
};
