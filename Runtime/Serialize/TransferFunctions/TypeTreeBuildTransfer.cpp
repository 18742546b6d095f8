/*
 * Builds the type tree as a walk with one open node, m_Current. AddNode opens a child and
 * descends, EndNode climbs back to the father and adds the closed size and alignment mark to it.
 * Every AddNode or AddArrayNode therefore needs a matching close, while AddLeaf closes itself.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

void TypeTreeBuildTransfer::AddNode(const char* name, const char* type, const void* data, uint32_t metaFlags)
{
    TypeTree* node;
    if (m_Current == nullptr)
    {
        node = &m_Root;
        node->m_Father = nullptr;
        node->m_MetaFlag = metaFlags;
    }
    else
    {
        m_Current->m_Children.emplace_back();
        node = &m_Current->m_Children.back();
        node->m_Father = m_Current;
        // Flags pass down from the father, except kMetaChildAligns, which describes the father's
        // own children and travels upwards in EndNode.
        node->m_MetaFlag = (metaFlags | m_Current->m_MetaFlag) & ~uint32_t(kMetaChildAligns);
        node->m_IsArray = 0;
        node->m_Version = 1;
    }
    node->m_Type = type;
    node->m_Name = name;
    node->m_ByteSize = 0;

    // An unindexed field gets -1 and uses up no number, so the following nodes stay consecutive.
    if ((node->m_MetaFlag & kMetaUnindexedField) && (m_Flags & kTransferUnindexedFields))
        node->m_Index = -1;
    else
        node->m_Index = m_NextIndex++;

    m_Current = node;

    // The offset stays -1 for data outside the object. In an object of 64 bytes, a field at 16
    // gets 16 and one at 64 gets -1.
    node->m_ByteOffset = -1;
    if (data != nullptr && m_ObjectStart != nullptr)
    {
        ptrdiff_t offset = static_cast<const char*>(data) - m_ObjectStart;
        if (offset >= 0 && offset < m_ObjectSize)
            node->m_ByteOffset = int32_t(offset);
    }
    node->m_DirectPtr = const_cast<void*>(data);
}

void TypeTreeBuildTransfer::AddLeaf(const char* name, const char* type, const void* data, int32_t byteSize,
                                    uint32_t metaFlags)
{
    AddNode(name, type, data, metaFlags);
    m_Current->m_ByteSize = byteSize;
    EndNode();
}

void TypeTreeBuildTransfer::AddArrayNode(const char* name, const char* type, const void* sizeData, uint32_t metaFlags)
{
    // The array node is left open after its size leaf: the caller adds the element and then closes
    // it.
    AddNode(name, type, nullptr, metaFlags);
    m_Current->m_IsArray = 1;
    AddLeaf("size", "SInt32", sizeData, 4, 0);
}

void TypeTreeBuildTransfer::EndNode()
{
    if (m_Current == nullptr)
        return;
    TypeTree* closed = m_Current;
    TypeTree* father = closed->m_Father;
    m_Current = father;
    if (father == nullptr)
        return;
    // A size of -1 means variable and sticks: children of 4 and 4 give 8, but 4, -1 and 4 give -1.
    if (closed->m_ByteSize == -1)
        father->m_ByteSize = -1;
    else if (father->m_ByteSize != -1)
        father->m_ByteSize += closed->m_ByteSize;
    if (closed->m_MetaFlag & kMetaChildAligns)
        father->m_MetaFlag |= kMetaChildAligns;
}

void TypeTreeBuildTransfer::EndNodeVariableSize()
{
    if (m_Current != nullptr)
        m_Current->m_ByteSize = -1;
    EndNode();
}

void TypeTreeBuildTransfer::SetVersion(int32_t version)
{
    if (m_Current != nullptr)
        m_Current->m_Version = version;
}

void TypeTreeBuildTransfer::AlignField()
{
    if (m_Current == nullptr || m_Current->m_Children.empty())
        return;
    // The field to align is the last child already closed, so this must follow its EndNode.
    m_Current->m_Children.back().m_MetaFlag |= kMetaAlignAfter;
    m_Current->m_MetaFlag |= kMetaChildAligns;
}

void TypeTreeBuildTransfer::TransferRawBytes(const char* name, uint32_t metaFlags)
{
    AddArrayNode(name, "TypelessData", nullptr, metaFlags);
    AddLeaf("data", "UInt8", nullptr, 1, 0);
    EndNodeVariableSize();
    // The block is closed by now, so the mark lands on it as its father's last child.
    AlignField();
}

void TypeTreeBuildTransfer::TransferReference(int32_t&, uint32_t)
{
    AddLeaf("m_FileID", "SInt32", nullptr, 4, kMetaFileIdentifier);
    AddLeaf("m_PathID", "SInt32", nullptr, 4, kMetaFileIdentifier);
}
