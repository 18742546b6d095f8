#pragma once
// Triangle lists turned into strips: an edge adjacency built with a radix
// sort, strips grown greedily from the least connected faces (the longest of
// three directions, the first face's winding kept), and all strips joined
// into one with degenerate triangles.
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;

// Growable output of 32-bit values in blocks that never move: the first of
// 4096 bytes, each further one twice the one before.
class StripBlockArray
{
  public:
    StripBlockArray() = default;
    ~StripBlockArray() { Clear(); }
    StripBlockArray(const StripBlockArray&) = delete;
    StripBlockArray& operator=(const StripBlockArray&) = delete;

    void Append(uint32_t value);
    uint32_t Size() const { return m_Count; }
    // Every value in one array.
    void Collapse(dynamic_array<uint32_t>& out) const;
    void Clear();

  private:
    struct Block
    {
        uint32_t* values;
        uint32_t capacity;
        uint32_t used;
    };
    dynamic_array<Block> m_Blocks{kMemGeometryTemp};
    uint32_t m_Count = 0;
};

// A stable sort of signed 32-bit keys, least significant byte first. A sort
// of as many keys as the last one starts from the order that one left, so
// consecutive sorts give a lexicographic order (the last key primary).
class RadixSorter
{
  public:
    RadixSorter() = default;
    // The key indices in sorted order.
    const uint32_t* Sort(const int32_t* keys, uint32_t count);

  private:
    dynamic_array<uint32_t> m_Ranks{kMemGeometryTemp};
    dynamic_array<uint32_t> m_NextRanks{kMemGeometryTemp};
    uint32_t m_LastCount = 0;
};

struct AdjacentFace
{
    uint32_t vertex[3];
    // Per edge (0: k0-k1, 1: k0-k2, 2: k1-k2): -1, or the neighbour's face in
    // bits 0-29 and its own edge number in bits 30-31.
    uint32_t link[3];
};

class Adjacency
{
  public:
    // False when an edge is shared by three or more faces.
    bool Build(const uint32_t* faces, uint32_t faceCount);
    const dynamic_array<AdjacentFace>& Faces() const { return m_Faces; }

  private:
    bool Link(uint32_t a, uint32_t b, uint32_t p, uint32_t q);
    dynamic_array<AdjacentFace> m_Faces{kMemGeometryTemp};
};

struct StripifierResult
{
    uint32_t stripCount = 0;
    dynamic_array<uint32_t> lengths{kMemGeometryTemp};
    dynamic_array<uint32_t> indices{kMemGeometryTemp};
};

class Stripifier
{
  public:
    bool Init(const uint32_t* triangles, uint32_t faceCount);
    // The strips joined into one (stripCount 1).
    bool Compute(StripifierResult& result);

  private:
    uint32_t ComputeBestStrip(uint32_t face);
    uint32_t TrackStrip(uint32_t face, uint32_t a, uint32_t b, int parity, int32_t* strip, int32_t* faces,
                        uint8_t* tags) const;
    void ConnectAllStrips(StripifierResult& result) const;

    Adjacency m_Adjacency;
    bool m_Ready = false;
    dynamic_array<uint8_t> m_Tags{kMemGeometryTemp};
    StripBlockArray m_StripLengths;
    StripBlockArray m_StripIndices;
};

// One strip for a 32-bit triangle list; false (and an empty output) when the
// list is empty or cannot be stripified.
bool TrianglesToStrip(const int32_t* triangles, uint32_t indexCount, dynamic_array<int32_t>& out);

// The scripts' strip calls: the submesh's triangles as one strip (empty on
// failure), and a strip stored as the submesh's triangle list.
void GetMeshTriangleStrip(const Mesh& mesh, uint32_t submesh, dynamic_array<int32_t>& out);
void SetMeshTriangleStrip(Mesh& mesh, const int32_t* strip, uint32_t count, uint32_t submesh);
