#pragma once
// The level's occlusion settings (class 29, level manager slot 17): the
// occlusion kit's data built from the level's bytes, the query mode, and the
// references that map the data's objects to renderers and its gates to
// occlusion portals. It owns the data; the renderer scene borrows it. Its
// class callbacks make and destroy the renderer scene.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;
namespace OcclusionKit
{
class Tome;
}

// Occlusion portals have no class in this system; gates name them by reference.
struct OcclusionPortalTypeName
{
    static const char* GetClassStringStatic() { return "OcclusionPortal"; }
};

class SceneSettings : public LevelGameManager
{
    RAROD_DECLARE_CLASS(SceneSettings, LevelGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<PPtr<Renderer>> RendererReferences;
    typedef dynamic_array<PPtr<OcclusionPortalTypeName>> PortalReferences;

    SceneSettings(MemLabelId label, ObjectCreationMode mode);
    ~SceneSettings() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    static void InitializeClass();
    static void CleanupClass();

    // Null when the level has none or the kit refused its bytes.
    const OcclusionKit::Tome* GetOcclusionData() const { return m_OcclusionData; }
    // Builds the data from the bytes (empty: none); false when the kit refuses them.
    bool SetOcclusionBytes(const uint8_t* bytes, size_t size);
    uint32_t GetQueryMode() const { return m_QueryMode; }
    void SetQueryMode(uint32_t mode) { m_QueryMode = mode; }
    const RendererReferences& GetPVSObjectsArray() const { return m_PVSObjectsArray; }
    RendererReferences& GetPVSObjectsArray() { return m_PVSObjectsArray; }
    const PortalReferences& GetPVSPortalsArray() const { return m_PVSPortalsArray; }
    PortalReferences& GetPVSPortalsArray() { return m_PVSPortalsArray; }

    // With a resource image selected, a reference array is its count and
    // offset there: the array shows the image's references without owning
    // them, and a range the image refuses leaves it empty. False (nothing
    // read) without a selected image.
    template <class Array>
    static bool ReadReferencesFromImage(StreamReadTransfer& transfer, Array& array);

private:
    void ReleaseOcclusionData();
    template <class TransferFunction, class Array>
    void TransferReferenceArray(TransferFunction& transfer, Array& array, const char* name);

    const OcclusionKit::Tome* m_OcclusionData;
    uint32_t m_QueryMode;
    RendererReferences m_PVSObjectsArray;
    PortalReferences m_PVSPortalsArray;
};

// Slot 17 of the manager context, or null.
SceneSettings* GetSceneSettingsPtr();
