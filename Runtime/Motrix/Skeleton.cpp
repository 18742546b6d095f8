/*
 * Builds, copies, converts and blends skeleton poses, which hold one xform per node, and builds
 * the masks that go with them. A node names its parent by index, -1 at a root; local xforms are
 * relative to the parent, and global ones are products down from the root. The chain functions
 * cover the nodes between a node and a stop above it, both included. The masked blend and add
 * change a node only when both mix bits are set. Subtraction yields the difference that the masked
 * add multiplies back on.
 */
#include "Runtime/Motrix/Skeleton.h"
#include <algorithm>
#include <cstring>

namespace motrix
{
namespace
{
const uint32_t kMixBits = kInLayerMaskBit | kAnimatedBit;

int32_t Parent(const Skeleton* skeleton, int32_t node)
{
    return skeleton->m_Node[uint32_t(node)].m_ParentId;
}

// |a|^(1-w) x |b|^w per component, with the sign of b when w > 0.5, else of a.
float MixScale(float a, float b, float w)
{
    // A weighted geometric mean: 1 and 4 at w = 0.5 give 2. Fractional powers need absolute
    // values, so the sign is chosen separately; -1 and 4 at 0.5 give -2, the tie going to a.
    float m = std::pow(std::fabs(a), 1.0f - w) * std::pow(std::fabs(b), w);
    return (w > 0.5f ? b : a) < 0.0f ? -m : m;
}

// Recursion finishes the parents first. The stop node is recomputed too, from its parent's global
// xform, which must already be valid: in a chain 0-1-2-3, node 3 with stop 2 writes 2 and 3 and
// reads global[1]. If stop is not met, the climb ends at the root.
void GlobalChain(const Skeleton* skeleton, const xform* local, xform* global, int32_t node, int32_t stop)
{
    int32_t parent = Parent(skeleton, node);
    if (parent == -1)
    {
        global[node] = local[node];
        return;
    }
    if (node != stop)
        GlobalChain(skeleton, local, global, parent, stop);
    global[node] = xformMul(global[parent], local[node]);
}

// The same climb for rotations alone; translations and scales in global stay as they are.
void GlobalChainQ(const Skeleton* skeleton, const xform* local, xform* global, int32_t node, int32_t stop)
{
    int32_t parent = Parent(skeleton, node);
    if (parent == -1)
    {
        global[node].q = local[node].q;
        return;
    }
    if (node != stop)
        GlobalChainQ(skeleton, local, global, parent, stop);
    global[node].q = quatMul(global[parent].q, local[node].q);
}
} // namespace

SkeletonMask* CreateSkeletonMaskRecord(memory::Allocator& allocator, size_t alignment)
{
    return CreateZeroedRecord<SkeletonMask>(allocator, alignment);
}

SkeletonPose* CreateSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator)
{
    SkeletonPose* pose = CreateZeroedRecord<SkeletonPose>(allocator, 16);
    if (pose == nullptr)
        return nullptr;
    xform* x = CreateArray<xform>(allocator, skeleton->m_Count, 16);
    if (x == nullptr)
        return pose;
    // The count is set only once the array exists. When the array is refused the record is still
    // returned, so a caller has to check m_X as well as the pose pointer.
    pose->m_Count = skeleton->m_Count;
    for (uint32_t i = 0; i < pose->m_Count; ++i)
        x[i] = xformIdentity();
    pose->m_X = x;
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    if (!pose->m_X.IsNull())
        allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator)
{
    SkeletonMask* mask = CreateSkeletonMaskRecord(allocator, 4);
    if (mask == nullptr)
        return nullptr;
    SkeletonMaskElement* data = CreateZeroedArray<SkeletonMaskElement>(allocator, count, 4);
    if (data == nullptr)
        return mask;
    memcpy(data, elements, count * sizeof(SkeletonMaskElement));
    mask->m_Count = count;
    mask->m_Data = data;
    return mask;
}

void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    if (!mask->m_Data.IsNull())
        allocator.Deallocate(mask->m_Data.Get());
    allocator.Deallocate(mask);
}

void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination)
{
    uint32_t n = std::min(source->m_Count, destination->m_Count);
    const xform* src = source->m_X.Get();
    std::copy(src, src + n, destination->m_X.Get());
}

