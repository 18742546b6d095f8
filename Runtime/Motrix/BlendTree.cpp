/*
 * Turns the current parameter values into a list of weighted clips. EvaluateBlendTree passes over
 * the nodes once in index order, splits each node's weight among its children through
 * GetBlendTreeNodeWeights, and emits the leaves whose weight is above 0. Parameters are read from
 * the tree's memory through the binding in the constant, while the workspace holds scratch arrays
 * that each evaluation overwrites. The Create functions hand back either a complete record or
 * null, having released whatever they had allocated by then.
 */
#include "Runtime/Motrix/BlendTree.h"
#include <algorithm>
#include <cmath>

namespace motrix
{
namespace
{
// Records holding native pointers align to the pointer, the rest to 4.
template <class T> constexpr size_t RecordAlignment()
{
    return alignof(T) > 4 ? alignof(T) : 4;
}

const BlendTreeNodeConstant* Node(const BlendTreeConstant* constant, uint32_t index)
{
    return constant->m_NodeArray[index].Get();
}

// Upper bound on the clips the subtree can emit at once, found by recursion. For children with
// bounds 1, 2 and 1, a one-dimensional node gives 3, its largest neighbouring pair, while the
// other blend types give the full sum, 4.
uint32_t MaxBlendCount(const BlendTreeConstant* constant, uint32_t index)
{
    const BlendTreeNodeConstant* node = Node(constant, index);
    uint32_t result = node->m_ClipID != -1 ? 1 : 0;
    const uint32_t* children = node->m_ChildIndices.Get();
    if (node->m_BlendType != kBlend1d)
    {
        for (uint32_t k = 0; k < node->m_ChildCount; ++k)
            result += MaxBlendCount(constant, children[k]);
        return result;
    }
    // Only two neighbouring children of a one-dimensional node share weight.
    uint32_t previous = 0;
    for (uint32_t k = 0; k < node->m_ChildCount; ++k)
    {
        uint32_t count = MaxBlendCount(constant, children[k]);
        result = std::max(result, count + previous);
        previous = count;
    }
    return result;
}

// A parameter the binding does not name reads 0.
float BlendParameter(const BlendTreeConstant* constant, const BlendTreeMemory* memory, uint32_t id)
{
    const ValueArrayConstant* binding = constant->m_BlendEventArrayConstant.Get();
    int32_t position = FindValueIndex(binding, id);
    if (position < 0 || memory == nullptr || memory->m_BlendEventArray == nullptr)
        return 0.0f;
    // Two steps of indirection: the position is the parameter's place in the binding, and m_Index
    // there is its slot among the float values.
    uint32_t slot = binding->m_ValueArray[uint32_t(position)].m_Index;
    const ValueArray* values = memory->m_BlendEventArray;
    return slot < values->m_FloatCount ? values->m_FloatValues[slot] : 0.0f;
}

// An exact comparison, so a child very close to the origin still counts as having a direction.
bool IsOrigin(const Vector2f& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

// 1 - (vy x d x l + a x vx) / (vy^2 + vx^2) for the pair (i, j).
float FreeformDirectionalPairWeight(const BlendTree2dData* data, const Vector2f* angleMagnitude, const Vector2f& point,
                                    uint32_t i, uint32_t j)
{
    const uint32_t n = data->m_ChildPositionCount;
    const Vector2f* positions = data->m_ChildPositionArray.Get();
    // The pair tables are n x n with i running fastest: for n = 4, the pair (1, 2) is at 1 + 2 x 4
    // = 9.
    Vector2f pair = data->m_ChildPairVectorArray[i + j * n];
    float factor = data->m_ChildPairAvgMagInvArray[i + j * n];
    float a = angleMagnitude[i].x;
    float d = angleMagnitude[i].y;
    // An origin child or point has no direction, so the angular part is filled in from the other
    // side. With child i at the origin its own angle a is 0, so the angle to j enters the
    // denominator but not the numerator.
    if (IsOrigin(positions[i]))
        pair.x = angleMagnitude[j].x;
    else if (IsOrigin(positions[j]))
        pair.x = a;
    else if (pair.x == 0.0f)
        a = 0.0f;
    else if (IsOrigin(point))
        a = pair.x;
    return 1.0f - (pair.y * d * factor + a * pair.x) / (pair.y * pair.y + pair.x * pair.x);
}
} // namespace

BlendTreeMemory* CreateBlendTreeMemory(const BlendTreeConstant* constant, memory::Allocator& allocator)
{
    BlendTreeMemory* memory = CreateZeroedRecord<BlendTreeMemory>(allocator, RecordAlignment<BlendTreeMemory>());
    if (memory == nullptr)
        return nullptr;
    if (const ValueArrayConstant* binding = constant->m_BlendEventArrayConstant.Get())
    {
        memory->m_BlendEventArray = CreateValueArray(binding, allocator);
        // A value array with missing parts counts as a failure; the destroy call releases it along
        // with the record.
        if (!ValueArrayIsComplete(binding, memory->m_BlendEventArray))
        {
            DestroyBlendTreeMemory(memory, allocator);
            return nullptr;
        }
    }
    return memory;
}

void DestroyBlendTreeMemory(BlendTreeMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    DestroyValueArray(memory->m_BlendEventArray, allocator);
    allocator.Deallocate(memory);
}

BlendTreeOutput* CreateBlendTreeOutput(const BlendTreeConstant*, uint32_t maxBlendedClip, memory::Allocator& allocator)
{
    BlendTreeOutput* output = CreateZeroedRecord<BlendTreeOutput>(allocator, RecordAlignment<BlendTreeOutput>());
    if (output == nullptr)
        return nullptr;
    output->m_OutputBlendArray = CreateZeroedArray<BlendTreeOutputEntry>(allocator, maxBlendedClip, 4);
    // A capacity of 0 is valid, so a null array is an error only when entries were asked for. The
    // capacity is stored after this check and so never promises entries that do not exist.
    if (maxBlendedClip != 0 && output->m_OutputBlendArray == nullptr)
    {
        DestroyBlendTreeOutput(output, allocator);
        return nullptr;
    }
    output->m_MaxBlendedClip = maxBlendedClip;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyArray(allocator, output->m_OutputBlendArray);
    allocator.Deallocate(output);
}

// m_BlendArray is indexed by node; the three child arrays are indexed by a child's position within
// the node being evaluated. All take the node count as length, which is enough as long as no node
// lists more children than the tree has nodes.
BlendTreeWorkspace* CreateBlendTreeWorkspace(const BlendTreeConstant* constant, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace =
        CreateZeroedRecord<BlendTreeWorkspace>(allocator, RecordAlignment<BlendTreeWorkspace>());
    if (workspace == nullptr)
        return nullptr;
    const uint32_t n = constant->m_NodeCount;
    workspace->m_BlendArray = CreateZeroedArray<float>(allocator, n, 4);
    workspace->m_ChildBlendArray = CreateZeroedArray<float>(allocator, n, 4);
    workspace->m_ChildIndexArray = CreateZeroedArray<uint32_t>(allocator, n, 4);
    workspace->m_ChildInputVectorArray = CreateZeroedArray<Vector2f>(allocator, n, 4);
    if (n != 0 && !(workspace->m_BlendArray && workspace->m_ChildBlendArray && workspace->m_ChildIndexArray &&
                    workspace->m_ChildInputVectorArray))
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    workspace->m_NodeCount = n;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyArray(allocator, workspace->m_ChildInputVectorArray);
    DestroyArray(allocator, workspace->m_ChildIndexArray);
    DestroyArray(allocator, workspace->m_ChildBlendArray);
    DestroyArray(allocator, workspace->m_BlendArray);
    allocator.Deallocate(workspace);
}

uint32_t GetMaxBlendCount(const BlendTreeConstant* constant)
{
    return constant->m_NodeCount == 0 ? 0 : MaxBlendCount(constant, 0);
}

// Linear weights between the two thresholds around x; the thresholds must ascend. For thresholds
// 0, 1, 2 and x = 0.25, the first child gets (0.25 - 1) / (0 - 1) = 0.75, the second 0.25 and the
// third 0.
void GetWeights1d(const BlendTree1dData* data, float* weightArray, float x)
{
    const uint32_t n = data->m_ChildThresholdCount;
    if (n == 0)
        return;
    const float* thresholds = data->m_ChildThresholdArray.Get();
    // Outside the range the end child takes everything: x = 5 becomes 2 in that example and the
    // last child gets 1.
    x = std::clamp(x, thresholds[0], thresholds[n - 1]);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float v = thresholds[i];
        float b;
        if (x < v)
        {
            if (i == 0)
            {
                weightArray[i] = 1.0f;
                continue;
            }
            b = thresholds[i - 1];
            if (x < b)
            {
                weightArray[i] = 0.0f;
                continue;
            }
        }
        else
        {
            if (i == n - 1)
            {
                weightArray[i] = 1.0f;
                continue;
            }
            b = thresholds[i + 1];
            if (x > b)
            {
                weightArray[i] = 0.0f;
                continue;
            }
        }
        // Equal neighbouring thresholds: the neighbour on the far side takes
        // the weight, so the sum stays 1.
        weightArray[i] = v != b ? (x - b) / (v - b) : 0.0f;
    }
}

// Picks the child closest in direction on each side of the point, expresses the point through
// these two, and gives what is left to the child at the origin or, without one, to all children
// evenly.
void GetWeightsSimpleDirectional(const BlendTree2dData* data, float* weightArray, float x, float y)
{
    const uint32_t n = data->m_ChildPositionCount;
    const Vector2f* positions = data->m_ChildPositionArray.Get();
    std::fill(weightArray, weightArray + n, 0.0f);
    if (n < 2)
    {
        if (n == 1)
            weightArray[0] = 1.0f;
        return;
    }
    // The point has no direction here, so a child at the origin takes the full weight; failing
    // that, all share equally.
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (IsOrigin(positions[i]))
            {
                weightArray[i] = 1.0f;
                return;
            }
        }
        std::fill(weightArray, weightArray + n, 1.0f / float(n));
        return;
    }

    int32_t centre = -1, sideA = -1, sideB = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f& m = positions[i];
        if (IsOrigin(m))
        {
            if (centre != -1)
                return; // two centre children: no weight anywhere
            centre = int32_t(i);
            continue;
        }
        const Vector2f unit = m / Magnitude(m);
        // The dot product with the unit vector ranks children by direction alone, whatever their
        // distance. The sign of the cross product tells on which side of the child the point lies;
        // a child exactly in line goes to side B.
        const float dot = x * unit.x + y * unit.y;
        const float side = y * unit.x - x * unit.y;
        if (side > 0.0f)
        {
            if (dot > bestA)
            {
                bestA = dot;
                sideA = int32_t(i);
            }
        }
        else if (dot > bestB)
        {
            bestB = dot;
            sideB = int32_t(i);
        }
    }

    float h = 1.0f;
    const float det = sideA != -1 && sideB != -1
                          ? positions[sideA].x * positions[sideB].y - positions[sideA].y * positions[sideB].x
                          : 0.0f;
    // Two opposite children span no triangle: the point falls to the centre.
    if (det != 0.0f)
    {
        const Vector2f& a = positions[sideA];
        const Vector2f& b = positions[sideB];
        // Cramer's rule for point = wA x a + wB x b. For a = (1, 0), b = (0, 1) and the point
        // (0.25, 0.5), wA = 0.25, wB = 0.5 and h = 0.25 remains.
        float wA = (x * b.y - y * b.x) / det;
        float wB = (y * a.x - x * a.y) / det;
        h = 1.0f - wA - wB;
        // The point lies beyond the line through a and b, so the two weights are scaled to sum 1:
        // the point (1, 1) in that example gives 1 and 1, then 0.5 each.
        if (h < 0.0f)
        {
            h = 0.0f;
            const float sum = wA + wB;
            wA /= sum;
            wB /= sum;
        }
        else if (h > 1.0f)
        {
            h = 1.0f;
            wA = wB = 0.0f;
        }
        weightArray[sideA] = wA;
        weightArray[sideB] = wB;
    }
    // With no centre child the remainder is spread over every child, a and b included: h = 0.25
    // over two children turns 0.25 and 0.5 into 0.375 and 0.625.
    if (centre != -1)
        weightArray[centre] = h;
    else
        for (uint32_t i = 0; i < n; ++i)
            weightArray[i] += h / float(n);
}

