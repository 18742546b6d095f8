/*
 * Answers which tome objects a camera can see, then whether further boxes can be seen from that
 * same view. A query copies the camera's planes into the attached work memory, together with the
 * tome, the gate buffer, the flags and the camera's cell. The box test reads only that record, so
 * it follows the last query made with the work memory. Query and work memory live in blocks owned
 * by the caller and only borrow the tome and gate buffer, which must stay alive as long as either
 * is used.
 */
#include <cmath>
#include <cstring>
#include <new>
#include "Kits/Occlusion/OcclusionTomeInternal.h"

namespace OcclusionKit
{
class WorkMemory
{
public:
    static constexpr uint32_t kMagic = 0x574F524B;
    uint32_t magic = kMagic;
    bool hasView = false;
    // The six frustum planes come first and the user clip planes follow from index 6.
    float planes[6 + kMaxClipPlanes][4];
    int planeCount = 0;
    const Tome* tome = nullptr;
    // Borrowed, not copied: a bit flipped after the query changes the next box test without a new
    // query.
    const uint8_t* gateStates = nullptr;
    uint32_t flags = 0;
    int cell = -1; // the camera's cell, -1 outside every cell
};

class Query
{
public:
    const Tome* tome;
    const uint8_t* gateStates = nullptr;
    WorkMemory* work = nullptr;
};

static_assert(sizeof(WorkMemory) <= kWorkMemorySize, "work memory must fit the caller's block");
static_assert(sizeof(Query) <= kQueryMemorySize, "the query must fit the caller's block");

namespace
{
// Rejects a box only when it lies wholly behind one plane, so a box near a frustum corner may pass
// although it is out of view. For plane (-1, 0, 0, 0) and a box with x from 3.5 to 4.5, distance
// is -4 and reach 0.5; the sum of -3.5 rejects it.
bool BoxInsidePlanes(const float (*planes)[4], int count, const float min[3], const float max[3])
{
    for (int p = 0; p < count; ++p)
    {
        const float* pl = planes[p];
        float distance = pl[3];
        float reach = 0;
        for (int i = 0; i < 3; ++i)
        {
            const float centre = (min[i] + max[i]) * 0.5f;
            const float extent = (max[i] - min[i]) * 0.5f;
            distance += pl[i] * centre;
            reach += std::fabs(pl[i]) * extent;
        }
        // An all-zero plane sums to 0 and passes, which is how a camera without a matrix sees
        // everything.
        if (distance + reach < 0)
            return false;
    }
    return true;
}

// Boxes that share just a face, edge or corner count as touching.
bool BoxesTouch(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3])
{
    for (int i = 0; i < 3; ++i)
        if (aMin[i] > bMax[i] || bMin[i] > aMax[i])
            return false;
    return true;
}

bool Contains(const CellRecord& cell, const float p[3])
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < cell.min[i] || p[i] > cell.max[i])
            return false;
    return true;
}

bool GateOpen(const uint8_t* states, uint32_t flags, int gate)
{
    // The negative test must come before the lookup, because gate -1 has no bit. Gate 10 is bit 2
    // of byte 1.
    if (gate < 0 || (flags & kQueryHonourGates) == 0 || states == nullptr)
        return true;
    return (states[gate >> 3] & (1u << (gate & 7))) != 0;
}

// Rows of a column-major matrix: row r is (m[r], m[4 + r], m[8 + r], m[12 + r]).
void ExtractFrustum(const float m[16], float out[6][4])
{
    for (int k = 0; k < 6; ++k)
    {
        const int row = k / 2;
        const float sign = (k % 2 == 0) ? 1.0f : -1.0f;
        // Inside means -w <= x, y, z <= w in clip space. So k = 0 gives w + x >= 0 (left) and k =
        // 5 gives w - z >= 0 (far).
        for (int c = 0; c < 4; ++c)
            out[k][c] = m[c * 4 + 3] + sign * m[c * 4 + row];
        const float length = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1] + out[k][2] * out[k][2]);
        // A plane without a normal cannot be scaled and keeps its constant, which alone then
        // decides the test.
        if (length > 0)
            for (float& v : out[k])
                v /= length;
    }
}
} // namespace

Camera::Camera() : frustum{}, clipPlanes{}, clipPlaneCount(0), position{}
{
    // Without a matrix the frustum lets everything through.
}

void Camera::SetUserClipPlanes(const float (*planes)[4], int count)
{
    clipPlaneCount = count < 0 ? 0 : (count > kMaxClipPlanes ? kMaxClipPlanes : count);
    memcpy(clipPlanes, planes, sizeof(float) * 4 * size_t(clipPlaneCount));
}

