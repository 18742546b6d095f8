/*
 * Moves a level's occlusion data between serialized bytes and the form the occlusion kit loads,
 * and keeps the renderer scene in step with it. On a read, Transfer collects the bytes,
 * SetOcclusionBytes replaces the old data with what they yield, and AwakeAfterLoad then
 * invalidates the scene's occlusion. The scene may still hold a pointer to the data, so a release
 * has to detach the scene first. The two reference arrays come from the stream or from a selected
 * resource image.
 */
#include "Runtime/Camera/SceneSettings.h"
#include "Kits/Occlusion/OcclusionKit.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(SceneSettings, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(SceneSettings)

void SceneSettings::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, &CleanupClass);
}

void SceneSettings::InitializeClass()
{
    CreateRendererScene();
}

void SceneSettings::CleanupClass()
{
    DestroyRendererScene();
}

SceneSettings::SceneSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_OcclusionData(nullptr), m_QueryMode(1), m_PVSObjectsArray(kMemDynamicArray),
      m_PVSPortalsArray(kMemDynamicArray)
{
}

SceneSettings::~SceneSettings()
{
    ReleaseOcclusionData();
}

void SceneSettings::ReleaseOcclusionData()
{
    // The order matters: the scene is compared and invalidated while the pointer is still valid,
    // and only then does the kit free the data. A scene that uses other data is left alone.
    if (m_OcclusionData == nullptr)
        return;
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr && scene->GetOcclusionData() == m_OcclusionData)
        scene->InvalidateOcclusion();
    OcclusionKit::ReleaseTome(m_OcclusionData);
    m_OcclusionData = nullptr;
}

bool SceneSettings::SetOcclusionBytes(const uint8_t* bytes, size_t size)
{
    // The old data goes first, so after a refused load the level has no occlusion data rather than
    // the previous set.
    ReleaseOcclusionData();
    if (size == 0)
        return true;
    m_OcclusionData = OcclusionKit::LoadTome(bytes, size);
    return m_OcclusionData != nullptr;
}

void SceneSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Needed even after the release above: a level that had no data before returns early there and
    // never invalidates the scene.
    if (RendererScene* scene = GetRendererScenePtr())
        scene->InvalidateOcclusion();
}

template <class Array>
bool SceneSettings::ReadReferencesFromImage(StreamReadTransfer& transfer, Array& array)
{
    if (transfer.GetActiveResourceImage() == nullptr)
        return false;
    typedef typename Array::value_type Reference;
    const uint32_t count = transfer.ReadUInt32();
    const uint32_t offset = transfer.ReadUInt32();
    // The byte count is computed in 64 bits so that a huge count cannot wrap: 0x20000000
    // references of 8 bytes would give 0 in 32 bits.
    const void* data = transfer.ResolveResourceImageData(offset, uint64_t(count) * sizeof(Reference));
    // The selection serves one array; the next field is read from the stream unless an image is
    // selected again.
    transfer.SetActiveResourceImage(nullptr);
    array = Array(const_cast<Reference*>(static_cast<const Reference*>(data)), data != nullptr ? count : 0,
                  array.label());
    return true;
}

template bool SceneSettings::ReadReferencesFromImage(StreamReadTransfer&, RendererReferences&);
template bool SceneSettings::ReadReferencesFromImage(StreamReadTransfer&, PortalReferences&);

template <class TransferFunction, class Array>
void SceneSettings::TransferReferenceArray(TransferFunction& transfer, Array& array, const char* name)
{
    // The image reader takes a StreamReadTransfer, so the call must not be compiled for transfers
    // that write or build type trees.
    if constexpr (TransferFunction::IsReading())
        if (ReadReferencesFromImage(transfer, array))
            return;
    transfer.Transfer(array, name);
}

template <class TransferFunction>
void SceneSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    if constexpr (TransferFunction::IsWriting() || TransferFunction::IsBuildingTypeTree())
    {
        if (m_OcclusionData != nullptr)
        {
            bytes.resize_uninitialized(OcclusionKit::GetTomeSize(m_OcclusionData));
            OcclusionKit::CopyTome(m_OcclusionData, bytes.data());
        }
    }
    transfer.Transfer(bytes, "m_PVSData");
    // The byte array can have any length, so the stream is realigned before the 32-bit query mode.
    transfer.AlignField();
    if constexpr (TransferFunction::IsReading())
        SetOcclusionBytes(bytes.data(), bytes.size());
    transfer.Transfer(m_QueryMode, "m_QueryMode");
    TransferReferenceArray(transfer, m_PVSObjectsArray, "m_PVSObjectsArray");
    TransferReferenceArray(transfer, m_PVSPortalsArray, "m_PVSPortalsArray");
}

SceneSettings* GetSceneSettingsPtr()
{
    Object* slot = GetManagerSlotOrNull(kSceneSettings);
    // The class must match exactly; an object of a derived class in the slot also gives null.
    return slot != nullptr && slot->GetClassIDOfInstance() == CLASS_SceneSettings ? static_cast<SceneSettings*>(slot)
                                                                                  : nullptr;
}
