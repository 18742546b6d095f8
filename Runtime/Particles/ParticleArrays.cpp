/*
 * Keeps the particle columns at equal length while particles are added, moved, merged or laid over
 * an outside block. Resize, Swap and MoveParticle go through ForEachColumn, which visits an
 * optional column once its flag or count says it is present. The enabling methods therefore size
 * and fill a column before they mark it present. Append and AssignExternal list the columns
 * themselves, so a new column must be added there too.
 */
#include "Runtime/Particles/ParticleArrays.h"
#include <algorithm>
#include <utility>

ParticleArrays::ParticleArrays()
    : hasRotationAxis(false), hasRotationSpeed(false), hasCollisionEvents(false), accumulatorCount(0),
      collectingList(0)
{
}

// Storage order: every bulk operation walks the columns in this order.
template <class F> void ParticleArrays::ForEachColumn(F&& f)
{
    f(position);
    f(velocity);
    f(moduleVelocity);
    if (hasRotationAxis)
        f(rotationAxis);
    f(rotation);
    if (hasRotationSpeed)
        f(rotationSpeed);
    f(size);
    f(color);
    f(randomSeed);
    f(lifetime);
    f(startLifetime);
    for (int i = 0; i < accumulatorCount; ++i)
        f(subEmitterAccumulators[i]);
}

bool ParticleArrays::Resize(size_t n)
{
    // Growth by half again at least, so particles born one at a time cost
    // amortised constant copying, not the whole arrays each.
    bool ok = true;
    ForEachColumn([&](auto& column) {
        const size_t room = column.capacity();
        // With room for 100, asking for 101 reserves 150 and asking for 400 reserves 400. After
        // one failure ok stays false and the remaining columns are skipped.
        ok = ok && column.reserve(n <= room ? n : std::max(n, room + room / 2));
    });
    // Sizes are still untouched here, though some columns may already have gained capacity.
    // Resizing in the first pass could leave columns of unequal length.
    if (!ok)
        return false;
    // New elements hold no defined values; the caller has to fill them.
    ForEachColumn([&](auto& column) { column.resize_uninitialized(n); });
    return true;
}

void ParticleArrays::EnableRotationAxis()
{
    if (hasRotationAxis)
        return;
    rotationAxis.resize_uninitialized(Count());
    // On a failed allocation the flag stays off, so bulk operations go on ignoring the column.
    if (rotationAxis.size() != Count())
        return;
    for (Vector3f& a : rotationAxis)
        a = Vector3f(0, 1, 0);
    hasRotationAxis = true;
}

void ParticleArrays::EnableRotationSpeed()
{
    if (hasRotationSpeed)
        return;
    rotationSpeed.resize_uninitialized(Count());
    if (rotationSpeed.size() != Count())
        return;
    for (float& s : rotationSpeed)
        s = 0.0f;
    hasRotationSpeed = true;
}

void ParticleArrays::SetCollisionEventsEnabled(bool on)
{
    hasCollisionEvents = on;
    if (!on)
    {
        collisionEvents[0].clear();
        collisionEvents[1].clear();
    }
}

void ParticleArrays::SwapCollisionEventLists()
{
    // DeliveredEvents reads the other index, so the flip hands over the list just filled. Emptying
    // before the flip would discard that frame's events.
    collectingList ^= 1;
    collisionEvents[collectingList].resize_uninitialized(0);
}

void ParticleArrays::SetSubEmitterColumnCount(int n)
{
    if (n > kMaxSubEmitterAccumulators)
        n = kMaxSubEmitterAccumulators;
    // Columns are added but never removed: a smaller n changes nothing. If an allocation fails,
    // the columns finished so far stay counted.
    while (accumulatorCount < n)
    {
        dynamic_array<float>& column = subEmitterAccumulators[accumulatorCount];
        column.resize_uninitialized(Count());
        if (column.size() != Count())
            return;
        for (float& v : column)
            v = 0.0f;
        ++accumulatorCount;
    }
}

void ParticleArrays::Swap(size_t i, size_t j)
{
    ForEachColumn([&](auto& column) { std::swap(column[i], column[j]); });
}

void ParticleArrays::MoveParticle(size_t from, size_t to)
{
    // The source keeps its values, so after filling a gap the caller still has to drop the last
    // particle.
    ForEachColumn([&](auto& column) { column[to] = column[from]; });
}

void ParticleArrays::Append(const ParticleArrays& other, size_t at, bool withRotationAxis, bool withAccumulators)
{
    // Nothing grows here: the columns must already hold at + n elements. Three particles appended
    // at 10 fill places 10 to 12.
    const size_t n = other.Count();
    auto copy = [&](auto& dst, const auto& src) {
        for (size_t i = 0; i < n; ++i)
            dst[at + i] = src[i];
    };
    copy(position, other.position);
    copy(velocity, other.velocity);
    copy(moduleVelocity, other.moduleVelocity);
    if (withRotationAxis && hasRotationAxis)
    {
        if (other.hasRotationAxis)
            copy(rotationAxis, other.rotationAxis);
        else
            for (size_t i = 0; i < n; ++i)
                rotationAxis[at + i] = Vector3f(0, 0, 1);
    }
    copy(rotation, other.rotation);
    // A column missing in the source must still be written, because places made by Resize are
    // uninitialised.
    if (hasRotationSpeed)
        for (size_t i = 0; i < n; ++i)
            rotationSpeed[at + i] = other.hasRotationSpeed ? other.rotationSpeed[i] : 0.0f;
    copy(size, other.size);
    copy(color, other.color);
    copy(randomSeed, other.randomSeed);
    copy(lifetime, other.lifetime);
    copy(startLifetime, other.startLifetime);
    for (int k = 0; k < accumulatorCount; ++k)
        for (size_t i = 0; i < n; ++i)
            subEmitterAccumulators[k][at + i] =
                withAccumulators && k < other.accumulatorCount ? other.subEmitterAccumulators[k][i] : 0.0f;
}

void ParticleArrays::AssignExternal(uint8_t* block, size_t capacity, size_t count)
{
    // Layout: position, velocity, moduleVelocity, rotation, [rotationSpeed],
    // size, color, randomSeed, lifetime, startLifetime, [rotationAxis], accumulators.
    auto view = [&](auto& column) {
        using T = std::remove_reference_t<decltype(column[0])>;
        column = dynamic_array<T>(reinterpret_cast<T*>(block), count, kMemParticlesTemp);
        // Columns are spaced by capacity, not count: with capacity 100 and count 10, velocity
        // starts 1200 bytes in. Set the optional columns before this call, since they decide the
        // layout.
        block += capacity * sizeof(T);
    };
    view(position);
    view(velocity);
    view(moduleVelocity);
    view(rotation);
    if (hasRotationSpeed)
        view(rotationSpeed);
    view(size);
    view(color);
    view(randomSeed);
    view(lifetime);
    view(startLifetime);
    if (hasRotationAxis)
        view(rotationAxis);
    for (int i = 0; i < accumulatorCount; ++i)
        view(subEmitterAccumulators[i]);
}