void Camera::SetWorldToClip(const float matrix[16])
{
    ExtractFrustum(matrix, frustum);
}

void Camera::SetPosition(const float p[3])
{
    memcpy(position, p, sizeof(position));
}

WorkMemory* InitWorkMemory(void* memory, size_t size)
{
    if (memory == nullptr || size < kWorkMemorySize || reinterpret_cast<uintptr_t>(memory) % kWorkMemoryAlignment != 0)
        return nullptr;
    // Running this again on the same block forgets the last view, so box tests answer true until
    // the next query.
    return new (memory) WorkMemory();
}

bool TestBox(const WorkMemory* work, const float min[3], const float max[3])
{
    if (work == nullptr || work->magic != WorkMemory::kMagic || !work->hasView)
        return true;
    if (!BoxInsidePlanes(work->planes, work->planeCount, min, max))
        return false;
    // Outside every cell there are no visibility lists to consult, so passing the planes is
    // enough.
    if (work->cell < 0)
        return true;
    const Tome& tome = *work->tome;
    const CellRecord& cell = tome.cells[size_t(work->cell)];
    if (BoxesTouch(min, max, cell.min, cell.max))
        return true;
    for (uint32_t i = 0; i < cell.cellCount; ++i)
    {
        const Entry& e = tome.cellEntries[cell.firstCell + i];
        const CellRecord& seen = tome.cells[e.index];
        if (GateOpen(work->gateStates, work->flags, e.gate) && BoxesTouch(min, max, seen.min, seen.max))
            return true;
    }
    return false;
}

Query* CreateQuery(void* memory, size_t size, const Tome* tome)
{
    if (memory == nullptr || size < kQueryMemorySize || tome == nullptr)
        return nullptr;
    Query* query = new (memory) Query();
    query->tome = tome;
    return query;
}

void DestroyQuery(Query* query)
{
    if (query != nullptr)
        query->~Query();
}

// Takes effect at the next query. Until then a box test still reads the buffer that the last query
// recorded.
void SetGateStates(Query* query, const uint8_t* states)
{
    query->gateStates = states;
}

void AttachWorkMemory(Query* query, WorkMemory* work)
{
    query->work = work;
}

bool QueryVisibility(Query* query, uint32_t flags, IndexList& list, const Camera& camera)
{
    // Cleared before the work memory check, so a failed call leaves an empty list and not old
    // results.
    list.count = 0;
    WorkMemory* work = query->work;
    if (work == nullptr)
        return false;
    const Tome& tome = *query->tome;
    memcpy(work->planes, camera.frustum, sizeof(camera.frustum));
    memcpy(work->planes + 6, camera.clipPlanes, sizeof(float) * 4 * size_t(camera.clipPlaneCount));
    work->planeCount = 6 + camera.clipPlaneCount;
    work->tome = &tome;
    work->gateStates = query->gateStates;
    work->flags = flags;
    work->cell = -1;
    // The first match wins: a camera on the wall shared by two cells, or where cells overlap, gets
    // the lower index.
    for (size_t c = 0; c < tome.cells.size(); ++c)
        if (Contains(tome.cells[c], camera.position))
        {
            work->cell = int(c);
            break;
        }
    work->hasView = true;

    const bool testFrustum = (tome.flags & kTomeFrustumCulled) != 0;
    auto offer = [&](uint32_t object) {
        const ObjectRecord& o = tome.objects[object];
        // Objects beyond the capacity are dropped and the query still returns true. Without the
        // tome's frustum flag the list may hold objects outside the view, though the box test
        // checks the planes either way.
        if (list.count < list.capacity && (!testFrustum || BoxInsidePlanes(work->planes, work->planeCount, o.min, o.max)))
            list.indices[list.count++] = int(object);
    };
    if (work->cell < 0)
    {
        for (uint32_t i = 0; i < tome.objects.size(); ++i)
            offer(i);
        return true;
    }
    const CellRecord& cell = tome.cells[size_t(work->cell)];
    // The loader accepts only entries in rising index order, so the results come out in object
    // order without a sort.
    for (uint32_t i = 0; i < cell.objectCount; ++i)
    {
        const Entry& e = tome.objectEntries[cell.firstObject + i];
        if (GateOpen(query->gateStates, flags, e.gate))
            offer(e.index);
    }
    return true;
}
} // namespace OcclusionKit
