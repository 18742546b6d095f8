/*
 * Tests blend trees from the weights of one node up to the list of leaves a whole tree plays.
 * Small builders describe a tree, and a helper turns the description into a constant with its
 * memory, output and workspace, then evaluates either the root's weights alone or the full tree.
 * The expected numbers cover the blend types, clamping, nesting, backwards leaves and trees
 * without any weight. The last tests check the capacity computed for the output and that each
 * record goes through the allocator and back.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Motrix/BlendTree.h"
#include "Runtime/Motrix/Fixtures/ConstantBuilder.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// Identifiers for the x and y parameters. Their values carry no meaning here; they must differ
// from each other and from 0xAB5E, which the nested case leaves unbound.
const uint32_t kSpeed = 0x5EED;
const uint32_t kDirection = 0xD1EC;

// A root of the given type over leaves 100, 101, ... (durations 1).
BlendTreeDesc Root(uint32_t type, size_t children)
{
    // Node 0 is the root and child i is node i + 1, so the leaves have to be pushed right after it
    // in order. Three children give nodes 1, 2, 3 with clips 100, 101, 102. Both parameters are
    // bound even where a 1d blend reads x alone.
    BlendTreeDesc desc;
    BlendTreeNodeDesc root;
    root.type = type;
    root.x = kSpeed;
    root.y = kDirection;
    for (size_t i = 0; i < children; ++i)
        root.children.push_back(uint32_t(i + 1));
    desc.nodes.push_back(root);
    for (size_t i = 0; i < children; ++i)
        desc.nodes.push_back(BlendTreeNodeDesc::Leaf(int32_t(100 + i)));
    desc.parameters = {kSpeed, kDirection};
    return desc;
}

BlendTreeDesc OneD(std::vector<float> thresholds)
{
    BlendTreeDesc desc = Root(kBlend1d, thresholds.size());
    desc.nodes[0].thresholds = thresholds;
    return desc;
}

// Positions and neighbour lists run parallel to the children. Without lists, a freeform blend has
// no other child to compare against.
BlendTreeDesc TwoD(uint32_t type, std::vector<Vector2f> positions, std::vector<std::vector<uint32_t>> neighbours = {})
{
    BlendTreeDesc desc = Root(type, positions.size());
    desc.nodes[0].positions = positions;
    desc.nodes[0].neighbours = neighbours;
    return desc;
}

// Every list but the child itself.
std::vector<std::vector<uint32_t>> AllNeighbours(size_t n)
{
    // For three children this gives {1, 2}, {0, 2} and {0, 1}.
    std::vector<std::vector<uint32_t>> lists(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (j != i)
                lists[i].push_back(uint32_t(j));
    return lists;
}

// The per-Animator records of one tree.
struct Evaluation
{
    // Declared first so that it is still alive when the destructor hands the records back and
    // checks the balance.
    CountingAllocator allocator;
    ConstantBlob<BlendTreeConstant> constant;
    BlendTreeMemory* memory;
    BlendTreeOutput* output;
    BlendTreeWorkspace* workspace;

    explicit Evaluation(const BlendTreeDesc& desc) : constant(BuildBlendTree(desc))
    {
        memory = CreateBlendTreeMemory(constant.Get(), allocator);
        output = CreateBlendTreeOutput(constant.Get(), GetMaxBlendCount(constant.Get()), allocator);
        workspace = CreateBlendTreeWorkspace(constant.Get(), allocator);
    }
    ~Evaluation()
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        DestroyBlendTreeOutput(output, allocator);
        DestroyBlendTreeMemory(memory, allocator);
        // Each test that uses this helper thereby also checks that its records are freed
        // completely and that no foreign pointer is freed.
        EXPECT_EQ(allocator.bytes, 0u);
        EXPECT_TRUE(allocator.live.empty());
        EXPECT_FALSE(allocator.unknownFrees);
    }
    // Sets the binding's floats in parameter order.
    uint32_t Evaluate(std::vector<float> parameters)
    {
        // Pass no more values than the tree binds, as the index is not checked. Parameters left
        // out keep the value of the previous call.
        for (size_t i = 0; i < parameters.size(); ++i)
            memory->m_BlendEventArray->m_FloatValues[uint32_t(i)] = parameters[i];
        return EvaluateBlendTree(constant.Get(), memory, output, workspace);
    }
    std::vector<float> RootWeights(float x, float y)
    {
        const BlendTreeNodeConstant* root = constant->m_NodeArray[0].Get();
        // The weights start at -1, which is no valid weight, so a child the function fails to
        // write shows up in the comparison. The parameter binding is bypassed: x and y go straight
        // to the root.
        std::vector<float> weights(root->m_ChildCount, -1.0f);
        GetBlendTreeNodeWeights(root, workspace, weights.data(), x, y);
        return weights;
    }
};
} // namespace

TEST(BlendTree, ChildWeightsOfEachBlendType)
{
    // Expected weights follow the order of the children. At 1.5 a 1d blend over 0, 1, 2 gives (1.5
    // - 1) / (2 - 1) = 0.5 to the last child and the rest to its neighbour; among equal thresholds
    // the last one takes the weight. For a simple directional blend, (2, 2) weighs the same as
    // (0.5, 0.5), and two centres leave each child at 0. The case with pi divides raw weights 1
    // and 1 - 1/pi by their sum, about 0.595 and 0.405.
    const std::vector<Vector2f> axes = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    std::vector<Vector2f> withCentre = axes;
    withCentre.push_back({0, 0});
    struct Case
    {
        const char* name;
        BlendTreeDesc tree;
        float x, y;
        std::vector<float> expected;
    } cases[] = {
        {"1d between", OneD({0, 1, 2}), 1.5f, 0, {0, 0.5f, 0.5f}},
        {"1d below", OneD({0, 1, 2}), -3, 0, {1, 0, 0}},
        {"1d above", OneD({0, 1, 2}), 5, 0, {0, 0, 1}},
        {"1d on equal thresholds", OneD({0, 1, 1, 2}), 1, 0, {0, 0, 1, 0}},
        {"1d last two equal", OneD({0, 1, 1}), 1, 0, {0, 0, 1}},
        {"simple between two axes", TwoD(kBlend2dSimpleDirectional, axes), 0.5f, 0.5f, {0.5f, 0.5f, 0, 0}},
        {"simple at the origin, no centre", TwoD(kBlend2dSimpleDirectional, axes), 0, 0, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"simple at the origin, centre", TwoD(kBlend2dSimpleDirectional, withCentre), 0, 0, {0, 0, 0, 0, 1}},
        {"simple with a centre", TwoD(kBlend2dSimpleDirectional, withCentre), 0.5f, 0, {0.5f, 0, 0, 0, 0.5f}},
        {"simple beyond a child", TwoD(kBlend2dSimpleDirectional, axes), 2, 2, {0.5f, 0.5f, 0, 0}},
        {"simple two centres", TwoD(kBlend2dSimpleDirectional, {{0, 0}, {1, 0}, {0, 0}}), 0.3f, 0.2f, {0, 0, 0}},
        {"simple, opposite children only",
         TwoD(kBlend2dSimpleDirectional, {{1, 0}, {-1, 0}}),
         0.5f,
         0.5f,
         {0.5f, 0.5f}},
        {"simple one child", TwoD(kBlend2dSimpleDirectional, {{1, 1}}), 0.3f, 0.2f, {1}},
        {"freeform directional, no neighbours",
         TwoD(kBlend2dFreeformDirectional, {{1, 0}, {0, 1}}),
         1,
         0.5f,
         {1 / (2 - 1 / kPI), (1 - 1 / kPI) / (2 - 1 / kPI)}},
        {"freeform directional on a child",
         TwoD(kBlend2dFreeformDirectional, axes, AllNeighbours(4)),
         0,
         1,
         {0, 1, 0, 0}},
        {"cartesian on a child",
         TwoD(kBlend2dFreeformCartesian, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, AllNeighbours(4)),
         1,
         0,
         {0, 1, 0, 0}},
        {"cartesian halfway", TwoD(kBlend2dFreeformCartesian, {{0, 0}, {2, 0}}, AllNeighbours(2)), 1, 0, {0.5f, 0.5f}},
    };
    for (Case& c : cases)
    {
        Evaluation e(c.tree);
        std::vector<float> weights = e.RootWeights(c.x, c.y);
        ASSERT_EQ(weights.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_TRUE(Near("weight", weights[i], c.expected[i], 1e-4)) << c.name << " child " << i;
    }
}

// Gradient bands over scattered children: a partition of unity that is 1 on
// each child's own position.
TEST(BlendTree, FreeformCartesianIsAPartitionOfUnity)
{
    const std::vector<Vector2f> points = {{0, 0}, {1, 0.2f}, {-0.8f, 0.5f}, {0.3f, -1}, {0.9f, 1.1f}, {-1, -1}};
    Evaluation e(TwoD(kBlend2dFreeformCartesian, points, AllNeighbours(points.size())));
    Random rng(5);
    // The points range over -2 to 2 while the children stay within about 1.1 of the axes, so the
    // sum is also checked well outside them.
    for (int k = 0; k < 50; ++k)
    {
        std::vector<float> w = e.RootWeights(rng.Range(-2, 2), rng.Range(-2, 2));
        float sum = 0;
        for (float v : w)
        {
            EXPECT_GE(v, 0.0f);
            sum += v;
        }
        EXPECT_TRUE(Near("sum", sum, 1.0));
    }
    for (size_t i = 0; i < points.size(); ++i)
    {
        std::vector<float> w = e.RootWeights(points[i].x, points[i].y);
        for (size_t j = 0; j < points.size(); ++j)
            EXPECT_TRUE(Near("weight", w[j], i == j ? 1.0 : 0.0)) << i << " " << j;
    }
}

TEST(BlendTree, EvaluationListsWeightedLeaves)
{
    // A leaf of weight 0 adds no entry.
    {
        // Parameter 0 puts the full weight on the first leaf. The output has room for two, and the
        // unused slot has to read -1.
        Evaluation e(OneD({0, 1}));
        EXPECT_EQ(e.Evaluate({0}), 1u);
        EXPECT_EQ(e.output->m_OutputBlendArray[0].m_ID, 100);
        EXPECT_EQ(e.output->m_OutputBlendArray[0].m_BlendValue, 1.0f);
        EXPECT_EQ(e.output->m_OutputBlendArray[1].m_ID, -1);
        EXPECT_EQ(e.output->m_Duration, 1.0f);
    }
    // All leaves at weight 0: nothing in use, duration 1.
    {
        Evaluation e(TwoD(kBlend2dSimpleDirectional, {{0, 0}, {1, 0}, {0, 0}}));
        // The first result is dropped; the second evaluation has to give the same answer from
        // records already in use. With no weighted leaf the duration sum would be 0, and 1 is
        // expected in its place.
        e.Evaluate({0.3f, 0.2f});
        EXPECT_EQ(e.Evaluate({0.3f, 0.2f}), 0u);
        for (uint32_t i = 0; i < e.output->m_MaxBlendedClip; ++i)
            EXPECT_EQ(e.output->m_OutputBlendArray[i].m_ID, -1);
        EXPECT_EQ(e.output->m_Duration, 1.0f);
    }
    // A backwards leaf: reversed, its duration counted by magnitude.
    {
        BlendTreeDesc desc = OneD({0, 1});
        desc.nodes[1].duration = -2;
        desc.nodes[1].mirror = true;
        desc.nodes[1].cycleOffset = 0.25f;
        desc.nodes[2].duration = 4;
        Evaluation e(desc);
        ASSERT_EQ(e.Evaluate({0.5f}), 2u);
        const BlendTreeOutputEntry& back = e.output->m_OutputBlendArray[0];
        EXPECT_EQ(back.m_ID, 100);
        EXPECT_EQ(back.m_BlendValue, 0.5f);
        EXPECT_TRUE(back.m_Reverse);
        EXPECT_TRUE(back.m_Mirror);
        EXPECT_EQ(back.m_CycleOffset, 0.25f);
        EXPECT_FALSE(e.output->m_OutputBlendArray[1].m_Reverse);
        // The magnitudes give 1 + 2 = 3; adding the signed durations would give -1 + 2 = 1.
        EXPECT_FLOAT_EQ(e.output->m_Duration, 0.5f * 2 + 0.5f * 4);
    }
    // Nested: the weights multiply down the tree; the parameter the binding
    // lacks reads 0.
    {
        // Both blend nodes keep the descriptor's default type, and the expected weights are those
        // of a 1d blend. At 0.75 the root gives 0.25 to leaf 7 and 0.75 to the inner node. The
        // inner parameter reads 0, halfway between -1 and 1, so leaves 8 and 9 get 0.75 * 0.5 =
        // 0.375 each.
        BlendTreeDesc desc;
        BlendTreeNodeDesc root;
        root.x = kSpeed;
        root.children = {1, 2};
        root.thresholds = {0, 1};
        BlendTreeNodeDesc inner;
        inner.x = 0xAB5E;
        inner.children = {3, 4};
        inner.thresholds = {-1, 1};
        desc.nodes = {root, BlendTreeNodeDesc::Leaf(7), inner, BlendTreeNodeDesc::Leaf(8), BlendTreeNodeDesc::Leaf(9)};
        desc.parameters = {kSpeed};
        Evaluation e(desc);
        // The inner node can play two leaves and its neighbour one, which makes three.
        ASSERT_EQ(e.output->m_MaxBlendedClip, 3u);
        ASSERT_EQ(e.Evaluate({0.75f}), 3u);
        const BlendTreeOutputEntry* entries = e.output->m_OutputBlendArray;
        EXPECT_EQ(entries[0].m_ID, 7);
        EXPECT_FLOAT_EQ(entries[0].m_BlendValue, 0.25f);
        EXPECT_EQ(entries[1].m_ID, 8);
        EXPECT_FLOAT_EQ(entries[1].m_BlendValue, 0.375f);
        EXPECT_EQ(entries[2].m_ID, 9);
        EXPECT_FLOAT_EQ(entries[2].m_BlendValue, 0.375f);
    }
}

TEST(BlendTree, MaxBlendCount)
{
    // A 1d blend weighs at most two adjacent children, however many it has, whereas a 2d blend can
    // weigh all five. The built constants are temporaries that live until the end of the
    // statement, long enough for the pointer from Get.
    EXPECT_EQ(GetMaxBlendCount(BuildBlendTree(OneD({0, 1, 2, 3, 4})).Get()), 2u);
    EXPECT_EQ(GetMaxBlendCount(
                  BuildBlendTree(TwoD(kBlend2dFreeformCartesian, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}})).Get()),
              5u);
    EXPECT_EQ(GetMaxBlendCount(BuildBlendTree(BlendTreeDesc{}).Get()), 0u);
    EXPECT_EQ(GetMaxBlendCount(BuildBlendTree(BlendTreeDesc{{BlendTreeNodeDesc::Leaf(3)}, {}}).Get()), 1u);
    // 1d over (leaf, 2d of three leaves, leaf): the 2d node and a neighbour.
    BlendTreeDesc desc = OneD({0, 1, 2});
    // Node 2, the middle leaf, becomes a blend node: it gives up its clip and takes nodes 4 to 6,
    // which are pushed below, as children. The children then need 1, 3 and 1 entries, and the
    // largest adjacent pair is 1 + 3 = 4.
    desc.nodes[2].clip = -1;
    desc.nodes[2].type = kBlend2dSimpleDirectional;
    desc.nodes[2].children = {4, 5, 6};
    desc.nodes[2].positions = {{1, 0}, {0, 1}, {-1, 0}};
    for (int i = 0; i < 3; ++i)
        desc.nodes.push_back(BlendTreeNodeDesc::Leaf(200 + i));
    EXPECT_EQ(GetMaxBlendCount(BuildBlendTree(desc).Get()), 4u);
}

TEST(BlendTree, RecordsGoThroughTheAllocator)
{
    BlendTreeDesc unbound = OneD({0, 1, 2});
    unbound.parameters.clear();
    ConstantBlob<BlendTreeConstant> constant = BuildBlendTree(unbound);
    CountingAllocator allocator;
    BlendTreeMemory* memory = CreateBlendTreeMemory(constant.Get(), allocator);
    EXPECT_EQ(memory->m_BlendEventArray, nullptr);
    BlendTreeOutput* output = CreateBlendTreeOutput(constant.Get(), 0, allocator);
    EXPECT_EQ(output->m_OutputBlendArray, nullptr);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(constant.Get(), allocator);
    EXPECT_EQ(workspace->m_NodeCount, 4u);
    // One allocation for the memory, one for the output and five for the workspace. The binding
    // and the output list are absent, since an empty array takes no block.
    EXPECT_EQ(allocator.allocations, 1u + 1u + 5u);
    EXPECT_EQ(allocator.announcements, allocator.allocations);
    EXPECT_FALSE(allocator.wrongSite);
    // Without a binding every parameter reads 0; a zero-sized output lists nothing.
    EXPECT_EQ(EvaluateBlendTree(constant.Get(), memory, output, workspace), 0u);
    EXPECT_EQ(output->m_Duration, 1.0f);
    DestroyBlendTreeWorkspace(workspace, allocator);
    DestroyBlendTreeOutput(output, allocator);
    DestroyBlendTreeMemory(memory, allocator);
    // Destroying null has to be accepted without reaching the allocator as an unknown free.
    DestroyBlendTreeMemory(nullptr, allocator);
    DestroyBlendTreeOutput(nullptr, allocator);
    DestroyBlendTreeWorkspace(nullptr, allocator);
    EXPECT_EQ(allocator.bytes, 0u);
    EXPECT_FALSE(allocator.unknownFrees);
}
