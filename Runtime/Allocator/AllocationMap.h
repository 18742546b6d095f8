#pragma once
// One bit per 16-byte address of the 48-bit user address space, in a
// four-level radix tree. Leaves and third-level nodes exist only while a mark
// lies below them; the two upper levels (one node per 32 GB of address space)
// stay once made, so that a lone block does not make and free them each time.
// Not locked: the owner serialises access.
#include <cstddef>
#include <cstdint>

template <class LowLevelAllocator> class AllocationMap
{
  public:
    AllocationMap() : m_Root(nullptr), m_NodeBytes(0) {}
    ~AllocationMap() { Clear(); }
    AllocationMap(const AllocationMap&) = delete;
    AllocationMap& operator=(const AllocationMap&) = delete;

    static bool Covers(const void* p)
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        return (a >> kAddressBits) == 0 && (a & 15) == 0;
    }

    // False when a node could not be made; nothing changes then.
    bool Mark(const void* p)
    {
        if (!Covers(p))
            return false;
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (!m_Root && !(m_Root = NewNode<Root>()))
            return false;
        L2*& l2 = m_Root->child[RootIndex(a)];
        if (!l2 && !(l2 = NewNode<L2>()))
            return ReleaseEmpty(a), false;
        L3*& l3 = l2->child[L2Index(a)];
        if (!l3 && !(l3 = NewNode<L3>()))
            return ReleaseEmpty(a), false;
        Leaf*& leaf = l3->child[L3Index(a)];
        if (!leaf && !(leaf = NewNode<Leaf>()))
            return ReleaseEmpty(a), false;
        uint32_t& word = leaf->bits[WordIndex(a)];
        const uint32_t bit = 1u << BitIndex(a);
        if (word & bit)
            return true;
        word |= bit;
        leaf->count++;
        l3->count++;
        l2->count++;
        m_Root->count++;
        return true;
    }

    void Unmark(const void* p)
    {
        if (!Test(p))
            return;
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        L2* l2 = m_Root->child[RootIndex(a)];
        L3* l3 = l2->child[L2Index(a)];
        Leaf* leaf = l3->child[L3Index(a)];
        leaf->bits[WordIndex(a)] &= ~(1u << BitIndex(a));
        leaf->count--;
        l3->count--;
        l2->count--;
        m_Root->count--;
        ReleaseEmpty(a);
    }

    bool Test(const void* p) const
    {
        if (!Covers(p) || !m_Root)
            return false;
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        const L2* l2 = m_Root->child[RootIndex(a)];
        if (!l2)
            return false;
        const L3* l3 = l2->child[L2Index(a)];
        if (!l3)
            return false;
        const Leaf* leaf = l3->child[L3Index(a)];
        return leaf && (leaf->bits[WordIndex(a)] & (1u << BitIndex(a))) != 0;
    }

    // Bytes held by the tree's nodes.
    size_t NodeBytes() const { return m_NodeBytes; }

  private:
    static const int kAddressBits = 48;
    // Bits 47..35, 34..22, 21..13; the leaf's 16 words by bits 12..9, the bit by 8..4.
    struct Leaf
    {
        size_t count;
        uint32_t bits[16];
    };
    struct L3
    {
        size_t count;
        Leaf* child[1 << 9];
    };
    struct L2
    {
        size_t count;
        L3* child[1 << 13];
    };
    struct Root
    {
        size_t count;
        L2* child[1 << 13];
    };

    static size_t RootIndex(uintptr_t a) { return (a >> 35) & 0x1FFF; }
    static size_t L2Index(uintptr_t a) { return (a >> 22) & 0x1FFF; }
    static size_t L3Index(uintptr_t a) { return (a >> 13) & 0x1FF; }
    static size_t WordIndex(uintptr_t a) { return (a >> 9) & 0xF; }
    static size_t BitIndex(uintptr_t a) { return (a >> 4) & 0x1F; }

    template <class T> T* NewNode()
    {
        T* node = static_cast<T*>(LowLevelAllocator::Calloc(1, sizeof(T)));
        if (node)
            m_NodeBytes += sizeof(T);
        return node;
    }
    template <class T> void FreeNode(T*& node)
    {
        LowLevelAllocator::Free(node);
        m_NodeBytes -= sizeof(T);
        node = nullptr;
    }

    // Frees the lower nodes on a's path that hold no marks.
    void ReleaseEmpty(uintptr_t a)
    {
        if (!m_Root)
            return;
        L2* l2 = m_Root->child[RootIndex(a)];
        if (!l2)
            return;
        L3*& l3 = l2->child[L2Index(a)];
        if (!l3)
            return;
        Leaf*& leaf = l3->child[L3Index(a)];
        if (leaf && leaf->count == 0)
            FreeNode(leaf);
        if (l3->count == 0)
            FreeNode(l3);
    }

    void Clear()
    {
        if (!m_Root)
            return;
        for (L2*& l2 : m_Root->child)
        {
            if (!l2)
                continue;
            for (L3*& l3 : l2->child)
            {
                if (!l3)
                    continue;
                for (Leaf*& leaf : l3->child)
                    if (leaf)
                        FreeNode(leaf);
                FreeNode(l3);
            }
            FreeNode(l2);
        }
        FreeNode(m_Root);
    }

    Root* m_Root;
    size_t m_NodeBytes;
};
