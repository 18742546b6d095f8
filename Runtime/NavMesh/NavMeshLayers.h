#pragma once
// The 32 navigation layers (areas): a name, the traversal cost of polygons in
// the layer, and which of the two the user may edit. Crowd agents take their
// per-layer costs from here.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/EngineString.h"

struct NavMeshLayerData
{
    EngineString name;
    float cost = 1;
    int editType = 3; // bit 0: the name may be edited; bit 1: the cost may be edited

    static const char* GetTypeString() { return "NavMeshLayerData"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class NavMeshLayers : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(NavMeshLayers, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    static constexpr int kLayerCount = 32;
    NavMeshLayers(MemLabelId label, ObjectCreationMode mode);

    void SetDefaults() override;
    // "Index out of bounds" and 0 for an index of 32 or more.
    float GetLayerCost(unsigned index) const;
    const NavMeshLayerData& GetLayer(int index) const { return m_Layers[index]; }
    NavMeshLayerData& GetLayerForWriting(int index) { return m_Layers[index]; }

  private:
    NavMeshLayerData m_Layers[kLayerCount];
};

NavMeshLayers& GetNavMeshLayers();
NavMeshLayers* GetNavMeshLayersIfAny();
