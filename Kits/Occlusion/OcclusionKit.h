#pragma once
// The occlusion-culling kit: a level's precomputed visibility ("tome") and the
// queries the renderer scene runs against it.
//
// A tome lists objects (a user index and a world box each), gates (a user
// index each) and cells: boxes of space, each with the objects and the other
// cells that can be seen from inside it, an entry optionally behind a gate.
// A query finds the cell that holds the camera and answers the objects seen
// from it; a camera in no cell sees every object. A box test after a query
// answers whether a box outside the tome's objects (a moving renderer) can be
// seen: it must touch the camera's frustum and, from inside a cell, that cell
// or one it sees.
//
// What it does not do: no occluder geometry (visibility is exactly the lists
// the tome was written with), no streaming of tomes, no threads, no
// allocation during a query (every buffer is the caller's).
//
// Tome bytes (little-endian): "ROCT", version 1, flags (bit 0: query results
// are already tested against the frustum), object, gate and cell counts; the
// objects (user index, min x y z, max x y z); the gates (user index); the
// cells (min, max, visible object count, visible cell count, then pairs of
// (object, gate) sorted by object, then pairs of (cell, gate) sorted by cell;
// gate -1 = none).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace OcclusionKit
{
// The sizes the kit's callers provide.
constexpr size_t kQueryMemorySize = 118784;
constexpr size_t kWorkMemorySize = 34816;
constexpr size_t kWorkMemoryAlignment = 16;
constexpr int kMaxClipPlanes = 16;

// Query flags: with kQueryHonourGates a closed gate hides what lies behind it;
// without it every gate counts as open.
enum QueryFlags
{
    kQueryHonourGates = 1
};

class Tome;
class Query;
class WorkMemory;

// A tome from its bytes (copied; the caller's buffer is not kept); null when
// the bytes are not a whole, consistent tome.
const Tome* LoadTome(const uint8_t* bytes, size_t size);
void ReleaseTome(const Tome* tome);
// The tome's bytes as loaded, for writing it back.
size_t GetTomeSize(const Tome* tome);
void CopyTome(const Tome* tome, uint8_t* out);

int GetObjectCount(const Tome* tome);
int GetObjectUserIndex(const Tome* tome, int object);
int GetGateCount(const Tome* tome);
int GetGateUserIndex(const Tome* tome, int gate);
// True when query results need no further frustum test.
bool ResultsAreFrustumCulled(const Tome* tome);

// Gate states: one bit per gate, set = open. The buffer starts zeroed (all
// closed); a query given no buffer treats every gate as open.
size_t GetGateStateSize(const Tome* tome);
void SetGateOpen(uint8_t* states, int gate, bool open);

// The view of one query: clip planes (a, b, c, d with inside a*x+b*y+c*z+d >= 0)
// beyond the frustum, the world-to-clip matrix (column-major; the frustum is
// taken from it) and the position.
class Camera
{
public:
    Camera();
    // Planes past kMaxClipPlanes are dropped.
    void SetUserClipPlanes(const float (*planes)[4], int count);
    void SetWorldToClip(const float matrix[16]);
    void SetPosition(const float position[3]);

    float frustum[6][4]; // left, right, bottom, top, near, far
    float clipPlanes[kMaxClipPlanes][4];
    int clipPlaneCount;
    float position[3];
};

// Where a query writes its results: indices of tome objects, at most capacity.
struct IndexList
{
    int* indices;
    int capacity;
    int count;
};

// Makes the work memory in the caller's block (kWorkMemoryAlignment aligned,
// at least kWorkMemorySize bytes); null otherwise.
WorkMemory* InitWorkMemory(void* memory, size_t size);
// After a query that used this work memory: can the box be seen? Before any
// query every box is visible.
bool TestBox(const WorkMemory* work, const float min[3], const float max[3]);

// A query over the tome in the caller's block of kQueryMemorySize bytes; null
// when the block is too small. The tome must outlive the query.
Query* CreateQuery(void* memory, size_t size, const Tome* tome);
void DestroyQuery(Query* query);
// The gate-state buffer read by later queries (null: every gate open).
void SetGateStates(Query* query, const uint8_t* states);
void AttachWorkMemory(Query* query, WorkMemory* work);
// Fills the list with the objects the camera sees, in object order; false
// without attached work memory.
bool QueryVisibility(Query* query, uint32_t flags, IndexList& list, const Camera& camera);

// Writes tomes (fixtures, the data-authoring tool).
class TomeWriter
{
public:
    struct Box
    {
        float min[3];
        float max[3];
    };
    int AddObject(int userIndex, const Box& box);
    int AddGate(int userIndex);
    // Entries are (index, gate) with gate -1 for none; they are sorted here.
    int AddCell(const Box& box, std::vector<std::pair<int, int>> objects, std::vector<std::pair<int, int>> cells = {});
    void SetResultsFrustumCulled(bool culled) { m_FrustumCulled = culled; }
    std::vector<uint8_t> Write() const;

private:
    struct Cell
    {
        Box box;
        std::vector<std::pair<int, int>> objects;
        std::vector<std::pair<int, int>> cells;
    };
    std::vector<std::pair<int, Box>> m_Objects;
    std::vector<int> m_Gates;
    std::vector<Cell> m_Cells;
    bool m_FrustumCulled = false;
};
} // namespace OcclusionKit
