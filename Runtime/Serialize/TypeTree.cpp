/*
 * Builds, copies, compares and searches trees of serialized field descriptions. A node owns its
 * children by value in a list and points back to its father, so copying has to rebuild the father
 * links for the new nodes. Byte offsets and data pointers belong to one particular tree and start
 * unset in a copy. Lookup walks down one level for each component of a dotted path.
 */
#include "Runtime/Serialize/TypeTree.h"
#include <cstring>
#include "Runtime/Serialize/TransferFlags.h"

TypeTree::TypeTree()
    : m_Father(nullptr), m_ByteSize(-1), m_Index(-1), m_IsArray(0), m_Version(1), m_MetaFlag(0), m_ByteOffset(-1),
      m_DirectPtr(nullptr)
{
}

TypeTree::TypeTree(const TypeTree& other) : TypeTree() { CopyFrom(other); }

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        // The assigned node stays where it is in its own tree, so it keeps its father and takes
        // over just the contents and children.
        TypeTree* father = m_Father;
        // CopyFrom appends children, so the old ones have to go first or both sets would remain.
        m_Children.clear();
        CopyFrom(other);
        m_Father = father;
    }
    return *this;
}

void TypeTree::Reset()
{
    m_Children.clear();
    m_Father = nullptr;
    m_Type.clear();
    m_Name.clear();
    m_ByteSize = -1;
    m_Index = -1;
    m_IsArray = 0;
    m_Version = 1;
    m_MetaFlag = 0;
    m_ByteOffset = -1;
    m_DirectPtr = nullptr;
}

void TypeTree::CopyFrom(const TypeTree& other)
{
    m_Type = other.m_Type;
    m_Name = other.m_Name;
    m_ByteSize = other.m_ByteSize;
    m_Index = other.m_Index;
    m_IsArray = other.m_IsArray;
    m_Version = other.m_Version;
    m_MetaFlag = other.m_MetaFlag;
    m_ByteOffset = -1;
    m_DirectPtr = nullptr;
    // Built iteratively on a work list so that deep trees do not recurse.
    struct Pending
    {
        TypeTree* to;
        const TypeTree* from;
    };
    std::list<Pending, stl_allocator<Pending, kMemTypeTreeTempId>> work;
    // Each entry pairs a copied node with its source. List nodes do not move when siblings are
    // appended, so the pointers stay valid while the work list is drained.
    work.push_back({this, &other});
    while (!work.empty())
    {
        Pending p = work.front();
        work.pop_front();
        for (const TypeTree& child : p.from->m_Children)
        {
            p.to->m_Children.emplace_back();
            TypeTree& c = p.to->m_Children.back();
            c.m_Father = p.to;
            c.m_Type = child.m_Type;
            c.m_Name = child.m_Name;
            c.m_ByteSize = child.m_ByteSize;
            c.m_Index = child.m_Index;
            c.m_IsArray = child.m_IsArray;
            c.m_Version = child.m_Version;
            c.m_MetaFlag = child.m_MetaFlag;
            work.push_back({&c, &child});
        }
    }
}

bool operator==(const TypeTree& a, const TypeTree& b)
{
    // Index, array flag, offset and data pointer are not compared, and of the meta flags just the
    // align bit counts.
    if (a.m_ByteSize != b.m_ByteSize || a.m_Name != b.m_Name || a.m_Type != b.m_Type || a.m_Version != b.m_Version ||
        (a.m_MetaFlag & kMetaAlignAfter) != (b.m_MetaFlag & kMetaAlignAfter) ||
        a.m_Children.size() != b.m_Children.size())
        return false;
    // The child counts are equal by now, so checking i against the end also bounds j.
    TypeTree::TypeTreeList::const_iterator i = a.m_Children.begin(), j = b.m_Children.begin();
    for (; i != a.m_Children.end(); ++i, ++j)
        if (!(*i == *j))
            return false;
    return true;
}

TypeTree* TypeTree::FindNodeByPath(TypeTree& node, const char* path)
{
    // The cast to const picks the other overload; without it this function would call itself for
    // ever.
    return const_cast<TypeTree*>(FindNodeByPath(static_cast<const TypeTree&>(node), path));
}

const TypeTree* TypeTree::FindNodeByPath(const TypeTree& node, const char* path)
{
    const TypeTree* current = &node;
    const char* component = path;
    while (true)
    {
        const char* dot = strchr(component, '.');
        // For "first.second" the first component has length 5 and the next round starts at
        // "second". An empty path looks for a child with an empty name.
        size_t length = dot ? size_t(dot - component) : strlen(component);
        const TypeTree* found = nullptr;
        for (const TypeTree& child : current->m_Children)
        {
            // The component is not terminated at its dot, so the length is compared before the
            // bytes. This also keeps "first" from matching a child named "firstborn".
            if (child.m_Name.size() == length && memcmp(child.m_Name.data(), component, length) == 0)
            {
                found = &child;
                break;
            }
        }
        if (found == nullptr)
            return nullptr;
        current = found;
        if (dot == nullptr)
            return current;
        component = dot + 1;
    }
}
