#pragma once
// The serialized layout of one object: one node per transferred field, with
// its name, type name, byte size in the stream, transfer-order index, array
// and version information and meta flags.
#include <cstdint>
#include <list>
#include <string>
#include "Runtime/Allocator/STLAllocator.h"

class TypeTree;
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemTypeTreeId>> TypeTreeString;

class TypeTree
{
public:
    typedef std::list<TypeTree, stl_allocator<TypeTree, kMemTypeTreeId>> TypeTreeList;

    TypeTree();
    // Deep copy; father links point into the copy, offsets and data pointers are not carried over.
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);
    ~TypeTree() = default;

    // Returns the node reached by a "."-joined path of field names below
    // node, or null as soon as one component is missing.
    static const TypeTree* FindNodeByPath(const TypeTree& node, const char* path);
    static TypeTree* FindNodeByPath(TypeTree& node, const char* path);
    void DestroyChildren() { m_Children.clear(); }
    // Back to a freshly constructed node.
    void Reset();

    TypeTreeList m_Children;
    TypeTree* m_Father;
    TypeTreeString m_Type;
    TypeTreeString m_Name;
    int32_t m_ByteSize;
    int32_t m_Index;
    int32_t m_IsArray;
    int32_t m_Version;
    uint32_t m_MetaFlag;
    int32_t m_ByteOffset;
    void* m_DirectPtr;

private:
    void CopyFrom(const TypeTree& other);
};

// Byte size, names, version and the align-after bit, recursively and in order.
bool operator==(const TypeTree& a, const TypeTree& b);
inline bool operator!=(const TypeTree& a, const TypeTree& b) { return !(a == b); }
