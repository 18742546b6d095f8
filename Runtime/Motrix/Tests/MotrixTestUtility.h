/*
 * Provides what the motrix tests share: reference math in double precision, comparisons, seeded
 * random input and two allocators that watch their callers. ToD widens the float types to D4 and
 * DX, the reference functions compute on those, and the Near functions compare a float result with
 * a reference and return a gtest result that names the failing part. RecordingAllocator keeps an
 * ordered list of calls, while CountingAllocator keeps running totals and can make one allocation
 * fail. Both pass real work on to MotrixAllocator.
 */
#pragma once
// Shared helpers of the motrix tests: double-precision references of the
// xform algebra, random poses, and an allocator that records its calls.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/Xform.h"

namespace motrix_test
{
using motrix::float4;
using motrix::xform;

// Serves as vector, scale and quaternion; as a quaternion w is the real part.
struct D4
{
    double x, y, z, w;
};
struct DX
{
    D4 t, q, s;
};

// Widening from float to double is exact, so it adds no error to a reference.
inline D4 ToD(const float4& v)
{
    return {v.x, v.y, v.z, v.w};
}
inline DX ToD(const xform& x)
{
    return {ToD(x.t), ToD(x.q), ToD(x.s)};
}
// The product a b applied to a vector rotates by b first and then by a.
inline D4 QMul(const D4& a, const D4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// This is the inverse only for a unit quaternion.
inline D4 QConj(const D4& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}
// q v q*, as a rotation of the vector (x, y, z).
inline D4 QRotate(const D4& q, const D4& v)
{
    // The vector goes in with w = 0 and its own w is handed through unchanged, so q must be a unit
    // quaternion for lengths to be kept.
    D4 r = QMul(QMul(q, {v.x, v.y, v.z, 0.0}), QConj(q));
    return {r.x, r.y, r.z, v.w};
}
inline D4 Mul(const D4& a, const D4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
inline D4 Add(const D4& a, const D4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline D4 Sub(const D4& a, const D4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline D4 Div(const D4& a, const D4& b)
{
    return {a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w};
}
// b's translation is scaled, then rotated, then moved by a. Scales simply multiply per lane, so a
// non-uniform scale under a rotation is not turned into a shear.
inline DX XMul(const DX& a, const DX& b)
{
    return {Add(a.t, QRotate(a.q, Mul(a.s, b.t))), QMul(a.q, b.q), Mul(a.s, b.s)};
}
// b^-1 x a
inline DX XInvMul(const DX& b, const DX& a)
{
    // Undoes XMul in reverse order: take off the translation, rotate back, then divide by the
    // scale. A scale lane of 0 would divide by 0.
    D4 iq = QConj(b.q);
    return {Div(QRotate(iq, Sub(a.t, b.t)), b.s), QMul(iq, a.q), Div(a.s, b.s)};
}

// |actual - expected| within 1e-4 of max(1, |expected|).
inline ::testing::AssertionResult Near(const char* what, double actual, double expected, double tolerance = 1e-4)
{
    // Absolute for small numbers and relative for large ones: expecting 0.01 allows 0.0001,
    // expecting 50 allows 0.005.
    double bound = tolerance * std::max(1.0, std::fabs(expected));
    // A NaN or infinite actual value fails whatever was expected.
    if (std::isfinite(actual) && std::fabs(actual - expected) <= bound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": " << actual << " expected " << expected;
}
// Stops at the first lane that is off and names it. w is compared too, so expected vectors must
// give it a proper value.
inline ::testing::AssertionResult Near4(const float4& a, const D4& e, double tolerance = 1e-4)
{
    const double ev[4] = {e.x, e.y, e.z, e.w};
    for (int i = 0; i < 4; ++i)
    {
        ::testing::AssertionResult r = Near("lane", a[i], ev[i], tolerance);
        if (!r)
            return r << " (lane " << i << ")";
    }
    return ::testing::AssertionSuccess();
}
// Rotations compare up to sign.
inline ::testing::AssertionResult NearQ(const float4& a, const D4& e, double tolerance = 1e-4)
{
    if (Near4(a, e, tolerance))
        return ::testing::AssertionSuccess();
    // q and -q are the same rotation. When both attempts fail, the message comes from this one and
    // shows the negated expectation.
    return Near4(a, {-e.x, -e.y, -e.z, -e.w}, tolerance);
}
// Only the rotation may differ in sign; translation and scale have to match as they are.
inline ::testing::AssertionResult NearX(const xform& a, const DX& e, double tolerance = 1e-4)
{
    ::testing::AssertionResult r = Near4(a.t, e.t, tolerance);
    if (!r)
        return r << " in t";
    r = NearQ(a.q, e.q, tolerance);
    if (!r)
        return r << " in q";
    r = Near4(a.s, e.s, tolerance);
    if (!r)
        return r << " in s";
    return ::testing::AssertionSuccess();
}

class Random
{
  public:
    explicit Random(uint32_t seed) : m_Rng(seed) {}
    // The distribution is made anew for each draw, so the sequence depends on m_Rng alone.
    float Range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_Rng); }
    float4 UnitQuat()
    {
        // The order in which the four arguments are drawn is not fixed by the language, so tests
        // should not depend on the exact numbers behind a seed.
        float4 q(Range(-1, 1), Range(-1, 1), Range(-1, 1), Range(-1, 1));
        return motrix::scalar::normalize(q);
    }
    // Non-uniform positive scales.
    xform Xform()
    {
        // The w lanes are 0 for the translation and 1 for the scale, which products of such
        // transforms preserve. Scales from 0.5 to 2 keep the inverse well defined.
        return xform(float4(Range(-5, 5), Range(-5, 5), Range(-5, 5), 0.0f), UnitQuat(),
                     float4(Range(0.5f, 2.0f), Range(0.5f, 2.0f), Range(0.5f, 2.0f), 1.0f));
    }
    // Yields 0 to n - 1, since the distribution includes its upper end. n must be at least 1,
    // because 0 - 1 wraps round to the largest uint32_t.
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_Rng); }

  private:
    std::mt19937 m_Rng;
};

// Keeps every call in order over the labelled heap.
class RecordingAllocator : public motrix::memory::MotrixAllocator
{
  public:
    struct Call
    {
        // One of "allocate", "deallocate" or "bookkeeping"; the fields that an operation has no
        // value for are 0, empty or null.
        std::string op;
        size_t size, count, alignment;
        std::string site;
        int line, extra;
        void* pointer;
    };
    RecordingAllocator() : MotrixAllocator(kMemAnimation) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // A refused allocation is still recorded, with a null pointer.
        void* p = m_Fail ? nullptr : MotrixAllocator::Allocate(size, alignment);
        calls.push_back({"allocate", size, 0, alignment, "", 0, 0, p});
        return p;
    }
    void Deallocate(void* p) override
    {
        calls.push_back({"deallocate", 0, 0, 0, "", 0, 0, p});
        MotrixAllocator::Deallocate(p);
    }
    void Bookkeeping(size_t size, size_t count, size_t alignment, const char* site, int line, int extra) override
    {
        // The site text is copied into a string, so the record does not depend on how long the
        // caller's text lives.
        calls.push_back({"bookkeeping", size, count, alignment, site, line, extra, nullptr});
    }
    // Allocations as "+size@alignment", frees as "-size" (the freed block's
    // size), in call order.
    std::vector<std::string> Blocks() const
    {
        std::vector<std::string> r;
        for (const Call& c : calls)
            if (c.op == "allocate")
                r.push_back("+" + std::to_string(c.size) + "@" + std::to_string(c.alignment));
            else if (c.op == "deallocate")
                r.push_back("-" + std::to_string(SizeOfBlock(c.pointer)));
        return r;
    }
    size_t SizeOfBlock(const void* p) const
    {
        for (const Call& c : calls)
            if (c.op == "allocate" && c.pointer == p)
                return c.size;
        return size_t(-1);
    }
    // Every allocate is preceded by its announcement: same size and
    // alignment, the site "unknow", 0, 0.
    ::testing::AssertionResult EachAllocateAnnounced() const
    {
        for (size_t i = 0; i < calls.size(); ++i)
        {
            if (calls[i].op != "allocate")
                continue;
            // The test for i == 0 has to come first, as there is no call before the first one.
            if (i == 0 || calls[i - 1].op != "bookkeeping")
                return ::testing::AssertionFailure() << "allocate " << i << " not announced";
            const Call& b = calls[i - 1];
            if (b.size != calls[i].size || b.alignment != calls[i].alignment || b.site != "unknow" || b.line != 0 ||
                b.extra != 0)
                return ::testing::AssertionFailure() << "announcement " << i - 1 << " differs";
        }
        return ::testing::AssertionSuccess();
    }
    // There is no way back: from here on each Allocate returns null.
    void FailFromNowOn() { m_Fail = true; }

    std::vector<Call> calls;

  private:
    bool m_Fail = false;
};
// Counts live bytes and blocks; can refuse one chosen allocation.
class CountingAllocator : public motrix::memory::MotrixAllocator
{
  public:
    CountingAllocator() : MotrixAllocator(kMemAnimation) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // Refused attempts count as well. With refuse = 3 the third call returns null and the
        // fourth goes through again.
        ++allocations;
        if (allocations == refuse)
            return nullptr;
        void* p = MotrixAllocator::Allocate(size, alignment);
        // An alignment of 0 is skipped, since it would be a division by 0.
        if (alignment != 0 && reinterpret_cast<uintptr_t>(p) % alignment != 0)
            misaligned = true;
        live[p] = size;
        bytes += size;
        return p;
    }
    void Deallocate(void* p) override
    {
        auto found = live.find(p);
        // A pointer that is not live is noted but not passed on, so a double free shows up as a
        // flag and does not reach the heap.
        if (found == live.end())
        {
            unknownFrees = true;
            return;
        }
        // Deallocate is told no size, so it comes from live and has to be read before the entry is
        // erased.
        bytes -= found->second;
        live.erase(found);
        MotrixAllocator::Deallocate(p);
    }
    void Bookkeeping(size_t, size_t, size_t, const char* site, int, int) override
    {
        if (std::string(site) != "unknow")
            wrongSite = true;
        ++announcements;
    }
    // The (1-based) allocation to refuse; 0 refuses none.
    size_t refuse = 0;
    size_t allocations = 0;
    size_t announcements = 0;
    size_t bytes = 0;
    // These flags are only ever raised, so one check at the end of a test covers every call made
    // before it.
    bool misaligned = false;
    bool unknownFrees = false;
    bool wrongSite = false;
    // Maps each block to its size. Empty at the end means that all blocks were given back.
    std::map<void*, size_t> live;
};
} // namespace motrix_test