// Fills scratch with each child's signed angle to the point and the difference in magnitude, then
// keeps for each child the smallest weight over its neighbours. Scratch needs room for every
// child.
void GetWeightsFreeformDirectional(const BlendTree2dData* data, float* weightArray, Vector2f* scratch, float x, float y)
{
    const uint32_t n = data->m_ChildPositionCount;
    const Vector2f* positions = data->m_ChildPositionArray.Get();
    const float* magnitudes = data->m_ChildMagnitudeArray.Get();
    const Vector2f point(x, y);
    const float pointMagnitude = Magnitude(point);
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f& m = positions[i];
        float angle = 0.0f;
        if (!IsOrigin(point) && !IsOrigin(m))
        {
            // Rounding can push the cosine just past 1, where acos returns NaN; the clamp prevents
            // that.
            angle = std::acos(std::clamp(Dot(point, m) / (pointMagnitude * magnitudes[i]), -1.0f, 1.0f));
            if (y * m.x - x * m.y < 0.0f)
                angle = -angle;
        }
        scratch[i] = Vector2f(angle, pointMagnitude - magnitudes[i]);
    }

    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The start weight counts whole radians only.
        float w = 1.0f - std::fabs(std::trunc(scratch[i].x)) / kPI;
        const MotionNeighborList& neighbours = data->m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < neighbours.m_Count; ++k)
        {
            const float g = FreeformDirectionalPairWeight(data, scratch, point, i, neighbours.m_NeighborArray[k]);
            w = std::min(w, g);
            // One neighbour at or below 0 settles the child's weight, so the rest are not tested.
            if (g <= 0.0f)
            {
                w = 0.0f;
                break;
            }
        }
        weightArray[i] = w;
        sum += w;
    }
    // If every child was cut to 0 they share equally, which also avoids dividing by 0.
    for (uint32_t i = 0; i < n; ++i)
        weightArray[i] = sum > 0.0f ? weightArray[i] / sum : 1.0f / float(n);
}

