// Light probes against a brute-force reference: one tetrahedron of probes
// closed by four outer cells whose equations the test derives itself; inner
// and outer lookups, the walk across a hull face, the renderer's last cell,
// and sets whose indices point outside them.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Math/Vector3.h"

namespace
{
typedef std::array<double, 9> Matrix3d; // by columns

Matrix3d Inverse(const Matrix3d& m)
{
    auto at = [&](int r, int c) { return m[size_t(c * 3 + r)]; };
    const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                       at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                       at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    Matrix3d out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Cofactor of (c, r), transposed.
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            out[size_t(c * 3 + r)] = (at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0)) / det;
        }
    return out;
}

class ProbeSet
{
public:
    ProbeSet() : probes(kMemRenderer, kCreateObjectDefault)
    {
        const Vector3f q[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)};
        const Vector3f centre = (q[0] + q[1] + q[2] + q[3]) * 0.25f;
        for (int i = 0; i < 4; ++i)
        {
            probes.GetPositions().push_back(q[i]);
            probes.GetHullRays().push_back(Normalize(q[i] - centre));
            for (int j = 0; j < kLightProbeCoefficientCount; ++j)
                probes.GetCoefficients().push_back(float(i * 100 + j));
        }
        // Cell 0 is the tetrahedron; cell 1 + i closes the face opposite corner i.
        LightProbeCell inner = {};
        for (int i = 0; i < 4; ++i)
        {
            inner.indices[i] = i;
            inner.neighbors[i] = 1 + i;
        }
        Matrix3d edges{};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                edges[size_t(c * 3 + r)] = double(q[c][r] - q[3][r]);
        const Matrix3d m = Inverse(edges);
        for (int k = 0; k < 9; ++k)
            inner.matrix[k] = float(m[size_t(k)]);
        probes.GetCells().push_back(inner);
        for (int opposite = 0; opposite < 4; ++opposite)
            probes.GetCells().push_back(OuterCell(opposite));
    }

    // The three other corners, ordered so that (q2 - q0) x (q1 - q0) points
    // away from the opposite corner; the equation in t of the moved triangle's
    // plane through p, made monic, with coefficients affine in p.
    LightProbeCell OuterCell(int opposite)
    {
        int corners[3], n = 0;
        for (int i = 0; i < 4; ++i)
            if (i != opposite)
                corners[n++] = i;
        const auto& q = probes.GetPositions();
        const Vector3f inward = q[size_t(opposite)] - q[size_t(corners[0])];
        if (Dot(Cross(q[size_t(corners[2])] - q[size_t(corners[0])], q[size_t(corners[1])] - q[size_t(corners[0])]),
                inward) > 0)
            std::swap(corners[1], corners[2]);
        LightProbeCell cell = {};
        for (int i = 0; i < 3; ++i)
            cell.indices[i] = corners[i];
        cell.indices[3] = -1;
        // Across the side face opposite corner i lies the outer cell of the
        // face that shares that edge with the opposite corner's face.
        for (int i = 0; i < 3; ++i)
            cell.neighbors[i] = 1 + corners[i];
        cell.neighbors[3] = 0;

        double poly[4][4]; // [p sample][power of t]
        const Vector3f samples[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int s = 0; s < 4; ++s)
            Polynomial(cell, samples[s], poly[s]);
        const double lead = poly[0][3];
        for (int row = 0; row < 3; ++row)
        {
            const int power = 2 - row; // rows A, B, C: t^2, t^1, t^0
            const double constant = poly[0][power] / lead;
            for (int axis = 0; axis < 3; ++axis)
                cell.matrix[axis * 3 + row] = float(poly[1 + axis][power] / lead - constant);
            cell.matrix[9 + row] = float(constant);
        }
        return cell;
    }

    // f(t) = (p - Q0(t)) . ((Q1(t) - Q0(t)) x (Q2(t) - Q0(t))) in powers of t, from four values.
    void Polynomial(const LightProbeCell& cell, const Vector3f& p, double out[4]) const
    {
        double values[4];
        for (int k = 0; k < 4; ++k)
            values[k] = PlaneDistance(cell, p, double(k));
        // Newton forward differences at t = 0, 1, 2, 3, then to powers of t.
        const double d1 = values[1] - values[0], d2 = values[2] - 2 * values[1] + values[0],
                     d3 = values[3] - 3 * values[2] + 3 * values[1] - values[0];
        out[3] = d3 / 6.0;
        out[2] = d2 / 2.0 - d3 / 2.0;
        out[1] = d1 - d2 / 2.0 + d3 / 3.0;
        out[0] = values[0];
    }

    double PlaneDistance(const LightProbeCell& cell, const Vector3f& p, double t) const
    {
        Vector3f moved[3];
        Moved(cell, float(t), moved);
        return Dot(p - moved[0], Cross(moved[1] - moved[0], moved[2] - moved[0]));
    }

    void Moved(const LightProbeCell& cell, float t, Vector3f out[3]) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = probes.GetPositions()[size_t(cell.indices[i])] + t * probes.GetHullRays()[size_t(cell.indices[i])];
    }

    // The reference: t >= 0 by bisection, then barycentric weights from areas.
    void Reference(int cellIndex, const Vector3f& p, float weights[3], float& t) const
    {
        const LightProbeCell& cell = probes.GetCells()[size_t(cellIndex)];
        double lo = 0, hi = 1000;
        const double atLo = PlaneDistance(cell, p, lo);
        for (int i = 0; i < 200; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (PlaneDistance(cell, p, mid) > 0) == (atLo > 0) ? lo = mid : hi = mid;
        }
        t = float(0.5 * (lo + hi));
        Vector3f m[3];
        Moved(cell, t, m);
        const Vector3f normal = Cross(m[1] - m[0], m[2] - m[0]);
        const float area = Dot(normal, normal);
        weights[0] = Dot(Cross(m[1] - p, m[2] - p), normal) / area;
        weights[1] = Dot(Cross(m[2] - p, m[0] - p), normal) / area;
        weights[2] = 1 - weights[0] - weights[1];
    }

    LightProbes probes;
};

