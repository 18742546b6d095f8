/*
 * Checks that triangle lists become one strip and come back with the same triangles and windings,
 * along with the radix sorter and the mesh calls for strips. Triangles are compared after turning
 * them to a common start index, because a strip may list them in another order and begin them at
 * another corner. The large input is a closed sphere built here; an edge with three faces is the
 * input that must give no strip.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>
#include "Runtime/Meshes/MeshUtility.h"
#include "Runtime/Meshes/Stripifier.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
std::vector<int32_t> Strip(const std::vector<int32_t>& triangles)
{
    dynamic_array<int32_t> out;
    const bool ok = TrianglesToStrip(triangles.data(), uint32_t(triangles.size()), out);
    EXPECT_EQ(ok, !out.empty());
    return std::vector<int32_t>(out.begin(), out.end());
}

// A triangle with its winding, started at its smallest index.
std::array<int32_t, 3> Canonical(int32_t a, int32_t b, int32_t c)
{
    // Turning the three keeps the winding, where sorting could reverse it: 2, 0, 1 becomes 0, 1,
    // 2.
    while (a > b || a > c)
    {
        const int32_t t = a;
        a = b;
        b = c;
        c = t;
    }
    return {a, b, c};
}

std::multiset<std::array<int32_t, 3>> TriangleSet(const std::vector<int32_t>& list)
{
    std::multiset<std::array<int32_t, 3>> set;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        set.insert(Canonical(list[i], list[i + 1], list[i + 2]));
    return set;
}

// A unit octahedron subdivided twice: 128 faces, every edge shared by two.
std::vector<int32_t> SubdividedSphere()
{
    std::vector<Vector3f> v = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<int32_t> t = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    for (int level = 0; level < 2; ++level)
    {
        std::map<std::pair<int32_t, int32_t>, int32_t> middles;
        auto middle = [&](int32_t a, int32_t b)
        {
            // Neighbours walk their common edge in opposite directions. Ordering the ends gives
            // both the same middle vertex; otherwise the new faces would no longer share edges.
            const std::pair<int32_t, int32_t> key(std::min(a, b), std::max(a, b));
            auto it = middles.find(key);
            if (it != middles.end())
                return it->second;
            v.push_back(Normalize(v[a] + v[b]));
            return middles[key] = int32_t(v.size() - 1);
        };
        std::vector<int32_t> next;
        for (size_t i = 0; i < t.size(); i += 3)
        {
            const int32_t a = t[i], b = t[i + 1], c = t[i + 2];
            const int32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            // Three corner triangles and the middle one, wound like the parent. A level multiplies
            // the faces by 4: 8, 32, 128.
            for (int32_t x : {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca})
                next.push_back(x);
        }
        t.swap(next);
    }
    return t;
}
} // namespace

TEST(Stripifier, SmallInputs)
{
    // Expanded, 3 2 1 0 gives 3 2 1 and, with the second triangle swapped, 1 2 0: both inputs with
    // their windings.
    EXPECT_EQ(Strip({0, 1, 2, 2, 1, 3}), (std::vector<int32_t>{3, 2, 1, 0}));
    // One triangle: one strip of three with the triangle's winding.
    const std::vector<int32_t> one = Strip({0, 1, 2});
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(Canonical(one[0], one[1], one[2]), (std::array<int32_t, 3>{0, 1, 2}));
    // An edge of three faces has no strip.
    EXPECT_TRUE(Strip({0, 1, 2, 1, 0, 3, 0, 1, 4}).empty());
    EXPECT_TRUE(Strip({}).empty());
}

TEST(Stripifier, SphereComesBackWithTheSameTrianglesAndWindings)
{
    const std::vector<int32_t> triangles = SubdividedSphere();
    ASSERT_EQ(triangles.size(), 128u * 3);
    const std::vector<int32_t> strip = Strip(triangles);
    ASSERT_FALSE(strip.empty());
    dynamic_array<int32_t> expanded;
    AppendStripAsTriangles(strip.data(), int(strip.size()), expanded);
    // A degenerate triangle left in by the expansion would show up here as an extra entry.
    EXPECT_EQ(TriangleSet(std::vector<int32_t>(expanded.begin(), expanded.end())), TriangleSet(triangles));
    EXPECT_LT(strip.size(), triangles.size()); // strips share their indices
}

TEST(RadixSorter, SignedKeysChainedSortsAndChangedCounts)
{
    RadixSorter sorter;
    const int32_t keys[6] = {5, -3, 0x7fffffff, -0x7fffffff - 1, 5, 0};
    // The two 5s keep their input order, 0 before 4; the chained sort below depends on that.
    const uint32_t* order = sorter.Sort(keys, 6);
    EXPECT_EQ(std::vector<uint32_t>(order, order + 6), (std::vector<uint32_t>{3, 1, 5, 0, 4, 2}));
    // Secondary key then primary key: lexicographic, the last one primary.
    const int32_t secondary[4] = {1, 0, 1, 0};
    const int32_t primary[4] = {7, 7, 3, 3};
    // This leaves 1, 3, 0, 2. Sorting by primary then takes the 3s in that order, 3 before 2, and
    // after them the 7s, 1 before 0.
    sorter.Sort(secondary, 4);
    order = sorter.Sort(primary, 4);
    EXPECT_EQ(std::vector<uint32_t>(order, order + 4), (std::vector<uint32_t>{3, 2, 1, 0}));
    // Fewer keys than before: fresh ranks, none pointing past the keys.
    const int32_t two[2] = {9, 1};
    order = sorter.Sort(two, 2);
    EXPECT_EQ(std::vector<uint32_t>(order, order + 2), (std::vector<uint32_t>{1, 0}));
}

TEST(MeshStripCalls, GetAndSetTriangleStrip)
{
    Mesh* mesh = NewMesh();
    const Vector3f v[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 2}};
    mesh->SetVertices(v, 5);
    const int32_t strip[4] = {0, 1, 2, 3};
    // The mesh stores a plain list; the second triangle is 1, 2, 3 with its first two swapped to
    // keep the winding.
    SetMeshTriangleStrip(*mesh, strip, 4, 0);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, kMeshTopologyTriangles);
    EXPECT_EQ(std::vector<uint16_t>(mesh->GetIndexBuffer().begin(), mesh->GetIndexBuffer().end()),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    dynamic_array<int32_t> out;
    // The strip is worked out anew from the list, so it is not the one that was set, though it
    // holds the same triangles.
    GetMeshTriangleStrip(*mesh, 0, out);
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), (std::vector<int32_t>{3, 2, 1, 0}));

    const int32_t fan[9] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    ASSERT_TRUE(mesh->SetSubMeshIndices(fan, 9, 0, kMeshTopologyTriangles));
    GetMeshTriangleStrip(*mesh, 0, out);
    // out still held four indices, so this also shows that failure clears it.
    EXPECT_TRUE(out.empty());
    DestroyObjectNow(mesh);
}