void GetWeightsFreeformCartesian(const BlendTree2dData* data, float* weightArray, float x, float y)
{
    const uint32_t n = data->m_ChildPositionCount;
    const Vector2f* positions = data->m_ChildPositionArray.Get();
    const Vector2f* pairs = data->m_ChildPairVectorArray.Get();
    const float* factors = data->m_ChildPairAvgMagInvArray.Get();
    const Vector2f point(x, y);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f q = point - positions[i];
        float h = 1.0f;
        const MotionNeighborList& neighbours = data->m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < neighbours.m_Count; ++k)
        {
            const uint32_t l = neighbours.m_NeighborArray[k];
            if (l == i)
                continue;
            // Equals 1 when the point is on child i and falls linearly as the point moves along
            // the pair vector. The smallest value over the neighbours becomes the weight.
            const float o = 1.0f - factors[i + l * n] * Dot(q, pairs[i + l * n]);
            if (o < 0.0f)
            {
                h = 0.0f;
                break;
            }
            h = std::min(h, o);
        }
        weightArray[i] = h;
        sum += h;
    }
    for (uint32_t i = 0; i < n; ++i)
        weightArray[i] /= sum;
}

// Writes one weight per child, in the order of the node's child list and not by node index. The y
// value is ignored by the one-dimensional type.
void GetBlendTreeNodeWeights(const BlendTreeNodeConstant* node, BlendTreeWorkspace* workspace, float* weightArray,
                             float x, float y)
{
    switch (node->m_BlendType)
    {
    case kBlend1d:
        GetWeights1d(node->m_Blend1dData.Get(), weightArray, x);
        break;
    case kBlend2dSimpleDirectional:
        GetWeightsSimpleDirectional(node->m_Blend2dData.Get(), weightArray, x, y);
        break;
    case kBlend2dFreeformDirectional:
        GetWeightsFreeformDirectional(node->m_Blend2dData.Get(), weightArray, workspace->m_ChildInputVectorArray, x, y);
        break;
    case kBlend2dFreeformCartesian:
        GetWeightsFreeformCartesian(node->m_Blend2dData.Get(), weightArray, x, y);
        break;
    // An unknown type gives its children no weight, so nothing below the node is emitted.
    default:
        std::fill(weightArray, weightArray + node->m_ChildCount, 0.0f);
        break;
    }
}