void Lookup(const LightProbes& probes, const Vector3f& p, int& cell, float weights[4], float coefficients[27])
{
    float t = 0;
    LightProbes::InterpolateAt(probes, p, nullptr, coefficients, cell, weights, t);
}
} // namespace

TEST(LightProbes, InsideTheTetrahedronWeightsSumToOneAndBlendTheCorners)
{
    ProbeSet set;
    const Vector3f points[] = {Vector3f(0.3f, 0.4f, 0.5f), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1.0f, 0.5f, 0.2f)};
    for (const Vector3f& p : points)
    {
        float weights[4], sh[27];
        int cell = -1;
        Lookup(set.probes, p, cell, weights, sh);
        EXPECT_EQ(cell, 0);
        EXPECT_NEAR(weights[0] + weights[1] + weights[2] + weights[3], 1.0f, 1e-5f);
        // Barycentric of the unit corners scaled by 2: w1 = x/2, w2 = y/2, w3 = z/2.
        EXPECT_NEAR(weights[1], p.x / 2, 1e-5f);
        EXPECT_NEAR(weights[2], p.y / 2, 1e-5f);
        EXPECT_NEAR(weights[3], p.z / 2, 1e-5f);
        for (int j : {0, 13, 26})
            EXPECT_NEAR(sh[j], 100 * (weights[1] + 2 * weights[2] + 3 * weights[3]) + j, 1e-3f) << j;
    }
    for (int probe = 0; probe < 4; ++probe)
    {
        float weights[4], sh[27];
        int cell = 0;
        Lookup(set.probes, set.probes.GetPositions()[size_t(probe)], cell, weights, sh);
        for (int j = 0; j < 27; ++j)
            EXPECT_NEAR(sh[j], float(probe * 100 + j), 1e-3f) << "at probe " << probe;
    }
}

TEST(LightProbes, OutsideTheHullAnOuterCellMatchesTheBruteForceReference)
{
    ProbeSet set;
    const Vector3f points[] = {Vector3f(3, 3, 3),     Vector3f(-1, 0.4f, 0.3f), Vector3f(0.5f, -2, 0.5f),
                               Vector3f(0.4f, 0.3f, -5), Vector3f(1.5f, 1.5f, 0.2f), Vector3f(10, -1, 2)};
    for (const Vector3f& p : points)
    {
        float weights[4], sh[27], t = 0;
        int cell = -1, steps = 0;
        LightProbes::FindCell(set.probes, p, cell, weights, t, steps);
        ASSERT_GE(cell, 1) << "an outer cell for " << p.x << ", " << p.y << ", " << p.z;
        EXPECT_EQ(weights[3], 0.0f);
        EXPECT_NEAR(weights[0] + weights[1] + weights[2], 1.0f, 1e-5f);
        for (int i = 0; i < 3; ++i)
            EXPECT_GE(weights[i], -1e-4f);
        float reference[3], referenceT = 0;
        set.Reference(cell, p, reference, referenceT);
        EXPECT_NEAR(t, referenceT, 1e-3f * std::max(1.0f, referenceT));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(weights[i], reference[i], 1e-3f) << i;

        int again = -1;
        Lookup(set.probes, p, again, weights, sh);
        const LightProbeCell& found = set.probes.GetCells()[size_t(cell)];
        float expected = 0;
        for (int i = 0; i < 3; ++i)
            expected += weights[i] * float(found.indices[i] * 100 + 7);
        EXPECT_NEAR(sh[7], expected, 1e-2f);
    }
}

