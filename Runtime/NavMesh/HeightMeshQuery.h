#pragma once
// The exact ground height under a point of the loaded navigation mesh: from
// the mesh's detail triangles (or along an off-mesh connection), and from the
// level's height meshes through the registered height provider; the nearer of
// the two to the point lifted by the mesh's climb height wins.
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourStatus.h>
#include "Runtime/Utilities/dynamic_array.h"

// One height mesh of a navigation mesh asset: the object the height provider samples.
struct HeightMeshEntry
{
    int instanceID;
};
typedef dynamic_array<HeightMeshEntry> HeightMeshList;

// The height lookup the navigation manager gives the crowd's mesh query.
class dtHeightQuery
{
  public:
    virtual ~dtHeightQuery() = default;
    virtual dtStatus GetHeight(dtPolyRef polygon, const float* position, float* height) const = 0;
};

class HeightMeshQuery : public dtHeightQuery
{
  public:
    HeightMeshQuery();
    // Lift = climb height x 1.05.
    void Init(const dtNavMeshQuery* query, const HeightMeshList* heightMeshes, float climbHeight);
    dtStatus GetHeight(dtPolyRef polygon, const float* position, float* height) const override;
    // From the mesh alone; false when the polygon does not resolve or no
    // detail triangle holds the point.
    bool GetDetailHeight(dtPolyRef polygon, const float* raised, float& height) const;
    // From the height meshes alone: the highest sample below the raised point.
    bool GetHeightMeshHeight(const float* raised, float& height) const;
    float GetLift() const { return m_Lift; }

  private:
    const dtNavMeshQuery* m_Query;
    const HeightMeshList* m_HeightMeshes;
    float m_Lift;
};