// Returns the number of entries filled, packed from index 0; the entries after them keep the ID
// -1.
uint32_t EvaluateBlendTree(const BlendTreeConstant* constant, const BlendTreeMemory* memory, BlendTreeOutput* output,
                           BlendTreeWorkspace* workspace)
{
    for (uint32_t i = 0; i < output->m_MaxBlendedClip; ++i)
        output->m_OutputBlendArray[i].m_ID = -1;
    output->m_Duration = 0.0f;

    uint32_t count = 0;
    // The smaller count keeps the pass inside a workspace that was created for a smaller tree.
    const uint32_t nodeCount = std::min(constant->m_NodeCount, workspace->m_NodeCount);
    if (nodeCount != 0)
    {
        // Nodes under a leaf are never reached: they keep weight 0.
        float* weights = workspace->m_BlendArray;
        std::fill(weights, weights + nodeCount, 0.0f);
        weights[0] = 1.0f;
        // A single pass is enough only if parents are stored before their children: a child
        // visited first would still have weight 0 and not be emitted.
        for (uint32_t j = 0; j < nodeCount; ++j)
        {
            const BlendTreeNodeConstant* node = Node(constant, j);
            if (node->m_ClipID != -1 && weights[j] > 0.0f)
            {
                // When the output is full, further leaves are dropped and their durations left out
                // as well.
                if (count < output->m_MaxBlendedClip)
                {
                    BlendTreeOutputEntry& entry = output->m_OutputBlendArray[count++];
                    entry.m_BlendValue = weights[j];
                    entry.m_ID = node->m_ClipID;
                    // The sign of the duration carries the playback direction, and the sum uses
                    // its absolute value. Weights 0.25 and 0.75 with durations 2 and -1 give 0.5 +
                    // 0.75 = 1.25, with the second clip marked reversed.
                    entry.m_Reverse = node->m_Duration < 0.0f;
                    entry.m_Mirror = node->m_Mirror;
                    entry.m_CycleOffset = node->m_CycleOffset;
                    output->m_Duration += std::fabs(node->m_Duration) * weights[j];
                }
                continue;
            }
            if (node->m_ChildCount == 0)
                continue;
            const float x = BlendParameter(constant, memory, node->m_BlendEventID);
            const float y =
                node->m_BlendType != kBlend1d ? BlendParameter(constant, memory, node->m_BlendEventYID) : 0.0f;
            float* childWeights = workspace->m_ChildBlendArray;
            GetBlendTreeNodeWeights(node, workspace, childWeights, x, y);
            const uint32_t* children = node->m_ChildIndices.Get();
            // Weights multiply down the tree: a parent at 0.5 whose child has 0.25 gives 0.125.
            // The product is assigned, not added, so each node is expected under one parent.
            for (uint32_t k = 0; k < node->m_ChildCount; ++k)
                if (children[k] < nodeCount)
                    weights[children[k]] = weights[j] * childWeights[k];
        }
    }
    // With no clip emitted the duration becomes 1 instead of 0, so dividing by it stays finite.
    if (count == 0)
        output->m_Duration = 1.0f;
    return count;
}
} // namespace motrix