void SkeletonPoseCopyMasked(const SkeletonPose* source, SkeletonPose* destination, const uint32_t* mask)
{
    // Nodes beyond the shorter pose stay unchanged. Only the layer bit is tested here, whereas the
    // blends also ask for kAnimatedBit.
    uint32_t n = std::min(source->m_Count, destination->m_Count);
    const xform* src = source->m_X.Get();
    xform* dst = destination->m_X.Get();
    for (uint32_t i = 0; i < n; ++i)
        if (mask[i] & kInLayerMaskBit)
            dst[i] = src[i];
}

void SkeletonPoseCopyRemapped(const SkeletonPose* source, SkeletonPose* destination, uint32_t count,
                              const int32_t* indices)
{
    // The caller keeps count within the source and every index within the destination. Indices {3,
    // 0} send source 0 to node 3 and source 1 to node 0; for a repeated index the later source
    // wins.
    const xform* src = source->m_X.Get();
    xform* dst = destination->m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
        dst[indices[i]] = src[i];
}

int32_t SkeletonFindNode(const Skeleton* skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton->m_ID.Get();
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        if (ids[i] == id)
            return int32_t(i);
    return -1;
}

void SkeletonMarkChain(const Skeleton* skeleton, uint32_t* mask, int32_t node, int32_t stop, uint32_t bits)
{
    int32_t parent = Parent(skeleton, node);
    // Bits are added to those already set. When stop is not an ancestor of node, the marks reach
    // the root.
    if (parent != -1 && node != stop)
        SkeletonMarkChain(skeleton, mask, parent, stop, bits);
    mask[node] |= bits;
}

void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global)
{
    if (skeleton->m_Count == 0)
        return;
    const xform* l = local->m_X.Get();
    xform* g = global->m_X.Get();
    g[0] = l[0];
    // One ascending pass is enough only if each parent has a lower index than its children, since
    // g[parent] must be finished when it is read.
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
    {
        int32_t parent = skeleton->m_Node[i].m_ParentId;
        g[i] = parent < 0 ? l[i] : xformMul(g[parent], l[i]);
    }
}

void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                               int32_t stop)
{
    GlobalChain(skeleton, local->m_X.Get(), global->m_X.Get(), node, stop);
}

void SkeletonPoseComputeGlobalQ(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                                int32_t stop)
{
    GlobalChainQ(skeleton, local->m_X.Get(), global->m_X.Get(), node, stop);
}

void SkeletonPoseComputeLocal(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                              int32_t stop)
{
    const xform* g = global->m_X.Get();
    xform* l = local->m_X.Get();
    // Climbing from child to parent means the parent's global xform is read before its own slot is
    // written, so both arguments may be the same pose.
    for (;;)
    {
        int32_t parent = Parent(skeleton, node);
        if (parent == -1)
        {
            l[node] = g[node];
            return;
        }
        l[node] = xformInvMul(g[parent], g[node]);
        if (node == stop)
            return;
        node = parent;
    }
}

void SkeletonPoseComputeLocalQ(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                               int32_t stop)
{
    const xform* g = global->m_X.Get();
    xform* l = local->m_X.Get();
    for (;;)
    {
        int32_t parent = Parent(skeleton, node);
        if (parent == -1)
        {
            l[node].q = g[node].q;
            return;
        }
        l[node].q = quatMul(quatConj(g[parent].q), g[node].q);
        if (node == stop)
            return;
        node = parent;
    }
}

void SkeletonPoseSub(SkeletonPose* destination, const SkeletonPose* a, const SkeletonPose* b)
{
    xform* dst = destination->m_X.Get();
    const xform* xa = a->m_X.Get();
    const xform* xb = b->m_X.Get();
    // Multiplying b by this result gives a back, the order SkeletonPoseAddMasked uses. Both inputs
    // need at least as many nodes as the destination.
    for (uint32_t i = 0; i < destination->m_Count; ++i)
        dst[i] = xformInvMul(xb[i], xa[i]);
}

