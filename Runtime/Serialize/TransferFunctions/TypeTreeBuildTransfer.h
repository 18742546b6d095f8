/*
 * Describes an object's layout by running the same transfer calls as the stream classes, but
 * recording nodes instead of moving bytes. Transfer opens a node, lets the field's traits add
 * children or set a size, and closes it. Containers are described by one sample element under an
 * "Array" node, so the tree does not depend on how many elements they hold. The first node opened
 * fills the caller's root, and the rest hang below it.
 */
#pragma once
// The type-tree transfer: adds one TypeTree node per transferred field,
// driven through the same calls that produce the byte stream.
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeBuildTransfer
{
public:
    // The root is held by reference and must outlive this object. With a null objectStart every
    // node keeps a byte offset of -1.
    TypeTreeBuildTransfer(TypeTree& root, uint32_t flags, const void* objectStart, int32_t objectSize)
        : m_Root(root), m_Current(nullptr), m_Flags(flags), m_ObjectStart(static_cast<const char*>(objectStart)),
          m_ObjectSize(objectSize), m_NextIndex(0), m_Allocator(nullptr)
    {
    }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return true; }

    uint32_t GetFlags() const { return m_Flags; }
    bool IsObjectStateOnly() const { return (m_Flags & kTransferObjectStateOnly) != 0; }
    void* GetAllocator() const { return m_Allocator; }
    void SetAllocator(void* allocator) { m_Allocator = allocator; }

    void AddNode(const char* name, const char* type, const void* data, uint32_t metaFlags);
    void AddArrayNode(const char* name, const char* type, const void* sizeData, uint32_t metaFlags);
    void EndNode();
    void EndNodeVariableSize();
    void SetVersion(int32_t version);
    void AlignField();
    // The typeless-bytes shape; EndRawBytes closes the block (no effect on the tree).
    void TransferRawBytes(const char* name, uint32_t metaFlags = 0);
    void EndRawBytes() {}

    TypeTree* GetCurrentNode() { return m_Current; }
    TypeTree& GetRoot() { return m_Root; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        // The open node must be in place before the traits run, because they act on m_Current.
        // EndNode then adds the finished size to the father.
        AddNode(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndNode();
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* type, uint32_t metaFlags = 0)
    {
        AddNode(name, type, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndNode();
    }

    template <class T>
    void TransferBasicData(T&)
    {
        // Needs an open node, as m_Current is not tested. The size replaces the node's 0, so an
        // int32_t field ends with 4.
        m_Current->m_ByteSize = int32_t(sizeof(T));
    }
    void AddLeaf(const char* name, const char* type, const void* data, int32_t byteSize, uint32_t metaFlags);

    // The "Array" child of a string node: "size" and "data" of type "char".
    template <class String>
    void TransferString(String&)
    {
        // AddArrayNode leaves "Array" open, so the character leaf becomes its second child after
        // "size". Closing it as variable makes the string node variable too.
        AddArrayNode("Array", "Array", nullptr, 0);
        AddLeaf("data", "char", nullptr, 1, 0);
        EndNodeVariableSize();
    }

    // The children "m_FileID" and "m_PathID" of the reference node that the caller opened.
    void TransferReference(int32_t& instanceID, uint32_t metaFlags = 0);

    template <class Vector>
    void TransferSTLStyleArray(Vector&)
    {
        // The sample is value-initialized and the container is never read, so an empty vector
        // still yields its full element shape. The element type must be default constructible.
        typename Vector::value_type element{};
        AddArrayNode("Array", "Array", nullptr, 0);
        Transfer(element, "data");
        EndNodeVariableSize();
    }
    template <class T, size_t Align>
    void TransferDynamicArray(dynamic_array<T, Align>&)
    {
        T element{};
        AddArrayNode("Array", "Array", nullptr, 0);
        Transfer(element, "data");
        EndNodeVariableSize();
    }
    template <class Map>
    void TransferSTLStyleMap(Map&)
    {
        // The sample pair has a non-const key, the same type the stream transfers use for an
        // entry, so the tree matches the bytes.
        std::pair<typename Map::key_type, typename Map::mapped_type> element{};
        AddArrayNode("Array", "Array", nullptr, 0);
        Transfer(element, "data");
        EndNodeVariableSize();
    }
    template <class Set>
    void TransferSTLStyleSet(Set&)
    {
        typename Set::key_type element{};
        AddArrayNode("Array", "Array", nullptr, 0);
        Transfer(element, "data");
        EndNodeVariableSize();
    }
    template <class Vector>
    void TransferSortedVectorMap(Vector& data)
    {
        // A sorted map has the same shape as an array, since order does not show in the tree.
        TransferSTLStyleArray(data);
    }
    template <size_t Align>
    void TransferTypelessData(dynamic_array<uint8_t, Align>&, const char* name, uint32_t metaFlags = 0)
    {
        // Adds its own node and aligns it, so it must be called directly under the owning field's
        // node, without Transfer around it.
        TransferRawBytes(name, metaFlags);
        EndRawBytes();
    }

private:
    TypeTree& m_Root;
    // The innermost open node; null before the root is opened and again once it is closed.
    TypeTree* m_Current;
    uint32_t m_Flags;
    const char* m_ObjectStart;
    int32_t m_ObjectSize;
    // Numbers nodes in the order they are opened, a father before its children.
    int32_t m_NextIndex;
    void* m_Allocator;
};
