/*
 * Registers PreloadData with the class system and describes its stored form once, in a Transfer
 * template that the included read, write, remap and type tree transfers share.
 */
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(PreloadData, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

void PreloadData::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

PreloadData::PreloadData(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

PreloadData::~PreloadData() = default;

template <class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    // The base class's fields come first in the stream, so changing this order changes the stored
    // layout.
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
}
