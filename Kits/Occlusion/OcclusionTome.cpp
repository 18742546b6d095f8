/*
 * Turns tome bytes into records for the queries and writes such bytes from authored objects, gates
 * and cells. Parsing goes strictly front to back through a cursor: header, objects, gates, then
 * each cell with its two entry lists. The lists of all cells share two flat arrays, and each cell
 * keeps a start and a count into them. Ranges and order are checked during loading, so queries
 * index without checks. The writer does not validate, so whatever it produces is judged only when
 * loaded, and its field order must match the parser's.
 */
#include "Kits/Occlusion/OcclusionTomeInternal.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace OcclusionKit
{
namespace
{
constexpr uint8_t kMagic[4] = {'R', 'O', 'C', 'T'};
constexpr uint32_t kVersion = 1;
// An object is a user index and six floats, 4 + 24 bytes; a cell header is six floats and two
// counts, 24 + 8; an entry is two words.
constexpr size_t kObjectBytes = 28;
constexpr size_t kCellHeaderBytes = 32;
constexpr size_t kEntryBytes = 8;

// Reads little-endian words and never past the end; a short read marks it failed.
class Cursor
{
public:
    Cursor(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size), m_At(0), m_Failed(false) {}
    uint32_t U32()
    {
        // m_At never passes m_Size, so the subtraction cannot wrap. Failure is sticky: later reads
        // also return 0, which lets callers read several fields and check once.
        if (m_Failed || m_Size - m_At < 4)
        {
            m_Failed = true;
            return 0;
        }
        const uint8_t* b = m_Bytes + m_At;
        m_At += 4;
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32()
    {
        const uint32_t bits = U32();
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    // True when count records of recordBytes each can still be read.
    bool Holds(uint64_t count, size_t recordBytes) const
    {
        // Dividing avoids the overflow that count * recordBytes could meet. With 100 bytes left,
        // three 28-byte records fit and four do not.
        return !m_Failed && count <= (m_Size - m_At) / recordBytes;
    }
    bool Failed() const { return m_Failed; }
    bool AtEnd() const { return m_At == m_Size; }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_At;
    bool m_Failed;
};

bool ReadBox(Cursor& cursor, float min[3], float max[3])
{
    for (int i = 0; i < 3; ++i)
        min[i] = cursor.F32();
    for (int i = 0; i < 3; ++i)
        max[i] = cursor.F32();
    // NaN and infinity are refused because the plane and overlap tests need ordered, finite
    // corners. A flat box with min equal to max is accepted.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(min[i]) || !std::isfinite(max[i]) || min[i] > max[i])
            return false;
    // A short read yields zeros, which would pass as a valid box, so the failure must be asked for
    // separately.
    return !cursor.Failed();
}

// Entries sorted by index without repeats, each index and gate in range.
bool ReadEntries(Cursor& cursor, uint32_t count, uint32_t indexLimit, uint32_t gateCount, std::vector<Entry>& out)
{
    // Signed and wider than the index, so that index 0 passes as the first entry while a repeat or
    // a step back is refused.
    int64_t previous = -1;
    for (uint32_t i = 0; i < count; ++i)
    {
        Entry e;
        e.index = cursor.U32();
        e.gate = cursor.I32();
        if (cursor.Failed() || e.index >= indexLimit || int64_t(e.index) <= previous || e.gate < -1 ||
            (e.gate >= 0 && uint32_t(e.gate) >= gateCount))
            return false;
        previous = e.index;
        out.push_back(e);
    }
    return true;
}

// Mirrors the cursor's U32: 0x01020304 is written as 04 03 02 01 on any host.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    PutU32(out, bits);
}
void PutBox(std::vector<uint8_t>& out, const TomeWriter::Box& box)
{
    for (float f : box.min)
        PutF32(out, f);
    for (float f : box.max)
        PutF32(out, f);
}
} // namespace

// Expects a freshly made Tome, since entries are appended to its lists. On failure it may leave
// the tome half filled, and LoadTome then deletes it.
bool Tome::Parse(const uint8_t* bytes, size_t size)
{
    // 24 bytes are the six header words, so the header reads below cannot run short.
    if (bytes == nullptr || size < 24 || memcmp(bytes, kMagic, 4) != 0)
        return false;
    Cursor cursor(bytes + 4, size - 4);
    if (cursor.U32() != kVersion)
        return false;
    flags = cursor.U32();
    const uint32_t objectCount = cursor.U32();
    const uint32_t gateCount = cursor.U32();
    const uint32_t cellCount = cursor.U32();
    // The count limits keep GetObjectCount and GetGateCount within int. Holds runs before the
    // resize, so a false count cannot ask for more records than the bytes could contain.
    if ((flags & ~uint32_t(kTomeFrustumCulled)) != 0 || objectCount > uint32_t(INT32_MAX) ||
        gateCount > uint32_t(INT32_MAX) || !cursor.Holds(objectCount, kObjectBytes))
        return false;
    objects.resize(objectCount);
    for (ObjectRecord& o : objects)
    {
        o.userIndex = cursor.I32();
        if (!ReadBox(cursor, o.min, o.max))
            return false;
    }
    if (!cursor.Holds(gateCount, 4))
        return false;
    gates.resize(gateCount);
    for (int32_t& g : gates)
        g = cursor.I32();
    if (!cursor.Holds(cellCount, kCellHeaderBytes))
        return false;
    cells.resize(cellCount);
    for (CellRecord& c : cells)
    {
        if (!ReadBox(cursor, c.min, c.max))
            return false;
        const uint32_t visibleObjects = cursor.U32();
        const uint32_t visibleCells = cursor.U32();
        // Summed in 64 bits: 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and pass.
        if (!cursor.Holds(uint64_t(visibleObjects) + visibleCells, kEntryBytes))
            return false;
        // The start must be taken before ReadEntries appends this cell's entries.
        c.firstObject = uint32_t(objectEntries.size());
        c.objectCount = visibleObjects;
        if (!ReadEntries(cursor, visibleObjects, objectCount, gateCount, objectEntries))
            return false;
        c.firstCell = uint32_t(cellEntries.size());
        c.cellCount = visibleCells;
        // Checked against the total cell count, so an entry may name a cell that comes later in
        // the bytes.
        if (!ReadEntries(cursor, visibleCells, cellCount, gateCount, cellEntries))
            return false;
    }
    // Trailing bytes are refused, so an accepted tome accounts for its whole input.
    if (!cursor.AtEnd())
        return false;
    data.assign(bytes, bytes + size);
    return true;
}

const Tome* LoadTome(const uint8_t* bytes, size_t size)
{
    Tome* tome = new Tome();
    if (!tome->Parse(bytes, size))
    {
        delete tome;
        return nullptr;
    }
    return tome;
}

void ReleaseTome(const Tome* tome)
{
    delete tome;
}

size_t GetTomeSize(const Tome* tome)
{
    return tome->data.size();
}

void CopyTome(const Tome* tome, uint8_t* out)
{
    if (!tome->data.empty())
        memcpy(out, tome->data.data(), tome->data.size());
}

int GetObjectCount(const Tome* tome)
{
    return int(tome->objects.size());
}

// The index is not checked here; it must be from 0 to GetObjectCount - 1.
int GetObjectUserIndex(const Tome* tome, int object)
{
    return tome->objects[size_t(object)].userIndex;
}

int GetGateCount(const Tome* tome)
{
    return int(tome->gates.size());
}

int GetGateUserIndex(const Tome* tome, int gate)
{
    return tome->gates[size_t(gate)];
}

bool ResultsAreFrustumCulled(const Tome* tome)
{
    return (tome->flags & kTomeFrustumCulled) != 0;
}

// Rounds up to whole bytes: 0 gates need 0 bytes, 8 need 1 and 9 need 2.
size_t GetGateStateSize(const Tome* tome)
{
    return (tome->gates.size() + 7) / 8;
}

// Uses the same bit layout as the query's gate test and leaves the other gates in the byte alone.
// The gate must lie within the buffer.
void SetGateOpen(uint8_t* states, int gate, bool open)
{
    const uint8_t bit = uint8_t(1u << (gate & 7));
    if (open)
        states[gate >> 3] |= bit;
    else
        states[gate >> 3] &= uint8_t(~bit);
}

// The returned index, not the user index, is what cell entries refer to.
int TomeWriter::AddObject(int userIndex, const Box& box)
{
    m_Objects.emplace_back(userIndex, box);
    return int(m_Objects.size()) - 1;
}

int TomeWriter::AddGate(int userIndex)
{
    m_Gates.push_back(userIndex);
    return int(m_Gates.size()) - 1;
}

int TomeWriter::AddCell(const Box& box, std::vector<std::pair<int, int>> objects, std::vector<std::pair<int, int>> cells)
{
    // Pairs sort by index, as the loader demands. Repeated indices stay in the list, and the
    // loader refuses them.
    std::sort(objects.begin(), objects.end());
    std::sort(cells.begin(), cells.end());
    m_Cells.push_back(Cell{box, std::move(objects), std::move(cells)});
    return int(m_Cells.size()) - 1;
}

std::vector<uint8_t> TomeWriter::Write() const
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, kVersion);
    PutU32(out, m_FrustumCulled ? kTomeFrustumCulled : 0);
    PutU32(out, uint32_t(m_Objects.size()));
    PutU32(out, uint32_t(m_Gates.size()));
    PutU32(out, uint32_t(m_Cells.size()));
    for (const auto& [user, box] : m_Objects)
    {
        // Negative values keep their bits through the cast: gate -1 is written as 0xFFFFFFFF and
        // read back as -1.
        PutU32(out, uint32_t(user));
        PutBox(out, box);
    }
    for (int g : m_Gates)
        PutU32(out, uint32_t(g));
    for (const Cell& c : m_Cells)
    {
        PutBox(out, c.box);
        // Both counts come before either list, because the parser checks the room for the two
        // lists together.
        PutU32(out, uint32_t(c.objects.size()));
        PutU32(out, uint32_t(c.cells.size()));
        for (const auto& [index, gate] : c.objects)
        {
            PutU32(out, uint32_t(index));
            PutU32(out, uint32_t(gate));
        }
        for (const auto& [index, gate] : c.cells)
        {
            PutU32(out, uint32_t(index));
            PutU32(out, uint32_t(gate));
        }
    }
    return out;
}
} // namespace OcclusionKit
