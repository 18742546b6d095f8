/*
 * Turns a blend tree description into linked constant records inside an arena and then packs them
 * into one blob. Each node gets its 1D thresholds or its 2D tables, and the pairwise part of the
 * 2D tables is worked out here ahead of time. Arrays are first gathered in vectors and then handed
 * to SetArray, which sets the count and the array together.
 */
#include "Runtime/Motrix/ConstantBuilder.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryManager.h"

namespace motrix
{
void* AllocateConstantBlock(size_t size)
{
    // Small requests are raised to 16 bytes, so a size of 0 still asks for a real block.
    return RAROD_MALLOC_ALIGNED(kMemAnimation, std::max<size_t>(size, 16), 16);
}

void FreeConstantBlock(void* block)
{
    if (block != nullptr)
        RAROD_FREE(kMemAnimation, block);
}

namespace
{
// The signed angle from a to b; 0 when either is the origin.
float SignedAngle(const Vector2f& a, const Vector2f& b)
{
    const float la = Magnitude(a), lb = Magnitude(b);
    if (la == 0.0f || lb == 0.0f)
        return 0.0f;
    // Rounding can push the quotient slightly past 1, where acos would give NaN, hence the clamp.
    float angle = std::acos(std::clamp(Dot(a, b) / (la * lb), -1.0f, 1.0f));
    // acos gives no direction, so the cross product supplies the sign: from (1, 0) to (0, 1) is
    // plus a quarter turn, the other way round minus.
    return a.x * b.y - a.y * b.x < 0.0f ? -angle : angle;
}
} // namespace

void ComputeBlendTree2dPairs(uint32_t blendType, const std::vector<Vector2f>& positions, std::vector<Vector2f>& vectors,
                             std::vector<float>& factors)
{
    const size_t n = positions.size();
    vectors.assign(n * n, Vector2f(0.0f, 0.0f));
    // Entries with i equal to j are never written later and stay 0.
    factors.assign(n * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        for (size_t j = 0; j < n; ++j)
        {
            if (i == j)
                continue;
            const Vector2f& mi = positions[i];
            const Vector2f& mj = positions[j];
            // The second child picks the row: with 3 children, i = 1 and j = 2 land at 7. A reader
            // must index the same way, because the vector for (j, i) points the opposite way.
            const size_t at = i + j * n;
            if (blendType == kBlend2dFreeformCartesian)
            {
                const Vector2f d = mj - mi;
                const float squared = SqrMagnitude(d);
                vectors[at] = d;
                // From (0, 0) to (2, 0) the vector is (2, 0) and the factor 1/4. Two children at
                // the same position get 0 in place of a division by zero.
                factors[at] = squared > 0.0f ? 1.0f / squared : 0.0f;
            }
            else
            {
                const float average = (Magnitude(mi) + Magnitude(mj)) * 0.5f;
                const float factor = average > 0.0f ? 1.0f / average : 0.0f;
                // Magnitudes 1 and 3 average 2, so the factor is 0.5 and the second part (3 - 1) *
                // 0.5 = 1. Two children at the origin give 0 throughout.
                vectors[at] = Vector2f(SignedAngle(mi, mj), (Magnitude(mj) - Magnitude(mi)) * factor);
                factors[at] = factor;
            }
        }
    }
}

BlendTreeConstant* ConstantArena::BlendTree(const BlendTreeDesc& desc)
{
    BlendTreeConstant* tree = Record<BlendTreeConstant>();
    tree->m_NodeCount = uint32_t(desc.nodes.size());
    tree->m_NodeArray = Pointers<BlendTreeNodeConstant>(desc.nodes.size());
    for (size_t k = 0; k < desc.nodes.size(); ++k)
    {
        const BlendTreeNodeDesc& from = desc.nodes[k];
        BlendTreeNodeConstant* node = Record<BlendTreeNodeConstant>();
        node->m_BlendType = from.type;
        node->m_BlendEventID = from.x;
        node->m_BlendEventYID = from.y;
        SetArray(node->m_ChildCount, node->m_ChildIndices, from.children);
        node->m_ClipID = from.clip;
        node->m_Duration = from.duration;
        node->m_CycleOffset = from.cycleOffset;
        node->m_Mirror = from.mirror;
        // A node without children gets neither kind of data; with children, any type other than
        // the 1D one is treated as 2D.
        if (!from.children.empty() && from.type == kBlend1d)
        {
            BlendTree1dData* data = Record<BlendTree1dData>();
            SetArray(data->m_ChildThresholdCount, data->m_ChildThresholdArray, from.thresholds);
            node->m_Blend1dData = data;
        }
        else if (!from.children.empty())
        {
            BlendTree2dData* data = Record<BlendTree2dData>();
            std::vector<float> magnitudes;
            for (const Vector2f& p : from.positions)
                magnitudes.push_back(Magnitude(p));
            std::vector<Vector2f> vectors;
            std::vector<float> factors;
            ComputeBlendTree2dPairs(from.type, from.positions, vectors, factors);
            // One list per position, so a child without described neighbours keeps an empty list
            // and the arrays stay parallel.
            std::vector<MotionNeighborList> lists(from.positions.size(), MotionNeighborList{});
            for (size_t i = 0; i < lists.size() && i < from.neighbours.size(); ++i)
                SetArray(lists[i].m_Count, lists[i].m_NeighborArray, from.neighbours[i]);
            SetArray(data->m_ChildPositionCount, data->m_ChildPositionArray, from.positions);
            SetArray(data->m_ChildMagnitudeCount, data->m_ChildMagnitudeArray, magnitudes);
            SetArray(data->m_ChildPairVectorCount, data->m_ChildPairVectorArray, vectors);
            SetArray(data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray, factors);
            SetArray(data->m_ChildNeighborListCount, data->m_ChildNeighborListArray, lists);
            node->m_Blend2dData = data;
        }
        tree->m_NodeArray[k] = node;
    }
    if (!desc.parameters.empty())
    {
        ValueArrayConstant* binding = Record<ValueArrayConstant>();
        std::vector<ValueConstant> values;
        // Parameter i is a float stored in slot i, so ids and slots run in the same order.
        for (size_t i = 0; i < desc.parameters.size(); ++i)
            values.push_back(ValueConstant{desc.parameters[i], 0, kFloatType, uint32_t(i)});
        SetArray(binding->m_Count, binding->m_ValueArray, values);
        tree->m_BlendEventArrayConstant = binding;
    }
    return tree;
}

ConstantBlob<BlendTreeConstant> BuildBlendTree(const BlendTreeDesc& desc)
{
    ConstantArena arena;
    // The packing finishes before the local arena goes out of scope.
    return CompactConstant(*arena.BlendTree(desc));
}
} // namespace motrix
