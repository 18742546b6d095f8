/*
 * Builds the test mesh in two stages. BuildFloorTile runs Recast's steps from triangles to a
 * polygon mesh, adds the off-mesh connections and lets Detour pack it all into one tile, which it
 * returns as plain bytes that a test can alter. BuildFloorWithBlock copies such bytes into
 * Detour's memory and makes a mesh of them through the checked init. EnsureEngineStarted stands
 * apart and comes before a test creates engine objects.
 */
#pragma once
// A Recast-built navigation mesh for the tests: a 10 x 10 floor at y = 0 with
// a 2 x 2 x 2 block in its middle (x and z from 4 to 6), two off-mesh
// connections (one rising from height 0 to 2, one whose ends coincide), and
// polygons whose flags carry their area's bit; and the engine started once.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/NavMesh/NavMeshTiles.h"

namespace navtest
{
const float kAgentRadius = 0.5f;
const float kAgentHeight = 2.0f;
const float kAgentClimb = 0.4f;
// Rising: (1, 0, 1) to (3, 2, 1); coincident: both ends at (8, 0, 8).
const float kOffMeshVerts[12] = {1, 0, 1, 3, 2, 1, 8, 0, 8, 8, 0, 8};

inline void EnsureEngineStarted()
{
    // An inline function has one static for the whole program, so test files that share this
    // header start the engine once; the flag is set before the call.
    static bool started = false;
    if (!started)
    {
        started = true;
        InitializeEngine();
    }
}

// The fixture's one tile as Detour's data; empty when Recast refuses it.
inline std::vector<unsigned char> BuildFloorTile(unsigned headerFlags = 0)
{
    const float verts[] = {0, 0, 0, 10, 0, 0, 10, 0, 10, 0, 0, 10,            // floor
                           4, 0, 4, 6, 0, 4, 6, 0, 6, 4, 0, 6, 4, 2, 4, 6, 2, 4, 6, 2, 6, 4, 2, 6}; // block
    const int tris[] = {0, 2, 1, 0, 3, 2,                               // floor, facing up
                        8, 10, 9, 8, 11, 10,                            // block top
                        4, 5, 9, 4, 9, 8, 5, 6, 10, 5, 10, 9,           // walls
                        6, 7, 11, 6, 11, 10, 7, 4, 8, 7, 8, 11};
    const int nverts = 12, ntris = 10;
    rcContext context(false);
    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.cs = 0.2f;
    cfg.ch = 0.1f;
    cfg.walkableSlopeAngle = 45;
    // In cells: 2 / 0.1 gives 20, and 0.5 / 0.2 is 2.5, rounded up to 3 to keep full clearance,
    // while the climb of 0.4 / 0.1 rounds down to 4 so that no step higher than asked gets
    // through.
    cfg.walkableHeight = int(std::ceil(kAgentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(kAgentClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(kAgentRadius / cfg.cs));
    cfg.maxEdgeLen = 60;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8;
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    // Zeroed first because rcMarkWalkableTriangles writes only the triangles flat enough to walk
    // on; the upright walls keep 0.
    unsigned char areas[ntris] = {};
    bool ok = rcCreateHeightfield(&context, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    if (ok)
    {
        rcMarkWalkableTriangles(&context, cfg.walkableSlopeAngle, verts, nverts, tris, ntris, areas);
        ok = rcRasterizeTriangles(&context, verts, nverts, tris, areas, ntris, *solid, cfg.walkableClimb);
    }
    if (ok)
    {
        // The filters clear or restore walkable spans, so they must run before the compact
        // heightfield keeps the walkable ones.
        rcFilterLowHangingWalkableObstacles(&context, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&context, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&context, cfg.walkableHeight, *solid);
        // The chain stops at the first step that fails. Erosion comes before the regions so that
        // polygons cover just the places where an agent's centre may stand.
        ok = rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) &&
             rcErodeWalkableArea(&context, cfg.walkableRadius, *chf) && rcBuildDistanceField(&context, *chf) &&
             rcBuildRegions(&context, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
             rcBuildContours(&context, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) &&
             rcBuildPolyMesh(&context, *cset, cfg.maxVertsPerPoly, *pmesh) &&
             rcBuildPolyMeshDetail(&context, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
    }
    std::vector<unsigned char> tile;
    if (ok)
    {
        for (int i = 0; i < pmesh->npolys; ++i)
        {
            // Recast marks walkable polygons with its own area number; area 0 puts them under
            // layer 0 instead.
            pmesh->areas[i] = 0;
            pmesh->flags[i] = 1; // the bit of area 0
        }
        dtNavMeshCreateParams params;
        // Fields not set below, such as the tile's coordinates, stay 0.
        std::memset(&params, 0, sizeof(params));
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        params.detailMeshes = dmesh->meshes;
        params.detailVerts = dmesh->verts;
        params.detailVertsCount = dmesh->nverts;
        params.detailTris = dmesh->tris;
        params.detailTriCount = dmesh->ntris;
        const float radii[2] = {0.5f, 0.5f};
        // A direction of 0 makes a connection one-way, from its first end to its second.
        const unsigned char conAreas[2] = {0, 0}, conDirs[2] = {0, 0};
        const unsigned short conFlags[2] = {1, 1};
        const unsigned int conIDs[2] = {1, 2};
        params.offMeshConVerts = kOffMeshVerts;
        params.offMeshConRad = radii;
        params.offMeshConAreas = conAreas;
        params.offMeshConDir = conDirs;
        params.offMeshConFlags = conFlags;
        params.offMeshConUserID = conIDs;
        params.offMeshConCount = 2;
        // Ends up as userId in the tile's header, where a test of the manager sets 1 to ask for
        // the height query.
        params.userId = headerFlags;
        params.walkableHeight = kAgentHeight;
        params.walkableRadius = kAgentRadius;
        params.walkableClimb = kAgentClimb;
        std::memcpy(params.bmin, pmesh->bmin, sizeof(params.bmin));
        std::memcpy(params.bmax, pmesh->bmax, sizeof(params.bmax));
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (dtCreateNavMeshData(&params, &data, &size))
        {
            // The buffer is Detour's own, so it is copied out and returned through dtFree.
            tile.assign(data, data + size);
            dtFree(data);
        }
    }
    // Reached after a failed step too; the tile is then still empty.
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
    return tile;
}

// Null when Recast or Detour refuses the fixture (a test failure of its own).
inline dtNavMesh* BuildFloorWithBlock(unsigned headerFlags = 0)
{
    const std::vector<unsigned char> tile = BuildFloorTile(headerFlags);
    if (tile.empty())
        return nullptr;
    // From dtAlloc, since DT_TILE_FREE_DATA has the mesh release it with dtFree.
    unsigned char* data = static_cast<unsigned char*>(dtAlloc(tile.size(), DT_ALLOC_PERM));
    std::memcpy(data, tile.data(), tile.size());
    dtNavMesh* mesh = dtAllocNavMesh();
    if (dtStatusFailed(InitNavMeshWithCheckedTile(*mesh, data, int(tile.size()), DT_TILE_FREE_DATA)))
    {
        // The data of a tile the check refuses was not taken by the mesh, so it is freed
        // separately.
        dtFree(data);
        dtFreeNavMesh(mesh);
        mesh = nullptr;
    }
    return mesh;
}
} // namespace navtest