void SkeletonPoseWeightedBlend(SkeletonPose* destination, const SkeletonPose* const* sources, const float* weights,
                               uint32_t count)
{
    using namespace simd;
    float weightSum = 0.0f;
    for (uint32_t k = 0; k < count; ++k)
        weightSum += weights[k];
    // Weights of 0.25 and 0.25 leave a share of 0.5 to the identity. It is added to the rotation
    // alone, as the translation sum and the scale product already tend to 0 and 1 for small
    // weights.
    const float identityShare = std::max(0.0f, 1.0f - weightSum);

    xform* dst = destination->m_X.Get();
    for (uint32_t i = 0; i < destination->m_Count; ++i)
    {
        __m128 t = _mm_setzero_ps(), q = _mm_setzero_ps();
        float4 magnitude(1.0f), signs(0.0f);
        for (uint32_t k = 0; k < count; ++k)
        {
            const xform& x = sources[k]->m_X[i];
            const float w = weights[k];
            const __m128 vw = _mm_set1_ps(w);
            t = _mm_add_ps(t, _mm_mul_ps(vw, Load(x.t)));
            // q and -q are the same rotation, so each source is flipped to the side of the running
            // sum to keep them from cancelling. At the first source the sum is zero and nothing
            // flips.
            __m128 qk = Load(x.q);
            if (_mm_cvtss_f32(Dot4(qk, q)) < 0.0f)
                qk = _mm_xor_ps(qk, _mm_set1_ps(-0.0f));
            q = _mm_add_ps(q, _mm_mul_ps(vw, qk));
            for (int c = 0; c < 4; ++c)
            {
                // Scales multiply as powers, 4 and 1 at 0.5 each giving 2, while the signs take a
                // weighted vote; a tie is positive.
                magnitude[c] *= std::pow(std::fabs(x.s[c]), w);
                signs[c] += x.s[c] < 0.0f ? -w : w;
            }
        }
        q = _mm_add_ps(q, _mm_set_ps(identityShare, 0.0f, 0.0f, 0.0f));
        dst[i].t = Store(t);
        dst[i].q = Store(Normalize4(q));
        for (int c = 0; c < 4; ++c)
            dst[i].s[c] = signs[c] < 0.0f ? -magnitude[c] : magnitude[c];
    }
}

void SkeletonPoseBlendMasked(SkeletonPose* destination, const SkeletonPose* source, const float4& weight,
                             const uint32_t* mask)
{
    using namespace simd;
    // Only x of the weight is used. The negated test below also turns away NaN, and a weight of 0
    // leaves the destination untouched.
    const float w = weight.x;
    if (!(w > 0.0f))
        return;
    const __m128 vw = _mm_set1_ps(w), vr = _mm_set1_ps(1.0f - w);
    const uint32_t n = std::min(destination->m_Count, source->m_Count);
    xform* dst = destination->m_X.Get();
    const xform* src = source->m_X.Get();
    for (uint32_t i = 0; i < n; ++i)
    {
        if ((mask[i] & kMixBits) != kMixBits)
            continue;
        xform& d = dst[i];
        const xform& s = src[i];
        d.t = Store(_mm_add_ps(_mm_mul_ps(Load(d.t), vr), _mm_mul_ps(Load(s.t), vw)));
        __m128 dq = Load(d.q), sq = Load(s.q);
        if (_mm_cvtss_f32(Dot4(sq, dq)) < 0.0f)
            sq = _mm_xor_ps(sq, _mm_set1_ps(-0.0f));
        d.q = Store(Normalize4(_mm_add_ps(_mm_mul_ps(dq, vr), _mm_mul_ps(sq, vw))));
        for (int c = 0; c < 4; ++c)
            d.s[c] = MixScale(d.s[c], s.s[c], w);
    }
}

void SkeletonPoseAddMasked(SkeletonPose* destination, const SkeletonPose* source, const float4& weight,
                           const uint32_t* mask)
{
    using namespace simd;
    const float w = weight.x;
    if (!(w > 0.0f))
        return;
    // The vector part is scaled and the scalar part kept.
    const __m128 qw = _mm_set_ps(1.0f, w, w, w);
    const uint32_t n = std::min(destination->m_Count, source->m_Count);
    xform* dst = destination->m_X.Get();
    const xform* src = source->m_X.Get();
    for (uint32_t i = 0; i < n; ++i)
    {
        if ((mask[i] & kMixBits) != kMixBits)
            continue;
        const xform& s = src[i];
        // This is not an exact share of the angle: a 90 degree turn at w = 0.5 goes from (0,
        // 0.7071, 0, 0.7071) to (0, 0.3536, 0, 0.7071), about 53 degrees once normalised.
        xform weighted(s.t * w, Store(Normalize4(_mm_mul_ps(Load(s.q), qw))), signedPow(s.s, w));
        dst[i] = xformMul(dst[i], weighted);
    }
}
} // namespace motrix