TEST(LightProbes, JustInsideAHullFaceTheOuterCellSendsTheWalkInward)
{
    ProbeSet set;
    // Cell 1 closes the face x + y + z = 2 (opposite corner 0); a point just inside it.
    const Vector3f p(0.66f, 0.66f, 0.66f);
    float weights[4], t = 0;
    LightProbes::GetCellWeights(set.probes, set.probes.GetHullRays(), p, 1, weights, t);
    EXPECT_EQ(weights[0], 0.0f);
    EXPECT_EQ(weights[1], 0.0f);
    EXPECT_EQ(weights[2], 0.0f);
    EXPECT_EQ(weights[3], -1.0f);
    EXPECT_LT(t, 0.0f);
    int cell = 1, steps = 0;
    LightProbes::FindCell(set.probes, p, cell, weights, t, steps);
    EXPECT_EQ(cell, 0);
    EXPECT_EQ(steps, 1);
}

TEST(LightProbes, TheWalkStartsAtZeroAndBrokenSetsNeverReadOutside)
{
    ProbeSet set;
    float weights[4], sh[27], t = 0;
    int cell = -1, steps = 0;
    LightProbes::FindCell(set.probes, Vector3f(5, 5, 5), cell, weights, t, steps);
    EXPECT_GE(steps, 1) << "from cell 0 outward";
    int again = cell, second = 0;
    LightProbes::FindCell(set.probes, Vector3f(5, 5, 5.1f), again, weights, t, second);
    EXPECT_EQ(again, cell);
    EXPECT_EQ(second, 0) << "the next lookup starts at the cell found";

    LightProbes empty(kMemRenderer, kCreateObjectDefault);
    cell = 3;
    Lookup(empty, Vector3f(0, 0, 0), cell, weights, sh);
    EXPECT_EQ(cell, -1);
    EXPECT_EQ(sh[0], 0.0f);

    // A neighbour and a probe index outside the set: the walk stops at the last valid cell.
    ProbeSet broken;
    broken.probes.GetCells()[0].neighbors[0] = 99;
    broken.probes.GetCells()[1].indices[1] = 42;
    cell = 0;
    LightProbes::FindCell(broken.probes, Vector3f(5, 5, 5), cell, weights, t, steps);
    EXPECT_EQ(cell, 0);
    broken.probes.GetCells()[0].indices[2] = -7;
    cell = 0;
    Lookup(broken.probes, Vector3f(0.2f, 0.2f, 0.2f), cell, weights, sh);
    EXPECT_EQ(cell, -1);
    EXPECT_EQ(sh[5], 0.0f);
}

TEST(LightProbes, ACubicWithATripleOrLoneCubeRootGivesItsRootNotNaN)
{
    // Cell 1's equation replaced by constants: t^3 + A t^2 + B t + C = 0
    // wherever the point is. With B = A^2 / 3 the closed form divides zero by
    // zero unless the other term of its root is taken.
    struct Case
    {
        float a, b, c, root;
    } cases[] = {
        {0, 0, 0, 0},   // t^3
        {0, 0, 8, -2},  // t^3 + 8
        {3, 3, 1, -1},  // (t + 1)^3
        {-6, 12, -8, 2}, // (t - 2)^3
        {0, 0, -8, 2},  // t^3 - 8: the usual term already
        {0, -3, 2, 1},  // (t - 1)^2 (t + 2): a double root, D = 0
    };
    for (const Case& c : cases)
    {
        ProbeSet set;
        LightProbeCell& cell = set.probes.GetCells()[1];
        for (float& m : cell.matrix)
            m = 0;
        cell.matrix[9] = c.a;
        cell.matrix[10] = c.b;
        cell.matrix[11] = c.c;
        float weights[4], t = 0;
        LightProbes::GetCellWeights(set.probes, set.probes.GetHullRays(), Vector3f(3, 3, 3), 1, weights, t);
        ASSERT_TRUE(std::isfinite(t)) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR(t * t * t + c.a * t * t + c.b * t + c.c, 0.0f, 1e-4f) << c.a << " " << c.b << " " << c.c;
        if (c.b != -3)
        {
            EXPECT_NEAR(t, c.root, 1e-4f);
        }
        for (const float w : weights)
            EXPECT_TRUE(std::isfinite(w));
    }
}
