/*
 * Finds how high the ground is under a point on a navigation polygon. GetHeight lifts the point by
 * m_Lift, asks both the polygon's own geometry and the height meshes, and keeps the height nearer
 * to the lifted point. Init has to run first, since without a query and a list both lookups return
 * false. The query and the list are borrowed, so they must stay alive while this object uses them.
 */
#include "Runtime/NavMesh/HeightMeshQuery.h"
#include <cmath>
#include <limits>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include "Runtime/Math/IRaycast.h"
#include "Runtime/Math/ModuleSlots.h"

HeightMeshQuery::HeightMeshQuery() : m_Query(nullptr), m_HeightMeshes(nullptr), m_Lift(0) {}

void HeightMeshQuery::Init(const dtNavMeshQuery* query, const HeightMeshList* heightMeshes, float climbHeight)
{
    m_Query = query;
    m_HeightMeshes = heightMeshes;
    // A climb height of 0.4 gives a lift of 0.42, so ground a full climb step above the point
    // still lies below the lifted one and passes the h < q[1] test on samples.
    m_Lift = climbHeight * 1.05f;
}

bool HeightMeshQuery::GetDetailHeight(dtPolyRef polygon, const float* q, float& height) const
{
    if (m_Query == nullptr || m_Query->getAttachedNavMesh() == nullptr)
        return false;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(m_Query->getAttachedNavMesh()->getTileAndPolyByRef(polygon, &tile, &poly)))
        return false;
    if (poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
    {
        // The height is weighted by the distance to each end: ends at heights 0 and 4 with da = 1
        // and db = 3 give 0 + 4 * 1 / 4 = 1.
        const float* a = &tile->verts[poly->verts[0] * 3];
        const float* b = &tile->verts[poly->verts[1] * 3];
        const float da = dtVdist(q, a), db = dtVdist(q, b);
        // Both ends on the point: no direction to weigh by.
        height = da + db > 0 ? a[1] + (b[1] - a[1]) * da / (da + db) : a[1];
        return true;
    }
    const unsigned int index = unsigned(poly - tile->polys);
    const dtPolyDetail& detail = tile->detailMeshes[index];
    bool found = false;
    float best = 0;
    for (int j = 0; j < detail.triCount; ++j)
    {
        // An index below vertCount names a polygon corner, a higher one a detail vertex: with 5
        // corners, index 6 is detail vertex vertBase + 1.
        const unsigned char* t = &tile->detailTris[(detail.triBase + j) * 4];
        const float* v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = t[k] < poly->vertCount ? &tile->verts[poly->verts[t[k]] * 3]
                                          : &tile->detailVerts[(detail.vertBase + (t[k] - poly->vertCount)) * 3];
        float h;
        if (!dtClosestHeightPointTriangle(q, v[0], v[1], v[2], h))
            continue;
        if (!found || std::fabs(h - q[1]) < std::fabs(best - q[1]))
            best = h;
        found = true;
    }
    if (found)
        height = best;
    return found;
}

bool HeightMeshQuery::GetHeightMeshHeight(const float* q, float& height) const
{
    IRaycast* provider = GetRaycastModule();
    if (m_HeightMeshes == nullptr || provider == nullptr)
        return false;
    // Starting at minus infinity lets the first sample below the lifted point win; surfaces above
    // it, such as an upper floor, are passed over.
    float best = -std::numeric_limits<float>::infinity();
    bool found = false;
    for (const HeightMeshEntry& entry : *m_HeightMeshes)
    {
        float h;
        if (provider->SampleHeightMesh(entry.instanceID, Vector3f(q[0], q[1], q[2]), h) && h < q[1] && h > best)
        {
            best = h;
            found = true;
        }
    }
    if (found)
        height = best;
    return found;
}

dtStatus HeightMeshQuery::GetHeight(dtPolyRef polygon, const float* p, float* height) const
{
    const float q[3] = {p[0], p[1] + m_Lift, p[2]};
    float detail = 0, sampled = 0;
    const bool hasDetail = GetDetailHeight(polygon, q, detail);
    const bool hasSample = GetHeightMeshHeight(q, sampled);
    if (hasDetail && hasSample)
        *height = std::fabs(detail - q[1]) < std::fabs(sampled - q[1]) ? detail : sampled;
    else if (hasDetail)
        *height = detail;
    else if (hasSample)
        *height = sampled;
    else
    {
        *height = p[1];
        // The output is set on failure too, to the point's own height without the lift.
        return DT_FAILURE;
    }
    return DT_SUCCESS;
}
