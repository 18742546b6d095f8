/*
 * Moves an object's state through byte arrays by running its own transfer methods against memory
 * readers and writers. CopyObjectState joins the two directions: it checks that both objects have
 * the same class and, where needed, the same type tree, writes the source to a temporary buffer,
 * reads that into the destination and awakes it.
 */
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

bool WriteObjectToCacheWriter(Object& object, CacheWriterBase& writer, uint32_t flags)
{
    StreamWriteTransfer transfer(flags);
    transfer.SetWriter(writer);
    object.TransferWrite(transfer);
    // The end position is taken before Finish and compared with the length the writer reports
    // afterwards, so a difference counts as a write error even when Finish succeeds.
    size_t position = transfer.GetCursor().GetPosition();
    bool ok = transfer.Finish();
    if (!ok || position != writer.GetFileLength())
    {
        ErrorString("Error while writing serialized data.");
        return false;
    }
    return true;
}

bool WriteObjectToMemory(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    bytes.clear();
    MemoryCacheWriter writer(bytes);
    return WriteObjectToCacheWriter(object, writer, flags);
}

bool ReadObjectFromMemory(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(flags);
    transfer.SetReader(reader, 0, bytes.size());
    object.TransferRead(transfer);
    // The flag is fetched while the transfer is still active; either it or a final position beyond
    // the array makes the read fail.
    bool outOfRange = transfer.IsOutOfRange();
    size_t position = transfer.Finish();
    if (position > bytes.size() || outOfRange)
    {
        ErrorString("Error while reading serialized data.");
        return false;
    }
    return true;
}

void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.Reset();
    int classID = object.GetClassIDOfInstance();
    const ClassRecord* record = FindClassRecord(classID);
    // A class without a record gets size 0. The "Base" node opened next stays open during the
    // object's transfer, so the fields become its children.
    TypeTreeBuildTransfer transfer(tree, flags, &object, record ? record->size : 0);
    transfer.AddNode("Base", GetClassNameForID(classID), &object, 0);
    object.TransferTypeTree(transfer);
    transfer.EndNode();
}

bool CopyObjectState(Object& source, Object& destination)
{
    if (source.GetClassIDOfInstance() != destination.GetClassIDOfInstance())
    {
        ErrorString("Source and Destination Types do not match");
        return false;
    }
    // For such objects an equal class ID doesn't prove an equal layout, so the trees are compared
    // before anything is written to the destination.
    if (source.HasPerInstanceTypeTree())
    {
        TypeTree sourceTree, destinationTree;
        BuildObjectTypeTree(source, sourceTree, kTransferObjectStateOnly);
        BuildObjectTypeTree(destination, destinationTree, kTransferObjectStateOnly);
        if (sourceTree != destinationTree)
        {
            ErrorString("Source and Destination Types do not match");
            return false;
        }
    }
    // Writing and reading must use the same flags: they choose which fields are transferred, and
    // the bytes are read back in the order they were written.
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToMemory(source, buffer, kTransferObjectStateOnly);
    ReadObjectFromMemory(destination, buffer, kTransferObjectStateOnly);
    destination.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return true;
}
