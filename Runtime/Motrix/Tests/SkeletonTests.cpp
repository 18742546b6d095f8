/*
 * Checks the skeleton pose functions against reference results worked out in the tests themselves.
 * Small wrapper classes own the arrays that the pointer-based skeleton and pose structs refer to.
 * Many output poses start out filled with a sentinel, so a test notices both wrong values and
 * writes to bones that had to stay untouched. Conversions between local and global run in both
 * directions, blends are compared with closed formulas, and the last test reads the allocator's
 * log.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Motrix/Skeleton.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// Owns the node and ID arrays that m_Skeleton points into. Copying is deleted because a copied
// m_Skeleton would still point at the original's vectors. Without ids, every bone gets ID 0.
class TestSkeleton
{
  public:
    TestSkeleton(std::vector<int32_t> parents, std::vector<uint32_t> ids = {})
    {
        for (int32_t p : parents)
            m_Nodes.push_back(SkeletonNode{p, -1});
        m_Ids = ids.empty() ? std::vector<uint32_t>(parents.size(), 0) : ids;
        m_Skeleton.m_Count = uint32_t(parents.size());
        m_Skeleton.m_Node = m_Nodes.data();
        m_Skeleton.m_ID = m_Ids.data();
    }
    TestSkeleton(const TestSkeleton&) = delete;
    const Skeleton* get() const { return &m_Skeleton; }
    int32_t Parent(size_t i) const { return m_Nodes[i].m_ParentId; }

  private:
    std::vector<SkeletonNode> m_Nodes;
    std::vector<uint32_t> m_Ids;
    Skeleton m_Skeleton{};
};

// A pose over its own xforms.
class Pose
{
  public:
    explicit Pose(size_t n, const xform& fill = xformIdentity()) : m_X(n, fill)
    {
        m_Pose.m_Count = uint32_t(n);
        m_Pose.m_X = m_X.data();
    }
    Pose(const Pose&) = delete;
    SkeletonPose* get() { return &m_Pose; }
    xform& operator[](size_t i) { return m_X[i]; }

  private:
    std::vector<xform> m_X;
    SkeletonPose m_Pose{};
};

// Recognisable but still a valid transform, finite and with a unit rotation, so that it can also
// serve as the parent global from which a partial chain is computed.
const xform kSentinel(float4(999, 999, 999, 0), float4(0, 0, 0, 1), float4(7, 7, 7, 1));

bool IsSentinel(const xform& x)
{
    return memcmp(&x, &kSentinel, sizeof(xform)) == 0;
}

// Parents (-1, 0, 1, 1, 3): 4 -> 3 -> 1 -> 0, and 2 beside 3.
const std::vector<int32_t> kChain = {-1, 0, 1, 1, 3};

// The axis must have unit length, or the result is not a unit quaternion. A quaternion stores half
// the angle, so 3.0 radians become sin 1.5 and cos 1.5.
xform Rotation(float4 axis, float angle)
{
    float s = std::sin(angle * 0.5f);
    return xform(float4(0.0f), float4(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)), float4(1.0f));
}

// Gives an angle between 0 and pi. The absolute value of w makes q and -q, which are the same
// rotation, give the same angle.
double AngleOf(const float4& q)
{
    double v = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
    return 2.0 * std::atan2(v, std::fabs(double(q.w)));
}
} // namespace

// Runs the same node and stop through each chain function, which holds them to one definition of
// the chain: from node up through its parents, stop included.
TEST(MotrixSkeleton, ChainConversionsTouchOnlyTheChain)
{
    TestSkeleton skeleton(kChain);
    Random rng(11);
    Pose local(5);
    for (int i = 0; i < 5; ++i)
        local[i] = rng.Xform();

    struct Case
    {
        int32_t node, stop;
        std::vector<int> rewritten;
    };
    // Bone 3 is no ancestor of bone 2, so in the last case the walk does not meet stop and ends
    // with the root.
    const Case cases[] = {{4, 1, {4, 3, 1}}, {4, 0, {4, 3, 1, 0}}, {4, 4, {4}}, {2, 3, {2, 1, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "node " << c.node << " stop " << c.stop);
        auto inChain = [&](int i) { return std::find(c.rewritten.begin(), c.rewritten.end(), i) != c.rewritten.end(); };

        Pose global(5, kSentinel);
        SkeletonPoseComputeGlobal(skeleton.get(), local.get(), global.get(), c.node, c.stop);
        // Expected: the chain top-down from the existing global of its top's parent.
        std::vector<DX> expected(5);
        for (int i = 0; i < 5; ++i)
            expected[i] = ToD(kSentinel);
        // The chain is listed from the bottom up and read backwards here, so that a parent is
        // ready before its child. For node 4 and stop 1, bone 1 is computed from bone 0, which
        // still holds the sentinel, then 3 from 1 and 4 from 3.
        for (auto it = c.rewritten.rbegin(); it != c.rewritten.rend(); ++it)
        {
            int32_t p = skeleton.Parent(size_t(*it));
            expected[*it] = p < 0 ? ToD(local[*it]) : XMul(expected[p], ToD(local[*it]));
        }
        for (int i = 0; i < 5; ++i)
        {
            if (inChain(i))
                EXPECT_TRUE(NearX(global[i], expected[i])) << "bone " << i;
            else
                EXPECT_TRUE(IsSentinel(global[i])) << "bone " << i;
        }

        // The rotation-only walk writes q alone.
        Pose globalQ(5, kSentinel);
        SkeletonPoseComputeGlobalQ(skeleton.get(), local.get(), globalQ.get(), c.node, c.stop);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_TRUE(Near4(globalQ[i].t, ToD(kSentinel.t)));
            EXPECT_TRUE(Near4(globalQ[i].s, ToD(kSentinel.s)));
            EXPECT_TRUE(NearQ(globalQ[i].q, inChain(i) ? expected[i].q : ToD(kSentinel.q))) << "bone " << i;
        }

        // Marking walks the same chain.
        std::vector<uint32_t> mask(5, 0x10);
        SkeletonMarkChain(skeleton.get(), mask.data(), c.node, c.stop, 0x3);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(mask[i], inChain(i) ? 0x13u : 0x10u) << "bone " << i;

        // Back to local: the same bones, now from a full global pose.
        Pose full(5);
        SkeletonPoseComputeGlobal(skeleton.get(), local.get(), full.get());
        Pose back(5, kSentinel), backQ(5, kSentinel);
        SkeletonPoseComputeLocal(skeleton.get(), full.get(), back.get(), c.node, c.stop);
        SkeletonPoseComputeLocalQ(skeleton.get(), full.get(), backQ.get(), c.node, c.stop);
        for (int i = 0; i < 5; ++i)
        {
            if (inChain(i))
            {
                EXPECT_TRUE(NearX(back[i], ToD(local[i]))) << "bone " << i;
                EXPECT_TRUE(NearQ(backQ[i].q, ToD(local[i].q))) << "bone " << i;
                // Puts the sentinel's rotation back in, so that the byte comparison covers
                // translation and scale alone.
                EXPECT_TRUE(IsSentinel(xform(backQ[i].t, kSentinel.q, backQ[i].s)));
            }
            else
            {
                EXPECT_TRUE(IsSentinel(back[i]) && IsSentinel(backQ[i])) << "bone " << i;
            }
        }
    }
}

// Random hierarchies with non-uniform scales: local -> global -> local.
TEST(MotrixSkeleton, LocalToGlobalAndBack)
{
    Random rng(5);
    for (int round = 0; round < 20; ++round)
    {
        const size_t n = 2 + rng.Below(20);
        std::vector<int32_t> parents(n, -1);
        // A parent's index is below its child's, which lets the expected globals be filled in one
        // forward pass.
        for (size_t i = 1; i < n; ++i)
            parents[i] = int32_t(rng.Below(uint32_t(i)));
        TestSkeleton skeleton(parents);
        Pose local(n), global(n), back(n, kSentinel);
        for (size_t i = 0; i < n; ++i)
            local[i] = rng.Xform();
        SkeletonPoseComputeGlobal(skeleton.get(), local.get(), global.get());
        std::vector<DX> expected(n);
        for (size_t i = 0; i < n; ++i)
        {
            expected[i] = parents[i] < 0 ? ToD(local[i]) : XMul(expected[size_t(parents[i])], ToD(local[i]));
            ASSERT_TRUE(NearX(global[i], expected[i], 1e-3)) << "bone " << i;
        }
        // With node equal to stop, a call converts a single bone. The results go to a separate
        // pose, so later calls still read unchanged globals.
        for (size_t i = 0; i < n; ++i)
            SkeletonPoseComputeLocal(skeleton.get(), global.get(), back.get(), int32_t(i), int32_t(i));
        for (size_t i = 0; i < n; ++i)
            ASSERT_TRUE(NearX(back[i], ToD(local[i]), 1e-3)) << "bone " << i;
    }
}

TEST(MotrixSkeleton, WeightedBlend)
{
    const float4 axis(0, 0, 1, 0);
    struct Source
    {
        xform x;
        float weight;
    };
    // At weight 0.5 the scales 4, 9 and 16 become 2, 3 and 4. The turn of 1.2 radians about z is
    // averaged with an identity that makes up the other half of the weight, which gives 0.6.
    const xform turned(float4(2, 4, -6, 0), Rotation(axis, 1.2f).q, float4(4, 9, 16, 1));
    xform negated = turned;
    negated.q = -turned.q;
    const xform mirrored(float4(1, 1, 1, 0), quatIdentity(), float4(-1, -1, 1, 1));
    const xform mirroredBig(float4(0.0f), quatIdentity(), float4(-4, 2, 1, 1));
    struct Case
    {
        const char* name;
        std::vector<Source> sources;
        DX expected;
    };
    const double c06 = std::cos(0.6), s06 = std::sin(0.6);
    const double halfLen = std::sqrt(0.25 * s06 * s06 + (0.5 * c06 + 0.5) * (0.5 * c06 + 0.5));
    // Without alignment, q and -q at equal weights would cancel to zero. The signs of mirrored
    // axes are not simply multiplied either: two factors of -1 would give +1, yet the blend has to
    // stay at -1. A single -4 at 0.5 gives -2, the root of its magnitude with the sign kept.
    const Case cases[] = {
        {"one pose at 0.5: half translation, halfway rotation, square-root scale",
         {{turned, 0.5f}},
         {{1, 2, -3, 0}, {0, 0, 0.5 * s06 / halfLen, (0.5 * c06 + 0.5) / halfLen}, {2, 3, 4, 1}}},
        {"q and -q align", {{turned, 0.5f}, {negated, 0.5f}}, {{2, 4, -6, 0}, ToD(turned.q), {4, 9, 16, 1}}},
        {"all weights 0 give identity", {{turned, 0.0f}, {negated, 0.0f}}, ToD(xformIdentity())},
        {"two mirrored poses at 0.5 stay mirrored",
         {{mirrored, 0.5f}, {mirrored, 0.5f}},
         {{1, 1, 1, 0}, {0, 0, 0, 1}, {-1, -1, 1, 1}}},
        {"a mirrored pose at 0.5", {{mirroredBig, 0.5f}}, {{0, 0, 0, 0}, {0, 0, 0, 1}, {-2, 1.414214, 1, 1}}},
        {"a mirrored pose of weight 0 adds nothing", {{turned, 1.0f}, {mirroredBig, 0.0f}}, ToD(turned)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Pose can be neither copied nor moved, so each one sits behind a unique_ptr. This also
        // keeps the collected addresses stable while the vector grows.
        std::vector<std::unique_ptr<Pose>> poses;
        std::vector<const SkeletonPose*> pointers;
        std::vector<float> weights;
        for (const Source& s : c.sources)
        {
            poses.push_back(std::make_unique<Pose>(2, s.x));
            pointers.push_back(poses.back()->get());
            weights.push_back(s.weight);
        }
        Pose out(2, kSentinel);
        SkeletonPoseWeightedBlend(out.get(), pointers.data(), weights.data(), uint32_t(weights.size()));
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(NearX(out[i], c.expected)) << "bone " << i;
    }

    // Weights summing above 1 are not rescaled; rotations are normalised.
    Random rng(9);
    for (int round = 0; round < 50; ++round)
    {
        const uint32_t k = 1 + rng.Below(4);
        std::vector<std::unique_ptr<Pose>> poses;
        std::vector<const SkeletonPose*> pointers;
        std::vector<float> weights;
        // The rotation sum starts at zero, so the first source has a dot product of 0 and keeps
        // its sign; later ones are aligned to the running sum.
        DX sum{{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};
        double total = 0;
        for (uint32_t j = 0; j < k; ++j)
        {
            xform x = rng.Xform();
            float w = rng.Range(0.0f, 0.8f);
            poses.push_back(std::make_unique<Pose>(1, x));
            pointers.push_back(poses.back()->get());
            weights.push_back(w);
            D4 q = ToD(x.q);
            if (q.x * sum.q.x + q.y * sum.q.y + q.z * sum.q.z + q.w * sum.q.w < 0)
                q = {-q.x, -q.y, -q.z, -q.w};
            sum.t = Add(sum.t, {w * x.t.x, w * x.t.y, w * x.t.z, w * x.t.w});
            sum.q = Add(sum.q, {w * q.x, w * q.y, w * q.z, w * q.w});
            // std::pow gives NaN for a negative base with a fractional exponent, so this reference
            // works for positive scales only.
            sum.s = Mul(sum.s, {std::pow(x.s.x, w), std::pow(x.s.y, w), std::pow(x.s.z, w), 1.0});
            total += w;
        }
        // Weight missing to 1 goes to the identity's w: a total of 0.7 adds 0.3, while a total of
        // 1.6 adds nothing.
        sum.q.w += std::max(0.0, 1.0 - total);
        double len = std::sqrt(sum.q.x * sum.q.x + sum.q.y * sum.q.y + sum.q.z * sum.q.z + sum.q.w * sum.q.w);
        sum.q = {sum.q.x / len, sum.q.y / len, sum.q.z / len, sum.q.w / len};
        Pose out(1);
        SkeletonPoseWeightedBlend(out.get(), pointers.data(), weights.data(), k);
        ASSERT_TRUE(NearX(out[0], sum));
    }
}

TEST(MotrixSkeleton, OverrideAndAdditiveMix)
{
    const uint32_t both = kInLayerMaskBit | kAnimatedBit;
    Random rng(21);
    const xform d0 = rng.Xform(), s0 = rng.Xform();
    // Bone 3 carries one more bit than the two required, which must make no difference.
    const uint32_t masks[] = {both, kInLayerMaskBit, kAnimatedBit | 0xFF, both | 1};

    // Weight 0 (or below), or bones without both bits, stay as they are.
    for (float w : {0.0f, -0.5f, 0.7f})
    {
        Pose d(4, d0), s(4, s0);
        // The weight is read from x alone; the 9s in the other lanes would distort the result if
        // they were used.
        SkeletonPoseBlendMasked(d.get(), s.get(), float4(w, 9, 9, 9), masks);
        Pose a(4, d0);
        SkeletonPoseAddMasked(a.get(), s.get(), float4(w, 9, 9, 9), masks);
        for (int i = 0; i < 4; ++i)
        {
            bool mixed = w > 0 && (masks[i] & both) == both;
            if (!mixed)
            {
                EXPECT_EQ(memcmp(&d[i], &d0, sizeof(xform)), 0) << "bone " << i << " weight " << w;
                EXPECT_EQ(memcmp(&a[i], &d0, sizeof(xform)), 0) << "bone " << i << " weight " << w;
                continue;
            }
            // Override: linear t, sign-aligned normalised q, geometric s.
            DX e;
            e.t = Add(Mul(ToD(d0.t), {1 - w, 1 - w, 1 - w, 1 - w}), Mul(ToD(s0.t), {w, w, w, w}));
            D4 sq = ToD(s0.q), dq = ToD(d0.q);
            if (sq.x * dq.x + sq.y * dq.y + sq.z * dq.z + sq.w * dq.w < 0)
                sq = {-sq.x, -sq.y, -sq.z, -sq.w};
            D4 q = Add(Mul(dq, {1 - w, 1 - w, 1 - w, 1 - w}), Mul(sq, {w, w, w, w}));
            double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            e.q = {q.x / len, q.y / len, q.z / len, q.w / len};
            auto g = [&](double a, double b) { return std::pow(a, 1 - w) * std::pow(b, w); };
            e.s = {g(d0.s.x, s0.s.x), g(d0.s.y, s0.s.y), g(d0.s.z, s0.s.z), 1};
            EXPECT_TRUE(NearX(d[i], e)) << "bone " << i;
            // Additive: destination x weighted source.
            D4 wq = {w * s0.q.x, w * s0.q.y, w * s0.q.z, s0.q.w};
            len = std::sqrt(wq.x * wq.x + wq.y * wq.y + wq.z * wq.z + wq.w * wq.w);
            DX ws{Mul(ToD(s0.t), {w, w, w, w}),
                  {wq.x / len, wq.y / len, wq.z / len, wq.w / len},
                  {std::pow(s0.s.x, w), std::pow(s0.s.y, w), std::pow(s0.s.z, w), 1}};
            EXPECT_TRUE(NearX(a[i], XMul(ToD(d0), ws))) << "bone " << i;
        }
    }

    // 3.0 radians added at 0.2 turn by about 2.46: the vector part is scaled.
    Pose base(1), turn(1, Rotation(float4(0, 1, 0, 0), 3.0f));
    SkeletonPoseAddMasked(base.get(), turn.get(), float4(0.2f), &both);
    EXPECT_NEAR(AngleOf(base[0].q), 2.0 * std::atan2(0.2 * std::sin(1.5), std::cos(1.5)), 1e-4);
    EXPECT_NEAR(AngleOf(base[0].q), 2.46, 0.005);

    // Mirrored scales stay finite: the override takes the sign of the side
    // that weighs more, the additive carries the source's sign.
    const xform plain(float4(0.0f), quatIdentity(), float4(1, 4, 1, 1));
    const xform mirrored(float4(0.0f), quatIdentity(), float4(-4, -1, 1, 1));
    struct ScaleCase
    {
        float w;
        D4 override, add;
    };
    // At 0.4 the override's x is positive because the destination weighs 0.6; at 0.6 the source
    // weighs more and the sign flips. The additive multiplies instead, so its y is 4 times -1 to
    // whatever weight, which is -4 in each case.
    const ScaleCase scaleCases[] = {
        {0.4f, {std::pow(4.0, 0.4), std::pow(4.0, 0.6), 1, 1}, {-std::pow(4.0, 0.4), -4, 1, 1}},
        {0.6f, {-std::pow(4.0, 0.6), -std::pow(4.0, 0.4), 1, 1}, {-std::pow(4.0, 0.6), -4, 1, 1}},
        {1.0f, {-4, -1, 1, 1}, {-4, -4, 1, 1}},
    };
    for (const ScaleCase& c : scaleCases)
    {
        Pose d(1, plain), a(1, plain), s(1, mirrored);
        SkeletonPoseBlendMasked(d.get(), s.get(), float4(c.w), &both);
        SkeletonPoseAddMasked(a.get(), s.get(), float4(c.w), &both);
        EXPECT_TRUE(Near4(d[0].s, c.override)) << "override at " << c.w;
        EXPECT_TRUE(Near4(a[0].s, c.add)) << "add at " << c.w;
    }
}

TEST(MotrixSkeleton, CopiesLookupAndDelta)
{
    Random rng(4);
    Pose a(4), b(4), small(2);
    for (int i = 0; i < 4; ++i)
    {
        a[i] = rng.Xform();
        b[i] = rng.Xform();
    }
    Pose dst(4, kSentinel);
    // A copy covers as many bones as the smaller pose holds: two go into small, and from there
    // only two of dst's four are written.
    SkeletonPoseCopy(a.get(), small.get());
    EXPECT_EQ(memcmp(&small[1], &a[1], sizeof(xform)), 0);
    SkeletonPoseCopy(small.get(), dst.get());
    EXPECT_TRUE(!IsSentinel(dst[1]) && IsSentinel(dst[2]));

    Pose masked(4, kSentinel);
    // Unlike the mixes, the masked copy asks for the layer bit alone. Bone 1 has just the animated
    // bit and bone 3 has every bit except the layer bit, so both keep the sentinel.
    const uint32_t words[] = {kInLayerMaskBit, kAnimatedBit, kInLayerMaskBit | 7, 0xFFFFFFFFu & ~kInLayerMaskBit};
    SkeletonPoseCopyMasked(a.get(), masked.get(), words);
    EXPECT_EQ(
        std::vector<bool>({IsSentinel(masked[0]), IsSentinel(masked[1]), IsSentinel(masked[2]), IsSentinel(masked[3])}),
        std::vector<bool>({false, true, false, true}));

    Pose remapped(4, kSentinel);
    // The list is read by source bone and names the destination: a[0] goes to bone 3 and a[1] to
    // bone 0.
    const int32_t indices[] = {3, 0};
    SkeletonPoseCopyRemapped(a.get(), remapped.get(), 2, indices);
    EXPECT_EQ(memcmp(&remapped[3], &a[0], sizeof(xform)), 0);
    EXPECT_EQ(memcmp(&remapped[0], &a[1], sizeof(xform)), 0);
    EXPECT_TRUE(IsSentinel(remapped[1]) && IsSentinel(remapped[2]));

    Pose delta(4);
    // The delta is the inverse of b times a, so it restores a when applied on the right of b. The
    // order matters, as transforms do not commute in general.
    SkeletonPoseSub(delta.get(), a.get(), b.get());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(NearX(delta[i], XInvMul(ToD(b[i]), ToD(a[i])))) << "bone " << i;
        EXPECT_TRUE(NearX(xformMul(b[i], delta[i]), ToD(a[i]))) << "bone " << i;
    }

    // Two nodes share ID 7 to show that the lower index wins, and an ID that no node has gives -1.
    TestSkeleton skeleton({-1, 0, 0, 2}, {5, 0x90000000u, 7, 7});
    EXPECT_EQ(SkeletonFindNode(skeleton.get(), 0x90000000u), 1);
    EXPECT_EQ(SkeletonFindNode(skeleton.get(), 7), 2);
    EXPECT_EQ(SkeletonFindNode(skeleton.get(), 6), -1);
}

TEST(MotrixSkeleton, PosesAndMasksAreMadeAndFreed)
{
    RecordingAllocator allocator;
    TestSkeleton skeleton(kChain), empty({});
    SkeletonPose* pose = CreateSkeletonPose(skeleton.get(), allocator);
    SkeletonPose* none = CreateSkeletonPose(empty.get(), allocator);
    ASSERT_TRUE(pose && none);
    EXPECT_EQ(pose->m_Count, 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(memcmp(&pose->m_X[i], &static_cast<const xform&>(xformIdentity()), sizeof(xform)), 0);
    EXPECT_EQ(none->m_Count, 0u);
    EXPECT_TRUE(none->m_X.IsNull());

    const SkeletonMaskElement elements[] = {{3, 0.5f}, {1, 1.0f}};
    SkeletonMask* mask = CreateSkeletonMask(2, elements, allocator);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->m_Count, 2u);
    EXPECT_EQ(mask->m_Data[1].m_Index, 1u);
    EXPECT_EQ(mask->m_Data[0].m_Weight, 0.5f);

    DestroySkeletonPose(pose, allocator);
    DestroySkeletonPose(none, allocator);
    DestroySkeletonMask(mask, allocator);
    DestroySkeletonPose(nullptr, allocator);
    DestroySkeletonMask(nullptr, allocator);
    EXPECT_TRUE(allocator.EachAllocateAnnounced());
    // Entries read +size@alignment for an allocation and -size for a free. The five-bone pose
    // takes a 16-byte header and 5 * 48 = 240 bytes of transforms, the empty one a header only,
    // and the mask 12 bytes plus 2 * 8 = 16. Arrays are freed before the headers that point to
    // them, and destroying null logs nothing.
    EXPECT_EQ(allocator.Blocks(), (std::vector<std::string>{"+16@16", "+240@16", "+16@16", "+12@4", "+16@4", "-240",
                                                            "-16", "-16", "-16", "-12"}));
}
